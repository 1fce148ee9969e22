// The edit-mode state machine: the mode commands, entering and leaving a
// mode, the edge input sub-modes, Undo and Redo enabling, and the routing of
// clicks and moves to the running mode.

#include <algorithm>

#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/topology.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_step_support.h"
#include "editor/editor_settings.h"
#include "editor/modes/cut_hide_mode.h"
#include "editor/modes/edit_mode.h"
#include "editor/modes/object_pick_modes.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"

using namespace editor;

namespace {

constexpr const char* kInterruptQuestion = "You are going to interrupt editing... Are you sure?";
constexpr const char* kStartHook = "_$OnEditModeStart";
constexpr const char* kFinishHook = "_$OnEditModeFinish";

}  // namespace

// ---- Enabling ------------------------------------------------------------------------

ModeEnableContext DraskEditorDoc::enableContext() const {
  ModeEnableContext c;
  c.javaRunning = m_javaRunning && m_javaRunning->load(std::memory_order_relaxed);
  c.signTrackArmed = IsSignTrackArmed();
  c.fullTopology = Settings().fullTopology;
  c.hasActiveChart = GetActiveChart() != nullptr;
  c.readOnly = IsActiveChartReadOnly();
  c.mode = m_editMode;
  c.objectInEdit = IsObjectInEdit();
  c.edgeInProgress = m_edgeInProgress > 0;
  // The edit chart stays open between drags: it counts while a drag is under way.
  c.hasEditChart = m_dragChart != nullptr;
  c.firstLinkObject = GetLinkFirstObject() != 0;
  return c;
}

void DraskEditorDoc::OnUpdateEditModeCommand(int id, platform::ui::CommandState& state) {
  UpdateModeCommand(id, enableContext(), state);
}

void DraskEditorDoc::OnUpdateUndo(platform::ui::CommandState& state) {
  const bool edgeInput = (m_editMode == kModeCreateEdge || m_editMode == kModeAddEdge) && m_edgeInProgress > 0;
  state.enabled = HasUndo() || edgeInput;
}

void DraskEditorDoc::OnUpdateRedo(platform::ui::CommandState& state) {
  state.enabled = m_editMode == 0 && HasRedo();
}

// ---- The mode commands ------------------------------------------------------------------

bool DraskEditorDoc::editChartHasWork() const {
  const chart::model::Elements elements(m_editChart ? &m_editChart->topology : nullptr);
  return elements.nodes().live() > 0 || elements.edges().live() > 0;

}

void DraskEditorDoc::leaveModeByCommand() {
  if (editChartHasWork() &&
      platform::ui::messageBox(kInterruptQuestion, {}, platform::ui::kYesNo | platform::ui::kIconWarning) !=
          platform::ui::kIdYes) {
    return;
  }
  Settings().cutAround = false;
  Settings().holeCut = false;
  SetEditMode(0);
}

// The switches among 542, 543 and 563 that keep the object in edit; false
// when id is no such switch.
bool DraskEditorDoc::switchWithinObject(int id) {
  if (!IsObjectInEdit()) return false;
  ChTopology* edit = m_editChart ? &m_editChart->topology : nullptr;
  auto dropStartNode = [&] {
    if (m_startNode && edit) ch_DeleteNode(edit, m_startNode);
    m_startNode = 0;
  };
  if (id == kModeEditVertex && (m_editMode == kModeAddEdge || m_editMode == kModeRemoveEdge)) {
    m_editMode = id;
    dropStartNode();
    m_pickState = 0;
    m_pickedVertex = -1;
    return true;
  }
  if ((id == kModeAddEdge || id == kModeRemoveEdge) && m_editMode == kModeEditVertex) {
    m_editMode = id;
    if (m_editChart && m_pickState != 0) {
      RestoreMirror();
      RedrawViews(0);
    }
    m_pickState = 0;
    m_pickedVertex = -1;
    return true;
  }
  if (id == kModeRemoveEdge && m_editMode == kModeAddEdge && m_edgeInProgress == 0) {
    dropStartNode();
    m_editMode = id;
    return true;
  }
  if (id == kModeAddEdge && m_editMode == kModeRemoveEdge) {
    m_editMode = id;
    return true;
  }
  return false;
}

