#include "kwlib/cell/cell_file.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::cell {
namespace {

using platform::bytes::ByteReader;

constexpr std::uint32_t kVersionOffset = 40;
constexpr std::uint32_t kKeyFieldOffset = 60;
constexpr std::uint32_t kElementShift = 8;

class CellReader {
 public:
  CellReader(std::span<const std::uint8_t> data, CellHandler& handler, StreamFault* fault)
      : m_in(data), m_data(data), m_handler(handler), m_fault(fault) {}

  bool read() {
    return readHeader() && readPools() && readProjection() && readNodes() && readEdges() && readLines() &&
           readAreas() && readFeatures() && readReferences() && readExtensions();
  }

 private:
  bool fail(FaultKind kind, std::size_t at) {
    if (m_fault) *m_fault = StreamFault{kind, at, {}};
    return false;
  }
  bool truncated() { return fail(FaultKind::kTruncated, m_data.size()); }
  bool stopped() { return fail(FaultKind::kBadValue, m_in.position()); }

  std::uint32_t maskedCount() { return (m_in.u24le() ^ m_mask) & 0xFFFFFF; }
  double maskedDouble() {
    const std::uint64_t low = m_in.u32le() ^ m_mask, high = m_in.u32le() ^ m_mask;
    return std::bit_cast<double>(low | high << 32);
  }
  // n bytes in place, or null (the reader is then failed).
  const std::uint8_t* take(std::uint64_t n) {
    if (n > m_in.remaining()) {
      m_in.fail();
      return nullptr;
    }
    return m_in.bytes(static_cast<std::size_t>(n));
  }
  std::span<const std::uint8_t> span(const std::uint8_t* p, std::uint64_t n) { return {p, static_cast<std::size_t>(n)}; }

  bool readHeader() {
    ByteReader head(m_data);
    if (head.u32le() != kCellMagic || !head.ok()) return fail(FaultKind::kBadMagic, 0);
    head.seek(kVersionOffset);
    const std::uint16_t version = head.u16le();
    m_header.subversion = head.u16le();
    for (std::uint32_t& code : m_header.dictionary) code = head.u32le();
    if (!head.ok()) return truncated();
    if (version != kCellVersion) return fail(FaultKind::kBadValue, kVersionOffset);
    m_in.seek(kKeyFieldOffset);
    m_mask = (m_in.u24le() ^ kCellFileKey) & 0xFFFFFF;
    m_header.mask = m_mask;
    if (!m_in.ok()) return truncated();
    return m_handler.header(m_header) || stopped();
  }

  bool readPools() {
    const std::uint32_t numbers = maskedCount();
    const std::uint8_t* numberBytes = take(8ull * numbers);
    if (!m_in.ok()) return truncated();
    if (!m_handler.numbers(span(numberBytes, 8ull * numbers), numbers)) return stopped();
    const std::uint32_t units = m_in.u32le() ^ m_mask;
    const std::uint8_t* unitBytes = take(2ull * units);
    if (!m_in.ok()) return truncated();
    if (!m_handler.texts(span(unitBytes, 2ull * units), units)) return stopped();
    const std::uint32_t byteCount = maskedCount();
    const std::uint8_t* bytes = take(byteCount);
    if (!m_in.ok()) return truncated();
    return m_handler.byteStrings(span(bytes, byteCount)) || stopped();
  }

  bool readProjection() {
    CellProjection p;
    platform::bytes::storeU32le(p.datum, m_in.u32le() ^ m_mask);
    p.datum[4] = m_in.u8();
    p.datum[5] = m_in.u8();
    p.centreLatitude = maskedDouble();
    p.centreLongitude = maskedDouble();
    p.scale = maskedDouble();
    p.kind = m_in.u8();
    if (p.kind == 1) {
      p.mainLatitude = maskedDouble();
      p.pixelSize = maskedDouble();
    }
    for (double& w : p.window) w = maskedDouble();
    if (!m_in.ok()) return truncated();
    return m_handler.projection(p) || stopped();
  }

  bool readNodes() {
    m_nodeCount = maskedCount();
    const std::uint64_t n = m_nodeCount ? m_nodeCount - 1 : 0;
    const std::uint8_t* points = take(8 * n);
    if (!m_in.ok()) return truncated();
    return m_handler.nodes(span(points, 8 * n), m_nodeCount) || stopped();
  }

  bool readExtremes(std::uint32_t n, bool edge, ExtremeIndices* out) {
    const std::uint32_t size = extremeBlockSize(n, edge);
    out->stored = size != 0;
    const std::size_t at = m_in.position();
    switch (size) {
      case 0:
        return true;
      case 2: {
        const std::uint8_t a = m_in.u8(), b = m_in.u8();
        out->index[0] = a >> 4;
        out->index[1] = a & 15;
        out->index[2] = b >> 4;
        out->index[3] = b & 15;
        break;
      }
      default:
        for (std::uint32_t& index : out->index)
          index = size == 4 ? m_in.u8() : size == 8 ? m_in.u16le() : m_in.u32le();
    }
    if (!m_in.ok()) return truncated();
    for (std::uint32_t index : out->index)
      if (index >= n) return fail(FaultKind::kBadValue, at);
    return true;
  }

