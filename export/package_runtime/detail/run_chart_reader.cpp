/*
 * Decodes a run-time chart file into a chart's store. Both entries read the table-store header
 * first; one then chooses between a one-block load and the DCF import, the other accepts only the
 * run-time version and allocates arrays separately. RunChartReader walks the content once in file
 * order, undoing the mask on the way and testing indices against tables that are already complete.
 * Input that breaks a rule leaves through ChartLoadContext::Fail, which throws.
 */
#include "export/package_runtime/detail/run_chart_reader.h"

#include <bit>
#include <cstring>

#include "export/package_runtime/chart_memory.h"
#include "export/package_runtime/detail/chart_store.h"
#include "export/package_runtime/detail/dcf_import.h"
#include "export/package_runtime/detail/extreme_index.h"
#include "kwlib/packed/scramble.h"

// The run-time chart file (layout in kwlib/cell/cell_file.h, which reads the
// same file for the packaged-map cells). Counts are stored XOR the mask M,
// doubles with both halves XOR M; the key field holds M XOR the file key.

namespace runtime::detail {

namespace {

constexpr std::uint32_t kMask24 = 0xFFFFFF;
constexpr std::uint32_t kMercatorKind = 1;
// The one block when the mask is saturated and the size word holds the
// magic copy.
constexpr std::uint32_t kSaturatedBlockSize = 0x1800000;
constexpr std::uint32_t kHeightsBlockKind = 1;

// kOneBlock carves tables and lists out of a single allocation; kSeparate allocates each table by
// itself and grows the element pool list by list.
enum class Placement { kOneBlock, kSeparate };

// An instance serves one load, as m_mask and m_used carry over from step to step.
class RunChartReader {
 public:
  RunChartReader(jChart& chart, ChartLoadContext& context, Placement placement)
      : m_s(chart.Store()), m_c(context), m_placement(placement) {}

  // The calls follow the order of the file and cannot be swapped. The mask comes before
  // allocateBlock, which may take the block's size from it; edges come before lines and lines
  // before areas, because checkWords looks up the sizes of those tables.
  void read(const ChartFileHeader& header) {
    for (std::uint32_t& code : m_s.dictionary) code = m_c.ReadU32();
    m_mask = (m_c.ReadU24() ^ kwlib::kCellFileKey) & kMask24;
    if (m_placement == Placement::kOneBlock) allocateBlock(header.sizeWord);
    readPools();
    readProjection();
    readNodes();
    readEdges();
    readLines();
    readAreas();
    readFeatures();
    readReferences();
    // Heights need 4 more bytes per vertex, and only the separate placement reserves them, so a
    // one-block load stops before the extension blocks.
    if (m_placement == Placement::kSeparate && m_c.subversion == 2) readExtensions();
    // Reached only when no step has failed, since Fail throws.
    m_s.state = m_placement == Placement::kOneBlock ? ChartState::kOneBlock : ChartState::kEditable;
  }

 private:
  // With the mask 0x00F0F0 a stored 0x00F0F5 gives the count 5.
  std::uint32_t maskedCount() { return (m_c.ReadU24() ^ m_mask) & kMask24; }
  double maskedDouble() {
    // The declarators are evaluated from left to right, so the low half is read first. Both are 64
    // bits wide, which the shift by 32 needs.
    const std::uint64_t low = m_c.ReadU32() ^ m_mask, high = m_c.ReadU32() ^ m_mask;
    return std::bit_cast<double>(low | high << 32);
  }

  // The block holds every array; a file whose arrays pass its end is
  // damaged. No file can fill more than about 7/3 of its own size (its
  // smallest records grow from 3 to 7 bytes), so the block never needs to
  // be larger than that: a damaged size word costs no memory.
  void allocateBlock(std::uint32_t sizeWord) {
    // The mask is also the block's size in bytes. With all 24 bits set it hands over to the
    // header's size word.
    std::uint64_t size = m_mask;
    if (m_mask == kMask24) size = sizeWord == kRunChartMagicWord ? kSaturatedBlockSize : sizeWord;
    // For a file of 1000 bytes the block gets at most 3064 bytes, whatever size is stated.
    const std::uint64_t most = 3 * (m_c.Position() + m_c.Remaining()) + 64;
    m_blockSize = static_cast<std::size_t>(std::min(size, most));
    if (!m_s.oneBlock.allocate(m_blockSize)) m_c.Fail(kChartLoadNoMemory);
    // The pool views the whole block, so pool offsets count from the start of the block and not
    // from the first list.
    m_s.pool.view(m_s.oneBlock.data(), m_s.oneBlock.size());
  }

