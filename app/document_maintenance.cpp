// The main document's commands that act on all charts or test and repair
// the active one: Close All, Clear All, Test Topology, Reassemble Contours
// && Areas, Find Crossed Edges, Compact Chart, Make Planar Graph and the
// collinear-vertex cleanup; and the chart operations scripts reach through
// the document: compaction, the planar-graph preparation and the cut of a
// source chart to a paper chart's zone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/chart_compaction.h"
#include "app/planar_graph.h"
#include "app/torvane_doc.h"
#include "appcore/area_soundness.h"
#include "appcore/dataset_handles.h"
#include "appcore/progress_switch.h"
#include "chart/algorithms/area_reassembly.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/algorithms/feature_cutting.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "editor/undo_scope.h"
#include "editor/undo_snapshot.h"
#include "export/chart_edits/chart_cleanup.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"
#include "workspace/dataset_geometry_check.h"
#include "workspace/resource.h"

using chart::model::FeatureRow;

namespace app {
namespace {

namespace ui = platform::ui;

constexpr std::int32_t kLongestReassembledEdge = 1024;
constexpr int kOptionFixProblems = 17;
constexpr int kOptionCoordinateFormat = 24;
constexpr int kTestCoordinateFormat = 16;
constexpr std::uint16_t kCityPlanVersion = city_plan::kDictionaryId;
constexpr std::uint16_t kSourceZoneClass = paper_chart::kClassSourceZone;
constexpr std::int16_t kStyleTextAttr = paper_chart::kAttrDrawingStyle;
constexpr std::size_t kLongestZoneText = 256;
constexpr int kCommandCompactMode = 2;
constexpr const char* kLongProcessQuestion = "This process may take a lot of time. Continue?";

std::string nameOf(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

bool featuresChanged(const _chart_* chart) { return chart->featureTable && chart->featureTable->changeCounter != 0; }

// What tells whether a command changed a chart: its two change counters.
struct ChangeMark {
  explicit ChangeMark(const _chart_* chart)
      : features(chart->featureTable ? chart->featureTable->changeCounter : 0),
        topology(chart::model::Elements(&chart->topology).modifications()) {}
  bool operator==(const ChangeMark&) const = default;
  std::uint32_t features;
  std::uint32_t topology;
};

// The live connected edges, highest record first.
std::vector<std::int32_t> connectedEdgesDescending(const ChTopology* topology) {
  std::vector<std::int32_t> edges;
  const auto table = chart::model::Elements(topology).edges();
  for (const std::int32_t edge : table.liveIndicesDescending())
    if (table[edge].isConnected()) edges.push_back(edge);
  return edges;
}

bool boxesTouch(const ChExtent& a, const ChExtent& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

}  // namespace

void SortTopologyFindings(std::vector<CtxResultMessager>& messages) {
  const auto start = std::find_if(messages.begin(), messages.end(),
                                  [](const CtxResultMessager& m) { return m.text == "Start testing geometry"; });
  if (start == messages.end()) return;
  // The geometry section ends at its own "Testing finished"; the record-name
  // section after it keeps its order.
  const auto finish = std::find_if(start, messages.end(),
                                   [](const CtxResultMessager& m) { return m.text == "Testing finished"; });
  if (finish == messages.end()) return;
  const std::ptrdiff_t s = start - messages.begin();
  const std::ptrdiff_t f = finish - messages.begin();
  if (f - s <= 3 || messages[static_cast<std::size_t>(s + 1)].code != 0 || messages[static_cast<std::size_t>(f - 1)].code != 0)
    return;
  std::stable_sort(messages.begin() + s + 2, messages.begin() + f - 1,
                   [](const CtxResultMessager& a, const CtxResultMessager& b) { return a.code > b.code; });
}

namespace {

// The text of a feature's attribute 1655, at most 256 bytes.
bool zoneText(ChFeatureTable* table, const ChFeature* record, std::string& text) {
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_GetFeatureAttr(record, kStyleTextAttr, dictionary, &type, nullptr);
  if (!data || type != kChAttrText) return false;
  const char* chars = reinterpret_cast<const char*>(data);
  const std::size_t length = strnlen(chars, kLongestZoneText + 1);
  if (length > kLongestZoneText) return false;
  text.assign(chars, length);
  return true;
}

bool beginsWithNoCase(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), name.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

std::string fileNamePart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The node lying exactly at the point, made when there is none; 0 when that fails.
std::int32_t FindOrCreateNodeAt(_xy_ point, ChTopology* topology) {
  if (const std::int32_t node = ch_FindNodeAt(topology, point)) return node;
  std::int32_t node = 0;
  return ch_CreateNode(topology, &node, point) == 0 ? node : 0;
}

}  // namespace

// --- Update rules ----------------------------------------------------------------------------

bool TorvaneDoc::CanCloseAll() {
  return GetNextChart(nullptr) != nullptr && !IsEditModeActive() && !IsJavaBusy();
}

bool TorvaneDoc::CanClearAll() {
  return (GetNextChart(nullptr) != nullptr || !m_visualTables.empty()) && !IsEditModeActive() && !IsJavaBusy();
}

bool TorvaneDoc::CanRepairActiveChart() {
  return GetActiveChart() != nullptr && !IsEditModeActive() && !IsActiveChartReadOnly() && !IsJavaBusy();
}

// --- Closing all charts ----------------------------------------------------------------------

void TorvaneDoc::RemoveAllCharts() {
  WaitCursorScope wait(*this);
  const bool redraw = m_redraw;
  m_redraw = false;
  while (_chart_* chart = GetNextChart(nullptr))
    if (!RemoveChart(chart)) break;
  m_redraw = redraw;
}

void TorvaneDoc::OnCloseAll() {
  if (!SaveModified()) return;
  RemoveAllCharts();
  UpdateViews(1);
  UpdateAllViews(nullptr, kHintChartRemoved, nullptr);
}

bool TorvaneDoc::HasUnsavedWork() {
  if (GetActiveChart() && IsModified()) return true;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
    if (featuresChanged(chart) && nameOf(chart) != kEditChartName) return true;
  return std::any_of(m_visualTables.begin(), m_visualTables.end(), featuresChanged);
}

void TorvaneDoc::OnClearAll() {
  if (HasUnsavedWork() &&
      ui::messageBox("Close all datasets and visual tables without saving?", {}, ui::kOkCancel | ui::kIconWarning) ==
          ui::kIdCancel)
    return;
  RemoveAllCharts();
  for (auto it = m_visualTables.rbegin(); it != m_visualTables.rend(); ++it) Load_CloseChart(*it);
  m_visualTables.clear();
  UpdateViews(1);
  UpdateAllViews(nullptr, kHintChartRemoved, nullptr);
}

// --- Test Topology ---------------------------------------------------------------------------

int TorvaneDoc::TestTopologySkipFilter(int code) {
  switch (code) {
    case 1002: case 1009: case 1010: case 1014: case 1015: case 1016: case 1017: case 1018: case 1019:
    case 1095: case -2114: case -1106: case -1101: case -1013: case -1005: case -1004:
      return 1;
    default:
      return 0;
  }
}

std::uint32_t TorvaneDoc::TopologyTestFlags(_chart_* chart) {
  std::uint32_t flags = static_cast<std::uint32_t>(GetNameStyle());
  if (Tool_GetOption(kOptionFixProblems) != 0 && !IsActiveChartReadOnly() && !AreUpdatesPending())
    flags |= kGeometryTestRepair;
  const DictHandle* first = chart->featureTable ? ch_ChartDictionary(chart->featureTable, 0) : nullptr;
  if (first && Dict_GetVersion(first) == kCityPlanVersion) flags |= kGeometryTestSkipNames;
  return flags;
}

void TorvaneDoc::OnTestTopology() {
  _chart_* chart = GetActiveChart();
  if (!chart) return;
  WaitCursorScope wait(*this);
  if (m_consoleClear) m_consoleClear();
  std::vector<CtxResultMessager>& messages = GetTestList()->messages;
  messages.clear();
  const std::uint32_t flags = TopologyTestFlags(chart);
  // The command's filter holds for its own run only: other callers of the
  // test get every family.
  const ToolCallback filter =
      Tool_SetCallback(TOOL_SLOT_FILTER, reinterpret_cast<ToolCallback>(&TorvaneDoc::TestTopologySkipFilter));
  const int format = Tool_GetOption(kOptionCoordinateFormat);
  Tool_SetOption(kOptionCoordinateFormat, kTestCoordinateFormat);
  m_lastTestFlags = flags;
  const int repaired = TestDatasetGeometry(chart, flags, GetTestList());
  Tool_SetOption(kOptionCoordinateFormat, format);
  Tool_SetCallback(TOOL_SLOT_FILTER, filter);
  if (repaired) SetModifiedFlag(true);
  SortTopologyFindings(messages);
  UpdateChartPresentation(chart);
  UpdateViews(1);
  ShowMessages(*GetTestList(), false);
}

// --- Reassemble ------------------------------------------------------------------------------

void TorvaneDoc::OnReassemble() {
  _chart_* chart = GetActiveChart();
  if (!chart || !chart::model::Elements(&chart->topology).present()) return;
  if (ui::messageBox(kLongProcessQuestion, {}, ui::kYesNo | ui::kIconQuestion) != ui::kIdYes) return;
  ApplicationProc& host = ScriptHost();
  host.StartIndicator("Splitting long edges", 1);
  ch_SplitLongEdges(chart, kLongestReassembledEdge);
  {
    WaitCursorScope wait(*this);
    ChTopology* topology = &chart->topology;
    const chart::model::Elements elements(topology);
    char caption[64];
    std::snprintf(caption, sizeof caption, "Testing %d lines", elements.lines().live());
    host.StartIndicator(caption, elements.lines().live());
    editor::UndoScope step(*this, "Repair areas");
    for (const std::int32_t line : elements.lines().liveIndicesDescending()) {
      host.StepIndicator();
      if (elements.lines().elementUsers(line).empty()) ReassembleContour(chart, line);
    }
    std::snprintf(caption, sizeof caption, "Testing %d areas", elements.areas().live());
    host.StartIndicator(caption, elements.areas().live());
    std::vector<std::int32_t> bad;
    // The checks refresh the areas' findings; they are no change of the chart.
    const std::uint32_t modifications = elements.modifications();
    for (const std::int32_t area : elements.areas().liveIndicesDescending()) {
      host.StepIndicator();
      chart::model::clearElementFlags(topology, kChKindArea, area, kChElemChecked);
      ch_CheckArea(topology, area);
      if (!appcore::IsAreaSound(topology, area)) bad.push_back(area);
    }
    chart::model::setModifications(topology, modifications);
    RepairAreas(chart, bad);
    host.FinishIndicator();
    // Drops the snapshot of an unchanged chart and sets the modified flag.
    step.close();
  }
  UpdateChartPresentation(chart);
  UpdateViews(1);
}

void TorvaneDoc::RepairAreas(_chart_* chart, const std::vector<std::int32_t>& bad) {
  if (bad.empty()) return;
  ApplicationProc& host = ScriptHost();
  char caption[64];
  std::snprintf(caption, sizeof caption, "Processing %d areas", static_cast<int>(bad.size()));
  host.StartIndicator(caption, static_cast<int>(bad.size()));
  ResetChartTree();
  for (auto it = bad.rbegin(); it != bad.rend(); ++it) {
    host.StepIndicator();
    // Each area is repaired completely or not at all.
    editor::UndoSnapshot snapshot;
    if (!snapshot.Capture(chart)) continue;
    if (ReassembleArea(chart, *it) == 0) snapshot.Restore(chart);
    snapshot.Release();
  }
}

// --- Find Crossed Edges ----------------------------------------------------------------------

void TorvaneDoc::OnFindCrossedEdges() {
  WaitCursorScope wait(*this);
  _chart_* chart = GetActiveChart();
  if (!chart || !chart::model::Elements(&chart->topology).present()) return;
  const ChTopology* topology = &chart->topology;
  const std::vector<std::int32_t> edges = connectedEdgesDescending(topology);
  ApplicationProc& host = ScriptHost();
  char caption[64];
  std::snprintf(caption, sizeof caption, "Processing %d edges", static_cast<int>(edges.size()));
  host.StartIndicator(caption, std::max(static_cast<int>(edges.size()) - 1, 0));
  int crosses = 0;
  // At the first crossing only the user is asked whether to go on.
  const auto found = [&](const std::string& question) {
    if (++crosses > 1) return true;
    return ui::messageBox(question, {}, ui::kYesNo | ui::kIconInformation) == ui::kIdYes;
  };
  const auto table = chart::model::Elements(topology).edges();
  Tool_ClearStopRequest();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    host.StepIndicator();
    if (Tool_StopRequested()) {
      Tool_ClearStopRequest();
      host.FinishIndicator();
      ui::messageBox("Search stopped. Crosses found so far: " + std::to_string(crosses), {}, ui::kIconInformation);
      return;
    }
    std::int32_t position = -1;
    _xy_ point{};
    char text[96];
    if (ch_FindEdgeSelfCrossing(topology, edges[i], &position, &point) != 0) {
      std::snprintf(text, sizeof text, "Edge #%d selfcrossed. Continue?", edges[i]);
      if (!found(text)) {
        host.FinishIndicator();
        return;
      }
    }
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      if (!boxesTouch(table[edges[i]].box(), table[edges[j]].box())) continue;
      std::int32_t pos1 = -1, pos2 = -1;
      _xy_ pt1{}, pt2{};
      if (ch_FindEdgeCrossing(topology, edges[i], edges[j], &pos1, &pos2, &pt1, &pt2) == 0) continue;
      std::snprintf(text, sizeof text, "Edges #%d and #%d are crossed. Continue?", edges[i], edges[j]);
      if (!found(text)) {
        host.FinishIndicator();
        return;
      }
    }
  }
  host.FinishIndicator();
  char total[48];
  std::snprintf(total, sizeof total, "Total crosses: %d", crosses);
  ui::messageBox(total, {}, ui::kIconInformation);
}

// --- Compaction ------------------------------------------------------------------------------

int TorvaneDoc::CompactChart(_chart_* chart, int mode, bool showProgress) {
  if (!chart) return 1;
  ApplicationProc* progress = showProgress ? &ScriptHost() : nullptr;
  // Shown work may be stopped: the chart as it was is kept to put back.
  editor::UndoSnapshot before;
  if (progress && chart == GetActiveChart() && !before.Capture(chart)) return 1;
  if (progress) progress->StartIndicator("Processing...", CompactionStepCount(mode));
  WaitCursorScope wait(*this);
  ResetChartTree();
  for (int set = 0; set < kQueriedSetCount; ++set) ClearQuerySet(set);
  Tool_ClearStopRequest();
  const int result = CompactChartTopology(chart, CompactionMask(mode), progress);
  Tool_ClearStopRequest();
  if (result == kCompactionStopped) {
    progress->FinishIndicator();
    if (before.valid()) PutChartBack(before);
    ui::messageBox("Compact Chart was stopped.\nThe chart is as it was before.", {}, ui::kIconInformation);
    return result;
  }
  if (progress) progress->StepIndicator();
  // Renumbered elements leave the paper-chart texts' display forms to redo.
  if (result == 0) RefreshPaperChartPrimitives(chart);
  if (progress) progress->StepIndicator();
  if (result == 0) {
    if (!CompactionSkipsAreaRefs(mode) && chart->featureTable) RebuildAreaFeatureRefs(chart->featureTable, chart->heap);
    SetModifiedFlag(true);
    UpdateChartPresentation(chart);
  }
  if (progress) progress->FinishIndicator();
  return result;
}

void TorvaneDoc::OnCompactChart() {
  _chart_* chart = GetActiveChart();
  if (!chart) return;
  if (ui::messageBox(CompactChartQuestion(EstimateChartMemory(chart)), {}, ui::kYesNo | ui::kIconWarning) != ui::kIdYes)
    return;
  WaitCursorScope wait(*this);
  editor::UndoScope step(*this, "Compact chart");
  CompactChart(chart, kCommandCompactMode, true);
  UpdateViews(1);
  step.close();
}

void TorvaneDoc::OnMakePlanarGraph() {
  _chart_* chart = GetActiveChart();
  if (!chart || !chart::model::Elements(&chart->topology).present()) return;
  if (ui::messageBox(kLongProcessQuestion, {}, ui::kYesNo | ui::kIconQuestion) != ui::kIdYes) return;
  WaitCursorScope wait(*this);
  ResetChartTree();
  const auto started = std::chrono::steady_clock::now();
  editor::UndoScope step(*this, "Make planar graph");
  // The chart as it is, put back when the split does not finish: the undo
  // list keeps no step of a chart too large for it.
  editor::UndoSnapshot before;
  if (!before.Capture(chart)) {
    ui::messageBox(std::string("Make Planar Graph: ") + ch_SplitOutcomeText(kChSplitNoMemory), {}, ui::kIconWarning);
    step.close();
    return;
  }
  ChTopology* topology = &chart->topology;
  const chart::model::Elements elements(topology);
  // Room first, so that the split does not grow the tables step by step.
  ch_ReserveNodes(topology, elements.nodes().count());
  ch_ReserveEdges(topology, elements.edges().count());
  ch_ReserveLines(topology, elements.lines().count());
  ch_ReserveAreas(topology, elements.areas().count());
  if (ChFeatureTable* table = chart->featureTable) {
    const std::int32_t more = 2 * ch_FeatureCount(table) - chart::model::FeatureRows(table).rowCount();
    if (more > 0) ChartReserveObjects(chart, more);
  }
  int outcome = kChSplitDone;
  {
    // The split reports its passes, so the window shows how far it got; Esc stops it.
    const int wasReporting = SetProgressEnabled(1);
    Tool_ClearStopRequest();
    outcome = ch_FullSplit(chart);
    Tool_ClearStopRequest();
    SetProgressEnabled(wasReporting);
  }
  if (outcome != kChSplitDone) {
    // Putting the chart back settles the step.
    step.leaveOpen();
    PutChartBack(before);
    ui::messageBox(std::string("Make Planar Graph: ") + ch_SplitOutcomeText(outcome) + "\nThe chart is as it was before.", {},
                   outcome == kChSplitStopped ? ui::kIconInformation : ui::kIconWarning);
    return;
  }
  before.Release();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  char question[96];
  std::snprintf(question, sizeof question, "Elapsed time %d s.\nCompact chart right now?", static_cast<int>(seconds.count()));
  if (ui::messageBox(question, {}, ui::kYesNo | ui::kIconQuestion) == ui::kIdYes) {
    CompactChart(chart, kCommandCompactMode, true);
  } else {
    SetModifiedFlag(true);
    UpdateChartPresentation(chart);
    UpdateViews(1);
  }
  step.close();
}

void TorvaneDoc::OnRemoveCollinearVertices() {
  _chart_* chart = GetActiveChart();
  if (!chart) return;
  const ChangeMark before(chart);
  RemoveCollinearVerticesOfChart(chart);
  ScriptHost().StepIndicator();
  NoteChartChange(chart, !(ChangeMark(chart) == before));
}

// A command that changed the active chart without its own undo step marks
// the document modified, so that closing offers to save the change.
void TorvaneDoc::NoteChartChange(_chart_* chart, bool changed) {
  if (changed && chart == GetActiveChart()) SetModifiedFlag(true);
  UpdateChartPresentation(chart);
  UpdateViews(1);
}

// The areas checked again (no change of the chart), then the editor's
// presentation passes over the chart, then the views drawn, so that what
// changed is drawn as it now is.
void TorvaneDoc::UpdateChartPresentation(_chart_* chart) {
  if (!chart) chart = GetActiveChart();
  m_scriptHost->CheckDatasetAreas(DatasetHandleOf(chart));
  DraskEditorDoc::UpdateChartPresentation(chart);
  // Drawn only now: a picture made before the passes shows a cell whose
  // drawing still refers to the records the edit replaced (nothing at all).
  RefreshViews();
}

// --- Planar-graph preparation ----------------------------------------------------------------

int TorvaneDoc::PreparePlanarGraph(double tolerance) {
  _chart_* chart = GetActiveChart();
  if (!chart || !chart::model::Elements(&chart->topology).present()) return 0;
  const ChangeMark before(chart);
  const PlanarPreparation done = PrepareChartForPlanarGraph(chart, tolerance, &ScriptHost());
  char summary[96];
  std::snprintf(summary, sizeof summary, "Processed %d objects (%d iterations)", done.processed, done.phases);
  WriteMessageLine(summary);
  ScriptHost().FinishIndicator();
  NoteChartChange(chart, !(ChangeMark(chart) == before));
  return 0;
}

// --- The source-zone cut ---------------------------------------------------------------------

_chart_* TorvaneDoc::FindZoneSource(_chart_* paperChart, std::int32_t row) {
  if (!paperChart || !IsPCChart(paperChart) || !HasChart(paperChart) || !paperChart->featureTable) return nullptr;
  ChFeatureTable* table = paperChart->featureTable;
  if (!chart::model::FeatureRows(table).contains(row)) return nullptr;
  const ChFeature* record = ch_FeatureAt(table, row);
  std::string text;
  if (!record || !FeatureRow(record).isLive() || ch_GetFeatureCode(record) != kSourceZoneClass ||
      FeatureRow(record).geometryElementKind() != kChKindArea || !zoneText(table, record, text))
    return nullptr;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart)) {
    if (chart == paperChart) continue;
    const std::string name = nameOf(chart);
    if (beginsWithNoCase(name, text) || beginsWithNoCase(fileNamePart(name), text)) return chart;
  }
  return nullptr;
}

