#pragma once
// Cleaning the vertex lists of all edges of a chart of vertices that add
// nothing to their shape.

#include <cstdint>

#include "chart/model/topology.h"

// For every live connected 2D edge, last first: exact (non-zero) drops every
// vertex lying exactly on the segment from the vertex kept before it to the
// one after it; otherwise the edge's outline (ch_GetRingOutline) is taken,
// without its closing point for an open edge, and an edge whose outline is a
// single point but which has more than two vertices at one node keeps its two
// end vertices. A new list that differs and keeps both end vertices is
// written with ch_SetEdgeGeometry (nodes stay). buffer, when given, holds at
// least the vertex count of the longest edge plus one points; otherwise a
// scratch block is taken. Returns the number of edges rewritten.
std::int32_t RemoveCollinearVertices(ChTopology* topology, int exact, _xy_* buffer);
