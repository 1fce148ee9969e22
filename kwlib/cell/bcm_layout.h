#pragma once
// The coded cell image ("SMCB") as the map tool writes it and both programs
// read it: a 312-byte header, then the cell's tables. Little-endian.
//
//   offset size  field
//     0     4    magic 0x42434D53 ("SMCB")
//     4     2    version: 3, or 4 when the tables are stored as byte planes
//     8     2    map version          10  2  map sub-version
//    20     4    header size, 312
//    24   120    cell parameter block ("kwlib/cell/cell_params.h")
//   144     8    objects (offset, count; 9-byte items)
//   152     8    spatial grid rows (164 or 1028 bytes; scrambled)
//   160     8    parts (3-byte items)       168  8  lines (6-byte items)
//   176     8    points (4 or 6 bytes)      184  8  geometry stream (bytes)
//   192     8    attribute stream (bytes)   200  8  line extras (u16 items)
//   208     8    text alphabet (u16)        216  8  text buffer (u16)
//   224     8    text pool (bytes)          232  8  overview list (3-byte items)
//   244     8    version 3: companion object list of the 1028-byte grid (3 bytes)
//   252     8    version 3: 1028-byte grid rows (scrambled)
//   268    24    group grid: columns, rows, x0, y0, x1, y1 (i32)
//   292     8    grouped forms: group table (offset, group count)
//   300     4    grouped forms: overview item count
//   304     4    grouped forms: offset of the first packed group block
//   308     4    grouped forms with the packed group table: its packed length
//
// Each (offset, count) pair counts bytes from the start of the member and
// items. In the grouped form the descriptors at 144 to 207 hold only counts;
// the tables travel in packed group blocks of 80-byte group records:
//
//   0 u32 block offset   4 u32 block length (bit 31: not loaded; bit 30 reserved)
//   8/12 lines first, count        16/20 points first, count
//  24/28 geometry first, count     32/36 line extras first, count
//  40/44 objects first, count      48/52 parts first, count
//  56/60 attributes first, count   64/68 points (second range) first, count
//  72/76 geometry (second range) first, count
//
// A group block holds the nine ranges in this order: lines, points, geometry,
// line extras, objects, parts, attributes, points (second), geometry (second).
//
// The cell key: the system's base value with the member name (the part each
// program takes) XORed in, byte i with name byte i mod length; ranges are
// scrambled with its first 31 bytes, byte i with key byte i mod 31.

#include <cstdint>
#include <string_view>

#include "codes/paperchart_codes.h"

