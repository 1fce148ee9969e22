#pragma once
// The workbench's windowed run: the document, its main window and everything
// the interactive start wires between them, the library hooks and the
// settings. main() and the tests run it the same way.

#include <QPointer>
#include <memory>
#include <string>

#include "app/editor_ui.h"
#include "app/found_list_pane.h"
#include "app/main_window.h"
#include "appcore/command_line.h"
#include "app/recent_files.h"
#include "app/import_dialogs.h"
#include "app/torvane_doc.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/sheet_dialogs_qt.h"

namespace app {

class ConsoleView;
class TorvaneView;
class TorvaneTree;

// The main window's caption for the document's title.
std::string WindowCaption(const std::string& documentTitle);

class WindowedSession {
 public:
  // The command line's plain word names the file the window opens.
  explicit WindowedSession(appcore::CommandLineInfo commandLine);
  ~WindowedSession();
  WindowedSession(const WindowedSession&) = delete;
  WindowedSession& operator=(const WindowedSession&) = delete;

  // The interactive start; false when the document could not be opened.
  bool Start();
  // The message loop until the main window closes; its result.
  int Run();

  MainWindow& Window() { return *m_window; }
  TorvaneView* MapView() { return m_view; }
  TorvaneTree* ActiveChartTree() { return m_tree.get(); }
  // The list views, made now if their panes were never shown.
  CChartListView* ChartListView();
  CVisualTableView* VisualTableView();
  CFoundList* FoundListPane() const { return m_foundList; }
  TorvaneDoc& Document() { return *m_document; }
  WorkbenchEditorUi* EditorUi() { return m_editorUi.get(); }
  RecentFileList& RecentFiles() { return m_recentFiles; }
  // Opens a chart file as the document does for the command line and the
  // recent-file list, and remembers it in the list. False when it did not load.
  bool OpenFile(const std::string& path);
  // Puts the file first in the recent-file list, in the File menu and in the settings.
  void RememberRecentFile(const std::string& path);
  // The recent-file item's command (an id of the File menu's list).
  void OpenRecentFile(int commandId);
  // The output pane; null once it is gone.
  ConsoleView* Console() const;
  // Asks for the interface font; true when one was chosen and set.
  bool ChoosePaneFont();

 private:
  class RecentHost;
  void AddCommands();
  void ConnectDocumentQuestions();
  void LoadScriptMenus();
  void AddConsole();
  void AddMapView();
  void AddActiveChartTree();
  // The "Chart List" and "Visual Table List" panes over the document.
  void AddListPanes();
  std::string CursorPositionPaneText();
  void Shutdown();

  appcore::CommandLineInfo m_commandLine;
  // Declared first so the document never outlives the dialogs it asks.
  std::unique_ptr<WindowedDocumentDialogs> m_importDialogs;
  std::unique_ptr<TorvaneDoc> m_document;
  std::unique_ptr<MainWindow> m_window;
  std::unique_ptr<QtSheetDialogs> m_sheetDialogs;
  std::unique_ptr<WorkbenchEditorUi> m_editorUi;
  TorvaneView* m_view = nullptr;
  // The tree outlives its pane, which the window owns.
  std::unique_ptr<TorvaneTree> m_tree;
  QPointer<CChartListView> m_chartList;
  QPointer<CVisualTableView> m_visualTables;
  QPointer<CFoundList> m_foundList;
  QPointer<ConsoleView> m_console;
  RecentFileList m_recentFiles;
  // The window's commands run on the session.
  MainCommandContext m_commandContext;
  CommandTable m_documentCommands;
  LayerCommandTarget m_viewCommands;
  LayerCommandTarget m_documentLayerCommands;
  int m_fileTypeIndex = 0;
  bool m_started = false;
  bool m_shutDown = false;
};

}  // namespace app
