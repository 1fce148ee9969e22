#pragma once
// The shared point list of a cell conversion and the point table it fills:
// line ends (and points of point objects) are collected as reduced
// positions, sorted by x, then y; a line end is stored in the point table
// once, the first time it is asked for, and keeps that index; a point
// object gets an entry of its own each time.
//
// Point table items: u16 x, u16 y with short coordinates, else the low three
// bytes of x, then of y.

#include <cstdint>
#include <vector>

#include "kwlib/array/c_array.h"

namespace kwlib::maptool::bcm {

inline constexpr std::uint32_t kLinePointLimit = 1u << 20;
inline constexpr std::uint32_t kObjectPointLimit = 1u << 24;

class SharedPointList {
 public:
  void add(std::uint32_t x, std::uint32_t y) { m_points.push_back({x, y, -1}); }
  // Sorts by x, then y, keeping one entry per position.
  void sort();
  std::size_t size() const { return m_points.size(); }

  // The point table index of a line end: -1 when the position is not in the
  // list or the table would reach kLinePointLimit entries.
  std::int32_t lineEndIndex(cArray* pointTable, bool shortCoordinates, std::uint32_t x, std::uint32_t y);
  // A point object's own entry: -1 when the position is not in the list or
  // the index would reach kObjectPointLimit.
  std::int32_t pointObjectIndex(cArray* pointTable, bool shortCoordinates, std::uint32_t x, std::uint32_t y) const;

 private:
  struct Entry {
    std::uint32_t x, y;
    std::int32_t index;
  };
  Entry* find(std::uint32_t x, std::uint32_t y);
  const Entry* find(std::uint32_t x, std::uint32_t y) const;

  std::vector<Entry> m_points;
};

// Appends a point to the point table (item size 4 or 6); its index, or -1
// when the table cannot grow or a value does not fit the item.
std::int32_t appendTablePoint(cArray* pointTable, bool shortCoordinates, std::uint32_t x, std::uint32_t y);

}  // namespace kwlib::maptool::bcm
