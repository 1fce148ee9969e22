#pragma once
// SearchReader: a search member of a packaged map (the "ESWK" files: address
// searches of types 3 and 5, town searches of type 2, the map tool's and the
// POI searches of type 4) loaded for prefix searches over its word index,
// the possible next letters of a search text, and the house numbers of a
// street with their positions.
//
// Records stay in the member unless asked for in memory: then word entries
// are read in windows of 512 and records and house blobs one at a time into
// buffers sized by the header's longest-record and longest-blob fields.
// Every descriptor is checked against the member's size and every word,
// record and blob reference against its array, so a damaged member fails
// the load or ends the enumeration; nothing is read out of range.

#include <cstdint>
#include <string>
#include <vector>

#include "kwlib/search/search_header.h"
#include "kwlib/stream/stream.h"

namespace kwlib::workbench {

inline constexpr std::uint16_t kSearchTownEnabled = 0x8000;
inline constexpr std::uint32_t kSearchVisitedBit = 0x40000000;
inline constexpr std::uint32_t kSearchWordWindow = 512;
inline constexpr std::uint32_t kSearchLetterWindow = 65536;
inline constexpr std::uint32_t kSearchNextLetterLimit = 200;

struct SearchTownRecord {
  std::uint32_t mainMark = 0;  // 0 main town, 0xFFFFFFFF other
  std::uint16_t flags = 0;     // 2 main, 4 containing area, 0x8000 enabled (memory only)
  std::uint16_t area = 0;      // index + 1 of the containing area
  std::uint32_t namePosition = 0;
};

struct SearchWordEntry {
  std::uint32_t record = 0;
  std::uint16_t townFlags = 0;  // bits 0-11 town (4095 none), 14 and 15 house-count marks
  std::uint16_t second = 0;     // the code unit after the word's first letter
  std::uint8_t wordOffset = 0;  // byte offset of the word in the record
  std::uint16_t objectClass = 0;  // 12-byte entries (type 4)
};

// One result of SearchReader_Next.
struct SearchHit {
  std::u16string name;
  std::uint32_t wordOffset = 0;  // in characters from the start of the name
  double latitude = 0, longitude = 0;
  std::uint32_t town = 0;
  bool manyHouses = false;  // flag bit 15
  bool fewHouses = false;   // flag bit 14
  std::int32_t word = -1;
  std::uint32_t recordOffset = 0;
  std::uint32_t blob = 0;
};

// The head of a street's house blob (address searches).
struct SearchStreetBlob {
  std::int32_t west = 0, south = 0, east = 0, north = 0;  // integer angles
  std::uint32_t crossings = 0;
  std::uint32_t houses = 0;
};

struct SearchReader {
  bool loaded = false;
  bool recordsInMemory = false;
  SearchHeader header;
  KwStream* stream = nullptr;  // owned once loaded
  std::uint32_t streamSize = 0;
  std::vector<SearchTownRecord> towns;
  std::vector<std::uint8_t> bytes88;
  std::vector<char16_t> townNames;
  std::vector<std::int32_t> letterFirst;
  std::vector<std::uint32_t> letterCount;
  std::vector<std::uint16_t> words80, words128;
  std::vector<std::uint32_t> townOrder;
  std::uint32_t wordEntrySize = 9;
  std::uint32_t wordCount = 0;
  // The whole index in memory, or a window of it starting at windowFirst.
  std::vector<SearchWordEntry> window;
  std::uint32_t windowFirst = 0;
  std::vector<std::uint8_t> records;  // in memory only
  std::vector<std::uint8_t> recordBuffer;
  std::uint32_t recordBufferOffset = 0xFFFFFFFF;
  std::uint32_t recordBufferBytes = 0;
  std::vector<std::uint8_t> blobBuffer;
  std::uint32_t blobBytes = 0;
  std::vector<std::uint8_t> gridCells;  // 36-byte (or 20-byte) cells as read
  std::uint32_t gridCellSize = 0;
  std::uint32_t gridFirstMax = 0;
  std::vector<std::uint8_t> gridGroups, gridExtra;
  std::vector<std::int32_t> wordCells;  // type 4: the grid cell of each word, -1 none
  std::u16string text;                  // upper-cased search text
  // Search state.
  std::int64_t current = -1;
  std::int64_t letterFirstIndex = -1;
  std::uint32_t letterEntries = 0;
  bool found = false;
  // House state.
  std::uint32_t crossingCount = 0;  // of the selected blob
  std::uint32_t houseCount = 0, houseNext = 0, housePosition = 0;
  bool rangeActive = false;
  std::int64_t rangeNumber = 0, rangeStart = 0, rangeEnd = 0;
  double rangeLat0 = 0, rangeLon0 = 0, rangeLat1 = 0, rangeLon1 = 0;
  std::u16string rangeEndText;
  std::int32_t member = -1, mapIndex = -1;
};

// Versions and types a load accepts: version 5 or more; type 2 from version
// 6, 3 and 5, type 4 from version 10.
bool SearchReader_AcceptsHeader(const SearchHeader& header);
void SearchReader_Init(SearchReader* reader);
void SearchReader_Destroy(SearchReader* reader);
// Forgets the loaded file and deletes its member stream.
void SearchReader_Reset(SearchReader* reader);
// Takes the stream over (also when the load fails). 1 loaded, 0 refused.
int SearchReader_LoadStreets(SearchReader* reader, KwStream* stream, std::int32_t member, std::int32_t mapIndex,
                             int recordsInMemory);
int SearchReader_LoadGrid(SearchReader* reader, KwStream* stream, std::int32_t member, std::int32_t mapIndex);
std::uint32_t SearchReader_TownCount(const SearchReader* reader);
// The name of town (index & 0xFFF), or null.
const char16_t* SearchReader_TownName(const SearchReader* reader, std::uint32_t index);
void SearchReader_EnableTowns(SearchReader* reader, bool on);
// Starts a search (null text: the previous one); 1 when a first match
// exists, with the possible next letters in *letters (upper-cased).
int SearchReader_SetText(SearchReader* reader, const char16_t* text, std::u16string* letters);
int SearchReader_Next(SearchReader* reader, SearchHit* hit);
// The record of any word entry as a hit, no text compared: 1, or 0 when the
// entry or its record cannot be read.
int SearchReader_WordHit(SearchReader* reader, std::uint32_t word, SearchHit* hit);
// Reads the house blob of the word's street (address searches) and selects
// it for the crossings and houses: 1 when the blob was read.
int SearchReader_SelectStreet(SearchReader* reader, std::int32_t word, SearchStreetBlob* street);
// Crossing k of the selected blob: the crossing street's first word entry
// and the meeting point (integer angles); 0 past the blob's crossings.
int SearchReader_Crossing(const SearchReader* reader, std::uint32_t k, std::uint32_t* word, std::int32_t* latitude,
                          std::int32_t* longitude);
// SearchReader_SelectStreet, 1 only when the street has house numbers.
int SearchReader_SelectHouses(SearchReader* reader, std::int32_t word);
int SearchReader_NextHouse(SearchReader* reader, double* latitude, double* longitude, std::u16string* text);
// Marks the record of a word visited (records in memory, address files);
// a visited record is passed over until the next SetText.
void SearchReader_MarkVisited(SearchReader* reader, std::int32_t word);
// The grid cell of a word of a type-4 file, -1 when none.
std::int32_t SearchReader_WordCell(const SearchReader* reader, std::int32_t word);
// The word entry, false outside the index or when it cannot be read.
bool SearchReader_Word(SearchReader* reader, std::uint32_t index, SearchWordEntry* entry);

struct MapSet;
// Loads the reader from the member of map `index` named by the value-table
// slot: its streets for a non-zero kind (records read on demand, or all at
// once with recordsInMemory), its grid for kind 0. 0 when the member cannot
// be opened or the load fails.
int MapSet_OpenSearch(MapSet* set, std::int32_t index, std::uint32_t slot, SearchReader* reader, int kind,
                      bool recordsInMemory = false);

}  // namespace kwlib::workbench
