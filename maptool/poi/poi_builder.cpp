// The POI search builder (version 10) and the "Poi" command's list reading.
//
// Record: i32 latitude, i32 longitude, u16 record length, u16 0, the name
// (UTF-16, zero-terminated), u32 -1, u16 class code, u16 category, u16 0.
// Cell (40 bytes): first record position, byte count, POI count, first run,
// run count, -1, -1, three zero words. Short cell (20 bytes): first record
// position, byte count, first run, -1, 0. Run (20 bytes): category, first
// record position, byte count, first POI number, POI count. Index entry (12
// bytes): record position, class code, the word's second character, the
// word's byte offset in the record, 0, category.

#include "maptool/poi/poi_builder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/file_listing.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/packed/scramble.h"
#include "platform/win/parallel_jobs.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_writer.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::PackedHoursNow;
using kwlib::maptool::str_ToAngle;
using kwlib::maptool::WideTo1251;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// The record length is stored as a u16, so PoiSearch_AddPoi refuses lengths from this value up.
constexpr std::uint32_t kPoiRecordLimit = 65535;
constexpr std::uint32_t kPoiCellBytes = 40;
// One letter table slot for each possible UTF-16 unit, so a unit can index the table without a
// range check.
constexpr std::uint32_t kPoiLetterKeys = 65536;
// Each of these must stay below 0x100, because PoiSearch_IsWordDelimiter uses them as indexes into
// a table of 256 flags.
constexpr char16_t kPoiDelimiters[] = u" \t\r\n\\\"\u00AB#$%@&^-+|/(){}[].,";


// Walks the records by their own length fields and XORs each with the key: bytes 0 to 11 with
// key[0] to key[11], then the rest with the key starting again at key[0]. In a record of 50 bytes,
// byte 12 and byte 44 both meet key[0].
void scrambleRecords(std::vector<std::uint8_t>* records) {
  std::uint8_t key[32];
  SearchKey_Get(key);
  std::size_t at = 0;
  while (at + 12 <= records->size()) {
    std::uint8_t* record = records->data() + at;
    // The length has to be read before the XOR below, which also changes bytes 8 and 9.
    const std::uint32_t length = loadU16le(record + 8);
    // A length under 12 cannot hold the fixed head, and a length of 0 would keep the walk on the
    // same spot for good. The walk stops there and leaves the rest unchanged.
    if (length < 12 || at + length > records->size()) break;
    for (std::uint32_t j = 0; j < 12; ++j) record[j] ^= key[j];
    for (std::uint32_t i = 0; i + 12 < length; ++i) record[12 + i] ^= key[i % 32];
    at += length;
  }
}

// The rectangle's longitudes: the plain pair, or the pair shifted by 2^31
// when that one is narrower (POIs on both sides of the date line).
void normaliseRectangle(PoiSearchBuilder* b) {
  if (b->west > b->east) return;
  const std::uint64_t plain = std::uint64_t(std::int64_t(b->east) - b->west);
  const std::uint64_t shifted = std::uint64_t(b->eastShifted) - b->westShifted;
  if (shifted < plain) {
    b->west = static_cast<std::int32_t>(b->westShifted ^ 0x80000000u);
    b->east = static_cast<std::int32_t>(b->eastShifted ^ 0x80000000u);
  }
}

// The width in angle units, where a full turn is 2^32. With west 2000000000 and east -2000000000
// the difference is -4000000000, and adding 4294967296 gives 294967296.
std::int64_t eastWestExtent(const PoiSearchBuilder* b) {
  std::int64_t extent = std::int64_t(b->east) - b->west;
  if (extent < 0) extent += std::int64_t(1) << 32;
  return extent;
}

// A word of the index as the builder collects it: the entry's fields and
// the upper-cased first unit the letter table counts.
struct PoiIndexWord {
  // The record's byte position, valid for the record order at the time the words are collected;
  // PoiSearch_Build therefore collects them after reordering.
  std::uint32_t position;
  std::uint16_t classCode, category, second, key;
  // A single byte, as in the index entry, which limits how far into a name a word can start and
  // still be indexed.
  std::uint8_t offset;
};

// The words of one slice of the POIs, numbered within the slice.
struct PoiWordSlice {
  // The two vectors grow together: each ref's item is the number of its word in words, counted
  // from 0 in this slice until PoiSearch_Build adds the slice's base.
  std::vector<PoiIndexWord> words;
  std::vector<SearchWordRef> refs;
};

