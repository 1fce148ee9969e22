#include "chart/model/detail/chart_form_codec.h"
#include "chart/model/detail/form_tables.h"
#include "chart/model/element_extent.h"
#include "chart/model/topology_form.h"

// Version 3 reader; the layout is in topology_form.h. Every count is checked
// against the bytes left before anything is allocated for it, every index
// against its table, and every point stream against its group headers.

namespace detail = chart::model::detail;
using detail::ByteReader;

namespace {

constexpr std::uint16_t kVersion = 3;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::int32_t kMaxEdgeVertices = 0x1FFFFFFC;

class V3Reader {
 public:
  V3Reader(ChTopology* topology, ByteReader& reader) : m_topology(topology), m_t(*topology->tables), m_in(reader) {}

  int read() {
    int status = readNodes();
    for (std::int32_t i = 1; status == CH_OK && i < m_t.edges.count; ++i) status = readEdge(i);
    for (std::int32_t i = 1; status == CH_OK && i < m_t.lines.count; ++i) status = readLine(i);
    for (std::int32_t i = 1; status == CH_OK && i < m_t.areas.count; ++i) status = readArea(i);
    return status;
  }

 private:
  int damaged() {
    m_in.fail();
    return CH_BAD_TABLES;
  }

  _xy_ nodePosition(std::int32_t node) const { return {m_t.nodes.records[node].x, m_t.nodes.records[node].y}; }

  int readNodes() {
    ChNodeGroup& nodes = m_t.nodes;
    for (std::int32_t i = 1; i < nodes.count; ++i) nodes.records[i].flags = m_in.u8();
    if (nodes.count > 1) {
      nodes.records[1].x = m_in.i32le();
      nodes.records[1].y = m_in.i32le();
    }
    if (nodes.count > 2) {
      detail::decodePointStream(m_in, nodePosition(1), nodes.count - 2, [&](std::int32_t i, _xy_ p) {
        nodes.records[i + 2].x = p.x;
        nodes.records[i + 2].y = p.y;
      });
    }
    return m_in.ok() ? CH_OK : damaged();
  }

  // An end node: 0 (none) or a slot of the node table.
  bool readEnd(std::int32_t& node) {
    const std::uint32_t value = detail::readVarCount(m_in);
    node = static_cast<std::int32_t>(value);
    return m_in.ok() && value < static_cast<std::uint32_t>(m_t.nodes.count);
  }

  int readEdge(std::int32_t index) {
    ChEdgeRecord& edge = m_t.edges.records[index];
    edge.flags = m_in.u16le();
    if (!m_in.ok()) return damaged();
    if (!(edge.flags & kChElemLive)) return CH_OK;
    const std::uint32_t n = detail::readVarCount(m_in);
    // Every vertex beyond the two node ends costs at least a byte.
    if (!m_in.ok() || n > static_cast<std::uint32_t>(kMaxEdgeVertices) || n > m_in.remaining() + 2) return damaged();
    if (edge.flags & kChEdgeConnected) {
      if (!readEnd(edge.beginNode) || !readEnd(edge.endNode)) return damaged();
    }
    const auto count = static_cast<std::int32_t>(n);
    if (!detail::allocVertices(m_topology, edge, count)) return CH_NO_MEMORY;
    _xy_* v = edge.vertices;
    if (edge.flags & kChEdge3D) {
      if (count >= 1) {
        v[0].x = m_in.i32le();
        v[0].y = m_in.i32le();
      }
      if (count > 1) detail::decodePointStream(m_in, v[0], count - 1, [&](std::int32_t i, _xy_ p) { v[i + 1] = p; });
      std::int32_t* depths = count > 0 ? chEdgeDepths(edge) : nullptr;
      for (std::int32_t i = 0; i < count && m_in.ok(); ++i) depths[i] = detail::readDepth(m_in);
    } else if (count >= 1) {
      // The end vertices of a 2D edge are its nodes' positions.
      v[0] = nodePosition(edge.beginNode);
      v[count - 1] = nodePosition(edge.endNode);
      if (count > 2) detail::decodePointStream(m_in, v[0], count - 2, [&](std::int32_t i, _xy_ p) { v[i + 1] = p; });
    }
    if (!m_in.ok()) return damaged();
    ch_UpdateEdgeExtent(m_topology, index);
    return CH_OK;
  }

