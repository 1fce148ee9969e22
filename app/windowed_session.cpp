#include "app/windowed_session.h"

#include <QApplication>
#include <QAction>
#include <QMessageBox>
#include <QCursor>
#include <QFont>
#include <QFontDialog>
#include <QPointer>

#include "app/console_view.h"
#include "app/execute_dialog.h"
#include "app/frame_ids.h"
#include "app/interactive_start.h"
#include "app/main_status_bar.h"
#include "app/meas_dialog.h"
#include "app/status_progress.h"
#include "app/status_texts.h"
#include "app/torvane_tree.h"
#include "app/torvane_view.h"
#include "app/visual_rule_dialogs.h"
#include "app/visual_tables.h"
#include "script/win32/list_dialogs.h"
#include "support/tool/options.h"
#include "workspace/resource.h"
#include "workspace/chart_list_texts.h"
#include "workspace/found_list_settings.h"
#include "workspace/widgets/ctx_tree_pane.h"
#include "workspace/widgets/options_sheet.h"
#include "workspace/widgets/splash_window.h"
#include "workspace/widgets/view_docking_bar.h"
#include "appcore/app_paths.h"
#include "appcore/progress_switch.h"
#include "appcore/shell/settings_store.h"
#include "platform/ui/file_dialog_widget.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"

namespace app {
namespace {

constexpr const char* kMeasSection = "Settings\\Meas";
// The longest the start's own events may run before the message loop.
constexpr int kStartEventsMs = 200;

// Message boxes of the libraries shown over the main window.
int ShowMessageBox(QWidget* parent, const platform::ui::MessageBoxRequest& request) {
  using namespace platform::ui;
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdString(request.caption.empty() ? std::string("Halvern") : request.caption));
  box.setText(QString::fromStdString(request.text));
  switch (request.style & kIconMask) {
    case kIconError: box.setIcon(QMessageBox::Critical); break;
    case kIconQuestion: box.setIcon(QMessageBox::Question); break;
    case kIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int answer;
  };
  std::vector<Choice> choices;
  switch (request.style & kButtonMask) {
    case kOkCancel: choices = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}}; break;
    case kAbortRetryIgnore:
      choices = {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}};
      break;
    case kYesNoCancel:
      choices = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
      break;
    case kYesNo: choices = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}}; break;
    case kRetryCancel: choices = {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}}; break;
    default: choices = {{QMessageBox::Ok, kIdOk}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& choice : choices) buttons |= choice.button;
  box.setStandardButtons(buttons);
  const std::size_t defaultIndex = (request.style & kDefaultButtonMask) >> 8;
  if (defaultIndex < choices.size()) box.setDefaultButton(choices[defaultIndex].button);
  // A box asked in the middle of long work shows the arrow, not the work's wait cursor.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int clicked = box.exec();
  QApplication::restoreOverrideCursor();
  for (const Choice& choice : choices)
    if (clicked == choice.button) return choice.answer;
  return defaultAnswer(request.style);
}

}  // namespace

class WindowedSession::RecentHost : public RecentFileHost {
 public:
  explicit RecentHost(WindowedSession& session) : m_session(session) {}
  bool HasMainWindow() const override { return m_session.m_window != nullptr; }
  bool HasDocument() const override { return m_session.m_document != nullptr; }
  bool IsChartLoaded(const std::string& path) const override { return m_session.m_document->HasChartFile(path); }
  bool OpenDocument(const std::string& path) override { return m_session.OpenFile(path); }
  int FileTypeIndex() const override { return m_session.m_fileTypeIndex; }
  void SetFileTypeIndex(int index) override { m_session.m_fileTypeIndex = index; }

 private:
  WindowedSession& m_session;
};

WindowedSession::WindowedSession(appcore::CommandLineInfo commandLine) : m_commandLine(std::move(commandLine)) {}

WindowedSession::~WindowedSession() { Shutdown(); }

