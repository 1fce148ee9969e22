#pragma once
// The street and address search of a packaged map (kind 3): every named
// street with its town, box, reference point and house numbers, and an index
// entry for every significant word of its name. The new layout (version 7)
// codes names through an alphabet and stores arrays in byte planes; the old
// one (version 5) keeps wide names, a letter table and per-street house
// blocks with junctions.
//
// The streets come in name order with their extents already in geographic
// angles (2^32 units = 360 degrees); the house numbers come from the map's
// "address" member.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "maptool/search/search_alphabet.h"

// Statuses of a build.
enum StreetSearchStatus : std::int32_t {
  kStreetOk = 0,
  kStreetAddressBugs = 1,    // inconsistent, empty or incorrect house numbers
  kStreetEmptyNames = 2,     // streets without a name after parsing
  kStreetNoAddress = 3,      // the map has no "address" member
  kStreetFailed = -1,        // memory, "#codepage:"
  kStreetPartFailed = -2,
  kStreetCellFailed = -4,
  kStreetWriteFailed = -5,
  kStreetAddressMalformed = -7,
  kStreetAlphabetFull = -8,
  kStreetTooManyRegions = -9,
};

inline constexpr std::uint32_t kStreetMaxRegions = 16382;
inline constexpr double kStreetRadiansToUnits = 683565275.5742564;

// Box and reference point of a street: south-west corner, north-east corner,
// the point halfway along its representative edge.
struct StreetExtents {
  std::int32_t westLon = 0, southLat = 0, eastLon = 0, northLat = 0, refLon = 0, refLat = 0;
};

// A point where an edge of another street ends at one of the street's vertices.
struct StreetJunction {
  std::uint32_t otherStreet = 0;  // index among the streets given
  std::int32_t lon = 0, lat = 0;
};

struct StreetInput {
  std::u16string name;        // attribute 102
  std::int32_t roadClass = 0;  // attribute 17508; 1 to 3 is a main road
  std::u16string linkedTown;  // attribute 17524
  std::int32_t address = -1;  // entry of the address member, -1 none
  StreetExtents extents;
  std::vector<StreetJunction> junctions;
};

struct AddressHouse {
  std::int32_t lon = 0, lat = 0;  // radians x kStreetRadiansToUnits, truncated
  std::string text;               // as stored, in the map's code page
  std::u16string wide;
};

struct AddressEntry {
  std::uint32_t streetItem = 0;
  std::vector<AddressHouse> houses;
  bool used = false;
};

struct StreetSearchBuilder {
  bool newLayout = true;
  std::uint32_t codePage = 1251;
  bool normaliseHouses = true;
  std::u16string defaultTown;
  std::int32_t status = kStreetOk;
  std::u16string log;
  SearchAlphabet alphabet;
  std::vector<AddressEntry> addresses;
  bool sortHouses = false;  // no street's house data opens with a range
  // Regions: records, wide names and each region by its upper-cased name.
  std::vector<std::uint8_t> regions;
  std::u16string regionNames;
  std::unordered_map<std::u16string, std::uint32_t> regionByKey;
  // Output.
  std::vector<std::uint8_t> records, houseBlocks;
  struct Entry {
    std::uint32_t street;  // position in the street table, then the record offset
    std::uint32_t word;    // character position of the word
    std::uint16_t region;  // with the house bits once written
  };
  std::vector<Entry> index;
  std::vector<std::uint32_t> recordOffsets;  // per street, -1 when it has no record
  std::vector<std::uint32_t> houseCounts;    // per street
  std::vector<std::u16string> recordNames;   // per street
  std::int32_t west = 0x7FFFFFFF, south = 0x7FFFFFFF, east = INT32_MIN, north = INT32_MIN;
  std::uint32_t largestRecord = 0;
  std::uint32_t largestHouseBlock = 0;
  std::vector<std::u16string> unlinkedMainRoads;
};

void StreetSearchBuilder_Init(StreetSearchBuilder* builder, bool newLayout);
// Region 0: the map's main town ("#mainTown:"), and the default town.
bool StreetSearch_SetMainTown(StreetSearchBuilder* builder, const std::u16string& mainTown,
                              const std::u16string& defaultTown);
// The "address" member: 0, 1 (inconsistent entries), 3 (no member: pass null)
// or -7 (malformed). itemAddress gets, per street item, its entry index.
std::int32_t ReadAddressMember(StreetSearchBuilder* builder, const std::uint8_t* bytes, std::uint64_t size,
                                      std::uint32_t streetItems, std::vector<std::int32_t>* itemAddress);
// Records and index entries of all streets, given in name order; the status.
std::int32_t StreetSearch_MakeRecords(StreetSearchBuilder* builder, const std::vector<StreetInput>& streets);
// Sorts the index, fills the first positions and writes the file; the status
// (-5 when the file could not be written).
std::int32_t StreetSearch_Write(StreetSearchBuilder* builder, const std::vector<StreetInput>& streets,
                                const char* path, std::uint16_t languageCode, std::uint16_t mapVersion,
                                std::uint16_t mapSubversion);

namespace kwlib::maptool {
class KwMapCatalog;
}
// The street search of a map of the catalogue from the road edges of its
// routing cell and its "address" member, written to the path; the status.
// The builder's house-text switch (normaliseHouses) is kept.
std::int32_t BuildStreetSearch(StreetSearchBuilder* builder, bool newLayout, kwlib::maptool::KwMapCatalog* catalog,
                               std::int32_t mapIndex, const char* outputPath, const char* programFolder,
                               std::uint16_t languageCode);

// Text helpers.
// "a^b" or "a/b" as "a (b)"; the first separator's position, or -1.
std::int32_t wstr_CaretToParens(std::u16string* text);
// House numbers without blanks; "12 корп. 3" as "12к3".
std::u16string NormaliseHouseText(const StreetSearchBuilder* builder, const std::u16string& text);
// Character positions of the indexed words of a new-layout name (the part
// before the town in parentheses and the first "^"); words after "/" or ","
// count even when one character long.
std::vector<std::uint32_t> StreetName_Words(const std::u16string& name);
// Old layout: the walk ends at "^" and at a word beyond byte 62.
std::vector<std::uint32_t> StreetName_WordsOld(const std::u16string& name);
