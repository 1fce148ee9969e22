#pragma once
// Edits built from the element operations (element_edit.h): single vertices
// of an edge, deletion of an element together with its users or parts, purge
// of unused and marked elements, cleaning an edge of repeated and collinear
// points, nodes for free edge ends, duplication, and adding and removing the
// rings of an area.

#include <cstdint>

#include "chart/model/topology.h"

// Inserts point into segment i of the edge (between vertices i and i + 1,
// 0 <= i <= n - 2; else 5). For a 3D edge the new vertex gets z 0. 0, 1 for
// memory, or the code of the rewrite.
int ch_InsertVertex(ChTopology* topology, std::int32_t edge, std::int32_t segment, _xy_ point);

// Removes vertex k: of a 2D edge an inner vertex only (0 < k < n - 1); of a
// 3D edge any vertex that is not at a node. 5 for any other position.
int ch_DeleteVertex(ChTopology* topology, std::int32_t edge, std::int32_t vertex);

// Moves vertex k of an edge to point (null keeps it) with z (null keeps it).
// kind 1 moves node index itself. The first or last vertex of an edge at a
// node moves that node, and with it every edge ending there. 5 for a bad
// position.
int ch_MoveVertex(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::int32_t vertex,
                  const _xy_* point, const std::int32_t* z);

// Cascade bits of ch_DeleteElement: which kinds of users go first and which
// parts follow.
inline constexpr std::uint32_t kChCascadeNodes = 1;  // an edge's end nodes
inline constexpr std::uint32_t kChCascadeEdges = 2;  // a node's edges; a line's and an area's edges
inline constexpr std::uint32_t kChCascadeLines = 4;  // an edge's lines; an area's line rings
inline constexpr std::uint32_t kChCascadeAreas = 8;  // an edge's and a line's areas

// Deletes an element (kind 1, 2, 4, 8 in the low four bits; else 6) with the
// users and parts the mask names; each nested deletion gets the mask without
// its caller's kind. 0 also for an element that is not live; 4 while a
// feature or a user the mask spares still uses it; 1 for memory; else the
// code of the record deletion. Parts still used elsewhere stay.
int ch_DeleteElement(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t mask);

// Deletes every unused area, line, edge and node (each from the highest
// index down, mask 0). 0.
int ch_PurgeUnused(ChTopology* topology);

// Deletes every live area, line, edge and node marked for removal (flag 4),
// in the same order; refusals are ignored. 0.
int ch_DeleteMarked(ChTopology* topology);

// Removes repeated consecutive vertices of a connected edge (never below two)
// and, with collinear, every inner vertex on the segment between its kept
// neighbours. 6 for an edge without the connected flag, 5 for a bad index.
// The vertex block keeps its size; the extent is not touched.
int ch_CleanEdgePoints(ChTopology* topology, std::int32_t edge, int collinear);

// Gives every live connected edge a node at each free end: a live node at
// that vertex, or a new connected node there. 0, 1 for memory, or the code of
// the node creation.
int ch_ConnectEdgeEnds(ChTopology* topology);

// Copy mask bits of the duplications.
inline constexpr std::uint32_t kChCopyNodes = 1;  // new nodes at the copy's ends
inline constexpr std::uint32_t kChCopyEdges = 2;  // copy a line's edges, an area's edge rings
inline constexpr std::uint32_t kChCopyRings = 4;  // copy an area's line rings (and with 2 its edge rings)

// The index of the new copy, or 0 on failure (copies made before it stay).
std::int32_t ch_DuplicateEdge(ChTopology* topology, std::int32_t edge, std::uint32_t mask);
std::int32_t ch_DuplicateLine(ChTopology* topology, std::int32_t line, std::uint32_t mask);
std::int32_t ch_DuplicateArea(ChTopology* topology, std::int32_t area, std::uint32_t mask);

// Appends a ring (kind flag 2 an edge, otherwise a line) to an area. 0, 1 for
// memory, 5 for a bad area or ring element (or the code of ch_EditArea when
// the chart is tracked).
int ch_AddAreaRing(ChTopology* topology, std::int32_t area, std::uint32_t kind, std::int32_t index);

// Removes an inner ring: kind 0 selects by position (1 <= p < count), kind 2
// or 4 the last inner ring of that edge or line. 8 for an area of one ring,
// 5 when nothing matches; else the code of ch_EditArea.
int ch_RemoveAreaRing(ChTopology* topology, std::int32_t area, std::uint32_t kind, std::int32_t indexOrPosition);
