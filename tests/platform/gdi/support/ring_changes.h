#pragma once
// Where two grabs of the same view differ, seen from a point: the pixels that
// changed within a ring around it and those that changed anywhere else. A
// mark drawn (or taken away) around the point shows as many changes on the
// ring and none off it.

#include <QImage>

#include <cmath>

namespace kwtest::gdi {

struct RingChanges {
  int onRing = 0;
  int offRing = 0;
};

inline RingChanges changesAroundRing(const QImage& before, const QImage& after, double centreX, double centreY,
                                     double innerRadius, double outerRadius) {
  RingChanges changes;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      const double distance = std::hypot(x - centreX, y - centreY);
      (distance >= innerRadius && distance <= outerRadius ? changes.onRing : changes.offRing)++;
    }
  return changes;
}

}  // namespace kwtest::gdi
