#pragma once
// Which elements (or the features using them) lie at a point, near a point or
// in a rectangle; the nearest edge segment and vertex; the edges at a node;
// the representative point of an element. There is no spatial index: every
// search scans the element tables from the last slot down with a box test first.
//
// Result lists live on the process heap: a u32 count n, then n u32 values
// (element indices, or feature rows for kinds 0 and 64). The caller frees
// them with Tool_HeapFree(Tool_ProcessHeap(), list). Nothing found gives null,
// never an empty list. Elements marked for removal (flag 4) are passed over
// by the point and rectangle tests. Rectangles are inclusive on all sides.
//
// Search kinds: 1 nodes; 2, 18 connected edges; 34 3D point sets; 50
// connected edges only; 4 lines; 8 areas; 0 and 64 the feature rows using
// any element found.

#include <cstdint>

#include "chart/model/topology.h"

// The point searches with tolerance 0; otherwise the searches of the square
// of half-size tolerance around the point (nodes within the tolerance,
// areas near the point). Kinds 0 and 64 search nodes, connected edges, 3D
// point sets, lines and areas.
std::uint32_t* ch_FindAtPoint(const ChTopology* topology, std::uint32_t kind, _xy_ point, std::int32_t tolerance);

// The rectangle of the two corners (in any order); both corners one point:
// the point searches (nodes still by rectangle). Kinds 0 and 64 search nodes,
// connected edges, lines and areas, not 3D point sets.
std::uint32_t* ch_FindInRect(const ChTopology* topology, std::uint32_t kind, _xy_ corner1, _xy_ corner2);

// Nodes within the tolerance square, nearest first (ties in scan order,
// higher index first).
std::uint32_t* ch_FindNodesAtPoint(const ChTopology* topology, _xy_ point, std::int32_t tolerance);
// Nodes in the rectangle, nearest to its (truncated) centre first.
std::uint32_t* ch_FindNodesInRect(const ChTopology* topology, const ChExtent& rect);

// selector bit 0x10: connected edges with a segment through the point; then,
// when (selector & 0x30) is 0x20, 3D point sets with a point exactly there.
std::uint32_t* ch_FindEdgesAtPoint(const ChTopology* topology, _xy_ point, std::uint32_t selector);
// The same for edges meeting the rectangle (a vertex inside, or a segment
// across one of its diagonals), and point sets with a point inside.
std::uint32_t* ch_FindEdgesInRect(const ChTopology* topology, const ChExtent& rect, std::uint32_t selector);

std::uint32_t* ch_FindLinesAtPoint(const ChTopology* topology, _xy_ point);
std::uint32_t* ch_FindLinesInRect(const ChExtent& rect, const ChTopology* topology);

// Areas containing the point (on a boundary counts, inside a usable hole does not).
std::uint32_t* ch_FindAreasAtPoint(_xy_ point, const ChTopology* topology);
// Areas containing the rectangle's centre, then the areas of the lines and
// edges meeting the rectangle.
std::uint32_t* ch_FindAreasInRect(const ChTopology* topology, const ChExtent& rect);
// Areas containing the point, then the areas of the lines and connected edges
// within the tolerance square; largest first by the box of the outer ring.
std::uint32_t* ch_FindAreasNearPoint(const ChTopology* topology, _xy_ point, std::int32_t tolerance);

// The edge with the segment nearest to the point, strictly nearer than the
// tolerance (tolerance < 0: anywhere in the chart extent); 0 when none. The
// segment number goes to *segment. Candidates: edges (count first, then
// indices), or every live connected edge when null.
std::int32_t ch_SearchEdges(const ChTopology* topology, _xy_ point, std::int32_t* segment, std::int32_t tolerance,
                            const std::uint32_t* edges);

// The element with the vertex nearest to the point: mask 1 nodes, 2 edges (of
// the kinds mask & 0x30 names, both when neither): every point of a 3D edge,
// the inner vertices of others. A node wins ties. *kind gets 1, 18 or 34,
// *vertex the vertex number. 0 when nothing is found.
std::int32_t ch_NearestVertex(const ChTopology* topology, _xy_ point, std::uint32_t mask, std::int32_t* vertex,
                              std::uint32_t* kind);

// The edges at a node, ascending without repeats; null for none.
std::uint32_t* ch_GetNodeEdges(const ChTopology* topology, std::int32_t node);

// The point that stands for an element: a node's position; an edge's or
// line's problem point when set, else its first vertex; an area's first
// vertex of its outer ring; kinds 258, 274, 290 (edge kinds + 0x100) vertex
// number `vertex` of the edge. (0, 0) for anything else.
_xy_ ch_ElementPoint(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::int32_t vertex);
