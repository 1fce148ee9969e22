#pragma once
// The object search of POIs, version 10 (kind 4): one record per POI with its
// name and point, one category per list file, the POIs ordered by the cells
// of a 40 x 40 grid with runs of one category, a word index and a
// first-letter table; the records scrambled with the search-record key.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codes/city_plan_codes.h"
#include "kwlib/search/search_header.h"

inline constexpr std::uint32_t kPoiMaxCategories = 16383;
inline constexpr std::size_t kPoiMaxName = 1023;
inline constexpr std::uint32_t kPoiGrid = 40;
inline constexpr std::uint16_t kPoiClassPlain = city_plan::kClassPointOfInterest;
inline constexpr std::uint16_t kPoiClassMarked = city_plan::kClassSpeedCamera;

struct PoiEntry {
  std::uint32_t recordOffset = 0, recordLength = 0;
  std::uint16_t category = 0, classCode = 0;
};

struct PoiSearchBuilder {
  SearchHeader header;
  // Rectangle of all POIs (map units); longitudes also kept shifted by 2^31
  // so a rectangle across the date line stays narrow.
  std::int32_t west = INT32_MAX, south = INT32_MAX, east = INT32_MIN, north = INT32_MIN;
  std::uint32_t westShifted = UINT32_MAX, eastShifted = 0;
  double cellWidth = 0, cellHeight = 0;
  std::vector<std::uint8_t> categories;  // 12-byte region records
  std::string narrowNames;
  std::u16string wideNames;
  std::vector<std::uint8_t> letters, nameIndex, shortCells, records, cells, runs;
  std::vector<std::uint16_t> classCodes;  // sorted, distinct
  std::u16string topic;
  std::vector<PoiEntry> pois;
  std::uint32_t largestRecord = 0;
  bool scrambled = false;
  // Threads of the parallel steps (0: as many as the machine offers, at most
  // four); the output is the same with any number. Kept through resets.
  unsigned threads = 0;
};

void PoiSearch_Reset(PoiSearchBuilder* builder);
// The category index, or -1 when it would reach 16383.
std::int32_t PoiSearch_AddCategory(const std::u16string& name, PoiSearchBuilder* builder);
// Refuses a name of more than 1023 characters, an unknown category and a
// record that would reach 65535 bytes.
bool PoiSearch_AddPoi(PoiSearchBuilder* builder, std::uint32_t category, std::uint16_t classCode,
                      std::u16string_view name, std::int32_t latitude, std::int32_t longitude);
// Grid, records in cell order, cells, runs, word index and letter table;
// false when the cells' or runs' counts do not add up to the POIs.
bool PoiSearch_Build(PoiSearchBuilder* builder);
// Scrambling is done once (flag bit 0); descrambling fails on a record whose
// length reaches past the end.
void PoiSearch_Scramble(PoiSearchBuilder* builder);
bool PoiSearch_Descramble(PoiSearchBuilder* builder);
bool PoiSearch_Write(const char* path, PoiSearchBuilder* builder);
// The "Poi" command's work: the lists "<name>.*.txt" of the folder (name: the
// output file's name without its extension), one category each.
bool BuildPoiSearch(PoiSearchBuilder* builder, const char* folder, const char* outputPath);
// Whether a name unit separates words in the word indexes (the search's
// delimiters, all below U+0100).
bool PoiSearch_IsWordDelimiter(char16_t c);
// The grid cell of a point: column + columns x row.
std::uint32_t PoiSearch_CellOf(const PoiSearchBuilder* builder, std::int32_t latitude, std::int32_t longitude);
