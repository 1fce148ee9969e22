// Name searches and the record walk over a loaded search member.

#include "maptool/search/search_query.h"

#include <cfloat>
#include <cmath>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr double kDegreesPerUnit = 360.0 / 4294967296.0;
constexpr double kMetresPerDegree = 111111.11111111111;
constexpr char16_t kSchwaCyrillic = u'\u04D8';
constexpr char16_t kSchwaCyrillicSmall = u'\u04D9';
constexpr char16_t kSchwaLatin = u'\u018F';

std::u16string upperKey(const std::u16string& text) {
  std::u16string key = text;
  key.push_back(0);
  wstr_ToUpperInPlace(key.data());
  key.resize(key.size() - 1);
  for (char16_t& c : key)
    if (c == kSchwaCyrillic || c == kSchwaCyrillicSmall) c = kSchwaLatin;
  return key;
}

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
  if (!SearchData_EntryRecord(data, false, position, offset, wordPosition, word)) return false;
  const std::u16string name = SearchData_RecordName(data, *offset);
  if (name.empty()) return false;
  *rawText = *wordPosition < name.size() ? name.substr(*wordPosition) : std::u16string();
  *text = substitute ? substituted(*rawText) : *rawText;
  return true;
}

int compareEntry(const SearchData* data, std::uint32_t position, const std::u16string& key) {
  std::u16string text, raw;
  std::uint32_t offset = 0, wordPosition = 0;
  std::uint16_t word = 0;
  // An unreadable entry sorts first, so a damaged index ends a search early.
  if (!entryText(data, position, data->query.keySubstituted, &text, &raw, &offset, &wordPosition, &word)) return -1;
  return wstr_CompareWord(text.c_str(), key.c_str(), nullptr);
}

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

bool withinRadius(const SearchData* data, std::int32_t latitude, std::int32_t longitude) {
  const SearchQuery& q = data->query;
  if (q.radiusKm == 0 || !q.cosineSet) return true;
  const double dx = (std::int64_t(longitude) - q.centreLongitude) * kDegreesPerUnit * kMetresPerDegree * q.cosine / 1000;
  const double dy = (std::int64_t(latitude) - q.centreLatitude) * kDegreesPerUnit * kMetresPerDegree / 1000;
  return q.radiusKm * q.radiusKm >= dx * dx + dy * dy;
}

// True when the record was reported before; marks it otherwise. A record
// beyond the bitmap is always reported.
bool visitedBefore(SearchData* data, std::uint32_t offset) {
  std::vector<std::uint8_t>& visited = data->query.visited;
  if (offset / 8 >= visited.size()) return false;
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (offset % 8));
  if (visited[offset / 8] & bit) return true;
  visited[offset / 8] |= bit;
  return false;
}

std::uint8_t* thirdWord(SearchData* data, std::uint32_t offset) {
  std::uint32_t available = 0;
  if (SearchData_Record(data, offset, &available) == nullptr) return nullptr;
  return static_cast<std::uint8_t*>(data->records.items) + offset + 8;
}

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
    match->region = word & kSearchNoRegion;
    match->manyHouses = (word & kSearchManyHouses) != 0;
    match->fewHouses = !match->manyHouses && (word & kSearchFewHouses) != 0;
  }
}

}  // namespace

void SearchData_SetRadius(SearchData* data, std::int32_t latitude, std::int32_t longitude, double radiusKm) {
  SearchQuery& q = data->query;
  q.centreLatitude = latitude;
  q.centreLongitude = longitude;
  q.radiusKm = radiusKm;
  q.cosine = std::cos(latitude * kDegreesPerUnit * M_PI / 180);
  q.cosineSet = true;
}

bool SearchData_StartNameSearch(SearchData* data) {
  if (!data->loaded || !SearchData_IsNewLayout(data)) return false;
  SearchQuery& q = data->query;
  q.counter = 0;
  q.key = upperKey(q.text);
  q.keySubstituted = false;
  data->currentIndex = &data->nameIndex;
  if (SearchData_HasSecondIndex(data) && data->secondIndex.count > 0) {
    const std::u16string mapped = substituted(q.key);
    q.keySubstituted = mapped != q.key;
    if (q.keySubstituted) {
      q.key = mapped;
      data->currentIndex = &data->secondIndex;
    }
  }
  if (!anyRegionSelected(data)) return false;
  const std::uint32_t count = data->currentIndex->count;
  if (q.key.empty()) {
    q.runFirst = 0;
    q.runLength = count;
    return true;
  }
  // The run of entries whose text from the word starts with the key.
  std::uint32_t low = 0, high = count;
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
  return q.runLength > 0;
}

bool SearchData_NextMatch(SearchData* data, SearchMatch* match) {
  SearchQuery& q = data->query;
  const std::u16string rawKey = upperKey(q.text);
  while (q.counter < q.runFirst + q.runLength) {
    const std::uint32_t position = q.counter++;
    std::u16string text, rawText;
    std::uint32_t offset = 0, wordPosition = 0;
    std::uint16_t word = 0;
    if (!entryText(data, position, q.keySubstituted, &text, &rawText, &offset, &wordPosition, &word)) continue;
    if (!q.key.empty() && wstr_CompareWord(text.c_str(), q.key.c_str(), nullptr) != 0) return false;
    // A substituted key finds names whose own letters also start with the raw key.
    if (q.keySubstituted && wstr_CompareWord(upperKey(rawText).c_str(), rawKey.c_str(), nullptr) != 0) continue;
    const std::uint32_t region = data->header.kind == kSearchKindObject ? word : word & kSearchNoRegion;
    if (!regionSelected(data, region)) continue;
    std::int32_t latitude = 0, longitude = 0;
    if (!SearchData_RecordPosition(data, offset, &latitude, &longitude) || !withinRadius(data, latitude, longitude))
      continue;
    if (visitedBefore(data, offset)) continue;
    fillMatch(data, position, offset, wordPosition, word, match);
    return true;
  }
  return false;
}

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

bool SearchData_NextRecord(SearchData* data, SearchMatch* match) {
  SearchQuery& q = data->query;
  const cArray* index = data->currentIndex != nullptr ? data->currentIndex : &data->nameIndex;
  while (q.counter < index->count) {
    const std::uint32_t position = q.counter++;
    std::uint32_t offset = 0, wordPosition = 0;
    std::uint16_t word = 0;
    if (!SearchData_EntryRecord(data, false, position, &offset, &wordPosition, &word)) continue;
    std::uint8_t* third = thirdWord(data, offset);
    if (third == nullptr || (third[3] & 0x80)) continue;
    third[3] |= 0x80;
    fillMatch(data, position, offset, wordPosition, word, match);
    return true;
  }
  return false;
}
