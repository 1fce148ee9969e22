#include "app/frame_commands.h"

#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <cstdio>
#include <map>

#include "app/frame_ids.h"
#include "app/main_window.h"
#include "appcore/scale_text.h"
#include "appcore/shell/settings_store.h"
#include "workspace/resource.h"

namespace app {
namespace {

struct CommandInfo {
  const char* text;    // menu text
  const char* prompt;  // status-bar prompt
  const char* tip;     // tooltip
  const char* glyph;   // letters of a drawn image; null: none or a standard one
};

const std::map<int, CommandInfo>& CommandInfoTable() {
  static const std::map<int, CommandInfo> table = {
      {57601, {"&Open...\tCtrl+O", "Open a chart file", "Open", nullptr}},
      {57602, {"Close Active Chart", "Close the active chart", "Close", nullptr}},
      {57603, {"Save Active Chart\tCtrl+S", "Save the active chart", "Save", nullptr}},
      {57604, {"Save Active Chart As...", "Save the active chart under a new name", "Save As", nullptr}},
      {ids::kCmdSaveAll, {"Save All", "Save every changed paper chart", "Save All", nullptr}},
      {kCmdWriteExchangeSet,
       {"Write S-57 Exchange Set...", "Write the S-57 cells as an exchange set", "Write S-57 Exchange Set", nullptr}},
      {ids::kCmdFilePrint, {"&Print Active Chart...\tCtrl+P", "Print the active chart", "Print", "P"}},
      {57665, {"E&xit", "Quit the application", "Exit", nullptr}},
      {57664, {"&About program...", "Display program information, version number and copyright", "About", nullptr}},
      {723, {"&Undo\tCtrl+Z", "Undo the last action", "Undo", nullptr}},
      {724, {"&Redo\tCtrl+Y", "Redo the previously undone action", "Redo", nullptr}},
      {657, {"Close All", "Close all datasets", "Close All", nullptr}},
      {659, {"Clear All", "Close all datasets without saving", "Clear All", nullptr}},
      {511, {"Create Node", "Create new node", "Create Node", "N"}},
      {521, {"Create Edge", "Create new edge", "Create Edge", "E"}},
      {522, {"Merge Edges", "Merge two edges", "Merge Edges", "ME"}},
      {523, {"Split Edge\tCtrl+I", "Split edge", "Split Edge", "SE"}},
      {541, {"Create Contour", "Create new contour", "Create Contour", "C"}},
      {542, {"Add Edge to Object", "Add edge to object", "Add Edge to Object", "+E"}},
      {543, {"Remove Edge from Object", "Remove edge from object", "Remove Edge from Object", "-E"}},
      {544, {"Edit Distance && Direction", "Edit distance & direction", "Edit Distance & Direction", "DD"}},
      {551, {"Create Area", "Create new area", "Create Area", "A"}},
      {563, {"Edit Vertex\tCtrl+E", "Edit vertex", "Edit Vertex", "V"}},
      {564, {"Hide/Show Edge", "Hide/show edge in the object", "Hide/Show Edge", "HE"}},
      {565, {"Reverse Edge in Object", "Reverse edge in the object", "Reverse Edge", "RE"}},
      {566, {"Reverse Linear Object", "Reverse linear object", "Reverse Object", "RO"}},
      {577, {"Edit Object", "Edit object attributes", "Edit Object", "EO"}},
      {583, {"Set Node of Edge", "Change node of edge", "Set Node of Edge", "NE"}},
      {585, {"Move Object", "Move object to the new place", "Move Object", "MO"}},
      {586, {"Copy Object", "Copy object to the new place", "Copy Object", "CO"}},
      {ids::kCmdUserEdit1, {"User Edit #1", "User Edit #1", "User Edit #1", "U1"}},
      {ids::kCmdUserEdit2, {"User Edit #2", "User Edit #2", "User Edit #2", "U2"}},
      {ids::kCmdUserEdit3, {"User Edit #3", "User Edit #3", "User Edit #3", "U3"}},
      {ids::kCmdBatchUserEdit, {"Batch User Edit", "Batch User Edit", "Batch User Edit", "UB"}},
      {588, {"Add/Remove Queried Objects", "Add/Remove Queried Objects", "Queried Objects", "Q"}},
      {591, {"Link master to slave", "Link master to slave", "Link Master to Slave", "LM"}},
      {592, {"Link peer to peer", "Link peer to peer", "Link Peer to Peer", "LP"}},
      {600, {"Delete Object", "Delete object", "Delete Object", "DO"}},
      {7011, {"Create Object", "Create new object", "Create Object", "NO"}},
      {32822, {"Set Query...\tCtrl+F", "Build a query and put the objects it finds into a queried set", "Set Query",
               nullptr}},
      {2916, {"Clear Queried Objects", "Clear every queried set", "Clear Queried Objects", nullptr}},
      {2917, {"Edit Queried Objects", "Edit the attributes of the current queried set", "Edit Queried Objects",
              nullptr}},
      {2918, {"Delete Queried Objects", "Delete the objects of the current queried set", "Delete Queried Objects",
              nullptr}},
      {656, {"Spatial Layers...", "Choose the spatial layers shown", "Spatial Layers", nullptr}},
      {1135, {"Set S57/3 feature descriptor", "Choose how objects are described in the trees and lists",
              "Feature Descriptor", nullptr}},
      {ids::kCmdTogglePanelsToolBar, {"Panels", "Show or hide the panels toolbar", "Panels", nullptr}},
      {ids::kCmdToggleEditToolBar, {"Edit", "Show or hide the edit toolbar", "Edit", nullptr}},
      {ids::kCmdCustomize, {"&Customize...", "Customize toolbars", "Customize", nullptr}},
      {ids::kCmdToggleActiveChartTree, {"Active Chart Tree", "Show or hide the active chart tree", "Active Chart Tree", "T"}},
      {ids::kCmdToggleOutput, {"&Output", "Show or hide the output pane", "Output", "O"}},
      {ids::kCmdToggleFoundList, {"Found List", "Show or hide the found list", "Found List", "F"}},
      {ids::kCmdToggleChartList, {"Chart List", "Show or hide the chart list", "Chart List", "L"}},
      {ids::kCmdToggleCoordinateTable, {"Coordinate Table", "Show or hide the coordinate table", "Coordinate Table", "XY"}},
      {ids::kCmdToggleVisualTableList, {"Visual Table List", "Show or hide the visual table list", "Visual Table List", "VT"}},
      {ids::kCmdToggleFullScreen, {"Full Screen", "Toggle full screen mode", "Full Screen", nullptr}},
      {ids::kCmdCustomScale, {"Set custom scale", "Set custom scale", "Custom scale", nullptr}},
      {32780, {"Show Chart Border", "Show or hide the chart border", "Chart Border", "B"}},
      {32812, {"Symbols", "Show or hide symbols", "Symbols", "Sy"}},
      {32813, {"Texts", "Show or hide texts", "Texts", "Tx"}},
      {32814, {"Lines", "Show or hide lines", "Lines", "Li"}},
      {32815, {"Regions", "Show or hide regions", "Regions", "Rg"}},
      {32816, {"Soundings", "Show/hide soundings", "Show/hide soundings", "So"}},
      {32863, {"HairCross", "Switch HairCross", "Switch HairCross", "H"}},
      {629, {"Full Topology", "Full Topology", "Full Topology", nullptr}},
      {2910, {"Nodes", "Show or hide nodes", "Nodes", "Nd"}},
      {2911, {"Edges", "Show or hide edges", "Edges", "Ed"}},
      {2912, {"3D Edges", "Show or hide the heights of 3D edges", "3D Edges", "3D"}},
      {2913, {"Show Lines", "Show Lines", "Show Lines", nullptr}},
      {2914, {"Show Faces", "Show Faces", "Show Faces", nullptr}},
      {2915, {"Edge Vertexes", "Show or hide edge vertexes", "Edge Vertexes", "Vx"}},
      {32810, {"Set 1 mm grid", "Set 1 mm grid", "1 mm Grid", nullptr}},
      {32811, {"Set 10 mm grid", "Set 10 mm grid", "10 mm Grid", nullptr}},
      {1919, {"Set Marker...\tCtrl+M", "Set marker", "Set Marker", "M"}},
      {1920, {"Go to Marker\tCtrl+G", "Go to marker", "Go to Marker", "G"}},
      {1921, {"Show Marker Crosshair", "Show marker crosshair", "Marker Crosshair", "+"}},
      {1922, {"Measurement...", "Measure distances", "Measurement", "Ms"}},
      {1605, {"Step Back", "Step back to the previous view", "Step Back", "<"}},
      {1609, {"Zoom &In", "Zoom in", "Zoom In", "Z+"}},
      {1610, {"Zoom &Out", "Zoom out", "Zoom Out", "Z-"}},
      {1101, {"Test Topology", "Test topology", "Test topology", nullptr}},
      {905, {"Reassemble Contours && Areas", "Reassemble Contours and Areas", "Reassemble Contours and Areas", nullptr}},
      {32891, {"Find Crossed Edges", "Find Crossed Edges", "Find Crossed Edges", nullptr}},
      {32890, {"Compact Chart", "Compact Chart", "Compact Chart", nullptr}},
      {32876, {"Create New Visual Table", "Create New Visual Table", "Create New Visual Table", nullptr}},
      {32875, {"Load Visual Table...", "Load Visual Table", "Load Visual Table", nullptr}},
      {32783, {"Apply Visual Table", "Apply Visual Table", "Apply Visual Table", nullptr}},
      {32892, {"Make Planar Graph", "Make Planar Graph Topology", "Make Planar Graph", nullptr}},
      {ids::kCmdRunExternalScript, {"Run External Script...", "Run a script file", "Run External Script", nullptr}},
      {32775, {"Clear Message Pane", "Clear the message pane", "Clear Message Pane", nullptr}},
      {725, {"Set Graphic Library...", "Choose a graphic library for the active chart", "Set Graphic Library", nullptr}},
      {726, {"Refresh Graphic Library", "Reload the graphic library of the active chart", "Refresh Graphic Library", nullptr}},
      {32862, {"&Options...", "Document options", "Options", nullptr}},
      {ids::kCmdOptions, {"Tool Options...", "Set options", "Options", nullptr}},
  };
  return table;
}

const CommandInfo* FindCommandInfo(int id) {
  const auto found = CommandInfoTable().find(id);
  return found == CommandInfoTable().end() ? nullptr : &found->second;
}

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

}  // namespace

std::string FrameCommandText(int id) {
  if (const CommandInfo* info = FindCommandInfo(id)) return info->text;
  if (id >= ids::kCmdFirstUserToolBar && id <= ids::kCmdLastUserToolBar)
    return "<User Toolbar " + std::to_string(id - ids::kCmdFirstUserToolBar + 1) + ">";
  if (id >= ids::kCmdFirstRecentFile && id <= ids::kCmdLastRecentFile) return "Recent File";
  return "Command " + std::to_string(id);
}

std::string FrameCommandPrompt(int id) {
  const CommandInfo* info = FindCommandInfo(id);
  return info ? info->prompt : "";
}

std::string FrameCommandToolTip(int id) {
  const CommandInfo* info = FindCommandInfo(id);
  return info ? info->tip : "";
}

QIcon FrameCommandIcon(int id, const QStyle* style) {
  switch (id) {
    case 57601: return style->standardIcon(QStyle::SP_DialogOpenButton);
    case 57603: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case 723: return style->standardIcon(QStyle::SP_ArrowBack);
    case 724: return style->standardIcon(QStyle::SP_ArrowForward);
    case 57664: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default: break;
  }
  const CommandInfo* info = FindCommandInfo(id);
  if (!info || !info->glyph) return {};
  const bool editCommand = id >= 511 && id <= 600;
  const bool paneCommand = id == ids::kCmdToggleActiveChartTree || id == ids::kCmdToggleOutput ||
                           id == ids::kCmdToggleFoundList || id == ids::kCmdToggleChartList ||
                           id == ids::kCmdToggleCoordinateTable || id == ids::kCmdToggleVisualTableList;
  const QColor tint = editCommand ? QColor(190, 90, 40) : paneCommand ? QColor(60, 120, 60) : QColor(40, 90, 170);
  return GlyphIcon(QString::fromLatin1(info->glyph), tint);
}

QIcon FramePaneIcon(int paneId) {
  static const std::map<int, const char*> glyphs = {
      {ids::kActiveChartTreePane, "T"}, {ids::kOutputPane, "O"},          {ids::kFoundListPane, "F"},
      {ids::kChartListPane, "L"},       {ids::kCoordinateTablePane, "XY"}, {ids::kVisualTableListPane, "VT"}};
  const auto found = glyphs.find(paneId);
  return found == glyphs.end() ? QIcon() : GlyphIcon(QString::fromLatin1(found->second), QColor(60, 120, 60));
}

std::vector<int> CustomizableCommands() {
  std::vector<int> commands;
  for (const auto& [id, info] : CommandInfoTable())
    if (id != ids::kCmdCustomScale) commands.push_back(id);
  return commands;
}

std::string ScalePaneText(double scale) {
  if (!(scale >= 0.5) || scale >= 4294967294.0) return "1 : ?";
  return FormatScaleNumber(static_cast<std::uint32_t>(scale + 0.5));
}

std::vector<UserToolBarLayout> LoadUserToolBars(const appcore::SettingsStore& settings) {
  std::vector<UserToolBarLayout> toolBarLayouts;
  const int count = settings.readInt(appcore::kWorkspaceSection, "UserToolbarCount", 0);
  for (int index = 1; index <= count && index <= 10; ++index) {
    const auto value = settings.findString(appcore::kWorkspaceSection, "UserToolbar" + std::to_string(index));
    if (!value) continue;
    const std::size_t tab = value->find('\t');
    UserToolBarLayout definition;
    definition.name = value->substr(0, tab);
    if (definition.name.empty()) continue;
    if (tab != std::string::npos) {
      std::size_t start = tab + 1;
      while (start < value->size()) {
        std::size_t comma = value->find(',', start);
        if (comma == std::string::npos) comma = value->size();
        try {
          definition.commands.push_back(std::stoi(value->substr(start, comma - start)));
        } catch (const std::exception&) {
          // A damaged number is passed over; the rest of the toolbar stays.
        }
        start = comma + 1;
      }
    }
    toolBarLayouts.push_back(std::move(definition));
  }
  return toolBarLayouts;
}

void SaveUserToolBars(appcore::SettingsStore& settings, const std::vector<UserToolBarLayout>& toolBarLayouts) {
  const int previous = settings.readInt(appcore::kWorkspaceSection, "UserToolbarCount", 0);
  for (int index = static_cast<int>(toolBarLayouts.size()) + 1; index <= previous; ++index)
    settings.remove(appcore::kWorkspaceSection, "UserToolbar" + std::to_string(index));
  settings.writeInt(appcore::kWorkspaceSection, "UserToolbarCount", static_cast<int>(toolBarLayouts.size()));
  for (std::size_t index = 0; index < toolBarLayouts.size(); ++index) {
    std::string value = toolBarLayouts[index].name + "\t";
    for (std::size_t i = 0; i < toolBarLayouts[index].commands.size(); ++i)
      value += (i ? "," : "") + std::to_string(toolBarLayouts[index].commands[i]);
    settings.writeString(appcore::kWorkspaceSection, "UserToolbar" + std::to_string(index + 1), value);
  }
}

}  // namespace app
