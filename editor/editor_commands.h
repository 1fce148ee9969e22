#pragma once
// The command numbers the editor document handles besides its edit modes
// (edit_modes.h). The main window shows many of them; a number keeps its
// value once given, because menus, user toolbars and scripts name it.

namespace editor {

inline constexpr int kCmdCreateObject = 7011;
inline constexpr int kCmdSpatialLayers = 656;

// Edge input sub-modes.
inline constexpr int kCmdEdgeDiagonal = 32801;
inline constexpr int kCmdEdgeRectangle = 32802;
inline constexpr int kCmdEdgeCircle = 32803;
inline constexpr int kCmdEdgeArc = 32804;

// Queried objects.
inline constexpr int kCmdSetQuery = 32822;
inline constexpr int kCmdClearQueried = 2916;
inline constexpr int kCmdEditQueried = 2917;
inline constexpr int kCmdDeleteQueried = 2918;
inline constexpr int kCmdChangeQueriedClass = 2921;

// Cutting by a drawn area, and the chart-wide repairs.
inline constexpr int kCmdCutHole = 32798;
inline constexpr int kCmdCutMargins = 32799;
inline constexpr int kCmdShrinkChart = 902;
inline constexpr int kCmdReassembleAll = 905;
inline constexpr int kCmdSplitAllCrossings = 906;
inline constexpr int kCmdCheckAllEdges = 907;
inline constexpr int kCmdAutoInset = 32820;

// The topology overlay: nodes, edges, 3D edges, lines, faces, edge vertexes.
inline constexpr int kCmdNodes = 2910;
inline constexpr int kCmdEdges = 2911;
inline constexpr int kCmd3DEdges = 2912;
inline constexpr int kCmdShowLines = 2913;
inline constexpr int kCmdShowFaces = 2914;
inline constexpr int kCmdEdgeVertices = 2915;

// Switches kept in the editor settings.
inline constexpr int kCmdFirstSwitch = 621;  // clipping, testing, cutting, descriptors, coordinates
inline constexpr int kCmdAutoClipping = 621;
inline constexpr int kCmdAutoTesting = 622;
inline constexpr int kCmdCutAroundMode = 623;
inline constexpr int kCmdHoleCutMode = 624;
inline constexpr int kCmdS57v2Descriptors = 625;
inline constexpr int kCmdS57v3Descriptors = 626;
inline constexpr int kCmdGeoMetricCoordinates = 628;
inline constexpr int kCmdLastSwitch = 628;
inline constexpr int kCmdFullTopology = 629;
inline constexpr int kCmdFoundHierarchy = 630;
inline constexpr int kCmdEditSourceZone = 631;
inline constexpr int kCmdDrawOutline = 632;
inline constexpr int kCmdUseMasquer = 658;
inline constexpr int kCmdMasquerBorder = 2919;

// Colours and the grid.
inline constexpr int kCmdSpatialColour = 1910;
inline constexpr int kCmdHighlightColour = 32796;
inline constexpr int kCmdEditColour = 32797;
inline constexpr int kCmdGridColour = 32809;
inline constexpr int kCmdBackColour = 32821;
inline constexpr int kCmdGrid1mm = 32810;
inline constexpr int kCmdGrid10mm = 32811;
inline constexpr int kCmdClearHighlighting = 32827;

inline constexpr int kCmdSignDistance = 1923;

}  // namespace editor
