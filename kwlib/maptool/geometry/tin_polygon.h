#pragma once
// TinPolygon: triangulates an area given as an outer ring, holes and loose
// height points over a TinMesh, and hands out the triangles inside the outer
// ring and outside the holes with the caller's height and value per corner.
//
// Use: TinPolygon_Begin on the area's frame; state kTinPolygonOuterRing and the
// outer ring's points (counter-clockwise, y up; the last point repeating the
// first); TinPolygon_CloseRing; per hole state kTinPolygonHole, its points and
// TinPolygon_CloseRing; state kTinPolygonLoosePoints for height points; then
// TinPolygon_Finish and TinPolygon_Next until it returns false.

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/geometry/geometry.h"
#include "kwlib/maptool/geometry/tin_mesh.h"

// Job states (the caller writes 1, 0 and 3 before the points they announce).
inline constexpr int kTinPolygonHole = 0;
inline constexpr int kTinPolygonOuterRing = 1;
inline constexpr int kTinPolygonInRing = 2;
inline constexpr int kTinPolygonLoosePoints = 3;
inline constexpr int kTinPolygonFailed = 5;

struct TinPolygonCorner {
  std::int32_t x = 0;
  std::int32_t y = 0;
  float z = 0;
};

// One collected triangle: corners c0, c1, c2 (clockwise) and their values.
struct TinPolygonTriangle {
  TinPolygonCorner corners[3];
  std::int32_t values[3] = {};
};
static_assert(sizeof(TinPolygonTriangle) == 48);

struct TinPolygonRing {
  std::uint32_t firstVertex = 0;
  std::uint32_t vertexCount = 0;
  std::uint8_t closedRing = 0;  // the ring must close (first and last vertex at one place)
  std::uint32_t firstPoint = 0;
  std::uint32_t pointCount = 0;
};

// The records one flood collected, and whether they lie inside (-1: not yet known).
struct TinPolygonRegion {
  std::uint32_t firstTriangle = 0;
  std::int32_t inside = -1;
};

struct TinPolygon {
  TinPolygon();
  ~TinPolygon();
  TinPolygon(const TinPolygon&) = delete;
  TinPolygon& operator=(const TinPolygon&) = delete;

  TinMesh mesh;
  cArray triangles;  // TinPolygonTriangle
  cArray rings;      // TinPolygonRing
  cArray vertices;   // TinVertex*
  cArray points;     // IntPoint, the rings' input points
  cArray regions;    // TinPolygonRegion, in record order
  IntRect frame;
  int state = kTinPolygonOuterRing;
  bool open = false;
  // Every ring runs exactly along its constraint chains: the inside test then
  // gives one answer for all triangles of a flooded region.
  bool ringsExact = false;
  std::uint32_t readPosition = 0;
  std::uint32_t regionPosition = 0;
};

// Empties the rings and resets the mesh to the frame; false for an empty frame.
bool TinPolygon_Begin(TinPolygon* job, const IntRect* frame);
// Takes one point in the job's state; points outside the frame are ignored.
void TinPolygon_AddPoint(TinPolygon* job, const IntPoint* point, float height, std::int32_t value);
// True when the last ring may stand; otherwise it is dropped and the job stops
// taking points (state kTinPolygonFailed).
bool TinPolygon_CloseRing(TinPolygon* job);
// Collects the triangles inside the outer ring and gives the first one as
// TinPolygon_Next does; with clearMesh the mesh is cleared and the job closed.
bool TinPolygon_Finish(TinPolygon* job, TinPolygonCorner* outCorners, std::int32_t* outValues, bool clearMesh);
// The next triangle outside every hole, corners and values in the order c2, c1, c0.
bool TinPolygon_Next(TinPolygon* job, TinPolygonCorner* outCorners, std::int32_t* outValues);
