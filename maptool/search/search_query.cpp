// Name searches and the record walk over a loaded search member.

#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// Finds records by the beginning of a name in a sorted index, and separately walks all indexed
// records once each. SearchData_StartNameSearch turns the query text into a key, picks the index
// and bisects it for the run of matching entries; SearchData_NextMatch then advances the shared
// counter and filters what it meets. For an object search SearchData_SetRadius must come before
// the start, because the grid cells around the centre are collected there. SearchData_ResetMarks
// and SearchData_NextRecord use the same counter, so the two kinds of walk can't be interleaved.
constexpr double kDegreesPerUnit = 360.0 / 4294967296.0;
// One coordinate unit along a meridian is thus about 9.3 mm: 360 / 2^32 degrees times 111111.11 m.
constexpr double kMetresPerDegree = 111111.11111111111;
constexpr char16_t kSchwaCyrillic = u'\u04D8';
constexpr char16_t kSchwaCyrillicSmall = u'\u04D9';
constexpr char16_t kSchwaLatin = u'\u018F';

// The null is added for the in-place call, which needs a terminated string, and taken off again.
// Both Cyrillic schwas then become the Latin capital, so a name typed with either letter gives the
// same key.
std::u16string upperKey(const std::u16string& text) {
  std::u16string key = text;
  key.push_back(0);
  wstr_ToUpperInPlace(key.data());
  key.resize(key.size() - 1);
  for (char16_t& c : key)
    if (c == kSchwaCyrillic || c == kSchwaCyrillicSmall) c = kSchwaLatin;
  return key;
}

// The added null has to come off again: SearchData_StartNameSearch compares the result with the
// unmapped key, and a leftover null would make every key look changed.
std::u16string substituted(std::u16string text) {
  text.push_back(0);
  wstr_MapLetters(text.data(), true);
  text.resize(text.size() - 1);
  return text;
}

// The indexed text of an entry: the record's name from the word's start,
// letter-substituted when the key was.
bool entryText(const SearchData* data, std::uint32_t position, bool substitute, std::u16string* text,
               std::u16string* rawText, std::uint32_t* offset, std::uint32_t* wordPosition, std::uint16_t* word) {
  // An entry that can't be resolved and a record without a name both give false. A word position
  // at or past the name's end is no failure and gives an empty text.
  if (!SearchData_EntryRecord(data, false, position, offset, wordPosition, word)) return false;
  const std::u16string name = SearchData_RecordName(data, *offset);
  if (name.empty()) return false;
  *rawText = *wordPosition < name.size() ? name.substr(*wordPosition) : std::u16string();
  *text = substitute ? substituted(*rawText) : *rawText;
  return true;
}

// Characters an object name may begin with that its comparison skips.
bool isNameSeparator(char16_t c) {
  static constexpr char16_t kSeparators[] = u" \t\r\n\\\"\u00AB#$%@&^-+|/(){}[].,";
  // std::size also counts the literal's terminating null, hence the minus one.
  return c != 0 && std::char_traits<char16_t>::find(kSeparators, std::size(kSeparators) - 1, c) != nullptr;
}

// Object name against the key: -1 when the name sorts before it, 1 after it,
// 0 when it begins with the key.
int compareObjectName(const std::u16string& name, const std::u16string& key) {
  // The key must already be in upper case, as only the name is folded here. For the key OLD, the
  // name (Old Mill skips its bracket and gives 0, while OL gives -1 because it ends inside the
  // key. An empty key matches any name.
  std::size_t start = 0;
  while (start < name.size() && isNameSeparator(name[start])) ++start;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (start + i >= name.size()) return -1;
    const char16_t t = SearchText_UpperUnit(name[start + i]), k = key[i];
    if (t != k) return t < k ? -1 : 1;
  }
  return 0;
}

