/*
 * Turns a DCF chart file into the run-time chart's arrays in one forward pass. A single importer
 * object fills the ChartStore in place: dictionaries and feature classes first, then references
 * and attributes, then topology and projection. Later steps lean on earlier ones: objects and
 * attributes are matched to features by number, and lines take their boxes from edges already
 * stored. Vertex blocks, element lists and attribute entries share one pool, addressed by 32-bit
 * offset. Bad input ends in Fail, which the code expects not to return, and the state becomes
 * kImported only at the end.
 */
#include "export/package_runtime/detail/dcf_import.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "codes/paperchart_codes.h"
#include "export/package_runtime/detail/chart_store.h"
#include "export/package_runtime/detail/extreme_index.h"

// What the import reads of a DCF chart file (all little-endian):
//
//   offset  size
//   0       4     table-store magic 0x6274, 256
//   8       32    identifier: "ornvale_file" or "tVarn Chart Format"
//   40      4     format version and sub-version (1, 3) or (2, 0)
//   92      416   directory: 26 entries {u32 tag, u32 offset, u32 size, u32 flags}
//
// Tables by tag, read in this order (a zip member reads forwards only):
//   "Hdr"   14 bytes, u32, u32 dictionary count, 4 bytes, the names (national texts)
//   "Objb"  3 bytes per feature: u16 class, u8 dictionary index
//   "Objs"  18 (version 1) or 23 (version 2) bytes per object; a live object
//           (flag 0x40000000) gives its element reference and attribute
//           block offset (feature number × 7)
//   "Attr"  per feature: presence word (u16 / u32), count (u8 / u16), then
//           {u16 code, u8 type, value}; values of type 22 (u16 count, 16-bit
//           values) are read and left out
//   "Metr"  the topology, version 3: counts and extent, nodes, edges, lines, areas
//   "Core"  the projection record: code at 0 (21101 Mercator), datum at 4,
//           main latitude at 56, scale at 352, pixel size at 360, centre
//           latitude and longitude at 384 and 392

