#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/form_reader.h"
#include "chart/model/detail/form_tables.h"
#include "chart/model/element_extent.h"
#include "chart/model/topology_form.h"

// Version 1 of the stored chart form: whole tables, slot 0 included.
//   0   u16  version 1
//   4   u32  live nodes, 8 node count; 12/16 edges; 20/24 lines; 28/32 areas
//   60  node table, 10 bytes a slot: u8 flags, 1 byte, i32 x, i32 y
//       edge table, 34 bytes: u16 flags, 16 bytes (a box), u32 begin, u32 end,
//         u32 vertex count (low 24 bits of each used), 4 bytes
//       vertex data of each live edge: its points (8 bytes each), then for a
//         3D edge its i32 depths
//       line table, 26 bytes: u16 old flags, 16 bytes, u32 reference count, 4 bytes
//       line references of each live line, 5 bytes each: u8 old usage, u32 edge index
//       area table, 10 bytes: u8 old flags, 1 byte, u32 ring count, 4 bytes
//       area references of each live area, 5 bytes each: u8 old usage, u32 index

namespace detail = chart::model::detail;
using detail::ByteReader;

namespace {

constexpr std::uint16_t kV1Version = 1;
constexpr std::size_t kV1HeaderBytes = 60;
constexpr std::uint64_t kNodeBytes = 10, kEdgeBytes = 34, kLineBytes = 26, kAreaBytes = 10;
constexpr std::size_t kV1IndexBytes = 4;  // a reference: u8 old usage, u32 index
constexpr std::uint32_t kLow24 = 0xFFFFFF;

// The counts the tables announce, kept by slot until their data are read.
// A record takes its count only together with the data behind it, so a
// half-read table never claims data it does not have.
class PendingCounts {
 public:
  explicit PendingCounts(ChTopology* topology) : m_topology(topology) {}
  ~PendingCounts() {
    if (m_counts) Tool_HeapFree(m_topology->scratchHeap, m_counts);
  }
  PendingCounts(const PendingCounts&) = delete;
  PendingCounts& operator=(const PendingCounts&) = delete;
  bool start(std::int32_t slots) {
    m_counts = static_cast<std::uint32_t*>(
        Tool_HeapCalloc(m_topology->scratchHeap, static_cast<std::size_t>(slots), sizeof(std::uint32_t)));
    return m_counts != nullptr;
  }
  void push(std::int32_t slot, std::uint32_t count) { m_counts[slot] = count; }
  std::uint32_t take(std::int32_t slot) const { return m_counts[slot]; }

 private:
  ChTopology* m_topology;
  std::uint32_t* m_counts = nullptr;
};

class V1Reader : public detail::FormReader {
 public:
  V1Reader(ChTopology* topology, ByteReader& reader) : FormReader(topology, reader) {}

  int read() {
    // The scratch lists of pending counts come first: without them nothing is read.
    if (!startCounts()) return CH_NO_MEMORY;
    int status = readNodeTable();
    if (status == CH_OK) status = readEdgeTable();
    for (std::int32_t i = 1; status == CH_OK && i < m_t.edges.count; ++i) status = readVertices(i);
    if (status == CH_OK) status = readLineTable();
    for (std::int32_t i = 1; status == CH_OK && i < m_t.lines.count; ++i) status = readLineRefs(i);
    if (status == CH_OK) status = readAreaTable();
    for (std::int32_t i = 1; status == CH_OK && i < m_t.areas.count; ++i) status = readAreaRefs(i);
    return status;
  }

 private:
  bool startCounts() {
    return m_vertexCounts.start(m_t.edges.count) && m_lineRefCounts.start(m_t.lines.count) &&
           m_areaRefCounts.start(m_t.areas.count);
  }

  int readNodeTable() {
    for (std::int32_t i = 0; i < m_t.nodes.count; ++i) {
      const std::uint8_t flags = m_in.u8();
      m_in.skip(1);
      const std::int32_t x = m_in.i32le();
      const std::int32_t y = m_in.i32le();
      if (i > 0) m_t.nodes.records[i] = ChNodeRecord{flags, x, y};
    }
    return m_in.ok() ? CH_OK : damaged();
  }

  // Flags, ends and vertex count; the points follow in the vertex data.
  int readEdgeTable() {
    const auto nodeSlots = static_cast<std::uint32_t>(m_t.nodes.count);
    for (std::int32_t i = 0; i < m_t.edges.count; ++i) {
      const std::uint16_t flags = m_in.u16le();
      m_in.skip(16);
      const std::uint32_t begin = m_in.u32le() & kLow24;
      const std::uint32_t end = m_in.u32le() & kLow24;
      const std::uint32_t count = m_in.u32le() & kLow24;
      m_in.skip(4);
      if (!m_in.ok()) return damaged();
      if (i == 0) continue;
      ChEdgeRecord& edge = m_t.edges.records[i];
      edge.flags = flags;
      if (!(flags & kChElemLive)) continue;
      if (begin >= nodeSlots || end >= nodeSlots) return damaged();
      edge.beginNode = static_cast<std::int32_t>(begin);
      edge.endNode = static_cast<std::int32_t>(end);
      m_vertexCounts.push(i, count);
    }
    return CH_OK;
  }

