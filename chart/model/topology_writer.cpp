/*
 * Serialises the element tables into the version 3 form and pushes the bytes through a callback.
 * One scratch buffer, sized for the longest point stream, serves the nodes and every edge in turn,
 * while small fields gather in a fixed batch inside the piece writer. Header, nodes, edges, lines
 * and areas must go out in that order, because the form holds no offsets. A callback failure is
 * remembered rather than checked after each field, and comes out at the final status call.
 */
#include <algorithm>
#include <array>

#include "chart/model/detail/block_save.h"
#include "chart/model/detail/byte_io.h"
#include "chart/model/detail/chart_form_codec.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/form_tables.h"
#include "chart/model/topology_form.h"

namespace detail = chart::model::detail;

namespace {

constexpr std::size_t kWrittenHeaderBytes = 64;
constexpr std::uint16_t kFormVersion = 3;

// Hands small fields to the writer in batches and point streams whole. The
// first non-zero writer result is kept and stops all further output.
class PieceWriter {
 public:
  PieceWriter(ChBlockWriter writer, void* context) : m_writer(writer), m_context(context) {}

  int status() { return flush(); }

  void piece(const std::uint8_t* bytes, std::size_t length) {
    // The batch is flushed first so that earlier small fields reach the receiver ahead of this
    // piece.
    if (flush() == 0 && length > 0) m_status = m_writer(m_context, bytes, length);
  }
  // A point stream of at most `most` bytes that encode(out) writes: into the
  // batch when it can hold the most, else into spare and handed over whole.
  // Either way the same bytes follow each other.
  template <class Encode>
  void stream(std::size_t most, std::uint8_t* spare, Encode&& encode) {
    // Over 4096 bytes the batch could never hold the worst case, even when empty, so the stream is
    // encoded into the scratch buffer instead.
    if (most > m_batch.size()) {
      piece(spare, encode(spare));
      return;
    }
    // Space is judged by the upper bound, but the batch advances by the length really encoded.
    // With 4000 bytes used and a bound of 200, 4200 exceeds 4096, so the batch is flushed and
    // encoding starts at 0.
    if (m_used + most > m_batch.size()) flush();
    m_used += encode(m_batch.data() + m_used);
  }
  void u8(std::uint8_t value) { room(1)[0] = value; }
  void u16(std::uint16_t value) { detail::BytePutter(room(2)).u16le(value); }
  void i32(std::int32_t value) { detail::BytePutter(room(4)).i32le(value); }
  void count(std::uint32_t value) {
    // Encoded aside first, since the length is known only afterwards and room() must be given the
    // exact number of bytes.
    std::uint8_t bytes[detail::kMaxVarCountBytes];
    const std::size_t length = detail::putVarCount(bytes, value);
    std::copy(bytes, bytes + length, room(length));
  }
  void depth(std::int32_t z) {
    std::uint8_t bytes[3];
    const std::size_t length = detail::putDepth(bytes, z);
    std::copy(bytes, bytes + length, room(length));
  }

 private:
  int flush() {
    if (m_status == 0 && m_used > 0) m_status = m_writer(m_context, m_batch.data(), m_used);
    // Reset even after a failure: the remaining fields then keep landing inside the batch and are
    // dropped, with no check needed in the callers.
    m_used = 0;
    return m_status;
  }
  // Reserves bytes the caller must fill at once, because the next flush sends everything counted
  // as used. The length may not exceed the batch size.
  std::uint8_t* room(std::size_t length) {
    if (m_used + length > m_batch.size()) flush();
    std::uint8_t* at = m_batch.data() + m_used;
    m_used += length;
    return at;
  }

