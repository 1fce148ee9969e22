/*
 * Writes single fields and flags straight into the element tables, past the editing functions.
 * Each function tests the topology, its tables and any index it is given, and returns silently
 * when one does not fit, so a caller cannot tell whether anything was written. Kinds are folded to
 * their table with tableKind where a function takes one.
 */
#include "chart/model/element_marks.h"

#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"

namespace chart::model {

namespace {

// Works on any of the four tables. The complement is computed as an int, so it is cast back to the
// field's own type: for a 16-bit field, bits 0x0004 give the mask 0xFFFB. Slot 0 is never written.
template <class Group>
void clearFlags(Group& group, std::int32_t index, std::uint16_t bits) {
  using Flags = decltype(group.records[0].flags);
  if (index >= 1 && index < group.count) group.records[index].flags &= static_cast<Flags>(~bits);
}

}  // namespace

void clearElementFlags(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t bits) {
  if (!topology || !topology->tables) return;
  ChElementTables& tables = *topology->tables;
  switch (tableKind(kind)) {
    case kChKindNode: clearFlags(tables.nodes, index, bits); break;
    case kChKindEdge: clearFlags(tables.edges, index, bits); break;
    case kChKindLine: clearFlags(tables.lines, index, bits); break;
    case kChKindArea: clearFlags(tables.areas, index, bits); break;
    default: break;
  }
}

void clearFlagsOfAll(ChTopology* topology, std::uint32_t kind, std::uint16_t bits) {
  // Without tables the count is 0 and the loop does not run, so Elements is never built on a null
  // topology.
  const std::int32_t count = topology && topology->tables ? Elements(topology).count(kind) : 0;
  for (std::int32_t index = 1; index < count; ++index) clearElementFlags(topology, kind, index, bits);
}

void setIdentifierFlag(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t flag) {
  ChElementTables* t = topology ? topology->tables : nullptr;
  // The presence bit comes first because idAttrs may be read only when the tables exist.
  if (!t || !(t->presence & kChHasIdAttrs) || index < 0) return;
  switch (tableKind(kind)) {
    case kChKindNode:
      if (index < t->nodes.count) t->nodes.idAttrs[index].flag = flag;
      break;
    case kChKindEdge:
      if (index < t->edges.count) t->edges.idAttrs[index].flag = flag;
      break;
    default: break;
  }
}

void setVertexDepth(ChTopology* topology, std::int32_t edge, std::int32_t vertex, std::int32_t depth) {
  if (!topology || !topology->tables || edge < 1 || edge >= topology->tables->edges.count) return;
  ChEdgeRecord& record = topology->tables->edges.records[edge];
  // The 3D flag must be tested before chEdgeDepths, since a 2D edge has no depths to write.
  if (!(record.flags & kChEdge3D) || !record.vertices || vertex < 0 || vertex >= record.vertexCount) return;
  chEdgeDepths(record)[vertex] = depth;
}

void turnEdgeRing(ChTopology* topology, std::int32_t area, std::int32_t k) {
  if (!topology || !topology->tables || area < 1 || area >= topology->tables->areas.count) return;
  ChElementTables& t = *topology->tables;
  ChAreaRecord& record = t.areas.records[area];
  // A ring without the edge bit refers to a line and is left alone; turnLine handles those.
  if (k < 0 || k >= record.refCount || !record.refs || !(record.refs[k] & kChKindEdge)) return;
  const std::int32_t edge = chRefIndex(record.refs[k]);
  if (edge < 1 || edge >= t.edges.count) return;
  // Both changes are toggles, so a second call restores the first state. The reference belongs to
  // this area alone, but the flag lies in the edge's record and is seen by its other users too.
  // The vertices are not reordered.
  record.refs[k] ^= kChRefReversed;
  t.edges.records[edge].flags ^= kChElemOrientation;
}

void turnLine(ChTopology* topology, std::int32_t line) {
  if (!topology || !topology->tables || line < 1 || line >= topology->tables->lines.count) return;
  ChLineRecord& record = topology->tables->lines.records[line];
  // Reversed in place: the line keeps the same edges, so their user lists need no change.
  ch_ReverseEdgeRefs(record.refCount, record.refs);
  record.flags ^= kChElemOrientation;
}

void setModifications(ChTopology* topology, std::uint32_t value) {
  if (topology && topology->tables) topology->tables->modifications = value;
}

void setTablesEdition(ChTopology* topology, std::int32_t edition) {
  if (topology && topology->tables) topology->tables->edition = edition;
}

void setLastUpdate(ChTopology* topology, std::uint16_t update) {
  if (topology && topology->tables) topology->tables->lastUpdate = update;
}

// The offsets are subtracted: with dx 100, a node at x 250 moves to 150 and a box from 200 to 300
// becomes 100 to 200. Calling it twice shifts twice.
void shiftElementsBack(ChTopology* topology, std::int32_t dx, std::int32_t dy) {
  if (!topology || !topology->tables) return;
  ChElementTables& t = *topology->tables;
  const auto shiftBox = [&](ChExtent& box) {
    box.xmin -= dx;
    box.xmax -= dx;
    box.ymin -= dy;
    box.ymax -= dy;
  };
  for (std::int32_t i = t.nodes.count - 1; i >= 1; --i) {
    ChNodeRecord& node = t.nodes.records[i];
    if (!(node.flags & kChNodeLive)) continue;
    node.x -= dx;
    node.y -= dy;
  }
  for (std::int32_t i = t.edges.count - 1; i >= 1; --i) {
    ChEdgeRecord& edge = t.edges.records[i];
    if (!(edge.flags & kChElemLive)) continue;
    // Only x and y move; the depths of a 3D edge stay.
    for (std::int32_t v = 0; v < edge.vertexCount; ++v) {
      edge.vertices[v].x -= dx;
      edge.vertices[v].y -= dy;
    }
    shiftBox(edge.box);
  }
  // A line names its edges by index and has no coordinates of its own, so only its box needs the
  // shift.
  for (std::int32_t i = t.lines.count - 1; i >= 1; --i) {
    ChLineRecord& line = t.lines.records[i];
    if (line.flags & kChElemLive) shiftBox(line.box);
  }
}

}  // namespace chart::model