// The POIs are cut into this many slices for collecting words; a fixed
// number, so the result does not depend on the threads.
constexpr std::size_t kPoiWordSlices = 64;

// Upper-cases the names of POIs [begin, end) into their keys and collects
// their words straight from the records.
void collectPoiWords(const PoiSearchBuilder& b, std::size_t begin, std::size_t end, std::vector<std::u16string>* keys,
                     PoiWordSlice* slice) {
  // Several slices run at once. Each writes its own slice and the keys of its own range, and the
  // keys vector already has its full size, so no lock is needed.
  for (std::size_t k = begin; k < end; ++k) {
    const PoiEntry& poi = b.pois[k];
    const std::uint8_t* name = b.records.data() + poi.recordOffset + 12;
    // The number of units from the name's start to the end of the records, so that the search for
    // the closing zero cannot run past the buffer.
    const std::size_t room = (b.records.size() - std::min<std::size_t>(b.records.size(), poi.recordOffset + 12)) / 2;
    std::size_t length = 0;
    while (length < room && loadU16le(name + 2 * length) != 0) ++length;
    std::u16string& key = (*keys)[k];
    key.resize(length);
    // Keys keep one unit per unit of the name, so a position i means the same place in both.
    for (std::size_t i = 0; i < length; ++i) key[i] = SearchText_UpperUnit(static_cast<char16_t>(loadU16le(name + 2 * i)));
    for (std::size_t i = 0; i < length; ++i) {
      const auto unit = static_cast<char16_t>(loadU16le(name + 2 * i));
      // A word starts at a unit that is no delimiter and either opens the name or follows a
      // delimiter. "Bar-Cafe X" gives words at 0, 4 and 9.
      if (PoiSearch_IsWordDelimiter(unit) ||
          (i > 0 && !PoiSearch_IsWordDelimiter(static_cast<char16_t>(loadU16le(name + 2 * i - 2)))))
        continue;
      // The offset must fit one byte: unit 121 gives 254 and is kept, unit 122 gives 256 and ends
      // the search, since later words lie further still.
      if (12 + 2 * i > 0xFF) break;
      // The ref names the POI, the unit where the word starts in its key, and the word's number in
      // this slice. It must be pushed before the word, while words.size() still is that number.
      slice->refs.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i),
                             static_cast<std::uint32_t>(slice->words.size()), {}});
      // The second character keeps the case it has in the name, unlike the first unit, which comes
      // from the upper-cased key. A word that starts on the last unit gets 0.
      slice->words.push_back({poi.recordOffset, poi.classCode, poi.category,
                              static_cast<std::uint16_t>(i + 1 < length ? loadU16le(name + 2 * i + 2) : 0), key[i],
                              static_cast<std::uint8_t>(12 + 2 * i)});
    }
  }
}

// A thread count of 0 leaves the choice to ParallelJobs_Threads.
unsigned poiThreads(const PoiSearchBuilder* builder) {
  return builder->threads ? builder->threads : ParallelJobs_Threads();
}

}  // namespace

// The table is built on the first call. C++ makes that initialisation of a local static
// thread-safe, which matters because the word slices call this from parallel jobs.
bool PoiSearch_IsWordDelimiter(char16_t c) {
  static const std::vector<bool> table = [] {
    std::vector<bool> delimiters(0x100, false);
    for (char16_t d : std::u16string_view(kPoiDelimiters)) delimiters[d] = true;
    return delimiters;
  }();
  // The range test comes first, since the table has no entry for units from 0x100 up; those count
  // as part of a word.
  return c < 0x100 && table[c];
}

// Puts the builder back to its defaults but keeps the thread count, which is a setting of the
// caller and not part of the data.
void PoiSearch_Reset(PoiSearchBuilder* builder) {
  const unsigned threads = builder->threads;
  *builder = PoiSearchBuilder{};
  builder->threads = threads;
  builder->header.columns = kPoiGrid;
  // The zeros are appended as single characters because a literal's own end is dropped. The text
  // is 6 + 1 + 10 + 2 = 19 units, and PoiSearch_Write stores 38 bytes.
  builder->topic = std::u16string(u"topic:") + u'\0' + u"GeneralPoi" + u'\0' + u'\0';
}

