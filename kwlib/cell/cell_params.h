#pragma once
// The 120-byte cell parameter block both programs' cells keep, copy out and
// (in coded cells) store whole. Serialised field by field:
//
//   0 f64 origin longitude (first angle), degrees
//   8 f64 origin latitude (second angle), degrees
//  16 i32 scale                    20 i32 size: 1000 x integer part of the unit factor
//  24 f64 standard parallel (third angle), degrees
//  32 4 x i32 extent x0, y0, x1, y1
//  48 i32 object count             52 i32 edge (line) count
//  56 f64 unit factor (dots per metre)
//  64 i32 1 << shift   68 i32 -1 << shift   72 i32 shift
//  76 i32 short-coordinate flag (the map tool's; 0 in the workbench)
//  80 i32 origin x     84 i32 origin y (reduced)
//  88 i16 lowest height   90 i16 highest height
//  92 i32 largest decoded attribute text   96 u16 largest vertex count
//  98 u16 largest part count  100 i32 grid rows  104 i32 overview scale
// 108 u32 cell flags   112 i32 largest shown scale  116 i32 smallest shown scale

#include <cstdint>

namespace kwlib::cell {

inline constexpr std::uint32_t kCellParamsSize = 120;

struct CellParams {
  double firstAngle = 0;
  double secondAngle = 0;
  std::int32_t scale = 0;
  std::int32_t size = 0;
  double thirdAngle = 0;
  std::int32_t extent[4] = {};
  std::int32_t objectCount = 0;
  std::int32_t edgeCount = 0;
  double unitFactor = 0;
  std::int32_t unit = 0;
  std::int32_t mask = 0;
  std::int32_t shift = 0;
  std::int32_t shortCoordinates = 0;
  std::int32_t originX = 0;
  std::int32_t originY = 0;
  std::int16_t lowestHeight = 0;
  std::int16_t highestHeight = 0;
  std::int32_t largestText = 0;
  std::uint16_t largestVertexCount = 0;
  std::uint16_t largestPartCount = 0;
  std::int32_t gridRows = 0;
  std::int32_t overviewScale = 0;
  std::uint32_t flags = 0;
  std::int32_t largestShownScale = 0;
  std::int32_t smallestShownScale = 0;
};

void writeCellParams(const CellParams& params, std::uint8_t* out);
void readCellParams(const std::uint8_t* in, CellParams* params);

}  // namespace kwlib::cell
