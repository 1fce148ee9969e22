// ApplicationProc's chart geometry built-ins: re-checking a dataset's
// geometry, an edge's position against a feature's area, areas built from
// edges, splitting, shrinking, area rebuilding, attribute records of their
// own, and the routing entry and exit points of a map.

#include <cmath>
#include <strings.h>
#include <limits>
#include <vector>

#include <QApplication>

#include "bridge/application_proc.h"
#include "appcore/dataset_handles.h"
#include "bridge/gen_option_dialog_widget.h"
#include "chart/algorithms/area_reassembly.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/generalise/metric_gen.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/element_edit.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology.h"
#include "export/chart_edits/chart_cleanup.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "import/polish/map_entry_exit.h"
#include "platform/ui/message_box.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_slots.h"

namespace {

// Clears the checked flag of every live element of a kind that has the
// flags asked for, from the last down to 1, re-checks it, and answers how
// many checks the test faults.
template <class Table, class Check, class Faulty>
int recheckKind(ChTopology* topology, std::uint32_t kind, const Table& table, std::uint16_t flags, Check check,
                Faulty faulty) {
  int faults = 0;
  for (const std::int32_t k : table.liveIndicesDescending()) {
    if ((table[k].flags() & flags) != flags) continue;
    chart::model::clearElementFlags(topology, kind, k, kChElemChecked);
    check(k);
    if (faulty(table[k])) ++faults;
  }
  return faults;
}

// A control vector of the rubber-sheeting: a start and its displacement,
// in the target's chart units.
struct ControlVector {
  _xy_ start;
  _xy_ shift;
};

// Moves a point by the displacement of the nearest control start (the
// first of equally near ones); 0 accepts the point.
int moveByNearestControl(const _xy_* in, _xy_* out, void* context) {
  const auto& vectors = *static_cast<const std::vector<ControlVector>*>(context);
  const ControlVector* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const ControlVector& v : vectors) {
    const double dx = static_cast<double>(in->x) - v.start.x, dy = static_cast<double>(in->y) - v.start.y;
    const double d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      nearest = &v;
    }
  }
  *out = *in;
  if (nearest) {
    out->x += nearest->shift.x;
    out->y += nearest->shift.y;
  }
  return 0;  // accepted
}

}  // namespace

int ApplicationProc::TestGeometry(std::uint32_t dataset) {
  _chart_* chart = DatasetOf(dataset);
  if (!chart) return 1;
  ChTopology* topology = &chart->topology;
  const chart::model::Elements elements(topology);
  if (!elements.present()) return 0;
  auto never = [](const auto&) { return false; };
  recheckKind(topology, kChKindEdge, elements.edges(), kChEdgeConnected,
              [&](std::int32_t k) { ch_CheckEdge(topology, k); }, never);
  recheckKind(topology, kChKindLine, elements.lines(), 0, [&](std::int32_t k) { ch_CheckLine(topology, k); }, never);
  return recheckKind(topology, kChKindArea, elements.areas(), 0, [&](std::int32_t k) { ch_CheckArea(topology, k); },
                     [](const chart::model::AreaRow& area) {
                       for (const ChElementRef& ring : area.refs())
                         if (!ch_IsAreaFlagsValid(&ring)) return true;
                       return false;
                     });
}

int ApplicationProc::EdgeAreaPosition(std::uint32_t dataset, std::int32_t feature, std::int32_t edge) {
  _chart_* chart = DatasetOf(dataset);
  const ChFeature* record = chart ? CheckFeature(chart, feature) : nullptr;
  const ChElementRef geometry = record ? chart::model::FeatureRow(record).geometry() : 0;
  if (!record || MetricKindOf(geometry) != kChKindArea || !CheckElement(chart, kChKindEdge, edge)) return 0;
  return ch_EdgeAreaPosition(&chart->topology, static_cast<std::int32_t>(geometry >> 8), edge);
}

std::int32_t ApplicationProc::AreasOfEdges(std::uint32_t dataset, std::int32_t array) {
  _chart_* chart = DatasetOf(dataset);
  const int count = chart ? ArrayCount(array) : -1;
  if (count <= 0) return 0;
  std::vector<ChElementRef> refs;
  for (int k = 1; k <= count; ++k) {
    const std::int32_t edge = ArrayItem(array, k).ToInt();
    if (!CheckElement(chart, kChKindEdge, edge)) return 0;
    refs.push_back(static_cast<ChElementRef>(edge) << 8 | kChKindEdge);
  }
  // Room for every area the rings could make and the error slot behind them.
  std::vector<std::int32_t> areas(refs.size() + 1, 0);
  const std::int32_t made = ch_AssembleRings(&chart->topology, areas.data(), count, refs.data());
  if (made <= 0) return 0;
  areas.resize(static_cast<std::size_t>(made));
  return NewHandleArray(areas, false);
}

