#include "chart/model/detail/chart_form_codec.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/form_reader.h"
#include "chart/model/detail/form_tables.h"
#include "chart/model/element_extent.h"
#include "chart/model/topology_form.h"

// Version 3 reader; the layout is in topology_form.h. Every count is checked
// against the bytes left before anything is allocated for it, every index
// against its table, and every point stream against its group headers.

namespace detail = chart::model::detail;
using detail::ByteReader;

namespace {

constexpr std::uint16_t kV3Version = 3;
constexpr std::size_t kV3HeaderBytes = 64;
constexpr std::int32_t kMaxEdgeVertices = 0x1FFFFFFC;

class V3Reader : public detail::SlotFormReader {
 public:
  V3Reader(ChTopology* topology, ByteReader& reader) : SlotFormReader(topology, reader) {}

 private:
  // An end node: 0 (none) or a slot of the node table.
  bool readEnd(std::int32_t& node) {
    const std::uint32_t value = detail::readVarCount(m_in);
    node = static_cast<std::int32_t>(value);
    return m_in.ok() && value < static_cast<std::uint32_t>(m_t.nodes.count);
  }

  int readEdge(std::int32_t index) override {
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
    return readEdgePoints(index, static_cast<std::int32_t>(n), detail::readDepth);
  }

  // A reference list of a live line or area: every index must name a slot
  // of its table (edges for a line, edges or lines for an area).
  int readRefs(std::int32_t& count, ChElementRef*& refs, bool area) {
    const std::uint32_t m = detail::readVarCount(m_in);
    if (!m_in.ok()) return damaged();
    // A reference is at least its usage byte and a one-byte index.
    return readRefList(m, 2, count, refs, [&](ChElementRef& ref) {
      const std::uint8_t low = m_in.u8();
      const std::uint32_t index = detail::readVarCount(m_in);
      const bool toEdge = !area || (low & kChKindEdge);
      const auto slots = static_cast<std::uint32_t>(toEdge ? m_t.edges.count : m_t.lines.count);
      if (!m_in.ok() || index < 1 || index >= slots) return false;
      ref = chMakeRef(static_cast<std::int32_t>(index), low);
      return true;
    });
  }

  int readLine(std::int32_t index) override {
    ChLineRecord& line = m_t.lines.records[index];
    line.flags = m_in.u16le();
    if (!m_in.ok()) return damaged();
    if (!(line.flags & kChElemLive)) return CH_OK;
    const int status = readRefs(line.refCount, line.refs, false);
    if (status == CH_OK) ch_UpdateLineExtent(m_topology, index);
    return status;
  }

  int readArea(std::int32_t index) override {
    ChAreaRecord& area = m_t.areas.records[index];
    area.flags = m_in.u8();
    if (!m_in.ok()) return damaged();
    if (!(area.flags & kChElemLive)) return CH_OK;
    return readRefs(area.refCount, area.refs, true);
  }
};

}  // namespace

int ch_ReadTopologyV3(const std::uint8_t* block, std::size_t length, ChTopology* topology) {
  if (!topology || !topology->elementHeap || !block) return CH_BAD_TABLES;
  ByteReader in({block, length});
  const std::uint16_t version = in.u16le();
  if (!in.ok()) return CH_BAD_TABLES;
  if (version != kV3Version) return ch_ReadTopologyV2(block, length, topology);
  if (length < kV3HeaderBytes) return CH_BAD_TABLES;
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
  const int status = detail::readFormBody<V3Reader>(topology, counts, kV3Version, in);
  if (status != CH_OK) return status;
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
