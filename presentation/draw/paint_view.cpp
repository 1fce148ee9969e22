// Painting a view onto a device context: palette, background and clip, the
// disc of azimuthal views, and Mercator views repeated east of the
// antimeridian.

#include <cmath>
#include <numbers>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace gdi = platform::gdi;

namespace {

constexpr double kOtherPlaneUnitRadians = 1.5706706532800922e-12;

bool isMercatorUnrotated(const GeodProjection& record) { return record.code == kGeodCodeRm && record.rotation == 0; }

// The angle that one plane unit covers, as the inverse of plane units per radian. A scale that is
// not positive takes the fixed value, which avoids dividing by 0.
double planeUnitRadiansOf(const GeodProjection& record) {
  if (record.code != kGeodCodeRm) return kOtherPlaneUnitRadians;
  const double perRadian = record.params.f64(geod_slot::kMercatorUnitsPerRadian) * record.unitsPerMm;
  return perRadian > 0 ? 1.0 / perRadian : kOtherPlaneUnitRadians;
}

// The plane x of a longitude on the equator, rounded; nothing on failure.
std::optional<int> planeXOf(const ZizEdovive& view, double lon) {
  GeodXY plane;
  if (Geod_GeoToPlane({0.0, lon}, &plane, view.projection) != 0) return std::nullopt;
  return Draw_Round(plane.x);
}

// Mercator views draw only up to the antimeridian; the rest comes with the
// repeat.
void clipAtAntimeridian(const ZizEdovive& view, gdi::RECT& rect) {
  if (!isMercatorUnrotated(view.projection)) return;
  // One unit short of the antimeridian, so that the longitude converted is still on its western
  // side.
  const auto x = planeXOf(view, std::numbers::pi - planeUnitRadiansOf(view.projection));
  if (x && *x > rect.left && *x < rect.right) rect.right = *x;
}

// Clip regions are in device units, hence the conversion of the logical corners. Selecting copies
// the region, so the returned handle still belongs to the caller, who must delete it.
gdi::HRGN clipToRect(gdi::HDC dc, const gdi::RECT& rect) {
  gdi::POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  gdi::LPtoDP(dc, corners, 2);
  const gdi::HRGN region = gdi::CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  if (region) gdi::SelectClipRgn(dc, region);
  return region;
}

// The charts again east of the antimeridian: the viewport moved to its plane
// x and the view centred just east of it.
int paintWrapped(ZizEdovive& view, PaintTarget& target, gdi::RECT& rect, std::uint32_t flags) {
  // Here rect is the rectangle that target.rect points to when the caller passed one, so narrowing
  // it also changes what Draw_DrawView sees. Viewport, centre and right edge are changed for one
  // drawing and put back before returning its result.
  if (!target.dc || view.projection.code != kGeodCodeRm) return DRAW_OK;
  const double unit = planeUnitRadiansOf(view.projection);
  const auto x = planeXOf(view, std::numbers::pi - unit / 2);
  if (!x) return DRAW_ERR_PROJECTION;
  if (*x < rect.left || *x > rect.right) return DRAW_OK;
  gdi::POINT origin;
  gdi::GetViewportOrgEx(target.dc, &origin);
  if (!gdi::SetViewportOrgEx(target.dc, origin.x + *x, origin.y, nullptr)) return DRAW_ERR_SELECT_FAILED;
  const int right = rect.right;
  // The origin has moved right by this amount, so the remaining width shrinks by it. With a
  // one-to-one mapping, an area from 0 to 800 and the antimeridian at 600, the repeat draws 0 to
  // 200, shown at 600 to 800.
  rect.right -= *x;
  GeodGeoPoint centre;
  Geod_GetCentre(&centre, view.projection);
  Draw_SetViewCentre(&view, {centre.lat, unit - std::numbers::pi}, nullptr);
  // GetClipRgn fills an existing region, so a dummy one is made first. It returns 1 only when a
  // clip is set; otherwise the clip is later removed by selecting null.
  gdi::HRGN previousClip = gdi::CreateRectRgn(0, 0, 1, 1);
  const bool hadClip = gdi::GetClipRgn(target.dc, previousClip) == 1;
  // Must follow the viewport move, because the conversion to device units uses the current origin.
  gdi::HRGN clip = (flags & DRAW_PAINT_CLIP) ? clipToRect(target.dc, rect) : nullptr;
  const int result = Draw_DrawView(&view, &target, DRAW_MESSAGE_DRAW);
  gdi::SelectClipRgn(target.dc, hadClip ? previousClip : nullptr);
  gdi::DeleteObject(previousClip);
  if (clip) gdi::DeleteObject(clip);
  gdi::SetViewportOrgEx(target.dc, origin.x, origin.y, nullptr);
  Draw_SetViewCentre(&view, centre, nullptr);
  rect.right = right;
  return result;
}

bool paintsWrapped(const GeodProjection& record) {
  return record.code != kGeodCodeSl && record.code != kGeodCodeBl && record.code != kGeodCodeCp &&
         record.code != kGeodCodeTs;
}

}  // namespace

