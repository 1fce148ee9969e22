// The object search conversion to version 13 (layout in the header).

#include "maptool/poi/poi_convert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/resources/res_catalog.h"
#include "kwlib/text/letter_tables.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/parallel_jobs.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_writer.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr double kConvertUnitsPerDegree = 11930464.711111112;
constexpr std::uint16_t kConvertVersion = 13;
constexpr std::uint16_t kLastSourceVersion = 11;
constexpr std::uint32_t kTableEntry = 14;
constexpr std::uint32_t kCellEntry = 40;
constexpr std::uint16_t kCategoryListCode = 20000;
constexpr std::uint16_t kTypeAlphabetText = 15;
constexpr std::uint16_t kTypeWordList = 6;
constexpr std::uint32_t kLargestAlphabet = 255;  // codes are bytes, 0 ends a text
constexpr std::uint32_t kLargestGridCells = 65536;
constexpr std::uint32_t kLargestCellBlock = 0xFFFFFF;  // record offsets are 24-bit
// Steps over all POIs or entries are cut into this many slices; a fixed
// number, so their results do not depend on the threads.
constexpr std::size_t kConvertSlices = 64;

std::int32_t degreesToUnits(double degrees) {
  return static_cast<std::int32_t>(std::clamp(std::trunc(degrees * kConvertUnitsPerDegree), -2147483648.0, 2147483647.0));
}

// One source record as parsed.
struct SourcePoi {
  std::int32_t latitude = 0, longitude = 0;
  std::u16string name;
  std::uint16_t classCode = 0, category = 0, carried = 0;
  std::uint32_t cell = 0;
};

