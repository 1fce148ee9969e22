// The script dialogs, driven through their control numbers (object names) on
// the offscreen platform; unattended runs cancel them without showing.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gui_app.h"
#include "script/win32/kwx_win32.h"
#include "script/win32/list_dialogs.h"
#include "script/win32/params_dialog.h"
#include "tests/script/core/test_proc.h"

namespace dialogs_test {

using namespace script_test;  // this namespace is the file's own
using win32_gui_test::whenDialogOpens;

// Finds a button by its control number, which the dialogs store as the object name. In these tests
// 1 confirms and 2 cancels.
QPushButton* button(QDialog* dialog, int id) { return dialog->findChild<QPushButton*>(QString::number(id)); }
// The single-choice and the multiple-choice dialog both give their list this number.
QListWidget* listOf(QDialog* dialog) { return dialog->findChild<QListWidget*>(QStringLiteral("29002")); }

class Dialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { win32_gui_test::ensureWidgetApplication(); }
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders;
    // within one process TearDown removes the folder before the next test creates it again.
    m_folder = std::filesystem::temp_directory_path() / ("kw_dialogs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder / "a");
    std::filesystem::create_directories(m_folder / "b");
    for (const char* file : {"a/one.txt", "a/two.txt", "b/three.txt"}) std::ofstream(m_folder / file) << "x";
    // The file dialogs remember folders under a key made from this position, so it has to be set
    // before any of them runs.
    m_proc.SetPosition("job.d", 3, "main");
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  // Runs a built-in that must succeed and gives its result as an integer: a position, a flag or
  // the number of a new array, depending on the function.
  int call(std::string_view name, std::initializer_list<kwxVariant> args) {
    const CallResult r = callBuiltin(m_proc, name, args);
    EXPECT_EQ(r.code, 0) << name << ": " << m_proc.Message();
    return r.value.ToInt();
  }
  // A file dialog built-in with the variable "path" first.
  int fileDialog(std::string_view name, std::initializer_list<kwxVariant> rest) {
    // The variable gets a known text before every call, so a test can tell a dialog that wrote a
    // path from one that left it alone. It is pushed as a variable, since the built-in has to
    // write to it, and it counts as the first argument: "OpenFileDlg*3" takes two more from rest.
    m_proc.SetVariable("path", txt(u"unchanged"));
    pushVariable(m_proc, "path");
    for (const kwxVariant& arg : rest) m_proc.PushValue(arg);
    EXPECT_EQ(m_proc.CallBuiltin(m_proc.LookupBuiltin(name)), 0) << m_proc.Message();
    return m_proc.ValueStack().Pop().value.ToInt();
  }
  std::string path() { return m_proc.VariableValue("path")->ToCString(); }
  kwxVariant folderText(const char* sub) { return ansiText((m_folder / sub).string()); }

  std::filesystem::path m_folder;
  Recording<kwxWin32> m_proc;
  // Present in this fixture only. The unattended test at the end has no such member, and there the
  // dialogs cancel themselves.
  win32_gui_test::Interactive m_interactive;
};

TEST_F(Dialogs, ListDialogChoosesOneItem) {
  // The handler is set up before the call because the built-in does not return until the dialog
  // has been answered.
  whenDialogOpens([](QDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "29001");
    EXPECT_EQ(listOf(dialog)->count(), 3);
    EXPECT_EQ(listOf(dialog)->currentRow(), 1);  // the ~~init~~ item
    EXPECT_EQ(listOf(dialog)->item(1)->text(), "b");
    button(dialog, 1)->click();
  });
  // Positions count from 1, so row 1 of the list comes back as 2. The "~~init~~" mark selects its
  // item and is not part of the shown text.
  EXPECT_EQ(call("ListDlg*2", {ansiText("Pick"), txt(u"a|~~init~~b|c")}), 2);

  whenDialogOpens([](QDialog* dialog) {
    EXPECT_EQ(listOf(dialog)->count(), 2);  // a trailing "|" adds an empty item
    dialog->move(40, 50);
    button(dialog, 1)->click();  // nothing selected: stays open
    EXPECT_TRUE(dialog->isVisible());
    listOf(dialog)->setCurrentRow(0);
    button(dialog, 1)->click();
  });
  EXPECT_EQ(call("ListDlg*2", {ansiText("Pick"), txt(u"only|")}), 1);
  // The position is static, so it outlives the dialog that was moved.
  EXPECT_EQ(script::win32::ListDlg::RememberedPosition(), QPoint(40, 50));