int ApplicationProc::RunTestGeometry() {
  PushInt(TestGeometry(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int ApplicationProc::RunIsEdgeCrossArea() {
  const std::int32_t edge = PopInt();
  const std::int32_t feature = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(EdgeAreaPosition(dataset, feature, edge));
  return 0;
}

int ApplicationProc::RunCrtAreasOfEdges() {
  const std::int32_t array = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(AreasOfEdges(dataset, array));
  return 0;
}

// The engine operations below take a dataset that must be one: a handle of
// no chart of the document is reported and gives the failure value.

// 0 when the split finished; its outcome, reported, when it did not.
int ApplicationProc::RunFullSplit() {
  int outcome = 0;
  if (_chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()))) outcome = ch_FullSplit(chart);
  if (outcome != kChSplitDone) ReportError("chFullSplit: %s", ch_SplitOutcomeText(outcome));
  PushInt(outcome);
  return 0;
}

int ApplicationProc::RunShrinkChart() {
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  PushInt(chart ? ch_ShrinkChart(chart) : 1);
  return 0;
}

int ApplicationProc::RunReassembleArea() {
  const std::int32_t area = PopInt();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  PushInt(chart && CheckElement(chart, kChKindArea, area) ? ReassembleArea(chart, area) : 0);
  return 0;
}

int ApplicationProc::RunSplitAttrs() {
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  if (chart && chart->featureTable) RebuildAreaFeatureRefs(chart->featureTable, chart->heap);
  PushInt(0);
  return 0;
}

int ApplicationProc::RunSetMapEntryExit() {
  const double outside = PopDouble();
  const double inside = PopDouble();
  const std::int32_t feature = PopInt();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  PushInt(chart ? SetMapEntryExit(chart, feature, inside, outside) : -3);
  return 0;
}

// Room for bulk loading: element tables grown, feature rows reserved, and
// the reservation ended by counts of 0 ("chPrealloc*1"). Always 0.
int ApplicationProc::RunPrealloc() {
  std::int32_t counts[5] = {};
  if (RunningName() == "chPrealloc*6")
    for (int k = 5; k-- > 0;) counts[k] = PopInt();
  if (_chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt())))
    ChartReserveCapacity(chart, counts[0], counts[1], counts[2], counts[3], counts[4]);
  PushInt(0);
  return 0;
}

// --- Rubber-sheeting and generalisation -----------------------------------------------

std::int32_t ApplicationProc::RecalcGeometry(std::uint32_t target, std::uint32_t reference, std::int32_t count) {
  _chart_* moved = DatasetOf(target);
  _chart_* model = moved ? DatasetOf(reference) : nullptr;
  if (!model || !chart::model::Elements(&model->topology).present() || !chart::model::Elements(&moved->topology).present())
    return -1;
  std::vector<ControlVector> vectors;
  const auto edges = chart::model::Elements(&model->topology).edges();
  for (const std::int32_t k : edges.liveIndicesDescending()) {
    const auto edge = edges[k];
    if (!edge.isConnected() || edge.vertexCount() != 2) continue;

    _xy_ ends[2];
    bool converted = true;
    for (int e = 0; e < 2 && converted; ++e) {
      double lat = 0, lon = 0;
      converted = ChartPointToGeo(edge.vertices()[static_cast<std::size_t>(e)], &lat, &lon, false, model) &&
                  GeoToChartPoint(lat, lon, &ends[e], false, moved);
    }
    if (converted) vectors.push_back({ends[0], {ends[1].x - ends[0].x, ends[1].y - ends[0].y}});
  }
  // Without a control vector, or with a count below 1, nothing can move.
  if (vectors.empty() || count < 1) return -1;
  return ch_TransformCoordinates(&moved->topology, moveByNearestControl, &vectors);
}