// Appends a 12-byte category entry and its name in both name tables. Returns the category's
// number, which PoiSearch_AddPoi takes, or -1 when the table is full.
std::int32_t PoiSearch_AddCategory(const std::u16string& name, PoiSearchBuilder* builder) {
  const auto index = static_cast<std::uint32_t>(builder->categories.size() / 12);
  // The test allows at most kPoiMaxCategories - 1 categories.
  if (index + 1 >= kPoiMaxCategories) return -1;
  SearchBytes_Add32(&builder->categories, 0xFFFFFFFFu);
  SearchBytes_Add16(&builder->categories, 0);
  SearchBytes_Add16(&builder->categories, 0);
  // The name's start, in units. Both tables grow by the name's length plus one zero, so this one
  // number fits the wide and the narrow names: after "Fuel" the next name starts at 5 in each.
  SearchBytes_Add32(&builder->categories, static_cast<std::uint32_t>(builder->wideNames.size()));
  builder->wideNames += name;
  builder->wideNames.push_back(0);
  std::string narrow(name.size() + 1, '\0');
  WideTo1251(static_cast<std::uint32_t>(narrow.size()), narrow.data(), (name + u'\0').c_str());
  // Cutting to the name's length and adding the zero by hand keeps the narrow table in step with
  // the wide one.
  narrow.resize(name.size());
  narrow.push_back('\0');
  builder->narrowNames += narrow;
  return static_cast<std::int32_t>(index);
}

// Appends one plain record and notes it in pois. The category must have been added before. The
// checks come ahead of the first change, so a refused POI leaves the builder as it was.
bool PoiSearch_AddPoi(PoiSearchBuilder* builder, std::uint32_t category, std::uint16_t classCode,
                      std::u16string_view name, std::int32_t latitude, std::int32_t longitude) {
  if (name.size() > kPoiMaxName || category >= builder->categories.size() / 12) return false;
  const auto units = static_cast<std::uint32_t>(name.size());
  // 12 bytes of head, the name with its zero, and 10 bytes of tail: a name of 3 units takes 12 + 8
  // + 10 = 30 bytes.
  const std::uint32_t length = 12 + 2 * (units + 1) + 10;
  if (length >= kPoiRecordLimit) return false;
  // The class codes stay sorted and without duplicates: lower_bound finds either the code itself
  // or the place where it belongs.
  auto code = std::lower_bound(builder->classCodes.begin(), builder->classCodes.end(), classCode);
  if (code == builder->classCodes.end() || *code != classCode) builder->classCodes.insert(code, classCode);
  builder->west = std::min(builder->west, longitude);
  builder->east = std::max(builder->east, longitude);
  builder->south = std::min(builder->south, latitude);
  builder->north = std::max(builder->north, latitude);
  const std::uint32_t shifted = static_cast<std::uint32_t>(longitude) ^ 0x80000000u;
  builder->westShifted = std::min(builder->westShifted, shifted);
  builder->eastShifted = std::max(builder->eastShifted, shifted);
  std::vector<std::uint8_t>& out = builder->records;
  const auto offset = static_cast<std::uint32_t>(out.size());
  // The new bytes are zero, so the u16 at offset 10, the name's closing zero and the last u16 need
  // no store. The record pointer is taken afterwards, because growing may move the buffer.
  out.resize(out.size() + length);
  std::uint8_t* record = out.data() + offset;
  platform::bytes::storeU32le(record, static_cast<std::uint32_t>(latitude));
  platform::bytes::storeU32le(record + 4, static_cast<std::uint32_t>(longitude));
  platform::bytes::storeU16le(record + 8, static_cast<std::uint16_t>(length));
  for (std::uint32_t i = 0; i < units; ++i) platform::bytes::storeU16le(record + 12 + 2 * i, name[i]);
  std::uint8_t* tail = record + 12 + 2 * units + 2;  // behind the name's zero
  platform::bytes::storeU32le(tail, 0xFFFFFFFFu);
  platform::bytes::storeU16le(tail + 4, classCode);
  platform::bytes::storeU16le(tail + 6, static_cast<std::uint16_t>(category));
  builder->pois.push_back({offset, length, static_cast<std::uint16_t>(category), classCode});
  builder->largestRecord = std::max(builder->largestRecord, length);
  return true;
}

