// The object search conversion to version 13 (layout in the header).

#include "maptool/poi/poi_convert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>

#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/resources/res_catalog.h"
#include "kwlib/text/letter_tables.h"
#include "maptool/search/search_alphabet.h"
#include "platform/win/parallel_jobs.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_writer.h"
#include "platform/bytes/byte_io.h"
#include "platform/bytes/checked_number.h"

using kwlib::maptool::cStdFile_ReadAll;
using kwlib::maptool::kPackedOneBlock;
using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedHoursNow;
using kwlib::maptool::PackedStream_Write;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr double kConvertUnitsPerDegree = 11930464.711111112;
constexpr std::uint16_t kConvertVersion = 13;
constexpr std::uint16_t kLastSourceVersion = 11;
constexpr std::uint32_t kTableEntry = 14;
constexpr std::uint32_t kCellEntry = 40;
constexpr std::uint16_t kCategoryListCode = paper_chart::kAttrSubKinds;
constexpr std::uint32_t kLargestAlphabet = 255;  // codes are bytes, 0 ends a text
constexpr std::uint32_t kLargestGridCells = 65536;
constexpr std::uint32_t kLargestCellBlock = 0xFFFFFF;  // record offsets are 24-bit
// Steps over all POIs or entries are cut into this many slices; a fixed
// number, so their results do not depend on the threads.
constexpr std::size_t kConvertSlices = 64;

// Degrees beyond the range stop at its end, as the format's full circle
// does; a NaN is no position.
std::optional<std::int32_t> degreesToUnits(double degrees) {
  return platform::bytes::saturateChecked<std::int32_t>(degrees * kConvertUnitsPerDegree);
}

// The texts that are coded with the alphabet and indexed word by word, in
// the order of their object tables; the fourth table holds the categories.
constexpr std::uint16_t kIndexedTextCodes[] = {kSearchObjectNameCode, city_plan::kAttrStreetName, 30000};
constexpr int kIndexedTexts = 3;

int indexedTextSlot(std::uint16_t code) {
  for (int t = 0; t < kIndexedTexts; ++t)
    if (kIndexedTextCodes[t] == code) return t;
  return -1;
}

// One source record as parsed. Records come in two forms, told apart by the
// u16 at byte 10: the lists' form (0 there): the wide name up to its zero,
// u32 -1, u16 class code, u16 category, u16 carried; and the attribute form
// the map's own searches carry (the name's units + 1 there): the wide name
// with its zero, u32 -1, u16 class code, u16 code of the name attribute (0
// for none), u16 n and n further attributes, ending with the record.
struct SourcePoi {
  std::int32_t latitude = 0, longitude = 0;
  std::u16string name;
  std::uint16_t nameCode = kSearchObjectNameCode;
  std::uint16_t classCode = 0, category = 0, carried = 0;
  std::uint32_t cell = 0;
  // Attribute form: the further attributes as stored in the records.
  const std::uint8_t* attributes = nullptr;
  std::uint32_t attributeBytes = 0;
  std::uint16_t attributeCount = 0;
  bool listForm = true;
  // The texts the object tables index, by table: the name's table (nameSlot,
  // -1 when the name is not indexed) reads the name, the others a wide text
  // among the attributes (its first unit's byte offset there and its units
  // up to the zero). Kept as places, so a POI stays small to move.
  struct TextPlace {
    std::uint32_t at = 0;
    std::uint16_t units = 0;
  };
  int nameSlot = 0;
  std::array<TextPlace, kIndexedTexts> places;

  bool hasText(int t) const { return t == nameSlot ? !name.empty() : places[t].units != 0; }
  // The t-th indexed text: the name itself, or copied into the scratch.
  const std::u16string& text(int t, std::u16string* scratch) const {
    if (t == nameSlot) return name;
    scratch->resize(places[t].units);
    for (std::uint16_t i = 0; i < places[t].units; ++i)
      (*scratch)[i] = static_cast<char16_t>(loadU16le(attributes + places[t].at + 2 * i));
    return *scratch;
  }

  // Calls visit(attribute) for every further attribute (checked at parsing).
  template <typename Visit>
  void eachAttribute(Visit visit) const {
    std::uint32_t at = 0;
    SearchAttribute attribute;
    for (std::uint16_t k = 0; k < attributeCount && SearchAttribute_Next(attributes, attributeBytes, &at, &attribute); ++k)
      visit(attribute);
  }
};

// The wide name from byte 12 up to its zero, which must lie before `end`.
bool parseSourceName(const std::uint8_t* record, std::uint32_t end, std::u16string* name, std::uint32_t* after) {
  name->clear();
  for (std::uint32_t at = kSearchRecordHead; at + 2 <= end; at += 2) {
    const char16_t c = static_cast<char16_t>(loadU16le(record + at));
    if (c == 0) {
      *after = at + 2;
      return true;
    }
    name->push_back(c);
  }
  return false;
}

