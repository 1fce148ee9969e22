/*
 * Builds the main frame from the command table and keeps its actions in step with the command
 * route. Menus and toolbars get their actions from CommandAction, which keeps one action per
 * command id, so one state update reaches all places that show it. Triggering an action runs
 * ExecuteCommand, which sends the id along the route and then refreshes the states. Input and
 * window events seen by the application-wide filter start a one-shot timer that ends in the same
 * refresh. Panes, user toolbars and the dock layout are found again after a restart by object
 * names made from their ids.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "app/frame_ids.h"
#include "app/frame_commands.h"
#include "app/main_commands.h"
#include "editor/edit_modes.h"
#include "app/main_status_bar.h"
#include "app/status_progress.h"
#include "app/torvane_doc.h"
#include "app/user_edit_text.h"
#include "appcore/scale_text.h"
#include "appcore/shell/settings_store.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/geometry_sheet_view.h"
#include "workspace/widgets/scale_controls.h"
#include "workspace/widgets/splash_window.h"

namespace app {
namespace {

// SetUserToolBars cuts longer lists to this, so user toolbars and their toggle commands take at
// most ten successive ids from their first ones.
constexpr int kMaxUserToolBars = 10;
// Longest wait between an event and the refresh it causes, as later events do not restart the
// timer.
constexpr int kIdleIntervalMs = 250;
// Handed to saveState and restoreState, which refuses a state saved under another number; raise it
// when an old layout no longer fits the panes.
constexpr int kLayoutVersion = 1;

// The id names the dock and is its key in m_panes; the toggle is the command that shows or hides
// it and also supplies its icon.
struct PaneDefinition {
  const char* title;
  int id;
  int toggle;
};
// A row here makes the dock, but its place in the window is set in BuildPanes, so a new pane needs
// a line there too.
constexpr PaneDefinition kPanes[] = {
    {"Active Chart Tree", ids::kActiveChartTreePane, ids::kCmdToggleActiveChartTree},
    {"Output", ids::kOutputPane, ids::kCmdToggleOutput},
    {"Found List", ids::kFoundListPane, ids::kCmdToggleFoundList},
    {"Chart List", ids::kChartListPane, ids::kCmdToggleChartList},
    {"Coordinate Table", ids::kCoordinateTablePane, ids::kCmdToggleCoordinateTable},
    {"Visual Table List", ids::kVisualTableListPane, ids::kCmdToggleVisualTableList},
};

QString DockSettingsName() { return "MainFrameState"; }

}  // namespace

// The order matters: the refresh at the end writes to the status bar, asks the route and stops the
// timer, so these exist before it. The frame's context has no session; the view and document links
// get their targets later through SetViewTarget and SetDocumentTargets.
MainWindow::MainWindow(TorvaneDoc* document, QWidget* parent)
    : QMainWindow(parent), m_document(document), m_frameContext{this, nullptr} {
  setObjectName("MainFrame");
  setWindowTitle("Halvern");
  resize(1024, 768);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  m_statusBar = new MainStatusBar(this);
  setStatusBar(m_statusBar);
  auto* viewArea = new QWidget(this);
  viewArea->setObjectName("ViewArea");
  viewArea->setAutoFillBackground(true);
  viewArea->setBackgroundRole(QPalette::Base);
  setCentralWidget(viewArea);
  // The handlers run on m_frameContext, which is a member so that it lives as long as the commands
  // registered here.
  AddMainCommands(CommandLink::kFrame, m_frameContext, m_frameCommands);
  m_route.SetTarget(CommandLink::kFrame, &m_frameCommands);
  m_route.SetTarget(CommandLink::kApplication, &m_appCommands);
  BuildMenus();
  BuildToolBars();
  BuildPanes();
  // The commands' states are refreshed once after the events that may change
  // them, as a message loop refreshes them when it falls idle, not on a
  // clock: a workbench that waits for the user stays asleep.
  m_idleTimer = new QTimer(this);
  m_idleTimer->setObjectName("IdleRefresh");
  m_idleTimer->setSingleShot(true);
  m_idleTimer->setInterval(kIdleIntervalMs);
  connect(m_idleTimer, &QTimer::timeout, this, [this] { UpdateCommandUi(); });
  // Installed on the application object, the filter sees events of other windows and dialogs too.
  // It uses m_idleTimer without a null test, so the timer must be made first.
  qApp->installEventFilter(this);
  UpdateCommandUi();
  // The splash has its turn; the workbench's start has switched it off.
  CSplashWnd::ShowSplashScreen(this);
}

MainWindow::~MainWindow() {
  // Taken off before the members go, so that events sent during the teardown do not reach
  // eventFilter on a half-destroyed window.
  qApp->removeEventFilter(this);
  if (m_fullScreenBar) delete m_fullScreenBar;
}

namespace {

// Events after which a command may show another state: the user's input,
// windows coming and going, the timers of our own work and queued calls
// (work ending in the background). Painting, layout, the changes a refresh
// makes to actions and the widgets' own timers (a blinking text cursor) are
// not: they follow a refresh, or come on a clock, and would start the next.
bool mayChangeCommandStates(const QObject* watched, const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::Show:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowStateChange:
    case QEvent::ApplicationStateChange:
      return true;
    case QEvent::MetaCall:
      // Qt's animations run their frames through queued calls of their own.
      return !watched->inherits("QAbstractAnimationTimer");
    case QEvent::Timer:
      // A QTimer receives its own timer event, while a widget that called startTimer receives the
      // event itself, so the cast tells the two apart.
      return qobject_cast<const QTimer*>(watched) != nullptr;
    default:
      return false;
  }
}

}  // namespace

// The first event that counts starts the timer and later ones leave it running: with a click at 0
// ms and mouse moves at 100 and 200 ms, the refresh comes at 250 ms. Restarting it on each event
// would put the refresh off for as long as the mouse moves.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The refresh's own timer ends the refresh it started, and a refresh
  // already due takes every event until it runs.
  if (watched != m_idleTimer && !m_idleTimer->isActive() && mayChangeCommandStates(watched, *event))
    m_idleTimer->start();
  // The events are only watched here; the base class lets them go on to their receiver.
  return QMainWindow::eventFilter(watched, event);
}

// --- Commands ---------------------------------------------------------------------------

void MainWindow::SetViewTarget(CommandTarget* target) { m_route.SetTarget(CommandLink::kView, target); }

// The two links stay apart because the window's table supplies the handlers of the first, while
// the document's classes register their own for the second.
void MainWindow::SetDocumentTargets(CommandTarget* windowHandlers, CommandTarget* documentClasses) {
  m_route.SetTarget(CommandLink::kDocument, windowHandlers);
  m_route.SetTarget(CommandLink::kDocumentClasses, documentClasses);
}

// Refreshes at once instead of waiting for the timer, so a toggle shows its new state right after
// the click. The result tells whether the route handled the id; the refresh runs either way.
bool MainWindow::ExecuteCommand(int id) {
  const bool handled = m_route.Execute(id);
  UpdateCommandUi();
  return handled;
}

QString MainWindow::CommandText(int id) const { return QString::fromStdString(FrameCommandText(id)); }

// Makes the action on first use and returns the same one afterwards. The text argument counts only
// on that first call; to change it later, set it on the action, as FillDocumentMenu does.
QAction* MainWindow::CommandAction(int id, const QString& text) {
  if (auto found = m_actions.find(id); found != m_actions.end()) return found->second;
  auto* action = new QAction(text.isEmpty() ? CommandText(id) : text, this);
  // UpdateAction reads the command id back from this name, so it must stay the plain number.
  action->setObjectName(QString::number(id));
  const std::string prompt = FrameCommandPrompt(id);
  if (!prompt.empty()) action->setStatusTip(QString::fromStdString(prompt));
  const std::string tip = FrameCommandToolTip(id);
  if (!tip.empty()) action->setToolTip(QString::fromStdString(tip));
  action->setIcon(FrameCommandIcon(id, style()));
  // The key is what follows the tab: "&Open...\tCtrl+O" gives "Ctrl+O", and a text without a tab
  // gives an empty string and no shortcut.
  const QString shortcut = action->text().section('\t', 1);
  if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
  connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
  m_actions[id] = action;
  return action;
}

void MainWindow::UpdateAction(QAction* action) {
  const int id = action->objectName().toInt();
  const std::optional<CommandState> state = m_route.Update(id);
  if (!state) {
    // No target on the route knows the command now, for instance before a document is attached.
    // The action is greyed and keeps its text and check mark.
    action->setEnabled(false);
    return;
  }
  action->setEnabled(state->enabled);
  // A state without a check value makes the action a plain one again. Setting the mark from here
  // does not run the command, because the command hangs on triggered, which setChecked does not
  // emit.
  action->setCheckable(state->checked.has_value());
  if (state->checked) action->setChecked(*state->checked);
  if (state->text) action->setText(QString::fromStdString(*state->text));
}

// Runs as a menu opens, so its entries are current even when the idle refresh is still due or held
// back by long work. Sub-menu entries are passed over, since their numbers are placeholders and
// EnableWhenFilled decides whether they are greyed.
void MainWindow::UpdateMenu(QMenu* menu) {
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && !action->menu() && action->objectName().toInt() > 0) UpdateAction(action);
}

// Brings the actions, the user-edit prompts and the indicators up to date in one pass. It returns
// early during long work because the progress shares the last pane with the modified mark.
void MainWindow::UpdateCommandUi() {
  // Long work shows its progress; the idle refresh waits until it ends.
  if (StatusProgressTotal() != 0) return;
  // This refresh covers the events that had one due.
  m_idleTimer->stop();
  for (const auto& [id, action] : m_actions) UpdateAction(action);
  UpdateUserEditTexts();
  UpdateIndicators();
}

// The user can name these modes in the document's settings, so their prompts are read again at
// each refresh. A mode without a name falls back to the table's prompt and tooltip, which also
// undoes a name removed since.
void MainWindow::UpdateUserEditTexts() {
  for (const int id : {editor::kModeUserEdit1, editor::kModeUserEdit2, editor::kModeUserEdit3,
                       editor::kModeBatchUserEdit}) {
    std::string text;
    const bool named = m_document && UserEditCommandText(id, m_document->Settings(), text);
    const QString shown = named ? QString::fromStdString(text) : QString::fromStdString(FrameCommandPrompt(id));
    QAction* action = CommandAction(id);
    action->setStatusTip(shown);
    action->setToolTip(named ? shown : QString::fromStdString(FrameCommandToolTip(id)));
  }
}

// Panes 2 and 3 are the scale and the cursor position, in the order the status bar adds its
// indicators after pane 0. Without a document or a cursor source they are emptied, so no old value
// stays behind.
void MainWindow::UpdateIndicators() {
  m_statusBar->RefreshMemoryPane();
  m_statusBar->SetPaneText(2, m_document ? ScalePaneText(MapScale()) : std::string());
  m_statusBar->SetPaneText(3, m_cursorText ? m_cursorText() : std::string());
  m_statusBar->SetPaneText(kProgressPane, m_document && m_document->IsModified() ? "*" : "");
  ShowScaleInBox();
}

// The box follows the view's scale, however it changed, except while the
// user types into it or picks from its list.
void MainWindow::ShowScaleInBox() {
  if (!m_scaleBox || !m_document) return;
  const bool inUse = m_scaleBox->hasFocus() || (m_scaleBox->lineEdit() && m_scaleBox->lineEdit()->hasFocus()) ||
                     m_scaleBox->view()->isVisible();
  if (inUse) return;
  const QString text = QString::fromStdString(ScaleToText(MapScale()));
  if (m_scaleBox->currentText() == text) return;
  // A scale that stands in the list is selected there, so the list opens on it; another one is
  // only written into the edit field.
  const int standard = m_scaleBox->findText(text);
  if (standard >= 0)
    m_scaleBox->setCurrentIndex(standard);
  else
    m_scaleBox->setEditText(text);
}

// Enter has taken the typed scale: the keys go back to the view, so the box
// shows the view's scale again whenever it changes (it stays out of the way
// only while the user types or picks).
void MainWindow::TakeScaleBoxOutOfUse() {
  if (!m_scaleBox) return;
  if (QWidget* view = centralWidget())
    view->setFocus(Qt::OtherFocusReason);
  else
    m_scaleBox->clearFocus();
  // Must follow the change of focus, as ShowScaleInBox leaves a focused box alone. A typed text
  // that could not be read as a scale is replaced here by the current one.
  ShowScaleInBox();
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Prompts go to the message pane; the indicators stay.
    m_statusBar->SetPaneText(0, static_cast<QStatusTipEvent*>(event)->tip().toStdString());
    // Passing the event on would make QMainWindow show the tip with showMessage, which hides the
    // panes until the message goes. An empty tip, sent when the mouse leaves an entry, clears the
    // pane.
    return true;
  }
  return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Asked before full screen is left, so a refused close changes nothing on the screen.
  if (m_closeQuery && !m_closeQuery()) {
    event->ignore();
    return;
  }
  // The placement saved with the layout is the one before full screen.
  if (m_fullScreen) ToggleFullScreen();
  event->accept();
}

// --- Menus -------------------------------------------------------------------------------

QMenu* MainWindow::TopMenu(const QString& title) const {
  // The title is given without its ampersand: "File" finds the menu "&File".
  for (QAction* action : menuBar()->actions())
    if (action->menu() && action->text().remove('&') == title) return action->menu();
  return nullptr;
}

// The menu bar as the command table lays it out.
void MainWindow::BuildMenus() {
  menuBar()->setObjectName(QString::number(ids::kMenuBar));
  // Works as a stack: a menu row resets it to one entry, a sub-menu row pushes and its end row
  // pops, so [File] becomes [File, Sub] and then [File] again. Sub-menu, document-menu and
  // separator rows use its top without a test, so the table must have a menu row before them.
  std::vector<QMenu*> open;  // the menu being filled, its sub-menus after it
  const auto watch = [this](QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
  };
  for (const MainCommand& row : MainCommands()) {
    const QString title = QString::fromUtf8(row.texts.text ? row.texts.text : "");
    switch (row.kind) {
      case MainCommand::Kind::kMenu:
        open = {menuBar()->addMenu(title)};
        watch(open.back());
        break;
      case MainCommand::Kind::kSubMenu:
        open.push_back(open.back()->addMenu(title));
        open.back()->menuAction()->setObjectName(QString::number(row.first));
        watch(open.back());
        break;
      case MainCommand::Kind::kEndSubMenu: open.pop_back(); break;
      case MainCommand::Kind::kDocumentMenu: AddDocumentMenu(open.back(), row); break;
      case MainCommand::Kind::kSeparator: open.back()->addSeparator(); break;
      case MainCommand::Kind::kOutsideMenus: open.clear(); break;
      case MainCommand::Kind::kCommand:
        // Rows after kOutsideMenus find the stack empty and get no entry; their actions are made
        // when a toolbar or another caller asks for them.
        if (open.empty()) break;
        // A range row adds one entry per id; for a single command first equals last and the loop
        // runs once.
        for (int id = row.first; id <= row.last; ++id) open.back()->addAction(CommandAction(id));
        break;
    }
  }
  // Recent files show once the list names them.
  SetRecentFileTexts({});
}

// A sub-menu the document fills each time it opens; greyed until the
// document has entries for it.
void MainWindow::AddDocumentMenu(QMenu* parent, const MainCommand& row) {
  QMenu* menu = parent->addMenu(QString::fromUtf8(row.texts.text));
  menu->menuAction()->setObjectName(QString::number(row.first));
  menu->menuAction()->setEnabled(false);
  m_documentMenus[row.first] = menu->menuAction();
  // The source is looked up by this number when the menu opens, not now, so SetMenuSource may
  // supply or replace it later.
  const int placeholder = row.first;
  connect(menu, &QMenu::aboutToShow, this,
          [this, menu, placeholder] { FillDocumentMenu(menu, m_menuSources[placeholder]); });
}

void MainWindow::FillDocumentMenu(QMenu* menu, const MenuSource& source) {
  // Clearing deletes the separators, which the menu owns, but not the command actions: those
  // belong to the window and are added again below.
  menu->clear();
  const std::vector<MenuEntry> entries = source ? source() : std::vector<MenuEntry>();
  const std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* into,
                                                                               const std::vector<MenuEntry>& items) {
    for (const MenuEntry& entry : items) {
      // Children are tested first, so an entry that has them becomes a sub-menu whatever its id;
      // of the rest, id 0 is a separator and others are commands.
      if (!entry.children.empty()) {
        fill(into->addMenu(QString::fromStdString(entry.text)), entry.children);
      } else if (entry.id == 0) {
        into->addSeparator();
      } else {
        QAction* action = CommandAction(entry.id);
        action->setText(QString::fromStdString(entry.text));
        // Comes after setText, so a text supplied by the command's own rule wins over the entry's.
        UpdateAction(action);
        into->addAction(action);
      }
    }
  };
  fill(menu, entries);
}

namespace {

// Calls the source once to see whether it has entries. Opening the menu does not repeat this test,
// so a source that gains or loses its entries later must be set again to change the greying. The
// sub-menu is null for a placeholder the table does not have.
void EnableWhenFilled(QAction* subMenu, const MainWindow::MenuSource& source) {
  if (subMenu) subMenu->setEnabled(source && !source().empty());
}

}  // namespace

void MainWindow::SetMenuSource(int placeholderId, MenuSource source) {
  m_menuSources[placeholderId] = std::move(source);
  EnableWhenFilled(m_documentMenus[placeholderId], m_menuSources[placeholderId]);
}

void MainWindow::SetScriptMenuSource(MenuSource source) { SetMenuSource(ids::kCmdExternalScripts, std::move(source)); }

void MainWindow::SetLoaderMenuSource(MenuSource source) { SetMenuSource(ids::kCmdExternalLoaders, std::move(source)); }

void MainWindow::SetRecentFileTexts(std::vector<std::string> paths) {
  m_recentFiles = std::move(paths);
  // Goes through the whole id range, so entries left from a longer list are hidden: with three
  // paths, the first three show as "&1 ..." to "&3 ..." and the rest disappear. Paths beyond the
  // range stay in m_recentFiles without an entry.
  for (int index = 0; index <= ids::kCmdLastRecentFile - ids::kCmdFirstRecentFile; ++index) {
    QAction* action = CommandAction(ids::kCmdFirstRecentFile + index);
    const bool used = index < static_cast<int>(m_recentFiles.size());
    action->setVisible(used);
    if (used)
      action->setText(QString("&%1 %2").arg(index + 1).arg(QString::fromStdString(m_recentFiles[index])));
  }
}

// --- Toolbars -----------------------------------------------------------------------------

QToolBar* MainWindow::MakeToolBar(int controlId, const QString& title, std::span<const int> commands) {
  auto* bar = new QToolBar(title, this);
  // saveState and restoreState recognise a toolbar by this name, so it must be the same in each
  // run.
  bar->setObjectName(QString::number(controlId));
  bar->setIconSize(QSize(16, 16));
  for (const int id : commands) {
    if (id == kToolBarSeparator)
      bar->addSeparator();
    else if (id == ids::kCmdCustomScale)
      BuildScaleBox(bar);
    else
      bar->addAction(CommandAction(id));
  }
  m_toolBars[controlId] = bar;
  return bar;
}

void MainWindow::BuildToolBars() {
  // Panels at the top with the main toolbar left of it; the edit and objects
  // toolbars in a row of their own below, where their buttons fit.
  for (const MainToolBar& bar : MainToolBars()) {
    if (bar.startsRow) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, MakeToolBar(bar.controlId, bar.title, bar.buttons));
  }
}

void MainWindow::BuildScaleBox(QToolBar* bar) {
  m_scaleBox = new CScaleComboButton(this, bar);
  m_scaleBox->setToolTip("Custom scale");
  m_scaleBox->setMinimumContentsLength(18);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenHeight = screen ? screen->geometry().height() : 1000;
  const int rowHeight = std::max(1, m_scaleBox->fontMetrics().height() + 4);
  // Half the screen, at most 600 pixels, divided by the row height: 1080 pixels and rows of 20
  // give 540 / 20 = 27 rows. The outer limit keeps at least one row on a very low screen.
  m_scaleBox->setMaxVisibleItems(std::max(1, std::min(screenHeight / 2, 600) / rowHeight));
  connect(m_scaleBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    // Runs while the box still has the focus, because OnCustomScale reads the typed text only
    // then; moving the focus first would lose the scale.
    ExecuteCommand(ids::kCmdCustomScale);
    TakeScaleBoxOutOfUse();
  });
  QAction* action = bar->addWidget(m_scaleBox);
  action->setObjectName("ScaleBoxItem");
}

QToolBar* MainWindow::ToolBar(int controlId) const {
  const auto found = m_toolBars.find(controlId);
  return found == m_toolBars.end() ? nullptr : found->second;
}

void MainWindow::ToggleToolBar(QToolBar* bar) {
  if (!bar) return;
  // isHidden tells the bar's own setting even while the window is not on screen, where isVisible
  // would be false for a bar that is switched on.
  bar->setVisible(bar->isHidden());
}

// --- Panes --------------------------------------------------------------------------------

void MainWindow::BuildPanes() {
  for (const PaneDefinition& definition : kPanes) {
    // Null for panes without a view class and for a window without a document; those get an empty
    // dock, so the pane, its toggle and its saved place exist anyway.
    QDockWidget* pane = MakeViewPane(definition.id, definition.title);
    if (!pane) {
      pane = new QDockWidget(definition.title, this);
      pane->setObjectName(QString::number(definition.id));
      pane->setAllowedAreas(Qt::AllDockWidgetAreas);
      auto* empty = new QWidget(pane);
      empty->setMinimumSize(200, 120);
      pane->setWidget(empty);
    }
    pane->setWindowIcon(FrameCommandIcon(definition.toggle, style()));
    m_panes[definition.id] = pane;
  }
  addDockWidget(Qt::LeftDockWidgetArea, Pane(ids::kActiveChartTreePane));
  addDockWidget(Qt::BottomDockWidgetArea, Pane(ids::kOutputPane));
  // Each call joins a pane to one already docked, and the chain sets the order of the tabs, so a
  // step cannot move before the one that places its first pane.
  tabifyDockWidget(Pane(ids::kOutputPane), Pane(ids::kFoundListPane));
  tabifyDockWidget(Pane(ids::kFoundListPane), Pane(ids::kChartListPane));
  tabifyDockWidget(Pane(ids::kChartListPane), Pane(ids::kCoordinateTablePane));
  tabifyDockWidget(Pane(ids::kCoordinateTablePane), Pane(ids::kVisualTableListPane));
  // Tabs join without becoming active: "Output" stays in front.
  Pane(ids::kOutputPane)->raise();
  resizeDocks({Pane(ids::kActiveChartTreePane)}, {260}, Qt::Horizontal);
  resizeDocks({Pane(ids::kOutputPane)}, {200}, Qt::Vertical);
}

QDockWidget* MainWindow::MakeViewPane(int controlId, const char* title) {
  ViewCreationContext context;
  context.document = m_document;
  context.viewClass = PaneViewClass(controlId);
  if (!context.viewClass) return nullptr;
  // The lists start behind the output's tab and take their rows from the
  // document whenever they are made: they wait to be shown. (The coordinate
  // table's view holds the editor's hints and keys from the start.)
  context.madeWhenShown = controlId == ids::kChartListPane || controlId == ids::kVisualTableListPane;
  auto* bar = new CViewDockingControlBar;
  if (bar->Create(this, context, title, controlId)) return bar;
  delete bar;
  return nullptr;
}

// Returns a function that makes the view, not the view itself, so that the docking bar can put off
// the call until the pane is shown. An empty function means the pane has no view class.
std::function<QWidget*(QWidget* parent)> MainWindow::PaneViewClass(int controlId) const {
  TorvaneDoc* document = m_document;
  if (!document) return {};
  switch (controlId) {
    case ids::kCoordinateTablePane:
      return [document](QWidget* parent) -> QWidget* {
        auto* table = new velgrid::CGeometrySheetView(parent);
        table->Attach(document, document);
        return table;
      };
    // The lists take their columns and rows once the document is open (the
    // session's initial update); until then they stay empty.
    case ids::kChartListPane:
      return [](QWidget* parent) -> QWidget* {
        auto* list = new CChartListView(parent);
        list->setObjectName("ChartList");
        return list;
      };
    case ids::kVisualTableListPane:
      return [](QWidget* parent) -> QWidget* {
        auto* list = new CVisualTableView(parent);
        list->setObjectName("VisualTableList");
        return list;
      };
    default:
      return {};
  }
}

void MainWindow::SetMapView(QWidget* view) {
  // takeCentralWidget hands the old view over without deleting it, so it is deleted here; pointers
  // to it are dead after this call. The window owns the new one.
  delete takeCentralWidget();
  setCentralWidget(view);
  // Escape in a view pane hands the focus back to this view.
  for (const auto& [id, pane] : m_panes)
    if (auto* bar = dynamic_cast<CViewDockingControlBar*>(pane)) bar->SetActiveView(view);
}

QDockWidget* MainWindow::Pane(int controlId) const {
  const auto found = m_panes.find(controlId);
  return found == m_panes.end() ? nullptr : found->second;
}

QWidget* MainWindow::PaneView(int controlId) const {
  QDockWidget* pane = Pane(controlId);
  if (auto* bar = dynamic_cast<CViewDockingControlBar*>(pane)) return bar->View();
  return pane ? pane->widget() : nullptr;
}

void MainWindow::SetPaneView(int controlId, QWidget* view) {
  if (QDockWidget* pane = Pane(controlId)) {
    // QDockWidget's setWidget does not delete the widget it replaces. For an unknown pane id
    // nothing happens and the new view is not taken over.
    delete pane->widget();
    pane->setWidget(view);
  }
}

void MainWindow::TogglePane(int controlId) {
  QDockWidget* pane = Pane(controlId);
  if (!pane) return;
  // The view action knows whether a pane behind another tab is shown.
  pane->toggleViewAction()->trigger();
}

namespace {

// Gives 0 for a command that toggles no pane; Pane() then finds nothing and the callers do nothing
// or answer false, so no pane may have the id 0.
int PaneOfToggle(int toggleCommand) {
  for (const PaneDefinition& definition : kPanes)
    if (definition.toggle == toggleCommand) return definition.id;
  return 0;
}

}  // namespace

void MainWindow::TogglePaneOf(int toggleCommand) { TogglePane(PaneOfToggle(toggleCommand)); }

bool MainWindow::IsPaneShownBy(int toggleCommand) const {
  QDockWidget* pane = Pane(PaneOfToggle(toggleCommand));
  return pane && pane->toggleViewAction()->isChecked();
}

bool MainWindow::IsInDockingPane(const QWidget* widget) const {
  for (const auto& [id, pane] : m_panes)
    if (widget && (widget == pane || pane->isAncestorOf(widget))) return true;
  return false;
}

// Qt calls this for a right click on the toolbars or docks, and this menu replaces its standard
// list. User toolbars appear by their place in m_userToolBars, so the toggle id less its first id
// is the index.
QMenu* MainWindow::createPopupMenu() {
  auto* menu = new QMenu(this);
  menu->addAction(CommandAction(ids::kCmdTogglePanelsToolBar));
  menu->addAction(CommandAction(ids::kCmdToggleEditToolBar));
  menu->addAction(CommandAction(ids::kCmdToggleObjectsToolBar));
  menu->addSeparator();
  for (std::size_t index = 0; index < m_userToolBars.size(); ++index)
    menu->addAction(CommandAction(ids::kCmdFirstUserToolBar + static_cast<int>(index)));
  menu->addSeparator();
  menu->addAction(CommandAction(ids::kCmdCustomize));
  UpdateMenu(menu);
  return menu;
}

// --- Scale --------------------------------------------------------------------------------

double MainWindow::MapScale() const { return m_document ? m_document->GetScale() : 0.0; }

// False without a document or when the document refuses the scale; views and indicators are then
// left as they were. On success the indicators change at once, without waiting for the idle
// refresh.
bool MainWindow::SetMapScale(double scale) {
  if (!m_document || !m_document->SetScaleAtCenter(scale)) return false;
  m_document->UpdateViews(0);
  UpdateIndicators();
  return true;
}

void MainWindow::OnCustomScale() {
  if (!m_document) return;
  // With no box on screen to type into, the command opens the dialog. With the box visible it
  // takes the typed text, but only while the box has the focus.
  if (!m_scaleBox || !m_scaleBox->isVisible()) {
    CSelectChartScaleDlg dialog(std::nullopt, MapScale(), this, this);
    dialog.exec();
    return;
  }
  const bool focused = m_scaleBox->hasFocus() || (m_scaleBox->lineEdit() && m_scaleBox->lineEdit()->hasFocus());
  if (!focused) return;
  double scale = MapScale();
  // Text that is not a scale leaves the view as it is.
  if (ScaleFromText(m_scaleBox->currentText().toStdString(), &scale)) SetMapScale(scale);
}

// --- Full screen --------------------------------------------------------------------------

void MainWindow::ToggleFullScreen() {
  if (!m_fullScreen) {
    // Geometry and state are read before showFullScreen changes them; leaving full screen puts
    // them back.
    m_savedGeometry = saveGeometry();
    m_savedState = windowState();
    // A tool window of its own stays above the full-screen frame and offers a way out by mouse.
    auto* holder = new QWidget(this, Qt::Tool);
    holder->setObjectName("FullScreenBar");
    holder->setWindowTitle("Full Screen");
    auto* bar = new QToolBar("Full Screen", holder);
    QAction* close = bar->addAction("Close Full Screen");
    close->setObjectName(QString::number(ids::kCmdToggleFullScreen));
    connect(close, &QAction::triggered, this, [this] { ExecuteCommand(ids::kCmdToggleFullScreen); });
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    holder->move(100, 100);
    m_fullScreenBar = holder;
    m_fullScreen = true;
    showFullScreen();
    holder->show();
    return;
  }
  // Deleted later rather than at once, because the click on its own button may be what is running
  // this method.
  if (m_fullScreenBar) m_fullScreenBar->deleteLater();
  m_fullScreenBar = nullptr;
  m_fullScreen = false;
  showNormal();
  restoreGeometry(m_savedGeometry);
  // A window that was maximized is maximized again after its geometry is back, so a later restore
  // finds the normal size.
  if (m_savedState & Qt::WindowMaximized)
    showMaximized();
  else
    setWindowState(m_savedState & ~Qt::WindowFullScreen);
}

// --- Layout and user toolbars ------------------------------------------------------------

void MainWindow::SetUserToolBars(std::vector<UserToolBarLayout> toolBarLayouts) {
  if (toolBarLayouts.size() > static_cast<std::size_t>(kMaxUserToolBars)) toolBarLayouts.resize(kMaxUserToolBars);
  for (QToolBar* bar : m_userToolBars) {
    removeToolBar(bar);
    delete bar;
  }
  m_userToolBars.clear();
  m_userSpecs = std::move(toolBarLayouts);
  for (std::size_t index = 0; index < m_userSpecs.size(); ++index) {
    const int controlId = ids::kFirstUserToolBar + static_cast<int>(index);
    // A copy, because the customise button added below must not enter m_userSpecs: SaveLayout
    // writes those, and each save and load would add one more button.
    std::vector<int> buttons = m_userSpecs[index].commands;
    // A toolbar the user made gets the customise button.
    buttons.push_back(kToolBarSeparator);
    buttons.push_back(ids::kCmdCustomize);
    QToolBar* bar = MakeToolBar(controlId, QString::fromStdString(m_userSpecs[index].name), buttons);
    // MakeToolBar has entered the bar in m_toolBars, which is for the frame's own bars. User bars
    // are kept by index in m_userToolBars, and an entry left here would dangle once the bar is
    // deleted.
    m_toolBars.erase(controlId);
    addToolBar(Qt::TopToolBarArea, bar);
    m_userToolBars.push_back(bar);
  }
  UpdateCommandUi();
}

void MainWindow::ToggleUserToolBar(std::size_t index) {
  if (index < m_userToolBars.size()) ToggleToolBar(m_userToolBars[index]);
}

bool MainWindow::IsUserToolBarShown(std::size_t index) const {
  return index < m_userToolBars.size() && !m_userToolBars[index]->isHidden();
}

void MainWindow::SaveLayout() const {
  appcore::SettingsStore& settings = appcore::AppSettings();
  // The contents of the user toolbars are saved apart from the dock state, which holds places and
  // visibility but not buttons.
  SaveUserToolBars(settings, m_userSpecs);
  const QByteArray state = saveState(kLayoutVersion);
  settings.writeBytes(appcore::kWorkspaceSection, DockSettingsName().toStdString(),
                      std::vector<std::uint8_t>(state.begin(), state.end()));
  settings.sync();
}

void MainWindow::RestoreLayout() {
  const appcore::SettingsStore& settings = appcore::AppSettings();
  // The user toolbars must exist before restoreState, which places bars it finds by name and does
  // not make missing ones.
  SetUserToolBars(LoadUserToolBars(settings));
  const auto state = settings.findBytes(appcore::kWorkspaceSection, DockSettingsName().toStdString());
  // With nothing saved, the arrangement made by BuildPanes and BuildToolBars stays.
  if (state && !state->empty())
    restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<qsizetype>(state->size())),
                 kLayoutVersion);
}

void MainWindow::OnCustomize() { RunUserToolBarDialog(*this); }

}  // namespace app
