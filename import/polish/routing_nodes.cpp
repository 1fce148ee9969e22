/*
 * Numbers the chart nodes of imported roads, gives road edges their heights and joins the nodes
 * that carry one number. AcceptPartNodes runs per part: it cuts the part's edge at its routing
 * nodes, stores numbers in the element identifiers and passes heights through writeHeights to
 * InterpolateEdgeHeights. SeparateRoadNodes runs once the parts are in, reads those identifiers
 * back and hands coinciding nodes to PolishMergeNode. The identifiers are the sole link between
 * the two stages, so nothing may overwrite them in between.
 */
#include "import/polish/routing_nodes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "chart/algorithms/edge_splitting.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "import/chart_queries.h"

namespace {

// Factor from a part's heights to stored z values, so a height of 12 is written as 1200.
constexpr std::int32_t kHeightUnitsPerMetre = 100;

std::optional<chart::model::EdgeRow> edgeOf(const ChTopology* topology, std::int32_t edge) {
  return chart::model::Elements(topology).edges().liveRow(edge);
}

// Makes the edge 3D and writes the non-zero pending heights that fall on it
// (their point index less firstPoint), then fills the rest in between.
void writeHeights(ChTopology* topology, std::int32_t edge, std::int32_t firstPoint,
                  const std::vector<std::pair<std::int32_t, std::int32_t>>& heights) {
  // A z of 0 means "unknown" to the interpolation, so a list with nothing but zeros leaves the
  // edge 2D.
  const bool any = std::any_of(heights.begin(), heights.end(), [](const auto& h) { return h.second != 0; });
  if (!any || ch_MakeEdge3D(topology, edge) != 0) return;
  const std::optional<chart::model::EdgeRow> record = edgeOf(topology, edge);
  if (!record) return;
  for (const auto& [point, height] : heights) {
    const std::int32_t vertex = point - firstPoint;
    // The list may still hold points that belong to a neighbouring piece of the road; they fall
    // outside this edge's vertex range and are skipped.
    if (height == 0 || vertex < 0 || vertex >= record->vertexCount()) continue;
    const std::int32_t z = height * kHeightUnitsPerMetre;
    ch_MoveVertex(topology, kChKindEdge, edge, vertex, nullptr, &z);
  }
  InterpolateEdgeHeights(topology, edge);
}

bool samePosition(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  const chart::model::NodeTable nodes = chart::model::Elements(topology).nodes();
  return nodes[a].position() == nodes[b].position();
}

}  // namespace

int PolishMergeNode(_chart_* chart, std::int32_t to, std::int32_t from) {
  ChTopology* topology = &chart->topology;
  for (const std::int32_t edge : ConvNodeEdges(topology, from)) {
    const std::optional<chart::model::EdgeRow> record = edgeOf(topology, edge);
    if (!record) continue;
    // Both ends are tested, since a closed edge may begin and end at the node that goes away. An
    // end that lies elsewhere is passed as -1.
    const std::int32_t begin = record->beginNode() == from ? to : -1;
    const std::int32_t end = record->endNode() == from ? to : -1;
    const int result = ch_SetEdgeGeometry(topology, edge, begin, end, -1, nullptr, nullptr);
    if (result != 0) return result;
  }
  const ChElementRef target = chMakeRef(to, kChKindNode);
  for (const std::int32_t row : ConvElementFeatures(chart, kChKindNode, from)) {
    ChFeature* feature = ch_FeatureAt(chart->featureTable, row);
    const ChElementRef* ref = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
    // Moves a feature just when its own reference still names this node; the low four bits of the
    // reference hold the element kind.
    if (!ref || chRefIndex(*ref) != from || (chRefBits(*ref) & 0x0F) != kChKindNode) continue;
    ch_UnlinkFeatureGeometry(feature, nullptr, chart);
    ch_SetFeatureGeometry(feature, 1, &target, chart);
  }
  // Comes last, when edges and features have been moved off the node. A failed edge returns
  // earlier and leaves the node in place, with the edges before it already moved.
  ch_DeleteNode(topology, from);
  return 0;
}

std::int32_t PolishElementNumber(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  std::uint8_t id[kChElementIdSize] = {};
  ch_GetElementId(topology, kind, index, id);
  // The lowest byte comes first, so bytes 2C 01 00 00 give 300. The top byte is widened to
  // unsigned because shifting it into the sign bit of an int could overflow.
  return static_cast<std::int32_t>(id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<std::uint32_t>(id[3]) << 24));
}