  // Room for an array of the chart: the next free bytes of the block, or
  // an allocation of its own.
  void placeArray(ChartBytes& array, std::uint64_t size) {
    if (m_placement == Placement::kOneBlock) {
      // Comparing with the space left cannot wrap, because m_used never passes m_blockSize.
      if (size > m_blockSize - m_used) m_c.Fail(kChartLoadBadFormat);
      array.view(m_s.oneBlock.data() + m_used, static_cast<std::size_t>(size));
      m_used += static_cast<std::size_t>(size);
      return;
    }
    if (!array.allocate(static_cast<std::size_t>(size))) m_c.Fail(kChartLoadNoMemory);
  }

  // Room in the element pool: `size` bytes used, `room` reserved (at least
  // size). The offset of the room.
  std::uint32_t placeInPool(std::uint64_t size, std::uint64_t room) {
    // In the block only `size` bytes are taken and `room` has no effect.
    if (m_placement == Placement::kOneBlock) {
      if (size > m_blockSize - m_used) m_c.Fail(kChartLoadBadFormat);
      const std::size_t at = m_used;
      m_used += static_cast<std::size_t>(size);
      return static_cast<std::uint32_t>(at);
    }
    std::size_t at = 0;
    // List offsets are kept in 32 bits, so the pool must not grow beyond what they can express.
    if (m_s.pool.size() + room > UINT32_MAX || !m_s.pool.append(static_cast<std::size_t>(room), kPoolStep, &at))
      m_c.Fail(kChartLoadNoMemory);
    return static_cast<std::uint32_t>(at);
  }

  void readArray(ChartBytes& array, std::uint64_t bytes) {
    // Tested before placing, so that a damaged count fails before any memory is asked for.
    m_c.Require(bytes);
    placeArray(array, bytes);
    m_c.Read(static_cast<std::size_t>(bytes), array.data());
  }

  void readPools() {
    readArray(m_s.numbers, 8ull * maskedCount());
    // This count is a whole 32-bit word, of which the 24-bit mask alters only the low three bytes.
    readArray(m_s.texts, 2ull * (m_c.ReadU32() ^ m_mask));
    readArray(m_s.byteStrings, maskedCount());
  }

  void readProjection() {
    // Four masked bytes and two plain ones are read, but five are copied, so name[5] stays 0 and
    // ends the string.
    std::uint8_t datum[6];
    platform::bytes::storeU32le(datum, m_c.ReadU32() ^ m_mask);
    m_c.Read(2, datum + 4);
    char name[6] = {};
    std::memcpy(name, datum, 5);
    const double lat = maskedDouble(), lon = maskedDouble(), scale = maskedDouble();
    if (m_c.ReadU8() != kMercatorKind) m_c.Fail(kChartLoadUnsupported);
    const double mainLat = maskedDouble(), pixelSize = maskedDouble();
    double window[4];
    for (double& w : window) w = maskedDouble();
    m_s.projection = std::make_unique<jGeoMercator>(name, mainLat, scale, pixelSize);
    // The view must be set before the window: SetWindow sends its corners through PixelToGeo,
    // which needs the offsets that SetView works out.
    m_s.projection->SetView(0, 0, lat, lon);
    m_s.projection->SetWindow(window[0], window[1], window[2], window[3]);
  }

  // A table of count records with a zeroed entry 0; the file holds entries
  // 1 and up, each at least `leastFileBytes` long.
  void placeTable(ChartBytes& array, std::uint32_t count, std::size_t recordSize, std::size_t leastFileBytes) {
    // The count includes entry 0, so 5 means four records in the file. The test for 0 keeps count
    // - 1 from wrapping.
    if (count > 0) m_c.Require(leastFileBytes * (count - 1));
    placeArray(array, std::uint64_t(recordSize) * count);
    if (count > 0) std::memset(array.data(), 0, recordSize);
  }

  void readNodes() {
    const std::uint32_t count = maskedCount();
    placeTable(m_s.nodes, count, kNodeRecordSize, kNodeRecordSize);
    if (count > 1) m_c.Read(kNodeRecordSize * (count - 1), m_s.nodes.data() + kNodeRecordSize);
  }

  void readEdges() {
    const std::uint32_t count = maskedCount();
    placeTable(m_s.edges, count, kEdgeRecordSize, 3);
    // Outside sub-version 1 an edge without heights still gets 12 bytes per vertex, so that
    // readHeights can add them without moving the edge.
    const bool heightRoom = m_placement == Placement::kSeparate && m_c.subversion != 1;
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::uint32_t word = m_c.ReadU24();
      const std::uint32_t n = word & kChartCountBits;
      const bool heights = (word & kChartFlagBit) != 0;
      const std::uint64_t vertexBytes = (heights ? 12ull : 8ull) * n;
      const std::uint32_t extreme = extremeSize(n, true);
      m_c.Require(vertexBytes + extreme);
      // An edge of 10 vertices without heights uses 80 + 2 bytes and, with height room, reserves
      // 120 + 2.
      const std::uint64_t room = (heights || heightRoom ? 12ull : 8ull) * n + extreme;
      const std::uint32_t at = placeInPool(vertexBytes + extreme, room);
      // The address is taken after placeInPool, since growing the pool may move its bytes.
      std::uint8_t* block = m_s.pool.data() + at;
      m_c.Read(static_cast<std::size_t>(vertexBytes + extreme), block);
      checkExtremes(block + vertexBytes, n, true);
      setEdge(m_s, i, word, at);
    }
  }