  whenDialogOpens([](QDialog* dialog) { button(dialog, 2)->click(); });
  // Cancel gives 0, which cannot be confused with an item because the first one is 1.
  EXPECT_EQ(call("ListDlg*2", {ansiText("Pick"), txt(u"a|b")}), 0);
}

TEST_F(Dialogs, MultiListDialogGivesAnArrayOfPositions) {
  whenDialogOpens([](QDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "29004");
    EXPECT_EQ(listOf(dialog)->item(1)->text(), "y");
    button(dialog, 1)->click();
  });
  // A leading tab preselects an item and is removed from its text. The dialog is confirmed
  // untouched, so the array holds the positions of y and z, 2 and 3.
  const int chosen = call("MultiListDlg*2", {ansiText("Pick"), txt(u"x|\ty|\tz")});
  ASSERT_GT(chosen, 0);
  EXPECT_EQ(m_proc.ArrayCount(chosen), 2);
  EXPECT_EQ(m_proc.ArrayItem(chosen, 1).ToInt(), 2);
  EXPECT_EQ(m_proc.ArrayItem(chosen, 2).ToInt(), 3);
  whenDialogOpens([](QDialog* dialog) {
    button(dialog, 29005)->click();  // Select All
    button(dialog, 29006)->click();  // Unselect All
    button(dialog, 1)->click();
  });
  // Confirming with nothing selected gives 0, the same as Cancel, and not the number of an empty
  // array.
  EXPECT_EQ(call("MultiListDlg*2", {ansiText("Pick"), txt(u"x|\ty")}), 0);  // nothing selected
}

TEST_F(Dialogs, ParameterSheetEditsValues) {
  const int twelve = m_proc.NewArray();
  // Makes twelve rows with the values a to l, two more than the sheet shows at once, so that the
  // scroll bar is needed.
  for (int i = 0; i < 12; ++i) m_proc.ArrayAppend(twelve, txt(u"Row|" + std::u16string(1, char16_t(u'a' + i))));
  whenDialogOpens([](QDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "29003");
    auto* sheet = dialog->findChild<script::win32::TVParams*>(QStringLiteral("29007"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->RowCount(), 12);
    EXPECT_EQ(sheet->viewport()->height(), 10 * sheet->RowHeight());  // ten rows show
    EXPECT_TRUE(sheet->verticalScrollBar()->isVisible());
    button(dialog, 2)->click();
  });
  EXPECT_EQ(call("ParamsDlg*2", {ansiText("Twelve"), num(twelve)}), 0);
  EXPECT_EQ(m_proc.ArrayItem(twelve, 1).ToCString(), "Row|a");  // Cancel changes nothing

  const int two = m_proc.NewArray();
  m_proc.ArrayAppend(two, txt(u"Width|10"));
  m_proc.ArrayAppend(two, txt(u"Name"));
  whenDialogOpens([](QDialog* dialog) {
    auto* sheet = dialog->findChild<script::win32::TVParams*>(QStringLiteral("29007"));
    EXPECT_FALSE(sheet->verticalScrollBar()->isVisible());
    button(dialog, 1)->click();
  });
  EXPECT_EQ(call("ParamsDlg*2", {ansiText("Two"), num(two)}), 1);
  // OK replaces each item by its value alone, without the name: "Width|10" becomes "10", and
  // "Name", which has no "|", becomes an empty text.
  EXPECT_EQ(describe(m_proc.ArrayItem(two, 1)), "text 10");
  EXPECT_EQ(describe(m_proc.ArrayItem(two, 2)), "text ");

  const int edited = m_proc.NewArray();
  m_proc.ArrayAppend(edited, txt(u"Width|10"));
  whenDialogOpens([](QDialog* dialog) {
    auto* sheet = dialog->findChild<script::win32::TVParams*>(QStringLiteral("29007"));
    // The cell has to be made current before the editor is looked up and filled.
    sheet->SetCurrentCell(0, 0);
    auto* editor = sheet->findChild<QLineEdit*>(QStringLiteral("29008"));
    editor->setText(QStringLiteral("25"));
    // QLineEdit::setText resets the modified flag, so the flag must be set after it to make the
    // text count as typed by a user. OK is then clicked with the editor still open, and the text
    // must be taken over all the same.
    editor->setModified(true);
    button(dialog, 1)->click();
  });
  EXPECT_EQ(call("ParamsDlg*2", {ansiText("Edit"), num(edited)}), 1);
  EXPECT_EQ(describe(m_proc.ArrayItem(edited, 1)), "text 25");
}