_chart_* TorvaneDoc::CutSourceZone(_chart_* paperChart, std::int32_t row) {
  _chart_* source = FindZoneSource(paperChart, row);
  if (!source) return nullptr;
  _chart_* copy = Load_DuplicateChart(source, nullptr);
  if (!copy || !chart::model::Elements(&copy->topology).present()) {
    if (copy) Load_CloseChart(copy);
    return nullptr;
  }
  ChTopology* target = &copy->topology;
  target->xmin = target->ymin = INT32_MIN;
  target->xmax = target->ymax = INT32_MAX;
  const std::int32_t area = FeatureRow(ch_FeatureAt(paperChart->featureTable, row)).geometryIndex();
  if (!CutToZone(paperChart, area, copy) || !AddChart(copy, nullptr)) {
    // AddChart releases a chart it refuses itself.
    return nullptr;
  }
  return copy;
}

// The zone's rings made in the copy and its features cut to them; false
// (the copy released) when a step fails.
bool TorvaneDoc::CutToZone(_chart_* paperChart, std::int32_t zoneArea, _chart_* copy) {
  std::int32_t count = 0;
  ChElementRef* refs = ch_GetEdgeRefs(&paperChart->topology, zoneArea, -1, nullptr, &count);
  std::vector<ChElementRef> made;
  bool ok = refs != nullptr && count > 0;
  for (std::int32_t k = 0; ok && k < count; ++k) {
    const auto vertices = chart::model::Elements(&paperChart->topology).edges()[chRefIndex(refs[k])].vertices();
    std::vector<_xy_> points;
    for (std::size_t v = 0; ok && v < vertices.size(); ++v) {
      GeodGeoPoint geo{};
      _xy_ point{};
      ok = ChartToGeo(vertices[v], geo, paperChart) == 0 && GeoToChart(geo, point, copy) != 0;

      points.push_back(point);
    }
    if (!ok || points.size() < 2) {
      ok = false;
      break;
    }
    const std::int32_t begin = FindOrCreateNodeAt(points.front(), &copy->topology);
    const std::int32_t end = FindOrCreateNodeAt(points.back(), &copy->topology);
    std::int32_t created = 0;
    ok = begin && end &&
         ch_CreateEdge(&copy->topology, &created, begin, end, static_cast<std::int32_t>(points.size()) - 2,
                       points.data() + 1, nullptr) == 0;
    if (ok) made.push_back(chMakeRef(created, chRefBits(refs[k])));
  }
  if (refs) Tool_HeapFree(Tool_ProcessHeap(), refs);
  std::int32_t cutter = 0;
  if (ok) cutter = ch_AreaFromEdgeChain(&copy->topology, static_cast<std::int32_t>(made.size()), made.data());
  ok = ok && cutter > 0;
  if (ok) {
    std::vector<std::int32_t> rows;
    ChFeatureTable* table = copy->featureTable;
    for (ChFeature* f = table ? ch_NextFeature(table, nullptr) : nullptr; f; f = ch_NextFeature(table, f))
      rows.push_back(ch_FeatureRow(table, f));
    ok = ch_Cut(copy, static_cast<std::int32_t>(rows.size()), rows.data(), 1, &cutter, 1) == 0;
  }
  if (!ok) {
    Load_CloseChart(copy);
    return false;
  }
  ch_PurgeUnused(&copy->topology);
  ch_FitBorder(&copy->topology);
  return true;
}

}  // namespace app
