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
#include "output/engine/glyph_outline.h"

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

// The ring of a contour (glyph units, y up) placed with its origin at the pen
// (x, y) of the target chart: repeated points dropped, and a point that lies
// on the segment from the point before it to the next one replaced by that
// next one. The first two points are kept as they come.
std::vector<_xy_> GlyphOutputRing(const GlyphContour& contour, int x, int y);

// A closed edge of the ring (the first point repeated at its end), created
// again from its cleaned outline when that drops points. The edge, or 0 when
// the node or the edge cannot be created.
std::int32_t CreateGlyphRingEdge(ChTopology* topology, const std::vector<_xy_>& ring);

// The areas of a glyph's contours with its origin at (x, y): one closed edge
// per contour, nested into areas. Answers the number of areas, appended to
// *areas.
int WriteGlyphAreas(ChTopology* topology, const std::vector<GlyphContour>& contours, int x, int y,
                    std::vector<std::int32_t>* areas);

}  // namespace output