std::int32_t ApplicationProc::Generalize(std::uint32_t dataset, std::uint32_t kind, std::int32_t array,
                                        const double* tolerance, std::int32_t* before, std::int32_t* after) {
  _chart_* chart = DatasetOf(dataset);
  if (!chart) return -1;
  const bool byFeature = kind == 0 || kind == 64;
  const std::uint32_t elementKinds = kind & (kChKindEdge | kChKindLine | kChKindArea);
  if (array != 0 && !byFeature && elementKinds == 0) return -1;
  std::vector<std::int32_t> numbers;
  const int count = array != 0 ? ArrayCount(array) : 0;
  if (count < 0) return -1;
  for (int k = count; k >= 1; --k) numbers.push_back(ArrayItem(array, k).ToInt());  // the list in reverse

  CMetricGen engine(chart);
  if (tolerance) {
    engine.options() = CMetricGenOptions{};
    engine.options().tolerance = *tolerance;
  } else {
    engine.options() = Gen_SharedOptions();
    engine.options().tolerance = engine.ToChartUnits(Gen_SharedOptions().tolerance);
  }
  *before = *after = 0;
  if (array == 0) return engine.RunOnChart(before, after);
  if (byFeature) {
    for (std::int32_t& number : numbers) --number;  // feature handles to rows
    return engine.RunOnFeatures(static_cast<std::int32_t>(numbers.size()), numbers.data(), before, after);
  }
  std::int32_t rewritten = 0;
  for (const std::uint32_t each : {kChKindEdge, kChKindLine, kChKindArea}) {
    if (!(elementKinds & each)) continue;
    std::int32_t b = 0, a = 0;
    rewritten += engine.RunOnElements(each, static_cast<std::int32_t>(numbers.size()), numbers.data(), &b, &a);
    *before += b;
    *after += a;
  }
  return rewritten;
}

int ApplicationProc::RunRecalcGeometry() {
  const std::int32_t count = PopInt();
  const auto reference = static_cast<std::uint32_t>(PopInt());
  const auto target = static_cast<std::uint32_t>(PopInt());
  PushInt(RecalcGeometry(target, reference, count));
  return 0;
}

int ApplicationProc::RunGeneralize() {
  const bool perpendicular = RunningName() == "chGeneralizePerpDist*6";
  const double tolerance = perpendicular ? PopDouble() : 0;
  kwxVariant& afterOut = PopVarRef();
  kwxVariant& beforeOut = PopVarRef();
  const std::int32_t array = PopInt();
  const auto kind = static_cast<std::uint32_t>(PopInt());
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  std::int32_t before = 0, after = 0;
  const std::int32_t result = Generalize(dataset, kind, array, perpendicular ? &tolerance : nullptr, &before, &after);
  if (result >= 0) {
    beforeOut.InitInt(before);
    afterOut.InitInt(after);
  }
  PushInt(result);
  return 0;
}

namespace {

// A dialog of the process-wide generalisation options over the active
// window; 1 after OK.
int showOptionsDialog(int (*show)(GenDialogPresenter, void*)) {
  if (!platform::ui::isInteractive()) return 0;
  return show(&PresentGenOptionDialog, QApplication::activeWindow()) == kIdOk ? 1 : 0;
}

}  // namespace

int ApplicationProc::RunGeneralizeOptionsDialog() {
  PushInt(showOptionsDialog(&Gen_ShowOptionsDialog));
  return 0;
}

int ApplicationProc::RunSmoothingOptionsDialog() {
  PushInt(showOptionsDialog(&Gen_ShowSmoothingDialog));
  return 0;
}

int ApplicationProc::CompactDataset(std::uint32_t dataset, std::int32_t mode) {
  _chart_* chart = DatasetOf(dataset);
  if (!chart || !GetDocument()) return 0;
  GetDocument()->CompactChart(chart, mode);
  return 0;
}

int ApplicationProc::ApplyVisualTable(std::uint32_t dataset, const std::string& name) {
  _chart_* chart = DatasetOf(dataset);
  ScriptDocument* document = GetDocument();
  if (!chart || !document) return 0;
  if (_chart_* table = document->FindVisualTable(name)) return document->ApplyVisualTable(chart, table);
  for (_chart_* other = document->NextChart(nullptr); other; other = document->NextChart(other))
    if (other->name && strcasecmp(other->name, name.c_str()) == 0) return document->ApplyVisualTable(chart, other);
  // A table file that is not open is opened for the call only.
  _chart_* opened = Load_OpenChartFile(name.c_str());
  if (!opened) return 0;
  const int applied = opened->lastError == 0 ? document->ApplyVisualTable(chart, opened) : 0;
  Load_CloseChart(opened);
  return applied;
}

