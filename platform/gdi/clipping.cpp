#include <algorithm>

#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/guard_clip.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/detail/region_util.h"
#include "platform/gdi/device_context.h"

namespace platform::gdi {

namespace {

// Without a clip the context draws on its whole surface.
QRegion currentClipOrSurface(HDC dc) {
  if (dc->state().hasClip) return dc->state().clip;
  const QSize size = dc->surfaceSize();
  return QRegion(0, 0, size.width(), size.height());
}

int setClip(HDC dc, QRegion region) {
  dc->state().hasClip = true;
  dc->state().clip = std::move(region);
  dc->clipChanged();
  return detail::regionComplexity(dc->state().clip);
}

int clearClip(HDC dc) {
  dc->state().hasClip = false;
  dc->state().clip = QRegion();
  dc->clipChanged();
  return SIMPLEREGION;
}

}  // namespace

int SelectClipRgn(HDC dc, HRGN region) {
  if (!dc) return ERROR;
  if (!region) return clearClip(dc);
  const auto* object = detail::findRegion(region);
  if (!object) return ERROR;
  return setClip(dc, object->region);
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  if (!dc) return ERROR;
  if (!region) return mode == RGN_COPY ? clearClip(dc) : ERROR;
  const auto* object = detail::findRegion(region);
  if (!object) return ERROR;
  if (mode == RGN_COPY) return setClip(dc, object->region);
  QRegion combined;
  if (!detail::combineRegions(currentClipOrSurface(dc), object->region, mode, combined)) return ERROR;
  return setClip(dc, std::move(combined));
}

int GetClipRgn(HDC dc, HRGN region) {
  auto* object = detail::findRegion(region);
  if (!dc || !object) return -1;
  if (!dc->state().hasClip) return 0;
  object->region = dc->state().clip;
  return 1;
}

int GetClipBox(HDC dc, RECT* box) {
  if (!dc || !box) return ERROR;
  const QRegion clip = currentClipOrSurface(dc);
  if (clip.isEmpty()) {
    *box = RECT{};
    return NULLREGION;
  }
  const QRect bounds = clip.boundingRect();
  const POINT origin = dc->state().viewportOrigin;
  *box = RECT{static_cast<std::int32_t>(std::int64_t{bounds.left()} - origin.x),
              static_cast<std::int32_t>(std::int64_t{bounds.top()} - origin.y),
              static_cast<std::int32_t>(std::int64_t{bounds.right()} + 1 - origin.x),
              static_cast<std::int32_t>(std::int64_t{bounds.bottom()} + 1 - origin.y)};
  return detail::regionComplexity(clip);
}

bool RectVisible(HDC dc, const RECT* rect) {
  if (!dc || !rect) return false;
  const POINT origin = dc->state().viewportOrigin;
  // Far coordinates are cut to the guard box: no pixel lies beyond it.
  const auto device = [](std::int64_t logical, std::int32_t offset) {
    const auto guard = static_cast<std::int64_t>(detail::kCoordinateGuard);
    return static_cast<int>(std::clamp(logical + offset, -guard, guard));
  };
  const int left = device(std::min(rect->left, rect->right), origin.x);
  const int right = device(std::max(rect->left, rect->right), origin.x);
  const int top = device(std::min(rect->top, rect->bottom), origin.y);
  const int bottom = device(std::max(rect->top, rect->bottom), origin.y);
  if (left >= right || top >= bottom) return false;
  return currentClipOrSurface(dc).intersects(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

}  // namespace platform::gdi
