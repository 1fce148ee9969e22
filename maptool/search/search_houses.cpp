// House numbers of a street and the small helpers of the search builders.
//
// New layout: the house entries follow the street's name and 12-byte box:
// u32 longitude, u32 latitude, byte text length m, m alphabet indices.
// Old layout: the street's house block (offset in bits 0-30 of the record's
// third word, inside the house-number blocks of the file):
//   0   u32 longitude, u32 latitude of the box's south-west corner
//   8   u32 longitude, u32 latitude of its north-east corner
//   16  u16 junction count (bits 0-14; bit 15 set when there are junctions)
//   18  u16 house count
//   20  junction entries, 12 bytes each
//   ..  per house u32 longitude, u32 latitude, zero-terminated text in the
//       map's code page
// A text "a->b" followed by an entry whose text is b is a range: every second
// number from a to b, placed along the segment between the two entries.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_query.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::cArray_AddN;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// A full turn is 2^32 units, so a signed 32-bit angle spans -180 to just under 180 degrees;
// 0x40000000 units are 90 degrees.
constexpr double kHouseDegreesPerUnit = 360.0 / 4294967296.0;
constexpr std::uint32_t kHouseBlockHead = 20;
constexpr std::uint32_t kJunctionBytes = 12;

// Coordinates stay in map units here and become degrees only in giveHouse, so a range can be
// interpolated between two entries first.
struct HouseEntry {
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  std::u16string text;
};

// Widens byte by byte, which is right for ASCII only; the callers pass the digits of
// std::to_string.
std::u16string asciiText(const std::string& text) { return std::u16string(text.begin(), text.end()); }


// The new layout's entry at the cursor.
bool readNewHouse(const SearchData* data, HouseEntry* entry) {
  const SearchQuery& q = data->query;
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, q.houseRecord, &available);
  // The cursor counts from the start of the record. The 9 bytes are two coordinates and the length
  // byte, which must lie inside the record before at[8] is read.
  if (record == nullptr || q.houseNext + 9 > available) return false;
  const std::uint8_t* at = record + q.houseNext;
  const std::uint32_t length = at[8];
  if (q.houseNext + 9 + length > available) return false;
  entry->longitude = static_cast<std::int32_t>(loadU32le(at));
  entry->latitude = static_cast<std::int32_t>(loadU32le(at + 4));
  entry->text.clear();
  for (std::uint32_t i = 0; i < length; ++i) {
    // One index outside the alphabet fails the whole entry. The text may then be half filled, so
    // an entry counts only when true is returned.
    if (at[9 + i] >= data->alphabet.count) return false;
    entry->text.push_back(SearchArray_Unit(&data->alphabet, at[9 + i]));
  }
  return true;
}

// The old layout's entry at the cursor (in the house buffer).
bool readOldHouse(const SearchData* data, HouseEntry* entry, std::uint32_t* next) {
  // Here the cursor is an offset into the house buffer. It is not moved; the next offset goes out
  // through a parameter, so that a caller can look at a range's end without consuming it.
  const std::uint32_t at = data->query.houseNext;
  const auto* block = static_cast<const std::uint8_t*>(data->houseBuffer.items);
  const std::uint32_t size = data->query.houseBytes;
  if (at + 9 > size) return false;
  std::uint32_t end = at + 8;
  while (end < size && block[end] != 0) ++end;
  // A text whose zero is not found within the bytes read is cut off, and the entry is refused.
  if (end >= size) return false;
  entry->longitude = static_cast<std::int32_t>(loadU32le(block + at));
  entry->latitude = static_cast<std::int32_t>(loadU32le(block + at + 4));
  entry->text = SearchText_Wide(data->codePage, std::string(reinterpret_cast<const char*>(block + at + 8), end - (at + 8)));
  *next = end + 1;
  return true;
}

// Takes plain decimal digits only, so "12a", "-5" and an empty text fail and leave the number
// untouched. At most 12 digits keeps the value far below the 64-bit limit.
bool parseNumber(const std::u16string& text, std::int64_t* number) {
  if (text.empty() || text.size() > 12) return false;
  std::int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  *number = value;
  return true;
}

void giveHouse(std::int32_t latitude, std::int32_t longitude, const std::u16string& text, double* outLatitude,
               double* outLongitude, std::u16string* number) {
  *outLatitude = latitude * kHouseDegreesPerUnit;
  *outLongitude = longitude * kHouseDegreesPerUnit;
  *number = text;
}

