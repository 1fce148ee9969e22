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
