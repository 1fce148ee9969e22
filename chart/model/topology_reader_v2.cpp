#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/form_reader.h"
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

constexpr std::uint16_t kV2Version = 2;
constexpr std::size_t kV2HeaderBytes = 88;
constexpr std::size_t kEditionOffset = 36;
constexpr std::size_t kV2IndexBytes = 3;  // a reference: u8 old usage, u24 index

// A depth of three bytes: i16 hundreds, then an i8 remainder.
std::int32_t readOldDepth(ByteReader& in) {
  const auto hundreds = static_cast<std::int16_t>(in.u16le());
  const auto remainder = static_cast<std::int8_t>(in.u8());
  return 100 * hundreds + remainder;
}

class V2Reader : public detail::SlotFormReader {
 public:
  V2Reader(ChTopology* topology, ByteReader& reader) : SlotFormReader(topology, reader) {}

 private:
  int readEdge(std::int32_t index) override {
    ChEdgeRecord& edge = m_t.edges.records[index];
    const auto flagByte = static_cast<std::int8_t>(m_in.u8());
    edge.flags = static_cast<std::uint16_t>(static_cast<std::int16_t>(flagByte));
    const std::uint32_t n = m_in.u24le();
    if (!m_in.ok()) return damaged();
    if (!(edge.flags & kChElemLive)) return CH_OK;
    if (n > m_in.remaining() + 2) return damaged();
    if (!(edge.flags & kChEdge3D)) {
      const std::uint32_t begin = m_in.u24le();
      const std::uint32_t end = m_in.u24le();
      const auto nodeSlots = static_cast<std::uint32_t>(m_t.nodes.count);
      if (!m_in.ok() || begin >= nodeSlots || end >= nodeSlots) return damaged();
      edge.beginNode = static_cast<std::int32_t>(begin);
      edge.endNode = static_cast<std::int32_t>(end);
    }
    return readEdgePoints(index, static_cast<std::int32_t>(n), readOldDepth);
  }

  int readLine(std::int32_t index) override {
    ChLineRecord& line = m_t.lines.records[index];
    line.flags = detail::lineFlagsFromOld(m_in.u16le());
    const std::uint32_t m = m_in.u24le();
    if (!m_in.ok()) return damaged();
    if (!(line.flags & kChElemLive)) return CH_OK;
    const int status =
        readOldRefs(m, kV2IndexBytes, line.refCount, line.refs, detail::lineUsageFromOld, m_t.edges.count);
    if (status == CH_OK) ch_UpdateLineExtent(m_topology, index);
    return status;
  }

  int readArea(std::int32_t index) override {
    ChAreaRecord& area = m_t.areas.records[index];
    area.flags = detail::areaFlagsFromOld(m_in.u8());
    const std::uint32_t m = m_in.u24le();
    if (!m_in.ok()) return damaged();
    if (!(area.flags & kChElemLive)) return CH_OK;
    // The old layout has no edge rings: every ring is a line.
    return readOldRefs(m, kV2IndexBytes, area.refCount, area.refs, detail::areaUsageFromOld, m_t.lines.count);
  }
};

}  // namespace

int ch_ReadTopologyV2(const std::uint8_t* block, std::size_t length, ChTopology* topology) {
  if (!topology || !topology->elementHeap || !block) return CH_BAD_TABLES;
  ByteReader in({block, length});
  const std::uint16_t version = in.u16le();
  if (!in.ok()) return CH_BAD_TABLES;
  if (version != kV2Version) return ch_ReadTopologyV1(block, length, topology);
  if (length < kV2HeaderBytes) return CH_BAD_TABLES;
  detail::FormCounts counts{};
  if (!detail::readOldCounts(in, counts)) return CH_BAD_TABLES;
  in.seek(kEditionOffset);
  const std::int32_t edition = in.i32le();
  in.seek(kV2HeaderBytes);
  // Each slot costs at least its fixed fields: a node 1 byte, an edge 4, a line 5, an area 4.
  const std::uint64_t leastBytes = static_cast<std::uint64_t>(counts.count[0] - 1) +
                                   4ull * static_cast<std::uint64_t>(counts.count[1] - 1) +
                                   5ull * static_cast<std::uint64_t>(counts.count[2] - 1) +
                                   4ull * static_cast<std::uint64_t>(counts.count[3] - 1);
  if (!in.ok() || leastBytes > in.remaining()) return CH_BAD_TABLES;
  const int status = detail::readFormBody<V2Reader>(topology, counts, kV2Version, in);
  if (status != CH_OK) return status;
  detail::adoptOldForm(topology, edition);
  return CH_OK;
}