  ChBlockWriter m_writer;
  void* m_context;
  int m_status = 0;
  std::array<std::uint8_t, 4096> m_batch{};
  std::size_t m_used = 0;
};

bool isLive(const ChEdgeRecord& edge) { return edge.flags & kChElemLive; }

// The most points one stream carries: the node positions or one edge's vertices.
std::int32_t longestStream(const ChElementTables& t) {
  // An upper bound is enough: node 1 is written apart from the stream, and an edge stream leaves
  // out at least its first vertex.
  std::int32_t longest = t.nodes.count;
  for (std::int32_t i = 1; i < t.edges.count; ++i) {
    if (isLive(t.edges.records[i])) longest = std::max(longest, t.edges.records[i].vertexCount);
  }
  return longest;
}

void writeHeader(PieceWriter& out, const ChTopology& topology) {
  const ChElementTables& t = *topology.tables;
  std::uint8_t header[kWrittenHeaderBytes];
  detail::BytePutter put(header);
  put.u16le(kFormVersion);
  put.u16le(0);
  for (const auto& [live, count] : {std::pair{t.nodes.live, t.nodes.count}, std::pair{t.edges.live, t.edges.count},
                                    std::pair{t.lines.live, t.lines.count}, std::pair{t.areas.live, t.areas.count}}) {
    put.i32le(live);
    // Stores the highest slot number, not the slot count; the reader adds the 1 back. Five slots,
    // slot 0 included, are stored as 4.
    put.i32le(count - 1);
  }
  put.i32le(t.edition == -1 ? 0 : t.edition);
  put.u32le(topology.flags & ~detail::kUnstoredTopologyFlags);
  put.i32le(topology.xmin);
  put.i32le(topology.ymin);
  put.i32le(topology.xmax);
  put.i32le(topology.ymax);
  put.u32le(0);
  out.piece(header, sizeof(header));
}

void writeNodes(PieceWriter& out, const ChNodeGroup& nodes, std::uint8_t* stream) {
  for (std::int32_t i = 1; i < nodes.count; ++i) out.u8(nodes.records[i].flags);
  if (nodes.count <= 1) return;
  // Deleted slots take part at (0, 0), so every index keeps its place.
  const auto position = [&](std::int32_t slot) {
    const ChNodeRecord& node = nodes.records[slot];
    return (node.flags & kChNodeLive) ? _xy_{node.x, node.y} : _xy_{0, 0};
  };
  const _xy_ first = position(1);
  out.i32(first.x);
  out.i32(first.y);
  if (nodes.count > 2) {
    // Stream item 0 is slot 2, as slot 1 went out in full above. With 5 slots the stream carries
    // the 3 positions of slots 2, 3 and 4.
    const std::size_t length =
        detail::encodePointStream(stream, first, nodes.count - 2, [&](std::int32_t i) { return position(i + 2); });
    out.piece(stream, length);
  }
}

void writeEdge(PieceWriter& out, const ChEdgeRecord& edge, std::uint8_t* stream) {
  out.u16(edge.flags);
  if (!isLive(edge)) return;
  const std::int32_t n = edge.vertexCount;
  out.count(static_cast<std::uint32_t>(n));
  if (edge.flags & kChEdgeConnected) {
    out.count(static_cast<std::uint32_t>(edge.beginNode));
    out.count(static_cast<std::uint32_t>(edge.endNode));
  }
  const _xy_* v = edge.vertices;
  if (edge.flags & kChEdge3D) {
    if (n < 1) return;
    out.i32(v[0].x);
    out.i32(v[0].y);
    if (n > 1) {
      out.stream(detail::pointStreamMaxBytes(static_cast<std::size_t>(n - 1)), stream, [&](std::uint8_t* at) {
        return detail::encodePointStream(at, v[0], n - 1, [&](std::int32_t i) { return v[i + 1]; });
      });
    }
    const std::int32_t* depths = chEdgeDepths(edge);
    // Depths follow the whole point stream and include vertex 0, so there are n of them against n
    // - 1 streamed points.
    for (std::int32_t i = 0; i < n; ++i) out.depth(depths[i]);
    return;
  }
  // Only inner vertices are stored: for n = 5 these are v[1] to v[3], and for n = 2 nothing
  // follows the end nodes. The stream still starts from v[0], which is not written itself.
  if (n > 2) {
    out.stream(detail::pointStreamMaxBytes(static_cast<std::size_t>(n - 2)), stream, [&](std::uint8_t* at) {
      return detail::encodePointStream(at, v[0], n - 2, [&](std::int32_t i) { return v[i + 1]; });
    });
  }
}

void writeRefs(PieceWriter& out, std::int32_t count, const ChElementRef* refs) {
  out.count(static_cast<std::uint32_t>(count));
  for (std::int32_t r = 0; r < count; ++r) {
    out.u8(static_cast<std::uint8_t>(chRefBits(refs[r])));
    out.count(static_cast<std::uint32_t>(chRefIndex(refs[r])));
  }
}

}  // namespace

int ch_WriteTopology(ChTopology* topology, ChBlockWriter writer, void* context) {
  if (!topology || !topology->tables || !writer) return CH_BAD_TABLES;
  const ChElementTables& t = *topology->tables;
  // Runs before any output, so a refused topology leaves the receiver without a single byte.
  const int storable = detail::checkStorable(t);
  if (storable != CH_OK) return storable;
  const std::size_t streamBytes = detail::pointStreamMaxBytes(static_cast<std::size_t>(longestStream(t)));
  // The choice is kept in a variable because the buffer must be freed on the same heap it came
  // from.
  ToolHeap* heap = topology->scratchHeap ? topology->scratchHeap : topology->elementHeap;
  auto* stream = static_cast<std::uint8_t*>(Tool_HeapAlloc(heap, streamBytes));
  if (!stream) return CH_NO_MEMORY;
  PieceWriter out(writer, context);
  writeHeader(out, *topology);
  writeNodes(out, t.nodes, stream);
  for (std::int32_t i = 1; i < t.edges.count; ++i) writeEdge(out, t.edges.records[i], stream);
  for (std::int32_t i = 1; i < t.lines.count; ++i) {
    const ChLineRecord& line = t.lines.records[i];
    out.u16(line.flags);
    if (line.flags & kChElemLive) writeRefs(out, line.refCount, line.refs);
  }
  for (std::int32_t i = 1; i < t.areas.count; ++i) {
    const ChAreaRecord& area = t.areas.records[i];
    out.u8(area.flags);
    if (area.flags & kChElemLive) writeRefs(out, area.refCount, area.refs);
  }
  // Sends the last partly filled batch; without this call the tail of the form would be lost. It
  // also yields the first callback error, if there was one.
  const int status = out.status();
  Tool_HeapFree(heap, stream);
  return status;
}

std::uint8_t* ch_SaveTopology(ChTopology* topology, std::size_t* length) {
  return detail::saveBlock(topology, ch_WriteTopology, length);
}