int Draw_PaintView(ZizEdovive* view, const gdi::RECT* rect, gdi::HDC dc, std::int32_t argument, std::uint32_t flags) {
  if (!view) return DRAW_ERR_NULL;
  gdi::RECT area = rect ? *rect : gdi::RECT{};
  gdi::HRGN savedClip = nullptr;
  gdi::HPALETTE previousPalette = nullptr;
  if (dc) {
    savedClip = gdi::CreateRectRgn(0, 0, 1, 1);
    // Without an earlier clip the handle becomes null, and selecting null at the end removes
    // whatever clip the painting set.
    if (gdi::GetClipRgn(dc, savedClip) != 1) {
      gdi::DeleteObject(savedClip);
      savedClip = nullptr;
    }
    // The palette comes before any drawing because the background brush names its colour by
    // palette index.
    previousPalette = gdi::SelectPalette(dc, view->palette, false);
    gdi::RealizePalette(dc);
  }
  PaintTarget target;
  target.dc = dc;
  target.rect = rect ? &area : nullptr;
  target.flags = flags;
  target.argument = argument;
  // Filled before the area is narrowed at the antimeridian, so the strip for the repeat gets its
  // background too.
  if (dc && rect && !(flags & DRAW_PAINT_NO_BACKGROUND)) {
    const gdi::HBRUSH background = gdi::CreateSolidBrush(gdi::PALETTEINDEX(0));
    const gdi::HBRUSH previous = gdi::SelectObject(dc, background);
    gdi::PatBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, gdi::PATCOPY);
    // The old brush goes back first, since a brush must not be deleted while it is selected.
    gdi::SelectObject(dc, previous);
    gdi::DeleteObject(background);
  }
  const int right = area.right;
  if (rect && (flags & DRAW_PAINT_REPEAT_EAST)) clipAtAntimeridian(*view, area);
  if (dc && rect && (flags & DRAW_PAINT_CLIP) && gdi::GetDeviceCaps(dc, gdi::CLIPCAPS)) target.clip = clipToRect(dc, area);
  if (dc && rect && view->projection.code == kGeodCodeSl) {
    GeodIntRect disc;
    if (Geod_AzimuthalDiscRectIfSl(view->projection, {area.left, area.top}, {area.right, area.bottom}, &disc)) {
      const gdi::HRGN ellipse = gdi::CreateEllipticRgn(disc.left, disc.top, disc.right, disc.bottom);
      // Intersects with the clip already in force, so the disc cannot widen it.
      gdi::ExtSelectClipRgn(dc, ellipse, gdi::RGN_AND);
      gdi::DeleteObject(ellipse);
    }
  }
  int result = Draw_DrawView(view, &target, DRAW_MESSAGE_DRAW);
  // The repeat needs the full width again to find how much lies east of the antimeridian.
  area.right = right;
  if (target.clip) gdi::DeleteObject(target.clip);
  // Cleared because the same target is used again for the repeat and must not carry a deleted
  // handle.
  target.clip = nullptr;
  if (rect && (flags & DRAW_PAINT_REPEAT_EAST) && paintsWrapped(view->projection))
    result = view->projection.rotation == 0 ? paintWrapped(*view, target, area, flags) : DRAW_ERR_NOT_SUPPORTED;
  if (dc) {
    gdi::SelectClipRgn(dc, savedClip);
    if (savedClip) gdi::DeleteObject(savedClip);
    gdi::SelectPalette(dc, previousPalette, false);
  }
  return result;
}