void DraskEditorDoc::OnEditModeCommand(int id) {
  if (id == m_editMode) {
    leaveModeByCommand();
  } else if (!switchWithinObject(id)) {
    SetEditMode(id);
    return;  // SetEditMode decides whether the prompt changes
  }
  UpdatePrompt();
}

void DraskEditorDoc::ResetEditState() {
  m_objectInEdit = 0;
  m_pickState = 0;
  m_startNode = 0;
  m_edgeInProgress = 0;
  m_featureSpatialKind = 0;
  m_pickedVertex = -1;
  if (m_mode) m_mode->reset();
}

void DraskEditorDoc::leaveMode() {
  BeginWaitCursor();
  m_selection.ClearAll();
  if (IsObjectInEdit()) {
    m_objectInEdit = 0;
    RedrawViews(0);
  }
  if (const std::shared_ptr<EditMode> mode = runningMode()) mode->deactivate();
  UndoScope::CloseModeStep(*this);
  RedrawViews(1);
  EndWaitCursor();
}

void DraskEditorDoc::enterMode(int mode) {
  if (mode != kModeQueried) {
    BeginWaitCursor();
    UndoScope::StartModeStep(*this, "Enter edit mode");
    EndWaitCursor();
  }
  if (!IsObjectInEdit()) m_selection.ClearAll();
  // Split Edge is always left properly; every other mode is switched away
  // without its leave step.
  if (m_editMode == kModeSplitEdge) SetEditMode(0);
}

void DraskEditorDoc::SetEditMode(int mode) {
  CancelDrag();
  if (mode != 0) {
    enterMode(mode);
  } else {
    leaveMode();
  }
  ResetEditState();
  if (mode == 0) {
    m_editMode = 0;
  } else if (const std::shared_ptr<EditMode> next = MakeEditMode(*this, mode)) {
    const std::optional<int> running = next->activate();
    if (!running) return;
    m_editMode = *running;
    if (m_editMode == mode) m_mode = next;
  } else {
    m_editMode = mode;
  }
  UpdatePrompt();
}

std::shared_ptr<EditMode> DraskEditorDoc::runningMode() {
  if (m_editMode == 0) return nullptr;
  if (!m_mode || m_mode->id() != m_editMode) m_mode = MakeEditMode(*this, m_editMode);
  return m_mode;
}

std::int32_t DraskEditorDoc::GetLinkFirstObject() const {
  const auto* link = dynamic_cast<const LinkMode*>(m_mode.get());
  return link && link->id() == m_editMode ? link->firstObject() : 0;
}

void DraskEditorDoc::SetLinkFirstObject(std::int32_t rowPlusOne) {
  if (auto* link = dynamic_cast<LinkMode*>(runningMode().get())) link->setFirstObject(rowPlusOne);
}

std::int32_t DraskEditorDoc::GetFirstCutNode() const {
  const auto* cut = dynamic_cast<const CutHideMode*>(m_mode.get());
  return cut && cut->id() == m_editMode ? cut->firstCutNode() : 0;
}

// ---- The user's edit scripts ------------------------------------------------------------

bool DraskEditorDoc::AskUserEditScript(int mode) {
  // The options ask again until the mode has its script, or the user cancels.
  while (UserEditScript(mode).empty())
    if (!ShowUserEditOptions()) return false;
  return true;
}

bool DraskEditorDoc::StartUserEdit(int mode) {
  m_editMode = mode;
  double refused = 0;
  return !(RunScriptFunction(userScriptFile(*this, mode), kStartHook, &refused) && refused != 0);
}

void DraskEditorDoc::FinishUserEdit(int mode) {
  if (!UserEditScript(mode).empty()) RunScriptFunction(userScriptFile(*this, mode), kFinishHook, nullptr);
}

