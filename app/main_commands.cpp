#include "app/main_commands.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <functional>

#include "app/about_dialog.h"
#include "app/console_view.h"
#include "app/frame_ids.h"
#include "app/main_window.h"
#include "app/meas_dialog.h"
#include "app/set_marker_dialog.h"
#include "app/torvane_doc.h"
#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "editor/edit_modes.h"
#include "editor/editor_settings.h"
#include "workspace/ctx_options.h"
#include "workspace/resource.h"
#include "workspace/widgets/ctx_options_dlg.h"
#include "workspace/widgets/geometry_sheet_view.h"
#include "workspace/widgets/options_sheet.h"

namespace app {
namespace {

using Kind = MainCommand::Kind;
using Image = ButtonImage::Kind;

// --- How rows are written -----------------------------------------------------------------

constexpr ButtonImage kNoImage{};
constexpr ButtonImage Standard(QStyle::StandardPixmap pixmap) {
  return {Image::kStandard, nullptr, static_cast<int>(pixmap)};
}
constexpr ButtonImage Letters(const char* letters) { return {Image::kCommand, letters, 0}; }
constexpr ButtonImage ModeLetters(const char* letters) { return {Image::kEditMode, letters, 0}; }
constexpr ButtonImage PaneLetters(const char* letters) { return {Image::kPane, letters, 0}; }
// The paper-chart parameter modes: their own tint, so the Objects toolbar reads as one group.
constexpr ButtonImage PaperModeLetters(const char* letters) { return {Image::kPaperMode, letters, 0}; }
constexpr ButtonImage Figure(ButtonFigure figure) { return {Image::kFigure, nullptr, 0, figure}; }

constexpr MainCommand Structure(Kind kind, int id = 0, const char* title = nullptr) {
  return {kind, id, id, {title, nullptr, nullptr}, kNoImage, CommandLink::kDocumentClasses, nullptr, nullptr};
}
constexpr MainCommand Menu(const char* title) { return Structure(Kind::kMenu, 0, title); }
constexpr MainCommand SubMenu(int id, const char* title) { return Structure(Kind::kSubMenu, id, title); }
constexpr MainCommand EndSubMenu() { return Structure(Kind::kEndSubMenu); }
constexpr MainCommand Separator() { return Structure(Kind::kSeparator); }
constexpr MainCommand OutsideMenus() { return Structure(Kind::kOutsideMenus); }

// A command of the document's classes: they handle it and rule its state.
constexpr MainCommand Classes(int id, CommandTexts texts, ButtonImage image = kNoImage) {
  return {Kind::kCommand, id, id, texts, image, CommandLink::kDocumentClasses, nullptr, nullptr};
}
// Commands the window handles at the link.
constexpr MainCommand Handled(CommandLink link, int first, int last, CommandTexts texts, ButtonImage image,
                              MainCommandHandler handler, MainCommandRule rule) {
  return {Kind::kCommand, first, last, texts, image, link, handler, rule};
}
constexpr MainCommand Doc(int id, CommandTexts texts, ButtonImage image, MainCommandHandler handler,
                          MainCommandRule rule) {
  return Handled(CommandLink::kDocument, id, id, texts, image, handler, rule);
}
constexpr MainCommand Frame(int id, CommandTexts texts, ButtonImage image, MainCommandHandler handler,
                            MainCommandRule rule) {
  return Handled(CommandLink::kFrame, id, id, texts, image, handler, rule);
}
constexpr MainCommand App(int id, CommandTexts texts, ButtonImage image, MainCommandHandler handler,
                          MainCommandRule rule) {
  return Handled(CommandLink::kApplication, id, id, texts, image, handler, rule);
}

// --- Handlers and rules -----------------------------------------------------------------------

TorvaneDoc& Document(MainCommandContext& context) { return context.session->Document(); }
MainWindow& Window(MainCommandContext& context) { return *context.window; }

void Always(MainCommandContext&, int, CommandState&) {}
void Never(MainCommandContext&, int, CommandState& state) { state.enabled = false; }
void Nothing(MainCommandContext&, int) {}

template <void (TorvaneDoc::*command)()>
void Run(MainCommandContext& context, int) {
  (Document(context).*command)();
}
template <bool (TorvaneDoc::*check)()>
void EnabledWhen(MainCommandContext& context, int, CommandState& state) {
  state.enabled = (Document(context).*check)();
}

// No file work and no script while an edit mode runs or a Java program is busy.
bool Idle(MainCommandContext& context) {
  return !Document(context).IsEditModeActive() && !Document(context).IsJavaBusy();
}

void WhenIdle(MainCommandContext& context, int, CommandState& state) { state.enabled = Idle(context); }

void RunToolScript(MainCommandContext& context, int id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Document(context).OnToolScript(id);
  QApplication::restoreOverrideCursor();
}
void WhenScriptExists(MainCommandContext& context, int id, CommandState& state) {
  state.enabled = Idle(context) && !Document(context).ScriptCommandFile(id).empty();
}

void WithActiveChart(MainCommandContext& context, int, CommandState& state) {
  state.enabled = Idle(context) && Document(context).GetActiveChart() != nullptr;
}
// A read-only chart is not saved.
void WhenActiveChartChanged(MainCommandContext& context, int id, CommandState& state) {
  WithActiveChart(context, id, state);
  TorvaneDoc& document = Document(context);
  state.enabled = state.enabled && document.CanSaveChart(document.GetActiveChart()) && document.IsModified();
}
void WhenPaperChartChanged(MainCommandContext& context, int, CommandState& state) {
  state.enabled = Idle(context) && Document(context).HasChangedPaperChart();
}
// Printing is the map view's; whether it may print is the document's rule
// for work on the active chart.
void PrintMap(MainCommandContext& context, int) {
  if (TorvaneView* view = context.session->MapView()) view->OnFilePrint();
}

void SetMarker(MainCommandContext& context, int) { RunSetMarker(Document(context), context.window); }
void GoToMarker(MainCommandContext& context, int) { RunGoToMarker(Document(context), context.window); }
void MarkerShown(MainCommandContext& context, int, CommandState& state) {
  state.checked = Document(context).IsMarkerShown();
}
void HairCrossShown(MainCommandContext& context, int, CommandState& state) {
  state.checked = Document(context).GetHairCross().enable != 0;
}
void ChartBorderShown(MainCommandContext&, int, CommandState& state) { state.checked = editor::Settings().mapBorder; }
void ChartGridShown(MainCommandContext&, int, CommandState& state) { state.checked = editor::Settings().mapGrid; }
// The paper-chart kinds drawn: one bit each, symbols the lowest.
std::int32_t ShowMaskBit(int id) { return std::int32_t{1} << (id - ids::kCmdShowSymbols); }
void ToggleShowMask(MainCommandContext& context, int id) { Document(context).ToggleShowMask(ShowMaskBit(id)); }
void ShowMaskShown(MainCommandContext& context, int id, CommandState& state) {
  state.checked = Document(context).ShowMaskBit(ShowMaskBit(id));
}
void ToggleS57Display(MainCommandContext& context, int id) { Document(context).OnToggleS57Display(id); }
void Edition2Shown(MainCommandContext& context, int, CommandState& state) {
  state.checked = Document(context).ShowsEdition2();
}
void EncShown(MainCommandContext& context, int, CommandState& state) { state.checked = Document(context).ShowsEnc(); }
void ChooseInterfaceFont(MainCommandContext& context, int) { context.session->ChoosePaneFont(); }
void ShowOptionsSheet(MainCommandContext& context, int) {
  TorvaneDoc& document = Document(context);
  COptionsPropertySheet sheet(&document, &document, COptionsPropertySheet::Pages::kAll, context.window);
  sheet.exec();
}
// The tool closes when it is open; otherwise it opens over the map view.
void ToggleMeasuringTool(MainCommandContext& context, int) {
  if (CDialogMeas* tool = Document(context).GetMeasuringTool()) {
    tool->reject();
  } else if (TorvaneView* view = context.session->MapView()) {
    OpenMeasuringTool(*view);
  }
}
void MeasuringToolOpen(MainCommandContext& context, int, CommandState& state) {
  state.checked = Document(context).GetMeasuringTool() != nullptr;
}
void ClearMessagePane(MainCommandContext& context, int) {
  if (ConsoleView* console = context.session->Console()) console->Clear();
}

template <int kBar>
void ToggleToolBar(MainCommandContext& context, int) {
  Window(context).ToggleToolBar(Window(context).ToolBar(kBar));
}
template <int kBar>
void ToolBarShown(MainCommandContext& context, int, CommandState& state) {
  QToolBar* bar = Window(context).ToolBar(kBar);
  state.checked = bar && !bar->isHidden();
}
void TogglePane(MainCommandContext& context, int id) { Window(context).TogglePaneOf(id); }
void PaneShown(MainCommandContext& context, int id, CommandState& state) {
  state.checked = Window(context).IsPaneShownBy(id);
}
void ToggleUserToolBar(MainCommandContext& context, int id) {
  Window(context).ToggleUserToolBar(static_cast<std::size_t>(id - ids::kCmdFirstUserToolBar));
}
// Items of user toolbars not made are greyed and keep their numbered text.
void UserToolBarState(MainCommandContext& context, int id, CommandState& state) {
  const std::size_t index = static_cast<std::size_t>(id - ids::kCmdFirstUserToolBar);
  const std::vector<UserToolBarLayout>& made = Window(context).UserToolBars();
  state.enabled = index < made.size();
  state.checked = state.enabled && Window(context).IsUserToolBarShown(index);
  state.text = state.enabled ? made[index].name : "<User Toolbar " + std::to_string(index + 1) + ">";
}
void Customize(MainCommandContext& context, int) { Window(context).OnCustomize(); }
void ToggleFullScreen(MainCommandContext& context, int) { Window(context).ToggleFullScreen(); }
void FullScreenShown(MainCommandContext& context, int, CommandState& state) {
  state.checked = Window(context).IsFullScreen();
}
void ApplyCustomScale(MainCommandContext& context, int) { Window(context).OnCustomScale(); }
void WithDocument(MainCommandContext& context, int, CommandState& state) {
  state.enabled = Window(context).Document() != nullptr;
}

void ShowAbout(MainCommandContext& context, int) {
  AboutDialog about(context.window);
  about.exec();
}
void Exit(MainCommandContext& context, int) { Window(context).close(); }
void ShowToolOptions(MainCommandContext& context, int) {
  CtxOptionsDlg options(CtxProgramOptions(), context.window);
  options.exec();
}
void OpenRecentFile(MainCommandContext& context, int id) { context.session->OpenRecentFile(id); }

// --- The table ----------------------------------------------------------------------------------

using QS = QStyle;
using TD = TorvaneDoc;
constexpr CommandLink kDoc = CommandLink::kDocument;

const MainCommand kMainCommands[] = {
    Menu("&File"),
    Doc(ids::kCmdFileOpen, {"&Open...\tCtrl+O", "Open a chart file", "Open"}, Standard(QS::SP_DialogOpenButton),
        Run<&TD::OnFileOpen>, Always),
    Doc(kCmdFileSave, {"Save Active Chart\tCtrl+S", "Save the active chart", "Save"},
        Standard(QS::SP_DialogSaveButton), Run<&TD::OnSaveActiveChart>, WhenActiveChartChanged),
    Doc(ids::kCmdFileSaveAs, {"Save Active Chart As...", "Save the active chart under a new name", "Save As"}, kNoImage,
        Run<&TD::OnSaveActiveChartAs>, EnabledWhen<&TD::CanRepairActiveChart>),
    Doc(ids::kCmdSaveAll, {"Save All", "Save every changed paper chart", "Save All"}, kNoImage, Run<&TD::OnSaveAll>,
        WhenPaperChartChanged),
    Classes(kCmdWriteExchangeSet,
            {"Write S-57 Exchange Set...", "Write the S-57 cells as an exchange set", "Write S-57 Exchange Set"}),
    Doc(ids::kCmdFileClose, {"Close Active Chart", "Close the active chart", "Close"}, kNoImage,
        Run<&TD::OnCloseActiveChart>, WithActiveChart),
    Separator(),
    Doc(ids::kCmdFilePrint, {"&Print Active Chart...\tCtrl+P", "Print the active chart", "Print"}, Letters("P"),
        PrintMap, EnabledWhen<&TD::CanRepairActiveChart>),
    Separator(),
    {Kind::kDocumentMenu, ids::kCmdExternalLoaders, ids::kCmdExternalLoaders, {"External Loaders"}, kNoImage, kDoc,
     Nothing, Never},
    Separator(),
    Doc(ids::kCmdCloseAll, {"Close All", "Close all datasets", "Close All"}, kNoImage, Run<&TD::OnCloseAll>,
        EnabledWhen<&TD::CanCloseAll>),
    Doc(ids::kCmdClearAll, {"Clear All", "Close all datasets without saving", "Clear All"}, kNoImage,
        Run<&TD::OnClearAll>, EnabledWhen<&TD::CanClearAll>),
    Separator(),
    Doc(ids::kCmdCreateVisualTable, {"Create New Visual Table", "Create New Visual Table", "Create New Visual Table"},
        kNoImage, Run<&TD::OnCreateVisualTable>, Always),
    Doc(ids::kCmdLoadVisualTable, {"Load Visual Table...", "Load Visual Table", "Load Visual Table"}, kNoImage,
        Run<&TD::OnLoadVisualTable>, Always),
    Separator(),
    // Shown once named by the list.
    Handled(CommandLink::kApplication, ids::kCmdFirstRecentFile, ids::kCmdLastRecentFile, {"Recent File"}, kNoImage,
            OpenRecentFile, Always),
    Separator(),
    App(ids::kCmdAppExit, {"E&xit", "Quit the application", "Exit"}, kNoImage, Exit, Always),

    Menu("&Edit"),
    Classes(kCmdUndo, {"&Undo\tCtrl+Z", "Undo the last action", "Undo"}, Standard(QS::SP_ArrowBack)),
    Classes(kCmdRedo, {"&Redo\tCtrl+Y", "Redo the previously undone action", "Redo"}, Standard(QS::SP_ArrowForward)),
    Separator(),
    Classes(editor::kModeCreateNode, {"Create Node", "Create new node", "Create Node"}, ModeLetters("N")),
    Classes(editor::kModeCreateEdge, {"Create Edge", "Create new edge", "Create Edge"}, ModeLetters("E")),
    Classes(editor::kModeMergeEdges, {"Merge Edges", "Merge two edges", "Merge Edges"}, ModeLetters("ME")),
    Classes(editor::kModeSplitEdge, {"Split Edge\tCtrl+I", "Split edge", "Split Edge"}, ModeLetters("SE")),
    Classes(editor::kModeCreateContour, {"Create Contour", "Create new contour", "Create Contour"}, ModeLetters("C")),
    Classes(editor::kModeCreateArea, {"Create Area", "Create new area", "Create Area"}, ModeLetters("A")),
    // How the next segments of Create Edge, Add Edge to Object and the
    // cutting areas are drawn.
    SubMenu(0, "Edge Input Mode"),
    Classes(editor::kCmdEdgeDiagonal,
            {"Horizontal/Vertical/Diagonal", "Draw horizontal, vertical and diagonal segments",
             "Horizontal/Vertical/Diagonal"},
            Figure(ButtonFigure::kDiagonal)),
    Classes(editor::kCmdEdgeRectangle, {"Rectangle", "Draw a rectangle", "Rectangle"},
            Figure(ButtonFigure::kRectangle)),
    Classes(editor::kCmdEdgeCircle, {"Circle", "Draw a circle", "Circle"}, Figure(ButtonFigure::kCircle)),
    Classes(editor::kCmdEdgeArc, {"Arc", "Draw an arc", "Arc"}, Figure(ButtonFigure::kArc)),
    EndSubMenu(),
    Classes(editor::kCmdCutHole, {"Cut Hole", "Draw an area and remove the parts of the objects inside it", "Cut Hole"},
            Figure(ButtonFigure::kCutHole)),
    Classes(editor::kCmdCutMargins,
            {"Cut Margins", "Draw an area and remove the parts of the objects outside it", "Cut Margins"},
            Figure(ButtonFigure::kCutMargins)),
    SubMenu(0, "Clipping, Testing and Cutting"),
    Classes(editor::kCmdAutoClipping, {"Toggle auto clipping mode", "Toggle auto clipping mode", "Auto Clipping"}),
    Classes(editor::kCmdAutoTesting, {"Toggle auto testing mode", "Toggle auto testing mode", "Auto Testing"}),
    Classes(editor::kCmdCutAroundMode, {"Set cutting around mode", "Set cutting around mode", "Cutting Around"}),
    Classes(editor::kCmdHoleCutMode, {"Set hole cutting mode", "Set hole cutting mode", "Hole Cutting"}),
    EndSubMenu(),
    Separator(),
    Classes(editor::kModeAddEdge, {"Add Edge to Object", "Add edge to object", "Add Edge to Object"},
            ModeLetters("+E")),
    Classes(editor::kModeRemoveEdge, {"Remove Edge from Object", "Remove edge from object", "Remove Edge from Object"},
            ModeLetters("-E")),
    Classes(editor::kModeDistanceDirection,
            {"Edit Distance && Direction", "Edit distance & direction", "Edit Distance & Direction"},
            ModeLetters("DD")),
    Classes(editor::kModeEditVertex, {"Edit Vertex\tCtrl+E", "Edit vertex", "Edit Vertex"}, ModeLetters("V")),
    Classes(editor::kModeHideShowEdge, {"Hide/Show Edge", "Hide/show edge in the object", "Hide/Show Edge"},
            ModeLetters("HE")),
    Classes(editor::kModeReverseEdge, {"Reverse Edge in Object", "Reverse edge in the object", "Reverse Edge"},
            ModeLetters("RE")),
    Classes(editor::kModeReverseObject, {"Reverse Linear Object", "Reverse linear object", "Reverse Object"},
            ModeLetters("RO")),
    Classes(editor::kModeNodeOfEdge, {"Set Node of Edge", "Change node of edge", "Set Node of Edge"},
            ModeLetters("NE")),
    Separator(),
    Classes(editor::kModeMoveObject, {"Move Object", "Move object to the new place", "Move Object"},
            ModeLetters("MO")),
    Classes(editor::kModeCopyObject, {"Copy Object", "Copy object to the new place", "Copy Object"},
            ModeLetters("CO")),
    Classes(editor::kModeEditObject, {"Edit Object", "Edit object attributes", "Edit Object"}, ModeLetters("EO")),
    Classes(editor::kCmdCreateObject, {"Create Object", "Create new object", "Create Object"}, ModeLetters("NO")),
    Classes(editor::kModeDeleteObject, {"Delete Object", "Delete object", "Delete Object"}, ModeLetters("DO")),
    Classes(editor::kModeLinkMaster, {"Link master to slave", "Link master to slave", "Link Master to Slave"},
            ModeLetters("LM")),
    Classes(editor::kModeLinkPeer, {"Link peer to peer", "Link peer to peer", "Link Peer to Peer"},
            ModeLetters("LP")),
    Classes(editor::kCmdSignDistance,
            {"Edit traffic sign distance", "Draw the distance at which a traffic sign applies",
             "Traffic Sign Distance"},
            ModeLetters("TS")),
    Separator(),
    // The window shows a user edit's script name instead, once it has one.
    Classes(editor::kModeUserEdit1, {"User Edit #1", "User Edit #1", "User Edit #1"}, ModeLetters("U1")),
    Classes(editor::kModeUserEdit2, {"User Edit #2", "User Edit #2", "User Edit #2"}, ModeLetters("U2")),
    Classes(editor::kModeUserEdit3, {"User Edit #3", "User Edit #3", "User Edit #3"}, ModeLetters("U3")),
    Classes(editor::kModeBatchUserEdit, {"Batch User Edit", "Batch User Edit", "Batch User Edit"}, ModeLetters("UB")),
    Separator(),
    Classes(editor::kCmdSetQuery,
            {"Set Query...\tCtrl+F", "Build a query and put the objects it finds into a queried set", "Set Query"}),
    Classes(editor::kCmdClearQueried, {"Clear Queried Objects", "Clear every queried set", "Clear Queried Objects"}),
    Classes(editor::kCmdEditQueried,
            {"Edit Queried Objects", "Edit the attributes of the current queried set", "Edit Queried Objects"}),
    Classes(editor::kCmdDeleteQueried,
            {"Delete Queried Objects", "Delete the objects of the current queried set", "Delete Queried Objects"}),

    Menu("&View"),
    SubMenu(ids::kCmdToolbarsMenu, "&Toolbars"),
    Frame(ids::kCmdTogglePanelsToolBar, {"Panels", "Show or hide the panels toolbar", "Panels"}, kNoImage,
          ToggleToolBar<ids::kPanelsToolBar>, ToolBarShown<ids::kPanelsToolBar>),
    Frame(ids::kCmdToggleEditToolBar, {"Edit", "Show or hide the edit toolbar", "Edit"}, kNoImage,
          ToggleToolBar<ids::kEditToolBar>, ToolBarShown<ids::kEditToolBar>),
    Frame(ids::kCmdToggleObjectsToolBar, {"Objects", "Show or hide the objects toolbar", "Objects"}, kNoImage,
          ToggleToolBar<ids::kObjectsToolBar>, ToolBarShown<ids::kObjectsToolBar>),
    Separator(),
    Handled(CommandLink::kFrame, ids::kCmdFirstUserToolBar, ids::kCmdLastUserToolBar, {"<User Toolbar %d>"},
            kNoImage, ToggleUserToolBar, UserToolBarState),
    Separator(),
    Frame(ids::kCmdCustomize, {"&Customize...", "Customize toolbars", "Customize"}, kNoImage, Customize, Always),
    EndSubMenu(),
    Frame(ids::kCmdToggleActiveChartTree,
          {"Active Chart Tree", "Show or hide the active chart tree", "Active Chart Tree"}, PaneLetters("T"),
          TogglePane, PaneShown),
    Frame(ids::kCmdToggleOutput, {"&Output", "Show or hide the output pane", "Output"}, PaneLetters("O"), TogglePane,
          PaneShown),
    Frame(ids::kCmdToggleFoundList, {"Found List", "Show or hide the found list", "Found List"}, PaneLetters("F"),
          TogglePane, PaneShown),
    Frame(ids::kCmdToggleChartList, {"Chart List", "Show or hide the chart list", "Chart List"}, PaneLetters("L"),
          TogglePane, PaneShown),
    Frame(ids::kCmdToggleCoordinateTable, {"Coordinate Table", "Show or hide the coordinate table", "Coordinate Table"},
          PaneLetters("XY"), TogglePane, PaneShown),
    Frame(ids::kCmdToggleVisualTableList,
          {"Visual Table List", "Show or hide the visual table list", "Visual Table List"}, PaneLetters("VT"),
          TogglePane, PaneShown),
    Separator(),
    Doc(ids::kCmdChartBorder, {"Show Chart Border", "Show or hide the chart border", "Chart Border"}, Letters("B"),
        Run<&TD::ToggleChartBorder>, ChartBorderShown),
    Doc(ids::kCmdShowSymbols, {"Symbols", "Show or hide symbols", "Symbols"}, Letters("Sy"), ToggleShowMask,
        ShowMaskShown),
    Doc(ids::kCmdShowTexts, {"Texts", "Show or hide texts", "Texts"}, Letters("Tx"), ToggleShowMask, ShowMaskShown),
    Doc(ids::kCmdShowLineObjects, {"Lines", "Show or hide lines", "Lines"}, Letters("Li"), ToggleShowMask,
        ShowMaskShown),
    Doc(ids::kCmdShowRegions, {"Regions", "Show or hide regions", "Regions"}, Letters("Rg"), ToggleShowMask,
        ShowMaskShown),
    Separator(),
    Classes(editor::kCmdNodes, {"Nodes", "Show or hide nodes", "Nodes"}, Letters("Nd")),
    Classes(editor::kCmdEdges, {"Edges", "Show or hide edges", "Edges"}, Letters("Ed")),
    Classes(editor::kCmd3DEdges, {"3D Edges", "Show or hide the heights of 3D edges", "3D Edges"}, Letters("3D")),
    Classes(editor::kCmdShowLines, {"Show Lines", "Show Lines", "Show Lines"}),
    Classes(editor::kCmdShowFaces, {"Show Faces", "Show Faces", "Show Faces"}),
    Classes(editor::kCmdEdgeVertices, {"Edge Vertexes", "Show or hide edge vertexes", "Edge Vertexes"}, Letters("Vx")),
    Classes(editor::kCmdFullTopology, {"Full Topology", "Full Topology", "Full Topology"}),
    Classes(editor::kCmdSpatialLayers, {"Spatial Layers...", "Choose the spatial layers shown", "Spatial Layers"}),
    Classes(kCmdObjectDescription, {"Set S57/3 feature descriptor",
                                    "Choose how objects are described in the trees and lists", "Feature Descriptor"}),
    // The editor's drawing and labelling switches.
    SubMenu(0, "Editor Display"),
    Classes(editor::kCmdFoundHierarchy,
            {"Hierarchical Found List", "Hierarchical Found List", "Hierarchical Found List"}),
    Classes(editor::kCmdDrawOutline, {"Draw Chart Outline", "Draw Chart Outline", "Draw Chart Outline"}),
    Classes(editor::kCmdUseMasquer, {"Switch on/off masquers", "Switch on/off masquers", "Masquers"}),
    Classes(editor::kCmdMasquerBorder, {"Show/hide Masquer Border", "Show/hide Masquer Border", "Masquer Border"}),
    Classes(editor::kCmdS57v2Descriptors,
            {"Show S57/2 spatial descriptors", "Show S57/2 spatial descriptors", "S57/2 Spatial Descriptors"}),
    Classes(editor::kCmdS57v3Descriptors,
            {"Show S57/3 spatial descriptors", "Show S57/3 spatial descriptors", "S57/3 Spatial Descriptors"}),
    Classes(editor::kCmdGeoMetricCoordinates,
            {"Toggle geo/metric coordinates", "Toggle geo/metric coordinates", "Geo/Metric Coordinates"}),
    Classes(editor::kCmdClearHighlighting, {"Clear Highlighting", "Clear Highlighting", "Clear Highlighting"}),
    SubMenu(0, "Colours"),
    Classes(editor::kCmdSpatialColour,
            {"Set colour of spatial objects", "Set colour of spatial objects", "Colour of Spatial Objects"}),
    Classes(editor::kCmdHighlightColour, {"Set highlight colour", "Set highlight colour", "Highlight Colour"}),
    Classes(editor::kCmdEditColour,
            {"Set colour of editing objects", "Set colour of editing objects", "Colour of Editing Objects"}),
    Classes(editor::kCmdGridColour, {"Set grid colour", "Set grid colour", "Grid Colour"}),
    Classes(editor::kCmdBackColour, {"Set background colour", "Set background colour", "Background Colour"}),
    EndSubMenu(),
    EndSubMenu(),
    Separator(),
    Classes(editor::kCmdGrid1mm, {"Set 1 mm grid", "Set 1 mm grid", "1 mm Grid"}),
    Classes(editor::kCmdGrid10mm, {"Set 10 mm grid", "Set 10 mm grid", "10 mm Grid"}),
    Separator(),
    Doc(ids::kCmdSetMarker, {"Set Marker...\tCtrl+M", "Set marker", "Set Marker"}, Letters("M"), SetMarker, Always),
    Doc(ids::kCmdGoToMarker, {"Go to Marker\tCtrl+G", "Go to marker", "Go to Marker"}, Letters("G"), GoToMarker,
        Always),
    Doc(ids::kCmdMarkerCrosshair, {"Show Marker Crosshair", "Show marker crosshair", "Marker Crosshair"}, Letters("+"),
        Run<&TD::ToggleMarkerCrosshair>, MarkerShown),
    Separator(),
    Classes(kCmdZoomIn, {"Zoom &In", "Zoom in", "Zoom In"}, Letters("Z+")),
    Classes(kCmdZoomOut, {"Zoom &Out", "Zoom out", "Zoom Out"}, Letters("Z-")),
    Classes(kCmdStepBack, {"Step Back", "Step back to the previous view", "Step Back"}, Letters("<")),
    // The base document's scale, history and drawing commands.
    SubMenu(0, "Scale"),
    Classes(kCmdPreviousScale, {"Set previous scale", "Set previous scale", "Previous Scale"}),
    Classes(kCmdOriginalScale, {"Original Scale", "Show the active chart at its own scale", "Original Scale"}),
    Classes(kCmdHalfScale, {"Scale 1:2 of original", "Scale 1:2 of original", "Scale 1:2 of Original"}),
    Classes(kCmdQuarterScale, {"Scale 1:4 of original", "Scale 1:4 of original", "Scale 1:4 of Original"}),
    Classes(kCmdOverview, {"Overview", "Show the whole chart", "Overview"}),
    SubMenu(0, "Move View Point"),
    Classes(kCmdPanLeft, {"Move view point left", "Move view point left", "Left"}),
    Classes(kCmdPanUp, {"Move view point up", "Move view point up", "Up"}),
    Classes(kCmdPanRight, {"Move view point right", "Move view point right", "Right"}),
    Classes(kCmdPanDown, {"Move view point down", "Move view point down", "Down"}),
    EndSubMenu(),
    EndSubMenu(),
    SubMenu(0, "Chart Display"),
    Classes(kCmdFeatureLayers, {"Set feature layers", "Set feature layers", "Feature Layers"}),
    Classes(kCmdTransparency, {"Set level of transparency", "Set level of transparency", "Transparency"}),
    Classes(kCmdGenerateTexts, {"Generate chart texts", "Generate chart texts", "Chart Texts"}),
    Classes(kCmdGenerateCentreSymbol, {"Generate central symbol", "Generate central symbol", "Central Symbol"}),
    Classes(kCmdMagnify, {"Magnify text/symbols mode", "Magnify text/symbols mode", "Magnify"}),
    SubMenu(0, "Palette"),
    Classes(kCmdPaletteFirst, {"Set default palette", "Set default palette", "Default Palette"}),
    Classes(kCmdPaletteFirst + 1, {"Set day bright palette", "Set day bright palette", "Day Bright"}),
    Classes(kCmdPaletteFirst + 2, {"Set day whiteback palette", "Set day whiteback palette", "Day Whiteback"}),
    Classes(kCmdPaletteFirst + 3, {"Set day blackback palette", "Set day blackback palette", "Day Blackback"}),
    Classes(kCmdPaletteFirst + 4, {"Set dusk blackback palette", "Set dusk blackback palette", "Dusk Blackback"}),
    Classes(kCmdPaletteFirst + 5, {"Set night filtered palette", "Set night filtered palette", "Night Filtered"}),
    Classes(kCmdPaletteLast, {"Set night unfiltered palette", "Set night unfiltered palette", "Night Unfiltered"}),
    EndSubMenu(),
    SubMenu(0, "Crosshair"),
    Classes(kCmdHideCrosshair, {"Hide crosshair", "Hide crosshair", "Hide Crosshair"}),
    Classes(kCmdCrosshairFirst, {"Black crosshair", "Black crosshair", "Black Crosshair"}),
    Classes(kCmdCrosshairFirst + 1, {"Blue crosshair", "Blue crosshair", "Blue Crosshair"}),
    Classes(kCmdCrosshairFirst + 2, {"Green crosshair", "Green crosshair", "Green Crosshair"}),
    Classes(kCmdCrosshairFirst + 3, {"Cyan crosshair", "Cyan crosshair", "Cyan Crosshair"}),
    Classes(kCmdCrosshairFirst + 4, {"Red crosshair", "Red crosshair", "Red Crosshair"}),
    Classes(kCmdCrosshairFirst + 5, {"Magenta crosshair", "Magenta crosshair", "Magenta Crosshair"}),
    Classes(kCmdCrosshairFirst + 6, {"Yellow crosshair", "Yellow crosshair", "Yellow Crosshair"}),
    Classes(kCmdCrosshairLast, {"White crosshair", "White crosshair", "White Crosshair"}),
    EndSubMenu(),
    EndSubMenu(),
    Separator(),
    Frame(ids::kCmdToggleFullScreen, {"Full Screen", "Toggle full screen mode", "Full Screen"}, kNoImage,
          ToggleFullScreen, FullScreenShown),

    Menu("&Scripts"),
    Doc(ids::kCmdRunExternalScript, {"Run External Script...", "Run a script file", "Run External Script"}, kNoImage,
        RunToolScript, WhenIdle),
    Separator(),
    {Kind::kDocumentMenu, ids::kCmdExternalScripts, ids::kCmdExternalScripts, {"External Scripts"}, kNoImage, kDoc,
     Nothing, Never},

    Menu("&Tools"),
    Classes(editor::kModeQueried, {"Add/Remove Queried Objects", "Add/Remove Queried Objects", "Queried Objects"},
            ModeLetters("Q")),
    Separator(),
    Doc(ids::kCmdTestTopology, {"Test Topology", "Test topology", "Test topology"}, kNoImage,
        Run<&TD::OnTestTopology>, EnabledWhen<&TD::CanRepairActiveChart>),
    Doc(editor::kCmdReassembleAll,
        {"Reassemble Contours && Areas", "Reassemble Contours and Areas", "Reassemble Contours and Areas"}, kNoImage,
        Run<&TD::OnReassemble>, EnabledWhen<&TD::CanRepairActiveChart>),
    Doc(ids::kCmdFindCrossedEdges, {"Find Crossed Edges", "Find Crossed Edges", "Find Crossed Edges"}, kNoImage,
        Run<&TD::OnFindCrossedEdges>, EnabledWhen<&TD::CanRepairActiveChart>),
    Doc(ids::kCmdCompactChart, {"Compact Chart", "Compact Chart", "Compact Chart"}, kNoImage,
        Run<&TD::OnCompactChart>, EnabledWhen<&TD::CanRepairActiveChart>),
    Doc(ids::kCmdMakePlanarGraph, {"Make Planar Graph", "Make Planar Graph Topology", "Make Planar Graph"}, kNoImage,
        Run<&TD::OnMakePlanarGraph>, EnabledWhen<&TD::CanRepairActiveChart>),
    Separator(),
    Doc(kCmdApplyVisualTable, {"Apply Visual Table", "Apply Visual Table", "Apply Visual Table"}, kNoImage,
        Run<&TD::OnApplyVisualTable>, EnabledWhen<&TD::CanApplyVisualTable>),
    Separator(),
    Doc(ids::kCmdMeasurement, {"Measurement...", "Measure distances", "Measurement"}, Letters("Ms"),
        ToggleMeasuringTool, MeasuringToolOpen),
    Doc(ids::kCmdClearMessagePane, {"Clear Message Pane", "Clear the message pane", "Clear Message Pane"}, kNoImage,
        ClearMessagePane, Always),
    Doc(ids::kCmdSetGraphicLibrary,
        {"Set Graphic Library...", "Choose a graphic library for the active chart", "Set Graphic Library"}, kNoImage,
        Run<&TD::OnSetGraphicLibrary>, EnabledWhen<&TD::CanRepairActiveChart>),
    Doc(ids::kCmdRefreshGraphicLibrary,
        {"Refresh Graphic Library", "Reload the graphic library of the active chart", "Refresh Graphic Library"},
        kNoImage, Run<&TD::OnRefreshGraphicLibrary>, EnabledWhen<&TD::CanRefreshGraphicLibrary>),
    Separator(),
    Doc(velgrid::kCmdSheetOptions, {"&Options...", "Document options", "Options"}, kNoImage, ShowOptionsSheet, Always),
    App(ids::kCmdOptions, {"Tool Options...", "Set options", "Options"}, kNoImage, ShowToolOptions, Always),

    Menu("&Help"),
    App(ids::kCmdAppAbout, {"&About program...", "Display program information, version number and copyright", "About"},
        Standard(QS::SP_MessageBoxInformation), ShowAbout, Always),

    // Buttons, keys and commands other windows send.
    OutsideMenus(),
    Frame(ids::kCmdCustomScale, {"Set custom scale", "Set custom scale", "Custom scale"}, kNoImage, ApplyCustomScale,
          WithDocument),
    Doc(ids::kCmdHairCross, {"HairCross", "Switch HairCross", "Switch HairCross"}, Letters("H"),
        Run<&TD::OnToggleHairCross>, HairCrossShown),
    Doc(ids::kCmdShowSoundings, {"Soundings", "Show/hide soundings", "Show/hide soundings"}, Letters("So"),
        ToggleShowMask, ShowMaskShown),
    Doc(ids::kCmdChartGrid, {}, kNoImage, Run<&TD::ToggleChartGrid>, ChartGridShown),
    Doc(ids::kCmdInterfaceFont, {}, kNoImage, ChooseInterfaceFont, Always),
    Doc(kCmdShowEdition2Objects, {}, kNoImage, ToggleS57Display, Edition2Shown),
    Doc(kCmdShowEncObjects, {}, kNoImage, ToggleS57Display, EncShown),
    Doc(ids::kCmdRemoveCollinearVertices, {}, kNoImage, Run<&TD::OnRemoveCollinearVertices>,
        EnabledWhen<&TD::CanRepairActiveChart>),
    // The paper-chart parameter modes: buttons of the Objects toolbar, and of
    // user toolbars for those it does not hold.
    Classes(editor::kModeEditShifts, {"Edit shifts", "Edit shifts", "Edit shifts"}, PaperModeLetters("Sh")),
    Classes(editor::kModeEditOrientation, {"Edit orientation", "Edit orientation", "Edit orientation"},
            PaperModeLetters("Or")),
    Classes(editor::kModeEditShiftsOrientation,
            {"Edit shifts and orientation", "Edit shifts and orientation", "Edit shifts and orientation"},
            PaperModeLetters("SO")),
    Classes(editor::kModeEditHorizontalShift,
            {"Edit horizontal shift", "Edit horizontal shift", "Edit horizontal shift"},
            PaperModeLetters("Hs")),
    Classes(editor::kModeEditVerticalShift, {"Edit vertical shift", "Edit vertical shift", "Edit vertical shift"},
            PaperModeLetters("Vs")),
    Classes(editor::kModeEditStartOffset, {"Edit starting offset", "Edit starting offset", "Edit starting offset"},
            PaperModeLetters("So")),
    Classes(editor::kModeEditEndOffset, {"Edit ending offset", "Edit ending offset", "Edit ending offset"},
            PaperModeLetters("Eo")),
    Classes(editor::kModeEditHorizontalSpace,
            {"Edit horizontal space", "Edit horizontal space", "Edit horizontal space"},
            PaperModeLetters("Hp")),
    Classes(editor::kModeEditVerticalSpace, {"Edit vertical space", "Edit vertical space", "Edit vertical space"},
            PaperModeLetters("Vp")),
    Classes(editor::kModeHideShowObject, {"Hide/show object", "Hide/show object", "Hide/show object"},
            PaperModeLetters("HO")),
    Classes(editor::kModeEditSlant, {"Edit slant", "Edit slant", "Edit slant"}, PaperModeLetters("Sl")),
    Classes(editor::kModeEditStartEndOffset,
            {"Edit starting/ending offset", "Edit starting/ending offset", "Edit starting/ending offset"},
            PaperModeLetters("Of")),
    Classes(editor::kModeEditPriority, {"Edit priority", "Edit priority", "Edit priority"}, PaperModeLetters("Pr")),
    Classes(editor::kModeToggleMirroring,
            {"Toggle object mirroring", "Toggle object mirroring", "Toggle object mirroring"},
            PaperModeLetters("Mi")),
    Classes(editor::kModeEditRadius, {"Edit radius", "Edit radius", "Edit radius"}, PaperModeLetters("R")),
    Classes(editor::kModeEditPatternOffset, {"Edit pattern offset", "Edit pattern offset", "Edit pattern offset"},
            PaperModeLetters("Po")),
    // Modes that only user toolbars carry.
    Classes(editor::kModeCutHideContour, {"Cut && Hide Contour", "Cut and Hide Contour", "Cut and Hide Contour"},
            ModeLetters("CH")),
    Classes(editor::kModeMoveInset, {"Move Inset Paper Chart", "Move Inset Paper Chart", "Move Inset Paper Chart"},
            ModeLetters("MI")),
    Classes(editor::kModeDragCurveAnnotation,
            {"Drag curve annotation", "Drag curve annotation", "Drag curve annotation"}, ModeLetters("DC")),
    Classes(editor::kModeCycleVariant,
            {"Cycle Variant", "Step a text or symbol through its variants", "Cycle Variant"}, ModeLetters("CV")),
    // The items of the script menus, named by the document as they open.
    Handled(kDoc, ids::kCmdFirstScriptTool, ids::kCmdLastScriptTool, {}, kNoImage, RunToolScript, WhenScriptExists),
    Handled(kDoc, ids::kCmdFirstLoader, ids::kCmdLastLoader, {}, kNoImage, RunToolScript, WhenScriptExists),
};

// The buttons of the three toolbars.
constexpr int kMainButtons[] = {
    ids::kCmdFileOpen, kCmdFileSave, ids::kCmdFilePrint, kToolBarSeparator,
    kCmdUndo, kCmdRedo, kToolBarSeparator,
    kCmdZoomIn, kCmdZoomOut, kCmdStepBack, kToolBarSeparator,
    ids::kCmdCustomScale, kToolBarSeparator,
    ids::kCmdSetMarker, ids::kCmdMarkerCrosshair, ids::kCmdHairCross, kToolBarSeparator,
    ids::kCmdShowSymbols, ids::kCmdShowTexts, ids::kCmdShowLineObjects, ids::kCmdShowRegions, ids::kCmdShowSoundings,
    kToolBarSeparator,
    ids::kCmdMeasurement, ids::kCmdAppAbout};
constexpr int kPanelsButtons[] = {ids::kCmdToggleActiveChartTree, ids::kCmdToggleOutput,
                                  ids::kCmdToggleFoundList,       ids::kCmdToggleChartList,
                                  ids::kCmdToggleCoordinateTable, ids::kCmdToggleVisualTableList};
// The topology modes and the edge input sub-modes; the object modes close
// both toolbars. The Edit toolbar is built as the frame's toolbar reset
// leaves it: without Hide/Show Edge, Reverse Edge in Object, Create Contour,
// Create Area and Reverse Linear Object, which the Edit menu holds.
constexpr int kEditButtons[] = {
    editor::kModeCreateNode, editor::kModeCreateEdge,
    editor::kCmdEdgeRectangle, editor::kCmdEdgeDiagonal, editor::kCmdEdgeCircle, editor::kCmdEdgeArc,
    kToolBarSeparator,
    editor::kModeEditVertex, editor::kModeMergeEdges, editor::kModeSplitEdge, editor::kModeNodeOfEdge,
    kToolBarSeparator,
    editor::kCmdCutHole, editor::kCmdCutMargins,
    kToolBarSeparator,
    editor::kCmdCreateObject, editor::kModeEditObject, editor::kModeAddEdge, editor::kModeRemoveEdge,
    editor::kModeCopyObject, editor::kModeMoveObject, editor::kModeDeleteObject,
    kToolBarSeparator,
    editor::kModeUserEdit1, editor::kModeUserEdit2, editor::kModeUserEdit3, editor::kModeBatchUserEdit,
    kToolBarSeparator,
    kCmdUndo, kCmdRedo};
// The object modes with the paper-chart parameter modes between them.
constexpr int kObjectsButtons[] = {
    editor::kCmdCreateObject, editor::kModeEditObject, editor::kModeAddEdge, editor::kModeRemoveEdge,
    editor::kModeReverseObject,
    kToolBarSeparator,
    editor::kModeEditShifts, editor::kModeEditHorizontalShift, editor::kModeEditVerticalShift,
    editor::kModeEditOrientation, editor::kModeEditShiftsOrientation, editor::kModeEditPatternOffset,
    editor::kModeEditStartEndOffset, editor::kModeEditSlant, editor::kModeEditPriority, editor::kModeHideShowObject,
    kToolBarSeparator,
    editor::kModeDeleteObject,
    kToolBarSeparator,
    editor::kModeUserEdit1, editor::kModeUserEdit2, editor::kModeUserEdit3, editor::kModeBatchUserEdit,
    kToolBarSeparator,
    kCmdUndo, kCmdRedo};
constexpr MainToolBar kToolBars[] = {{ids::kMainToolBar, "Main", kMainButtons},
                                     {ids::kPanelsToolBar, "Panels", kPanelsButtons},
                                     {ids::kEditToolBar, "Edit", kEditButtons, true},
                                     {ids::kObjectsToolBar, "Objects", kObjectsButtons}};

// An icon drawn when it is first shown: the window makes an action for
// every command at its start, and most stand in menus not yet opened, where
// drawing their images cost the start about 3 % of its processor time.
// Every question goes to the icon as drawn, so it shows as if made at once.
class DrawnWhenShown : public QIconEngine {
 public:
  explicit DrawnWhenShown(std::function<QIcon()> draw) : m_draw(std::move(draw)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Drawn().pixmap(size / scale, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Drawn().availableSizes(mode, state);
  }
  bool isNull() override { return false; }
  QIconEngine* clone() const override { return new DrawnWhenShown(*this); }

 private:
  const QIcon& Drawn() {
    if (m_drawn.isNull()) m_drawn = m_draw();
    return m_drawn;
  }

  std::function<QIcon()> m_draw;
  QIcon m_drawn;
};

// A small image with letters on a tinted square, for buttons without a
// standard image.
QIcon GlyphIcon(const QString& glyph, QColor tint) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(tint.darker(160));
  painter.setBrush(tint);
  painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  QFont font = painter.font();
  font.setPixelSize(glyph.size() > 1 ? 8 : 11);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, glyph);
  return QIcon(pixmap);
}

// A figure drawn in dark lines on a light square: how the chart will look
// after the command.
QIcon FigureIcon(ButtonFigure figure) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(150, 150, 150), 1));
  painter.setBrush(QColor(250, 250, 240));
  painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  const QPen line(QColor(30, 60, 140), 1.6);
  painter.setPen(line);
  painter.setBrush(Qt::NoBrush);
  switch (figure) {
    case ButtonFigure::kDiagonal:
      painter.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(8, 12), QPointF(13, 4), QPointF(13, 2)}));
      break;
    case ButtonFigure::kRectangle: painter.drawRect(QRectF(3.5, 4.5, 9, 7)); break;
    case ButtonFigure::kCircle: painter.drawEllipse(QPointF(8, 8), 5, 5); break;
    case ButtonFigure::kArc:
      painter.drawArc(QRectF(3, 3, 10, 10), 0, 180 * 16);
      painter.drawPoint(QPointF(8, 8));
      break;
    case ButtonFigure::kCutHole:
      painter.setBrush(QColor(140, 170, 220));
      painter.drawRect(QRectF(2.5, 2.5, 11, 11));
      painter.setBrush(QColor(250, 250, 240));
      painter.drawEllipse(QPointF(8, 8), 3, 3);
      break;
    case ButtonFigure::kCutMargins:
      painter.setPen(QPen(QColor(30, 60, 140), 1, Qt::DotLine));
      painter.drawRect(QRectF(2.5, 2.5, 11, 11));
      painter.setPen(line);
      painter.setBrush(QColor(140, 170, 220));
      painter.drawEllipse(QPointF(8, 8), 3.5, 3.5);
      break;
    case ButtonFigure::kNone: break;
  }
  return QIcon(pixmap);
}

