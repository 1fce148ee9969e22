/*
 * Copies edges, lines and areas, giving the index of the copy, or 0 when the source is not live or
 * a step fails. An area has its rings copied, a line its edges and an edge its end nodes, and the
 * new element is then built over the results. The same mask is passed down; where it does not ask
 * for a part to be copied, the new element refers to the source's own part.
 */
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/list_copy.h"
#include "chart/model/ring_status.h"
#include "chart/model/topology_edit.h"
#include "chart/model/vertex_block.h"

using chart::model::isLiveElement;

namespace {

_xy_ positionOfNode(const ChTopology* topology, std::int32_t node) {
  const ChNodeRecord& record = topology->tables->nodes.records[node];
  return {record.x, record.y};
}

// A copy of a closed ring keeps its orientation; an element that is not a
// closed ring (even an unchecked one, which the closed-ring test lets pass)
// is not marked closed.
bool closedRingToCopy(std::uint16_t flags) { return (flags & kChElemClosedRing) && ch_IsClosedRingFlags(flags); }

// New connected nodes at the positions of the edge's end nodes (0 stays a free end).
bool copyEndNodes(ChTopology* topology, std::int32_t& begin, std::int32_t& end) {
  // Creation overwrites begin, so the old index is kept for the test on end. With begin and end
  // both 7 and a new node 12, both become 12 and the copy still starts and ends at one node.
  const std::int32_t oldBegin = begin;
  if (begin != 0 && ch_CreateConnectedNode(topology, &begin, positionOfNode(topology, oldBegin)) != CH_OK) return false;
  if (end == 0) return true;
  if (end == oldBegin) {
    end = begin;
    return true;
  }
  return ch_CreateConnectedNode(topology, &end, positionOfNode(topology, end)) == CH_OK;
}

}  // namespace

std::int32_t ch_DuplicateEdge(ChTopology* topology, std::int32_t edge, std::uint32_t mask) {
  if (!isLiveElement(topology, kChKindEdge, edge)) return 0;
  // A copy of the record, not a reference, because it is still read after the creation calls.
  const ChEdgeRecord source = topology->tables->edges.records[edge];
  const bool is3D = source.flags & kChEdge3D;
  std::int32_t copy = 0;
  // Creation may grow the edge table, but the source's vertex block stays where it is.
  const std::int32_t* z = is3D && source.vertices ? chEdgeDepths(source) : nullptr;
  // A point set has no end nodes, so all its vertices are passed on and the mask plays no part.
  if (is3D && !(source.flags & kChEdgeConnected)) {
    if (ch_CreateEdge3D(topology, &copy, source.vertexCount, source.vertices, z) != CH_OK) return 0;
    return copy;
  }
  std::int32_t begin = source.beginNode, end = source.endNode;
  if ((mask & kChCopyNodes) && !copyEndNodes(topology, begin, end)) return 0;
  // ch_CreateEdge adds the node positions itself, so only the points between them are passed,
  // while z covers the ends too: 5 vertices between two nodes give 3 points and 5 z values.
  const auto inner = chart::model::detail::innerVertices(source.beginNode, source.endNode, source.vertices,
                                                         source.vertexCount);
  if (ch_CreateEdge(topology, &copy, begin, end, inner.count, inner.points, z) != CH_OK) return 0;
  if (closedRingToCopy(source.flags) &&
      ch_SetEdgeClosed(topology, copy, source.flags & kChElemOrientation) != CH_OK)
    return 0;
  return copy;
}

std::int32_t ch_DuplicateLine(ChTopology* topology, std::int32_t line, std::uint32_t mask) {
  if (!isLiveElement(topology, kChKindLine, line)) return 0;
  const ChLineRecord& source = topology->tables->lines.records[line];
  // Read now because it is needed after ch_CreateLine, when the reference into the line table may
  // no longer hold.
  const std::uint16_t flags = source.flags;
  chart::model::detail::ListCopy refs(topology, source.refs, source.refCount);
  if (!refs.ok()) return 0;
  chart::model::detail::ScratchArray<ChElementRef> copied(topology, refs.count());
  if (!copied.ok()) return 0;
  for (std::int32_t i = 0; i < refs.count(); ++i) {
    copied[i] = refs[i];
    if (!(mask & kChCopyEdges)) continue;
    const std::int32_t edge = ch_DuplicateEdge(topology, chRefIndex(refs[i]), mask);
    if (edge == 0) return 0;
    // Only the index changes; the low byte stays. Reference 0x510 (edge 5) becomes 0x910 when the
    // copy is edge 9.
    copied[i] = chMakeRef(edge, chRefBits(refs[i]));
  }
  std::int32_t copy = 0;
  if (ch_CreateLine(topology, &copy, refs.count(), copied.data()) != CH_OK) return 0;
  if (closedRingToCopy(flags) && ch_SetLineClosed(topology, copy, flags & kChElemOrientation) != CH_OK) return 0;
  return copy;
}

std::int32_t ch_DuplicateArea(ChTopology* topology, std::int32_t area, std::uint32_t mask) {
  if (!isLiveElement(topology, kChKindArea, area)) return 0;
  const ChAreaRecord& source = topology->tables->areas.records[area];
  chart::model::detail::ListCopy rings(topology, source.refs, source.refCount);
  if (!rings.ok()) return 0;
  chart::model::detail::ScratchArray<ChElementRef> copied(topology, rings.count());
  if (!copied.ok()) return 0;
  for (std::int32_t i = 0; i < rings.count(); ++i) {
    const ChElementRef ring = rings[i];
    copied[i] = ring;
    if (!(mask & kChCopyRings)) continue;
    std::int32_t element = chRefIndex(ring);
    if (ring & kChKindEdge) {
      // A ring that is a single edge is copied only when the mask has both kChCopyRings and
      // kChCopyEdges; otherwise the new area shares it.
      if (mask & kChCopyEdges) element = ch_DuplicateEdge(topology, element, mask);
    } else {
      // A line ring is copied on kChCopyRings alone; the mask then decides inside whether its
      // edges are copied too.
      element = ch_DuplicateLine(topology, element, mask);
    }
    if (element == 0) return 0;
    copied[i] = chMakeRef(element, chRefBits(ring));
  }
  std::int32_t copy = 0;
  if (ch_CreateArea(topology, &copy, rings.count(), copied.data()) != CH_OK) return 0;
  return copy;
}
