#pragma once
// The polyline of a line object of a map-tool cell: the points of all its
// parts in order, a part stored reversed taken backwards.

#include <cstdint>
#include <vector>

#include "kwlib/maptool/cell/data_cell.h"

namespace kwlib::maptool {

std::vector<CellPoint> Cell_ObjectPolyline(KwDataCell* cell, std::uint32_t object);

}  // namespace kwlib::maptool
