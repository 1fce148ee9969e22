#pragma once
// Integer geometry helpers of the map tool: bounding rectangles (with a variant
// that understands longitudes wrapping at 180 degrees), a point-in-polygon test
// by winding count, arcs of 32-bit angles and degrees to 32-bit angles
// (2^32 units = 360 degrees).

#include <cstdint>

struct IntPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// min x, min y, max x, max y; starts empty (min above max).
struct IntRect {
  std::int32_t minX = INT32_MAX;
  std::int32_t minY = INT32_MAX;
  std::int32_t maxX = INT32_MIN;
  std::int32_t maxY = INT32_MIN;
};

// A rectangle that also keeps the largest negative x and the smallest
// non-negative x seen, so that points on both sides of 180 degrees can be told
// from a box around the whole world.
struct LonRect {
  IntRect rect;
  std::int32_t largestNegativeX = INT32_MIN;
  std::int32_t smallestNonNegativeX = INT32_MAX;
};

// One degree in 32-bit angle units (2^32 / 360).
inline constexpr double kAngleUnitsPerDegree = 11930464.711111112;

void Rect_AddPoint(std::int32_t x, std::int32_t y, IntRect* rect);
IntRect* Rect_IncludePoint(IntRect* rect, const IntPoint* point);
IntRect* Rect_IncludeRect(IntRect* rect, const IntRect* other);
bool Rect_ContainsPoint(const IntRect* rect, const IntPoint* point);
void LonRect_AddPoint(std::int32_t x, std::int32_t y, LonRect* rect);
// When points lie on both sides and span more than half the circle, the box is
// taken to straddle 180 degrees (min x > max x afterwards). Resets the extras.
void LonRect_Finish(LonRect* rect);
// Widens b to cover a, with x as longitudes on a circle (a range whose min is
// above its max runs across 180 degrees). Two ranges that each hold both ends
// of the other give the whole circle; an empty b (min not below max) becomes a.
void LonRect_Union(const IntRect* a, IntRect* b);

// Quadrant code of a vertex relative to a point: 0 to 3, or -1 when equal.
int Quadrant(std::int64_t dx, std::int64_t dy);
// Winding test: 0 outside, +-8 per turn of the ring around the point (+8
// clockwise with x right and y up), 1 on a vertex, 2 on an edge. The x offset
// is subtracted from all x values when it is not below the offset limit.
int PointInPolygon(const IntPoint* point, const IntPoint* vertices, std::uint32_t vertexCount, std::int32_t xOffset,
                   std::int32_t offsetLimit);
// The direction of a ring at its lowest point (smallest y, the first such
// point): 1 when the previous distinct point lies to the right of the next
// one, that is the ring runs clockwise with y growing upward; 0 otherwise and
// for rings of fewer than 3 points (or of one repeated point).
int RingOrientation(std::uint32_t pointCount, const IntPoint* points);
// PointInPolygon of the point (x / scale, y / scale), exactly (scale 1 to 2^16).
int PointInPolygonScaled(std::int64_t x, std::int64_t y, std::int32_t scale, const IntPoint* vertices,
                         std::uint32_t vertexCount);
// True when c lies on the arc running upwards from a to b (wrapping when b < a).
bool Angle_InArc(std::int32_t a, std::int32_t b, std::int32_t c);
// Degrees to 32-bit angles; a longitude beyond +-180 is brought back once. The
// "no value" mark (the largest double) in either input gives 2^31 - 1 for both.
void Geo_DegreesToAngles(double latitude, double longitude, std::int32_t* x, std::int32_t* y);
// Degrees times kAngleUnitsPerDegree truncated toward zero, wrapping modulo 2^32
// (180 degrees gives -2^31, as the original's conversion did).
std::int32_t degreesToAngle(double degrees);