TEST_F(Dialogs, FileDialogsRememberTheirFolderPerFunction) {
  const std::string a = (m_folder / "a").string();
  whenDialogOpens([a](QDialog* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    files->selectFile(QString::fromStdString(a + "/one.txt"));
    dialog->accept();
  });
  EXPECT_EQ(fileDialog("OpenFileDlg*3", {txt(u""), txt(u"Text|*.txt||")}), 1);
  EXPECT_EQ(path(), a + "/one.txt");

  m_proc.SetPosition("job.d", 9, "main");  // another line of the same function
  QString seen;
  whenDialogOpens([&seen](QDialog* dialog) {
    seen = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
    dialog->reject();
  });
  EXPECT_EQ(fileDialog("OpenFileDlg*3", {txt(u""), txt(u"")}), 2);  // Cancel
  EXPECT_EQ(seen.toStdString(), a);
  EXPECT_EQ(path(), "unchanged");

  m_proc.SetPosition("job.d", 3, "other");  // another function
  whenDialogOpens([&seen](QDialog* dialog) {
    seen = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
    dialog->reject();
  });
  fileDialog("OpenFileDlg*3", {txt(u""), txt(u"")});
  EXPECT_NE(seen.toStdString(), a);
  // The key is built from the script file and the function, and the brackets stay empty although a
  // line was set.
  EXPECT_EQ(m_proc.FindFolderKey(), "job.d[] other(): ");
}

TEST_F(Dialogs, SeveralFilesComeAsFullPaths) {
  const std::string a = (m_folder / "a").string();
  whenDialogOpens([](QDialog* dialog) {
    // "fileNameEdit" is the name field inside Qt's own file dialog. It takes several quoted names
    // separated by spaces, relative to the folder shown; the script must still receive full paths.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"one.txt\" \"two.txt\""));
    dialog->accept();
  });
  const int files = call("OpenMultiFileDlg*2", {folderText("a"), txt(u"")});
  ASSERT_GT(files, 0);
  EXPECT_EQ(m_proc.ArrayCount(files), 2);
  EXPECT_EQ(m_proc.ArrayItem(files, 1).ToCString(), a + "/one.txt");
  EXPECT_EQ(m_proc.ArrayItem(files, 2).ToCString(), a + "/two.txt");
  // Accepting the dialog also stores the folder of the files under the key of the calling
  // function.
  EXPECT_EQ(m_proc.RememberedFolder(m_proc.FindFolderKey()), a);
  whenDialogOpens([](QDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(call("OpenMultiFileDlg*2", {folderText("a"), txt(u"")}), 0);
}

TEST_F(Dialogs, FolderBrowserKeepsTheRoot) {
  QString seen;
  whenDialogOpens([&seen](QDialog* dialog) {
    seen = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
    dialog->accept();
  });
  EXPECT_EQ(fileDialog("SelectFolderDlg*4", {txt(u""), txt(u"/"), txt(u"/")}), 1);
  EXPECT_EQ(seen, "/");
  EXPECT_EQ(path(), "/");
  // A root that does not exist gives 0 without a dialog, so no handler is set here. That makes
  // three answers: 1 for a chosen folder, 2 for Cancel as in the other file dialog, and 0 for a
  // failure, which leaves the variable alone.
  EXPECT_EQ(fileDialog("SelectFolderDlg*4", {txt(u"Where"), txt(u"/nonexistent-root"), txt(u"")}), 0);
  EXPECT_EQ(path(), "unchanged");
}

TEST(DialogsUnattended, CancelWithoutShowing) {
  win32_gui_test::ensureWidgetApplication();
  Recording<kwxWin32> proc;
  // An empty array is enough, as the sheet is cancelled before any value could be edited.
  const int array = proc.NewArray();
  EXPECT_EQ(outcomeOf(proc, "ListDlg*2", {ansiText("x"), txt(u"a|b")}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "MultiListDlg*2", {ansiText("x"), txt(u"a|b")}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "ParamsDlg*2", {ansiText("x"), num(array)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "OpenMultiFileDlg*2", {txt(u""), txt(u"")}), "int 0");
  proc.SetVariable("p", txt(u"kept"));
  pushVariable(proc, "p");
  proc.PushValue(txt(u""));
  proc.PushValue(txt(u""));
  ASSERT_EQ(proc.CallBuiltin(proc.LookupBuiltin("OpenFileDlg*3")), 0);
  // Each dialog gives its own Cancel answer when unattended: 2 for this one and 0 for those above,
  // so a script cannot tell the run from a user who cancelled.
  EXPECT_EQ(proc.ValueStack().Pop().value.ToInt(), 2);
  EXPECT_EQ(proc.VariableValue("p")->ToCString(), "kept");
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
              std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                           [](QWidget* w) { return w->isVisible(); }));
}

}  // namespace dialogs_test