bool parseListForm(const std::uint8_t* record, std::uint32_t length, SourcePoi* poi) {
  std::uint32_t at = 0;
  if (!parseSourceName(record, length - 10, &poi->name, &at) || loadU32le(record + at) != 0xFFFFFFFFu) return false;
  poi->classCode = loadU16le(record + at + 4);
  poi->category = loadU16le(record + at + 6);
  poi->carried = loadU16le(record + at + 8);
  return true;
}

bool parseAttributeForm(const std::uint8_t* record, std::uint32_t length, SourcePoi* poi) {
  const std::uint32_t units = loadU16le(record + 10);
  const std::uint32_t nameEnd = kSearchRecordHead + 2 * units;
  std::uint32_t at = 0;
  if (nameEnd + 10 > length || !parseSourceName(record, nameEnd, &poi->name, &at) || at != nameEnd ||
      loadU32le(record + at) != 0xFFFFFFFFu)
    return false;
  poi->listForm = false;
  poi->classCode = loadU16le(record + at + 4);
  poi->nameCode = loadU16le(record + at + 6);
  poi->carried = poi->nameCode;
  poi->attributeCount = loadU16le(record + at + 8);
  poi->attributes = record + at + 10;
  poi->attributeBytes = length - (at + 10);
  // Every attribute must fit and the last one end the record; the first
  // category listed is the record's own.
  std::uint32_t walked = 0;
  bool categorised = false;
  for (std::uint16_t k = 0; k < poi->attributeCount; ++k) {
    SearchAttribute attribute;
    if (!SearchAttribute_Next(poi->attributes, poi->attributeBytes, &walked, &attribute)) return false;
    if (!categorised && attribute.code == kCategoryListCode && attribute.type == kSearchAttrWordList &&
        attribute.count() > 0) {
      poi->category = loadU16le(attribute.value + 2);
      categorised = true;
    }
  }
  return walked == poi->attributeBytes;
}

bool parseSourceRecord(const std::uint8_t* record, std::uint32_t length, SourcePoi* poi) {
  if (length < kSearchRecordHead + 2 + 10) return false;
  poi->latitude = static_cast<std::int32_t>(loadU32le(record));
  poi->longitude = static_cast<std::int32_t>(loadU32le(record + 4));
  return loadU16le(record + 10) == 0 ? parseListForm(record, length, poi) : parseAttributeForm(record, length, poi);
}

// The units of a wide text attribute before its terminating zero.
std::uint16_t wideAttributeUnits(const SearchAttribute& a) {
  std::uint16_t units = 0;
  while (units < a.count() && loadU16le(a.value + 2 + 2 * units) != 0) ++units;
  return units;
}

