#pragma once
// The conversion of an object search of version 10 or 11 into version 13,
// the packed layout the map's readers load: records regrouped per grid cell
// and packed, names coded with an alphabet, four object tables (name words,
// the texts 60030 and 30000, categories) in one or two sort orders, and the
// map's ".lett" letter file.
//
// Source records come in the lists' form (name, class code, category) or in
// the attribute form of the map's own searches (name with its attribute
// code, class code, further attributes; categories listed in attribute
// 20000); see poi_convert.cpp.
//
// Version 13 record: i32 latitude, i32 longitude, u16 length, u16 0, u16
// class code, u16 category (the first one listed), two bytes carried over
// from the source record, u16 attribute count, then the attributes (u16 code,
// u16 type, value; maptool/search/search_data.h): the name and the texts
// 60030 and 30000 as type 15 (u16 n and n alphabet codes, each the
// character's alphabet index + 1), every other attribute as it stood; a
// record of the lists has its name (17501) and its category as a list
// (20000, type 6).
// Object table entry (14 bytes): u24 record offset in its cell block, byte
// word position (characters), u16 class code, u16 second character of the
// word, u16 cell number, u32 category.

#include <cstdint>

#include "maptool/poi/poi_builder.h"

namespace kwlib::resources {
class ResCatalog;
}

// Above this many name index entries the grid becomes 128 x 128.
inline constexpr std::uint32_t kPoiConvertFineGridEntries = 10000;
inline constexpr std::uint32_t kPoiConvertFineGrid = 128;

// Converts the source file into the output (they may be the same file). The
// catalogue must hold the "GeneralPOI" dictionary; the letter file goes to
// the letter folder under the output's map name. A time word of 0 stamps the
// current hour.
bool ConvertPoiSearch(const char* sourcePath, PoiSearchBuilder* builder, const char* outputPath,
                      kwlib::resources::ResCatalog* catalog, const char* letterFolder, std::uint16_t language,
                      std::uint16_t timeWord);
// The same from the source's bytes, without the catalogue's dictionary check.
bool ConvertPoiSearchBytes(const std::uint8_t* bytes, std::uint32_t size, PoiSearchBuilder* builder,
                           const char* outputPath, const char* letterFolder, std::uint16_t language,
                           std::uint16_t timeWord);
