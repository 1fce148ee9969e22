#pragma once
// Reading printed frames back from page pictures.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace kwtest::print {

inline bool isDarkPixel(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 160; }

// The share of dark pixels along a horizontal or vertical run, its ends
// (where the other edges cross it) left out.
inline double darkShareAlong(const QImage& image, int x1, int y1, int x2, int y2) {
  int dark = 0, all = 0;
  const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  for (int i = 3; i < steps - 3; ++i) {
    ++all;
    dark += isDarkPixel(image, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps) ? 1 : 0;
  }
  return all ? double(dark) / all : 0;
}

}  // namespace kwtest::print
