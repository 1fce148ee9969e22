/*
 * Gathers an object's points by walking NextPart from counter 0 until it returns false, appending
 * each part to one vector.
 */
#include "kwlib/maptool/cell/cell_polyline.h"

#include <algorithm>

namespace kwlib::maptool {

std::vector<CellPoint> Cell_ObjectPolyline(KwDataCell* cell, std::uint32_t object) {
  std::vector<CellPoint> out;
  std::uint32_t counter = 0, line = 0, reported = 0, type = 0, count = 0, flags = 0;
  const CellPoint* points = nullptr;
  CellBox box;
  while (cell->NextPart(object, &counter, &line, &reported, &type, &box, &count, &points, &flags)) {
    const std::size_t at = out.size();
    out.insert(out.end(), points, points + count);
    // Only the part just appended is reversed; earlier points stay put.
    if (type & kPartReversed) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
  }
  return out;
}

}  // namespace kwlib::maptool