namespace kwlib::cell::bcm {

inline constexpr std::uint32_t kMagic = 0x42434D53;
inline constexpr std::uint32_t kHeaderSize = 312;
inline constexpr std::uint16_t kVersionWhole = 3;
inline constexpr std::uint16_t kVersionPlanes = 4;
inline constexpr std::uint32_t kKeySize = 32;

// Header fields.
inline constexpr std::uint32_t kAtVersion = 4;
inline constexpr std::uint32_t kAtMapVersion = 8;
inline constexpr std::uint32_t kAtMapSubVersion = 10;
inline constexpr std::uint32_t kAtHeaderSize = 20;
inline constexpr std::uint32_t kAtParams = 24;
inline constexpr std::uint32_t kAtObjects = 144;
inline constexpr std::uint32_t kAtGrid = 152;
inline constexpr std::uint32_t kAtParts = 160;
inline constexpr std::uint32_t kAtLines = 168;
inline constexpr std::uint32_t kAtPoints = 176;
inline constexpr std::uint32_t kAtGeometry = 184;
inline constexpr std::uint32_t kAtAttributes = 192;
inline constexpr std::uint32_t kAtLineExtras = 200;
inline constexpr std::uint32_t kAtAlphabet = 208;
inline constexpr std::uint32_t kAtTextBuffer = 216;
inline constexpr std::uint32_t kAtTextPool = 224;
inline constexpr std::uint32_t kAtOverview = 232;
inline constexpr std::uint32_t kAtCompanion = 244;
inline constexpr std::uint32_t kAtGrid257 = 252;
inline constexpr std::uint32_t kAtGroupGrid = 268;
inline constexpr std::uint32_t kAtGroupTable = 292;
inline constexpr std::uint32_t kAtGroupOverviewCount = 300;
inline constexpr std::uint32_t kAtGroupBlocks = 304;
inline constexpr std::uint32_t kAtGroupTablePacked = 308;

// Item sizes.
inline constexpr std::uint16_t kObjectSize = 9;
inline constexpr std::uint16_t kPartSize = 3;
inline constexpr std::uint16_t kLineSize = 6;
inline constexpr std::uint16_t kShortPointSize = 4;
inline constexpr std::uint16_t kPointSize = 6;
inline constexpr std::uint16_t kCornerSize = 2;
inline constexpr std::uint16_t kOverviewSize = 3;
inline constexpr std::uint16_t kGroupSize = 80;
inline constexpr std::uint16_t kGridRow41 = 164;
inline constexpr std::uint16_t kGridRow257 = 1028;

// Cell flags (CellParams::flags).
inline constexpr std::uint32_t kFlag257Rows = 0x01;
inline constexpr std::uint32_t kFlagTriangles = 0x02;
inline constexpr std::uint32_t kFlagGrouped = 0x04;
inline constexpr std::uint32_t kFlagGroupTablePacked = 0x20;
inline constexpr std::uint32_t kFlagIndexed = 0x40;
inline constexpr std::uint32_t kFlagIndexedScrambled = 0x80;
inline constexpr std::uint32_t kFlagSimplifiedNetwork = 0x100;

// Object record: byte 0 flags, 1-2 count, 3-5 reference, 6-8 attribute offset.
inline constexpr std::uint8_t kObjectKindBits = 0x0F;
inline constexpr std::uint8_t kObjectMark = 0x10;
inline constexpr std::uint8_t kObjectBox = 0x20;
inline constexpr std::uint8_t kObjectShortBox = 0x40;
inline constexpr std::uint8_t kObjectHeights = 0x80;
enum ObjectKind : std::uint32_t {
  kKindPoint = 1,
  kKindLine = 2,
  kKindArea = 4,
  kKindInlinePoint = 9,
  kKindInlineLine = 10,
  kKindInlineArea = 12,
};

// Line record: bytes 0-1 and the low nibble of byte 2 hold s, the high
// nibble the flags, bytes 3-5 e.
inline constexpr std::uint32_t kLineCoded = 0x10;
inline constexpr std::uint32_t kLineBox = 0x20;
inline constexpr std::uint32_t kLineShortBox = 0x40;
inline constexpr std::uint32_t kLineHeights = 0x80;
// A geometry offset of 2^24 or more: flags 0x40 without 0x20 mark it, and
// the record's first byte carries the real flags (map tool images).
inline constexpr std::uint32_t kFarGeometry = 1u << 24;

// Group record words and length bits.
inline constexpr std::uint32_t kGroupNotLoaded = 0x80000000u;
inline constexpr std::uint32_t kGroupReserved = 0x40000000u;
inline constexpr std::uint32_t kGroupLengthBits = 0x3FFFFFFF;
inline constexpr std::uint32_t kGroupWords = 20;
// A packed group block longer than 3 x this has its last third scrambled.
inline constexpr std::uint32_t kScrambleThirdAbove = 20;

// Scale attributes.
inline constexpr std::uint16_t kAttributeBelowScale = paper_chart::kAttrMaximumDisplayScale;
inline constexpr std::uint16_t kAttributeFromScale = paper_chart::kAttrMinimumDisplayScale;

// The key of a cell: the base value with the name part XORed in.
void makeCellKey(std::string_view namePart, std::uint8_t (&key)[kKeySize]);

}  // namespace kwlib::cell::bcm
