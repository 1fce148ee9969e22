// The feature layer and transparency dialogs driven as a user drives them:
// controls found by their numbers, double clicks and button clicks by QTest.

#include "tests/common/widget_app.h"
#include "workspace/widgets/sheet_dialogs_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/views.h"
#include "support/tool/tool_library.h"
#include "workspace/ctx_sheet_doc.h"

namespace {

// Drives two dialogs with simulated mouse and keyboard input: the list of feature layers and the
// transparency percentage. The fixture starts the tool and chart libraries, gives a document its
// default view and records the text of message boxes instead of showing them. Layer tests add
// named groups to the view's context, hand that context to the dialog and then compare its rows,
// and after closing the stored group values. The percentage tests need no context and look at the
// edit field, the messages and the value the dialog returns. In both dialogs the data is set
// before OnInitDialog, which is called before the window is shown.
class SheetDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_dialogs");
  }
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    // Answers with OK at once and keeps the text. The lambda holds the fixture's address, so
    // TearDown puts the previous presenter back before anything else.
    m_previousBoxes = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      m_messages.push_back(request.text);
      return platform::ui::kIdOk;
    });
  }
  void TearDown() override {
    platform::ui::setMessageBoxPresenter(m_previousBoxes);
    // The contexts go before the libraries that were started ahead of them.
    m_document.ShutdownContexts();
    Load_Exit();
    Tool_ReleaseLibrary();
  }
  ZizEdovive* context() { return m_document.GetForegroundContext(); }
  // Writes straight into the context's group list, the same one the dialog is given. A value of 0
  // means hidden, any other value shown.
  void addGroup(const char* name, int value) { Load_GroupAdd(context()->displayGroups, name, value); }
  // Row texts from top to bottom; the first character is '+' for a shown group and '-' for a
  // hidden one.
  static std::vector<std::string> rows(QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }
  // Clicks the button with that control number. A missing button ends only this helper, not the
  // calling test, because ASSERT returns from the function it stands in.
  static void click(QDialog& dialog, int id) {
    auto* button = dialog.findChild<QPushButton*>(QString::number(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  CtxSheetDoc m_document;
  platform::ui::MessageBoxPresenter m_previousBoxes;
  std::vector<std::string> m_messages;
};

TEST_F(SheetDialogTest, LayersAreListedInByteOrderAndToggledByDoubleClick) {
  // Byte order puts capitals before small letters, 'A' (0x41), 'a' (0x61), 'b' (0x62), so the
  // expected order differs both from the order of adding and from an alphabetical one that puts b
  // last but ties A with a.
  addGroup("b", 0);
  addGroup("A", 5);
  addGroup("a", 1);
  GeoLayersDialog dialog;
  // A missing context is refused with 0, and the dialog can still be given a valid one afterwards.
  ASSERT_EQ(dialog.SetContext(nullptr), 0);
  ASSERT_EQ(dialog.SetContext(context()), 1);
  ASSERT_EQ(dialog.OnInitDialog(), 1);
  dialog.show();
  // Mouse positions are taken from the row's rectangle, so the window has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* list = dialog.findChild<QListWidget*>("1614");
  ASSERT_NE(list, nullptr);
  // Groups the default view brings come along; ours keep byte order among them.
  const std::vector<std::string> listed = rows(list);
  std::vector<std::string> ours;
  for (const std::string& row : listed)
    if (row == "+A" || row == "+a" || row == "-b") ours.push_back(row);
  ASSERT_EQ(ours, (std::vector<std::string>{"+A", "+a", "-b"})) << ::testing::PrintToString(listed);
  // The row is searched for because groups of the default view may stand before it.
  const int rowA = static_cast<int>(std::find(listed.begin(), listed.end(), "+A") - listed.begin());
  QListWidgetItem* itemA = list->item(rowA);
  // The item carries the group's full value, not just shown or hidden.
  EXPECT_EQ(itemA->data(Qt::UserRole).toInt(), 5);
  list->setCurrentRow(rowA);
  const QPoint at = list->visualItemRect(itemA).center();
  // The click and the double click together must toggle the row once.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(list->item(rowA)->text(), "-A");
  EXPECT_EQ(list->item(rowA)->data(Qt::UserRole).toInt(), 0);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(list->item(rowA)->text(), "+A");
  // Switching back on gives 1, not the 5 the group began with: the toggle keeps no memory of the
  // old value.
  EXPECT_EQ(list->item(rowA)->data(Qt::UserRole).toInt(), 1);
  EXPECT_EQ(list->currentRow(), rowA);
  // Cancel writes nothing.
  click(dialog, 1616);
  click(dialog, 2);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(Load_GroupGet(context()->displayGroups, "A"), 5);
}

TEST_F(SheetDialogTest, UnselectAllThenOkHidesEveryGroupAndSelectAllShowsThem) {
  // One shown and one hidden group, so each of the two buttons has something to change.
  addGroup("Soundings", 1);
  addGroup("Lights", 0);
  GeoLayersDialog dialog;
  dialog.SetContext(context());
  dialog.OnInitDialog();
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("1614");
  click(dialog, 1615);
  for (const std::string& row : rows(list)) EXPECT_EQ(row[0], '+') << row;
  click(dialog, 1616);
  for (const std::string& row : rows(list)) EXPECT_EQ(row[0], '-') << row;
  click(dialog, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Read back through the drawing side, not the dialog, to see that OK reached the context. The
  // list belongs to the caller and is released at the end.
  ViewGroupList* groups = Draw_GetViewGroups(context());
  ASSERT_NE(groups, nullptr);
  // An empty list would let the loop below pass without checking anything.
  EXPECT_FALSE(groups->names.empty());
  for (std::size_t i = 0; i < groups->names.size(); ++i) EXPECT_EQ(groups->values[i], 0) << groups->names[i];
  Draw_FreeViewGroups(groups);
}

TEST_F(SheetDialogTest, ThePercentageMustLieBetweenOneAndAHundred) {
  // The limits 1 and 100 are accepted and their neighbours 0 and 101 refused. Text without leading
  // digits is refused like 0, while "42x" counts as 42 because the digits in front are read and
  // the rest ignored.
  const struct {
    const char* typed;
    bool accepted;
    int percent;
  } cases[] = {{"0", false, 0}, {"101", false, 0}, {"abc", false, 0}, {"", false, 0},
               {"100", true, 100}, {"1", true, 1}, {"42x", true, 42}};
  for (const auto& c : cases) {
    m_messages.clear();
    CtxSetTranspDlg dialog;
    dialog.SetPercentage(30);
    dialog.OnInitDialog();
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>("1252");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "30");
    // The starting "30" is removed first. For the empty case nothing is typed afterwards, so the
    // field stays empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, c.typed);
    click(dialog, 1);
    if (c.accepted) {
      EXPECT_TRUE(m_messages.empty()) << c.typed;
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.typed;
      EXPECT_EQ(dialog.Percentage(), c.percent) << c.typed;
    } else {
      // A refusal gives one message, leaves the dialog open and keeps the 30 set before.
      EXPECT_EQ(m_messages, std::vector<std::string>{"Percentage must be in range 1 - 100"}) << c.typed;
      EXPECT_TRUE(dialog.isVisible()) << c.typed;
      EXPECT_EQ(dialog.Percentage(), 30) << c.typed;
    }
  }
}

TEST_F(SheetDialogTest, TheUpDownControlStepsTheEditAndWrapsAround) {
  CtxSetTranspDlg dialog;
  // Starts one below the upper limit, so that two steps up reach 100 and then wrap to 1; a step
  // down from 1 wraps back to 100.
  dialog.SetPercentage(99);
  dialog.OnInitDialog();
  dialog.show();
  auto* edit = dialog.findChild<QLineEdit*>("1252");
  auto* spin = dialog.findChild<QWidget*>("1253");
  ASSERT_NE(spin, nullptr);
  auto* up = spin->findChild<QWidget*>("up");
  auto* down = spin->findChild<QWidget*>("down");
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(edit->text(), "100");
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(edit->text(), "1");
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(edit->text(), "100");
  // The arrow key goes to the up-down control itself and has to act like its lower button.
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(edit->text(), "99");
  // Cancel keeps the percentage the opener gave.
  click(dialog, 2);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.Percentage(), 99);
}

}  // namespace
