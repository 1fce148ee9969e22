#pragma once
// The exact predicates of the triangulator in three arithmetic tiers. All
// tiers give identical answers for the points they accept; the narrow ones are
// faster. A tier is chosen per frame (tierForFrame).

#include <cstdint>

#include "kwlib/geometry/exact_predicates.h"
#include "kwlib/maptool/geometry/tin_mesh.h"

namespace kwgeom::detail {

struct TinPredicates {
  // 0x77 minus, per edge i, 2^i * (16 * [s_i <= 0] + [s_i < 0]) where s_i is
  // the side of (x, y) against edge i: bit 4+i set when the point lies strictly
  // beyond edge i, bit i when it lies beyond or on it.
  int (*locateCode)(const TinTriangle* triangle, std::int32_t x, std::int32_t y);
  // Sign of (B - A) x (P - B): positive when A -> B -> P turns left (y up).
  int (*turn)(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t px, std::int32_t py);
  // Swap test of edge B-D between triangle (A, B, D) and its neighbour with
  // opposite corner C: true keeps the edge (also for four points on one circle).
  bool (*keepEdge)(const TinVertex* a, const TinVertex* b, const TinVertex* c, const TinVertex* d);
};

const TinPredicates& predicatesFor(TinTier tier);

// The narrowest tier that serves the frame: width and height are taken in 64
// bits, so a frame wider than 2^31 - 1, or empty, needs the exact tier.
TinTier tierForFrame(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax);

// Sign of a * b - c * d for magnitudes below 2^127, exactly (256-bit products).
using kwlib::exact::compareProducts;

}  // namespace kwgeom::detail
