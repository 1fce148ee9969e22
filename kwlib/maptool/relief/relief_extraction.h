#pragma once
// The relief extraction: the height lines and height points of a map's relief
// cells (cell flag 0x100), each object's height from attribute 17550 times a
// factor, its points turned into geographic map coordinates through the
// cell's map view, gathered into the relief model (then built) and, in a
// second pass, into the spot heights of an elevation surface.

#include "codes/paperchart_codes.h"
#include "kwlib/maptool/relief/elevation_surface.h"
#include "kwlib/maptool/relief/height_analyzer.h"

namespace kwlib::maptool {
class QnmMap;
}

inline constexpr std::uint32_t kReliefCellFlag = 0x100;
inline constexpr std::uint16_t kReliefHeightAttribute = paper_chart::kAttrElevation;

// False when a relief cell does not open or the model refuses a line or a
// point (one arriving while it is built or a line is pending). A map without
// relief cells succeeds with reliefFound clear. Model and surface may be null.
bool Relief_Extract(kwlib::maptool::QnmMap* map, KwHeightAnalyzer* model, KwElevationTools* surface, float factor,
                    bool* reliefFound);