  // The edge sizes are checked in a first pass, so the handler learns the
  // total and the largest vertex count before it stores anything.
  bool readEdges() {
    m_edgeCount = maskedCount();
    const std::size_t start = m_in.position();
    std::uint64_t total = 0;
    std::uint32_t largest = 0;
    m_vertexCounts.assign(m_edgeCount ? m_edgeCount : 1, 0);
    for (std::uint32_t i = 1; i < m_edgeCount; ++i) {
      const std::size_t at = m_in.position();
      const std::uint32_t head = m_in.u24le();
      const std::uint32_t n = head & kCountBits;
      if (!m_in.ok()) return truncated();
      if (n > kMaxEdgeVertices) return fail(FaultKind::kBadSize, at);
      const std::uint64_t bytes = 8ull * n + ((head & kHeightsFlag) ? 4ull * n : 0) + extremeBlockSize(n, true);
      if (!take(bytes)) return truncated();
      m_vertexCounts[i] = static_cast<std::uint16_t>(n);
      total += n;
      largest = std::max(largest, n);
    }
    if (!m_handler.beginEdges(m_edgeCount, total, largest)) return stopped();
    m_in.seek(start);
    for (std::uint32_t i = 1; i < m_edgeCount; ++i) {
      const std::uint32_t head = m_in.u24le();
      const std::uint32_t n = head & kCountBits;
      const std::uint64_t vertexBytes = ((head & kHeightsFlag) ? 12ull : 8ull) * n;
      const std::uint8_t* vertices = take(vertexBytes);
      ExtremeIndices extremes;
      if (!readExtremes(n, true, &extremes)) return false;
      if (!m_in.ok()) return truncated();
      if (!m_handler.edge(i, span(vertices, vertexBytes), n, (head & kHeightsFlag) != 0, extremes)) return stopped();
    }
    return true;
  }

  // Element words of a line name edges; those of an area name lines, or
  // edges with bit value 2.
  bool wordsInRange(const std::uint8_t* words, std::uint32_t n, bool area, std::size_t at) {
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t word = platform::bytes::loadU32le(words + 4 * k);
      const std::uint32_t index = word >> kElementShift;
      const std::uint32_t limit = (word & 2) ? m_edgeCount : area ? m_lineCount : std::max(m_edgeCount, m_lineCount);
      if (index == 0 || index >= limit) return fail(FaultKind::kBadValue, at + 4 * k);
    }
    return true;
  }

  bool readLines() {
    m_lineCount = maskedCount();
    const std::size_t start = m_in.position();
    std::uint64_t words = 0;
    for (std::uint32_t i = 1; i < m_lineCount; ++i) {
      const std::size_t at = m_in.position();
      const std::uint32_t head = m_in.u24le();
      const std::uint32_t n = head & kCountBits;
      if (!m_in.ok()) return truncated();
      if (n > kMaxElements) return fail(FaultKind::kBadSize, at);
      if (head != 0 && !take(4ull * n + extremeBlockSize(n, false))) return truncated();
      words += head != 0 ? n : 0;
    }
    if (!m_handler.beginLines(m_lineCount, words)) return stopped();
    m_in.seek(start);
    for (std::uint32_t i = 1; i < m_lineCount; ++i) {
      const std::uint32_t head = m_in.u24le();
      const std::uint32_t n = head == 0 ? 0 : head & kCountBits;
      const std::size_t at = m_in.position();
      const std::uint8_t* elementWords = take(4ull * n);
      ExtremeIndices extremes;
      if (!readExtremes(n, false, &extremes) || !wordsInRange(elementWords, n, false, at)) return false;
      if (!m_handler.line(i, span(elementWords, 4ull * n), n, (head & kHeightsFlag) != 0, extremes)) return stopped();
    }
    return true;
  }

