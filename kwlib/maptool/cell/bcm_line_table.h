#pragma once
// The line table of a cell conversion: one 6-byte record per line of the
// source cell (record 0 and lines of fewer than 2 or more than 32 766 points
// are zero records). Line ends go through the shared point list into the
// point table; a 2-point line has no geometry bytes; a longer one gets a
// geometry record: a stored box when it has more points than the box
// threshold, the last point's index, the intermediate count and points (from
// 2^24 bytes into the stream in the far form of kwlib/cell/bcm_records.h);
// heights go to a line-extras record (its first point index in 4 bytes,
// then one 16-bit height per point) that the record then names.

#include <cstdint>
#include <span>

#include "kwlib/array/c_array.h"
#include "kwlib/cell/plain_cell_store.h"
#include "kwlib/maptool/cell/bcm_point_table.h"

namespace kwlib::maptool::bcm {

inline constexpr std::uint32_t kMaxLinePoints = 32766;

struct LineTables {
  cArray* lines = nullptr;     // item size 6
  cArray* points = nullptr;    // item size 4 (short coordinates) or 6
  cArray* geometry = nullptr;  // bytes
  cArray* extras = nullptr;    // item size 2
  bool shortCoordinates = true;
  std::uint32_t boxThreshold = 2;
};

bool appendZeroLine(cArray* lines);
// Appends the line of reduced points (heights: one per point, or empty);
// false when a line end is not in the list or does not fit, or a table
// cannot grow.
bool appendLine(const LineTables& tables, SharedPointList& ends, std::span<const cell::CellPoint> reduced,
                std::span<const std::int16_t> heights);

}  // namespace kwlib::maptool::bcm