// Maps a position to its cell number. It relies on the grid size, the rectangle and the cell sizes
// that PoiSearch_Build sets up before its first call.
std::uint32_t PoiSearch_CellOf(const PoiSearchBuilder* builder, std::int32_t latitude, std::int32_t longitude) {
  const std::uint32_t columns = builder->header.columns, rows = builder->header.rows;
  std::int64_t dx = std::int64_t(longitude) - builder->west;
  if (dx < 0) dx += std::int64_t(1) << 32;
  const std::int64_t dy = std::int64_t(latitude) - builder->south;
  auto step = [](std::int64_t difference, double size, std::uint32_t count) {
    std::int64_t k = size > 0 ? static_cast<std::int64_t>(double(difference) / size) : 0;
    // A point on the far edge lands exactly on count and is moved into the last cell: with 16
    // columns of width 100, a distance of 1600 gives 16 and ends as 15.
    k = std::clamp<std::int64_t>(k, 0, count);
    return static_cast<std::uint32_t>(k == count ? count - 1 : k);
  };
  // Cells are numbered by column first and then by row, starting at the south-west corner.
  return step(dx, builder->cellWidth, columns) + columns * step(dy, builder->cellHeight, rows);
}

// Sorts the records by cell, derives the cells and category runs from that order, then builds the
// word index and letter table over the moved records. The records must be plain, as coordinates
// and names are read from them. Returns false if the cells or runs do not add up to the number of
// POIs.
bool PoiSearch_Build(PoiSearchBuilder* builder) {
  builder->header = SearchHeader{};
  builder->header.columns = kPoiGrid;
  builder->header.rows = kPoiGrid;  // the Part leaves the rows at 0, so no POI could be placed
  normaliseRectangle(builder);
  // POIs that share one longitude give an extent of 0; the lower bound of 1 keeps the cell width
  // usable as a divisor.
  builder->cellWidth = std::max(1.0, double(eastWestExtent(builder)) / kPoiGrid);
  builder->cellHeight = std::max(1.0, (double(builder->north) - builder->south) / kPoiGrid);
  struct Placed {
    PoiEntry poi;
    std::uint32_t cell;
  };
  const std::uint32_t cellCount = kPoiGrid * kPoiGrid;
  // Ordered by cell, then by class code, equal ones as they came: counted
  // into their cells, each cell then sorted by class code.
  std::vector<std::uint32_t> cellOf(builder->pois.size()), cellStart(cellCount + 1, 0);
  for (std::size_t k = 0; k < builder->pois.size(); ++k) {
    const std::uint8_t* record = builder->records.data() + builder->pois[k].recordOffset;
    cellOf[k] = PoiSearch_CellOf(builder, static_cast<std::int32_t>(loadU32le(record)),
                                 static_cast<std::int32_t>(loadU32le(record + 4)));
    // Counting one slot too far lets the running sum below turn cellStart[c] into the first place
    // of cell c and cellStart[c + 1] into its end. Counts of 2, 0 and 3 become 0, 2, 2, 5.
    ++cellStart[cellOf[k] + 1];
  }
  for (std::uint32_t c = 0; c < cellCount; ++c) cellStart[c + 1] += cellStart[c];
  std::vector<Placed> placed(builder->pois.size());
  // A separate copy moves forward as cells fill, because the sort below still needs the untouched
  // bounds in cellStart.
  std::vector<std::uint32_t> next(cellStart.begin(), cellStart.end() - 1);
  for (std::size_t k = 0; k < builder->pois.size(); ++k) placed[next[cellOf[k]]++] = {builder->pois[k], cellOf[k]};
  // The sort must be stable. BuildPoiSearch adds one category after the other, each with a single
  // class code, so keeping the order of arrival leaves a category's POIs in a cell side by side
  // and in one run.
  for (std::uint32_t c = 0; c < cellCount; ++c)
    std::stable_sort(placed.begin() + cellStart[c], placed.begin() + cellStart[c + 1],
                     [](const Placed& a, const Placed& b) { return a.poi.classCode < b.poi.classCode; });
  std::vector<std::uint8_t> records;
  records.reserve(builder->records.size());
  std::vector<std::uint32_t> cellFirst(cellCount, 0), cellBytes(cellCount, 0), cellPois(cellCount, 0),
      cellRun(cellCount, 0), cellRuns(cellCount, 0);
  builder->runs.clear();
  std::uint32_t runCount = 0, runPois = 0;
  std::vector<PoiEntry> ordered;
  ordered.reserve(placed.size());
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const Placed& p = placed[k];
    // The records are visited in cell order and so lie scattered in the old buffer. The prefetch
    // is a hint and does not change the result.
    if (k + 4 < placed.size()) __builtin_prefetch(builder->records.data() + placed[k + 4].poi.recordOffset);
    const auto position = static_cast<std::uint32_t>(records.size());
    records.insert(records.end(), builder->records.begin() + p.poi.recordOffset,
                   builder->records.begin() + p.poi.recordOffset + p.poi.recordLength);
    // A count still at 0 marks the cell's first POI. Cells that get none keep 0 for position and
    // run, and their counts tell them apart.
    if (cellPois[p.cell] == 0) {
      cellFirst[p.cell] = position;
      cellRun[p.cell] = runCount;
    }
    cellBytes[p.cell] += p.poi.recordLength;
    ++cellPois[p.cell];
    // Equal cells stand together after the sort, so comparing with the previous POI is enough to
    // find where a run starts.
    const bool newRun = k == 0 || placed[k - 1].cell != p.cell || placed[k - 1].poi.category != p.poi.category;
    if (newRun) {
      SearchBytes_Add32(&builder->runs, p.poi.category);
      SearchBytes_Add32(&builder->runs, position);
      // Byte count and POI count start at 0 and are raised below for each POI of the run,
      // including this one.
      SearchBytes_Add32(&builder->runs, 0);
      SearchBytes_Add32(&builder->runs, static_cast<std::uint32_t>(k));
      SearchBytes_Add32(&builder->runs, 0);
      ++runCount;
      ++cellRuns[p.cell];
    }
    // The last run is located afresh for each POI, since appending to runs may have moved the
    // buffer.
    std::uint8_t* run = builder->runs.data() + builder->runs.size() - 20;
    platform::bytes::storeU32le(run + 8, loadU32le(run + 8) + p.poi.recordLength);
    platform::bytes::storeU32le(run + 16, loadU32le(run + 16) + 1);
    ordered.push_back({position, p.poi.recordLength, p.poi.category, p.poi.classCode});
  }
  builder->cells.clear();
  std::uint32_t cellSum = 0;
  for (std::uint32_t c = 0; c < cellCount; ++c) {
    // Empty cells are written too, so cell c lies at byte 40 * c.
    for (std::uint32_t value : {cellFirst[c], cellBytes[c], cellPois[c], cellRun[c], cellRuns[c], 0xFFFFFFFFu,
                                0xFFFFFFFFu, 0u, 0u, 0u})
      SearchBytes_Add32(&builder->cells, value);
    cellSum += cellPois[c];
  }
  // Counted back from the finished run bytes, as an independent check for the return value.
  for (std::size_t r = 0; r + 20 <= builder->runs.size(); r += 20) runPois += loadU32le(builder->runs.data() + r + 16);
  // Records and pois are replaced together: the new offsets fit only the new buffer, and the word
  // collection below reads through both.
  builder->records = std::move(records);
  builder->pois = std::move(ordered);
  // The word index: every word of every name, sorted by the text from the
  // word ignoring case; its second character; the first-letter table.
  const std::size_t poiCount = builder->pois.size();
  std::vector<std::u16string> keys(poiCount);  // every name upper-cased, once
  std::vector<PoiWordSlice> slices(kPoiWordSlices);
  ParallelJobs_Run(kPoiWordSlices, poiThreads(builder), [&](std::size_t s) {
    // Each slice ends where the next begins, so no POI is missed or taken twice. With 100 POIs the
    // first slices are 0 to 1, 1 to 3 and 3 to 4; with fewer than 64, some are empty.
    collectPoiWords(*builder, poiCount * s / kPoiWordSlices, poiCount * (s + 1) / kPoiWordSlices, &keys, &slices[s]);
  });
  std::vector<PoiIndexWord> words;
  std::vector<SearchWordRef> refs;
  std::size_t wordCount = 0;
  for (const PoiWordSlice& slice : slices) wordCount += slice.words.size();
  words.reserve(wordCount);
  refs.reserve(wordCount);
  for (PoiWordSlice& slice : slices) {
    const auto base = static_cast<std::uint32_t>(words.size());
    // Slice numbers become numbers in the joined list: if the first slice holds 5 words, item 2 of
    // the second becomes 7. Joining in slice order keeps the result the same for each thread
    // count.
    for (SearchWordRef& ref : slice.refs) ref.item += base;
    words.insert(words.end(), slice.words.begin(), slice.words.end());
    refs.insert(refs.end(), slice.refs.begin(), slice.refs.end());
    // Frees the slice once it is copied, so the words are not held twice until the end.
    slice = PoiWordSlice{};
  }
  // Only the refs are reordered. The words stay in place and are reached through item, so the refs
  // must already carry their final numbers.
  SearchWords_Sort(&refs, keys);
  // The entries in sorted order, written in slices; then the letter table
  // from the words' first units.
  builder->nameIndex.assign(refs.size() * 12, 0);
  std::vector<char16_t> sortedKeys(refs.size());
  ParallelJobs_Run(kPoiWordSlices, poiThreads(builder), [&](std::size_t s) {
    const std::size_t end = refs.size() * (s + 1) / kPoiWordSlices;
    for (std::size_t k = refs.size() * s / kPoiWordSlices; k < end; ++k) {
      if (k + 8 < end) __builtin_prefetch(&words[refs[k + 8].item]);  // words lie anywhere
      const PoiIndexWord& w = words[refs[k].item];
      // Entry k has a fixed place, and so does sortedKeys[k], so the jobs write side by side
      // without a lock. Byte 9 keeps the zero from the assign above.
      std::uint8_t* entry = builder->nameIndex.data() + 12 * k;
      platform::bytes::storeU32le(entry, w.position);
      platform::bytes::storeU16le(entry + 4, w.classCode);
      platform::bytes::storeU16le(entry + 6, w.second);
      entry[8] = w.offset;
      platform::bytes::storeU16le(entry + 10, w.category);
      sortedKeys[k] = w.key;
    }
  });
  std::vector<std::int32_t> first(kPoiLetterKeys, -1), count(kPoiLetterKeys, 0);
  std::int32_t lastKey = -1;
  for (std::size_t k = 0; k < sortedKeys.size(); ++k) {
    const char16_t key = sortedKeys[k];
    // Words with the same first unit stand together in sorted order, so the first place and the
    // count describe the whole group. A unit that starts no word keeps -1 and 0.
    if (first[key] < 0) first[key] = static_cast<std::int32_t>(k);
    ++count[key];
    lastKey = std::max<std::int32_t>(lastKey, key);
  }
  builder->letters.clear();
  // The table ends at the highest unit in use: if that is "Z" (90), it has 91 pairs, 728 bytes.
  // Without words lastKey stays -1 and the table is empty.
  for (std::int32_t key = 0; key <= lastKey; ++key) {
    SearchBytes_Add32(&builder->letters, static_cast<std::uint32_t>(first[std::size_t(key)]));
    SearchBytes_Add32(&builder->letters, static_cast<std::uint32_t>(count[std::size_t(key)]));
  }
  return cellSum == builder->pois.size() && runPois == builder->pois.size();
}