// Supplies the order for both bisections in SearchData_StartNameSearch, so it must agree with the
// order in which the index is stored. The key has to be in the form that keySubstituted tells, or
// mapped text would be compared with unmapped.
int compareEntry(const SearchData* data, std::uint32_t position, const std::u16string& key) {
  std::u16string text, raw;
  std::uint32_t offset = 0, wordPosition = 0;
  std::uint16_t word = 0;
  // An unreadable entry sorts first, so a damaged index ends a search early.
  if (!entryText(data, position, data->query.keySubstituted, &text, &raw, &offset, &wordPosition, &word)) return -1;
  // Object names sort without their leading separators.
  if (data->header.kind == kSearchKindObject) return compareObjectName(text, key);
  return wstr_CompareWord(text.c_str(), key.c_str(), nullptr);
}

// In an object search, numbers from kSearchNoRegion up have no region record and count as
// selected. Other numbers beyond the region table are refused before the record's flags at byte 4
// are read.
bool regionSelected(const SearchData* data, std::uint32_t region) {
  if (data->header.kind == kSearchKindObject && region >= kSearchNoRegion) return true;
  if (region >= data->regions.count) return false;
  const auto* record = static_cast<const std::uint8_t*>(data->regions.items) + std::size_t(region) * 12;
  return (loadU16le(record + 4) & kSearchRegionSelected) != 0;
}

bool anyRegionSelected(const SearchData* data) {
  if (data->regions.count == 0) return true;
  for (std::uint32_t r = 0; r < data->regions.count; ++r)
    if (regionSelected(data, r)) return true;
  return false;
}

// Without a radius everything passes. The distance is taken on a flat plane, with the longitude
// difference shrunk by the cosine of the centre's latitude: at 60 degrees the cosine is 0.5, so a
// point one degree east is 55.6 km away, inside a radius of 60 and outside one of 50.
bool withinRadius(const SearchData* data, std::int32_t latitude, std::int32_t longitude) {
  const SearchQuery& q = data->query;
  if (q.radiusKm == 0 || !q.cosineSet) return true;
  // Widening before the subtraction matters, because two 32-bit coordinates can differ by more
  // than 32 bits hold.
  const double dx = (std::int64_t(longitude) - q.centreLongitude) * kDegreesPerUnit * kMetresPerDegree * q.cosine / 1000;
  const double dy = (std::int64_t(latitude) - q.centreLatitude) * kDegreesPerUnit * kMetresPerDegree / 1000;
  return q.radiusKm * q.radiusKm >= dx * dx + dy * dy;
}

// True when the record was reported before; marks it otherwise. A record
// beyond the bitmap is always reported.
bool visitedBefore(SearchData* data, std::uint32_t offset) {
  std::vector<std::uint8_t>& visited = data->query.visited;
  if (offset / 8 >= visited.size()) return false;
  // Each record offset has its own bit: offset 19 is bit 3 of byte 2.
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (offset % 8));
  if (visited[offset / 8] & bit) return true;
  visited[offset / 8] |= bit;
  return false;
}

// Gives the record's 32-bit word at byte 8, whose top byte, byte 11, carries the mark of the
// record walk. The lookup through SearchData_Record serves only to check the offset.
std::uint8_t* thirdWord(SearchData* data, std::uint32_t offset) {
  std::uint32_t available = 0;
  if (SearchData_Record(data, offset, &available) == nullptr) return nullptr;
  return static_cast<std::uint8_t*>(data->records.items) + offset + 8;
}

// The entry's word is split by the kind of search: for objects it is both category and region,
// otherwise it holds a region number together with two house flags. The table fields of the match
// are left alone.
void fillMatch(const SearchData* data, std::uint32_t position, std::uint32_t offset, std::uint32_t wordPosition,
               std::uint16_t word, SearchMatch* match) {
  std::int32_t latitude = 0, longitude = 0;
  SearchData_RecordPosition(data, offset, &latitude, &longitude);
  match->name = SearchData_RecordName(data, offset);
  match->latitude = latitude * kDegreesPerUnit;
  match->longitude = longitude * kDegreesPerUnit;
  match->recordOffset = offset;
  match->position = position;
  match->wordPosition = wordPosition;
  if (data->header.kind == kSearchKindObject) {
    match->category = word;
    match->region = word;
  } else {
    // kSearchNoRegion serves here as the mask of the region bits.
    match->region = word & kSearchNoRegion;
    match->manyHouses = (word & kSearchManyHouses) != 0;
    // When both flags are set, manyHouses wins, so the two are never true together.
    match->fewHouses = !match->manyHouses && (word & kSearchFewHouses) != 0;
  }
}

