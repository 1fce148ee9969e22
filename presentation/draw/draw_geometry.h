#pragma once
// Points and boxes of the drawing library in device (logical) units.

#include <cstdint>

struct DrawPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const DrawPoint&, const DrawPoint&) = default;
};

struct DrawRealPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const DrawRealPoint&, const DrawRealPoint&) = default;
};

// The paint rectangle: left, top, right, bottom (top above bottom on screen,
// so top <= bottom).
struct DrawClipBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// Halves rounded away from zero; values beyond the 32-bit range saturate.
std::int32_t Draw_Round(double value);

// The area centre of a point ring: one point itself, two their midpoint
// (halves rounded up); more points the area-weighted centroid when the ring
// encloses more than 750 square units and the centroid lies inside its box,
// else the box centre. 0 (nothing written) when the box is narrower or lower
// than minSize, else 1.
int Draw_PolygonCentroid(const DrawPoint* points, std::int32_t count, DrawPoint* centre, std::int32_t minSize);