// The text itself, without its zero.
std::u16string wideAttributeText(const SearchAttribute& a) {
  std::u16string text(wideAttributeUnits(a), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(loadU16le(a.value + 2 + 2 * i));
  return text;
}

// The POI's indexed texts: its name's table, then the first wide text of
// each other indexed code among its attributes.
void findIndexedTexts(SourcePoi* poi) {
  poi->nameSlot = poi->nameCode != 0 ? indexedTextSlot(poi->nameCode) : -1;
  std::array<bool, kIndexedTexts> found{};
  if (poi->nameSlot >= 0) found[poi->nameSlot] = true;
  poi->eachAttribute([&](const SearchAttribute& a) {
    const int slot = indexedTextSlot(a.code);
    if (slot < 0 || found[slot] || a.type != kSearchAttrWideText) return;
    found[slot] = true;
    poi->places[slot] = {static_cast<std::uint32_t>(a.value + 2 - poi->attributes), wideAttributeUnits(a)};
  });
}

bool insideLongitudes(std::int32_t longitude, std::int32_t west, std::int32_t east) {
  if (west <= east) return longitude >= west && longitude <= east;
  return longitude >= west || longitude <= east;  // across the date line
}

struct TableEntry {
  // What a word entry sorts by: the text of its POI's key from the word on.
  std::uint32_t poi = 0, from = 0;
  std::uint8_t bytes[kTableEntry];
};

void putTableEntry(TableEntry* e, std::uint32_t offset, std::uint32_t position, std::uint16_t classCode,
                   std::uint16_t second, std::uint32_t cell, std::uint32_t category) {
  std::uint8_t* b = e->bytes;
  b[0] = static_cast<std::uint8_t>(offset), b[1] = static_cast<std::uint8_t>(offset >> 8);
  b[2] = static_cast<std::uint8_t>(offset >> 16), b[3] = static_cast<std::uint8_t>(position);
  platform::bytes::storeU16le(b + 4, classCode);
  platform::bytes::storeU16le(b + 6, second);
  platform::bytes::storeU16le(b + 8, static_cast<std::uint16_t>(cell));
  platform::bytes::storeU32le(b + 10, category);
}

// One table's entries in byte planes, packed as one zlib stream.
bool packTable(const std::vector<TableEntry>& table, std::vector<std::uint8_t>* packed) {
  cArray items, scratch, out;
  cArray_Init(&items, kTableEntry, 64);
  cArray_Init(&scratch, 1, 256);
  cArray_Init(&out, 1, 4096);
  bool ok = table.empty() || cArray_Assign(&items, static_cast<std::uint32_t>(table.size()), nullptr) != nullptr;
  for (std::size_t i = 0; ok && i < table.size(); ++i)
    std::copy_n(table[i].bytes, kTableEntry, static_cast<std::uint8_t*>(items.items) + i * kTableEntry);
  ok = ok && cArray_ToBytePlanes(&items, &scratch);
  if (ok) {
    cArray raw;
    cArray_Init(&raw, 1, 4);
    cArray_AttachFixed(&raw, items.items, items.count * kTableEntry);
    KwStreamMemory source(&raw), destination(&out);
    ok = PackedStream_Write(3, &source, &destination, kPackedOneBlock);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(out.items);
  if (ok) packed->assign(bytes, bytes + out.count);
  for (cArray* a : {&items, &scratch, &out}) cArray_Free(a);
  return ok;
}

bool packBlock(const std::vector<std::uint8_t>& block, std::vector<std::uint8_t>* packed) {
  cArray raw, out;
  cArray_Init(&raw, 1, 4);
  cArray_Init(&out, 1, 4096);
  cArray_AttachFixed(&raw, const_cast<std::uint8_t*>(block.data()), static_cast<std::uint32_t>(block.size()));
  bool ok;
  {
    KwStreamMemory source(&raw), destination(&out);
    ok = PackedStream_Write(3, &source, &destination, kPackedOneBlock);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(out.items);
  if (ok) packed->assign(bytes, bytes + out.count);
  cArray_Free(&out);
  return ok;
}

// The whole conversion over a loaded source.
class PoiConversion {
 public:
  PoiConversion(SearchData* source, PoiSearchBuilder* builder) : m_source(*source), m_builder(*builder) {}

  bool run(const char* outputPath, const char* letterFolder, std::uint16_t language, std::uint16_t timeWord) {
    if (!placeRecords()) return false;
    if (!buildAlphabet()) return false;
    if (!buildCells()) return false;
    if (!buildTables()) return false;
    if (!writeLetters(outputPath, letterFolder)) return false;
    return write(outputPath, language, timeWord);
  }

 private:
  // The grid over the header's rectangle and every record in its cell.
  bool placeRecords() {
    const SearchHeader& h = m_source.header;
    PoiSearchBuilder& b = m_builder;
    const unsigned keptThreads = b.threads;
    b = PoiSearchBuilder{};
    b.threads = keptThreads;
    const auto south = degreesToUnits(h.south), north = degreesToUnits(h.north);
    const auto west = degreesToUnits(h.west), east = degreesToUnits(h.east);
    if (!south || !north || !west || !east) return false;
    b.south = *south, b.north = *north, b.west = *west, b.east = *east;
    const bool fine = m_source.nameIndex.count > kPoiConvertFineGridEntries;
    b.header.columns = fine ? kPoiConvertFineGrid : h.columns;
    b.header.rows = fine ? kPoiConvertFineGrid : h.rows;
    // Table entries number cells in 16 bits; a larger grid is damage.
    const std::uint32_t cells = std::uint32_t(b.header.columns) * b.header.rows;
    if (cells == 0 || cells > kLargestGridCells) return false;
    std::int64_t extent = std::int64_t(b.east) - b.west;
    if (extent < 0) extent += std::int64_t(1) << 32;
    b.cellWidth = std::max(1.0, double(extent) / b.header.columns);
    b.cellHeight = std::max(1.0, (double(b.north) - b.south) / b.header.rows);
    const auto* records = static_cast<const std::uint8_t*>(m_source.records.items);
    const std::uint32_t size = m_source.records.count;
    const std::uint32_t categories = m_source.regions.count;
    // Where each record starts (every length checked), then the records
    // parsed in slices side by side.
    std::vector<std::uint32_t> starts;
    for (std::uint32_t at = 0; at < size;) {
      if (size - at < kSearchRecordHead) return false;
      const std::uint32_t length = loadU16le(records + at + 8);
      if (length < kSearchRecordHead || length > size - at) return false;
      starts.push_back(at);
      at += length;
    }
    const std::size_t count = starts.size();
    std::vector<SourcePoi> parsed(count);
    std::atomic<bool> whole{true};
    ParallelJobs_Run(kConvertSlices, threads(), [&](std::size_t s) {
      for (std::size_t k = count * s / kConvertSlices; k < count * (s + 1) / kConvertSlices; ++k) {
        const std::uint32_t end = k + 1 < count ? starts[k + 1] : size;
        SourcePoi& poi = parsed[k];
        if (!parseSourceRecord(records + starts[k], end - starts[k], &poi) ||
            (poi.listForm && poi.category >= categories) || poi.latitude < b.south || poi.latitude > b.north || !insideLongitudes(poi.longitude, b.west, b.east)) {
          whole = false;
          return;
        }
        poi.cell = PoiSearch_CellOf(&b, poi.latitude, poi.longitude);
        findIndexedTexts(&poi);
      }
    });
    if (!whole) return false;
    // Ordered by cell, then by class code, equal ones as they came: counted
    // into their cells, each cell then sorted by class code.
    std::vector<std::uint32_t> cellStart(std::size_t(cells) + 1, 0);
    for (const SourcePoi& poi : parsed) ++cellStart[poi.cell + 1];
    for (std::uint32_t c = 0; c < cells; ++c) cellStart[c + 1] += cellStart[c];
    std::vector<std::uint32_t> next(cellStart.begin(), cellStart.end() - 1);
    m_pois.resize(count);
    for (SourcePoi& poi : parsed) m_pois[next[poi.cell]++] = std::move(poi);
    for (std::uint32_t c = 0; c < cells; ++c)
      std::stable_sort(m_pois.begin() + cellStart[c], m_pois.begin() + cellStart[c + 1],
                       [](const SourcePoi& a, const SourcePoi& z) { return a.classCode < z.classCode; });
    return true;
  }

  // Every character of the indexed texts as it stands and upper-cased, and
  // the letters of the substitution table.
  bool buildAlphabet() {
    std::vector<bool> present(0x10000, false);
    m_textUnits.assign(0x10000, false);
    std::fill(std::begin(m_textIndexed), std::end(m_textIndexed), false);
    std::u16string scratch;
    for (const SourcePoi& poi : m_pois)
      for (int t = 0; t < kIndexedTexts; ++t) {
        if (!poi.hasText(t)) continue;
        m_textIndexed[t] = true;
        for (char16_t c : poi.text(t, &scratch)) m_textUnits[c] = true;
      }
    for (std::uint32_t c = 0; c < 0x10000; ++c)
      if (m_textUnits[c]) present[c] = present[SearchText_UpperUnit(static_cast<char16_t>(c))] = true;
    for (char16_t c : LetterTables_EqLetters()) present[c] = true;
    char16_t representatives[512];
    LetterTables_GetRepresentatives(representatives);
    for (const char16_t* r = representatives; *r; ++r) present[*r] = true;
    m_alphabet.clear();
    m_codes.assign(0x10000, 0);
    for (std::uint32_t c = 1; c < 0x10000; ++c) {
      if (!present[c]) continue;
      m_alphabet.push_back(static_cast<char16_t>(c));
      m_codes[c] = static_cast<std::uint8_t>(std::min<std::size_t>(m_alphabet.size(), 0xFF));
    }
    return m_alphabet.size() <= kLargestAlphabet;
  }

  std::uint8_t codeOf(char16_t c) const { return m_codes[c]; }

  // Records regrouped per cell, with the 40-byte cells and category runs.
  bool buildCells() {
    const std::uint32_t cellCount = std::uint32_t(m_builder.header.columns) * m_builder.header.rows;
    m_blocks.assign(cellCount, {});
    m_offsets.resize(m_pois.size());
    std::vector<std::uint32_t> counts(cellCount, 0), runFirst(cellCount, 0), runCount(cellCount, 0);
    for (std::size_t k = 0; k < m_pois.size(); ++k) {
      const SourcePoi& poi = m_pois[k];
      std::vector<std::uint8_t>& block = m_blocks[poi.cell];
      m_offsets[k] = static_cast<std::uint32_t>(block.size());
      const std::uint32_t length = appendRecord(k, &block);
      if (length == 0 || block.size() > kLargestCellBlock) return false;
      m_builder.largestRecord = std::max(m_builder.largestRecord, length);
      insertClassCode(poi.classCode);
      const bool newRun = counts[poi.cell] == 0 || m_pois[k - 1].category != poi.category;
      if (counts[poi.cell] == 0) runFirst[poi.cell] = static_cast<std::uint32_t>(m_builder.runs.size() / 20);
      if (newRun) {
        for (std::uint32_t v : {std::uint32_t(poi.category), m_offsets[k], 0u, std::uint32_t(k), 0u})
          SearchBytes_Add32(&m_builder.runs, v);
        ++runCount[poi.cell];
      }
      std::uint8_t* run = m_builder.runs.data() + m_builder.runs.size() - 20;
      platform::bytes::storeU32le(run + 8, loadU32le(run + 8) + length);
      platform::bytes::storeU32le(run + 16, loadU32le(run + 16) + 1);
      ++counts[poi.cell];
    }
    for (std::uint32_t c = 0; c < cellCount; ++c)
      for (std::uint32_t v : {0u, std::uint32_t(m_blocks[c].size()), counts[c], runFirst[c], runCount[c],
                              0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u, 0u})
        SearchBytes_Add32(&m_builder.cells, v);
    return true;
  }

  // An indexed text as alphabet codes (type 15).
  void appendCodedText(std::vector<std::uint8_t>* out, std::uint16_t code, const std::u16string& text) const {
    SearchBytes_Add16(out, code);
    SearchBytes_Add16(out, kSearchAttrAlphabetText);
    SearchBytes_Add16(out, static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text) out->push_back(codeOf(c));
  }

  // The POI's version 13 record appended to the block: the head, class code,
  // category, carried word, attribute count and the attributes, the indexed
  // texts coded with the alphabet and every other attribute as it stands. A
  // record of the lists' form has its name and its category as a list. The
  // record's length, 0 when it does not fit its 16 bits.
  std::uint32_t appendRecord(std::size_t k, std::vector<std::uint8_t>* block) const {
    const SourcePoi& poi = m_pois[k];
    std::vector<std::uint8_t>& out = *block;
    const std::size_t start = out.size();
    for (std::uint32_t v : {std::uint32_t(poi.latitude), std::uint32_t(poi.longitude)}) SearchBytes_Add32(&out, v);
    for (std::uint32_t v : {0u, 0u, std::uint32_t(poi.classCode), std::uint32_t(poi.category), std::uint32_t(poi.carried), 0u})
      SearchBytes_Add16(&out, v);
    std::uint32_t count = 0;
    if (poi.nameCode != 0) {
      const int slot = indexedTextSlot(poi.nameCode);
      if (slot >= 0) {
        appendCodedText(&out, poi.nameCode, poi.name);
      } else {
        for (std::uint32_t v : {std::uint32_t(poi.nameCode), std::uint32_t(kSearchAttrWideText),
                                std::uint32_t(poi.name.size() + 1)})
          SearchBytes_Add16(&out, v);
        for (char16_t c : poi.name) SearchBytes_Add16(&out, c);
        SearchBytes_Add16(&out, 0);
      }
      ++count;
    }
    if (poi.listForm) {
      for (std::uint32_t v : {std::uint32_t(kCategoryListCode), std::uint32_t(kSearchAttrWordList), 1u,
                              std::uint32_t(poi.category)})
        SearchBytes_Add16(&out, v);
      ++count;
    }
    poi.eachAttribute([&](const SearchAttribute& a) {
      ++count;
      const int slot = indexedTextSlot(a.code);
      if (slot >= 0 && a.type == kSearchAttrWideText) {
        appendCodedText(&out, a.code, wideAttributeText(a));
        return;
      }
      SearchBytes_Add16(&out, a.code);
      SearchBytes_Add16(&out, a.type);
      out.insert(out.end(), a.value, a.value + a.size);
    });
    const std::size_t length = out.size() - start;
    if (length > 0xFFFF) {
      out.resize(start);
      return 0;
    }
    platform::bytes::storeU16le(out.data() + start + 8, static_cast<std::uint16_t>(length));
    platform::bytes::storeU16le(out.data() + start + 18, static_cast<std::uint16_t>(count));
    return static_cast<std::uint32_t>(length);
  }

  void insertClassCode(std::uint16_t code) {
    auto at = std::lower_bound(m_builder.classCodes.begin(), m_builder.classCodes.end(), code);
    if (at == m_builder.classCodes.end() || *at != code) m_builder.classCodes.insert(at, code);
  }

  // The word tables of the indexed texts and the category table.
  bool buildTables() {
    // Upper-cased texts unit by unit, so word positions stay where they are;
    // the POIs in a fixed number of slices, side by side, each slice's entries
    // of every table kept apart and joined in order.
    const std::size_t count = m_pois.size();
    std::vector<std::u16string> keys[kIndexedTexts];  // only for texts some POI has
    for (int t = 0; t < kIndexedTexts; ++t)
      if (m_textIndexed[t]) keys[t].resize(count);
    std::vector<std::vector<TableEntry>> sliceEntries[4];
    for (std::vector<std::vector<TableEntry>>& slices : sliceEntries) slices.resize(kConvertSlices);
    ParallelJobs_Run(kConvertSlices, threads(), [&](std::size_t s) {
      SliceTables out;
      for (int t = 0; t < 4; ++t) out[t] = &sliceEntries[t][s];
      for (std::size_t k = count * s / kConvertSlices; k < count * (s + 1) / kConvertSlices; ++k)
        collectTableEntries(k, keys, out);
    });
    for (int t = 0; t < 4; ++t) {
      std::size_t entries = 0;
      for (const std::vector<TableEntry>& slice : sliceEntries[t]) entries += slice.size();
      m_tables[t].reserve(entries);
      for (std::vector<TableEntry>& slice : sliceEntries[t]) {
        m_tables[t].insert(m_tables[t].end(), slice.begin(), slice.end());
        slice = {};
      }
    }
    auto byCategory = [](const TableEntry& a, const TableEntry& b) {
      return loadU32le(a.bytes + 10) < loadU32le(b.bytes + 10);
    };
    for (int t = 0; t < kIndexedTexts; ++t) sortWords(&m_tables[t], keys[t]);
    std::stable_sort(m_tables[3].begin(), m_tables[3].end(), byCategory);
    // With a substitution letter among the texts (each unit met in an indexed
    // text looked up once), a second set sorted by the texts after
    // substitution.
    m_secondSet = false;
    for (std::uint32_t c = 1; c < 0x10000 && !m_secondSet; ++c) {
      const auto unit = static_cast<char16_t>(c);
      m_secondSet = m_textUnits[c] && wstr_HasMappedLetter(1, &unit);
    }
    if (m_secondSet) {
      ParallelJobs_Run(kConvertSlices, threads(), [&](std::size_t s) {
        for (std::vector<std::u16string>& texts : keys)
          for (std::size_t k = count * s / kConvertSlices; k < count * (s + 1) / kConvertSlices && k < texts.size(); ++k)
            if (!texts[k].empty()) wstr_MapLetters(texts[k].data(), true);
      });
      for (int t = 0; t < 4; ++t) m_second[t] = m_tables[t];
      for (int t = 0; t < kIndexedTexts; ++t) sortWords(&m_second[t], keys[t]);
    }
    return true;
  }

  // Where one slice collects its entries, by table.
  using SliceTables = std::array<std::vector<TableEntry>*, 4>;

  // The k-th POI's keys of its indexed texts, their word entries and its
  // category entries (one for each category listed).
  void collectTableEntries(std::size_t k, std::vector<std::u16string> (&keys)[kIndexedTexts],
                           const SliceTables& out) const {
    const SourcePoi& poi = m_pois[k];
    std::u16string scratch;
    for (int t = 0; t < kIndexedTexts; ++t) {
      if (!poi.hasText(t)) continue;
      const std::u16string& text = poi.text(t, &scratch);
      std::u16string& key = keys[t][k];
      key.resize(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) key[i] = SearchText_UpperUnit(text[i]);
      addWords(k, text, out[t]);
    }
    auto addCategory = [&](std::uint16_t value) {
      TableEntry category;
      putTableEntry(&category, m_offsets[k], 0, poi.classCode, 0, poi.cell, value);
      out[3]->push_back(category);
    };
    if (poi.listForm) addCategory(poi.category);
    poi.eachAttribute([&](const SearchAttribute& a) {
      if (a.code != kCategoryListCode || a.type != kSearchAttrWordList) return;
      for (std::uint16_t i = 0; i < a.count(); ++i) addCategory(loadU16le(a.value + 2 + 2 * i));
    });
  }

  // One entry for every word of the POI's text.
  void addWords(std::size_t k, const std::u16string& text, std::vector<TableEntry>* table) const {
    const SourcePoi& poi = m_pois[k];
    for (std::size_t i = 0; i < text.size() && i <= 0xFF; ++i) {
      if (PoiSearch_IsWordDelimiter(text[i]) || (i > 0 && !PoiSearch_IsWordDelimiter(text[i - 1]))) continue;
      TableEntry e;
      e.poi = static_cast<std::uint32_t>(k);
      e.from = static_cast<std::uint32_t>(i);
      putTableEntry(&e, m_offsets[k], static_cast<std::uint32_t>(i), poi.classCode, i + 1 < text.size() ? text[i + 1] : 0,
                    poi.cell, poi.category);
      table->push_back(e);
    }
  }

  // Entries sorted by their texts; equal texts keep the order of the POIs.
  void sortWords(std::vector<TableEntry>* table, const std::vector<std::u16string>& texts) const {
    if (table->empty()) return;
    std::vector<SearchWordRef> refs(table->size());
    for (std::size_t i = 0; i < table->size(); ++i)
      refs[i] = {(*table)[i].poi, (*table)[i].from, static_cast<std::uint32_t>(i), {}};
    SearchWords_Sort(&refs, texts);
    std::vector<TableEntry> sorted(table->size());
    ParallelJobs_Run(kConvertSlices, threads(), [&](std::size_t s) {
      const std::size_t end = refs.size() * (s + 1) / kConvertSlices;
      for (std::size_t k = refs.size() * s / kConvertSlices; k < end; ++k) {
        if (k + 8 < end) __builtin_prefetch(&(*table)[refs[k + 8].item]);  // entries lie anywhere
        sorted[k] = (*table)[refs[k].item];
      }
    });
    table->swap(sorted);
  }

  unsigned threads() const { return m_builder.threads ? m_builder.threads : ParallelJobs_Threads(); }

  bool writeLetters(const char* outputPath, const char* letterFolder) {
    if (!letterFolder) return true;
    const std::string mapName = std::filesystem::path(outputPath).stem().string();
    LettFile_Write(mapName.c_str(), letterFolder, m_alphabet.c_str(), static_cast<std::uint32_t>(m_alphabet.size()));
    return true;
  }

  // The packed forms of the eight tables and of every cell block, made on
  // several threads before the file is written in order.
  struct PackedParts {
    std::vector<std::uint8_t> tables[8];
    std::vector<std::vector<std::uint8_t>> cells;
  };
  const std::vector<TableEntry>& table(int t) const { return t < 4 ? m_tables[t] : m_second[t - 4]; }
  bool packParts(std::uint32_t cellCount, PackedParts* packed) const;
  bool write(const char* outputPath, std::uint16_t language, std::uint16_t timeWord);

  SearchData& m_source;
  PoiSearchBuilder& m_builder;
  std::vector<SourcePoi> m_pois;
  std::vector<std::uint32_t> m_offsets;  // of each POI inside its cell block
  std::vector<bool> m_textUnits;  // every unit met in an indexed text
  bool m_textIndexed[kIndexedTexts] = {};  // some POI has the text
  std::u16string m_alphabet;
  std::vector<std::uint8_t> m_codes;  // the 1-based alphabet code of every unit
  std::vector<std::vector<std::uint8_t>> m_blocks;
  std::vector<TableEntry> m_tables[4], m_second[4];
  bool m_secondSet = false;
};

bool PoiConversion::packParts(std::uint32_t cellCount, PackedParts* packed) const {
  // The large tables first, so the cell blocks fill the threads around them.
  std::vector<int> tables;
  for (int t = 0; t < 8; ++t)
    if (!table(t).empty()) tables.push_back(t);
  std::stable_sort(tables.begin(), tables.end(), [this](int a, int b) { return table(a).size() > table(b).size(); });
  packed->cells.assign(cellCount, {});
  std::atomic<bool> ok{true};
  ParallelJobs_Run(tables.size() + cellCount, threads(), [&](std::size_t job) {
    const std::size_t cell = job - tables.size();
    const bool done = job < tables.size() ? packTable(table(tables[job]), &packed->tables[tables[job]])
                                          : packBlock(m_blocks[cell], &packed->cells[cell]);
    if (!done) ok = false;
  });
  return ok;
}

bool PoiConversion::write(const char* outputPath, std::uint16_t language, std::uint16_t timeWord) {
  SearchFileWriter writer;
  SearchHeader& h = writer.header;
  const SearchHeader& source = m_source.header;
  h.version = kConvertVersion;
  h.kind = kSearchKindObject;
  h.hourStamp = timeWord != 0 ? timeWord : static_cast<std::uint16_t>(PackedHoursNow());
  h.minuteStamp = PackedMinutesNow();
  h.language = language;
  h.largestRecord = m_builder.largestRecord;
  h.columns = m_builder.header.columns;
  h.rows = m_builder.header.rows;
  h.south = source.south, h.west = source.west, h.north = source.north, h.east = source.east;
  auto bytes = [&](const void* data, std::size_t size, std::uint16_t itemSize, ArrayRef* ref) {
    return SearchFileWriter_Bytes(&writer, data, size, itemSize, ref);
  };
  auto copy = [&](const cArray& array, std::uint16_t itemSize, ArrayRef* ref) {
    return bytes(array.items, std::size_t(array.count) * array.itemSize, itemSize, ref);
  };
  const std::uint32_t cellCount = std::uint32_t(h.columns) * h.rows;
  bool ok = SearchFileWriter_Open(&writer, outputPath, true) && copy(m_source.regions, 12, &h.regions) &&
            copy(m_source.narrowNames, 1, &h.narrowNames) && copy(m_source.wideNames, 2, &h.wideNames) &&
            copy(m_source.words16, 2, &h.words16) &&
            bytes(m_builder.classCodes.data(), m_builder.classCodes.size() * 2, 2, &h.classCodes) &&
            SearchFileWriter_ItemsSized(&writer, m_builder.cells.data(), cellCount, kCellEntry, &h.objectCells, false) &&
            SearchFileWriter_ItemsSized(&writer, m_builder.runs.data(),
                                        static_cast<std::uint32_t>(m_builder.runs.size() / 20), 20, &h.categoryRuns,
                                        false);
  PackedParts packed;
  ok = ok && packParts(cellCount, &packed);
  // The eight object tables, each packed from byte planes.
  for (int t = 0; ok && t < 8; ++t) {
    if (packed.tables[t].empty()) continue;
    ArrayRef ref;
    ok = bytes(packed.tables[t].data(), packed.tables[t].size(), 1, &ref);
    h.objectTables[t] = {ref.offset, ref.count, kTableEntry};
  }
  h.objectTables[0].itemSize = kTableEntry;  // the loaders take the entry size from the first table
  // Every cell's records as one packed block behind the base.
  h.packedWord = 1;
  std::vector<std::uint8_t> cells = m_builder.cells;
  for (std::uint32_t c = 0; ok && c < cellCount; ++c) {
    ArrayRef ref;
    ok = bytes(packed.cells[c].data(), packed.cells[c].size(), 1, &ref);
    if (c == 0) h.packedBase = ref.offset;
    platform::bytes::storeU32le(cells.data() + std::size_t(c) * kCellEntry + 36, ref.offset - h.packedBase);
    h.packedLength = ref.offset + ref.count - h.packedBase;
  }
  ok = ok && SearchFileWriter_ItemsSized(&writer, cells.data(), cellCount, kCellEntry, &h.packedCells, false) &&
       SearchFileWriter_ItemsSized(&writer, m_alphabet.data(), static_cast<std::uint32_t>(m_alphabet.size()), 2,
                                   &h.alphabet, false);
  return SearchFileWriter_Close(&writer, ok);
}

// The arrays of a version 10 or 11 source that the conversion takes over,
// each checked against the bytes present; the records descrambled.
bool readSourceArray(const std::uint8_t* bytes, std::uint32_t size, const ArrayRef& ref, std::uint16_t itemSize,
                     cArray* out) {
  cArray_Free(out);
  out->itemSize = itemSize;
  const std::uint64_t length = std::uint64_t(ref.count) * itemSize;
  if (ref.count == 0) return true;
  if (ref.offset > size || length > size - ref.offset) return false;
  void* items = cArray_Assign(out, ref.count, nullptr);
  if (items) std::copy_n(bytes + ref.offset, length, static_cast<std::uint8_t*>(items));
  return items != nullptr;
}

bool loadSource(SearchData* data, const std::uint8_t* bytes, std::uint32_t size) {
  SearchHeader& h = data->header;
  // Searches the export writes carry the header's short form.
  const std::uint32_t form = SearchHeader_StoredForm(bytes, size);
  if (form == 0 || size < form || !SearchHeader_Read(bytes, form, &h) || h.kind != kSearchKindObject ||
      h.version > kLastSourceVersion)
    return false;
  const bool read = readSourceArray(bytes, size, h.regions, 12, &data->regions) &&
                    readSourceArray(bytes, size, h.narrowNames, 1, &data->narrowNames) &&
                    readSourceArray(bytes, size, h.wideNames, 2, &data->wideNames) &&
                    readSourceArray(bytes, size, h.words16, 2, &data->words16) &&
                    readSourceArray(bytes, size, h.recordArea, 1, &data->records);
  // The arrays rebuilt from the records must still be whole.
  auto present = [&](std::uint32_t offset, std::uint32_t count, std::uint32_t itemSize) {
    const std::uint64_t length = std::uint64_t(count) * itemSize;
    return count == 0 || (offset <= size && length <= size - offset);
  };
  const bool whole = present(h.letters.offset, h.letters.count, 8) &&
                     present(h.nameIndex.offset, h.nameIndex.count, 12) &&
                     present(h.cells.offset, h.cells.count, 20) && present(h.classCodes.offset, h.classCodes.count, 2) &&
                     present(h.objectCells.offset, h.objectCells.count, h.objectCells.itemSize & 0xFFFF) &&
                     present(h.categoryRuns.offset, h.categoryRuns.count, h.categoryRuns.itemSize & 0xFFFF);
  if (!read || !whole) return false;
  data->nameIndex.count = h.nameIndex.count;  // only its size matters
  return !(h.flags & kSearchFlagScrambled) ||
         SearchData_DescrambleRecords(static_cast<std::uint8_t*>(data->records.items), data->records.count);
}

}  // namespace

bool ConvertPoiSearchBytes(const std::uint8_t* bytes, std::uint32_t size, PoiSearchBuilder* builder,
                           const char* outputPath, const char* letterFolder, std::uint16_t language,
                           std::uint16_t timeWord) {
  if (!bytes) return false;
  SearchData data;
  SearchData_Init(&data);
  const bool converted = loadSource(&data, bytes, size) &&
                         PoiConversion(&data, builder).run(outputPath, letterFolder, language, timeWord);
  data.nameIndex.count = 0;
  SearchData_Destroy(&data);
  return converted;
}

bool ConvertPoiSearch(const char* sourcePath, PoiSearchBuilder* builder, const char* outputPath,
                      kwlib::resources::ResCatalog* catalog, const char* letterFolder, std::uint16_t language,
                      std::uint16_t timeWord) {
  kwlib::resources::PoiDictionary* dictionary = nullptr;
  if (!catalog || !sourcePath || !outputPath || !kwlib::resources::ResCatalog_GetPoiDictionary(catalog, &dictionary))
    return false;
  // The whole source first: the output may replace it.
  cStdFile file;
  cStdFile_InitPath(&file, sourcePath, false);
  cArray bytes;
  cArray_Init(&bytes, 1, 65536);
  const bool read = cStdFile_ReadAll(&file, &bytes, false);
  cStdFile_Free(&file);
  const bool converted =
      read && ConvertPoiSearchBytes(static_cast<const std::uint8_t*>(bytes.items), bytes.count, builder, outputPath,
                                    letterFolder, language, timeWord);
  cArray_Free(&bytes);
  return converted;
}
