// Mask polygons and pools: boxes widened point by point, and copies that
// never share a pool's region.

#include "output/engine/mask_records.h"

#include <utility>

#include "platform/gdi/objects.h"

namespace output {

void CutterArea::AddPoint(double x, double y) {
  points.push_back(PointD{x, y});
  if (x < xmin) xmin = x;
  if (x > xmax) xmax = x;
  if (y < ymin) ymin = y;
  if (y > ymax) ymax = y;
}

// A copy has the areas, name, kind and total; the region stays with its pool.
CutterAreaPool::CutterAreaPool(const CutterAreaPool& other)
    : areas(other.areas), name(other.name), kind(other.kind), pointTotal(other.pointTotal) {}

CutterAreaPool& CutterAreaPool::operator=(const CutterAreaPool& other) {
  if (this == &other) return *this;
  CutterAreaPool copy(other);
  return *this = std::move(copy);
}

CutterAreaPool::CutterAreaPool(CutterAreaPool&& other) noexcept
    : areas(std::move(other.areas)),
      name(std::move(other.name)),
      kind(other.kind),
      region(std::exchange(other.region, nullptr)),
      pointTotal(other.pointTotal) {}

CutterAreaPool& CutterAreaPool::operator=(CutterAreaPool&& other) noexcept {
  if (this == &other) return *this;
  if (region) platform::gdi::DeleteObject(region);
  areas = std::move(other.areas);
  name = std::move(other.name);
  kind = other.kind;
  region = std::exchange(other.region, nullptr);
  pointTotal = other.pointTotal;
  return *this;
}

CutterAreaPool::~CutterAreaPool() {
  if (region) platform::gdi::DeleteObject(region);
}

bool operator<(const CutterAreaPool& a, const CutterAreaPool& b) {
  const int order = a.name.compare(b.name);
  if (order != 0) return order < 0;
  return a.kind < b.kind;
}

}  // namespace output