int ApplicationProc::Visualization(std::uint32_t dataset) {
  _chart_* chart = dataset ? DatasetOf(dataset) : nullptr;
  ScriptDocument* document = GetDocument();
  if (!chart || !document) return -1;
  _chart_* table = document->ChooseVisualTable();
  if (!table) return -1;
  document->ApplyVisualTable(chart, table);
  return 0;
}

int ApplicationProc::RunApplyVisTable() {
  const std::string name = PopText();
  PushInt(ApplyVisualTable(static_cast<std::uint32_t>(PopInt()), name));
  return 0;
}

int ApplicationProc::RunVisualization() {
  PushInt(Visualization(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int ApplicationProc::RunReassembleLine() {
  const std::int32_t line = PopInt();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  PushInt(chart ? ReassembleContour(chart, line) : 0);
  return 0;
}

int ApplicationProc::RunPreparePlanarGraph() {
  const double tolerance = PopDouble();
  PushInt(GetDocument() ? GetDocument()->PreparePlanarGraph(tolerance) : 0);
  return 0;
}

std::uint32_t ApplicationProc::CutSourceZone(std::uint32_t dataset, std::int32_t feature) {
  ScriptDocument* document = GetDocument();
  _chart_* chart = DatasetOf(dataset);
  if (!document || !chart || !CheckFeature(chart, feature)) return 0;
  _chart_* cut = document->CutSourceZone(chart, feature - 1);
  return cut ? DatasetHandleOf(cut) : 0;
}

int ApplicationProc::RunAddressTool() {
  // A number n from 1 opens the tool at row n - 1; smaller numbers do nothing.
  const std::int32_t feature = PopInt();
  if (feature >= 1 && GetDocument()) GetDocument()->OpenAddressTool(feature - 1);
  PushInt(0);
  return 0;
}

int ApplicationProc::RunCutSourceZone() {
  const std::int32_t feature = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(static_cast<std::int32_t>(CutSourceZone(dataset, feature)));
  return 0;
}

int ApplicationProc::RunCompact() {
  const std::int32_t mode = PopInt();
  PushInt(CompactDataset(static_cast<std::uint32_t>(PopInt()), mode));
  return 0;
}

// --- Cutting features ----------------------------------------------------------------

int ApplicationProc::Cut(std::uint32_t handle, std::int32_t edgeArray, std::int32_t featureArray,
                         std::int32_t mode) {
  constexpr int kDocumentCutSite = 4616;
  return CutAlongEdges(handle, edgeArray, featureArray, mode, "HalvernDoc", kDocumentCutSite);
}

// --- Moving a projection round the globe ----------------------------------------------

int ApplicationProc::Shift360(std::uint32_t dataset) {
  constexpr double kFullTurn = 6.283185307179586;
  _chart_* chart = DatasetOf(dataset);
  if (!chart || !chart->projection) return 0;
  const GeodProjection& from = *chart->projection;
  const double shift = from.centreLon >= 0 ? -kFullTurn : kFullTurn;
  const double longitude = from.centreLon + shift;
  const std::string datum(geodDatumText(from));
  GeodProjection moved{};
  int failed = 1;
  if (from.code == kGeodCodeMU || from.code == kGeodCodeSg) {
    const bool utm = from.code == kGeodCodeMU;
    const double meridian = from.params.f64(geod_slot::kTmCentralMeridian) + shift;
    const int zoneWidth = from.params.i32(geod_slot::kTmZoneWidth);
    // UTM keeps its false easting at scale 1; its initialiser takes it at 0.9996.
    const double easting = from.params.f64(geod_slot::kTmFalseEasting) * (utm ? 0.9996 : 1.0);
    const int north = from.params.f64(geod_slot::kTmFalseNorthing) == 0 ? 1 : 0;
    const auto init = utm ? Geod_InitUTMHemisphere : Geod_InitGaussKrugerHemisphere;
    failed = init(from.centreLat, longitude, &meridian, &zoneWidth, &easting, from.scale, from.unitsPerMm,
                  datum.c_str(), 0, 0, north, &moved);
  } else if (from.code == kGeodCodeRm) {
    failed = Geod_InitMercator(from.centreLat, longitude, from.params.f64(geod_slot::kMercatorMainLatitude),
                               from.scale, from.unitsPerMm, datum.c_str(), 0, 0, &moved);
  }
  if (failed != 0) return 0;
  *chart->projection = moved;
  return 1;
}

int ApplicationProc::RunShift360() {
  PushInt(Shift360(static_cast<std::uint32_t>(PopInt())));
  return 0;
}