// The XOR undoes itself when applied twice, so the flag is what keeps a second call from turning
// the records plain again.
void PoiSearch_Scramble(PoiSearchBuilder* builder) {
  if (builder->scrambled) return;
  scrambleRecords(&builder->records);
  builder->scrambled = true;
}

// Does nothing for plain records. If the library call fails, the flag stays set.
bool PoiSearch_Descramble(PoiSearchBuilder* builder) {
  if (!builder->scrambled) return true;
  if (!SearchData_DescrambleRecords(builder->records.data(), static_cast<std::uint32_t>(builder->records.size())))
    return false;
  builder->scrambled = false;
  return true;
}

// Builds, scrambles and then writes the file. The order matters, as PoiSearch_Build reads plain
// records; afterwards the builder holds scrambled ones, and PoiSearch_Descramble has to run before
// they are used again.
bool PoiSearch_Write(const char* path, PoiSearchBuilder* builder) {
  if (!PoiSearch_Build(builder)) return false;
  PoiSearch_Scramble(builder);
  builder->shortCells.clear();
  for (std::size_t c = 0; c + kPoiCellBytes <= builder->cells.size(); c += kPoiCellBytes) {
    const std::uint8_t* cell = builder->cells.data() + c;
    // Takes position, byte count and first run from the 40-byte cell; offset 8, the POI count, is
    // passed over.
    for (std::uint32_t value : {loadU32le(cell), loadU32le(cell + 4), loadU32le(cell + 12), 0xFFFFFFFFu, 0u})
      SearchBytes_Add32(&builder->shortCells, value);
  }
  SearchFileWriter writer;
  SearchHeader& h = writer.header;
  h.version = 10;
  h.kind = kSearchKindObject;
  h.hourStamp = static_cast<std::uint16_t>(PackedHoursNow());
  h.minuteStamp = PackedMinutesNow();
  h.flags = kSearchFlagScrambled;
  h.largestRecord = builder->largestRecord;
  h.columns = builder->header.columns;
  h.rows = builder->header.rows;
  // With no POIs and west beyond east there is no rectangle to store, so the header's angles are
  // left alone.
  if (builder->west <= builder->east || !builder->pois.empty())
    SearchHeader_SetAngles(&h, builder->south, builder->west, builder->north, builder->east);
  // Takes the size in bytes, not items, hence the "* 2" for the tables of 16-bit units below.
  auto items = [&](const void* data, std::size_t bytes, std::uint16_t itemSize, ArrayRef* ref) {
    return SearchFileWriter_Bytes(&writer, data, bytes, itemSize, ref);
  };
  // The chain stops at the first step that fails, and the outcome is handed to
  // SearchFileWriter_Close, which runs in both cases.
  const bool ok =
      SearchFileWriter_Open(&writer, path, true) &&
      items(builder->categories.data(), builder->categories.size(), 12, &h.regions) &&
      items(builder->narrowNames.data(), builder->narrowNames.size(), 1, &h.narrowNames) &&
      items(builder->wideNames.data(), builder->wideNames.size() * 2, 2, &h.wideNames) &&
      items(builder->letters.data(), builder->letters.size(), 8, &h.letters) &&
      items(builder->nameIndex.data(), builder->nameIndex.size(), 12, &h.nameIndex) &&
      items(builder->shortCells.data(), builder->shortCells.size(), 20, &h.cells) &&
      items(builder->topic.data(), builder->topic.size() * 2, 2, &h.words16) &&
      SearchFileWriter_RecordBytes(&writer, builder->records) &&
      items(builder->classCodes.data(), builder->classCodes.size() * 2, 2, &h.classCodes) &&
      SearchFileWriter_ItemsSized(&writer, builder->cells.data(), static_cast<std::uint32_t>(builder->cells.size() / 40),
                                  40, &h.objectCells, false) &&
      SearchFileWriter_ItemsSized(&writer, builder->runs.data(), static_cast<std::uint32_t>(builder->runs.size() / 20),
                                  20, &h.categoryRuns, false);
  return SearchFileWriter_Close(&writer, ok);
}

