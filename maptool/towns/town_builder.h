#pragma once
// The town search of a packaged map: towns gathered from the regions of the
// map's street search (with the extent of their streets and houses), from the
// town text lists stored in the map, or from the map's existing town search;
// equal names at one place merged; one record per town and one index entry
// per word of its name, settlement-type abbreviations left out. Two layouts:
// the old one (kind 2, version 6, wide names) and the new one (kind 2,
// version 10, names coded through an alphabet of at most 256 characters,
// records ordered by a 64 x 64 grid) with the list of main towns (".mtown").
//
// Coordinates are 32-bit angles (2^32 units = 360 degrees); boxes are
// IntRect{west, south, east, north}.

#include <cstdint>
#include <string>
#include <vector>

#include "kwlib/geometry/geometry.h"
#include "maptool/search/search_alphabet.h"

namespace kwlib::maptool {
class KwMapCatalog;
}

inline constexpr std::int32_t kTownNoPoint = 0x7FFFFFFF;
inline constexpr std::uint32_t kTownGrid = 64;
inline constexpr std::uint32_t kTownMaxRegions = 0x3FFF;

struct TownEntry {
  IntRect houseBox{kTownNoPoint, kTownNoPoint, INT32_MIN, INT32_MIN};
  IntRect streetBox{kTownNoPoint, kTownNoPoint, INT32_MIN, INT32_MIN};
  std::int32_t pointLon = kTownNoPoint, pointLat = kTownNoPoint;
  std::int32_t point2Lon = kTownNoPoint, point2Lat = kTownNoPoint;
  std::u16string name;
  bool fromStreets = false;
  std::uint32_t merges = 0;
  std::int32_t bracket = -1;  // character position of the first "(", -1 when none
  std::uint32_t streets = 0;
  std::uint32_t houses = 0;
  bool ownRegion = false;
  bool regionMark = false;
  bool hasValue = false;
  bool fromMap = false;
  std::int32_t rank = 0;  // 0: not given
};

// Where the towns of a map come from.
struct TownSources {
  bool fromTownSearch = false;  // the map's town search instead of street search and lists
  bool newTownSearch = false;   // that town search is in the new layout
};

struct TownSearchBuilder {
  std::vector<TownEntry> towns;  // of the current map, sorted by name
  // Output arrays, in their stored forms.
  std::vector<std::uint8_t> regions;   // 12-byte region records
  std::u16string regionNames;          // zero-terminated names
  std::vector<std::uint8_t> records;
  struct RecordRef {
    std::uint32_t offset, length, region;
  };
  std::vector<RecordRef> recordRefs;    // new layout
  std::vector<std::uint8_t> oldIndex;   // 9-byte entries
  SearchAlphabet alphabet;
  bool alphabetUsable = true;
  IntRect box{kTownNoPoint, kTownNoPoint, INT32_MIN, INT32_MIN};  // of all towns written
  std::uint32_t largestRecord = 0;
  bool allChildMapsLoaded = true;
  std::u16string log;
  // The map whose towns TownSearchBuilder_PrepareMap gathered last: the next
  // TownSearchBuilder_AddMap of that map and those sources takes them instead
  // of gathering them again. Any other gathering forgets it.
  struct PreparedTowns {
    bool valid = false;
    const void* catalog = nullptr;
    std::int32_t mapIndex = -1;
    std::string mapPath;
    TownSources sources;
  } prepared;
};

void TownSearchBuilder_Init(TownSearchBuilder* builder);
void TownSearchBuilder_Clear(TownSearchBuilder* builder);

// Fills builder->towns for one map of the catalogue; false when a member that
// is there cannot be read.
bool GatherMapTowns(kwlib::maptool::KwMapCatalog* catalog, TownSearchBuilder* builder, const TownSources& sources,
                    std::int32_t mapIndex);
// Reads one town text list (the member's bytes) into the sorted towns.
bool TownList_Read(TownSearchBuilder* builder, const std::string& text);
// Gathers the map's towns and adds their names (plain and upper-cased) to the
// alphabet and their points to the box; returns the alphabet-usable flag.
bool TownSearchBuilder_PrepareMap(kwlib::maptool::KwMapCatalog* catalog, TownSearchBuilder* builder,
                                  const TownSources& sources, std::int32_t mapIndex);
// Adds the map as a region and writes the records (and, in the old layout,
// the index entries) of its towns. Out: the number of towns written and the
// map's code page.
bool TownSearchBuilder_AddMap(kwlib::maptool::KwMapCatalog* catalog, TownSearchBuilder* builder,
                              std::int32_t mapIndex, bool newLayout, const TownSources& sources,
                              std::uint32_t* townCount, std::uint32_t* codePage);
// Writes the file (and in the new layout the ".mtown" list beside it).
bool TownSearchBuilder_Write(const char* programFolder, TownSearchBuilder* builder, bool atlas, bool newLayout,
                             const char* path, std::uint32_t codePage);

// Building blocks (town_words.cpp).
bool TownText_IsSeparator(char16_t c);
// The character positions of the indexed words of a name: words up to the
// first "(", "[" or "^", separators and up to two settlement-type words
// skipped before each; a word beyond the byte limit ends the walk. With
// keepLeadingTypes the first six type words are skipped only after a word.
std::vector<std::uint32_t> TownName_Words(const std::u16string& name, std::uint32_t byteLimit, bool keepLeadingTypes);
// Adds the characters of a text to the sorted alphabet (normalised; skipped
// letters, characters up to 30 and from 8193 left out); false once closed.
bool TownAlphabet_Add(TownSearchBuilder* builder, const std::u16string& text);
// Alphabet indices of the normalised text, or false for a missing character.
bool TownAlphabet_Encode(const TownSearchBuilder* builder, const std::u16string& text, std::vector<std::uint8_t>* codes);
// An angle (2^32 units = 360 degrees) in degrees as "%.6f" writes it (negative
// values that round to zero keep their sign), computed without a format.
void TownText_AppendDegrees(std::string* out, std::int32_t units);
// A text list name: separators stripped at both ends, a second part after
// ",", "(", "^" or "/" put in round brackets.
std::u16string TownList_NormaliseName(const std::u16string& name);
// The larger of the north-south and east-west spans of the union of both
// boxes in metres (0 when both are empty).
std::uint32_t Town_ExtentMetres(const TownEntry& town);
