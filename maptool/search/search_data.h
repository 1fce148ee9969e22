#pragma once
// SearchData: one search member of a map in memory: the street search
// (".ist", with its house numbers also the address search), the town search
// (".tnm") or the object search (".poi"). All share the "ESWK" file format
// (kwlib/search/search_header.h): a 368-byte header and arrays whose places
// it records. New layouts are loaded mapped (the arrays are views onto the
// member's image, turned back from byte planes), old ones streamed. Loaded
// data answers name searches, walks over all records and house numbers
// (search_query.h).
//
// Record head (12 bytes): latitude, longitude (32-bit angles), then in the new
// layouts u16 record length and u16 house count, in the old ones a u32 flag
// word. New-layout names are one alphabet index per character behind a
// length byte; old ones UTF-16, zero-terminated.
//
// Name reference (new layouts): bits 0-23 and 30-31 the 26-bit byte offset
// of the record (30-31 are offset bits 24-25), bits 24-29 the character
// position of the indexed word.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codes/paperchart_codes.h"
#include "kwlib/array/c_array.h"
#include "kwlib/geometry/geometry.h"
#include "kwlib/search/search_header.h"
#include "kwlib/stream/stream.h"

inline constexpr std::int32_t kSearchMemberStreets = 56;
inline constexpr std::uint16_t kSearchRegionSelected = 0x8000;
inline constexpr std::uint32_t kSearchRecordHead = 12;
inline constexpr std::uint32_t kSearchRecordBufferMin = 256;
inline constexpr std::uint32_t kSearchDefaultCodePage = 1251;
inline constexpr std::uint16_t kSearchManyHouses = 0x8000;
inline constexpr std::uint16_t kSearchFewHouses = 0x4000;
inline constexpr std::uint32_t kSearchNoRegion = 0x3FFF;
inline constexpr std::uint16_t kSearchObjectNameCode = paper_chart::kAttrName;
inline constexpr std::uint32_t kSearchBufferFloor = 65536;

// The i-th unit of an array of UTF-16 units; mapped arrays may stand at any
// byte offset of the member, so units are read byte by byte.
inline char16_t SearchArray_Unit(const cArray* array, std::uint32_t i) {
  const auto* at = static_cast<const std::uint8_t*>(array->items) + 2 * std::size_t(i);
  return static_cast<char16_t>(at[0] | at[1] << 8);
}

// The result of a name search.
struct SearchMatch {
  std::u16string name;
  double latitude = 0;
  double longitude = 0;
  std::uint32_t recordOffset = 0;
  std::uint32_t region = 0;
  std::uint32_t position = 0;      // in the name index
  std::uint32_t wordPosition = 0;  // character position of the indexed word
  bool manyHouses = false;
  bool fewHouses = false;
  std::uint16_t category = 0;  // object search
  // With a record table: the value and pointer it holds for the record.
  double tableValue = 0;
  void* tablePointer = nullptr;
};

// An item of the optional record table: only records listed there are
// reported by a town or street search while it is not empty. Sorted by map
// index, then record offset.
struct SearchTableRecord {
  std::uint32_t mapIndex = 0;
  std::uint32_t recordOffset = 0;
  double value = 0;
  void* pointer = nullptr;
};

// Query state (search_query.cpp).
struct SearchQuery {
  std::u16string text;  // the raw query text; callers set it before a search
  std::u16string key;
  bool keySubstituted = false;
  std::uint32_t runFirst = 0;
  std::uint32_t runLength = 0;
  std::uint32_t counter = 0;
  std::int32_t centreLongitude = 0;  // map units
  std::int32_t centreLatitude = 0;
  double radiusKm = 0;
  double cosine = 0;  // set with the centre; 0 = no east-west factor yet
  bool cosineSet = false;
  std::vector<std::uint8_t> visited;  // a bit per byte offset of the records
  std::vector<std::uint16_t> categories;  // object search: wanted categories, sorted
  // Object search with a radius: rings of grid cells around the centre cell
  // whose records may match (0: as many as the radius reaches), and the
  // record ranges of those cells, sorted (set when the search starts).
  std::uint32_t ringCount = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ringRanges;
  std::vector<SearchTableRecord> recordTable;  // sorted; see SearchTableRecord
  // List mode: the matches are these items, handed in by the caller.
  bool listMode = false;
  std::vector<SearchMatch> objectList;
  std::uint32_t listNext = 0;
  // House cursor.
  std::uint32_t houseRecord = 0;
  std::uint32_t houseIndex = 0;
  std::uint32_t houseCount = 0;
  std::uint32_t houseNext = 0;  // byte position of the next entry
  std::uint32_t houseBytes = 0;  // old layout: bytes of the street's block in the house buffer
  bool rangeActive = false;
  std::int64_t rangeNumber = 0, rangeLast = 0;
  std::int32_t rangeFrom[2] = {}, rangeTo[2] = {};  // longitude, latitude
  std::int64_t rangeFirst = 0;
};