QColor TintOf(ButtonImage::Kind kind) {
  switch (kind) {
    case Image::kEditMode: return QColor(190, 90, 40);
    case Image::kPaperMode: return QColor(120, 70, 160);
    case Image::kPane: return QColor(60, 120, 60);
    default: return QColor(40, 90, 170);
  }
}

bool HoldsCommands(const MainCommand& row) {
  return row.kind == Kind::kCommand || row.kind == Kind::kDocumentMenu;
}

}  // namespace

std::span<const MainCommand> MainCommands() { return kMainCommands; }

const MainCommand* FindMainCommand(int id) {
  for (const MainCommand& row : kMainCommands)
    if (HoldsCommands(row) && id >= row.first && id <= row.last) return &row;
  return nullptr;
}

void AddMainCommands(CommandLink link, MainCommandContext& context, CommandTable& target) {
  for (const MainCommand& row : kMainCommands) {
    if (!HoldsCommands(row) || row.link != link || !row.handler) continue;
    target.Add(
        row.first, row.last, [&context, handler = row.handler](int id) { handler(context, id); },
        [&context, rule = row.rule](int id, CommandState& state) { rule(context, id, state); });
  }
}

std::span<const MainToolBar> MainToolBars() { return kToolBars; }

std::string FrameCommandText(int id) {
  const MainCommand* row = FindMainCommand(id);
  if (!row || !row->texts.text) return "Command " + std::to_string(id);
  std::string text = row->texts.text;
  if (const std::size_t at = text.find("%d"); at != std::string::npos)
    text.replace(at, 2, std::to_string(id - row->first + 1));
  return text;
}

