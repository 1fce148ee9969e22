#pragma once
// The first contact between two edges, or of an edge with itself, as a
// position in each edge: a vertex index pos, and a point pt that is null when
// the contact is vertex pos itself, or the point to insert inside segment pos
// (between vertices pos and pos + 1) otherwise.

#include <cstdint>

#include "chart/model/topology.h"

// Where a proper crossing is placed. At its point rounded to the grid, as
// every cut and overlay of the export places it; or, for a split repeated
// until no crossing is left, at a segment end that lies within the
// coordinate resolution of the other segment: a crossing placed at its
// rounded point there moves both segments by up to half a unit, and a
// doubled edge crossed at a small angle is then found crossing again a unit
// further on, split after split.
enum ChCrossingPlacement { kChCrossingAtPoint, kChCrossingAtNearEnd };

// 1 when a contact between edge1 and edge2 was found (positions and points
// set), else 0 with both positions -1. Touches of the shared end nodes of two
// edges that meet at a node are not contacts.
int ch_FindEdgeCrossing(const ChTopology* topology, std::int32_t edge1, std::int32_t edge2, std::int32_t* pos1,
                        std::int32_t* pos2, _xy_* pt1, _xy_* pt2,
                        ChCrossingPlacement placement = kChCrossingAtPoint);

// 2 for a proper self-crossing, 1 for another self-contact, 0 for none (pos
// -1). The closure of a closed edge is not a contact.
int ch_FindEdgeSelfCrossing(const ChTopology* topology, std::int32_t edge, std::int32_t* pos, _xy_* pt,
                            ChCrossingPlacement placement = kChCrossingAtPoint);

// The size of a point buffer for a line's outline: the vertex counts of its
// edges summed, plus 1 (1 for a line without edges, 0 for a bad index).
std::int32_t ch_LinePointCount(const ChTopology* topology, std::int32_t line);