// The command line and the recent files open a chart as File > Open does:
// in view, and first in the recent files.
bool WindowedSession::OpenFile(const std::string& path) { return m_document->OnOpenDocument(path) != 0; }

// The list is stored at once, so an end that skips the shut-down (a crash,
// a killed process) does not lose it. Reopening the newest file leaves it as
// stored: writing it again would only wait for the disk, which the store
// flushes the file to on every write.
void WindowedSession::RememberRecentFile(const std::string& path) {
  if (!m_recentFiles.Add(path)) return;
  m_window->SetRecentFileTexts(m_recentFiles.Entries());
  appcore::SettingsStore& settings = appcore::AppSettings();
  m_recentFiles.Save(settings);
  settings.sync();
}

// The caption the desktop shows: the document's title before the program's.
std::string WindowCaption(const std::string& documentTitle) {
  return documentTitle.empty() ? std::string(ids::kAppTitle) : documentTitle + " - " + ids::kAppTitle;
}

void WindowedSession::OpenRecentFile(int commandId) {
  RecentHost host(*this);
  app::OpenRecentFile(host, m_recentFiles, commandId);
}

ConsoleView* WindowedSession::Console() const { return m_console; }

// The pane font, chosen for the command and for the "Misc." page of "Options".
bool WindowedSession::ChoosePaneFont() {
  const std::string setting = appcore::AppSettings().readString("Settings", "FontName", "");
  QFont current(QString::fromStdString(setting.substr(0, setting.find(';'))));
  bool chosen = false;
  const QFont font = QFontDialog::getFont(&chosen, current, m_window.get(), QStringLiteral("Font"),
                                          QFontDialog::DontUseNativeDialog);
  return chosen && m_document->SetInterfaceFont(font.family().toStdString(), font.pointSize());
}

// The window's command table handles the frame's commands itself; the
// session adds the document's and the application's, which run on it.
void WindowedSession::AddCommands() {
  m_commandContext = {m_window.get(), this};
  AddMainCommands(CommandLink::kDocument, m_commandContext, m_documentCommands);
  AddMainCommands(CommandLink::kApplication, m_commandContext, m_window->ApplicationCommands());
  m_documentLayerCommands.SetTarget(m_document.get());
  m_window->SetDocumentTargets(&m_documentCommands, &m_documentLayerCommands);
  ConnectDocumentQuestions();
}

// What the document asks through the window: a script's function, visual
// table rules and lists, the pane font, the user edit options; where it
// remembers files; whether the window may close.
void WindowedSession::ConnectDocumentQuestions() {
  TorvaneDoc& document = *m_document;
  // A script of several '$' functions and no main asks which to run.
  document.SetFunctionChooser(
      [this](const std::vector<std::string>& names) { return ChooseScriptFunction(names, m_window.get()); });
  document.SetRulesDialog([this, &document](RuleContainer& rules) {
    DraskVisualDlg dialog(document, rules, m_window.get());
    dialog.exec();
  });
  document.SetListChooser([this](const std::string& caption, const std::string& items) {
    if (!platform::ui::isInteractive()) return -1;
    script::win32::ListDlg dialog(QString::fromStdString(caption), QString::fromStdString(items).toStdU16String(),
                                  m_window.get());
    return dialog.exec() == QDialog::Accepted ? dialog.Selected() : -1;
  });
  document.SetPaneFontChooser([this] { return ChoosePaneFont(); });
  document.SetUserEditOptions([this, &document] {
    COptionsPropertySheet sheet(&document, &document, COptionsPropertySheet::Pages::kUserEdit, m_window.get());
    return sheet.exec() == QDialog::Accepted;
  });
  document.SetRecentFileSink([this](const std::string& path) { RememberRecentFile(path); });
  m_window->SetCloseQuery([&document] { return document.SaveModified() != 0; });
}

