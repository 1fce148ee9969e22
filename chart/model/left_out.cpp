#include "chart/model/left_out.h"

#include "chart/model/detail/element_rows.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"

namespace chart::model {

namespace {

// The elements reached from a set of rows, by slot.
struct Reached {
  explicit Reached(const ChElementTables& t)
      : nodes(static_cast<std::size_t>(t.nodes.count)),
        edges(static_cast<std::size_t>(t.edges.count)),
        lines(static_cast<std::size_t>(t.lines.count)),
        areas(static_cast<std::size_t>(t.areas.count)) {}
  std::vector<bool> nodes, edges, lines, areas;
};

bool markNew(std::vector<bool>& marks, std::int32_t index) {
  if (index < 1 || static_cast<std::size_t>(index) >= marks.size() || marks[static_cast<std::size_t>(index)]) return false;
  marks[static_cast<std::size_t>(index)] = true;
  return true;
}

void reachNode(const ChElementTables& t, std::int32_t node, Reached& r) {
  if (node < t.nodes.count && (t.nodes.records[node].flags & kChNodeLive)) markNew(r.nodes, node);
}

void reachEdge(const ChElementTables& t, std::int32_t edge, Reached& r) {
  if (edge >= t.edges.count || !(t.edges.records[edge].flags & kChElemLive) || !markNew(r.edges, edge)) return;
  const ChEdgeRecord& record = t.edges.records[edge];
  if (!(record.flags & kChEdgeConnected)) return;
  reachNode(t, record.beginNode, r);
  reachNode(t, record.endNode, r);
}

void reachLine(const ChElementTables& t, std::int32_t line, Reached& r) {
  if (line >= t.lines.count || !(t.lines.records[line].flags & kChElemLive) || !markNew(r.lines, line)) return;
  const ChLineRecord& record = t.lines.records[line];
  for (std::int32_t k = 0; k < record.refCount; ++k) reachEdge(t, chRefIndex(record.refs[k]), r);
}

void reachArea(const ChElementTables& t, std::int32_t area, Reached& r) {
  if (area >= t.areas.count || !(t.areas.records[area].flags & kChElemLive) || !markNew(r.areas, area)) return;
  const ChAreaRecord& record = t.areas.records[area];
  for (std::int32_t k = 0; k < record.refCount; ++k) {
    const ChElementRef ring = record.refs[k];
    if (ring & kChKindEdge) reachEdge(t, chRefIndex(ring), r);
    else reachLine(t, chRefIndex(ring), r);
  }
}

void reachGeometry(const ChElementTables& t, const ChFeature& record, Reached& r) {
  if (!ch_FeatureHasGeometry(&record)) return;
  const std::int32_t index = chRefIndex(record.geomRef);
  switch (tableKind(record.geomRef)) {
    case kChKindNode: reachNode(t, index, r); break;
    case kChKindEdge: reachEdge(t, index, r); break;
    case kChKindLine: reachLine(t, index, r); break;
    case kChKindArea: reachArea(t, index, r); break;
    default: break;
  }
}

std::vector<bool> onlyIn(const std::vector<bool>& gone, const std::vector<bool>& kept) {
  std::vector<bool> only(gone.size());
  for (std::size_t i = 0; i < gone.size(); ++i) only[i] = gone[i] && !kept[i];
  return only;
}

bool hasLongEdge(const ChElementTables& t, const std::vector<bool>& edges, std::int32_t longestEdge) {
  for (std::int32_t edge = 1; edge < t.edges.count; ++edge) {
    const ChEdgeRecord& record = t.edges.records[edge];
    if (edges[static_cast<std::size_t>(edge)] && (record.flags & kChEdgeConnected) && record.vertexCount > longestEdge)
      return true;
  }
  return false;
}

}  // namespace

LeftOut leftOutWith(const _chart_& chart, const std::vector<std::int32_t>& rows, std::int32_t longestEdge) {
  const ChFeatureTable* table = chart.featureTable;
  const ChElementTables* tables = chart.topology.tables;
  if (rows.empty() || !table || !tables) return {};
  const ChElementTables& t = *tables;
  LeftOut out;
  out.rows.assign(static_cast<std::size_t>(table->rowCount), false);
  bool any = false;
  for (const std::int32_t row : rows) {
    if (row < 0 || row >= table->rowCount || !(table->records[row].flags & kChFeatureLive)) continue;
    out.rows[static_cast<std::size_t>(row)] = any = true;
  }
  if (!any) return {};
  Reached gone(t), kept(t);
  std::vector<bool> goneBlocks(static_cast<std::size_t>(table->blockCount)), keptBlocks(goneBlocks.size());
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    if (!(record.flags & kChFeatureLive)) continue;
    const bool leftOut = out.rows[static_cast<std::size_t>(row)];
    reachGeometry(t, record, leftOut ? gone : kept);
    if (record.block && record.block >= table->blocks && record.block < table->blocks + table->blockCount)
      (leftOut ? goneBlocks : keptBlocks)[static_cast<std::size_t>(record.block - table->blocks)] = true;
  }
  out.nodes = onlyIn(gone.nodes, kept.nodes);
  out.edges = onlyIn(gone.edges, kept.edges);
  out.lines = onlyIn(gone.lines, kept.lines);
  out.areas = onlyIn(gone.areas, kept.areas);
  out.blocks = onlyIn(goneBlocks, keptBlocks);
  if (hasLongEdge(t, out.edges, longestEdge)) return {};
  return out;
}

}  // namespace chart::model
