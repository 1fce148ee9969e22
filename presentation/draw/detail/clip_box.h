#pragma once
// Tests of points against the paint box shared by the clippers.

#include <cstdint>

#include "presentation/draw/clipping.h"

namespace draw::detail {

// Outcode bits: left of, right of, above and below the box.
inline constexpr int kOutLeft = 1;
inline constexpr int kOutRight = 2;
inline constexpr int kOutTop = 4;
inline constexpr int kOutBottom = 8;

int outcode(const DrawClipBox& box, const DrawRealPoint& point);
inline bool insideBox(const DrawClipBox& box, const DrawRealPoint& point) { return outcode(box, point) == 0; }

struct BorderPlace {
  std::int16_t side = DRAW_SIDE_NONE;
  std::int32_t position = 0;
};

// Where a rounded point lies on the rounded box; the left and right sides
// are tested first, so corners belong to them.
BorderPlace borderPlace(const DrawClipBox& box, const DrawPoint& point);

}  // namespace draw::detail