  // A list too short to have a block gives four zeros without touching `block`, so the pointer may
  // then stand at the end of the list.
  void checkExtremes(const std::uint8_t* block, std::uint32_t n, bool edge) {
    std::uint32_t index[4];
    getExtremeBlock(block, n, edge, index);
    if (!extremesInRange(index, n)) m_c.Fail(kChartLoadBadFormat);
  }

  // Line words name edges; area words name lines, or edges with bit 2.
  void checkWords(const std::uint8_t* words, std::uint32_t n, bool area) {
    const std::uint32_t edges = recordCount(m_s.edges, kEdgeRecordSize);
    const std::uint32_t lines = recordCount(m_s.lines, kLineRecordSize);
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t word = loadU32le(words + 4 * k);
      // The index is in the upper 24 bits: 0x00000500 names entry 5. Index 0 is refused because
      // entry 0 is the zeroed record.
      const std::uint32_t index = word >> 8;
      const std::uint32_t limit = !area || (word & kElemEdge) ? edges : lines;
      if (index == 0 || index >= limit) m_c.Fail(kChartLoadBadFormat);
    }
  }

  void readLines() {
    const std::uint32_t count = maskedCount();
    placeTable(m_s.lines, count, kLineRecordSize, 3);
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::uint32_t word = m_c.ReadU24();
      const std::uint32_t n = word == 0 ? 0 : word & kChartCountBits;
      const std::uint64_t bytes = 4ull * n + extremeSize(n, false);
      m_c.Require(bytes);
      const std::uint32_t at = placeInPool(bytes, bytes);
      std::uint8_t* list = m_s.pool.data() + at;
      m_c.Read(static_cast<std::size_t>(bytes), list);
      checkWords(list, n, false);
      checkExtremes(list + 4ull * n, n, false);
      setList(m_s.lines, i, at, word);
    }
  }

  void readAreas() {
    const std::uint32_t count = maskedCount();
    placeTable(m_s.areas, count, kAreaRecordSize, 3);
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::uint32_t word = m_c.ReadU24();
      const std::uint32_t n = word & kChartCountBits;
      m_c.Require(4ull * n);
      // Areas have no extreme-index block, so the element words are all they need.
      const std::uint32_t at = placeInPool(4ull * n, 4ull * n);
      std::uint8_t* list = m_s.pool.data() + at;
      m_c.Read(4ull * n, list);
      checkWords(list, n, true);
      setList(m_s.areas, i, at, word);
    }
  }

  void readFeatures() {
    const std::uint32_t count = maskedCount();
    // Features are stored from entry 0, without a zeroed record, and each takes at least 4 bytes:
    // the class code and the attribute slot.
    m_c.Require(4ull * count);
    placeArray(m_s.features, std::uint64_t(kFeatureRecordSize) * count);
    for (std::uint32_t f = 0; f < count; ++f) {
      const std::uint16_t classCode = m_c.ReadU16();
      const std::uint16_t countSlot = m_c.ReadU16();
      // Only the masked bits count attributes; the slot goes to setFeature whole.
      const std::uint64_t bytes = kAttrEntrySize * std::uint64_t(countSlot & kFeatureAttrCountBits);
      m_c.Require(bytes);
      const std::uint32_t at = placeInPool(bytes, bytes);
      m_c.Read(static_cast<std::size_t>(bytes), m_s.pool.data() + at);
      setFeature(m_s, f, classCode, countSlot, at);
    }
  }

  void readReferences() {
    const std::uint32_t count = maskedCount();
    placeTable(m_s.references, count, kReferenceRecordSize, kReferenceRecordSize);
    if (count > 1) m_c.Read(kReferenceRecordSize * (count - 1), m_s.references.data() + kReferenceRecordSize);
    const std::uint32_t features = recordCount(m_s.features, kFeatureRecordSize);
    for (std::uint32_t r = 1; r < count; ++r) {
      const ChartReference ref = referenceAt(m_s, r);
      // The value is one more than a feature index, so it may equal the number of features: with 3
      // features, 0 to 3 pass.
      if (ref.featurePlusOne < 0 || static_cast<std::uint32_t>(ref.featurePlusOne) > features ||
          !elementInRange(m_s, ref.element))
        m_c.Fail(kChartLoadBadFormat);
    }
  }

  void readExtensions() {
    const std::uint16_t blocks = m_c.ReadU16();
    for (std::uint32_t b = 0; b < blocks; ++b) {
      const std::uint32_t size = m_c.ReadU32();
      const std::uint32_t kind = m_c.ReadU32();
      // The size counts the bytes behind the kind word. It lets blocks of other kinds be passed
      // over unread.
      const std::uint64_t end = m_c.Position() + size;
      if (kind == kHeightsBlockKind) readHeights(end);
      // Also keeps the subtraction in the Skip below from wrapping.
      if (m_c.Position() > end) m_c.Fail(kChartLoadBadFormat);
      m_c.Skip(end - m_c.Position());
    }
  }

  // Heights of edges whose vertex count matches, each the low 16 bits of
  // the height read as signed; the edge's extreme-index block moves behind
  // the heights.
  void readHeights(std::uint64_t end) {
    const std::uint32_t entries = m_c.ReadU32();
    m_c.ReadU32();  // the total number of heights
    const std::uint32_t edges = recordCount(m_s.edges, kEdgeRecordSize);
    for (std::uint32_t k = 0; k < entries; ++k) {
      // An entry begins with 5 bytes: a 3-byte edge index and a 2-byte count.
      if (m_c.Position() + 5 > end) m_c.Fail(kChartLoadBadFormat);
      const std::uint32_t edge = m_c.ReadU24();
      const std::uint16_t n = m_c.ReadU16();
      if (m_c.Position() + 2ull * n > end) m_c.Fail(kChartLoadBadFormat);
      // An entry that does not fit its edge is passed over and does not end the load. Its heights
      // must still be skipped, or the next entry would be read from the wrong place.
      if (edge == 0 || edge >= edges || n != (edgeWord(m_s, edge) & kChartCountBits)) {
        m_c.Skip(2ull * n);
        continue;
      }
      const std::uint32_t word = edgeWord(m_s, edge);
      std::uint8_t* block = m_s.pool.data() + edgeOffset(m_s, edge);
      // The block has to move before the heights are written over it: with 10 vertices it goes
      // from offset 80 to 120. An edge that already has heights keeps its block there, and only
      // the values are replaced.
      if (!(word & kChartFlagBit)) std::memmove(block + 12ull * n, block + 8ull * n, extremeSize(n, true));
      for (std::uint32_t v = 0; v < n; ++v) {
        const auto height = static_cast<std::int16_t>(m_c.ReadU16());
        storeU32le(block + 8ull * n + 4ull * v, static_cast<std::uint32_t>(std::int32_t{height}));
      }
      // The offset stays the same, as the edge grew within its reserved room.
      setEdge(m_s, edge, word | kChartFlagBit, edgeOffset(m_s, edge));
    }
  }

  ChartStore& m_s;
  ChartLoadContext& m_c;
  Placement m_placement;
  std::uint32_t m_mask = 0;
  std::size_t m_blockSize = 0;
  // Bytes of the block given out so far, to tables and lists alike; stays 0 with separate arrays.
  std::size_t m_used = 0;
};