struct SearchData {
  cArray records;
  cArray regions, narrowNames, wideNames, letters, nameIndex, cells, words16, classCodes;
  cArray streetPositions, alphabet, secondIndex, objectCells, categoryRuns, packedCells2;
  cArray positionsCopy;  // the second street first-position table of a renumbering
  const cArray* currentIndex = nullptr;
  SearchHeader header;
  std::int32_t mapIndex = -1;
  std::int32_t memberKind = -1;
  bool loaded = false;
  bool ok = false;
  bool recordsLoaded = false;
  bool mapped = false;
  cArray recordBuffer, houseBuffer;
  double cellWidth = 0, cellHeight = 0;
  double cosineMiddle = 0;
  IntRect bounds;  // map units
  KwStream* stream = nullptr;  // owned
  std::uint32_t codePage = kSearchDefaultCodePage;
  std::uint8_t* image = nullptr;  // the member's image (mapped loading), storage of the stream
  std::uint32_t imageSize = 0;
  std::vector<std::uint32_t> regionOrder;
  std::vector<std::uint32_t> indexOrder;
  bool secondObjectTables = false;
  // Object tables (14-byte entries): name words, the texts 60030 and 30000,
  // categories; per cell the first and last entry of the name table and per
  // entry the next one of its cell (-1 at the end).
  std::vector<std::uint8_t> objectTables[4];
  std::vector<std::int32_t> cellFirst, cellLast, entryNext;
  SearchQuery query;
};

namespace kwlib::maptool {
class KwMapCatalog;
}

void SearchData_Init(SearchData* data);
void SearchData_Clear(SearchData* data);
void SearchData_Destroy(SearchData* data);
// Takes ownership of the stream. Code page 0 means 1251.
bool SearchData_Load(std::uint32_t codePage, SearchData* data, KwStream* stream, std::int32_t memberKind,
                     std::int32_t mapIndex, bool loadRecords);
// The member of a map of the catalogue (a catalogue field such as 56 for the
// street search or 64 for the town search), opened seekable and loaded with
// the map's code page, records included.
bool KwMapCatalog_LoadSearchData(std::int32_t mapIndex, kwlib::maptool::KwMapCatalog* catalog,
                                 std::int32_t memberKind, SearchData* data);
// The whole member of that name of a map of the catalogue; false when the
// map does not hold it or it cannot be read.
bool KwMapCatalog_ReadMember(kwlib::maptool::KwMapCatalog* catalog, std::int32_t mapIndex, const char* name,
                             std::string* bytes);
bool SearchData_LoadMapped(KwStream* stream, SearchData* data, std::int32_t mapIndex, std::int32_t memberKind);
bool SearchData_LoadStreetMapped(KwStream* stream, SearchData* data, std::int32_t mapIndex);
bool SearchData_LoadStreetOld(SearchData* data, KwStream* stream);
bool SearchData_LoadTownsOld(SearchData* data, KwStream* stream);
// Object searches: versions 10 and 11 streamed, 12 and later packed per cell.
bool SearchData_LoadObjects(SearchData* data, std::int32_t memberKind, std::int32_t mapIndex, bool loadRecords);
bool SearchData_LoadPacked(KwStream* stream, SearchData* data, std::int32_t memberKind, std::int32_t mapIndex,
                           bool loadRecords);
// Undoes the record scrambling of an object search in place: every record's
// 12-byte head with key bytes 0-11, its body with key byte i mod 32; false
// when a record's length reaches past the end.
bool SearchData_DescrambleRecords(std::uint8_t* records, std::uint32_t size);
bool SearchData_Finish(SearchData* data, bool objectLayout);
// Bounds in map units, cell sizes (an east-west extent below 0 gets 2^32
// added) and the cosine of the middle latitude, from the header.
void SearchData_MeasureGrid(SearchData* data);
// Sizes a record or house-block buffer by a header word, cut to the member's
// size (at least kSearchBufferFloor): no record is larger.
bool SearchData_SizeBuffer(SearchData* data, cArray* buffer, std::uint32_t bytes);
// The object tables of the chosen set and the per-cell chains of the name
// table; false for an empty name or cell table or an entry of no cell.
bool SearchData_LoadObjectTables(SearchData* data);
bool SearchData_IsNewLayout(const SearchData* data);
bool SearchData_HasSecondIndex(const SearchData* data);
// Reads the header's first 168 bytes and rewinds; true for a new layout.
bool SearchData_PeekKind(KwStream* stream, SearchData* data);