// The document's answers for the point under the cursor in the map view.
class ViewCursorSource : public CursorPositionSource {
 public:
  ViewCursorSource(TorvaneDoc& document, QPoint client) : m_document(document), m_point{client.x(), client.y()} {}
  bool HasActiveChart() const override { return m_document.GetActiveChart() != nullptr; }
  std::optional<std::pair<std::int32_t, std::int32_t>> ChartPoint() override {
    _xy_ chart{};
    m_document.PushChartTransform(m_document.GetActiveChart());
    const int converted = m_document.UnprojectPointInt(m_point, chart);
    m_document.PopChartTransform();
    if (!converted) return std::nullopt;
    return std::make_pair(chart.x, chart.y);
  }
  std::optional<std::pair<double, double>> GeoPoint() override {
    GeodGeoPoint geo;
    if (!m_document.ViewToGeo(m_point, geo)) return std::nullopt;
    return std::make_pair(geo.lat, geo.lon);
  }

 private:
  TorvaneDoc& m_document;
  _xy_ m_point;
};

std::string WindowedSession::CursorPositionPaneText() {
  if (!m_view || !m_document) return {};
  const QPoint client = m_view->mapFromGlobal(QCursor::pos());
  if (!m_view->isVisible() || !m_view->rect().contains(client)) return {};
  ViewCursorSource source(*m_document, client);
  return CursorPositionText(source, Tool_GetOption(TOOL_OPT_COORD_FORMAT), Tool_GetOption(TOOL_OPT_COORD_DECIMALS));
}

void WindowedSession::AddMapView() {
  m_view = new TorvaneView;
  m_window->SetMapView(m_view);
  m_view->SetDocument(m_document.get());
  m_view->OnInitialUpdate();
  m_viewCommands.SetTarget(m_view);
  m_window->SetViewTarget(&m_viewCommands);
  m_window->SetCursorTextSource([this] { return CursorPositionPaneText(); });
  // Keys go to the map from the start; otherwise the scale box, first in the
  // focus chain, takes them and stops following the view until it is left.
  m_view->setFocus();
}

void WindowedSession::AddActiveChartTree() {
  m_tree = std::make_unique<TorvaneTree>();
  m_tree->SetDocument(m_document.get());
  m_document->SetEditorTree(m_tree.get());
  auto* pane = new CtxTreePane(*m_tree);
  pane->setObjectName("ActiveChartTree");
  m_window->SetPaneView(ids::kActiveChartTreePane, pane);
  m_tree->OnInitialUpdate();
}

void WindowedSession::AddListPanes() {
  // The frame's docking bars make the two lists over the document when
  // their panes are first shown; each then takes its columns and rows.
  if (auto* bar = dynamic_cast<CViewDockingControlBar*>(m_window->Pane(ids::kChartListPane)))
    bar->WhenViewMade([this](QWidget* view) {
      m_chartList = dynamic_cast<CChartListView*>(view);
      if (m_chartList) m_chartList->OnInitialUpdate();
    });
  if (auto* bar = dynamic_cast<CViewDockingControlBar*>(m_window->Pane(ids::kVisualTableListPane)))
    bar->WhenViewMade([this](QWidget* view) {
      m_visualTables = dynamic_cast<CVisualTableView*>(view);
      if (m_visualTables) m_visualTables->OnInitialUpdate();
    });
  m_foundList = new CFoundList;
  m_foundList->setObjectName("FoundListPane");
  m_foundList->Create(nullptr, m_document.get());
  m_window->SetPaneView(ids::kFoundListPane, m_foundList);
  m_document->SetMapClickSink([this](double latitude, double longitude) {
    if (m_foundList) m_foundList->SetSearch(m_document.get(), latitude, longitude);
  });
}

CChartListView* WindowedSession::ChartListView() {
  if (!m_chartList && m_window) m_window->PaneView(ids::kChartListPane);
  return m_chartList;
}

