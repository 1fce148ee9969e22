#pragma once
// Control and command numbers of the main frame. Bars, panes and dialog
// controls carry their number as objectName, commands as their action's
// objectName, so tests and scripts find them.

namespace app::ids {

// Bars of the frame.
inline constexpr int kMenuBar = 59398;
inline constexpr int kStatusBar = 59393;
inline constexpr int kMainToolBar = 59392;
inline constexpr int kPanelsToolBar = 59431;
inline constexpr int kEditToolBar = 59429;
inline constexpr int kObjectsToolBar = 59430;
inline constexpr int kFullScreenToolBar = 59392;
inline constexpr int kFirstUserToolBar = 59442;
inline constexpr int kLastUserToolBar = 59492;

// Docking panes.
inline constexpr int kActiveChartTreePane = 59425;
inline constexpr int kOutputPane = 59426;
inline constexpr int kFoundListPane = 59427;
inline constexpr int kChartListPane = 59428;
inline constexpr int kCoordinateTablePane = 59432;
inline constexpr int kVisualTableListPane = 59433;

// Status-bar indicators.
inline constexpr int kIndicatorScale = 30001;
inline constexpr int kIndicatorPosition = 30002;
inline constexpr int kIndicatorPrompt = 30003;
inline constexpr int kIndicatorMemory = 30004;

// Commands of the frame and the application.
inline constexpr int kCmdFileOpen = 57601;
inline constexpr int kCmdFileClose = 57602;
inline constexpr int kCmdFileSaveAs = 57604;
inline constexpr int kCmdSaveAll = 32898;
inline constexpr int kCmdFilePrint = 32808;
inline constexpr int kCmdFirstRecentFile = 57616;
inline constexpr int kCmdLastRecentFile = 57631;
inline constexpr int kCmdAppExit = 57665;
inline constexpr int kCmdAppAbout = 57664;
inline constexpr int kCmdOptions = 1132;
inline constexpr int kCmdToggleEditToolBar = 141;
inline constexpr int kCmdToggleObjectsToolBar = 142;
inline constexpr int kCmdTogglePanelsToolBar = 32852;
inline constexpr int kCmdToolbarsMenu = 32830;
inline constexpr int kCmdCustomize = 32831;
inline constexpr int kCmdFirstUserToolBar = 32833;
inline constexpr int kCmdLastUserToolBar = 32842;
inline constexpr int kCmdToggleFullScreen = 32846;
inline constexpr int kCmdCustomScale = 1506;
inline constexpr int kCmdRunExternalScript = 29100;
inline constexpr int kCmdExternalScripts = 29101;
inline constexpr int kCmdExternalLoaders = 32879;
inline constexpr int kCmdFirstScriptTool = 29102;
inline constexpr int kCmdLastScriptTool = 29399;
inline constexpr int kCmdFirstLoader = 32880;
inline constexpr int kCmdLastLoader = 32889;

inline constexpr int kCmdClearMessagePane = 32775;

// The document's commands on all charts and its repairs of the active chart.
inline constexpr int kCmdCloseAll = 657;
inline constexpr int kCmdClearAll = 659;
inline constexpr int kCmdTestTopology = 1101;
inline constexpr int kCmdFindCrossedEdges = 32891;
inline constexpr int kCmdCompactChart = 32890;
inline constexpr int kCmdMakePlanarGraph = 32892;
inline constexpr int kCmdRemoveCollinearVertices = 32893;
inline constexpr int kCmdSetGraphicLibrary = 725;
inline constexpr int kCmdRefreshGraphicLibrary = 726;

// Visual tables.
inline constexpr int kCmdCreateVisualTable = 32876;
inline constexpr int kCmdLoadVisualTable = 32875;

// The element menus of the active chart tree and the found list.
inline constexpr int kCmdRunScript = 29400;  // "Run Script..."; the element scripts follow it
inline constexpr int kCmdLastScript = 29499;
inline constexpr int kCmdApplyVisualTableToObject = 32878;

// The marker, the display switches and the measuring tool.
inline constexpr int kCmdSetMarker = 1919;
inline constexpr int kCmdGoToMarker = 1920;
inline constexpr int kCmdMarkerCrosshair = 1921;
inline constexpr int kCmdMeasurement = 1922;
inline constexpr int kCmdHairCross = 32863;
inline constexpr int kCmdChartBorder = 32780;
inline constexpr int kCmdChartGrid = 32781;
// The paper-chart kinds drawn, show-mask bits 1 to 16.
inline constexpr int kCmdShowSymbols = 32812;
inline constexpr int kCmdShowTexts = 32813;
inline constexpr int kCmdShowLineObjects = 32814;
inline constexpr int kCmdShowRegions = 32815;
inline constexpr int kCmdShowSoundings = 32816;
inline constexpr int kCmdInterfaceFont = 32805;

// Pane toggles.
inline constexpr int kCmdToggleActiveChartTree = 32825;
inline constexpr int kCmdToggleOutput = 32818;
inline constexpr int kCmdToggleFoundList = 32829;
inline constexpr int kCmdToggleChartList = 32828;
inline constexpr int kCmdToggleCoordinateTable = 32855;
inline constexpr int kCmdToggleVisualTableList = 32877;

// Dialogs.
inline constexpr int kAboutDialog = 100;
inline constexpr int kAboutDescription = 1107;
inline constexpr int kAboutVersion = 1105;
inline constexpr int kAboutCopyright = 1106;
inline constexpr int kIdOk = 1;

// The application title.
inline constexpr const char* kAppTitle = "Halvern 1.2";

}  // namespace app::ids
