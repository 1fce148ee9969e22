#pragma once
// The edit modes: their ids, the handlers that take mouse moves and button
// releases in each, and the rule that enables the mode commands.

#include <cstdint>

#include "platform/ui/doc_view.h"

class DraskEditorDoc;
struct _xy_;

namespace editor {

inline constexpr int kFirstEditMode = 511;
inline constexpr int kLastEditMode = 600;
inline constexpr int kCmdCreateObject = 7011;
inline constexpr int kCmdSpatialLayers = 656;

// Mode ids the state machine treats apart.
inline constexpr int kModeCreateNode = 511;
inline constexpr int kModeCreateEdge = 521;
inline constexpr int kModeMergeEdges = 522;
inline constexpr int kModeSplitEdge = 523;
inline constexpr int kModeCreateContour = 541;
inline constexpr int kModeAddEdge = 542;
inline constexpr int kModeRemoveEdge = 543;
inline constexpr int kModeCreateArea = 551;
inline constexpr int kModeEditVertex = 563;
inline constexpr int kModeQueried = 588;
inline constexpr int kModeLastWithMoves = 590;
inline constexpr int kModeLinkMaster = 591;
inline constexpr int kModeLinkPeer = 592;
inline constexpr int kModeUserEdit1 = 594;
inline constexpr int kModeUserEdit3 = 596;
inline constexpr int kModeBatchUserEdit = 598;

// Button releases as the click handlers receive them.
inline constexpr int kLeftButtonUp = 514;
inline constexpr int kRightButtonUp = 517;

// Edge input sub-modes and their commands.
inline constexpr int kCmdEdgeDiagonal = 32801;
inline constexpr int kCmdEdgeRectangle = 32802;
inline constexpr int kCmdEdgeCircle = 32803;
inline constexpr int kCmdEdgeArc = 32804;
inline constexpr int kSubModeFree = 0;
inline constexpr int kSubModeDiagonal = 2;
inline constexpr int kSubModeRectangle = 5;
inline constexpr int kSubModeCircle = 6;
inline constexpr int kSubModeArcCentre = 8;
inline constexpr int kSubModeArc = 9;

inline constexpr int kCmdUndo = 723;
// Query commands.
inline constexpr int kCmdSetQuery = 32822;
inline constexpr int kCmdClearQueried = 2916;
inline constexpr int kCmdEditQueried = 2917;
inline constexpr int kCmdDeleteQueried = 2918;
inline constexpr int kCmdChangeQueriedClass = 2921;
inline constexpr int kCmdSaveActiveChart = 57603;
inline constexpr int kCmdRedo = 724;
// Cutting by a drawn area, and the chart-wide repairs.
inline constexpr int kCmdCutHole = 32798;
inline constexpr int kCmdCutMargins = 32799;
inline constexpr int kCmdShrinkChart = 902;
inline constexpr int kCmdReassembleAll = 905;
inline constexpr int kCmdSplitAllCrossings = 906;
inline constexpr int kCmdCheckAllEdges = 907;
inline constexpr int kCmdAutoInset = 32820;

using MoveHandler = void (DraskEditorDoc::*)(platform::ui::View* view, int x, int y);
using ClickHandler = void (DraskEditorDoc::*)(const _xy_& point, int message);
using PointMoveHandler = void (DraskEditorDoc::*)(platform::ui::View* view, const _xy_& point);

struct EditModeHandlers {
  int id = 0;
  MoveHandler move = nullptr;
  PointMoveHandler pointMove = nullptr;  // edge input alone takes the view point whole
  ClickHandler click = nullptr;
};

// The handlers of a mode; all null for an id without behaviour.
const EditModeHandlers& HandlersOf(int mode);

// What the enabling rule reads of the document.
struct ModeEnableContext {
  bool javaRunning = false;
  bool signTrackArmed = false;
  bool fullTopology = false;
  bool hasActiveChart = false;
  bool readOnly = false;
  int mode = 0;
  bool objectInEdit = false;
  bool edgeInProgress = false;
  bool hasEditChart = false;
  bool firstLinkObject = false;
};

// The state of command id (511 to 600, or 7011). The check mark is left as
// it is where the rule says it stays unchanged.
void UpdateModeCommand(int id, const ModeEnableContext& context, platform::ui::CommandState& state);

}  // namespace editor
