/*
 * Simplifies or smooths the shapes of chart edges and writes them back into the chart. The Run
 * methods turn elements, feature rows or the whole chart into a list of edge indices and hand it
 * to runOnEdgeList, which sums the vertex counts that GeneraliseEdge reports. GeneraliseEdge
 * copies one edge into real coordinates, runs the algorithm chosen in the options, rounds the
 * result and stores it. The constructor prepares the process-wide work buffers and the destructor
 * frees them, so a run must fall within the engine's lifetime.
 */
#include "chart/generalise/metric_gen.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "chart/generalise/line_generalise.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/list_copy.h"
#include "chart/model/vertex_block.h"

namespace md = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// With this radius one minute of arc on the sphere is 1852 m long.
constexpr double kEarthRadiusMetres = 6366707.1;
constexpr double kDegreesPerRadian = 57.29577951308232;

bool isEdge2D(const ChEdgeRecord& edge) { return (edge.flags & kChElemLive) && !(edge.flags & kChEdge3D); }

// Gives the vertex count the work buffers are sized for, or 0 when the chart has no live 2D edge.
// Index 0 is left out here as it is in RunOnChart.
std::int32_t longest2DEdge(const ChTopology* topology) {
  std::int32_t longest = 0;
  for (std::int32_t e = topology->tables->edges.count - 1; e >= 1; --e) {
    const ChEdgeRecord& edge = topology->tables->edges.records[e];
    if (isEdge2D(edge)) longest = std::max(longest, edge.vertexCount);
  }
  return longest;
}

