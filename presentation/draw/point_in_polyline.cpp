// Whether a point lies inside a closed ring (even-odd rule).

#include "presentation/draw/clipping.h"

namespace {

// Quadrant-like codes of a ring point against the tested point; an edge
// between two points whose codes share no bit may cross the horizontal
// line through the point.
int pointCode(const DrawPoint& v, const DrawPoint& p) {
  if (v.x < p.x && v.y <= p.y) return 1;
  if (v.x <= p.x && v.y > p.y) return 4;
  if (v.x >= p.x && v.y < p.y) return 3;
  if (v.x > p.x && v.y >= p.y) return 6;
  return 0;  // v is p
}

// Where the edge meets y = p.y, halves rounded away from zero.
std::int32_t crossingX(const DrawPoint& a, const DrawPoint& b, std::int32_t y) {
  if (a.y == b.y) return a.x;
  const double x1 = a.x;
  const double y1 = a.y;
  const double x2 = b.x;
  const double y2 = b.y;
  return Draw_Round(x1 - (x1 - x2) * (y1 - y) / (y1 - y2));
}

}  // namespace

int Draw_PointInPolyline(const DrawPoint* ring, std::int32_t count, const DrawPoint& point, const DrawIntBox* ringBox) {
  if (!ring || count <= 0) return 0;
  int crossings = 0;
  if (ringBox && point.x > ringBox->right) {
    bool below = ring[0].y > point.y;
    for (std::int32_t i = 1; i < count; ++i) {
      const bool nowBelow = ring[i].y > point.y;
      if (nowBelow != below) ++crossings;
      below = nowBelow;
    }
    return crossings % 2;
  }
  return Draw_CrossingCount(ring, count, point) % 2;
}

int Draw_CrossingCount(const DrawPoint* chain, std::int32_t count, const DrawPoint& point) {
  if (!chain || count <= 0) return 0;
  int crossings = 0;
  int previous = pointCode(chain[0], point);
  for (std::int32_t i = 1; i < count; ++i) {
    const int code = pointCode(chain[i], point);
    if ((code & previous) == 0 && crossingX(chain[i - 1], chain[i], point.y) < point.x) ++crossings;
    previous = code;
  }
  return crossings;
}