CVisualTableView* WindowedSession::VisualTableView() {
  if (!m_visualTables && m_window) m_window->PaneView(ids::kVisualTableListPane);
  return m_visualTables;
}

void WindowedSession::AddConsole() {
  QPointer<ConsoleView> console = new ConsoleView;
  m_console = console;
  console->SetDocument(m_document.get());
  m_window->SetPaneView(ids::kOutputPane, console);
  // The document's interface font, as the other panes take it.
  console->OnInitialUpdate();
  m_document->SetConsole([console](const std::string& line) {
    if (console) console->Print(line);
  });
  m_document->SetConsoleClear([console] {
    if (console) console->Clear();
  });
  m_document->SetConsoleBatch([console](bool begin) {
    if (!console) return;
    if (begin)
      console->BeginBatch();
    else
      console->EndBatch();
  });
  m_document->SetTextViewSource([console]() -> CtxTextView* { return console.data(); });
}

void WindowedSession::LoadScriptMenus() {
  const std::vector<ScriptShortcut> shortcuts = m_document->LoadScriptMenus();
  m_window->SetScriptMenuSource([this] { return m_document->ToolMenuEntries(); });
  m_window->SetLoaderMenuSource([this] { return m_document->LoaderMenuEntries(); });
  for (const ScriptShortcut& shortcut : shortcuts) {
    QAction* action = m_window->CommandAction(shortcut.command);
    action->setShortcut(QKeySequence(QString::fromStdString(ShortcutText(shortcut))));
    action->setShortcutContext(Qt::ApplicationShortcut);
    m_window->addAction(action);
  }
}

bool WindowedSession::Start() {
  appcore::SettingsStore& settings = appcore::AppSettings();
  m_document = std::make_unique<TorvaneDoc>();
  // The frame offers the splash its turn when it is made: switched off first.
  CSplashWnd::EnableSplashScreen(false);
  m_window = std::make_unique<MainWindow>(m_document.get());
  m_window->setWindowTitle(QString::fromStdString(WindowCaption(m_document->GetTitle())));
  m_document->SetTitleSink(
      [this](const std::string& title) { m_window->setWindowTitle(QString::fromStdString(WindowCaption(title))); });
  platform::ui::setDefaultCaption("Halvern");
  platform::ui::installWidgetFileDialogs();
  platform::ui::installWidgetPrintDialogs();
  platform::ui::setMessageBoxPresenter(
      [this](const platform::ui::MessageBoxRequest& request) { return ShowMessageBox(m_window.get(), request); });
  m_sheetDialogs = std::make_unique<QtSheetDialogs>(m_window.get());
  setSheetDialogs(m_sheetDialogs.get());
  m_importDialogs = std::make_unique<WindowedDocumentDialogs>(m_window.get(), m_document.get());
  m_document->SetDialogs(m_importDialogs.get());
  SetStatusDisplay(m_window->StatusBar());
  m_editorUi = std::make_unique<WorkbenchEditorUi>(m_window->StatusBar(), m_window.get());
  m_document->SetUiPort(m_editorUi.get());
  AddCommands();
  AddConsole();
  m_recentFiles.Load(settings);
  LoadChartListSettings(nullptr);
  LoadFoundListSettings(nullptr);
  MeasWindowPlace() = {settings.readInt(kMeasSection, "Left", 0), settings.readInt(kMeasSection, "Top", 0)};
  m_window->SetRecentFileTexts(m_recentFiles.Entries());

  InteractiveSteps steps;
  steps.switchProgressOff = [] { SetProgressEnabled(0); };
  steps.installHostHooks = [] { InstallStatusHooks(&CtxReportMessage); };
  steps.loadWindowSettings = [this] { m_window->RestoreLayout(); };
  steps.disableSplash = [] { CSplashWnd::EnableSplashScreen(false); };
  steps.openDocument = [this] {
    if (!m_document->OnNewDocument()) return false;
    m_document->SetWritesSettingsOnClose(true);
    AddMapView();
    AddActiveChartTree();
    AddListPanes();
    const std::string& file = m_commandLine.fileToOpen;
    if (file.empty()) return true;
    // Opened as File > Open opens it: the whole chart in view, fitted again
    // whenever the window changes its size until the user changes the view.
    return OpenFile(file);
  };
  steps.showMainWindow = [this] {
    m_window->showMaximized();
    m_window->repaint();
  };
  steps.loadScriptMenus = [this] { LoadScriptMenus(); };
  steps.readSetting = [&settings](const std::string& section, const std::string& name) {
    return settings.readString(section, name, "");
  };
  steps.fileExists = [](const std::string& path) { return platform::win::findExisting(path).has_value(); };
  // The machine serves the document's script host; its console is the output pane.
  steps.startJava = [this](const std::string& jvmPath) { return m_document->ScriptHost().StartJava(jvmPath, "") != 0; };
  steps.runJavaClass = [this](const std::string& call) { m_document->ScriptHost().RunJavaClass(false, call); };
  steps.setScriptErrorMode = [this](int mode) { return m_document->ScriptHost().SetErrorMode(mode); };
  steps.runStartScript = [this](const std::string& path) {
    m_document->SetStartScript(path);
    m_document->RunScriptFile(path, nullptr, nullptr);
  };
  steps.programFolder = appcore::GetProgramFolder();
  steps.programPath = platform::win::programPath().string();
  if (!RunInteractiveStart(steps)) return false;
  m_started = true;
  return true;
}