std::string FrameCommandPrompt(int id) {
  const MainCommand* row = FindMainCommand(id);
  return row && row->texts.prompt ? row->texts.prompt : "";
}

std::string FrameCommandToolTip(int id) {
  const MainCommand* row = FindMainCommand(id);
  return row && row->texts.tip ? row->texts.tip : "";
}

QIcon FrameCommandIcon(int id, const QStyle* style) {
  const MainCommand* row = FindMainCommand(id);
  if (!row) return {};
  const ButtonImage& image = row->image;
  if (image.kind == Image::kStandard) return style->standardIcon(static_cast<QStyle::StandardPixmap>(image.standard));
  if (image.kind == Image::kFigure)
    return QIcon(new DrawnWhenShown([figure = image.figure] { return FigureIcon(figure); }));
  if (image.kind == Image::kNone || !image.letters) return {};
  return QIcon(new DrawnWhenShown(
      [letters = QString::fromLatin1(image.letters), tint = TintOf(image.kind)] { return GlyphIcon(letters, tint); }));
}

std::vector<int> CustomizableCommands() {
  std::vector<int> commands;
  for (const MainCommand& row : kMainCommands)
    if (row.kind == Kind::kCommand && row.first == row.last && row.texts.text && row.first != ids::kCmdCustomScale)
      commands.push_back(row.first);
  std::sort(commands.begin(), commands.end());
  return commands;
}

}  // namespace app