// Renumbering of the street first positions in place.
bool SearchData_LoadStreetPositions(KwStream* stream, SearchData* data);
std::uint32_t SearchData_PrepareStreetPositions(SearchData* data);
bool SearchData_CopyStreetPosition(std::uint32_t source, std::uint32_t target, SearchData* data);
bool SearchData_WriteStreetPositions(SearchData* data);

// Records and entries. Record offsets are byte offsets in the records; a name
// reference as handed out by SearchData_EntryToRecordRef is such an offset
// with bit 31 set.
inline constexpr std::uint32_t kSearchRecordRef = 0x80000000u;
inline constexpr std::uint32_t kSearchNoRecord = 0xFFFFFFFFu;
std::uint32_t SearchData_IndexItemSize(const SearchData* data);
// The record of an entry of the plain or the current index as a name
// reference, or kSearchNoRecord.
std::uint32_t SearchData_EntryToRecordRef(std::uint32_t position, const SearchData* data, bool plainIndex);
// The entry at a position of the current index: its record's three head
// words and decoded name; false outside or for an unreadable record.
bool SearchData_GetEntry(const SearchData* data, std::uint32_t position, std::uint32_t head[3], std::u16string* name);
// The record of a name reference (bit 31 set) or of an index position: head
// words and name; the cursor moves to the byte after the record.
bool SearchData_GetRecord(const SearchData* data, std::uint32_t head[3], std::uint32_t* cursor,
                          std::uint32_t referenceOrPosition, std::u16string* name);
// A copy of the record at a byte offset in the record buffer (at most its
// size): from the records in memory, or read from the stream at the records'
// place and descrambled for a scrambled object search; the buffer's last
// byte is set to 0. Null when the record cannot be read or an object
// record's length exceeds the buffer.
const std::uint8_t* SearchData_ReadRecord(SearchData* data, std::uint32_t offset, std::uint32_t* bytes);
// Clears the search data and deletes its stream.
void SearchData_Release(SearchData* data);
// The 26-bit record offset of a name reference.
inline std::uint32_t SearchRef_Offset(std::uint32_t reference) {
  return (reference & 0xFFFFFF) | ((reference >> 30) & 3) << 24;
}
inline std::uint32_t SearchRef_WordPosition(std::uint32_t reference) { return reference >> 24 & 0x3F; }
// The record's byte offset of the entry at a position of the plain or the
// current index; false outside.
bool SearchData_EntryRecord(const SearchData* data, bool plainIndex, std::uint32_t position, std::uint32_t* offset,
                            std::uint32_t* wordPosition, std::uint16_t* word);
// The record at a byte offset of the records (its head checked), or null.
const std::uint8_t* SearchData_Record(const SearchData* data, std::uint32_t offset, std::uint32_t* available);
// The record's name, decoded; empty when it cannot be read.
std::u16string SearchData_RecordName(const SearchData* data, std::uint32_t offset);

// One attribute of an object record: u16 code, u16 type, then the value by
// type: 1 and 2 four bytes; 3 eight; 4 u16 n and n UTF-16 units; 5 u16 n and
// n bytes; 6 u16 n and n 16-bit values; 15 u16 n and n alphabet codes; any
// other type has no value. `value` points behind the type, `size` counts the
// value's bytes with its length word.
struct SearchAttribute {
  std::uint16_t code = 0, type = 0;
  const std::uint8_t* value = nullptr;
  std::uint32_t size = 0;
  // The n of a counted value (types 4, 5, 6 and 15).
  std::uint16_t count() const { return static_cast<std::uint16_t>(value[0] | value[1] << 8); }
};
inline constexpr std::uint16_t kSearchAttrWideText = 4;
inline constexpr std::uint16_t kSearchAttrWordList = 6;
inline constexpr std::uint16_t kSearchAttrAlphabetText = 15;
// The attribute at *at of a record of that length; moves *at behind it.
// False when it does not fit inside the record.
bool SearchAttribute_Next(const std::uint8_t* record, std::uint32_t length, std::uint32_t* at, SearchAttribute* out);
bool SearchData_RecordPosition(const SearchData* data, std::uint32_t offset, std::int32_t* latitude,
                               std::int32_t* longitude);
bool SearchData_StreetBox(const SearchData* data, std::uint32_t offset, double* south, double* west, double* north,
                          double* east, std::uint32_t* houseCount);
bool SearchData_TownAttributes(const SearchData* data, std::uint32_t offset, std::uint16_t* word, double* hundredths,
                               double* tenfold, std::uint8_t* bytes);
