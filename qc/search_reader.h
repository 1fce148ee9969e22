#pragma once
// The checker's reader of the search members of the map under test: street
// searches (types 3 and 5, from version 5), town and atlas-town searches
// (type 2, from version 6) and POI searches (type 4, from version 10). It
// stands on the workbench's search reader, which checks every array and
// reference against the member, reads street records and house blobs on
// demand and unscrambles POI records; this class adds what the checker
// walks: every item of the name index in order, the street blobs' frames,
// crossings and houses, the regions in name order, the POI records with
// their attributes, and the POI tiles.
//
// A member that cannot be positioned (a zip member) is read whole into
// memory once; a loose file beside the map is read where asked.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/workbench/search/search_reader.h"
#include "qc/resources.h"
#include "qc/test_context.h"

namespace qc {

// Why the last open failed (the POI section prints it).
enum SearchError : int {
  kSearchNoError = 0,
  kSearchNoMember = 1,  // the member can be neither opened nor read
  kSearchNoHeader = 2,  // shorter than the header, or without "ESWK"
  kSearchRefused = 3,   // a version or type the reader does not read
  kSearchDamaged = 4,   // arrays, records or tile tables do not fit the member
};

// One entry of the name index: a street, a town or a POI.
struct SearchItem {
  std::uint32_t word = 0;    // its position in the name index
  std::uint32_t record = 0;  // its record's byte offset, the item's number
  std::u16string name;
  std::u16string regionName;  // empty when the region has no name
  bool regionKnown = false;   // the reference names a region
  double latitude = 0, longitude = 0;  // degrees
  std::uint32_t regionReference = 0;   // region index in bits 0-11
  // The record's word at byte 8 without bit 30: a town search's street count
  // in bits 0-15, a street search's house blob offset (0 in POI searches).
  std::uint32_t recordWord = 0;
};

struct StreetInfo {
  double south = 0, north = 0, west = 0, east = 0;  // degrees
  std::uint32_t buildings = 0;
  std::uint32_t crossings = 0;
};

struct Building {
  double latitude = 0, longitude = 0;
  std::u16string number;
};

struct StreetCrossing {
  double latitude = 0, longitude = 0;
  std::int64_t street = -1;  // the crossing street's first index entry, -1 none
};

// Attribute value types of POI records.
inline constexpr std::uint16_t kPoiInteger = 1;
inline constexpr std::uint16_t kPoiWord = 2;
inline constexpr std::uint16_t kPoiDouble = 3;
inline constexpr std::uint16_t kPoiText = 4;
inline constexpr std::uint16_t kPoiNarrowText = 5;
inline constexpr std::uint16_t kPoiList = 6;
inline constexpr std::uint16_t kPoiLongInteger = 10;

struct PoiAttribute {
  std::uint16_t code = 0;
  std::uint16_t type = 0;
  std::int32_t integer = 0;        // types 1, 2 and 10
  double real = 0;                 // type 3
  std::u16string text;             // types 4 and 5
  std::vector<std::uint16_t> list;  // type 6
};

struct PoiRecord {
  std::int32_t latitude = 0, longitude = 0;  // integer angles
  std::uint32_t length = 0;                  // bytes, head included
  std::u16string name;
  std::uint16_t code = 0;  // the object class
  std::vector<PoiAttribute> attributes;
};

// A tile's frame in integer angles, widened to whole units.
struct TileFrame {
  std::int64_t west = 0, south = 0, east = 0, north = 0;
};

// The reader's state; the reading is done by the SearchReader_ functions
// below, which work on it as the checker's sections call them.
class SearchReader {
 public:
  SearchReader();
  ~SearchReader();
  SearchReader(const SearchReader&) = delete;
  SearchReader& operator=(const SearchReader&) = delete;

  bool isOpen() const { return m_reader.loaded; }
  int error() const { return m_error; }
  const SearchHeader& header() const { return m_reader.header; }
  const std::vector<std::u16string>& townClasses() const { return m_townClasses; }
  // False when the walk of the items ended at an entry whose record cannot
  // be read.
  bool itemsComplete() const { return m_itemsComplete; }

  // --- Regions -----------------------------------------------------------------
  std::uint32_t regionCount() const;
  // The name of region (reference & 0xFFF), null when it has none.
  const char16_t* regionName(std::uint32_t reference) const;
  // The region at a position of the name order (case ignored).
  std::uint32_t regionInOrder(std::uint32_t position) const;
  std::uint16_t regionFlags(std::uint32_t region) const;
  // The region the region is linked to, -1 for none.
  std::int64_t regionLink(std::uint32_t region) const;

  // --- POI searches ----------------------------------------------------------------
  const std::vector<std::uint16_t>& classCodes() const { return m_reader.words80; }
  // The topic text ("topic:" and the dictionary's name), up to its end.
  std::u16string topic() const;

  // --- POI tiles (after SearchReader_OpenTiles) -------------------------------------
  std::uint32_t tileCount() const;
  // False for a tile whose records lie outside the records or whose groups
  // lie outside the group table.
  bool tileUsable(std::uint32_t tile) const;
  std::uint32_t tilePoiCount(std::uint32_t tile) const;

