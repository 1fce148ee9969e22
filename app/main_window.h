#pragma once
// The workbench's main frame: menus, the toolbars "Main", "Panels", "Edit"
// and "Objects" with the scale box, user toolbars, the six docking panes that host
// the workspace's views, the status bar and the full-screen mode. Menus and
// toolbars are built from the window's command table (main_commands.h).
// Commands of menus, buttons and keys go through one route: the active view,
// the document, the frame, the application; the first that handles one wins,
// and a command nobody handles is greyed.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/command_routing.h"
#include "app/main_commands.h"
#include "app/menu_entry.h"
#include "workspace/map_scale_target.h"
#include "workspace/widgets/view_docking_bar.h"

class QAction;
class QComboBox;
class QDockWidget;
class QMenu;
class QTimer;
class QToolBar;

namespace app {

class MainStatusBar;
class TorvaneDoc;

// A toolbar the user made in the customisation dialog.
struct UserToolBarLayout {
  std::string name;
  std::vector<int> commands;  // 0: a separator
};

class MainWindow : public QMainWindow, public MapScaleTarget {
 public:
  // Without a document the frame is bare: it shows, but has nothing to route to.
  explicit MainWindow(TorvaneDoc* document = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  TorvaneDoc* Document() const { return m_document; }

  // --- Commands ---------------------------------------------------------------------
  // The frame handles its rows of the window's command table (main_commands.h)
  // itself; the application's rows are added by the session that runs it.
  CommandTable& ApplicationCommands() { return m_appCommands; }
  // The active view's target and the document's two (null: none): the
  // window's handlers of document commands, then the document's classes.
  void SetViewTarget(CommandTarget* target);
  void SetDocumentTargets(CommandTarget* windowHandlers, CommandTarget* documentClasses);
  // Runs a command as a menu item would; false when nobody handled it.
  bool ExecuteCommand(int id);
  // The link of the route that handles the command; nothing when none does.
  std::optional<CommandLink> HandlingLink(int id) { return m_route.HandlingLink(id); }
  // The action of a command (made on first use); its objectName is the number.
  QAction* CommandAction(int id, const QString& text = {});
  // Refreshes enabled and checked states of every action and the status
  // indicators, as the idle time does; a refresh that was due is done.
  void UpdateCommandUi();

  // --- Bars and panes ----------------------------------------------------------------
  // The document's view fills the frame between the panes; until it is
  // given an empty area stands there.
  void SetMapView(QWidget* view);
  QDockWidget* Pane(int controlId) const;
  // Puts a view into a pane (the pane keeps the widget).
  void SetPaneView(int controlId, QWidget* view);
  // The view a docking bar made for the pane, else the pane's widget; null without the pane.
  QWidget* PaneView(int controlId) const;

  QToolBar* ToolBar(int controlId) const;
  QComboBox* ScaleBox() const { return m_scaleBox; }
  MainStatusBar* StatusBar() const { return m_statusBar; }
  // Shows a hidden pane or toolbar and hides a shown one.
  void TogglePane(int controlId);
  // The same for the pane of a toggle command, and whether that pane is shown.
  void TogglePaneOf(int toggleCommand);
  bool IsPaneShownBy(int toggleCommand) const;
  // True when the widget lies inside one of the frame's docking panes.
  bool IsInDockingPane(const QWidget* widget) const;
  // The toolbar context menu: the toolbars, the user toolbars and "Customize...".
  QMenu* createPopupMenu() override;
  void ToggleToolBar(QToolBar* bar);

  // --- Scale ------------------------------------------------------------------------------
  // Applies the scale with the view's centre kept; false when refused.
  bool SetMapScale(double scale);
  // A scale chosen in the scale box's list or the scale dialog.
  void OnSetMapScale(double scale) override { SetMapScale(scale); }
  double MapScale() const;
  // The scale command: the focused scale box's text applied, nothing while
  // the box is shown without the focus, the scale dialog when no box is shown.
  void OnCustomScale();

  // --- Full screen ------------------------------------------------------------------------
  void ToggleFullScreen();
  bool IsFullScreen() const { return m_fullScreen; }

  // --- User toolbars ----------------------------------------------------------------------
  const std::vector<UserToolBarLayout>& UserToolBars() const { return m_userSpecs; }
  // Shows or hides the user toolbar of the index (from 0), when it exists.
  void ToggleUserToolBar(std::size_t index);
  bool IsUserToolBarShown(std::size_t index) const;
  // Makes (or replaces) the user toolbars; at most 10.
  void SetUserToolBars(std::vector<UserToolBarLayout> toolBarLayouts);
  void OnCustomize();

  // --- Layout -------------------------------------------------------------------------------
  // Bars, panes and user toolbars under "AdvancedControls".
  void SaveLayout() const;
  void RestoreLayout();

  // --- Menus the document fills --------------------------------------------------------
  // The scripts are scanned once a run: a sub-menu without any is greyed,
  // as its placeholder item is.
  using MenuSource = std::function<std::vector<MenuEntry>()>;
  void SetScriptMenuSource(MenuSource source);
  void SetLoaderMenuSource(MenuSource source);
  QMenu* TopMenu(const QString& title) const;

  // The cursor-position indicator's text (empty outside every map view).
  void SetCursorTextSource(std::function<std::string()> source) { m_cursorText = std::move(source); }

  // Asked before the window closes: false keeps it open (unsaved changes).
  void SetCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }

