#pragma once
// Areas from the closed contours of one glyph. Contours nest by containment
// depth, whatever order the font gives them in: a contour inside an even
// number of others is the outer ring of an area, one inside an odd number is
// a hole of the innermost contour around it. An island inside a hole is thus
// an area of its own.

#include <cstdint>
#include <functional>
#include <vector>

#include "chart/model/topology.h"

namespace output {

// One area of nested contours: the outer contour, then its holes.
struct NestedRings {
  int outer = 0;
  std::vector<int> holes;
};

// The areas of count contours; liesInside(m, k) tells whether every point of
// contour m lies inside or on contour k. Areas follow their outer contours
// from the last to the first, holes likewise. Two contours that contain each
// other (the same outline twice) count the earlier one as the container.
std::vector<NestedRings> NestRingsByDepth(int count, const std::function<bool(int inner, int outer)>& liesInside);

// Makes a line of each closed edge, nests them, creates the areas and checks
// them. The areas created, from the last outer contour to the first, go to
// *areas; answers their number. A contour whose line or area cannot be
// created is left out.
int BuildGlyphAreas(ChTopology* topology, std::vector<std::int32_t>* areas, const std::vector<std::int32_t>& ringEdges);

}  // namespace output