// A chart coordinate from a result coordinate: rounded to the nearest integer.
std::int32_t roundCoordinate(double value) {
  // Halves round upwards, so 2.5 becomes 3 and -2.5 becomes -2.
  const double rounded = std::floor(value + 0.5);
  // The negated comparisons also catch NaN, which ends up here. Converting an out-of-range double
  // to an integer is undefined, so both limits are tested before the cast. INT32_MIN itself is
  // never returned.
  if (!(rounded > INT32_MIN)) return INT32_MIN + 1;
  if (!(rounded < INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(rounded);
}

// Inserts value into the sorted list unless present.
void addSorted(std::vector<std::int32_t>& list, std::int32_t value) {
  // Keeping the list sorted makes the duplicate test a binary search. An edge shared by two lines
  // or areas must enter once, or it would be generalised a second time from its already changed
  // shape.
  const auto at = std::lower_bound(list.begin(), list.end(), value);
  if (at == list.end() || *at != value) list.insert(at, value);
}

void addLineEdges(const ChTopology* topology, std::int32_t line, std::vector<std::int32_t>& edges) {
  if (!isLiveElement(topology, kChKindLine, line)) return;
  const ChLineRecord& record = topology->tables->lines.records[line];
  for (std::int32_t r = 0; r < record.refCount; ++r) addSorted(edges, chRefIndex(record.refs[r]));
}

void addAreaEdges(const ChTopology* topology, std::int32_t area, std::vector<std::int32_t>& edges) {
  if (!isLiveElement(topology, kChKindArea, area)) return;
  const ChAreaRecord& record = topology->tables->areas.records[area];
  for (std::int32_t r = 0; r < record.refCount; ++r) {
    // An area may refer to edges directly; a reference without the edge bit is taken as a line and
    // contributes that line's edges.
    if (record.refs[r] & kChKindEdge) addSorted(edges, chRefIndex(record.refs[r]));
    else addLineEdges(topology, chRefIndex(record.refs[r]), edges);
  }
}

}  // namespace

CMetricGen::CMetricGen() = default;

// A null chart passes on a null topology, which makes canRun false. m_chart is set in the body
// because a delegating constructor cannot initialise members itself.
CMetricGen::CMetricGen(_chart_* chart)
    : CMetricGen(chart ? &chart->topology : nullptr, chart ? chart->projection : nullptr) {
  m_chart = chart;
}

CMetricGen::CMetricGen(ChTopology* topology, const GeodProjection* projection)
    : m_topology(topology), m_projection(projection) {
  if (m_topology && m_topology->tables) m_buffersReady = Gen_AllocBuffers(longest2DEdge(m_topology)) != 0;
}

// The buffers are freed whether or not this engine made them, so no result pointer of the Gen_
// functions may be used after this.
CMetricGen::~CMetricGen() { Gen_FreeBuffers(); }

double CMetricGen::ToChartUnits(double millimetres) const {
  if (!m_projection) return 0.0;
  if (m_projection->code == kGeodCodeSd) {
    // Map millimetres become ground metres and then an angle on the sphere: 1 mm at a scale of
    // 100000 is 100 m, about 0.0009 degrees. With 1e-7 degrees per unit that gives about 9000
    // chart units.
    const double radians = millimetres * m_projection->scale / 1000.0 / kEarthRadiusMetres;
    const double degreesPerUnit = m_projection->unitsPerMm / m_projection->initScale;
    return radians * kDegreesPerRadian / degreesPerUnit;
  }
  return millimetres * m_projection->unitsPerMm;
}

// An edge that is not live or is 3D adds to neither total. Any other edge adds to both on every
// way out, with its old count as the new one when nothing was rewritten, so the two totals stay
// comparable.
bool CMetricGen::GeneraliseEdge(std::int32_t edge, std::int32_t& before, std::int32_t& after) {
  if (!isLiveElement(m_topology, kChKindEdge, edge)) return false;
  const ChEdgeRecord& record = m_topology->tables->edges.records[edge];
  if (record.flags & kChEdge3D) return false;
  const std::int32_t n = record.vertexCount;
  before += n;
  // Edges of three or fewer vertices are left alone, whatever the algorithm.
  if (n <= 3 || !record.vertices) {
    after += n;
    return false;
  }
  md::ScratchArray<GenPoint> input(m_topology, n);
  if (!input.ok()) {
    after += n;
    return false;
  }
  for (std::int32_t i = 0; i < n; ++i) input[i] = {static_cast<double>(record.vertices[i].x), static_cast<double>(record.vertices[i].y)};
  const CMetricGenOptions& o = m_options;
  std::int32_t count = 0;
  const GenPoint* result = Gen_Run(input.data(), n, &count, o.algorithm, o.tolerance, o.angle, o.window, o.side,
                                   o.repeat, o.closed, o.tension);
  const bool spline = o.algorithm == GEN_SMOOTH_SPLINE;
  // The spline makes points of its own; ends with nodes stay, free ends are
  // kept as the edge's first and last vertex.
  const std::int32_t freeEnds = spline ? (record.beginNode == 0) + (record.endNode == 0) : 0;
  // Room for the result and the kept free ends: the spline turns five vertices into nine points,
  // ten when one end has no node.
  md::ScratchArray<_xy_> points(m_topology, count + freeEnds);
  // A null result means an unknown algorithm or no memory; the edge then stays as it was.
  if (!result || !points.ok()) {
    after += n;
    return false;
  }
  std::int32_t written = 0;
  if (spline && record.beginNode == 0) points[written++] = record.vertices[0];
  for (std::int32_t i = 0; i < count; ++i) {
    const _xy_ p{roundCoordinate(result[i].x), roundCoordinate(result[i].y)};
    // Spline points can bulge beyond the vertices they come from. A single one outside the extent
    // gives up the whole edge, which is still possible because nothing has been stored yet.
    if (spline && ch_PointOutsideExtent(m_topology, p)) {
      after += n;
      return false;
    }
    points[written++] = p;
  }
  if (spline && record.endNode == 0) points[written++] = record.vertices[n - 1];
  // The spline's points (with the kept free ends) are all inner points; the
  // other results run from end to end and lose the ends that have nodes.
  const md::InnerVertices inner = spline ? md::InnerVertices{points.data(), written}
                                         : md::innerVertices(record.beginNode, record.endNode, points.data(), written);
  const int rewritten = ch_SetEdgeGeometry(m_topology, edge, -1, -1, inner.count, inner.points, nullptr);
  // A refused rewrite leaves the edge as it was, and counts so.
  const std::int32_t now = rewritten == CH_OK ? m_topology->tables->edges.records[edge].vertexCount : n;
  after += now;
  return rewritten == CH_OK;
}

// Sums into local counters, so before and after may each be null.
std::int32_t CMetricGen::runOnEdgeList(const std::int32_t* edges, std::int32_t count, std::int32_t* before,
                                       std::int32_t* after) {
  std::int32_t countBefore = 0, countAfter = 0, rewritten = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (GeneraliseEdge(edges[i], countBefore, countAfter)) ++rewritten;
  }
  if (before) *before = countBefore;
  if (after) *after = countAfter;
  return rewritten;
}