int WindowedSession::Run() {
  // The start's own events (the window shown and laid out, the focus, the
  // first paint) run first and the commands' states are refreshed after
  // them: the window shows the opened chart's commands at once, and no
  // refresh is left due a moment after the workbench has come to rest.
  QApplication::processEvents(QEventLoop::AllEvents, kStartEventsMs);
  // A window closed by one of them has ended the session already: outside
  // the message loop its closing asked no loop to end.
  int code = 0;
  if (m_window->isVisible()) {
    m_window->UpdateCommandUi();
    code = QApplication::exec();
  }
  Shutdown();
  return code;
}

void WindowedSession::Shutdown() {
  if (m_shutDown || !m_window) return;
  m_shutDown = true;
  appcore::SettingsStore& settings = appcore::AppSettings();
  // The user had the question when closing the window; an end forced from
  // outside asks nothing.
  m_window->SetCloseQuery({});
  if (m_window->isVisible()) m_window->close();
  m_window->SaveLayout();
  m_recentFiles.Save(settings);
  SaveChartListSettings(nullptr);
  SaveFoundListSettings(nullptr);
  settings.writeInt(kMeasSection, "Left", MeasWindowPlace().left);
  settings.writeInt(kMeasSection, "Top", MeasWindowPlace().top);
  m_window->SetViewTarget(nullptr);
  m_window->SetDocumentTargets(nullptr, nullptr);
  if (m_view) m_view->SetDocument(nullptr);
  if (m_started) m_document->OnCloseDocument();
  if (m_tree) {
    m_document->SetEditorTree(nullptr);
    m_tree->SetDocument(nullptr);
  }
  m_document->SetUiPort(nullptr);
  SetStatusDisplay(nullptr);
  Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  platform::ui::setMessageBoxPresenter({});
  platform::ui::setFileDialogPresenter({});
  platform::ui::setPrintPresenter({});
  m_document->SetRecentFileSink({});
  m_document->SetTitleSink({});
  setSheetDialogs(nullptr);
  // The list panes keep their columns while the document still exists.
  m_document->SetMapClickSink({});
  delete m_chartList;
  delete m_visualTables;
  delete m_foundList;
  settings.sync();
  m_window.reset();
  m_tree.reset();
  m_document.reset();
}

}  // namespace app