  int readVertices(std::int32_t index) {
    ChEdgeRecord& edge = m_t.edges.records[index];
    if (!(edge.flags & kChElemLive)) return CH_OK;
    const std::uint32_t n = m_vertexCounts.take(index);
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * ((edge.flags & kChEdge3D) ? 12 : 8);
    if (bytes > m_in.remaining()) return damaged();
    if (!detail::allocVertices(m_topology, edge, static_cast<std::int32_t>(n))) return CH_NO_MEMORY;
    for (std::int32_t v = 0; v < edge.vertexCount; ++v) {
      edge.vertices[v].x = m_in.i32le();
      edge.vertices[v].y = m_in.i32le();
    }
    if ((edge.flags & kChEdge3D) && edge.vertexCount > 0) {
      std::int32_t* depths = chEdgeDepths(edge);
      for (std::int32_t v = 0; v < edge.vertexCount; ++v) depths[v] = m_in.i32le();
    }
    if (!m_in.ok()) return damaged();
    ch_UpdateEdgeExtent(m_topology, index);
    return CH_OK;
  }

  int readLineTable() {
    for (std::int32_t i = 0; i < m_t.lines.count; ++i) {
      const std::uint16_t flags = m_in.u16le();
      m_in.skip(16);
      const std::uint32_t count = m_in.u32le();
      m_in.skip(4);
      if (!m_in.ok()) return damaged();
      if (i == 0) continue;
      m_t.lines.records[i].flags = detail::lineFlagsFromOld(flags);
      m_lineRefCounts.push(i, count);
    }
    return CH_OK;
  }

  int readAreaTable() {
    for (std::int32_t i = 0; i < m_t.areas.count; ++i) {
      const std::uint8_t flags = m_in.u8();
      m_in.skip(1);
      const std::uint32_t count = m_in.u32le();
      m_in.skip(4);
      if (!m_in.ok()) return damaged();
      if (i == 0) continue;
      m_t.areas.records[i].flags = detail::areaFlagsFromOld(flags);
      m_areaRefCounts.push(i, count);
    }
    return CH_OK;
  }

  int readLineRefs(std::int32_t index) {
    ChLineRecord& line = m_t.lines.records[index];
    const std::uint32_t m = m_lineRefCounts.take(index);
    if (!(line.flags & kChElemLive)) return CH_OK;
    const int status =
        readOldRefs(m, kV1IndexBytes, line.refCount, line.refs, detail::lineUsageFromOld, m_t.edges.count);
    if (status == CH_OK) ch_UpdateLineExtent(m_topology, index);
    return status;
  }

  int readAreaRefs(std::int32_t index) {
    ChAreaRecord& area = m_t.areas.records[index];
    const std::uint32_t m = m_areaRefCounts.take(index);
    if (!(area.flags & kChElemLive)) return CH_OK;
    return readOldRefs(m, kV1IndexBytes, area.refCount, area.refs, detail::areaUsageFromOld, m_t.lines.count);
  }

  PendingCounts m_vertexCounts{m_topology};
  PendingCounts m_lineRefCounts{m_topology};
  PendingCounts m_areaRefCounts{m_topology};
};

}  // namespace

int ch_ReadTopologyV1(const std::uint8_t* block, std::size_t length, ChTopology* topology) {
  if (!topology || !topology->elementHeap || !topology->scratchHeap || !block) return CH_BAD_TABLES;
  ByteReader in({block, length});
  const std::uint16_t version = in.u16le();
  if (!in.ok() || version != kV1Version || length < kV1HeaderBytes) return CH_BAD_TABLES;
  detail::FormCounts counts{};
  if (!detail::readOldCounts(in, counts)) return CH_BAD_TABLES;
  in.seek(kV1HeaderBytes);
  const std::uint64_t tableBytes = kNodeBytes * static_cast<std::uint64_t>(counts.count[0]) +
                                   kEdgeBytes * static_cast<std::uint64_t>(counts.count[1]) +
                                   kLineBytes * static_cast<std::uint64_t>(counts.count[2]) +
                                   kAreaBytes * static_cast<std::uint64_t>(counts.count[3]);
  if (!in.ok() || tableBytes > in.remaining()) return CH_BAD_TABLES;
  const int status = detail::readFormBody<V1Reader>(topology, counts, kV1Version, in);
  if (status != CH_OK) return status;
  detail::adoptOldForm(topology, 0);
  return CH_OK;
}
