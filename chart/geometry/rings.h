#pragma once
// Questions about rings and areas: outlines, where a point lies against a
// ring or an area, where an edge lies against an area, how two rings lie
// against each other, and whether two elements meet. Everything is exact on
// the integer plane; boundaries are reported as boundaries.
//
// A ring reference is an area ring reference: with bit 2 an edge (walked
// forwards), otherwise a line. ch_RingOrientation lives in
// chart/model/ring_status.h.

#include <cstdint>

#include "chart/model/ring_status.h"
#include "chart/model/topology.h"

// Results of point location: 1 inside, 0 outside, -1 on the boundary; for
// areas -1 on the outer ring and -2 on an inner ring.
inline constexpr int kChOnOuterRing = -1;
inline constexpr int kChOnInnerRing = -2;
// ch_EdgeAreaPosition could not tell (no ring passes through the edge's begin).
inline constexpr int kChPositionUndetermined = -32000;

// The outline of the ring of element index (kind flag 2 an edge, else a
// line) into points (room for ch_LinePointCount points): no repeated and no
// collinear points, closed (first point repeated last). Returns the number of
// points; a ring of zero length gives two copies of its point, a bad index 0.
std::int32_t ch_GetRingOutline(_xy_* points, const ChTopology* topology, std::int32_t index, std::uint32_t kind);

// The first segment's start, then every segment's end (zero-length segments
// skipped). Returns the number of points; 0 for a ring of zero length.
std::int32_t ch_GetRingPoints(const ChTopology* topology, ChElementRef ringRef, _xy_* points);

// -1 the point is a segment end, 1 it lies on a segment (the first vertex is
// met on the first segment, so it gives 1), 0 otherwise.
int ch_PointOnRing(const ChTopology* topology, ChElementRef ringRef, _xy_ point);

// Nonzero winding: 1 inside, 0 outside, -1 on the ring.
int ch_PointInRing(const ChTopology* topology, ChElementRef ringRef, _xy_ point);
int ch_PointInRingD(const ChTopology* topology, ChElementRef ringRef, double x, double y);
// Even-odd rule over a list of edge references: 1, 0, -1.
int ch_PointInRingParity(const ChTopology* topology, std::int32_t count, const ChElementRef* refs, _xy_ point);

// 1 inside, 0 outside (also in a hole, or an area without rings), -1 on the
// outer ring, -2 on an inner ring.
int ch_PointInArea(const ChTopology* topology, std::int32_t area, _xy_ point);
int ch_PointInAreaD(const ChTopology* topology, std::int32_t area, double x, double y);

// Where an edge lies against an area: 1 inside, 0 outside, -1 along or part
// of the outer ring (or part of any ring), -2 along an inner ring,
// kChPositionUndetermined when it cannot be told.
int ch_EdgeAreaPosition(const ChTopology* topology, std::int32_t area, std::int32_t edge);

// 1 ring b lies inside ring a, -1 a inside b, 2 they coincide, 0 otherwise.
// Only vertices are located; crossings are ch_RingsCross's business.
int ch_RingRingPosition(const ChTopology* topology, ChElementRef ringA, ChElementRef ringB);
int ch_RingRingPositionParity(const ChTopology* topology, std::int32_t countA, const ChElementRef* refsA,
                              std::int32_t countB, const ChElementRef* refsB);

// 1 when two elements (element references: node, edge, line, area) have a
// point in common, else 0.
int ch_ElementInArea(const ChTopology* topology, ChElementRef element1, ChElementRef element2);

// 1 when the line crosses the area's rings or has a vertex or an edge inside
// the area, else 0.
int ch_LineInArea(const ChTopology* topology, std::int32_t area, std::int32_t line);