std::int32_t CMetricGen::RunOnChart(std::int32_t* before, std::int32_t* after) try {
  if (before) *before = 0;
  if (after) *after = 0;
  if (!canRun()) return 0;
  std::vector<std::int32_t> edges;
  // The indices are gathered before the first rewrite, so the walk over the table is finished when
  // edges start to change.
  for (std::int32_t e = m_topology->tables->edges.count - 1; e >= 1; --e) {
    if (isEdge2D(m_topology->tables->edges.records[e])) edges.push_back(e);
  }
  return runOnEdgeList(edges.data(), static_cast<std::int32_t>(edges.size()), before, after);
} catch (const std::bad_alloc&) {
  return 0;
}

std::int32_t CMetricGen::RunOnElements(std::uint32_t kind, std::int32_t count, const std::int32_t* elements,
                                       std::int32_t* before, std::int32_t* after) try {
  if (before) *before = 0;
  if (after) *after = 0;
  if (!canRun() || !elements || count <= 0) return 0;
  // Edges given directly keep their order and are not made distinct: one listed twice is
  // generalised and counted twice.
  if (kind == kChKindEdge) return runOnEdgeList(elements, count, before, after);
  std::vector<std::int32_t> edges;
  for (std::int32_t i = 0; i < count; ++i) {
    if (kind == kChKindLine) addLineEdges(m_topology, elements[i], edges);
    else if (kind == kChKindArea) addAreaEdges(m_topology, elements[i], edges);
  }
  return runOnEdgeList(edges.data(), static_cast<std::int32_t>(edges.size()), before, after);
} catch (const std::bad_alloc&) {
  return 0;
}

std::int32_t CMetricGen::RunOnFeatures(std::int32_t count, const std::int32_t* rows, std::int32_t* before,
                                       std::int32_t* after) try {
  if (before) *before = 0;
  if (after) *after = 0;
  // Feature rows need the chart's feature table, so an engine built from a topology alone returns
  // 0 here.
  if (!canRun() || !m_chart || !m_chart->featureTable || !rows || count <= 0) return 0;
  std::vector<std::int32_t> edges;
  for (std::int32_t i = 0; i < count; ++i) {
    ChFeature* record = ch_FeatureAt(m_chart->featureTable, rows[i]);
    const ChElementRef* geometry = record ? ch_GetFeatureGeomRef(record) : nullptr;
    if (!geometry) continue;
    switch (chart::model::tableKind(*geometry)) {
      // No test for a live edge is needed at this point, since GeneraliseEdge makes it.
      case kChKindEdge: addSorted(edges, chRefIndex(*geometry)); break;
      case kChKindLine: addLineEdges(m_topology, chRefIndex(*geometry), edges); break;
      case kChKindArea: addAreaEdges(m_topology, chRefIndex(*geometry), edges); break;
      default: break;
    }
  }
  return runOnEdgeList(edges.data(), static_cast<std::int32_t>(edges.size()), before, after);
} catch (const std::bad_alloc&) {
  return 0;
}
