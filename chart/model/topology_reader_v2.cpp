#include "chart/model/detail/chart_form_codec.h"
#include "chart/model/detail/form_tables.h"
#include "chart/model/element_extent.h"
#include "chart/model/topology_form.h"

// Version 2 of the stored chart form, little-endian:
//   0   u16  version 2
//   4   u32  live nodes, 8 node count (slot 0 included); 12/16 edges,
//            20/24 lines, 28/32 areas (live, count)
//   36  i32  edition
//   64  i32  width, height, xmin, ymin, xmax, ymax (not used: the extent is fitted)
//   88  body: node flags and positions as in version 3; per edge slot one
//       flag byte (sign-extended) and u24 vertex count, then for a live 3D
//       edge vertex 0, a point stream and 3-byte depths (i16 hundreds, i8
//       remainder), for a live 2D edge u24 begin, u24 end and a point stream
//       of its inner points; per line slot u16 old flags and u24 reference
//       count, then 4 bytes per reference (u8 old usage, u24 edge index); per
//       area slot u8 old flags and u24 ring count, then 4 bytes per reference.

namespace detail = chart::model::detail;
using detail::ByteReader;

namespace {

constexpr std::uint16_t kVersion = 2;
constexpr std::size_t kHeaderBytes = 88;
constexpr std::size_t kCountsOffset = 4;
constexpr std::size_t kEditionOffset = 36;

class V2Reader {
 public:
  V2Reader(ChTopology* topology, ByteReader& reader) : m_topology(topology), m_t(*topology->tables), m_in(reader) {}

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

  int readEdge(std::int32_t index) {
    ChEdgeRecord& edge = m_t.edges.records[index];
    const auto flagByte = static_cast<std::int8_t>(m_in.u8());
    edge.flags = static_cast<std::uint16_t>(static_cast<std::int16_t>(flagByte));
    const std::uint32_t n = m_in.u24le();
    if (!m_in.ok()) return damaged();
    if (!(edge.flags & kChElemLive)) return CH_OK;
    if (n > m_in.remaining() + 2) return damaged();
    const auto count = static_cast<std::int32_t>(n);
    if (!(edge.flags & kChEdge3D)) {
      const std::uint32_t begin = m_in.u24le();
      const std::uint32_t end = m_in.u24le();
      const auto nodeSlots = static_cast<std::uint32_t>(m_t.nodes.count);
      if (!m_in.ok() || begin >= nodeSlots || end >= nodeSlots) return damaged();
      edge.beginNode = static_cast<std::int32_t>(begin);
      edge.endNode = static_cast<std::int32_t>(end);
    }
    if (!detail::allocVertices(m_topology, edge, count)) return CH_NO_MEMORY;
    _xy_* v = edge.vertices;
    if (edge.flags & kChEdge3D) {
      if (count >= 1) {
        v[0].x = m_in.i32le();
        v[0].y = m_in.i32le();
      }
      if (count > 1) detail::decodePointStream(m_in, v[0], count - 1, [&](std::int32_t i, _xy_ p) { v[i + 1] = p; });
      std::int32_t* depths = count > 0 ? chEdgeDepths(edge) : nullptr;
      for (std::int32_t i = 0; i < count && m_in.ok(); ++i) {
        const auto hundreds = static_cast<std::int16_t>(m_in.u16le());
        const auto remainder = static_cast<std::int8_t>(m_in.u8());
        depths[i] = 100 * hundreds + remainder;
      }
    } else if (count >= 1) {
      v[0] = nodePosition(edge.beginNode);
      v[count - 1] = nodePosition(edge.endNode);
      if (count > 2) detail::decodePointStream(m_in, v[0], count - 2, [&](std::int32_t i, _xy_ p) { v[i + 1] = p; });
    }
    if (!m_in.ok()) return damaged();
    ch_UpdateEdgeExtent(m_topology, index);
    return CH_OK;
  }

