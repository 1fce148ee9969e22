#include "editor/edit_modes.h"

#include <array>

#include "editor/drask_editor_doc.h"

namespace editor {

namespace {

using D = DraskEditorDoc;

// Ids not listed have no behaviour: no handler takes their input.
const std::array kModeTable = {
    EditModeHandlers{511, &D::OnMoveCreateNode, nullptr, &D::OnClickCreateNode},
    EditModeHandlers{521, nullptr, &D::OnMoveEdgeInput, &D::OnClickEdgeInput},
    EditModeHandlers{522, &D::OnMoveMergeEdges, nullptr, &D::OnClickMergeEdges},
    EditModeHandlers{523, &D::OnMoveSplitEdge, nullptr, &D::OnClickSplitEdge},
    EditModeHandlers{542, nullptr, &D::OnMoveEdgeInput, &D::OnClickEdgeInput},
    EditModeHandlers{543, &D::OnMoveRemoveEdge, nullptr, &D::OnClickRemoveEdge},
    EditModeHandlers{544, &D::OnMoveDistanceDirection, nullptr, &D::OnClickDistanceDirection},
    EditModeHandlers{563, &D::OnMoveEditVertex, nullptr, &D::OnClickEditVertex},
    EditModeHandlers{564, &D::OnMoveEdgeInObject, nullptr, &D::OnClickEdgeInObject},
    EditModeHandlers{565, &D::OnMoveEdgeInObject, nullptr, &D::OnClickEdgeInObject},
    EditModeHandlers{566, nullptr, nullptr, &D::OnClickReverseObject},
    EditModeHandlers{567, &D::OnMoveShifts, nullptr, &D::OnClickShifts},
    EditModeHandlers{568, &D::OnMoveOrientation, nullptr, &D::OnClickOrientation},
    EditModeHandlers{569, &D::OnMoveShifts, nullptr, &D::OnClickShiftsOrientation},
    EditModeHandlers{570, &D::OnMoveShifts, nullptr, &D::OnClickShifts},
    EditModeHandlers{571, &D::OnMoveShifts, nullptr, &D::OnClickShifts},
    EditModeHandlers{572, &D::OnMoveOffsets, nullptr, &D::OnClickSpacing},
    EditModeHandlers{573, &D::OnMoveOffsets, nullptr, &D::OnClickSpacing},
    EditModeHandlers{574, &D::OnMoveSpacing, nullptr, &D::OnClickSpacing},
    EditModeHandlers{575, &D::OnMoveSpacing, nullptr, &D::OnClickSpacing},
    EditModeHandlers{576, nullptr, nullptr, &D::OnClickHideShow},
    EditModeHandlers{577, nullptr, nullptr, &D::OnClickEditObject},
    EditModeHandlers{578, &D::OnMoveSpacing, nullptr, &D::OnClickSpacing},
    EditModeHandlers{579, &D::OnMoveCutHide, nullptr, &D::OnClickCutHide},
    EditModeHandlers{580, &D::OnMoveOffsets, nullptr, &D::OnClickStartEndOffset},
    EditModeHandlers{581, nullptr, nullptr, &D::OnClickPriority},
    EditModeHandlers{582, &D::OnMoveDragChart, nullptr, &D::OnClickMoveInset},
    EditModeHandlers{583, &D::OnMoveNodeOfEdge, nullptr, &D::OnClickNodeOfEdge},
    EditModeHandlers{584, nullptr, nullptr, &D::OnClickMirroring},
    EditModeHandlers{585, &D::OnMoveDragChart, nullptr, &D::OnClickMoveCopy},
    EditModeHandlers{586, &D::OnMoveDragChart, nullptr, &D::OnClickMoveCopy},
    EditModeHandlers{587, &D::OnMoveCurveAnnotation, nullptr, &D::OnClickCurveAnnotation},
    EditModeHandlers{588, nullptr, nullptr, &D::OnClickQueried},
    EditModeHandlers{589, &D::OnMoveSpacing, nullptr, &D::OnClickSpacing},
    EditModeHandlers{590, &D::OnMovePatternOffset, nullptr, &D::OnClickShifts},
    EditModeHandlers{591, nullptr, nullptr, &D::OnClickLink},
    EditModeHandlers{592, nullptr, nullptr, &D::OnClickLink},
    EditModeHandlers{594, nullptr, nullptr, &D::OnClickUserEdit},
    EditModeHandlers{595, nullptr, nullptr, &D::OnClickUserEdit},
    EditModeHandlers{596, nullptr, nullptr, &D::OnClickUserEdit},
    EditModeHandlers{597, nullptr, nullptr, &D::OnClickCycleVariant},
    EditModeHandlers{598, nullptr, nullptr, &D::OnClickBatchUserEdit},
    EditModeHandlers{600, nullptr, nullptr, &D::OnClickDeleteObject},
};

// Step 5 of the rule: whether the current mode lets command id be chosen.
bool enabledInMode(int id, const ModeEnableContext& c) {
  switch (c.mode) {
    case 511: return !c.objectInEdit;
    case 521: return !c.edgeInProgress;
    case 522: case 523: case 564: case 565: case 566: case 577: case 579: case 600: return true;
    case 542:
      if (!c.objectInEdit) return true;
      return (id == 543 || id == 563) && !c.edgeInProgress;
    case 543:
      if (!c.objectInEdit) return true;
      return id == 542 || id == 563;
    case 563:
      if (!c.objectInEdit) return true;
      return id == 542 || id == 543;
    case 544: case 567: case 568: case 569: case 570: case 571: case 572: case 573: case 574: case 575:
    case 578: case 580: case 583: case 585: case 586: case 587: case 589: case 590: case 594: case 595:
    case 596:
      return !c.hasEditChart;
    case 591: case 592: return !c.firstLinkObject;
    default: return false;
  }
}

}  // namespace

const EditModeHandlers& HandlersOf(int mode) {
  static const EditModeHandlers none{};
  for (const EditModeHandlers& entry : kModeTable) {
    if (entry.id == mode) return entry;
  }
  return none;
}

void UpdateModeCommand(int id, const ModeEnableContext& c, platform::ui::CommandState& state) {
  if (c.javaRunning || c.signTrackArmed || ((id == 541 || id == 551) && !c.fullTopology)) {
    state.enabled = false;
    return;
  }
  if (!c.hasActiveChart || c.readOnly) {
    state.enabled = false;
  } else {
    state.enabled = c.mode == 0 || id == c.mode || enabledInMode(id, c);
  }
  state.checked = id == c.mode;
}

}  // namespace editor