 private:
  friend void SearchReader_Reset(SearchReader& reader);
  friend bool SearchReader_Open(SearchReader& reader, TestContext& context, std::uint32_t record,
                                const CheckerResources* resources);
  friend bool SearchReader_Open(SearchReader& reader, KwStream* stream, const CheckerResources* resources);
  friend bool SearchReader_OpenTiles(SearchReader& reader, TestContext& context, std::uint32_t record);
  friend bool SearchReader_OpenTiles(SearchReader& reader, KwStream* stream);
  friend bool SearchReader_NextItem(SearchReader& reader, SearchItem* item);
  friend bool SearchReader_FirstItem(SearchReader& reader, SearchItem* item);
  friend bool SearchReader_FindItem(SearchReader& reader, std::uint32_t word);
  friend bool SearchReader_StreetInfo(SearchReader& reader, const SearchItem& item, StreetInfo* info);
  friend bool SearchReader_NextBuilding(SearchReader& reader, Building* building);
  friend bool SearchReader_FirstCross(SearchReader& reader, StreetCrossing* crossing);
  friend bool SearchReader_NextCross(SearchReader& reader, StreetCrossing* crossing);
  friend bool SearchReader_PoiAttributes(const SearchReader& reader, std::uint32_t offset, PoiRecord* record);
  friend bool SearchReader_TileItem(const SearchReader& reader, std::uint32_t tile, std::uint32_t* position,
                                    PoiRecord* record);

  bool load(KwStream* stream, bool tiles);
  bool takeStream(KwStream** stream);
  std::uint32_t tileWord(std::uint32_t tile, std::uint32_t word) const;

  kwlib::workbench::SearchReader m_reader;
  cArray m_copy;  // the whole member when its stream cannot be positioned
  std::vector<std::uint8_t> m_groups;
  std::vector<std::u16string> m_townClasses;
  int m_error = kSearchNoError;
  std::uint32_t m_nextWord = 0;
  bool m_itemsComplete = true;
  std::uint32_t m_nextCrossing = 0;
};

// Forgets everything (also after a failed open).
void SearchReader_Reset(SearchReader& reader);
// Opens the member named by the catalogue record (from the container, else a
// file of that name beside the map), or a stream the reader takes over. With
// resources, town and street searches take the "Town<n>" values, n from 1,
// up to the first missing one. False leaves the reader reset, the reason in
// error().
bool SearchReader_Open(SearchReader& reader, TestContext& context, std::uint32_t record,
                       const CheckerResources* resources = nullptr);
bool SearchReader_Open(SearchReader& reader, KwStream* stream, const CheckerResources* resources = nullptr);
// The same member opened for its POI tiles.
bool SearchReader_OpenTiles(SearchReader& reader, TestContext& context, std::uint32_t record);
bool SearchReader_OpenTiles(SearchReader& reader, KwStream* stream);

// --- Items, in the order of the name index -------------------------------------
bool SearchReader_FirstItem(SearchReader& reader, SearchItem* item);
bool SearchReader_NextItem(SearchReader& reader, SearchItem* item);
// The item's number (its record's position), the same for every index entry
// of one record.
inline std::uint32_t SearchReader_ItemNumber(const SearchItem& item) { return item.record; }
// True when the index entry exists and its record can be read.
bool SearchReader_FindItem(SearchReader& reader, std::uint32_t word);

// --- Streets -----------------------------------------------------------------------
// The street's frame and counts; selects its buildings and crossings.
bool SearchReader_StreetInfo(SearchReader& reader, const SearchItem& item, StreetInfo* info);
bool SearchReader_FirstBuilding(SearchReader& reader, Building* building);
bool SearchReader_NextBuilding(SearchReader& reader, Building* building);
bool SearchReader_FirstCross(SearchReader& reader, StreetCrossing* crossing);
bool SearchReader_NextCross(SearchReader& reader, StreetCrossing* crossing);

// --- Regions -----------------------------------------------------------------------
// The name of the region at a position of the name order (null when it has
// none), its reference in *reference.
const char16_t* SearchReader_RegionName(const SearchReader& reader, std::uint32_t position, std::uint32_t* reference);

// --- POI records ---------------------------------------------------------------------
// The POI record at the byte offset with its code and attributes; false when
// it does not parse within its length.
bool SearchReader_PoiAttributes(const SearchReader& reader, std::uint32_t offset, PoiRecord* record);

// --- POI tiles (after SearchReader_OpenTiles) -----------------------------------------
// Nothing when the header's extent gives no frame of numbers.
std::optional<TileFrame> SearchReader_TileFrame(const SearchReader& reader, std::uint32_t tile);
// The tile's records one after another: *position starts at 0 and moves on;
// false when the next record does not parse inside the tile.
bool SearchReader_TileItem(const SearchReader& reader, std::uint32_t tile, std::uint32_t* position, PoiRecord* record);

}  // namespace qc