bool isObjectSearch(const SearchData* data) { return data->header.kind == kSearchKindObject; }

// The record range [first, end) of a grid cell of an object search: the
// unpacked block behind its length word (packed layout, records loaded) or
// the first record position and byte count of the cell entry.
bool cellRecords(const SearchData* data, std::uint32_t cell, std::uint32_t* first, std::uint32_t* end) {
  const cArray& cells = data->objectCells;
  // The entry is read up to byte 39, which is why shorter items are refused.
  if (cell >= cells.count || cells.itemSize < 40) return false;
  const auto* entry = static_cast<const std::uint8_t*>(cells.items) + std::size_t(cell) * cells.itemSize;
  std::uint64_t begin = 0, bytes = 0;
  if (data->header.version >= 12) {
    const std::uint32_t at = loadU32le(entry + 36);
    // Until the records are loaded, the word at 36 is still an offset among the packed blocks and
    // must not be used as a position in the records.
    if (!data->recordsLoaded || std::uint64_t(at) + 4 > data->records.count) return false;
    begin = std::uint64_t(at) + 4;
    bytes = loadU32le(static_cast<const std::uint8_t*>(data->records.items) + at);
  } else {
    begin = loadU32le(entry);
    bytes = loadU32le(entry + 4);
  }
  // The sum is formed in 64 bits and can't wrap. An empty range is valid and comes back with first
  // equal to end.
  if (begin + bytes > data->records.count) return false;
  *first = static_cast<std::uint32_t>(begin);
  *end = static_cast<std::uint32_t>(begin + bytes);
  return true;
}

// The grid cell's column or row of a coordinate; one down at the far edge.
std::int64_t gridStep(std::int64_t difference, double cellSize, std::uint32_t count) {
  // With cell size 10 and 5 columns, a difference of 49 gives 4, and 50, exactly on the far edge,
  // is moved from 5 to 4. Rounding down rather than towards zero turns -1 into cell -1, which the
  // caller's range test drops, instead of cell 0.
  if (cellSize <= 0) return -1;
  const auto step = static_cast<std::int64_t>(std::floor(double(difference) / cellSize));
  return step == std::int64_t(count) ? step - 1 : step;
}

