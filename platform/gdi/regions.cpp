/*
 * Builds, combines and queries GDI-style regions, kept as QRegion values in an object table. The
 * Create functions compute a QRegion, register it and hand back its handle; the other calls look
 * handles up and read or replace the stored region. Callers may pass coordinates from the whole
 * 32-bit range, so shapes are cut to the guard box before they become a QRegion.
 */
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "platform/gdi/detail/guard_clip.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/detail/region_util.h"
#include "platform/gdi/objects.h"

namespace platform::gdi {

namespace detail {

// Emptiness is tested first, since a rectangle count of 0 would otherwise be reported as
// COMPLEXREGION.
int regionComplexity(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Takes the edges in either order and in 64 bits, so callers may pass sums that would not fit an
// int. A rectangle without area, or wholly outside the guard box, collapses in the clamp and gives
// an empty region.
QRegion regionOfRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  const auto guard = static_cast<std::int64_t>(kCoordinateGuard);
  auto clampToGuard = [guard](std::int64_t v) { return std::clamp(v, -guard, guard); };
  const std::int64_t l = clampToGuard(std::min(left, right));
  const std::int64_t r = clampToGuard(std::max(left, right));
  const std::int64_t t = clampToGuard(std::min(top, bottom));
  const std::int64_t b = clampToGuard(std::max(top, bottom));
  if (r <= l || b <= t) return QRegion();
  return QRegion(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t));
}

bool combineRegions(const QRegion& first, const QRegion& second, int mode, QRegion& result) {
  switch (mode) {
    case RGN_AND:
      result = first.intersected(second);
      return true;
    case RGN_OR:
      result = first.united(second);
      return true;
    case RGN_XOR:
      result = first.xored(second);
      return true;
    case RGN_DIFF:
      result = first.subtracted(second);
      return true;
    case RGN_COPY:
      result = first;
      return true;
    default:
      return false;
  }
}

}  // namespace detail

namespace {

HRGN registerRegion(QRegion region) {
  auto object = std::make_unique<detail::RegionObject>();
  object->region = std::move(region);
  return HRGN(detail::registerObject(std::move(object)));
}

// Rings joined into one polygon: each ring ends where it starts, and the
// jumps between rings run there and back, so they cancel under both fill rules.
QRegion regionOfRings(const POINT* points, const int* counts, int ringCount, int fillMode) {
  QRegion region;
  QPolygonF joined;
  const POINT* ring = points;
  for (int r = 0; r < ringCount; ++r) {
    const int n = counts[r];
    if (n < 1) continue;
    for (int i = 0; i < n; ++i) joined << QPointF(ring[i].x, ring[i].y);
    joined << QPointF(ring[0].x, ring[0].y);
    ring += n;
  }
  // Each ring has its first point repeated at the end, so a lone point makes two entries and is
  // dropped here as having no area.
  if (joined.size() < 3) return region;
  if (ringCount > 1) joined << joined.front();
  const QPolygonF clipped = detail::clipPolygonToGuard(joined);
  if (clipped.size() < 3) return region;
  return QRegion(clipped.toPolygon(), fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

}  // namespace

HRGN CreateRectRgn(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return registerRegion(detail::regionOfRect(left, top, right, bottom));
}

HRGN CreateEllipticRgn(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  const QRectF box(QPointF(std::min(left, right), std::min(top, bottom)),
                   QPointF(std::max(left, right), std::max(top, bottom)));
  if (box.isEmpty()) return registerRegion(QRegion());
  if (detail::insideGuard(box)) return registerRegion(QRegion(box.toRect(), QRegion::Ellipse));
  // An ellipse reaching past the guard box is flattened to a polygon in floating point and cut, in
  // place of Qt's integer ellipse.
  QPainterPath path;
  path.addEllipse(box);
  const QPolygonF clipped = detail::clipPolygonToGuard(path.toFillPolygon());
  return registerRegion(QRegion(clipped.toPolygon(), Qt::OddEvenFill));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 0) return nullptr;
  return registerRegion(regionOfRings(points, &count, 1, fillMode));
}

HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygonCount, int fillMode) {
  if (!points || !counts || polygonCount < 1) return nullptr;
  for (int i = 0; i < polygonCount; ++i) {
    if (counts[i] < 0) return nullptr;
  }
  return registerRegion(regionOfRings(points, counts, polygonCount, fillMode));
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  auto* target = detail::findRegion(destination);
  const auto* first = detail::findRegion(source1);
  // RGN_COPY ignores source2, which may be null; putting the first source in its place lets the
  // check below pass.
  const auto* second = mode == RGN_COPY ? first : detail::findRegion(source2);
  if (!target || !first || !second) return ERROR;
  // Built apart from the target, so the destination may also be one of the sources and an unknown
  // mode leaves it unchanged.
  QRegion result;
  if (!detail::combineRegions(first->region, second->region, mode, result)) return ERROR;
  target->region = std::move(result);
  return detail::regionComplexity(target->region);
}

int GetRgnBox(HRGN handle, RECT* box) {
  const auto* region = detail::findRegion(handle);
  if (!region || !box) return ERROR;
  // QRect's right() and bottom() name the last pixel inside, hence the + 1 below: a region from x
  // = 10 to 30 has right() 29 and reports 30.
  const QRect bounds = region->region.boundingRect();
  *box = region->region.isEmpty() ? RECT{} : RECT{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
  return detail::regionComplexity(region->region);
}

int OffsetRgn(HRGN handle, std::int32_t dx, std::int32_t dy) {
  auto* region = detail::findRegion(handle);
  if (!region) return ERROR;
  // Keep what lands inside the guard box; the shift itself stays in 64 bits.
  const auto guard = static_cast<std::int64_t>(detail::kCoordinateGuard);
  // The guard box is shifted back by the offset and intersected first, so whatever would land
  // outside is cut off for good; moving back does not restore it. With a guard of G and dx = 3G
  // the window runs from -4G to -2G, which clamps to nothing.
  const QRegion kept = region->region.intersected(
      detail::regionOfRect(-guard - dx, -guard - dy, guard - std::int64_t{dx}, guard - std::int64_t{dy}));
  // Beyond twice the guard nothing was kept, so this clamp cannot change the result; it makes the
  // shift fit an int.
  const std::int64_t shiftX = std::clamp<std::int64_t>(dx, -2 * guard, 2 * guard);
  const std::int64_t shiftY = std::clamp<std::int64_t>(dy, -2 * guard, 2 * guard);
  region->region = kept.translated(static_cast<int>(shiftX), static_cast<int>(shiftY));
  return detail::regionComplexity(region->region);
}

bool PtInRegion(HRGN handle, std::int32_t x, std::int32_t y) {
  const auto* region = detail::findRegion(handle);
  return region && region->region.contains(QPoint(x, y));
}

}  // namespace platform::gdi
