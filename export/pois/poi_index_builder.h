#pragma once
// PoiIndexBuilder: writes a point-object search file of a package (".poi",
// ".tsn", ".scm"): the points' towns, their records sorted into a 32 x 32
// grid over their extent and grouped by object class within each cell, a
// word index over every word of their names, scrambled records, in the
// search file layout (version 10, type 4; kwlib/search/search_file.h).
//
// Record (little-endian), scrambled as head (12 bytes) and rest, each from
// key byte 0 of the search-data key:
//   i32 latitude, i32 longitude (integer angles)
//   u16 record length, u16 name code units + 1
//   name, UTF-16 with its terminating 0
//   u32 0xFFFFFFFF, u16 object class, u16 code of the name attribute (0 none)
//   u16 n, then n attributes {u16 code, u16 value type, value}: types 1 and 2
//   4 bytes, 3 an f64, 4 u16 units (0 included) and UTF-16, 5 u16 bytes (0
//   included) and single-byte text, 6 u16 count and count u16 values

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr std::uint32_t kPoiGridSize = 32;
inline constexpr std::uint16_t kPoiMaxClass = 0x7FFF;
inline constexpr std::uint32_t kPoiMaxNameUnits = 255;

// One attribute of a point, carried by value.
struct PoiAttr {
  std::uint16_t code = 0;
  std::uint32_t type = 0;  // 1 to 6
  std::uint32_t word = 0;  // types 1 and 2
  double real = 0;         // type 3
  std::u16string wide;     // type 4
  std::string narrow;      // type 5
  std::vector<std::uint16_t> list;  // type 6
};

struct PoiIndexBuilder {
  struct PointEntry {
    std::uint32_t recordOffset = 0, recordLength = 0;
    std::uint32_t town = 0;
    std::uint16_t objectClass = 0;
    std::uint32_t cell = 0;
  };
  std::string name;
  std::vector<std::uint32_t> townPositions;
  std::u16string townText;
  std::u16string topic;
  std::vector<std::uint16_t> classes;  // sorted
  std::vector<PointEntry> points;
  std::vector<std::uint8_t> pointRecords;  // the points' records, back to back
  std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  std::uint32_t longestRecord = 0;
};

void PoiIndexBuilder_Init(PoiIndexBuilder* builder);
void PoiIndexBuilder_Destroy(PoiIndexBuilder* builder);
void PoiIndexBuilder_Reset(PoiIndexBuilder* builder);
// Names the file's topic ("topic:" + name) and empties the extent.
void PoiIndexBuilder_Start(PoiIndexBuilder* builder, const char* name);
// The new town's index, -1 when it cannot be added.
std::int32_t PoiIndexBuilder_AddTown(PoiIndexBuilder* builder, const std::u16string& name);
// 1 when the point was added; 0 for a class above 0x7FFF, a name attribute
// that is missing, not UTF-16 or longer than 255 units, a town outside the
// towns, an attribute type outside 1 to 6, or a record of 65535 bytes or more.
int PoiIndexBuilder_AddPoi(PoiIndexBuilder* builder, double latitude, double longitude, std::int32_t town,
                           std::uint32_t objectClass, const std::vector<PoiAttr>& attrs, std::int32_t nameIndex);
// 1 when the file was written.
int PoiIndexBuilder_Write(PoiIndexBuilder* builder, const std::filesystem::path& path);