int PolishSetElementNumber(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::int32_t number) {
  std::uint8_t id[kChElementIdSize] = {};
  const auto value = static_cast<std::uint32_t>(number);
  for (int i = 0; i < 4; ++i) id[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return ch_SetElementId(topology, kind, index, id);
}

int AcceptPartNodes(std::vector<PolishPartEntry> partList, _chart_* chart, std::int32_t edge, std::int32_t roadNumber) {
  // An empty list succeeds before the chart is looked at, so the edge is not given the road number
  // here.
  if (partList.empty()) return 1;
  if (!chart) return 0;
  ChTopology* topology = &chart->topology;
  if (!edgeOf(topology, edge)) return 0;
  PolishSetElementNumber(topology, kChKindEdge, edge, roadNumber);
  std::stable_sort(partList.begin(), partList.end(),
                   [](const PolishPartEntry& a, const PolishPartEntry& b) { return a.point < b.point; });
  std::vector<std::pair<std::int32_t, std::int32_t>> pending;
  // Works from the last point to the first, because a cut leaves the front part in the given edge
  // and so keeps the lower point indices valid. With 10 vertices and nodes at 0, 4 and 9, the end
  // node is numbered first, the cut at 4 makes a new edge of points 4 to 9, and the given edge
  // keeps 0 to 4.
  for (auto entry = partList.rbegin(); entry != partList.rend(); ++entry) {
    if (entry->height != kPolishNoHeight) pending.emplace_back(entry->point, entry->height);
    if (entry->node < 0) continue;
    // Read again for each entry, as every cut shortens the edge.
    const std::optional<chart::model::EdgeRow> record = edgeOf(topology, edge);
    if (!record || entry->point < 0 || entry->point > record->vertexCount() - 1) return 0;
    std::int32_t node = 0;
    if (entry->point == 0) {
      node = record->beginNode();
    } else if (entry->point == record->vertexCount() - 1) {
      node = record->endNode();
    } else {
      const std::int32_t cut = ch_SplitEdgeCore(chart, nullptr, edge, entry->point, nullptr, kChSplitNewNode);
      if (cut <= 0) return 0;
      PolishSetElementNumber(topology, kChKindEdge, cut, roadNumber);
      writeHeights(topology, cut, entry->point, pending);
      // The newest height stays because it may belong to the cut point, which both pieces share.
      // If it lies beyond the cut instead, writeHeights skips it for the front piece.
      if (pending.size() > 1) pending.erase(pending.begin(), pending.end() - 1);
      const std::optional<chart::model::EdgeRow> made = edgeOf(topology, cut);
      node = made ? made->beginNode() : 0;
    }
    if (node > 0) PolishSetElementNumber(topology, kChKindNode, node, entry->node + 1);
  }
  // The heights left over belong to the front piece, or to the whole edge when nothing was cut.
  writeHeights(topology, edge, 0, pending);
  return 1;
}

void InterpolateEdgeHeights(ChTopology* topology, std::int32_t edge) {
  const std::optional<chart::model::EdgeRow> record = topology ? edgeOf(topology, edge) : std::nullopt;
  if (!record || !(record->flags() & kChEdge3D) || record->vertexCount() < 3) return;
  const std::span<const _xy_> vertices = record->vertices();
  const std::vector<_xy_> points(vertices.begin(), vertices.end());
  const std::span<const std::int32_t> depths = record->depths();
  std::vector<std::int32_t> z(depths.begin(), depths.end());
  const auto length = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t k = from + 1; k <= to; ++k)
      sum += std::hypot(static_cast<double>(points[k].x) - points[k - 1].x,
                        static_cast<double>(points[k].y) - points[k - 1].y);
    return sum;
  };
  bool changed = false;
  std::size_t known = 0;
  for (std::size_t i = 1; i < z.size(); ++i) {
    if (z[i] == 0 && i + 1 != z.size()) continue;
    // Fills the gap between two known points. For z 1000, 0, 0, 1600 and segments of 10, 20 and
    // 30, the total is 60 and the gaps become 1100 and 1300. The first point counts as known even
    // when its z is 0.
    if (i - known > 1) {
      const double total = length(known, i);
      for (std::size_t k = known + 1; k < i; ++k) {
        // Equal ends are copied directly, which also works when the points coincide and the length
        // is 0.
        if (z[known] == z[i]) {
          z[k] = z[i];
        } else if (total > 0) {
          const double value = z[known] + length(known, k) * (z[i] - z[known]) / total;
          z[k] = static_cast<std::int32_t>(std::lround(value));
        }
        changed = true;
      }
    }
    known = i;
  }
  if (changed) ch_SetEdgeVertices(topology, edge, static_cast<std::int32_t>(points.size()), points.data(), z.data());
}

int SeparateRoadNodes(ConversionJob& job, _chart_* chart) {
  if (!chart || !chart::model::Elements(&chart->topology).present()) return 0;
  ChTopology* topology = &chart->topology;
  std::vector<std::pair<std::int32_t, std::int32_t>> numbered;  // (number + 1, node)
  try {
    for (const std::int32_t node : chart::model::Elements(topology).nodes().liveIndicesDescending()) {
      const std::int32_t number = PolishElementNumber(topology, kChKindNode, node);
      if (number != 0) numbered.emplace_back(number, node);
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (numbered.empty()) return 0;
  // Sorting by number and then by node index puts equal numbers side by side, with the lowest
  // index as the node that survives a merge.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::int32_t> separated;
  std::size_t first = 0;
  for (std::size_t second = 1; second < numbered.size(); ++second) {
    if (numbered[second].first != numbered[first].first) {
      first = second;
      continue;
    }
    // Each later node of a run is compared with the run's first node, which is not deleted, so the
    // list can keep its stale entries.
    if (samePosition(topology, numbered[first].second, numbered[second].second)) {
      const int result = PolishMergeNode(chart, numbered[first].second, numbered[second].second);
      if (result != 0) return result;
    } else {
      separated.push_back(numbered[second].first);
    }
  }
  if (separated.empty()) return 0;
  std::sort(separated.begin(), separated.end());
  // A number was added once for every node lying apart, but it is to be counted and reported once.
  separated.erase(std::unique(separated.begin(), separated.end()), separated.end());
  ConvReport(job, ConvSeverity::kError, ConvCode::kObject,
             ConvFormat("total separated nodes: %d", static_cast<int>(separated.size())));
  for (const std::int32_t number : separated)
    ConvReport(job, ConvSeverity::kError, ConvCode::kObject, ConvFormat("separated node #%d", number - 1));
  return 0;
}
