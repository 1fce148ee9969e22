/*
 * Works out what a copy may leave empty for a set of rows. leftOutWith marks the given live rows
 * and follows their geometry downwards, from areas through lines and edges to nodes, collecting
 * marks and slot lists in Reached. keepOnlyWholeUsers then clears the mark of each element that
 * something else still uses, and blocksOnlyOf does the like for attribute blocks. The order
 * matters: the row marks must be complete before users are compared with them, and the slot lists
 * drive the clearing.
 */
#include "chart/model/left_out.h"

#include "chart/model/detail/element_rows.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"

namespace chart::model {

namespace {

using Marks = std::vector<std::uint8_t>;

// The elements the left-out rows reach: marks by slot, and the slots in the
// order first reached.
struct Reached {
  // Each mark vector is as long as its table and starts at zero, so a slot number indexes it
  // directly.
  explicit Reached(const ChElementTables& t)
      : nodes(static_cast<std::size_t>(t.nodes.count)),
        edges(static_cast<std::size_t>(t.edges.count)),
        lines(static_cast<std::size_t>(t.lines.count)),
        areas(static_cast<std::size_t>(t.areas.count)) {}
  Marks nodes, edges, lines, areas;
  std::vector<std::int32_t> nodeList, edgeList, lineList, areaList;
};

// True only the first time a slot is met, so an element shared by several rows is listed once and
// its parts are walked once. Slot 0, negative numbers and slots past the table are refused.
bool markNew(Marks& marks, std::vector<std::int32_t>& list, std::int32_t index) {
  if (index < 1 || static_cast<std::size_t>(index) >= marks.size() || marks[static_cast<std::size_t>(index)]) return false;
  marks[static_cast<std::size_t>(index)] = 1;
  list.push_back(index);
  return true;
}

void reachNode(const ChElementTables& t, std::int32_t node, Reached& r) {
  if (node < t.nodes.count && (t.nodes.records[node].flags & kChNodeLive)) markNew(r.nodes, r.nodeList, node);
}

void reachEdge(const ChElementTables& t, std::int32_t edge, Reached& r) {
  if (edge >= t.edges.count || !(t.edges.records[edge].flags & kChElemLive) || !markNew(r.edges, r.edgeList, edge))
    return;
  const ChEdgeRecord& record = t.edges.records[edge];
  // An edge that is not connected stays marked itself, but its node fields are not followed.
  if (!(record.flags & kChEdgeConnected)) return;
  reachNode(t, record.beginNode, r);
  reachNode(t, record.endNode, r);
}

void reachLine(const ChElementTables& t, std::int32_t line, Reached& r) {
  if (line >= t.lines.count || !(t.lines.records[line].flags & kChElemLive) || !markNew(r.lines, r.lineList, line))
    return;
  const ChLineRecord& record = t.lines.records[line];
  for (std::int32_t k = 0; k < record.refCount; ++k) reachEdge(t, chRefIndex(record.refs[k]), r);
}

void reachArea(const ChElementTables& t, std::int32_t area, Reached& r) {
  if (area >= t.areas.count || !(t.areas.records[area].flags & kChElemLive) || !markNew(r.areas, r.areaList, area))
    return;
  const ChAreaRecord& record = t.areas.records[area];
  for (std::int32_t k = 0; k < record.refCount; ++k) {
    const ChElementRef ring = record.refs[k];
    // A ring of an area is either a single edge or a line, told apart by the kind bit in the
    // reference.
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

bool marked(const Marks& marks, std::uint32_t index) { return index < marks.size() && marks[index] != 0; }

// Every feature user a left-out row, every element user one of those left out.
template <class ElementUserLeft>
bool allUsersLeftOut(const ChCrossRef& users, const Marks& rows, ElementUserLeft elementUserLeft) {
  // One user outside the set is enough to answer false; an element with no users at all passes.
  for (std::int32_t u = 0; u < users.featureUserCount; ++u)
    if (!marked(rows, users.featureUsers[u])) return false;
  for (std::int32_t u = 0; u < users.elementUserCount; ++u)
    if (!elementUserLeft(users.elementUsers[u])) return false;
  return true;
}

// Of the slots reached, those whose users are all left out, in the order
// areas, lines, edges, nodes: each kind's users are of the kinds before it.
void keepOnlyWholeUsers(const ChElementTables& t, const Marks& rows, Reached& r) {
  // Areas are judged by feature users alone. The inner loop ends as soon as the mark is cleared.
  for (const std::int32_t area : r.areaList) {
    const ChAreaCrossRef& users = t.areas.crossRefs[area];
    for (std::int32_t u = 0; u < users.featureUserCount && r.areas[static_cast<std::size_t>(area)]; ++u)
      if (!marked(rows, users.featureUsers[u])) r.areas[static_cast<std::size_t>(area)] = 0;
  }
  // Reads area marks that are already final. Say area 3 is used by a left-out row and a kept one:
  // its mark goes to 0 above, so a line listing area 3 as a user loses its mark here, then that
  // line's edges, then their nodes.
  for (const std::int32_t line : r.lineList) {
    if (!allUsersLeftOut(t.lines.crossRefs[line], rows, [&](std::uint32_t area) { return marked(r.areas, area); }))
      r.lines[static_cast<std::size_t>(line)] = 0;
  }
  for (const std::int32_t edge : r.edgeList) {
    // An edge's users may be lines or areas, so each entry carries its kind; the users of lines
    // and nodes are read as plain slot numbers.
    const auto userLeft = [&](std::uint32_t user) {
      const auto index = static_cast<std::uint32_t>(chRefIndex(user));
      return (user & kChKindArea) ? marked(r.areas, index) : marked(r.lines, index);
    };
    if (!allUsersLeftOut(t.edges.crossRefs[edge], rows, userLeft)) r.edges[static_cast<std::size_t>(edge)] = 0;
  }
  for (const std::int32_t node : r.nodeList) {
    if (!allUsersLeftOut(t.nodes.crossRefs[node], rows, [&](std::uint32_t edge) { return marked(r.edges, edge); }))
      r.nodes[static_cast<std::size_t>(node)] = 0;
  }
}

// The blocks only left-out rows use, by one pass over the rows' blocks.
Marks blocksOnlyOf(const ChFeatureTable& table, const Marks& rows) {
  Marks used(static_cast<std::size_t>(table.blockCount)), onlyLeftOut(used.size());
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    const ChFeature& record = table.records[row];
    // The block's number comes from pointer subtraction, so a block outside the table's array has
    // to be passed over first.
    if (!(record.flags & kChFeatureLive) || !record.block || record.block < table.blocks ||
        record.block >= table.blocks + table.blockCount)
      continue;
    const auto block = static_cast<std::size_t>(record.block - table.blocks);
    const bool leftOut = rows[static_cast<std::size_t>(row)] != 0;
    // The first user decides, and one kept row clears the mark for good, because used then stops a
    // later left-out row from setting it again. Rows left out, kept, left out give 1, 0, 0.
    onlyLeftOut[block] = leftOut && (!used[block] || onlyLeftOut[block]);
    used[block] = 1;
  }
  return onlyLeftOut;
}

bool hasLongEdge(const ChElementTables& t, const Reached& r, std::int32_t longestEdge) {
  for (const std::int32_t edge : r.edgeList) {
    const ChEdgeRecord& record = t.edges.records[edge];
    // edgeList still names edges whose marks were cleared, so the mark is tested again. An edge of
    // exactly longestEdge vertices is accepted.
    if (r.edges[static_cast<std::size_t>(edge)] && (record.flags & kChEdgeConnected) && record.vertexCount > longestEdge)
      return true;
  }
  return false;
}

// All four lists are needed, since keepOnlyWholeUsers indexes them without further tests.
bool hasUserLists(const ChElementTables& t) {
  return (t.presence & kChHasCrossRefs) && t.nodes.crossRefs && t.edges.crossRefs && t.lines.crossRefs &&
         t.areas.crossRefs;
}

}  // namespace

LeftOut leftOutWith(const _chart_& chart, const std::vector<std::int32_t>& rows, std::int32_t longestEdge) {
  const ChFeatureTable* table = chart.featureTable;
  const ChElementTables* tables = chart.topology.tables;
  if (rows.empty() || !table || !tables || !hasUserLists(*tables)) return {};
  const ChElementTables& t = *tables;
  LeftOut out;
  out.rows.assign(static_cast<std::size_t>(table->rowCount), 0);
  Reached reached(t);
  bool any = false;
  for (const std::int32_t row : rows) {
    // Dead or out-of-range rows are skipped. A row given twice does no harm: its marks are already
    // set.
    if (row < 0 || row >= table->rowCount || !(table->records[row].flags & kChFeatureLive)) continue;
    out.rows[static_cast<std::size_t>(row)] = 1;
    reachGeometry(t, table->records[row], reached);
    any = true;
  }
  // An empty LeftOut is returned rather than out, whose rows vector already has its full size and
  // would make empty() answer false.
  if (!any) return {};
  keepOnlyWholeUsers(t, out.rows, reached);
  if (hasLongEdge(t, reached, longestEdge)) return {};
  // The marks are moved out only now, as both steps above still read them.
  out.nodes = std::move(reached.nodes);
  out.edges = std::move(reached.edges);
  out.lines = std::move(reached.lines);
  out.areas = std::move(reached.areas);
  out.blocks = blocksOnlyOf(*table, out.rows);
  return out;
}

}  // namespace chart::model