// Leaves the context at the first byte of the content. Version and sub-version go into the
// context, where RunChartReader looks for the sub-version.
ChartFileHeader readFileHeader(ChartLoadContext& c) {
  if (c.ReadU16() != kTableStoreMagic || c.ReadU16() != kTableStoreVersion) c.Fail(kChartLoadBadFormat);
  ChartFileHeader header;
  header.sizeWord = c.ReadU32();
  c.Read(kIdentifierSize, header.identifier);
  c.version = static_cast<std::int16_t>(c.ReadU16());
  c.subversion = static_cast<std::int16_t>(c.ReadU16());
  return header;
}

}  // namespace

void loadChartEntry(jChart& chart, ChartLoadContext& context) {
  // RunChartReader does not look at these options; they are set before the import receives the
  // context.
  context.options = kLoadNumbersAsFloat | kLoadCompactTopology;
  const ChartFileHeader header = readFileHeader(context);
  const auto version = static_cast<std::uint16_t>(context.version);
  const auto subversion = static_cast<std::uint16_t>(context.subversion);
  if (version == kRunChartVersion) {
    RunChartReader(chart, context, Placement::kOneBlock).read(header);
  } else if ((version == 1 && subversion == 3) || (version == 2 && subversion == 0)) {
    importDcfChart(chart, context, header);
  } else {
    context.Fail(kChartLoadBadFormat);
  }
}

// A DCF chart file fails here and is not imported.
void loadEditableChart(jChart& chart, ChartLoadContext& context) {
  const ChartFileHeader header = readFileHeader(context);
  if (static_cast<std::uint16_t>(context.version) != kRunChartVersion) context.Fail(kChartLoadBadFormat);
  RunChartReader(chart, context, Placement::kSeparate).read(header);
}

}  // namespace runtime::detail
