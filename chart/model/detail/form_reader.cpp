/*
 * Fills a chart's element tables from a stored byte block. Nodes come first, since a 2D edge
 * copies its end vertices from them, then edges, lines and areas, each slot loop ending at the
 * first status other than CH_OK. The byte reader holds a sticky failure, so bodies read on and
 * test it once at the end.
 */
#include "chart/model/detail/form_reader.h"

#include "chart/model/detail/chart_form_codec.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_extent.h"

namespace chart::model::detail {

namespace {

constexpr std::size_t kOldCountsOffset = 4;

}  // namespace

int FormReader::readCompactNodes() {
  ChNodeGroup& nodes = m_t.nodes;
  for (std::int32_t i = 1; i < nodes.count; ++i) nodes.records[i].flags = m_in.u8();
  if (nodes.count > 1) {
    nodes.records[1].x = m_in.i32le();
    nodes.records[1].y = m_in.i32le();
  }
  if (nodes.count > 2) {
    // The callback's index starts at 0 while slots 0 and 1 are already settled, hence the offset
    // of 2. With a count of 5, the stream holds three points, for nodes 2, 3 and 4.
    decodePointStream(m_in, nodePosition(1), nodes.count - 2, [&](std::int32_t i, _xy_ p) {
      nodes.records[i + 2].x = p.x;
      nodes.records[i + 2].y = p.y;
    });
  }
  return m_in.ok() ? CH_OK : damaged();
}

int FormReader::readEdgePoints(std::int32_t index, std::int32_t count, std::int32_t (*readDepth)(ByteReader&)) {
  ChEdgeRecord& edge = m_t.edges.records[index];
  if (!allocVertices(m_topology, edge, count)) return CH_NO_MEMORY;
  _xy_* v = edge.vertices;
  if (edge.flags & kChEdge3D) {
    if (count >= 1) {
      v[0].x = m_in.i32le();
      v[0].y = m_in.i32le();
    }
    if (count > 1) decodePointStream(m_in, v[0], count - 1, [&](std::int32_t i, _xy_ p) { v[i + 1] = p; });
    std::int32_t* depths = count > 0 ? chEdgeDepths(edge) : nullptr;
    for (std::int32_t i = 0; i < count && m_in.ok(); ++i) depths[i] = readDepth(m_in);
  } else if (count >= 1) {
    // The end nodes' positions must already be in the node table, and the first also serves as the
    // base of the inner point stream.
    v[0] = nodePosition(edge.beginNode);
    v[count - 1] = nodePosition(edge.endNode);
    if (count > 2) decodePointStream(m_in, v[0], count - 2, [&](std::int32_t i, _xy_ p) { v[i + 1] = p; });
  }
  if (!m_in.ok()) return damaged();
  ch_UpdateEdgeExtent(m_topology, index);
  return CH_OK;
}

int FormReader::readOldRefs(std::uint32_t m, std::size_t indexBytes, std::int32_t& count, ChElementRef*& refs,
                            std::uint32_t (*usage)(std::uint8_t), std::int32_t slots) {
  return readRefList(m, 1 + indexBytes, count, refs, [&](ChElementRef& ref) {
    const std::uint8_t old = m_in.u8();
    const std::uint32_t index = indexBytes == 4 ? m_in.u32le() : m_in.u24le();
    // Slot 0 is refused as well as anything past the table: with 10 slots, indexes 1 to 9 pass.
    if (!m_in.ok() || index < 1 || index >= static_cast<std::uint32_t>(slots)) return false;
    ref = chMakeRef(static_cast<std::int32_t>(index), usage(old));
    return true;
  });
}

int SlotFormReader::read() {
  int status = readCompactNodes();
  for (std::int32_t i = 1; status == CH_OK && i < m_t.edges.count; ++i) status = readEdge(i);
  for (std::int32_t i = 1; status == CH_OK && i < m_t.lines.count; ++i) status = readLine(i);
  for (std::int32_t i = 1; status == CH_OK && i < m_t.areas.count; ++i) status = readArea(i);
  return status;
}

bool readOldCounts(ByteReader& in, FormCounts& counts) {
  in.seek(kOldCountsOffset);
  for (int k = 0; k < 4; ++k) {
    counts.live[k] = in.u32le();
    // Slot 0 is counted, so 1 means an empty table. The live count is only stored here and
    // compared after the body is read.
    const std::uint32_t count = in.u32le();
    if (count < 1 || count > kMaxFormSlots) return false;
    counts.count[k] = static_cast<std::int32_t>(count);
  }
  return true;
}

void adoptOldForm(ChTopology* topology, std::int32_t edition) {
  topology->tables->edition = edition;
  topology->tables->modifications = 1;
  topology->flags = 0;
  ch_FitBorder(topology);
}

}  // namespace chart::model::detail
