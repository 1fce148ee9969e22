#pragma once
// Coordinates of S-57 vector records: SG2D pairs and SG3D triples of signed
// 32-bit values, latitude (YCOO) first, as chart points (XCOO, YCOO) in units
// of 1/COMF degree; depths in hundredths of the depth unit.

#include <cstdint>
#include <vector>

#include "chart/model/chart_types.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"

namespace formats::s57 {

// All SG2D fields of the record joined; false (message 65 pending) when a
// field is not a whole number of pairs.
bool S57_ReadCoords2D(const Iso8211Record& record, std::vector<_xy_>& points);
// All SG3D fields joined, depth = VE3D / SOMF × 100 rounded half away from
// zero; false with message 65 (not whole triples) or 67 (SOMF 0) pending.
bool S57_ReadCoords3D(const Iso8211Record& record, std::uint32_t somf, std::vector<_xy_>& points,
                  std::vector<std::int32_t>& depths);
// 0 when every point lies within the catalogue entry's bounds (or the entry
// gives none), else the 1-based number of the first point outside, with
// message 501 pending.
int S57_CheckCellLimits(const CellContext& cell, const std::vector<_xy_>& points);

}  // namespace formats::s57