  // The texts of the recent-file items (index 0 first); empty hides the items.
  void SetRecentFileTexts(std::vector<std::string> paths);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Every event of the application passes here first: those that may change
  // what the commands show start the idle refresh.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBars();
  void BuildPanes();
  // The pane as a docking bar over its document view, for panes that have one; else null.
  QDockWidget* MakeViewPane(int controlId, const char* title);
  // How the pane's document view is made (empty for panes without one).
  std::function<QWidget*(QWidget* parent)> PaneViewClass(int controlId) const;
  void BuildScaleBox(QToolBar* bar);
  QToolBar* MakeToolBar(int controlId, const QString& title, std::span<const int> commands);
  void AddDocumentMenu(QMenu* parent, const MainCommand& row);
  void FillDocumentMenu(QMenu* menu, const MenuSource& source);
  void SetMenuSource(int placeholderId, MenuSource source);
  void UpdateMenu(QMenu* menu);
  void UpdateAction(QAction* action);
  void UpdateIndicators();
  void ShowScaleInBox();
  void TakeScaleBoxOutOfUse();
  void UpdateUserEditTexts();
  QString CommandText(int id) const;

  TorvaneDoc* m_document = nullptr;
  MainCommandContext m_frameContext;
  CommandTable m_frameCommands;
  CommandTable m_appCommands;
  CommandRoute m_route;
  std::map<int, QAction*> m_actions;
  std::map<int, QDockWidget*> m_panes;
  std::map<int, QToolBar*> m_toolBars;
  std::vector<QToolBar*> m_userToolBars;
  std::vector<UserToolBarLayout> m_userSpecs;
  QComboBox* m_scaleBox = nullptr;
  MainStatusBar* m_statusBar = nullptr;
  QTimer* m_idleTimer = nullptr;
  // The sub-menus the document fills and their sources, by placeholder command.
  std::map<int, MenuSource> m_menuSources;
  std::map<int, QAction*> m_documentMenus;
  std::vector<std::string> m_recentFiles;
  std::function<std::string()> m_cursorText;
  std::function<bool()> m_closeQuery;
  // Full screen: the placement to go back to and the "Full Screen" bar.
  bool m_fullScreen = false;
  QByteArray m_savedGeometry;
  Qt::WindowStates m_savedState;
  QPointer<QWidget> m_fullScreenBar;
};

}  // namespace app