// Finds the street's house block through its record, reads it into the house buffer and puts the
// cursor on the first house behind the junctions.
bool startOldHouses(SearchData* data, std::uint32_t recordOffset) {
  SearchQuery& q = data->query;
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, recordOffset, &available);
  if (record == nullptr || data->stream == nullptr || data->houseBuffer.count < kHouseBlockHead) return false;
  const std::uint32_t word = loadU32le(record + 8);
  // A record with bit 31 set in this word gives no houses.
  if (word & 0x80000000u) return false;
  // The sums are 64-bit so that a large offset cannot wrap round and pass the range check below.
  const std::uint64_t blockAt = std::uint64_t(data->header.houseBlocks.offset) + (word & 0x7FFFFFFF);
  const std::uint64_t blocksEnd = std::uint64_t(data->header.houseBlocks.offset) + data->header.houseBlocks.count;
  const std::uint32_t fileSize = data->stream->GetSize();
  // With a whole block head inside the house blocks and inside the buffer, length is at least 20,
  // so the two counts can be read from the block.
  if (blockAt + kHouseBlockHead > blocksEnd || fileSize == kStreamFailure || blocksEnd > fileSize) return false;
  // The block is read whole when it fits the buffer, else as much as there is.
  const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(data->houseBuffer.count, blocksEnd - blockAt));
  if (!data->stream->Seek(static_cast<std::uint32_t>(blockAt)) ||
      !KwStream_ReadExact(data->stream, data->houseBuffer.items, length))
    return false;
  const auto* block = static_cast<const std::uint8_t*>(data->houseBuffer.items);
  // The junction entries are skipped, not read: with 3 junctions the first house is at 20 + 12 * 3
  // = 56.
  const std::uint32_t junctions = loadU16le(block + 16) & 0x7FFF;
  q.houseCount = loadU16le(block + 18);
  q.houseNext = kHouseBlockHead + kJunctionBytes * junctions;
  q.houseBytes = length;
  return q.houseCount > 0 && q.houseNext <= length;
}

}  // namespace

// Sets the cursor in the query that SearchData_NextHouse moves on, so call this first and go on
// only after true. The query holds one cursor: starting another street ends the walk of the
// previous one and drops a range still being given out.
bool SearchData_StartHouses(SearchData* data, std::uint32_t recordOffset) {
  SearchQuery& q = data->query;
  q.houseRecord = recordOffset;
  q.houseIndex = 0;
  q.rangeActive = false;
  if (data->header.kind != kSearchKindStreet) return false;
  if (!SearchData_IsNewLayout(data)) return startOldHouses(data, recordOffset);
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, recordOffset, &available);
  if (record == nullptr || available <= kSearchRecordHead) return false;
  q.houseCount = loadU16le(record + 10) & 0x7FFF;
  // The byte at kSearchRecordHead is the length of the name, so a name of 6 puts the first entry
  // at 31. readNewHouse checks the offset against the record's size.
  q.houseNext = 25 + record[kSearchRecordHead];
  return q.houseCount > 0;
}

// Gives one house number per call and writes the outputs only when it returns true. In the old
// layout a range turns two stored entries into several results, so there can be more results than
// houseCount.
bool SearchData_NextHouse(SearchData* data, double* latitude, double* longitude, std::u16string* number) {
  SearchQuery& q = data->query;
  if (SearchData_IsNewLayout(data)) {
    HouseEntry entry;
    if (q.houseIndex >= q.houseCount || !readNewHouse(data, &entry)) return false;
    // Ranges are not expanded in this layout. An arrow ends the walk, and as the cursor stays put,
    // later calls return false too.
    if (entry.text.find(u"->") != std::u16string::npos) return false;
    // Each text unit came from one index byte, so the text's size is also its stored length.
    q.houseNext += 9 + static_cast<std::uint32_t>(entry.text.size());
    ++q.houseIndex;
    giveHouse(entry.latitude, entry.longitude, entry.text, latitude, longitude, number);
    return true;
  }
  // For "11->17" the first call gave 11; the next ones give 13, 15 and 17. Then 19 is past the
  // end, the range is closed and the same call goes on to the next stored entry.
  if (q.rangeActive) {
    q.rangeNumber += 2;
    if (q.rangeNumber <= q.rangeLast) {
      // The share of the way from first to last: number 13 of 11 to 17 lies at 2 / 6, and 17 at 1,
      // exactly on the end point. The equal case only guards the division, as a range starts only
      // with different ends.
      const double t = q.rangeLast == q.rangeFirst ? 1.0
                                                   : double(q.rangeNumber - q.rangeFirst) / double(q.rangeLast - q.rangeFirst);
      // The difference is taken in double because that of two 32-bit angles can overflow an int32.
      const auto along = [t](std::int32_t from, std::int32_t to) {
        return static_cast<std::int32_t>(std::llround(from + t * (double(to) - from)));
      };
      giveHouse(along(q.rangeFrom[1], q.rangeTo[1]), along(q.rangeFrom[0], q.rangeTo[0]),
                asciiText(std::to_string(q.rangeNumber)), latitude, longitude, number);
      return true;
    }
    q.rangeActive = false;
  }
  HouseEntry entry;
  std::uint32_t next = 0;
  if (q.houseIndex >= q.houseCount || !readOldHouse(data, &entry, &next)) return false;
  q.houseNext = next;
  ++q.houseIndex;
  const std::size_t arrow = entry.text.find(u"->");
  std::int64_t first = 0, last = 0;
  // houseIndex already counts this entry, so the last test asks for one more stored entry to serve
  // as the range's end.
  if (arrow != std::u16string::npos && parseNumber(entry.text.substr(0, arrow), &first) &&
      parseNumber(entry.text.substr(arrow + 2), &last) && first != last && q.houseIndex < q.houseCount) {
    HouseEntry end;
    std::uint32_t afterEnd = 0;
    std::int64_t endNumber = 0;
    // The following entry is only looked at here. If its number is not the range's last, the
    // cursor stays before it, the text "a->b" is given out as it stands and the next call reads
    // that entry normally.
    if (readOldHouse(data, &end, &afterEnd) && parseNumber(end.text, &endNumber) && endNumber == last) {
      q.houseNext = afterEnd;
      ++q.houseIndex;
      q.rangeActive = true;
      q.rangeFirst = q.rangeNumber = first;
      q.rangeLast = last;
      q.rangeFrom[0] = entry.longitude;
      q.rangeFrom[1] = entry.latitude;
      q.rangeTo[0] = end.longitude;
      q.rangeTo[1] = end.latitude;
      giveHouse(entry.latitude, entry.longitude, asciiText(std::to_string(first)), latitude, longitude, number);
      return true;
    }
  }
  giveHouse(entry.latitude, entry.longitude, entry.text, latitude, longitude, number);
  return true;
}

