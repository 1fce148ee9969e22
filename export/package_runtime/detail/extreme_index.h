#pragma once
// Extreme-index blocks: behind an edge's vertices and a line's element words,
// the indices within the list of the items with the smallest x, smallest y,
// largest x and largest y. Size by the list length L: none for L <= 2 (edge)
// or L <= 1 (line); 2 bytes for L <= 15 (first × 16 + second, third × 16 +
// fourth); 4 bytes (one each) for L < 256; 8 bytes (u16 each) for L <= 65535;
// 16 bytes (u32 each) above.

#include <cstddef>
#include <cstdint>

#include "export/package_runtime/run_chart.h"
#include "kwlib/cell/cell_file.h"

namespace runtime::detail {

inline std::uint32_t extremeSize(std::uint32_t n, bool edge) { return kwlib::cell::extremeBlockSize(n, edge); }

// Scans the boxes of n items from item 0; an item is taken only when it is
// strictly smaller or larger, so the first item wins ties. Minimum corners
// give the smallest x and y, maximum corners the largest.
template <class BoxAt>
void findExtremes(std::uint32_t n, BoxAt boxAt, std::uint32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (n == 0) return;
  const ChartBox first = boxAt(0);
  std::int32_t minX = first.x0, minY = first.y0, maxX = first.x1, maxY = first.y1;
  for (std::uint32_t i = 1; i < n; ++i) {
    const ChartBox b = boxAt(i);
    if (b.x0 < minX) minX = b.x0, out[0] = i;
    if (b.y0 < minY) minY = b.y0, out[1] = i;
    if (b.x1 > maxX) maxX = b.x1, out[2] = i;
    if (b.y1 > maxY) maxY = b.y1, out[3] = i;
  }
}

// Writes the block of a list of n items; returns its size.
std::uint32_t putExtremeBlock(std::uint8_t* out, std::uint32_t n, bool edge, const std::uint32_t index[4]);
// Reads the block of a list of n items (all 0 when it stores none).
void getExtremeBlock(const std::uint8_t* in, std::uint32_t n, bool edge, std::uint32_t index[4]);
// Whether every index of a block read from a file names an item of the list.
bool extremesInRange(const std::uint32_t index[4], std::uint32_t n);

}  // namespace runtime::detail
