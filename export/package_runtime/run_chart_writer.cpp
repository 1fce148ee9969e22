/*
 * Writes a chart held in memory to a stream as the binary run-time chart file. jChart::Save builds
 * a RunChartWriter, which derives the mask from the data size and then sends head, pools,
 * projection, topology, features, references and optional extension blocks, in that fixed order,
 * through one buffered sink. A failed write is remembered in the sink and reported at the end. The
 * attributes of an imported chart are normalised in the chart's own pool before its features go
 * out, so saving changes the chart in memory, and its references may be filtered and sorted by a
 * drawing key.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codes/paperchart_codes.h"
#include "convert/conversion_job.h"
#include "export/package_runtime/chart_memory.h"
#include "export/package_runtime/detail/chart_store.h"
#include "export/package_runtime/detail/extreme_index.h"
#include "export/package_runtime/detail/run_chart_reader.h"
#include "export/package_runtime/run_chart.h"
#include "kwlib/packed/scramble.h"

// The writer of the run-time chart file. The layout is the one
// kwlib/cell/cell_file.h gives; M, the mask, is the chart's data size (or
// 0xFFFFFF when larger); counts are stored XOR M, doubles with both halves
// XOR M, and the key field holds M XOR the file key.

using namespace runtime::detail;

namespace {

constexpr std::uint32_t kMask24 = 0xFFFFFF;
constexpr std::size_t kFillerWords = 8;
constexpr std::size_t kFlushBytes = 1 << 16;
constexpr std::uint32_t kHeightsBlockKind = 1;
constexpr std::uint32_t kGridBlockKind = 2;
// The heights block stores an edge's vertex count in two bytes, so edges with more vertices are
// left out of it.
constexpr std::uint16_t kMaxHeightVertices = 0xFFFF;

// Attribute codes the writer looks at.
constexpr std::uint16_t kAttrMaxScale = paper_chart::kAttrMaximumDisplayScale;
constexpr std::uint16_t kAttrMinScale = paper_chart::kAttrMinimumDisplayScale;
constexpr std::uint16_t kAttrDirection = paper_chart::kAttrDirectionOfPassage;
constexpr std::uint16_t kAttrRoadClass = paper_chart::kAttrClassNumberOrDrawingPriority;
constexpr std::uint16_t kAttrRoadType = paper_chart::kAttrRoadType;
constexpr std::uint16_t kAttrColour = paper_chart::kAttrColour;
// The code a colour attribute gets once its text has been turned into a number.
constexpr std::uint16_t kAttrColourValue = 16560;
constexpr std::uint16_t kClassLine = paper_chart::kClassLineObject;
constexpr std::uint32_t kCellDictionary = paper_chart::kDictionaryId;
constexpr std::int64_t kNoClassLevel = 107374182;
constexpr std::int64_t kHiddenKey = 0x7FFFFFFF;

// Buffered output; the first short write sticks.
class ChartFileSink {
 public:
  // The 64 spare bytes let a small field cross the flush limit without the buffer having to grow.
  explicit ChartFileSink(std::FILE* file) : m_file(file) { m_buffer.reserve(kFlushBytes + 64); }

  bool ok() const { return m_ok; }
  // Takes input in pieces of at most kFlushBytes, so a large pool never sits in the buffer whole.
  // After a failed write the loop stops and further data is dropped, which lets the writer run on
  // without checking each field.
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0 && m_ok) {
      const std::size_t piece = std::min(n, kFlushBytes);
      m_buffer.insert(m_buffer.end(), p, p + piece);
      p += piece;
      n -= piece;
      if (m_buffer.size() >= kFlushBytes) flush();
    }
  }
  // Writes the low n bytes of the value, lowest byte first; n may be at most 8, the size of the
  // local array.
  void le(std::uint64_t value, std::size_t n) {
    std::uint8_t b[8];
    storeLe(b, value, n);
    bytes(b, n);
  }
  bool flush() {
    if (m_ok && !m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
      m_ok = false;
    // Cleared after a failure too: the lost bytes are not tried again, as m_ok already marks the
    // file as bad.
    m_buffer.clear();
    return m_ok;
  }
  // Hands everything to the file, so that a full disk shows here and not
  // only when the caller closes the file.
  bool finish() { return flush() && std::fflush(m_file) == 0; }

 private:
  std::FILE* m_file;
  std::vector<std::uint8_t> m_buffer;
  bool m_ok = true;
};

// The filler: eight values of the C run time's classic generator from seed
// 1, so that a chart always writes the same bytes.
void putFiller(ChartFileSink& out) {
  std::uint32_t next = 1;
  for (std::size_t i = 0; i < kFillerWords; ++i) {
    // The unsigned product wraps modulo 2^32, which the generator relies on. From seed 1 the first
    // state is 1103527590, whose upper half gives 16838 as the first value.
    next = next * 1103515245u + 12345u;
    out.le((next >> 16) & 0x7FFF, 4);
  }
}

std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

// Goes through the signed 32-bit type so that a negative number keeps its two's complement bits:
// -1 becomes 0xFFFFFFFF.
std::uint32_t asWord(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); }

class RunChartWriter {
 public:
  RunChartWriter(jChart& chart, std::FILE* file, std::uint32_t flags, const std::int32_t* grid)
      : m_chart(chart), m_s(chart.Store()), m_out(file), m_flags(flags), m_grid(grid) {}

  // Returns 0 on success, 3 when the output failed and 4 when the reference order could not be
  // allocated. Errors show up late, so on a non-zero result the stream may already hold part of a
  // chart.
  int write() {
    const std::uint64_t size = m_chart.DataSize();
    // Set before anything is written, because the head stores the mask and later fields are XORed
    // with it. It is not worked out again when normalisation changes attributes further on.
    m_mask = size < kMask24 ? static_cast<std::uint32_t>(size) : kMask24;
    const bool heights = anyEdgeHeights();
    // A descriptor whose first value is zero counts as no grid, the same as a null pointer.
    const bool grid = m_grid != nullptr && m_grid[0] != 0;
    writeHead(size, heights || grid);
    writePools();
    writeProjection();
    writeTopology();
    const int features = writeFeaturesAndReferences();
    if (features != 0) return features;
    // Has to test the same two flags that writeHead was given, since the head has already
    // announced whether extension blocks follow.
    if (heights || grid) {
      m_out.le((heights ? 1 : 0) + (grid ? 1 : 0), 2);
      if (heights) writeHeights();
      if (grid) writeGrid();
    }
    return m_out.finish() ? 0 : 3;
  }

 private:
  void masked24(std::uint32_t v) { m_out.le((v ^ m_mask) & kMask24, 3); }
  void masked32(std::uint32_t v) { m_out.le(v ^ m_mask, 4); }
  // The low half goes first. The mask has at most 24 bits, so the top byte of each half is stored
  // unchanged.
  void maskedDouble(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    masked32(static_cast<std::uint32_t>(bits));
    masked32(static_cast<std::uint32_t>(bits >> 32));
  }

  // Starts at 1 because entry 0 of the edge table is a placeholder: it is included in EdgeCount
  // but never written. Nodes, lines, areas and references are handled the same way.
  bool anyEdgeHeights() const {
    for (std::uint32_t e = 1; e < m_chart.EdgeCount(); ++e)
      if (m_chart.EdgeHasHeights(e)) return true;
    return false;
  }

  void writeHead(std::uint64_t size, bool extensions) {
    m_out.le(kTableStoreMagic, 2);
    m_out.le(kTableStoreVersion, 2);
    // A size below 0xFFFFFF can be had from the mask, so this field holds a fixed word. From
    // 0xFFFFFF on the mask no longer tells the size, and the field holds the size itself, capped
    // at 32 bits.
    m_out.le(size < kMask24 ? kRunChartMagicWord : std::min<std::uint64_t>(size, UINT32_MAX), 4);
    putFiller(m_out);
    m_out.le(kRunChartVersion, 2);
    m_out.le(extensions ? 2 : 1, 2);
    for (std::uint32_t code : m_s.dictionary) m_out.le(code, 4);
    // XORing this field with the same key gives the mask back. It must therefore come before the
    // first masked field.
    m_out.le((m_mask ^ kwlib::kCellFileKey) & kMask24, 3);
  }

  void writePools() {
    masked24(m_chart.NumberCount());
    m_out.bytes(m_s.numbers.data(), m_s.numbers.size());
    masked32(m_chart.TextUnits());
    // Texts are counted in two-byte units, hence twice the count in bytes.
    m_out.bytes(m_s.texts.data(), 2ull * m_chart.TextUnits());
    masked24(m_chart.ByteStringBytes());
    m_out.bytes(m_s.byteStrings.data(), m_s.byteStrings.size());
  }

  void writeProjection() {
    std::uint8_t datum[6] = {};
    double lat = 0, lon = 0, scale = 0, mainLat = 0, pixelSize = 0;
    std::array<double, 4> window{};
    // Without a projection the same fields go out with zero values, so the length of this section
    // does not depend on the chart.
    if (const jGeoMercator* p = m_s.projection.get()) {
      std::memcpy(datum, p->Datum(), std::strlen(p->Datum()));
      lat = p->CentreLat();
      lon = p->CentreLon();
      scale = p->Scale();
      mainLat = p->MainLat();
      pixelSize = p->PixelSize();
      window = p->Window();
    }
    // Of the six datum bytes, the first four are masked as one word and the last two are written
    // plain.
    masked32(loadU32le(datum));
    m_out.bytes(datum + 4, 2);
    maskedDouble(lat);
    maskedDouble(lon);
    maskedDouble(scale);
    m_out.le(1, 1);
    maskedDouble(mainLat);
    maskedDouble(pixelSize);
    for (double w : window) maskedDouble(w);
  }

  void writeTopology() {
    const std::uint32_t nodes = m_chart.NodeCount();
    masked24(nodes);
    // The count includes record 0 but the data starts at record 1; with 5 nodes, 4 records follow.
    if (nodes > 1) m_out.bytes(m_s.nodes.data() + kNodeRecordSize, kNodeRecordSize * (nodes - 1ull));
    masked24(m_chart.EdgeCount());
    for (std::uint32_t e = 1; e < m_chart.EdgeCount(); ++e) {
      const std::uint32_t n = m_chart.EdgeVertexCount(e);
      const std::uint8_t* block = m_s.pool.data() + edgeOffset(m_s, e);
      // Unlike the table totals, the count in front of each edge, line or area is written without
      // the mask.
      m_out.le(n, 3);
      if (n == 0) continue;
      m_out.bytes(block, 8ull * n);
      // In memory a block holds 8 bytes per vertex, then 4 per vertex if the edge has heights,
      // then the extreme index. The heights are skipped here and go into their own extension
      // block. With 10 vertices the index starts at byte 120 with heights and at byte 80 without.
      m_out.bytes(block + (m_chart.EdgeHasHeights(e) ? 12ull : 8ull) * n, extremeSize(n, true));
    }
    masked24(m_chart.LineCount());
    for (std::uint32_t l = 1; l < m_chart.LineCount(); ++l) {
      const std::uint32_t word = listWord(m_s.lines, l);
      // The whole word is written, including bits outside kChartCountBits; only the count bits
      // decide how much data follows.
      m_out.le(word, 3);
      const std::uint32_t n = word & kChartCountBits;
      if (word != 0 && n > 0) m_out.bytes(m_s.pool.data() + listOffset(m_s.lines, l), 4ull * n + extremeSize(n, false));
    }
    masked24(m_chart.AreaCount());
    for (std::uint32_t a = 1; a < m_chart.AreaCount(); ++a) {
      const std::uint32_t word = listWord(m_s.areas, a);
      m_out.le(word, 3);
      const std::uint32_t n = word & kChartCountBits;
      // Area lists are four-byte entries alone; no extreme index follows them as it does for edges
      // and lines.
      if (n > 0) m_out.bytes(m_s.pool.data() + listOffset(m_s.areas, a), 4ull * n);
    }
  }

  // ---- Features and references ------------------------------------------------

  bool attrValue(std::uint32_t feature, std::uint16_t code, std::int64_t* value) const {
    // True only if the attribute is present and can be read as an integer. When it is absent
    // *value stays as the caller set it.
    ChartAttr attr;
    return m_chart.FindAttr(feature, code, &attr) && jChart::AttrInteger(attr, value);
  }

  bool anyFeatureHas(std::uint16_t code) const {
    for (std::uint32_t f = 0; f < m_chart.FeatureCount(); ++f)
      if (m_chart.FindAttr(f, code, nullptr)) return true;
    return false;
  }

  // A router chart: some road (class 1652) with a direction of 1 to 3 and a
  // road class of 0 to 128.
  bool looksLikeRouter() const {
    for (std::uint32_t f = 0; f < m_chart.FeatureCount(); ++f) {
      std::int64_t direction = 0, roadClass = 0;
      if (m_chart.FeatureClass(f) == kClassLine && attrValue(f, kAttrDirection, &direction) &&
          attrValue(f, kAttrRoadClass, &roadClass) && direction >= 1 && direction <= 3 && roadClass >= 0 &&
          roadClass <= 128)
        return true;
    }
    return false;
  }

  int writeFeaturesAndReferences() {
    // Charts in any other state are written as stored, with no normalisation, filtering or
    // sorting, whatever the flags say.
    if (m_s.state != ChartState::kImported) {
      writeFeatures(false);
      writeAllReferences();
      return 0;
    }
    bool allReferences = false;
    // kSavePriorityMode wins over kSaveAllReferences. With neither flag the chart's content
    // decides, and looksLikeRouter is asked before normalisation so that it sees the attribute
    // values as stored.
    if ((m_flags & kSaveAllReferences) && !(m_flags & kSavePriorityMode)) allReferences = true;
    else if (!(m_flags & kSavePriorityMode)) allReferences = looksLikeRouter();
    normaliseAttributes();
    if (allReferences) {
      writeFeatures(false);
      writeAllReferences();
      return 0;
    }
    // The road class is left out of the file only if no feature has a road type. It stays in the
    // chart in memory, so priorityKey can still sort by it afterwards.
    writeFeatures(!anyFeatureHas(kAttrRoadType));
    return writePriorityReferences();
  }

  // Each feature with 132 first, then 133, then the others in stored order;
  // 1653 left out when dropping.
  void writeFeatures(bool dropRoadClass) {
    const std::uint32_t features = m_chart.FeatureCount();
    masked24(features);
    std::vector<ChartAttr> entries;
    for (std::uint32_t f = 0; f < features; ++f) {
      entries.clear();
      const std::uint32_t count = m_chart.FeatureAttrCount(f);
      // Three passes over the entries, one per rank, keep the stored order within each rank
      // without a sort.
      for (int rank = 0; rank < 3; ++rank) {
        for (std::uint32_t n = 0; n < count; ++n) {
          const ChartAttr a = m_chart.FeatureAttr(f, n);
          const int r = a.code == kAttrMaxScale ? 0 : a.code == kAttrMinScale ? 1 : 2;
          if (r != rank || (dropRoadClass && a.code == kAttrRoadClass)) continue;
          entries.push_back(a);
        }
      }
      const std::uint16_t countSlot = featureCountSlot(m_s, f);
      m_out.le(m_chart.FeatureClass(f), 2);
      // The count is taken from the entries kept, as one may have been dropped; the other bits of
      // the slot are carried over.
      m_out.le((countSlot & ~kFeatureAttrCountBits) | (entries.size() & kFeatureAttrCountBits), 2);
      for (const ChartAttr& a : entries) {
        std::uint8_t entry[kAttrEntrySize];
        storeAttr(entry, a);
        m_out.bytes(entry, kAttrEntrySize);
      }
    }
  }

  void writeAllReferences() {
    const std::uint32_t count = m_chart.ReferenceCount();
    masked24(count);
    if (count > 1) m_out.bytes(m_s.references.data() + kReferenceRecordSize, kReferenceRecordSize * (count - 1ull));
  }

  // A smaller key is written earlier. The key is (5 * class + kind) * 10 + c: kind is at most 4
  // and c at most 9, so neither spills into the next step. A line of class 1652 with road class 2
  // gets (10 + 2) * 10 + 3 = 123. Without a road class the keys lie between 1073741820 and
  // 1073741869, behind road classes of 0 to 128, and kHiddenKey lies behind those.
  std::int64_t priorityKey(std::uint32_t feature, std::uint32_t element) const {
    std::int64_t minScale = 0;
    if (attrValue(feature, kAttrMinScale, &minScale) && minScale == 1) return kHiddenKey;
    std::int64_t level = 0;
    const std::int64_t l = attrValue(feature, kAttrRoadClass, &level) ? 5 * level : kNoClassLevel;
    // If several kind bits are set the first match counts, in the order area, line, edge, node.
    const int d = (element & kElemArea) ? 1 : (element & kElemLine) ? 2 : (element & kElemEdge) ? 3 : (element & kElemNode) ? 4 : 0;
    int c = 0;
    switch (m_chart.FeatureClass(feature)) {
      case 1662: c = 1; break;
      case 1663: c = 2; break;
      case 1652: c = 3; break;
      case 1656: c = 4; break;
      case 1657: c = 5; break;
      case 1651: c = 6; break;
      case 1658: c = 7; break;
      case 1654: c = 8; break;
      case 1655: c = 9; break;
      default: c = 0;
    }
    return (l + d) * 10 + c;
  }

  struct KeyedReference {
    std::int64_t key;
    // Position in which the reference was collected; it settles equal keys and makes the sorted
    // order the same on every run.
    std::uint32_t taken;
    std::uint32_t reference;
  };

  // References of the cell dictionary's features, drawn in the order of
  // their keys; references of other dictionaries are left out.
  int writePriorityReferences() {
    const std::uint32_t count = m_chart.ReferenceCount();
    int slot = -1;
    // If the dictionary is entered more than once, the highest slot is used.
    for (int s = 3; s >= 0 && slot < 0; --s)
      if (m_s.dictionary[s] == kCellDictionary) slot = s;
    if (slot < 0 || count < 2) {
      writeAllReferences();
      return 0;
    }
    auto* order = static_cast<KeyedReference*>(
        jChartMem_Alloc(sizeof(KeyedReference) * (count - 1ull), __FILE__, __LINE__));
    // The features have already been written at this point, so the stream holds an incomplete
    // chart.
    if (order == nullptr) return 4;
    std::uint32_t taken = 0;
    // Runs from the last reference to the first, so references with equal keys come out in reverse
    // stored order.
    for (std::uint32_t r = count - 1; r >= 1; --r) {
      const ChartReference ref = m_chart.Reference(r);
      // Passes over references that name no feature of this chart, before the number is used as an
      // index.
      if (ref.featurePlusOne <= 0 || static_cast<std::uint32_t>(ref.featurePlusOne) > m_chart.FeatureCount()) continue;
      const auto feature = static_cast<std::uint32_t>(ref.featurePlusOne - 1);
      if (m_chart.FeatureSlot(feature) != slot) continue;
      order[taken] = {priorityKey(feature, ref.element), taken, r};
      ++taken;
    }
    // If no reference qualifies, all of them are written rather than an empty table.
    if (taken == 0) {
      jChartMem_Free(order);
      writeAllReferences();
      return 0;
    }
    std::sort(order, order + taken, [](const KeyedReference& a, const KeyedReference& b) {
      return a.key != b.key ? a.key < b.key : a.taken < b.taken;
    });
    // One more than the records that follow, to count the placeholder record 0 as
    // writeAllReferences does.
    masked24(taken + 1);
    for (std::uint32_t k = 0; k < taken; ++k)
      m_out.bytes(m_s.references.data() + kReferenceRecordSize * order[k].reference, kReferenceRecordSize);
    jChartMem_Free(order);
    return 0;
  }

  // ---- Attribute normalisation of imported charts -----------------------------

  double numberOf(const ChartAttr& a) const {
    // Type 21 keeps the bits of a float in the entry itself; for other types the value is an index
    // into the number pool.
    return a.type == 21 ? double{std::bit_cast<float>(a.value)} : m_chart.Number(a.value);
  }

  // Reads "#" and hexadecimal digits; a colour given as #RRGGBB ends with
  // red in the lowest byte and blue in the third.
  std::uint32_t colourValue(const ChartAttr& a) const {
    const std::u16string text = m_chart.TextAt(a.value);
    if (text.size() < 2 || text[0] != u'#') return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
      const char16_t c = text[i];
      int digit = -1;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      // Reading ends at the first character that is not a hexadecimal digit. If that is the one
      // right after "#", the result is 0.
      if (digit < 0) {
        if (i == 1) return 0;
        break;
      }
      v = v << 4 | static_cast<std::uint32_t>(digit);
    }
    // Swaps the first and third bytes and leaves the others: "#FF8000" is read as 0xFF8000 and
    // becomes 0x0080FF.
    return (v & 0xFF00FF00u) | (v & 0xFF) << 16 | (v >> 16 & 0xFF);
  }

  // Combines the table bits of all bytes in the string, so order and repeats do not matter. Bytes
  // of 9 and above lie outside the table and are ignored.
  std::uint32_t byteBits(const ChartAttr& a, const std::uint8_t (&bits)[9]) const {
    std::uint32_t set = 0;
    for (std::uint8_t byte : m_chart.ByteStringAt(a.value))
      if (byte < 9) set |= bits[byte];
    return set;
  }

  static ChartAttr asType6(ChartAttr a, std::int64_t value) {
    a.type = 6;
    a.value = asWord(value);
    return a;
  }

  // The entry in its normalised form, or unchanged.
  ChartAttr normalised(ChartAttr a) const {
    // Each case acts only on certain types, and a changed entry leaves with a type or code that
    // its case no longer accepts. Running the normalisation again over the same chart therefore
    // changes nothing.
    switch (a.code) {
      case 117:
      case 1672:
      case 1673:
        // Reverses the sense of the value and scales it by ten: 90 becomes 2700, and 0 becomes 0
        // rather than 3600 because of the remainder.
        if (a.type == 3) return asType6(a, roundHalfAway(std::fmod(3600.0 - 10.0 * numberOf(a), 3600.0)));
        if (a.type == 21) {
          // For type 21 the product and the remainder are each rounded to single precision, so the
          // result can differ from the type 3 path.
          const float product = static_cast<float>(10.0 * numberOf(a));
          const float remainder = static_cast<float>(std::fmod(3600.0 - double{product}, 3600.0));
          return asType6(a, roundHalfAway(remainder));
        }
        return a;
      case 1666:
        if (a.type != 1) return a;
        // Only the low byte counts: 2 stays 2, 3 and 4 become 6, and anything else becomes 0.
        return asType6(a, (a.value & 0xFF) == 2 ? 2 : ((a.value & 0xFF) == 3 || (a.value & 0xFF) == 4) ? 6 : 0);
      case 1667: {
        if (a.type != 1) return a;
        const std::uint32_t b = a.value & 0xFF;
        return asType6(a, b == 2 || b == 4 ? 24 : b == 3 ? 8 : 0);
      }
      case 1669:
        if (a.type != 3 && a.type != 21) return a;
        // Keeps two decimal places in an integer: 1.25 becomes 125.
        return asType6(a, roundHalfAway(100.0 * numberOf(a)));
      case 1671: {
        // Indexed by the byte value: a string with the bytes 1 and 3 gives 1 | 4 = 5, while 0, 6
        // and 7 add nothing.
        static constexpr std::uint8_t kBits[9] = {0, 1, 2, 4, 8, 0x10, 0, 0, 0x20};
        return a.type == 2 || a.type == 102 ? asType6(a, byteBits(a, kBits)) : a;
      }
      case 1674:
        if (a.type != 3) return a;
        a.type = 21;
        // The number is narrowed to a float and its bits are put in the entry, which then no
        // longer refers to the number pool.
        a.value = std::bit_cast<std::uint32_t>(static_cast<float>(m_chart.Number(a.value)));
        return a;
      case 1676: {
        // Here the bytes 1 and 2 together give 2 | 0x40 = 0x42, and the values without a bit add
        // nothing.
        static constexpr std::uint8_t kBits[9] = {0, 2, 0x40, 0x80, 0, 0, 0, 0, 0};
        return a.type == 2 || a.type == 102 ? asType6(a, byteBits(a, kBits)) : a;
      }
      case kAttrColour:
        // A colour that is not a text stays as it is.
        if (a.type != 8) return a;
        a = asType6(a, colourValue(a));
        a.code = kAttrColourValue;
        return a;
      default:
        return a;
    }
  }

  void normaliseAttributes() {
    for (std::uint32_t f = 0; f < m_chart.FeatureCount(); ++f) {
      std::uint8_t* entries = m_s.pool.data() + featureOffset(m_s, f);
      for (std::uint32_t n = 0; n < m_chart.FeatureAttrCount(f); ++n)
        storeAttr(entries + kAttrEntrySize * n, normalised(attrAt(entries + kAttrEntrySize * n)));
    }
  }

  // ---- Extension blocks -------------------------------------------------------

  void writeHeights() {
    // The payload starts at 8 for the two totals and grows by 5 + 2n per edge: three bytes of edge
    // number, two of count and two per height. One edge with 3 vertices gives 8 + 5 + 6 = 19. The
    // length and kind fields are not included.
    std::uint32_t edges = 0, total = 0, payload = 8;
    for (std::uint32_t e = 1; e < m_chart.EdgeCount(); ++e) {
      const std::uint32_t n = m_chart.EdgeVertexCount(e);
      if (!m_chart.EdgeHasHeights(e) || n > kMaxHeightVertices) continue;
      ++edges;
      total += n;
      payload += 5 + 2 * n;
    }
    m_out.le(payload, 4);
    m_out.le(kHeightsBlockKind, 4);
    m_out.le(edges, 4);
    m_out.le(total, 4);
    for (std::uint32_t e = 1; e < m_chart.EdgeCount(); ++e) {
      const std::uint32_t n = m_chart.EdgeVertexCount(e);
      // Must skip exactly the edges that the counting loop skipped, or the length and totals
      // already written would not match the data.
      if (!m_chart.EdgeHasHeights(e) || n > kMaxHeightVertices) continue;
      m_out.le(e, 3);
      m_out.le(n, 2);
      for (std::uint32_t v = 0; v < n; ++v) {
        const std::int32_t h = m_chart.EdgeHeight(e, v);
        // Heights are stored in 16 bits. With the flag a negative height becomes 0; without it -5
        // goes out as 0xFFFB.
        m_out.le(static_cast<std::uint16_t>((m_flags & kSaveNegativeHeightsAsZero) && h < 0 ? 0 : h), 2);
      }
    }
  }

  void writeGrid() {
    m_out.le(24, 4);
    m_out.le(kGridBlockKind, 4);
    for (int k = 0; k < kRouterGridValues; ++k) m_out.le(static_cast<std::uint32_t>(m_grid[k]), 4);
  }

  jChart& m_chart;
  ChartStore& m_s;
  ChartFileSink m_out;
  std::uint32_t m_flags;
  // Borrowed from the caller and read again when the grid block is written at the end; may be
  // null.
  const std::int32_t* m_grid;
  std::uint32_t m_mask = 0;
};

}  // namespace

// The caller keeps ownership of the stream: it is flushed here but not closed. A null stream gives
// the same code as a failed write, and running out of memory gives 4.
int jChart::Save(std::FILE* file, std::uint32_t flags, const std::int32_t* grid) {
  if (file == nullptr) return 3;
  try {
    return RunChartWriter(*this, file, flags, grid).write();
  } catch (const std::bad_alloc&) {
    return 4;
  }
}

void SetRouterGridDescriptor(ConversionJob& job, const std::int32_t* values) {
  std::array<std::int32_t, kRouterGridValues>& grid = job.routerGridDescriptor;
  // Null resets the descriptor to zeros, which Save treats as no grid. Otherwise values must point
  // to at least kRouterGridValues numbers, which are copied.
  if (values == nullptr) grid.fill(0);
  else std::copy(values, values + grid.size(), grid.begin());
}

// Never null, even if no grid was set; the pointer refers to the job's own array and is valid only
// as long as the job.
const std::int32_t* RouterGridDescriptor(const ConversionJob& job) { return job.routerGridDescriptor.data(); }