namespace {


// One list file as read: its title, its POIs' names one after the other
// and the POIs with their class code.
struct PoiListPoi {
  // The name's place in the list's joined names, in UTF-16 units, which saves a string per POI.
  std::uint32_t nameFrom, nameLength;
  std::int32_t latitude, longitude;
};
struct PoiListFile {
  std::u16string title, names;
  std::vector<PoiListPoi> pois;
  std::uint16_t classCode = kPoiClassPlain;
};

// The next line of a list text, split at CR and at LF as SearchText_Lines
// splits it (an empty line between CR and LF included), without a copy.
bool nextPoiListLine(std::string_view text, std::size_t* at, std::string_view* line) {
  // A text that ends in a line break gives no extra empty line after it. "a\r\nb" gives "a", an
  // empty line and "b".
  if (*at >= text.size()) return false;
  const std::size_t end = text.find_first_of("\r\n", *at);
  *line = text.substr(*at, end == std::string_view::npos ? std::string_view::npos : end - *at);
  *at = end == std::string_view::npos ? text.size() : end + 1;
  return true;
}

// The "|"-separated fields of a line, as SearchText_Fields gives them.
void splitPoiListFields(std::string_view line, std::vector<std::string_view>* fields) {
  // The result has at least one field, even for an empty line, so callers may read fields[0]
  // unchecked. "a||b" gives three fields, the middle one empty.
  fields->clear();
  for (std::size_t at = 0;;) {
    const std::size_t bar = line.find('|', at);
    fields->push_back(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
    if (bar == std::string_view::npos) return;
    at = bar + 1;
  }
}

// A field as the zero-terminated text the number readers take (the field
// ends at a zero byte for them), in a buffer reused line after line.
const char* poiFieldText(std::string_view field, std::string* scratch) {
  // A view into the file text has no zero at its end, so a number reader would run on into the
  // next field. The pointer holds until scratch is used again.
  scratch->assign(field);
  return scratch->c_str();
}

// A decimal degree with "." or "," as the fraction mark; false without digits.
bool degreesOf(std::string_view field, std::string* scratch, std::int32_t* angle) {
  if (field.find_first_of("0123456789") == std::string_view::npos) return false;
  // The comma is replaced in a copy, as the view points into the file text: "12,5" is read as
  // "12.5".
  scratch->assign(field);
  std::replace(scratch->begin(), scratch->end(), ',', '.');
  *angle = str_ToAngle(scratch->c_str());
  return true;
}

// The POIs of one list (type 1 and 2 lists only; other lists give none).
void readPoiList(std::string_view text, PoiListFile* list) {
  // Drops a UTF-8 byte order mark, so that the first field starts with the list type.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t at = 0;
  std::string_view line;
  if (!nextPoiListLine(text, &at, &line)) return;
  std::vector<std::string_view> fields;
  std::string scratch;
  splitPoiListFields(line, &fields);
  const std::int32_t type = str_ToInt(poiFieldText(fields[0], &scratch));
  // A refused list keeps its title and has no POIs; BuildPoiSearch still adds its category. The
  // field count is tested before fields[2] is read.
  if ((type != 1 && type != 2) || fields.size() < 3) return;
  const auto codePage = static_cast<std::uint32_t>(str_ToInt(poiFieldText(fields[2], &scratch)));
  if (type == 1 && fields.size() > 5 && str_ToInt(poiFieldText(fields[5], &scratch)) == 1001)
    list->classCode = kPoiClassMarked;
  while (nextPoiListLine(text, &at, &line)) {
    if (line.empty() || line[0] == '#') continue;
    splitPoiListFields(line, &fields);
    std::int32_t latitude = 0, longitude = 0;
    // A line with too few fields or a coordinate without digits is skipped, and reading goes on
    // with the next.
    if (fields.size() < 3 || !degreesOf(fields[1], &scratch, &latitude) || !degreesOf(fields[2], &scratch, &longitude))
      continue;
    scratch.assign(fields[0]);
    const std::u16string name = SearchText_Wide(codePage, scratch);
    // The start must be noted before the name is appended to names below.
    list->pois.push_back({static_cast<std::uint32_t>(list->names.size()), static_cast<std::uint32_t>(name.size()),
                          latitude, longitude});
    list->names += name;
  }
}

// Gives an empty string for a file that is empty or cannot be opened, which readPoiList takes as a
// list without POIs. Opening at the end makes tellg return the size.
std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  // Cuts the buffer to the bytes that were really read, in case the read came up short.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

// Finds the lists by the output file's name: "maps/fuel.dat" gives the stem "fuel" and the pattern
// "fuel.*.txt". Reads them in parallel, then adds categories and POIs one by one and writes the
// file.
bool BuildPoiSearch(PoiSearchBuilder* builder, const char* folder, const char* outputPath) {
  if (!folder || !outputPath) return false;
  std::string stem = outputPath;
  const std::size_t slash = stem.find_last_of("/\\");
  // The folder is removed before the extension is looked for, so a dot in a folder name is not
  // taken for one.
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const std::size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos) stem.erase(dot);
  KwFileAttrContWin listing;
  listing.ReadFolder(folder, (stem + ".*.txt").c_str(), nullptr);
  PoiSearch_Reset(builder);
  std::string base = folder;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < listing.Count(); ++i)
    if (listing.IsFile(i)) names.push_back(listing.GetItem(i)->name);
  // The lists are read side by side, then added in the listing's order: one
  // category each, its POIs behind it.
  std::vector<PoiListFile> lists(names.size());
  ParallelJobs_Run(names.size(), poiThreads(builder), [&](std::size_t i) {
    // The title: the name between "<stem>." and ".txt".
    lists[i].title = SearchText_Wide(1251, names[i].substr(stem.size() + 1, names[i].size() - stem.size() - 5));
    readPoiList(readWholeFile(base + names[i]), &lists[i]);
  });
  std::size_t poiCount = 0, nameUnits = 0;
  for (const PoiListFile& list : lists) poiCount += list.pois.size(), nameUnits += list.names.size();
  builder->pois.reserve(poiCount);
  // A record takes 24 bytes plus 2 per name unit, so this is enough for the records to grow
  // without being moved.
  builder->records.reserve(poiCount * 26 + nameUnits * 2);
  for (PoiListFile& list : lists) {
    const std::int32_t category = PoiSearch_AddCategory(list.title, builder);
    // Too many categories, or a refused POI below, ends the build before the output file is
    // opened.
    if (category < 0) return false;
    const std::u16string_view listNames(list.names);
    for (const PoiListPoi& poi : list.pois)
      if (!PoiSearch_AddPoi(builder, static_cast<std::uint32_t>(category), list.classCode,
                            listNames.substr(poi.nameFrom, poi.nameLength), poi.latitude, poi.longitude))
        return false;
    // Releases the list's memory once its POIs are copied. This has to follow the loop, since
    // listNames points into the list.
    list = PoiListFile{};
  }
  return PoiSearch_Write(outputPath, builder);
}