// Returns where the appended units start inside the array's own storage, or null when there was
// nothing to append or it failed. The length leaves out the ending zero, so none is added.
const char16_t* AppendWideText(cArray* text, const char16_t* wide) {
  if (wide == nullptr || text->itemSize != 2) return nullptr;
  const std::uint32_t n = static_cast<std::uint32_t>(std::char_traits<char16_t>::length(wide));
  if (n == 0) return nullptr;
  std::uint32_t at = 0;
  if (cArray_AddN(text, n, wide, &at) == nullptr) return nullptr;
  return static_cast<const char16_t*>(text->items) + at;
}

// Both extreme values mark a missing coordinate, and one missing coordinate is enough to make the
// point unset.
bool GeoPoint_IsSet(std::int32_t latitude, std::int32_t longitude) {
  auto unset = [](std::int32_t v) { return v == INT32_MIN || v == INT32_MAX; };
  return !unset(latitude) && !unset(longitude);
}

// Both values must be 0, 180 or -180: (0, 180) is unset, while (0, 51.5) is a real pair.
bool GeoPair_IsUnset(double first, double second) {
  auto unset = [](double v) { return v == 0 || v == 180 || v == -180; };
  return unset(first) && unset(second);
}

// Scales the rectangle about its centre: factor 0.5 turns 0..100 into 25..75. Both margins are
// worked out before an edge moves, and in double so that a wide rectangle does not overflow.
void IntRect_Shrink(double factor, IntRect* rect) {
  const double shrinkX = (1 - factor) * (double(rect->maxX) - rect->minX) / 2;
  const double shrinkY = (1 - factor) * (double(rect->maxY) - rect->minY) / 2;
  rect->minX = static_cast<std::int32_t>(rect->minX + shrinkX);
  rect->maxX = static_cast<std::int32_t>(rect->maxX - shrinkX);
  rect->minY = static_cast<std::int32_t>(rect->minY + shrinkY);
  rect->maxY = static_cast<std::int32_t>(rect->maxY - shrinkY);
}

// Steps through records of a fixed head and a zero-terminated 16-bit name. Start with a cursor of
// 0 or below; a name of 5 units moves it by the head plus 12 bytes. The record pointer goes into
// the array and is not a copy.
bool SearchData_NextOldTownRecord(const cArray* records, std::int64_t* cursor, const std::uint8_t** record,
                                  std::u16string* name) {
  std::int64_t at = *cursor < 0 ? 0 : *cursor;
  const auto* bytes = static_cast<const std::uint8_t*>(records->items);
  if (at + std::int64_t(kSearchRecordHead) > std::int64_t(records->count)) return false;
  *record = bytes + at;
  name->clear();
  std::int64_t p = at + kSearchRecordHead;
  // Both bytes of a unit must be inside. A name cut off by the end is given as far as it goes, and
  // the cursor then lies past the end, so the next call returns false.
  while (p + 1 < std::int64_t(records->count)) {
    const char16_t c = static_cast<char16_t>(loadU16le(bytes + p));
    if (c == 0) break;
    name->push_back(c);
    p += 2;
  }
  *cursor = at + kSearchRecordHead + 2 * std::int64_t(name->size()) + 2;
  return true;
}