  // A reference list of a live line or area: every index must name a slot
  // of its table (edges for a line, edges or lines for an area).
  int readRefs(std::int32_t& count, ChElementRef*& refs, bool area) {
    const std::uint32_t m = detail::readVarCount(m_in);
    if (!m_in.ok() || m > m_in.remaining() / 2) return damaged();
    if (m == 0) return CH_OK;
    refs = detail::allocRefs(m_topology, static_cast<std::int32_t>(m));
    if (!refs) return CH_NO_MEMORY;
    count = static_cast<std::int32_t>(m);
    for (std::int32_t r = 0; r < count; ++r) {
      const std::uint8_t low = m_in.u8();
      const std::uint32_t index = detail::readVarCount(m_in);
      const bool toEdge = !area || (low & kChKindEdge);
      const auto slots = static_cast<std::uint32_t>(toEdge ? m_t.edges.count : m_t.lines.count);
      if (!m_in.ok() || index < 1 || index >= slots) return damaged();
      refs[r] = chMakeRef(static_cast<std::int32_t>(index), low);
    }
    return CH_OK;
  }

  int readLine(std::int32_t index) {
    ChLineRecord& line = m_t.lines.records[index];
    line.flags = m_in.u16le();
    if (!m_in.ok()) return damaged();
    if (!(line.flags & kChElemLive)) return CH_OK;
    const int status = readRefs(line.refCount, line.refs, false);
    if (status == CH_OK) ch_UpdateLineExtent(m_topology, index);
    return status;
  }

  int readArea(std::int32_t index) {
    ChAreaRecord& area = m_t.areas.records[index];
    area.flags = m_in.u8();
    if (!m_in.ok()) return damaged();
    if (!(area.flags & kChElemLive)) return CH_OK;
    return readRefs(area.refCount, area.refs, true);
  }

  ChTopology* m_topology;
  ChElementTables& m_t;
  ByteReader& m_in;
};

}  // namespace

int ch_ReadTopologyV3(const std::uint8_t* block, std::size_t length, ChTopology* topology) {
  if (!topology || !topology->elementHeap || !block) return CH_BAD_TABLES;
  ByteReader in({block, length});
  const std::uint16_t version = in.u16le();
  if (!in.ok()) return CH_BAD_TABLES;
  if (version != kVersion) return ch_ReadTopologyV2(block, length, topology);
  if (length < kHeaderBytes) return CH_BAD_TABLES;
  in.u16le();
  detail::FormCounts counts{};
  for (int k = 0; k < 4; ++k) {
    counts.live[k] = in.u32le();
    const std::uint32_t highest = in.u32le();
    if (highest >= detail::kMaxFormSlots) return CH_BAD_TABLES;
    counts.count[k] = static_cast<std::int32_t>(highest) + 1;
  }
  const std::int32_t edition = in.i32le();
  const std::uint32_t flags = in.u32le();
  const std::int32_t xmin = in.i32le(), ymin = in.i32le(), xmax = in.i32le(), ymax = in.i32le();
  in.u32le();
  // Each slot costs at least its flags: one byte per node and area, two per
  // edge and line. A header asking for more is damaged.
  const std::uint64_t leastBytes = static_cast<std::uint64_t>(counts.count[0] - 1) +
                                   2ull * static_cast<std::uint64_t>(counts.count[1] - 1) +
                                   2ull * static_cast<std::uint64_t>(counts.count[2] - 1) +
                                   static_cast<std::uint64_t>(counts.count[3] - 1);
  if (leastBytes > in.remaining()) return CH_BAD_TABLES;
  const int made = detail::makeFormTables(topology, counts, kVersion);
  if (made != CH_OK) return made;
  int status = V3Reader(topology, in).read();
  if (status == CH_OK && !detail::liveCountsAgree(*topology->tables)) status = CH_BAD_TABLES;
  if (status != CH_OK) return detail::finishRead(topology, status);
  topology->tables->edition = edition;
  topology->flags = flags;
  if (xmin == xmax && ymin == ymax) {
    ch_FitBorder(topology);
  } else {
    topology->xmin = xmin;
    topology->ymin = ymin;
    topology->xmax = xmax;
    topology->ymax = ymax;
    topology->width = topology->height = 0;
  }
  return CH_OK;
}
