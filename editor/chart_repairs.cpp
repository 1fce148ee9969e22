// Cutting the chart's features by a drawn area (Cut Hole, Cut Margins) and
// the chart-wide repairs of the active chart (commands 902 to 907).

#include <algorithm>
#include <string>
#include <vector>

#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/algorithms/feature_cutting.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/model/change_log.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_mirrors.h"
#include "editor/editor_settings.h"
#include "editor/element_access.h"
#include "editor/undo_scope.h"
#include "editor/undo_snapshot.h"
#include "platform/ui/message_box.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"

using namespace editor;
using chart::model::FeatureRow;

namespace {


// The live features a cut may change: protected ones, inset charts and,
// unless their settings allow it, source zones and zones of sources stay.
std::vector<std::int32_t> cutCandidates(_chart_* chart) {
  std::vector<std::int32_t> rows;
  ChFeatureTable* table = chart->featureTable;
  const EditorSettings& s = Settings();
  for (const std::int32_t row : chart::model::FeatureRows(table).liveRows()) {
    const int code = ch_GetFeatureCode(ch_FeatureAt(table, row));
    if (code == paper_chart::kClassInsetChartReference ||
        (code == paper_chart::kClassVisualTableRuleOrDescriptor && !s.foundHierarchy) ||
        (code == paper_chart::kClassSourceZone && !s.editSrcZne))
      continue;
    if (IsElementProtectedDeep(chart, kChObjectFeature, row)) continue;
    rows.push_back(row);
  }
  return rows;
}

// Every feature using a logged node or edge is logged as changed too.
void logUsersOfChangedElements(_chart_* chart) {
  ChTopology* t = &chart->topology;
  const auto log = chart::model::Elements(t).changeLog();
  std::vector<std::uint32_t> entries(log.begin(), log.end());

  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  for (const std::uint32_t entry : entries) {
    const std::uint32_t kind = entry & 0xFF;
    if (kind != kChKindNode && kind != kChKindEdge) continue;
    std::uint32_t* users = ch_GetElementFeatures(chart, kind, static_cast<std::int32_t>(entry >> 8));
    if (!users) continue;
    for (std::uint32_t i = 0; i < users[0]; ++i)
      ch_LogChange(t, kChObjectFeature, static_cast<std::int32_t>(users[i + 1]));
    Tool_HeapFree(Tool_ProcessHeap(), users);
  }
}

}  // namespace

// ---- Cut Hole and Cut Margins -------------------------------------------------------------

void DraskEditorDoc::OnCutCommand(int id) {
  SetEditMode(kModeCreateArea);
  if (m_editMode != kModeAddEdge) return;
  Settings().holeCut = id == kCmdCutHole;
  Settings().cutAround = id == kCmdCutMargins;
  UpdatePrompt();
}

bool DraskEditorDoc::IsCutting() { return Settings().holeCut || Settings().cutAround; }

// Runs inside the accept's change log: the accepted areas cut the chart's
// features, the object's own area goes, and the cutting mode ends.
void DraskEditorDoc::cutByAcceptedAreas(const std::vector<std::int32_t>& areas) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  if (!areas.empty()) {
    const std::vector<std::int32_t> rows = cutCandidates(active);
    ShowChartError(ch_Cut(active, static_cast<std::int32_t>(rows.size()), rows.data(),
                          static_cast<std::int32_t>(areas.size()), areas.data(), Settings().cutAround ? 1 : 0));
    ch_DeleteElement(at, kChKindArea, areas.front(), kChCascadeLines);
    logUsersOfChangedElements(active);
  }
  Settings().holeCut = false;
  Settings().cutAround = false;
  SetModifiedFlag(true);
  RefreshTree();
  UpdateChartPresentation(active);
  RedrawViews(1);
  editor::UndoScope::StartModeStep(*this, "Cut by areas");
  ch_StopChangeLog(at);
  m_objectInEdit = 0;
  m_startNode = 0;
  m_edgeInProgress = 0;
  if (!CancelDrag()) emptyEditChart();
  SetEditMode(0);
}

// ---- Repairs ------------------------------------------------------------------------------

void DraskEditorDoc::OnRepairCommand(int id) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  BeginWaitCursor();
  CollapseTree();
  ChTopology* at = &active->topology;
  switch (id) {
    case kCmdShrinkChart:
      if (ch_ShrinkChart(active) == 0) SetModifiedFlag(true);
      break;
    case kCmdReassembleAll:
      if (ch_ReassembleAll(at) == 0) SetModifiedFlag(true);
      break;
    case kCmdSplitAllCrossings:
      SplitAllCrossings(active);
      break;
    case kCmdCheckAllEdges:
      if (ch_CheckAllEdges(at) == 0) SetModifiedFlag(true);
      break;
    default: break;
  }
  UpdateChartPresentation(active);
  RedrawViews(1);
  EndWaitCursor();
}

// The whole-chart split, which the user may stop: a split that does not
// finish leaves the chart as it was.
void DraskEditorDoc::SplitAllCrossings(_chart_* chart) {
  editor::UndoSnapshot before;
  if (!before.Capture(chart)) {
    platform::ui::messageBox(ch_SplitOutcomeText(kChSplitNoMemory), {}, platform::ui::kIconWarning);
    return;
  }
  Tool_ClearStopRequest();
  const int outcome = ch_FullSplit(chart);
  Tool_ClearStopRequest();
  if (outcome == kChSplitDone) {
    SetModifiedFlag(true);
    return;
  }
  PutChartBack(before);
  platform::ui::messageBox(std::string(ch_SplitOutcomeText(outcome)) + "\nThe chart is as it was before.", {},
                           outcome == kChSplitStopped ? platform::ui::kIconInformation : platform::ui::kIconWarning);
}

void DraskEditorDoc::OnUpdateRepairCommand(platform::ui::CommandState& state) {
  state.enabled = GetActiveChart() && !IsActiveChartReadOnly() && m_editMode == 0;
}
