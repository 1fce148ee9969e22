#include "editor/edit_modes.h"

namespace editor {

namespace {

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
