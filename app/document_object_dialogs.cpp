// The editor's object dialogs and user edit scripts in the workbench: the
// document's hooks answered by the real dialogs and the script host.

#include "app/torvane_doc.h"
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "appcore/shell/settings_store.h"
#include "chart/model/chart_dictionaries.h"
#include "editor/address_matching.h"
#include "editor/dialogs/add_object_dialog.h"
#include "editor/dialogs/address_tool_dialog.h"
#include "editor/dialogs/filter_dialog.h"
#include "editor/dialogs/filtered_dialog.h"
#include "editor/dialogs/found_dialog.h"
#include "editor/dialogs/link_dialog.h"
#include "editor/dialogs/metric_layers_dialog.h"
#include "editor/dialogs/object_dialog.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "script/win32/main_window.h"
#include "support/dictionary/dict_handle.h"

namespace app {

// Runs modally: exec() returns only once the dialog is closed, so the dialog can live on the
// stack. With no user to ask, the request is dropped and the caller gets no sign of it.
void TorvaneDoc::RunObjectDialog(std::int32_t row) {
  if (!script::win32::canAskUser()) return;
  EdiObjectDlg dialog(this, row, nullptr, kObjectDialogId, script::win32::mainWindow());
  dialog.exec();
}

// The cast to unsigned keeps the bits of classItem, so an item of -1 reaches the dialog as 65535.
void TorvaneDoc::RunNewObjectDialog(DictHandle* dictionary, std::int16_t classItem) {
  if (!script::win32::canAskUser()) return;
  EdiObjectDlg dialog(this, dictionary, static_cast<std::uint16_t>(classItem), nullptr, kObjectDialogId,
                      script::win32::mainWindow());
  dialog.exec();
  // The dialog's result is not looked at, so the group is refreshed after a cancel too.
  RefreshPaperChartGroup();
}

void TorvaneDoc::ShowAddObjectMenu(QWidget* owner) {
  QMenu menu(owner);
  QAction* addObject = menu.addAction(QStringLiteral("Add Object"));
  // The action's object name carries the command number as text.
  addObject->setObjectName(QString::number(editor::kCmdCreateObject));
  // exec() returns null when the menu is dismissed, which matches no action, so no command is
  // sent.
  if (menu.exec(QCursor::pos()) == addObject) OnCommand(editor::kCmdCreateObject);
}

// Both outputs are written only after the dialog is accepted; on false the caller's values are as
// they were.
bool TorvaneDoc::ChooseNewObjectClass(DictHandle*& dictionary, int& classItem) {
  if (!script::win32::canAskUser()) return false;
  _chart_* active = GetActiveChart();
  // The dictionary at index 0 of the active chart seeds the dialog; without a chart or a
  // dictionary the seed is 0.
  const DictHandle* own = active ? ch_ChartDictionary(active->featureTable, 0) : nullptr;
  DraskAddObjectDlg dialog(own ? Dict_GetVersion(own) : 0, script::win32::mainWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  dictionary = dialog.ChosenDictionary();
  classItem = dialog.ChosenClassItem();
  return true;
}

void TorvaneDoc::RunLinkDialog(std::int32_t row) {
  if (!script::win32::canAskUser() || !GetActiveChart()) return;
  EdiLinkDlg dialog(this, row, script::win32::mainWindow());
  dialog.exec();
}

// Returns a position in entries, not an object, and -1 when nothing was chosen or there was
// nothing to choose from.
int TorvaneDoc::ChooseFoundObject(const std::vector<std::uint32_t>& entries, const char* caption) {
  if (entries.empty()) return -1;
  // One object is taken without asking; unattended runs take the first
  // entry, as a click on one object would.
  if (entries.size() == 1 || !script::win32::canAskUser()) return 0;
  // A missing or empty caption asks for the popup form, which the chooser is told by a null
  // caption.
  const bool popup = !caption || !*caption;
  DraskEdiFoundDlg chooser(this, popup ? nullptr : caption, entries, 0, nullptr, false, false,
                           script::win32::mainWindow());
  return chooser.exec() == 1 ? chooser.ChosenPosition() : -1;
}

namespace {

constexpr const char* kSettingsSection = "Settings";
// Where the address tool last closed, for the run of the program.
QPoint& addressToolPosition() {
  // This off-screen value means "not placed yet"; OpenAddressTool compares against it to decide
  // whether the stored position has to be read.
  static QPoint position(-32000, -32000);
  return position;
}

}  // namespace

// The tool is modeless: it is shown and left open, and m_addressTool is the document's only hold
// on it. Its position and options travel through the settings store, packed into one integer each.
void TorvaneDoc::OpenAddressTool(std::int32_t row) {
  // An open tool goes first, even if the checks below then stop a new one from opening. Its
  // finished handler stores the options that are read back here.
  CloseAddressTool();
  if (!script::win32::canAskUser() || !GetActiveChart()) return;
  appcore::SettingsStore& settings = appcore::AppSettings();
  bool autoIgnore = AddressToolDlg::AutoIgnore();
  int range = AddressToolDlg::RangeChoice();
  // The current values, packed, serve as the default, so a missing setting leaves them as they
  // are.
  editor::UnpackToolOptions(
      settings.readInt(kSettingsSection, "AddrToolOpts", editor::PackToolOptions(autoIgnore, range)), autoIgnore, range);
  AddressToolDlg::AutoIgnore() = autoIgnore;
  AddressToolDlg::RangeChoice() = range;
  auto* tool = new AddressToolDlg(this, row, script::win32::mainWindow());
  // Qt deletes the tool once it is closed, so nothing here may delete it.
  tool->setAttribute(Qt::WA_DeleteOnClose);
  // Only the first opening in a run reads the stored position; later ones reuse the place where
  // the tool last closed.
  if (addressToolPosition() == QPoint(-32000, -32000)) {
    const std::int32_t stored =
        settings.readInt(kSettingsSection, "AddrToolXY", editor::PackToolPosition(tool->x(), tool->y()));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    int x = 0, y = 0;
    // The tool has not been shown yet, so its size hint stands in for its real size.
    const QSize size = tool->sizeHint();
    editor::UnpackToolPosition(stored, size.width(), size.height(), area.width(), area.height(), x, y);
    addressToolPosition() = {x, y};
  }
  tool->move(addressToolPosition());
  m_addressTool = tool;
  // Captures the tool but not the document, so it can still run when the document is gone.
  QObject::connect(tool, &QDialog::finished, [tool] {
    addressToolPosition() = tool->pos();
    appcore::SettingsStore& store = appcore::AppSettings();
    store.writeInt(kSettingsSection, "AddrToolXY", editor::PackToolPosition(tool->x(), tool->y()));
    store.writeInt(kSettingsSection, "AddrToolOpts",
                   editor::PackToolOptions(AddressToolDlg::AutoIgnore(), AddressToolDlg::RangeChoice()));
  });
  QObject::connect(tool, &QObject::destroyed, [this, tool] {
    // The comparison keeps the end of an older tool from clearing the pointer to a newer one.
    if (m_addressTool == tool) m_addressTool = nullptr;
  });
  tool->show();
}

void TorvaneDoc::CloseAddressTool() {
  if (!m_addressTool) return;
  QDialog* tool = m_addressTool;
  // Cleared before close(), so code that runs during the closing already sees no open tool.
  m_addressTool = nullptr;
  // The tool may be deleted after the document: it no longer reports back.
  QObject::disconnect(tool, &QObject::destroyed, nullptr, nullptr);
  // The finished signal is still connected, so closing this way saves position and options as
  // well.
  tool->close();
}

// With no user to ask, the answer is the same as a cancel.
int TorvaneDoc::RunQueryDialog(editor::QueryContainer& container) {
  if (!script::win32::canAskUser()) return platform::ui::kIdCancel;
  DraskFilterDlg dialog(&container, this, kQueryDialogId, script::win32::mainWindow());
  return dialog.exec() == QDialog::Accepted ? platform::ui::kIdOk : platform::ui::kIdCancel;
}

void TorvaneDoc::RunBatchEdit(int set) {
  if (!script::win32::canAskUser() || !GetActiveChart()) return;
  EdiFilteredDlg dialog(this, set, script::win32::mainWindow());
  dialog.exec();
}

// The word is both the dialog's starting value and its result; it changes only when the dialog is
// accepted.
bool TorvaneDoc::ChooseSpatialLayers(std::uint32_t& word, bool linesAndAreas) {
  if (!script::win32::canAskUser()) return false;
  MetricLayersDialog dialog(word, linesAndAreas, script::win32::mainWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  word = dialog.Word();
  return true;
}

kwxProc* TorvaneDoc::UserScriptHost() { return &ScriptHost(); }

// CompileFile returns 0 for success; after any other result the host's message goes to the message
// line.
bool TorvaneDoc::CompileUserScript(const std::string& path) {
  if (ScriptHost().CompileFile(path) == 0) return true;
  WriteMessageLine(ScriptHost().Message());
  return false;
}

void TorvaneDoc::RunUserScript(bool batch) {
  if (!batch) {
    RunCompiledScript(1, nullptr, nullptr);
    return;
  }
  // A batch run is one undo step, dropped when it changed nothing.
  editor::UndoScope step(*this, "Run batch script");
  RunScriptWithUndo(nullptr, nullptr);
  step.close();
}

}  // namespace app