int DraskEditorDoc::CancelDrag() {
  if (!m_dragChart) return 0;
  m_pickState = 0;
  DropEditChart();
  RedrawViews(0);
  UpdatePrompt();
  return 1;
}

// ---- Edge input sub-modes -------------------------------------------------------------

void DraskEditorDoc::OnEdgeInputMode(int id) {
  auto toggle = [&](int subMode) { m_edgeSubMode = m_edgeSubMode == subMode ? kSubModeFree : subMode; };
  switch (id) {
    case kCmdEdgeDiagonal: toggle(kSubModeDiagonal); break;
    case kCmdEdgeRectangle: toggle(kSubModeRectangle); break;
    case kCmdEdgeCircle: toggle(kSubModeCircle); break;
    case kCmdEdgeArc:
      if (m_edgeSubMode == kSubModeArc) {
        m_edgeSubMode = kSubModeFree;
        RedrawViews(0);
      } else {
        m_edgeSubMode = m_edgeSubMode == kSubModeArcCentre ? kSubModeFree : kSubModeArcCentre;
      }
      break;
    default: return;
  }
  EndBand();
  m_selection.SetBandMode(m_edgeSubMode);
  UpdatePrompt();
}

void DraskEditorDoc::OnUpdateEdgeInputMode(int id, platform::ui::CommandState& state) {
  switch (id) {
    case kCmdEdgeDiagonal: state.checked = m_edgeSubMode == kSubModeDiagonal; break;
    case kCmdEdgeRectangle: state.checked = m_edgeSubMode == kSubModeRectangle; break;
    case kCmdEdgeCircle: state.checked = m_edgeSubMode == kSubModeCircle; break;
    case kCmdEdgeArc: state.checked = m_edgeSubMode == kSubModeArcCentre || m_edgeSubMode == kSubModeArc; break;
    default: break;
  }
  const bool paperValueMode = m_editMode == 544 || (m_editMode >= 567 && m_editMode <= 571) || m_editMode == 590;
  state.enabled = GetActiveChart() && !(m_editMode == kModeEditVertex && id != kCmdEdgeDiagonal) && !paperValueMode;
}

// ---- Routing ------------------------------------------------------------------------------

bool DraskEditorDoc::ViewPointToChart(const _xy_& view, _xy_& chart) {
  PushChartTransform(GetActiveChart());
  const bool converted = UnprojectPointInt(view, chart) != 0;
  PopChartTransform();
  return converted;
}

void DraskEditorDoc::OnEditLButtonUp(const _xy_& viewPoint) {
  if (m_editMode == 0) return;
  _xy_ point{};
  if (!ViewPointToChart(viewPoint, point)) return;
  if (const std::shared_ptr<EditMode> mode = runningMode()) mode->click(point);
}

void DraskEditorDoc::OnEditRButtonUp(const _xy_& viewPoint, bool shift) {
  if (m_editMode == 0 || shift) {
    OnSelectAtPoint(viewPoint);
    return;
  }
  _xy_ point{};
  if (!ViewPointToChart(viewPoint, point)) return;
  const std::shared_ptr<EditMode> mode = runningMode();
  if (!mode || (!mode->cancelsWithoutChart() && !GetActiveChart())) return;
  RepaintBatch batch(*this);
  mode->cancel(point);
}

void DraskEditorDoc::OnEditMouseMove(platform::ui::View* view, const _xy_& viewPoint) {
  if (m_editMode < kFirstEditMode || m_editMode > kModeLastWithMoves) return;
  if (view) {  // a replay (no view) keeps the place it replays
    m_lastCursor = viewPoint;
    m_cursorSeen = true;
  }
  if (const std::shared_ptr<EditMode> mode = runningMode()) mode->move(view, viewPoint);
}

void DraskEditorDoc::OnSelectAtPoint(const _xy_& viewPoint) {
  GeodGeoPoint geo;
  if (ViewToGeo(viewPoint, geo)) ui().ShowFoundAt(geo);
}