// Version 10/11 record: head, the wide name up to its zero, u32 -1, u16 class
// code, u16 category, u16 carried. False for anything that does not fit.
bool parseSourceRecord(const std::uint8_t* record, std::uint32_t length, SourcePoi* poi) {
  if (length < kSearchRecordHead + 2 + 10) return false;
  poi->latitude = static_cast<std::int32_t>(loadU32le(record));
  poi->longitude = static_cast<std::int32_t>(loadU32le(record + 4));
  std::uint32_t at = kSearchRecordHead;
  poi->name.clear();
  for (; at + 2 <= length - 10; at += 2) {
    const char16_t c = static_cast<char16_t>(loadU16le(record + at));
    if (c == 0) break;
    poi->name.push_back(c);
  }
  if (at + 2 > length - 10 || loadU16le(record + at) != 0) return false;
  at += 2;
  if (loadU32le(record + at) != 0xFFFFFFFFu) return false;
  poi->classCode = loadU16le(record + at + 4);
  poi->category = loadU16le(record + at + 6);
  poi->carried = loadU16le(record + at + 8);
  return true;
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
    b.south = degreesToUnits(h.south), b.north = degreesToUnits(h.north);
    b.west = degreesToUnits(h.west), b.east = degreesToUnits(h.east);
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
        if (!parseSourceRecord(records + starts[k], end - starts[k], &poi) || poi.category >= categories ||
            poi.latitude < b.south || poi.latitude > b.north || !insideLongitudes(poi.longitude, b.west, b.east)) {
          whole = false;
          return;
        }
        poi.cell = PoiSearch_CellOf(&b, poi.latitude, poi.longitude);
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

  // Every name character as it stands and upper-cased, and the letters of
  // the substitution table.
  bool buildAlphabet() {
    std::vector<bool> present(0x10000, false);
    m_nameUnits.assign(0x10000, false);
    for (const SourcePoi& poi : m_pois)
      for (char16_t c : poi.name) m_nameUnits[c] = true;
    for (std::uint32_t c = 0; c < 0x10000; ++c)
      if (m_nameUnits[c]) present[c] = present[SearchText_UpperUnit(static_cast<char16_t>(c))] = true;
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
      const std::uint32_t length = 20 + 4 + 2 + static_cast<std::uint32_t>(poi.name.size()) + 4 + 4;
      if (length > 0xFFFF || block.size() + length > kLargestCellBlock) return false;
      SearchBytes_Add32(&block, static_cast<std::uint32_t>(poi.latitude));
      SearchBytes_Add32(&block, static_cast<std::uint32_t>(poi.longitude));
      SearchBytes_Add16(&block, length);
      SearchBytes_Add16(&block, 0);
      SearchBytes_Add16(&block, poi.classCode);
      SearchBytes_Add16(&block, poi.category);
      SearchBytes_Add16(&block, poi.carried);
      SearchBytes_Add16(&block, 2);
      SearchBytes_Add16(&block, kSearchObjectNameCode);
      SearchBytes_Add16(&block, kTypeAlphabetText);
      SearchBytes_Add16(&block, static_cast<std::uint32_t>(poi.name.size()));
      for (char16_t c : poi.name) block.push_back(codeOf(c));
      SearchBytes_Add16(&block, kCategoryListCode);
      SearchBytes_Add16(&block, kTypeWordList);
      SearchBytes_Add16(&block, 1);
      SearchBytes_Add16(&block, poi.category);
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

  void insertClassCode(std::uint16_t code) {
    auto at = std::lower_bound(m_builder.classCodes.begin(), m_builder.classCodes.end(), code);
    if (at == m_builder.classCodes.end() || *at != code) m_builder.classCodes.insert(at, code);
  }

  // The name words and the category values; the texts 60030 and 30000 are
  // not in records of the lists, so their tables stay empty.
  bool buildTables() {
    // Upper-cased names unit by unit, so word positions stay where they are;
    // the POIs in a fixed number of slices, side by side.
    const std::size_t count = m_pois.size();
    std::vector<std::u16string> keys(count);
    std::vector<std::vector<TableEntry>> sliceWords(kConvertSlices);
    m_tables[3].resize(count);
    ParallelJobs_Run(kConvertSlices, threads(), [&](std::size_t s) {
      for (std::size_t k = count * s / kConvertSlices; k < count * (s + 1) / kConvertSlices; ++k)
        collectTableEntries(k, &keys[k], &sliceWords[s], &m_tables[3][k]);
    });
    std::size_t wordCount = 0;
    for (const std::vector<TableEntry>& words : sliceWords) wordCount += words.size();
    m_tables[0].reserve(wordCount);
    for (std::vector<TableEntry>& words : sliceWords) {
      m_tables[0].insert(m_tables[0].end(), words.begin(), words.end());
      words = {};
    }
    // Entries sorted by their texts; equal texts keep the order of the POIs.
    auto sortWords = [this](std::vector<TableEntry>* table, const std::vector<std::u16string>& texts) {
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
    };
    auto byCategory = [](const TableEntry& a, const TableEntry& b) {
      return loadU32le(a.bytes + 10) < loadU32le(b.bytes + 10);
    };
    sortWords(&m_tables[0], keys);
    std::stable_sort(m_tables[3].begin(), m_tables[3].end(), byCategory);
    // With a substitution letter among the names (each unit met in a name
    // looked up once), a second set sorted by the names after substitution.
    m_secondSet = false;
    for (std::uint32_t c = 1; c < 0x10000 && !m_secondSet; ++c) {
      const auto unit = static_cast<char16_t>(c);
      m_secondSet = m_nameUnits[c] && wstr_HasMappedLetter(1, &unit);
    }
    if (m_secondSet) {
      ParallelJobs_Run(kConvertSlices, threads(), [&](std::size_t s) {
        for (std::size_t k = count * s / kConvertSlices; k < count * (s + 1) / kConvertSlices; ++k)
          if (!keys[k].empty()) wstr_MapLetters(keys[k].data(), true);
      });
      for (int t = 0; t < 4; ++t) m_second[t] = m_tables[t];
      sortWords(&m_second[0], keys);
    }
    return !m_tables[0].empty() || m_pois.empty();
  }

  // The key of the k-th POI's name, its name-word entries and its category
  // entry.
  void collectTableEntries(std::size_t k, std::u16string* key, std::vector<TableEntry>* words,
                           TableEntry* category) const {
    const SourcePoi& poi = m_pois[k];
    key->resize(poi.name.size());
    for (std::size_t i = 0; i < poi.name.size(); ++i) (*key)[i] = SearchText_UpperUnit(poi.name[i]);
    for (std::size_t i = 0; i < poi.name.size() && i <= 0xFF; ++i) {
      if (PoiSearch_IsWordDelimiter(poi.name[i]) || (i > 0 && !PoiSearch_IsWordDelimiter(poi.name[i - 1]))) continue;
      TableEntry e;
      e.poi = static_cast<std::uint32_t>(k);
      e.from = static_cast<std::uint32_t>(i);
      putTableEntry(&e, m_offsets[k], static_cast<std::uint32_t>(i), poi.classCode,
                    i + 1 < poi.name.size() ? poi.name[i + 1] : 0, poi.cell, poi.category);
      words->push_back(e);
    }
    putTableEntry(category, m_offsets[k], 0, poi.classCode, 0, poi.cell, poi.category);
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
  std::vector<bool> m_nameUnits;  // every unit met in a name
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
  return SearchFileWriter_Close(&writer) && ok;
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
                    readSourceArray(bytes, size, h.records, 1, &data->records);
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