// The record ranges of the cells within the ring count of the centre cell,
// walked ring by ring, each ring side by side inside the grid.
void collectRingRanges(SearchData* data) {
  SearchQuery& q = data->query;
  q.ringRanges.clear();
  const std::uint32_t columns = data->header.columns, rows = data->header.rows;
  if (columns == 0 || rows == 0 || data->cellWidth <= 0 || data->cellHeight <= 0) return;
  std::int64_t dx = std::int64_t(q.centreLongitude) - data->bounds.minX;
  // Longitudes wrap: when the grid crosses the 180-degree line, a centre beyond it has a smaller
  // number than the western edge, and one full turn of 2^32 units puts it back to the east.
  if (dx < 0) dx += std::int64_t(1) << 32;
  const std::int64_t column = gridStep(dx, data->cellWidth, columns);
  const std::int64_t row = gridStep(std::int64_t(q.centreLatitude) - data->bounds.minY, data->cellHeight, rows);
  std::int64_t rings = q.ringCount;
  // Without a given ring count, enough rings are taken to cover the radius: 5 km with a shorter
  // cell side of 2 km gives 3. Using the shorter side makes the rings reach far enough in both
  // directions, and the lower limit on the cosine keeps the cell width above zero near the poles.
  if (rings == 0) {
    const double kmPerUnit = kDegreesPerUnit * kMetresPerDegree / 1000;
    const double cellKm = std::min(data->cellWidth * kmPerUnit * std::max(q.cosine, 1e-6), data->cellHeight * kmPerUnit);
    rings = cellKm > 0 ? static_cast<std::int64_t>(std::ceil(q.radiusKm / cellKm)) : 0;
  }
  // From a centre inside the grid this many rings already reach every cell, so a huge radius
  // doesn't lengthen the loop.
  rings = std::min<std::int64_t>(rings, std::max(columns, rows));
  auto add = [&](std::int64_t c, std::int64_t r) {
    // Rings may hang over the grid's edge; cells outside it, unreadable cells and empty ones add
    // nothing.
    if (c < 0 || r < 0 || c >= columns || r >= rows) return;
    std::uint32_t first = 0, end = 0;
    if (cellRecords(data, static_cast<std::uint32_t>(c + r * columns), &first, &end) && first < end)
      q.ringRanges.emplace_back(first, end);
  };
  add(column, row);
  // Ring d is the border of a square. The rows above and below include the corners and the side
  // columns leave them out, so no cell is added twice: ring 1 adds 6 and 2 cells.
  for (std::int64_t d = 1; d <= rings; ++d) {
    for (std::int64_t c = column - d; c <= column + d; ++c) {
      add(c, row - d);
      add(c, row + d);
    }
    for (std::int64_t r = row - d + 1; r <= row + d - 1; ++r) {
      add(column - d, r);
      add(column + d, r);
    }
  }
  // inRingRanges bisects the ranges and needs them ordered by their start.
  std::sort(q.ringRanges.begin(), q.ringRanges.end());
}

bool inRingRanges(const SearchQuery& q, std::uint32_t offset) {
  // Pairing the offset with the largest number also passes a range that starts exactly there, so
  // one step back lands on the last range starting at or before the offset. With ranges 0 to 104
  // and 104 to 168, offset 104 finds the second. This relies on ranges that don't overlap.
  auto after = std::upper_bound(q.ringRanges.begin(), q.ringRanges.end(),
                                std::make_pair(offset, std::numeric_limits<std::uint32_t>::max()));
  if (after == q.ringRanges.begin()) return false;
  --after;
  return offset >= after->first && offset < after->second;
}

// The record table's item for a record, or null.
const SearchTableRecord* tableRecord(const SearchData* data, std::uint32_t offset) {
  // The table must be sorted by map index and then record offset. The result points into the table
  // and holds only while the table is unchanged.
  const std::vector<SearchTableRecord>& table = data->query.recordTable;
  const auto mapIndex = static_cast<std::uint32_t>(data->mapIndex);
  auto at = std::lower_bound(table.begin(), table.end(), std::make_pair(mapIndex, offset),
                             [](const SearchTableRecord& item, const std::pair<std::uint32_t, std::uint32_t>& key) {
                               return std::make_pair(item.mapIndex, item.recordOffset) < key;
                             });
  return at != table.end() && at->mapIndex == mapIndex && at->recordOffset == offset ? &*at : nullptr;
}

bool categoryWanted(const SearchQuery& q, std::uint16_t category) {
  // An empty list admits every category; a filled one must be in ascending order for the binary
  // search.
  return q.categories.empty() || std::binary_search(q.categories.begin(), q.categories.end(), category);
}