  bool readAreas() {
    const std::uint32_t count = maskedCount();
    if (!m_in.ok()) return truncated();
    if (!m_handler.beginAreas(count)) return stopped();
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::size_t at = m_in.position();
      const std::uint32_t n = m_in.u24le() & kCountBits;
      if (!m_in.ok()) return truncated();
      if (n > kMaxElements) return fail(FaultKind::kBadSize, at);
      const std::uint8_t* words = take(4ull * n);
      if (!m_in.ok()) return truncated();
      if (!wordsInRange(words, n, true, at + 3)) return false;
      if (!m_handler.area(i, span(words, 4ull * n), n)) return stopped();
    }
    return true;
  }

  bool readFeatures() {
    m_featureCount = maskedCount();
    if (!m_in.ok()) return truncated();
    if (!m_handler.beginFeatures(m_featureCount)) return stopped();
    for (std::uint32_t i = 0; i < m_featureCount; ++i) {
      const std::uint16_t classCode = m_in.u16le();
      const std::uint16_t countAndSlot = m_in.u16le();
      const std::uint32_t n = countAndSlot & 0x3FFF;
      const std::uint8_t* entries = take(std::uint64_t(kAttributeEntrySize) * n);
      if (!m_in.ok()) return truncated();
      if (!m_handler.feature(i, classCode, countAndSlot, span(entries, std::uint64_t(kAttributeEntrySize) * n)))
        return stopped();
    }
    return true;
  }

  bool readReferences() {
    const std::uint32_t count = maskedCount();
    const std::size_t at = m_in.position();
    const std::uint64_t n = count ? count - 1 : 0;
    const std::uint8_t* records = take(8 * n);
    if (!m_in.ok()) return truncated();
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::int32_t feature = platform::bytes::loadI32le(records + 8 * k);
      const std::uint32_t element = platform::bytes::loadU32le(records + 8 * k + 4);
      if (feature < 0 || static_cast<std::uint32_t>(feature) > m_featureCount || !elementInRange(element))
        return fail(FaultKind::kBadValue, at + 8 * k);
    }
    return m_handler.references(span(records, 8 * n), count) || stopped();
  }

  // Below 256 no element; otherwise its number within its kind's table. An
  // area reference that the export collapsed onto the area's only element
  // keeps bit 8 beside the element's kind (10 an edge, 12 a line).
  bool elementInRange(std::uint32_t element) const {
    if (element < 256) return true;
    const std::uint32_t index = element >> kElementShift;
    switch (element & 0x0F) {
      case 1: return index < m_nodeCount;
      case 2:
      case 10: return index < m_edgeCount;
      case 4:
      case 12: return index < m_lineCount;
      case 8: return true;  // areas are checked by the handler against its table
      default: return false;
    }
  }

  bool readExtensions() {
    if (m_header.subversion != 2) return true;
    const std::uint16_t blocks = m_in.u16le();
    if (!m_in.ok()) return truncated();
    for (std::uint32_t b = 0; b < blocks; ++b) {
      const std::uint32_t size = m_in.u32le();
      const std::uint32_t kind = m_in.u32le();
      const std::size_t at = m_in.position();
      const std::uint8_t* payload = take(size);
      if (!m_in.ok()) return truncated();
      ByteReader block(span(payload, size));
      if (kind == kHeightsBlock && !readHeights(block, at)) return false;
      if (kind == kGridBlock && !readGrid(block, at)) return false;
    }
    return true;
  }

  bool readHeights(ByteReader& block, std::size_t at) {
    const std::uint32_t edges = block.u32le();
    block.u32le();  // the total number of heights
    for (std::uint32_t k = 0; k < edges; ++k) {
      const std::size_t entry = at + block.position();
      const std::uint32_t edge = block.u24le();
      const std::uint16_t n = block.u16le();
      const std::uint8_t* heights = block.bytes(2ull * n);
      if (!block.ok()) return fail(FaultKind::kTruncated, at + block.position());
      if (edge == 0 || edge >= m_edgeCount || n != m_vertexCounts[edge]) return fail(FaultKind::kBadValue, entry);
      if (!m_handler.heights(edge, span(heights, 2ull * n), n)) return stopped();
    }
    return true;
  }

  bool readGrid(ByteReader& block, std::size_t at) {
    std::int32_t values[6];
    for (std::int32_t& v : values) v = block.i32le();
    if (!block.ok()) return fail(FaultKind::kTruncated, at);
    return m_handler.grid(values) || stopped();
  }

  ByteReader m_in;
  std::span<const std::uint8_t> m_data;
  CellHandler& m_handler;
  StreamFault* m_fault;
  CellHeader m_header;
  std::uint32_t m_mask = 0;
  std::uint32_t m_nodeCount = 0, m_edgeCount = 0, m_lineCount = 0, m_featureCount = 0;
  std::vector<std::uint16_t> m_vertexCounts;
};

}  // namespace

std::uint32_t extremeBlockSize(std::uint32_t n, bool edge) {
  if (n <= (edge ? 2u : 1u)) return 0;
  if (n <= 15) return 2;
  if (n < 256) return 4;
  if (n <= 65535) return 8;
  return 16;
}

bool readCellFile(std::span<const std::uint8_t> data, CellHandler& handler, StreamFault* fault) {
  return CellReader(data, handler, fault).read();
}

}  // namespace kwlib::cell
