#pragma once
// Exact sign tests of integer geometry with 32-bit coordinates: products of
// coordinate differences are formed in 64 or 128 bits and compared without
// rounding, so triangulations never see a wrong turn or a wrong flip.

#include <cstdint>

namespace kwlib::exact {

struct Point {
  std::int32_t x = 0, y = 0;
};

// Sign of a * b - c * d for magnitudes below 2^127 (256-bit products).
int compareProducts(__int128 a, __int128 b, __int128 c, __int128 d);

// Sign of the cross product (p1 - p0) x (p3 - p2): -1, 0 or 1.
int orientVectors(Point p0, Point p1, Point p2, Point p3);
// Sign of (b - a) x (q - a): 1 when q lies left of the directed line a -> b.
int orientPoint(Point a, Point b, Point q);

// The flip test of the quadrilateral a, b, c, d (the edge b-d between the
// triangles a, b, d and c, d, b): with dA = (b - a).(d - a) and
// dC = (b - c).(d - c), 0 when both are negative, 1 when neither is, else 1
// when ((d - a) x (b - a)) dC >= ((d - c) x (b - c)) dA. 1 keeps the edge
// (also for four points on one circle).
int inCircle(Point a, Point b, Point c, Point d);

}  // namespace kwlib::exact