bool nextObjectMatch(SearchData* data, SearchMatch* match) {
  SearchQuery& q = data->query;
  const cArray* index = data->currentIndex != nullptr ? data->currentIndex : &data->nameIndex;
  const bool radius = q.radiusKm != 0 && q.cosineSet;
  while (q.counter < index->count) {
    const std::uint32_t position = q.counter++;
    std::uint32_t offset = 0, wordPosition = 0;
    std::uint16_t category = 0;
    if (!SearchData_EntryRecord(data, false, position, &offset, &wordPosition, &category)) continue;
    if (!regionSelected(data, category) || !categoryWanted(q, category)) continue;
    // A coarse test on the offset alone, made before position and name are read. Cells reach
    // beyond the circle, so the exact distance is still tested below.
    if (radius && !inRingRanges(q, offset)) continue;
    std::int32_t latitude = 0, longitude = 0;
    if (!SearchData_RecordPosition(data, offset, &latitude, &longitude) || !withinRadius(data, latitude, longitude))
      continue;
    const std::u16string name = SearchData_RecordName(data, offset);
    std::u16string text = wordPosition < name.size() ? name.substr(wordPosition) : std::u16string();
    if (q.keySubstituted) text = substituted(text);
    const int order = compareObjectName(text, q.key);
    if (order < 0) return false;
    if (order > 0) continue;
    // Comes last because it marks the record: an entry turned down earlier must not hide another
    // entry of the same record.
    if (visitedBefore(data, offset)) continue;
    fillMatch(data, position, offset, wordPosition, category, match);
    return true;
  }
  return false;
}

}  // namespace

// Coordinates are in units of 360 / 2^32 degrees: a latitude of 715827883 is 60 degrees and gives
// a cosine of 0.5. A radius of zero switches the distance test off. Ring ranges already collected
// are not renewed here.
void SearchData_SetRadius(SearchData* data, std::int32_t latitude, std::int32_t longitude, double radiusKm) {
  SearchQuery& q = data->query;
  q.centreLatitude = latitude;
  q.centreLongitude = longitude;
  q.radiusKm = radiusKm;
  q.cosine = std::cos(latitude * kDegreesPerUnit * M_PI / 180);
  q.cosineSet = true;
}

// Prepares key, index and run for SearchData_NextMatch. It gives false for an unloaded member or
// the old layout, when no region is selected, and when no entry matches a non-empty key.
bool SearchData_StartNameSearch(SearchData* data) {
  if (!data->loaded || !SearchData_IsNewLayout(data)) return false;
  SearchQuery& q = data->query;
  q.counter = 0;
  q.key = upperKey(q.text);
  q.keySubstituted = false;
  data->currentIndex = &data->nameIndex;
  if (SearchData_HasSecondIndex(data) && data->secondIndex.count > 0) {
    // The second index is used only if the mapping changes the key; keySubstituted then makes the
    // entry texts be mapped in the same way before they are compared.
    const std::u16string mapped = substituted(q.key);
    q.keySubstituted = mapped != q.key;
    if (q.keySubstituted) {
      q.key = mapped;
      data->currentIndex = &data->secondIndex;
    }
  }
  if (!anyRegionSelected(data)) return false;
  const std::uint32_t count = data->currentIndex->count;
  // An empty key takes the whole index as its run, with the counter already at 0.
  if (q.key.empty()) {
    q.runFirst = 0;
    q.runLength = count;
    if (isObjectSearch(data) && q.radiusKm != 0 && q.cosineSet) collectRingRanges(data);
    return true;
  }
  // The run of entries whose text from the word starts with the key.
  std::uint32_t low = 0, high = count;
  // The first bisection finds the first entry not before the key, the second the first entry after
  // it. If the comparisons along the index give -1 -1 0 0 0 1, low ends at 2 and end at 5, a run
  // of 3.
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (compareEntry(data, middle, q.key) < 0) low = middle + 1;
    else high = middle;
  }
  std::uint32_t end = low;
  high = count;
  while (end < high) {
    const std::uint32_t middle = end + (high - end) / 2;
    if (compareEntry(data, middle, q.key) <= 0) end = middle + 1;
    else high = middle;
  }
  q.runFirst = low;
  q.runLength = end - low;
  q.counter = low;
  if (isObjectSearch(data) && q.radiusKm != 0 && q.cosineSet) collectRingRanges(data);
  return q.runLength > 0;
}

