// A chart's duplicate used to travel through the stored form: every point
// encoded twice (measured, then written) and decoded once. The copy below
// takes the tables as they are and leaves them as the reader would.

#include <cstring>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/form_tables.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_ids.h"
#include "chart/model/left_out.h"
#include "chart/model/topology_form.h"

namespace detail = chart::model::detail;

namespace {

constexpr std::uint16_t kCopiedFormVersion = 3;

class TopologyCopy {
 public:
  TopologyCopy(ChTopology* topology, const ChElementTables& from, const chart::model::LeftOut* leftOut)
      : m_topology(topology), m_from(from), m_t(*topology->tables), m_leftOut(leftOut) {}

  int run() {
    copyNodes();
    int status = CH_OK;
    for (std::int32_t i = 1; status == CH_OK && i < m_t.edges.count; ++i) status = copyEdge(i);
    for (std::int32_t i = 1; status == CH_OK && i < m_t.lines.count; ++i) status = copyLine(i);
    for (std::int32_t i = 1; status == CH_OK && i < m_t.areas.count; ++i) status = copyArea(i);
    return status;
  }

 private:
  // A deleted node keeps its slot at (0, 0), as stored.
  void copyNodes() {
    for (std::int32_t i = 1; i < m_t.nodes.count; ++i) {
      const ChNodeRecord& node = m_from.nodes.records[i];
      ChNodeRecord& to = m_t.nodes.records[i];
      to.flags = node.flags;
      if (node.flags & kChNodeLive) {
        to.x = node.x;
        to.y = node.y;
      }
    }
  }

  _xy_ nodePosition(std::int32_t node) const { return {m_t.nodes.records[node].x, m_t.nodes.records[node].y}; }

  // A 2D edge's end vertices come from its nodes, as the reader takes them;
  // storability guarantees it has both and at least two vertices.
  int copyEdge(std::int32_t index) {
    const ChEdgeRecord& from = m_from.edges.records[index];
    ChEdgeRecord& edge = m_t.edges.records[index];
    edge.flags = from.flags;
    if (!(edge.flags & kChElemLive)) return CH_OK;
    if (edge.flags & kChEdgeConnected) {
      edge.beginNode = from.beginNode;
      edge.endNode = from.endNode;
    }
    // A left-out edge keeps its slot, ends and box; its points are never read.
    if (m_leftOut && m_leftOut->edge(index)) {
      edge.box = from.box;
      return CH_OK;
    }
    const std::int32_t n = from.vertexCount;
    if (!detail::allocVertices(m_topology, edge, n)) return CH_NO_MEMORY;
    if (n > 0 && (edge.flags & kChEdge3D)) {
      std::memcpy(edge.vertices, from.vertices, static_cast<std::size_t>(n) * 12);
    } else if (n > 0) {
      edge.vertices[0] = nodePosition(edge.beginNode);
      std::memcpy(edge.vertices + 1, from.vertices + 1, static_cast<std::size_t>(n - 2) * sizeof(_xy_));
      edge.vertices[n - 1] = nodePosition(edge.endNode);
    }
    ch_UpdateEdgeExtent(m_topology, index);
    return CH_OK;
  }

  // A line's or an area's flags and, when live, its references. The reader
  // refuses a reference outside its table (edges for a line, edges or lines
  // for an area).
  template <class Record>
  int copyRefs(const Record& from, Record& to, bool area) {
    to.flags = from.flags;
    if (!(to.flags & kChElemLive) || from.refCount <= 0) return CH_OK;
    for (std::int32_t r = 0; r < from.refCount; ++r) {
      const bool toEdge = !area || (chRefBits(from.refs[r]) & kChKindEdge);
      const std::int32_t index = chRefIndex(from.refs[r]);
      if (index < 1 || index >= (toEdge ? m_t.edges.count : m_t.lines.count)) return CH_BAD_TABLES;
    }
    to.refs = detail::allocRefs(m_topology, from.refCount);
    if (!to.refs) return CH_NO_MEMORY;
    std::memcpy(to.refs, from.refs, static_cast<std::size_t>(from.refCount) * sizeof(ChElementRef));
    to.refCount = from.refCount;
    return CH_OK;
  }

  int copyLine(std::int32_t index) {
    ChLineRecord& line = m_t.lines.records[index];
    const int status = copyRefs(m_from.lines.records[index], line, false);
    if (status == CH_OK && (line.flags & kChElemLive)) ch_UpdateLineExtent(m_topology, index);
    return status;
  }

  int copyArea(std::int32_t index) { return copyRefs(m_from.areas.records[index], m_t.areas.records[index], true); }

  ChTopology* m_topology;
  const ChElementTables& m_from;
  ChElementTables& m_t;
  const chart::model::LeftOut* m_leftOut;
};

// The tables, header fields and extent the reader would set.
int copyTables(ChTopology* topology, const ChTopology& source, const chart::model::LeftOut* leftOut) {
  const ChElementTables& from = *source.tables;
  detail::FormCounts counts{};
  const std::int32_t live[4] = {from.nodes.live, from.edges.live, from.lines.live, from.areas.live};
  const std::int32_t slots[4] = {from.nodes.count, from.edges.count, from.lines.count, from.areas.count};
  for (int k = 0; k < 4; ++k) {
    if (slots[k] < 1 || static_cast<std::uint32_t>(slots[k] - 1) >= detail::kMaxFormSlots) return CH_BAD_TABLES;
    counts.live[k] = static_cast<std::uint32_t>(live[k]);
    counts.count[k] = slots[k];
  }
  const int made = detail::makeFormTables(topology, counts, kCopiedFormVersion);
  if (made != CH_OK) return made;
  int status = TopologyCopy(topology, from, leftOut).run();
  if (status == CH_OK && !detail::liveCountsAgree(*topology->tables)) status = CH_BAD_TABLES;
  if (detail::finishRead(topology, status) != CH_OK) return status;
  topology->tables->edition = from.edition == -1 ? 0 : from.edition;
  topology->flags = source.flags & ~detail::kUnstoredTopologyFlags;
  if (source.xmin == source.xmax && source.ymin == source.ymax) {
    ch_FitBorder(topology);
  } else {
    topology->xmin = source.xmin;
    topology->ymin = source.ymin;
    topology->xmax = source.xmax;
    topology->ymax = source.ymax;
    topology->width = topology->height = 0;
  }
  return CH_OK;
}

}  // namespace

int ch_CopyTopology(ChTopology* topology, ChTopology* source, const chart::model::LeftOut* leftOut) {
  if (!topology) return CH_BAD_TABLES;
  std::memset(topology, 0, sizeof(*topology));
  if (!source || !source->tables) return CH_BAD_TABLES;
  if (detail::checkStorable(*source->tables) != CH_OK) return CH_UNSTORABLE;
  // Identifier tables the block writer refuses fail before anything is made.
  const ChElementTables& from = *source->tables;
  if ((from.presence & kChHasIdAttrs) && (!from.nodes.idAttrs || !from.edges.idAttrs)) return CH_BAD_TABLES;
  topology->scratchHeap = Tool_HeapCreate(0, 0);
  topology->elementHeap = topology->scratchHeap ? Tool_HeapCreate(0, 0) : nullptr;
  if (!topology->elementHeap) {
    ch_FreeTopology(topology);
    return CH_NO_MEMORY;
  }
  const int copied = copyTables(topology, *source, leftOut);
  if (copied != CH_OK) {
    ch_FreeTopology(topology);
    return copied;
  }
  return ch_CopyElementAttrs(topology, source, leftOut);
}
