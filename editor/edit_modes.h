#pragma once
// The edit modes: their ids and the rule that enables the mode commands. The
// modes themselves are objects (editor/modes/edit_mode.h).

#include <cstdint>

#include "editor/editor_commands.h"
#include "platform/ui/doc_view.h"

namespace editor {

// A mode is entered by the command of its number.
inline constexpr int kFirstEditMode = 511;
inline constexpr int kLastEditMode = 600;

// Modes the state machine treats apart or the main window offers.
inline constexpr int kModeCreateNode = 511;
inline constexpr int kModeCreateEdge = 521;
inline constexpr int kModeMergeEdges = 522;
inline constexpr int kModeSplitEdge = 523;
inline constexpr int kModeCreateContour = 541;
inline constexpr int kModeAddEdge = 542;
inline constexpr int kModeRemoveEdge = 543;
inline constexpr int kModeDistanceDirection = 544;
inline constexpr int kModeCreateArea = 551;
inline constexpr int kModeEditVertex = 563;
inline constexpr int kModeHideShowEdge = 564;
inline constexpr int kModeReverseEdge = 565;
inline constexpr int kModeReverseObject = 566;
// The paper-chart parameter modes.
inline constexpr int kModeEditShifts = 567;
inline constexpr int kModeEditOrientation = 568;
inline constexpr int kModeEditShiftsOrientation = 569;
inline constexpr int kModeEditHorizontalShift = 570;
inline constexpr int kModeEditVerticalShift = 571;
inline constexpr int kModeEditStartOffset = 572;
inline constexpr int kModeEditEndOffset = 573;
inline constexpr int kModeEditHorizontalSpace = 574;
inline constexpr int kModeEditVerticalSpace = 575;
inline constexpr int kModeHideShowObject = 576;
inline constexpr int kModeEditSlant = 578;
inline constexpr int kModeEditStartEndOffset = 580;
inline constexpr int kModeEditPriority = 581;
inline constexpr int kModeToggleMirroring = 584;
inline constexpr int kModeEditRadius = 589;
inline constexpr int kModeEditPatternOffset = 590;
inline constexpr int kModeEditObject = 577;
inline constexpr int kModeCutHideContour = 579;
inline constexpr int kModeMoveInset = 582;
inline constexpr int kModeDragCurveAnnotation = 587;
inline constexpr int kModeCycleVariant = 597;
inline constexpr int kModeNodeOfEdge = 583;
inline constexpr int kModeMoveObject = 585;
inline constexpr int kModeCopyObject = 586;
inline constexpr int kModeQueried = 588;
inline constexpr int kModeLastWithMoves = 590;
inline constexpr int kModeLinkMaster = 591;
inline constexpr int kModeLinkPeer = 592;
inline constexpr int kModeUserEdit1 = 594;
inline constexpr int kModeUserEdit2 = 595;
inline constexpr int kModeUserEdit3 = 596;
inline constexpr int kModeBatchUserEdit = 598;
inline constexpr int kModeDeleteObject = 600;

// Button releases as the click handlers receive them: a mode hands its
// handler the left one; the right one is the mode's cancel.
inline constexpr int kLeftButtonUp = 514;
inline constexpr int kRightButtonUp = 517;

// Edge input sub-modes (their commands are kCmdEdgeDiagonal to kCmdEdgeArc).
inline constexpr int kSubModeFree = 0;
inline constexpr int kSubModeDiagonal = 2;
inline constexpr int kSubModeRectangle = 5;
inline constexpr int kSubModeCircle = 6;
inline constexpr int kSubModeArcCentre = 8;
inline constexpr int kSubModeArc = 9;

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