bool SearchData_NextMatch(SearchData* data, SearchMatch* match) {
  SearchQuery& q = data->query;
  // In list mode the prepared matches are handed out in their order, with no filter applied.
  if (q.listMode) {
    if (q.listNext >= q.objectList.size()) return false;
    *match = q.objectList[q.listNext++];
    return true;
  }
  if (isObjectSearch(data)) return nextObjectMatch(data, match);
  const std::u16string rawKey = upperKey(q.text);
  while (q.counter < q.runFirst + q.runLength) {
    const std::uint32_t position = q.counter++;
    std::u16string text, rawText;
    std::uint32_t offset = 0, wordPosition = 0;
    std::uint16_t word = 0;
    if (!entryText(data, position, q.keySubstituted, &text, &rawText, &offset, &wordPosition, &word)) continue;
    const SearchTableRecord* listed = nullptr;
    // An empty record table means no restriction; otherwise only listed records pass, and the item
    // found supplies the table fields below.
    if (!q.recordTable.empty() && (listed = tableRecord(data, offset)) == nullptr) continue;
    if (!q.key.empty() && wstr_CompareWord(text.c_str(), q.key.c_str(), nullptr) != 0) return false;
    // A substituted key finds names whose own letters also start with the raw key.
    if (q.keySubstituted && wstr_CompareWord(upperKey(rawText).c_str(), rawKey.c_str(), nullptr) != 0) continue;
    const std::uint32_t region = data->header.kind == kSearchKindObject ? word : word & kSearchNoRegion;
    if (!regionSelected(data, region)) continue;
    std::int32_t latitude = 0, longitude = 0;
    if (!SearchData_RecordPosition(data, offset, &latitude, &longitude) || !withinRadius(data, latitude, longitude))
      continue;
    // The record is marked only after every other test has passed, so a rejected entry doesn't
    // suppress a later one for the same record.
    if (visitedBefore(data, offset)) continue;
    fillMatch(data, position, offset, wordPosition, word, match);
    // Written for each match, with zero and null when no table is used, so a match object that the
    // caller reuses keeps nothing from the previous hit.
    match->tableValue = listed != nullptr ? listed->value : 0;
    match->tablePointer = listed != nullptr ? listed->pointer : nullptr;
    return true;
  }
  return false;
}

// Has to run before a fresh walk with SearchData_NextRecord, since the marks live in the records
// and outlast a walk. It reaches the records through the current index, clears bit 7 of byte 11
// and rewinds the counter; clearing a record twice does no harm.
void SearchData_ResetMarks(SearchData* data) {
  const cArray* index = data->currentIndex != nullptr ? data->currentIndex : &data->nameIndex;
  for (std::uint32_t position = 0; position < index->count; ++position) {
    std::uint32_t offset = 0, wordPosition = 0;
    std::uint16_t word = 0;
    if (!SearchData_EntryRecord(data, false, position, &offset, &wordPosition, &word)) continue;
    if (std::uint8_t* third = thirdWord(data, offset)) third[3] &= 0x7F;
  }
  data->query.counter = 0;
}

// Reports each record at its first entry in the index, with no test of key, region or radius.
// Entries that lead to records 0, 50 and 0 give 0 and 50, and the third is passed over because its
// record is already marked.
bool SearchData_NextRecord(SearchData* data, SearchMatch* match) {
  SearchQuery& q = data->query;
  const cArray* index = data->currentIndex != nullptr ? data->currentIndex : &data->nameIndex;
  while (q.counter < index->count) {
    const std::uint32_t position = q.counter++;
    std::uint32_t offset = 0, wordPosition = 0;
    std::uint16_t word = 0;
    if (!SearchData_EntryRecord(data, false, position, &offset, &wordPosition, &word)) continue;
    std::uint8_t* third = thirdWord(data, offset);
    // A record that can't be reached is skipped and doesn't end the walk.
    if (third == nullptr || (third[3] & 0x80)) continue;
    third[3] |= 0x80;
    fillMatch(data, position, offset, wordPosition, word, match);
    return true;
  }
  return false;
}