  // m references of 4 bytes: old usage bits and a u24 index into slots.
  int readRefs(std::uint32_t m, std::int32_t& count, ChElementRef*& refs, std::uint32_t (*usage)(std::uint8_t),
               std::int32_t slots) {
    if (m == 0) return CH_OK;
    if (m > m_in.remaining() / 4) return damaged();
    refs = detail::allocRefs(m_topology, static_cast<std::int32_t>(m));
    if (!refs) return CH_NO_MEMORY;
    count = static_cast<std::int32_t>(m);
    for (std::int32_t r = 0; r < count; ++r) {
      const std::uint8_t old = m_in.u8();
      const std::uint32_t index = m_in.u24le();
      if (!m_in.ok() || index < 1 || index >= static_cast<std::uint32_t>(slots)) return damaged();
      refs[r] = chMakeRef(static_cast<std::int32_t>(index), usage(old));
    }
    return CH_OK;
  }

  int readLine(std::int32_t index) {
    ChLineRecord& line = m_t.lines.records[index];
    line.flags = detail::lineFlagsFromOld(m_in.u16le());
    const std::uint32_t m = m_in.u24le();
    if (!m_in.ok()) return damaged();
    if (!(line.flags & kChElemLive)) return CH_OK;
    const int status = readRefs(m, line.refCount, line.refs, detail::lineUsageFromOld, m_t.edges.count);
    if (status == CH_OK) ch_UpdateLineExtent(m_topology, index);
    return status;
  }

  int readArea(std::int32_t index) {
    ChAreaRecord& area = m_t.areas.records[index];
    area.flags = detail::areaFlagsFromOld(m_in.u8());
    const std::uint32_t m = m_in.u24le();
    if (!m_in.ok()) return damaged();
    if (!(area.flags & kChElemLive)) return CH_OK;
    // The old layout has no edge rings: every ring is a line.
    return readRefs(m, area.refCount, area.refs, detail::areaUsageFromOld, m_t.lines.count);
  }

  ChTopology* m_topology;
  ChElementTables& m_t;
  ByteReader& m_in;
};

}  // namespace

int ch_ReadTopologyV2(const std::uint8_t* block, std::size_t length, ChTopology* topology) {
  if (!topology || !topology->elementHeap || !block) return CH_BAD_TABLES;
  ByteReader in({block, length});
  const std::uint16_t version = in.u16le();
  if (!in.ok()) return CH_BAD_TABLES;
  if (version != kVersion) return ch_ReadTopologyV1(block, length, topology);
  if (length < kHeaderBytes) return CH_BAD_TABLES;
  in.seek(kCountsOffset);
  detail::FormCounts counts{};
  for (int k = 0; k < 4; ++k) {
    counts.live[k] = in.u32le();
    const std::uint32_t count = in.u32le();
    if (count < 1 || count > detail::kMaxFormSlots) return CH_BAD_TABLES;
    counts.count[k] = static_cast<std::int32_t>(count);
  }
  in.seek(kEditionOffset);
  const std::int32_t edition = in.i32le();
  in.seek(kHeaderBytes);
  // Each slot costs at least its fixed fields: a node 1 byte, an edge 4, a line 5, an area 4.
  const std::uint64_t leastBytes = static_cast<std::uint64_t>(counts.count[0] - 1) +
                                   4ull * static_cast<std::uint64_t>(counts.count[1] - 1) +
                                   5ull * static_cast<std::uint64_t>(counts.count[2] - 1) +
                                   4ull * static_cast<std::uint64_t>(counts.count[3] - 1);
  if (!in.ok() || leastBytes > in.remaining()) return CH_BAD_TABLES;
  const int made = detail::makeFormTables(topology, counts, kVersion);
  if (made != CH_OK) return made;
  int status = V2Reader(topology, in).read();
  if (status == CH_OK && !detail::liveCountsAgree(*topology->tables)) status = CH_BAD_TABLES;
  if (status != CH_OK) return detail::finishRead(topology, status);
  topology->tables->edition = edition;
  topology->tables->modifications = 1;
  topology->flags = 0;
  ch_FitBorder(topology);
  return CH_OK;
}