namespace runtime::detail {

namespace {

constexpr std::size_t kDirectoryEntries = 26;
constexpr std::uint32_t kLiveObject = 0x40000000;
constexpr std::size_t kObjsV1Size = 18;
constexpr std::size_t kObjsV2Size = 23;
// Objs stores a feature as its number times this, so 21 in the file means feature 3.
constexpr std::uint32_t kFeatureNumberStep = 7;
constexpr int kMostDictionaries = 4;
constexpr std::size_t kMostDictionaryName = 255;
constexpr std::uint16_t kTopologyVersion = 3;
constexpr std::uint16_t kElementLive = 0x01;
constexpr std::uint16_t kEdgeConnected = 0x10;
constexpr std::uint16_t kEdgeHeights = 0x20;
constexpr std::uint16_t kLineFlag = 0x200;
constexpr std::uint32_t kMercatorCode = 21101;
// Both coordinates of node record 0, which no stored node fills.
constexpr std::int32_t kNoNode = 0x7FFFFFFF;
constexpr std::size_t kTextStepUnits = 10240;
constexpr std::size_t kNumberStep = 1024;
// A coarse height part of this value is no height; readHeight then takes the fine part alone as a
// negative height.
constexpr std::int16_t kHeightMark = 32767;
// A u16 count and that many 16-bit values.
constexpr std::uint8_t kWordListType = 22;

struct DirectoryEntry {
  std::uint32_t tag = 0, offset = 0, size = 0;
};

// Packs up to four characters with the first in the lowest byte, as a little-endian u32 read
// delivers them: "Hdr" gives 0x00726448. A shorter name leaves the upper bytes zero.
constexpr std::uint32_t tagOf(std::string_view name) {
  std::uint32_t tag = 0;
  for (std::size_t i = 0; i < name.size() && i < 4; ++i) tag |= std::uint32_t(std::uint8_t(name[i])) << (8 * i);
  return tag;
}

struct DictionaryName {
  std::string_view name;
  std::uint32_t code;
};
// Names must be in lower case here, because sameAsciiName folds only the file's text and not
// these.
constexpr DictionaryName kDictionaryCodes[] = {
    {"city_plan", 64000}, {"rovaduro", 1700}, {"s57_3eng1", 33}, {"s57_3eng", 3}, {"s57_2eng", 2},
};
constexpr std::uint32_t kOtherDictionary = paper_chart::kDictionaryId;

// Compares whole names, lengths included, so "s57_3eng1" does not match the entry "s57_3eng". Only
// A to Z are folded.
bool sameAsciiName(const char16_t* text, std::size_t length, std::string_view name) {
  if (length != name.size()) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

class DcfImporter {
 public:
  DcfImporter(jChart& chart, ChartLoadContext& context) : m_s(chart.Store()), m_c(context) {}

  // The order of the table calls matters twice: table() seeks, and a zip member cannot go back,
  // and each reader uses what earlier ones stored. Each table() call stands directly before its
  // reader, which starts at the position just sought.
  void run(const ChartFileHeader& header) {
    checkIdentifier(header);
    readDirectory();
    readHeader(table("Hdr"));
    readFeatureClasses(table("Objb"));
    readObjects(table("Objs"));
    readAttributes(table("Attr"));
    readTopology(table("Metr"));
    readProjection(table("Core"));
    // Must wait until the topology is in, since Objs is read before the nodes, edges, lines and
    // areas that its element words name.
    checkReferences();
    // Drops whatever lies beyond the units in use, then gives back the spare room. At an exact
    // multiple of the growth step the shrink is left out.
    m_s.texts.truncate(m_textUnits * 2);
    if (m_textUnits % kTextStepUnits != 0) m_s.texts.shrinkToFit();
    m_s.numbers.shrinkToFit();
    m_s.byteStrings.shrinkToFit();
    compactImportedTopology(m_s);
    // Set last, so an import that fails earlier never marks the chart as imported.
    m_s.state = ChartState::kImported;
  }

 private:
  void checkIdentifier(const ChartFileHeader& header) {
    // The identifier may fill its whole field without a terminator, hence the bounded length.
    const std::string_view id(header.identifier, strnlen(header.identifier, kIdentifierSize));
    if (id != "ornvale_file" && id != "tVarn Chart Format") m_c.Fail(kChartLoadBadFormat);
  }

  // Starts behind the 44 header bytes: 42 + 4 + 2 more lead to offset 92, where the directory
  // begins. The fourth word of each entry, its flags, is read only to keep the position right.
  void readDirectory() {
    m_c.Skip(42);
    m_c.ReadU32();
    m_c.Skip(2);
    for (DirectoryEntry& entry : m_directory) {
      entry.tag = m_c.ReadU32();
      entry.offset = m_c.ReadU32();
      entry.size = m_c.ReadU32();
      m_c.ReadU32();
    }
  }

  // The last directory entry of the tag; its table's start is sought.
  const DirectoryEntry& table(std::string_view name) {
    const std::uint32_t tag = tagOf(name);
    // Runs from the end down to entry 0; the unsigned index is tested before it is decremented, so
    // it never goes below zero inside the loop.
    for (std::size_t i = kDirectoryEntries; i-- > 0;) {
      if (m_directory[i].tag == tag) {
        m_c.SeekTo(m_directory[i].offset);
        return m_directory[i];
      }
    }
    m_c.Fail(kChartLoadBadFormat);
  }

  void readHeader(const DirectoryEntry&) {
    m_c.Skip(14);
    m_c.ReadU32();
    const std::uint32_t count = m_c.ReadU32();
    m_c.Skip(4);
    // The store has four dictionary slots, and a feature has two bits to name one, so a larger
    // count cannot be held.
    if (count > static_cast<std::uint32_t>(kMostDictionaries)) m_c.Fail(kChartLoadBadFormat);
    for (std::uint32_t slot = 0; slot < count; ++slot) {
      const std::size_t length = m_c.ReadText();
      if (length > kMostDictionaryName) m_c.Fail(kChartLoadBadFormat);
      // The fallback is set first and replaced only on a match, so an unknown name still leaves a
      // usable code in the slot.
      m_s.dictionary[slot] = kOtherDictionary;
      for (const DictionaryName& known : kDictionaryCodes)
        if (sameAsciiName(m_c.Text(), length, known.name)) m_s.dictionary[slot] = known.code;
    }
  }

  void readFeatureClasses(const DirectoryEntry& entry) {
    const std::uint32_t count = entry.size / 3;
    // The size comes from the directory, so the bytes are asked for before memory is allocated for
    // that many features.
    m_c.Require(3ull * count);
    if (!m_s.features.allocate(kFeatureRecordSize * std::size_t{count})) m_c.Fail(kChartLoadNoMemory);
    for (std::uint32_t f = 0; f < count; ++f) {
      const std::uint16_t classCode = m_c.ReadU16();
      const std::uint8_t dictionary = m_c.ReadU8();
      if (dictionary >= kMostDictionaries) m_c.Fail(kChartLoadBadFormat);
      // The dictionary index goes into the top two bits of the count-and-slot word, so index 3
      // gives 0xC000. The attribute count below it and the offset stay 0 until readAttributes
      // fills them.
      setFeature(m_s, f, classCode, static_cast<std::uint16_t>(dictionary << 14), 0);
    }
  }

  // Stores object i as reference i, leaving record 0 unused. Objects that are not live keep their
  // place with an empty record, so the numbering stays that of the file.
  void readObjects(const DirectoryEntry& entry) {
    const bool wide = m_c.version == 2;
    const std::size_t recordSize = wide ? kObjsV2Size : kObjsV1Size;
    const std::uint32_t count = static_cast<std::uint32_t>(entry.size / recordSize);
    if (count >= kChartMaxCount) m_c.Fail(kChartLoadBadFormat);
    m_c.Require(std::uint64_t(recordSize) * count);
    if (!m_s.references.allocate(kReferenceRecordSize * (std::size_t{count} + 1))) m_c.Fail(kChartLoadNoMemory);
    const std::uint32_t features = recordCount(m_s.features, kFeatureRecordSize);
    for (std::uint32_t i = 1; i <= count; ++i) {
      if (!wide) m_c.ReadU16();
      const std::uint32_t flags = m_c.ReadU32();
      if (!(flags & kLiveObject)) {
        // Both paths must consume the whole record. Version 2: 4 + 19 = 23, or 4 + 7 + 4 + 4 + 4 =
        // 23 for a live object. Version 1: 2 + 4 + 12 = 18, or 2 + 4 + 4 + 4 + 4 = 18.
        m_c.Skip(wide ? 19 : 12);
        continue;
      }
      m_c.Skip(wide ? 7 : 4);
      const std::uint32_t element = m_c.ReadU32();
      const std::uint32_t feature = m_c.ReadU32() / kFeatureNumberStep;
      if (wide) m_c.ReadU32();
      if (feature >= features) m_c.Fail(kChartLoadBadFormat);
      // The feature is stored plus one, which leaves 0 to mean no feature. The element word is
      // taken unchecked here and tested in checkReferences.
      setReference(m_s, i, {static_cast<std::int32_t>(feature + 1), element});
    }
  }

  // Reserves bytes in the shared pool and returns their offset. Offsets are stored as u32, so the
  // pool may not outgrow that range. Callers hold on to the offset rather than a pointer, because
  // growth may move the block.
  std::uint32_t poolRoom(std::uint64_t bytes) {
    std::size_t at = 0;
    if (m_s.pool.size() + bytes > UINT32_MAX || !m_s.pool.append(static_cast<std::size_t>(bytes), kPoolStep, &at))
      m_c.Fail(kChartLoadNoMemory);
    return static_cast<std::uint32_t>(at);
  }

  void readAttributes(const DirectoryEntry&) {
    const bool wide = m_c.version == 2;
    const std::uint32_t features = recordCount(m_s.features, kFeatureRecordSize);
    for (std::uint32_t f = 0; f < features; ++f) {
      const std::uint32_t presence = wide ? m_c.ReadU32() : m_c.ReadU16();
      // A zero presence word is all the file holds for this feature; its count and offset stay 0.
      if (presence == 0) continue;
      const std::uint32_t count = wide ? (m_c.ReadU16() & kFeatureAttrCountBits) : m_c.ReadU8();
      // An entry takes at least 3 bytes, its code and type, so this bounds the count before room
      // is reserved.
      m_c.Require(3ull * count);
      const std::uint32_t at = poolRoom(kAttrEntrySize * std::uint64_t{count});
      std::uint32_t kept = 0;
      for (std::uint32_t n = 0; n < count; ++n) {
        ChartAttr attr;
        // kept advances only for entries that are stored, so they stay contiguous. With three
        // attributes of which the second is a word list, the others land at at and at + 7, and the
        // third slot stays unused.
        if (readAttribute(&attr)) storeAttr(m_s.pool.data() + at + kAttrEntrySize * kept++, attr);
      }
      // Replaces only the count bits; the dictionary index set by readFeatureClasses must survive.
      // The count written is that of the kept entries, not the file's.
      setFeature(m_s, f, featureClass(m_s, f),
                 static_cast<std::uint16_t>((featureCountSlot(m_s, f) & ~kFeatureAttrCountBits) | kept), at);
    }
  }

  // One value into *attr; false when the run-time chart has no form for it
  // and leaves it out. A list of 16-bit values (a POI's sub-kinds) is such a
  // value: the cells never draw it and the POI search takes it from the
  // source chart, while refusing the chart for it lost the whole package.
  bool readAttribute(ChartAttr* out) {
    ChartAttr& attr = *out;
    attr.code = m_c.ReadU16();
    attr.type = m_c.ReadU8();
    switch (attr.type) {
      case 1:
      case 4:
      case 252:
        attr.value = m_c.ReadU8();
        break;
      case 2:
        // The type changes with the value: 102 marks an offset into byteStrings instead of inline
        // text.
        attr.type = 102;
        attr.value = byteStringEntry();
        break;
      case 3: {
        const double number = m_c.ReadF64();
        // As a float the number fits into the four value bytes under type 21, at the cost of
        // precision. Otherwise the entry keeps type 3 and holds an index into numbers.
        if (m_c.options & kLoadNumbersAsFloat) {
          attr.type = 21;
          attr.value = std::bit_cast<std::uint32_t>(static_cast<float>(number));
        } else {
          attr.value = appendNumber(number);
        }
        break;
      }
      case 5:
      case 14:
      case 251:
        attr.value = m_c.ReadU16();
        break;
      case 6:
      case 7:
      case 9:
      case 250:
        attr.value = m_c.ReadU32();
        break;
      case 8:
        attr.value = appendText();
        break;
      case 10:
        m_c.Skip(2);
        break;
      case kWordListType: {
        const std::uint16_t words = m_c.ReadU16();
        m_c.Require(2ull * words);
        m_c.Skip(2ull * words);
        // The words have been consumed by now, so the next attribute is read from the right
        // position although this one is dropped.
        return false;
      }
      default:
        // An unknown type has an unknown length, so nothing after it could be located.
        m_c.Fail(kChartLoadBadFormat);
    }
    return true;
  }

  // Equal strings share one entry (length byte and bytes), found by a
  // linear scan of the pool.
  std::uint32_t byteStringEntry() {
    // Large enough for the length byte and the 255 bytes it can announce at most.
    std::uint8_t entry[256];
    entry[0] = m_c.ReadU8();
    m_c.Read(entry[0], entry + 1);
    const std::size_t length = std::size_t{entry[0]} + 1;
    const std::uint8_t* pool = m_s.byteStrings.data();
    // Entries lie back to back, so each length byte leads to the next entry: a two-byte string at
    // 0 puts the next one at 3. Comparing the length bytes first keeps memcmp within the stored
    // entry.
    for (std::size_t at = 0; at < m_s.byteStrings.size(); at += std::size_t{pool[at]} + 1)
      if (pool[at] == entry[0] && std::memcmp(pool + at, entry, length) == 0) return static_cast<std::uint32_t>(at);
    std::size_t at = 0;
    if (m_s.byteStrings.size() + length > UINT32_MAX || !m_s.byteStrings.append(length, kPoolStep, &at))
      m_c.Fail(kChartLoadNoMemory);
    std::memcpy(m_s.byteStrings.data() + at, entry, length);
    return static_cast<std::uint32_t>(at);
  }

  std::uint32_t appendNumber(double number) {
    std::size_t at = 0;
    if (!m_s.numbers.append(8, 8 * kNumberStep, &at)) m_c.Fail(kChartLoadNoMemory);
    platform::bytes::storeF64le(m_s.numbers.data() + at, number);
    // An index in f64 units, not a byte offset: the third number lies at byte 16 and returns 2.
    return static_cast<std::uint32_t>(at / 8);
  }

  // The text and its terminator appended to the text pool; its unit offset.
  std::uint32_t appendText() {
    const std::size_t length = m_c.ReadText();
    const std::size_t units = length + 1;
    std::size_t at = 0;
    // Halving the limit keeps the byte offset, twice the unit offset, within 32 bits as well.
    if (m_textUnits + units > UINT32_MAX / 2) m_c.Fail(kChartLoadNoMemory);
    // Cuts the pool back to the units in use, so the new text starts right behind the previous
    // terminator. After a two-letter text at 0, the next one gets offset 3.
    m_s.texts.truncate(m_textUnits * 2);
    if (!m_s.texts.append(units * 2, kTextStepUnits * 2, &at)) m_c.Fail(kChartLoadNoMemory);
    for (std::size_t i = 0; i < units; ++i) storeU16le(m_s.texts.data() + at + 2 * i, m_c.Text()[i]);
    m_textUnits += units;
    return static_cast<std::uint32_t>(at / 2);
  }

  // ---- "Metr" --------------------------------------------------------------

  void readTopology(const DirectoryEntry&) {
    if (m_c.ReadU16() != kTopologyVersion) m_c.Fail(kChartLoadBadFormat);
    m_c.Skip(2);
    std::uint32_t header[14];
    for (std::uint32_t& word : header) word = m_c.ReadU32();
    m_c.Skip(4);
    // Words 10 to 13 are two opposite corners, x and y each. They are kept for readProjection,
    // which is why "Metr" has to be read before "Core".
    for (int k = 0; k < 4; ++k) m_extent[k] = static_cast<std::int32_t>(header[10 + k]);
    // Nodes, edges, lines, areas is a required order: plain edges copy their end vertices from
    // nodes, lines need the boxes of edges, and areas refer to both edges and lines.
    readNodes(header[1]);
    readEdges(header[3]);
    readLines(header[5]);
    readAreas(header[7]);
  }

  // A table of count + 1 zeroed records; each of the count stored ones takes
  // at least `leastBytes` of the source.
  void makeTable(ChartBytes& array, std::uint32_t count, std::size_t recordSize, std::size_t leastBytes) {
    if (count >= kChartMaxCount) m_c.Fail(kChartLoadBadFormat);
    m_c.Require(std::uint64_t(leastBytes) * count);
    if (!array.allocate(recordSize * (std::size_t{count} + 1))) m_c.Fail(kChartLoadNoMemory);
  }

  void readNodes(std::uint32_t count) {
    makeTable(m_s.nodes, count, kNodeRecordSize, 1);
    // Record 0 keeps kNoNode, as the file's points are written from index 1 on.
    std::vector<LoadPoint> points(std::size_t{count} + 1, LoadPoint{kNoNode, kNoNode});
    if (count > 0) {
      // One byte per node precedes the coordinates and is not used.
      m_c.Skip(count);
      points[1].x = m_c.ReadI32();
      points[1].y = m_c.ReadI32();
      // The first node is absolute and serves as the start of the run, which supplies the
      // remaining count - 1.
      m_c.ReadPointRun(count - 1, points.data() + 1);
    }
    for (std::uint32_t i = 0; i <= count; ++i) setNode(m_s, i, {points[i].x, points[i].y});
  }

  std::uint32_t readNodeIndex() {
    const std::uint32_t node = m_c.ReadVarint();
    if (node >= recordCount(m_s.nodes, kNodeRecordSize)) m_c.Fail(kChartLoadBadFormat);
    return node;
  }

  void readEdges(std::uint32_t count) {
    makeTable(m_s.edges, count, kEdgeRecordSize, 2);
    for (std::uint32_t i = 1; i <= count; ++i) {
      const std::uint16_t flags = m_c.ReadU16();
      // A dead edge consists of its flag word alone. Its record stays zero, so lines that name it
      // see an edge with no vertices.
      if (!(flags & kElementLive)) continue;
      const std::uint32_t n = m_c.ReadVarint();
      std::uint32_t begin = 0, end = 0;
      // Without this flag both indices stay 0, and a plain edge then takes its ends from node
      // record 0. Edges with heights ignore the two indices but still have to read past them.
      if (flags & kEdgeConnected) {
        begin = readNodeIndex();
        end = readNodeIndex();
      }
      // A larger count would spill into the flag bit of the 24-bit edge word.
      if (n > kChartCountBits) m_c.Fail(kChartLoadBadFormat);
      if (flags & kEdgeHeights) readHeightEdge(i, n);
      else readPlainEdge(i, n, begin, end);
    }
  }

  // A run of n points coded after the start point, into the pool.
  void readPoints(std::uint32_t at, std::uint32_t n) {
    std::vector<LoadPoint> points(std::size_t{n} + 1);
    const std::uint8_t* start = m_s.pool.data() + at;
    points[0] = {loadI32le(start), loadI32le(start + 4)};
    m_c.ReadPointRun(n, points.data());
    std::uint8_t* out = m_s.pool.data() + at;
    for (std::uint32_t k = 1; k <= n; ++k) {
      storeU32le(out + 8ull * k, static_cast<std::uint32_t>(points[k].x));
      storeU32le(out + 8ull * k + 4, static_cast<std::uint32_t>(points[k].y));
    }
  }

  // Writes the extreme block behind the vertices and heights, then the edge record. For 5 vertices
  // the block starts at byte 40, or at 60 with heights. The vertices must be final by now, as the
  // extremes are found from them.
  void finishEdge(std::uint32_t edge, std::uint32_t word, std::uint32_t at, std::uint32_t n, bool heights) {
    const std::uint8_t* vertices = m_s.pool.data() + at;
    std::uint32_t index[4];
    findExtremes(
        n,
        [&](std::uint32_t k) {
          const ChartPoint p{loadI32le(vertices + 8ull * k), loadI32le(vertices + 8ull * k + 4)};
          // findExtremes works on boxes so that lines can use it too; a vertex is a box of no
          // size.
          return ChartBox{p.x, p.y, p.x, p.y};
        },
        index);
    putExtremeBlock(m_s.pool.data() + at + (heights ? 12ull : 8ull) * n, n, true, index);
    setEdge(m_s, edge, word, at);
  }

  // Vertex 0 absolute, the others coded; then one height record per vertex.
  void readHeightEdge(std::uint32_t edge, std::uint32_t n) {
    m_c.Require(2ull * n);
    // Layout of the block: n vertices of 8 bytes, n heights of 4, then the extremes.
    const std::uint32_t at = poolRoom(12ull * n + extremeSize(n, true));
    if (n > 0) {
      std::uint8_t* block = m_s.pool.data() + at;
      storeU32le(block, static_cast<std::uint32_t>(m_c.ReadI32()));
      storeU32le(block + 4, static_cast<std::uint32_t>(m_c.ReadI32()));
      readPoints(at, n - 1);
      for (std::uint32_t k = 0; k < n; ++k)
        storeU32le(m_s.pool.data() + at + 8ull * n + 4ull * k, static_cast<std::uint32_t>(readHeight()));
    }
    finishEdge(edge, n | kChartFlagBit, at, n, true);
  }

  // Decodes a height of 100 * h + r. Bit 0 of the first byte says that h has a second byte, the
  // upper seven bits are r. Bytes 10, 2 give 205; bytes 11, 2, 1 give h = 258 and 25805.
  std::int32_t readHeight() {
    const std::uint8_t f = m_c.ReadU8();
    const std::uint8_t lo = m_c.ReadU8();
    std::int32_t h = lo;
    if (f & 1) h = static_cast<std::int16_t>(lo + 256 * m_c.ReadU8());
    const std::int32_t r = (f / 2) % 128;
    // With h = 0 the fine part is added, so small negative heights such as -5 can only be written
    // through the mark.
    if (h == kHeightMark) return -r;
    // r follows the sign of h: h = -1 with r = 5 gives -105, not -95.
    return h >= 0 ? 100 * h + r : 100 * h - r;
  }

  // The end vertices come from the nodes, the inner ones are coded.
  void readPlainEdge(std::uint32_t edge, std::uint32_t n, std::uint32_t begin, std::uint32_t end) {
    // Has to come before the uses of n - 2, which would wrap around as an unsigned value.
    if (n < 2) m_c.Fail(kChartLoadBadFormat);
    // A run header covers at most 64 points.
    m_c.Require((n - 2 + 63) / 64);
    const std::uint32_t at = poolRoom(8ull * n + extremeSize(n, true));
    std::uint8_t* block = m_s.pool.data() + at;
    const ChartPoint first = nodeAt(m_s, begin), last = nodeAt(m_s, end);
    // The first vertex must be in the pool before readPoints, which decodes the inner vertices
    // relative to it.
    storeU32le(block, static_cast<std::uint32_t>(first.x));
    storeU32le(block + 4, static_cast<std::uint32_t>(first.y));
    readPoints(at, n - 2);
    block = m_s.pool.data() + at;
    storeU32le(block + 8ull * (n - 1), static_cast<std::uint32_t>(last.x));
    storeU32le(block + 8ull * (n - 1) + 4, static_cast<std::uint32_t>(last.y));
    finishEdge(edge, n, at, n, false);
  }

  // The elements of a line or area: a flag byte and an index each.
  std::uint32_t readElements(std::uint32_t n, bool area) {
    if (n > kChartCountBits) m_c.Fail(kChartLoadBadFormat);
    m_c.Require(2ull * n);
    // Only lines get room for an extreme block; an area is just its element list.
    const std::uint32_t at = poolRoom(4ull * n + (area ? 0 : extremeSize(n, false)));
    const std::uint32_t edges = recordCount(m_s.edges, kEdgeRecordSize);
    const std::uint32_t lines = m_lineSlots;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint8_t flags = m_c.ReadU8();
      const std::uint32_t index = m_c.ReadVarint();
      // A line consists of edges only, while an area element is an edge or a line depending on its
      // flag. The limits count record 0, so the valid indices run from 1 to the table's count.
      const std::uint32_t limit = !area || (flags & kElemEdge) ? edges : lines;
      if (index == 0 || index >= limit) m_c.Fail(kChartLoadBadFormat);
      // Index above, flags in the low byte: index 5 with flags 2 becomes 0x502.
      storeU32le(m_s.pool.data() + at + 4ull * k, index << 8 | flags);
    }
    return at;
  }

  void readLines(std::uint32_t count) {
    makeTable(m_s.lines, count, kLineRecordSize, 2);
    m_lineSlots = count + 1;
    for (std::uint32_t i = 1; i <= count; ++i) {
      const std::uint16_t flags = m_c.ReadU16();
      if (!(flags & kElementLive)) continue;
      const std::uint32_t n = m_c.ReadVarint();
      const std::uint32_t at = readElements(n, false);
      // Reads the elements back from the pool, so it can only run once readElements has stored
      // them.
      fillLineExtremes(at, n);
      setList(m_s.lines, i, at, n | ((flags & kLineFlag) ? kChartFlagBit : 0));
    }
  }

  // Box of a stored edge, from the vertex indices that finishEdge saved: smallest x, smallest y,
  // largest x, largest y. This spares a scan of all vertices for each line that uses the edge.
  ChartBox edgeBox(std::uint32_t edge) const {
    const std::uint32_t n = edgeWord(m_s, edge) & kChartCountBits;
    if (n == 0) return {};
    const std::uint8_t* block = m_s.pool.data() + edgeOffset(m_s, edge);
    const auto vertex = [&](std::uint32_t k) {
      return ChartPoint{loadI32le(block + 8ull * k), loadI32le(block + 8ull * k + 4)};
    };
    // One or two vertices give the box directly; with one, both ends are vertex 0.
    if (n <= 2) {
      const ChartPoint a = vertex(0), b = vertex(n - 1);
      return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    const bool heights = (edgeWord(m_s, edge) & kChartFlagBit) != 0;
    std::uint32_t e[4];
    getExtremeBlock(block + (heights ? 12ull : 8ull) * n, n, true, e);
    return {vertex(e[0]).x, vertex(e[1]).y, vertex(e[2]).x, vertex(e[3]).y};
  }

  // The saved indices are positions in the line's element list, not edge numbers.
  void fillLineExtremes(std::uint32_t at, std::uint32_t n) {
    std::uint32_t index[4];
    findExtremes(n, [&](std::uint32_t k) { return edgeBox(loadU32le(m_s.pool.data() + at + 4ull * k) >> 8); },
                 index);
    putExtremeBlock(m_s.pool.data() + at + 4ull * n, n, false, index);
  }

  void readAreas(std::uint32_t count) {
    makeTable(m_s.areas, count, kAreaRecordSize, 1);
    for (std::uint32_t i = 1; i <= count; ++i) {
      const std::uint8_t flags = m_c.ReadU8();
      if (!(flags & kElementLive)) continue;
      const std::uint32_t n = m_c.ReadVarint();
      setList(m_s.areas, i, readElements(n, true), n);
    }
  }

  // ---- "Core" --------------------------------------------------------------

  void readProjection(const DirectoryEntry&) {
    const std::uint32_t code = m_c.ReadU32();
    char datum[7] = {};
    m_c.Read(6, datum);
    if (code != kMercatorCode) m_c.Fail(kChartLoadUnsupported);
    // The skips count from what has been read: 4 + 6 = 10 up to 56, then 64 to 352, and 368 to
    // 384.
    m_c.Skip(56 - 10);
    const double mainLat = m_c.ReadF64();
    m_c.Skip(352 - 64);
    const double scale = m_c.ReadF64();
    const double pixelSize = m_c.ReadF64();
    m_c.Skip(384 - 368);
    const double centreLat = m_c.ReadF64();
    const double centreLon = m_c.ReadF64();
    // Cuts the datum name to five characters; the sixth byte read is dropped.
    datum[5] = 0;
    m_s.projection = std::make_unique<jGeoMercator>(datum, mainLat, scale, pixelSize);
    m_s.projection->SetView(0, 0, centreLat, centreLon);
    // The corners may be stored in either order, so each axis is sorted before it becomes the
    // window.
    m_s.projection->SetWindow(std::min(m_extent[0], m_extent[2]), std::min(m_extent[1], m_extent[3]),
                              std::max(m_extent[0], m_extent[2]), std::max(m_extent[1], m_extent[3]));
  }

  void checkReferences() {
    const std::uint32_t count = recordCount(m_s.references, kReferenceRecordSize);
    // Starts at 1, as record 0 is no object. Empty records pass, because their element word 0 is
    // below 256.
    for (std::uint32_t r = 1; r < count; ++r)
      if (!elementInRange(m_s, referenceAt(m_s, r).element)) m_c.Fail(kChartLoadBadFormat);
  }

  ChartStore& m_s;
  ChartLoadContext& m_c;
  DirectoryEntry m_directory[kDirectoryEntries];
  std::int32_t m_extent[4] = {};
  std::size_t m_textUnits = 0;
  std::uint32_t m_lineSlots = 0;
};

}  // namespace

void importDcfChart(jChart& chart, ChartLoadContext& context, const ChartFileHeader& header) {
  DcfImporter(chart, context).run(header);
}

}  // namespace runtime::detail
