// The projection, centre, extent, display groups and palette of a view.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/palettes.h"
#include "presentation/draw/views.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace {

// Runs body under the view's exclusive lock. If the lock is not obtained, body is skipped and the
// lock's code is the result; either way lastError is overwritten, with success too.
template <typename Body>
int underViewLock(ZizEdovive* view, Body body) {
  int result = RwLock_LockWrite(&view->lock, DRAW_VIEW_LOCK_TIMEOUT_MS);
  if (result == DRAW_OK) {
    result = body();
    RwLock_UnlockWrite(&view->lock);
  }
  view->lastError = result;
  return result;
}

// The eastward distance from one longitude to another, in [0, 2π).
double eastwardDistance(double from, double to) {
  // fmod keeps the sign of the difference, hence the correction below: from 3.0 to -3.0 gives
  // -6.0, which becomes about 0.283, the short way east across the 180 degree meridian.
  double distance = std::fmod(to - from, 2 * std::numbers::pi);
  if (distance < 0) distance += 2 * std::numbers::pi;
  return distance;
}

bool isMercator(const ZizEdovive& view) { return view.projection.code == kGeodCodeRm; }

}  // namespace

int Draw_LockView(ZizEdovive* view, int kind, int timeoutMs) {
  if (!view) return DRAW_ERR_NULL;
  // Stays the result for an unknown kind, in which case no lock is touched.
  int result = DRAW_ERR_BAD_ARGUMENT;
  if (kind == DRAW_LOCK_EXCLUSIVE) result = RwLock_LockWrite(&view->lock, timeoutMs);
  if (kind == DRAW_LOCK_SHARED) result = RwLock_LockRead(&view->lock, timeoutMs);
  // Only a timeout is kept in lastError; other failures are seen in the return value alone.
  if (result == DRAW_ERR_TIMEOUT) view->lastError = result;
  return result;
}

int Draw_UnlockView(ZizEdovive* view, int kind) {
  if (!view) return DRAW_ERR_NULL;
  // The kind must be the one given to Draw_LockView, as each kind is released by its own call.
  if (kind == DRAW_LOCK_EXCLUSIVE) return RwLock_UnlockWrite(&view->lock);
  if (kind == DRAW_LOCK_SHARED) return RwLock_UnlockRead(&view->lock);
  return DRAW_ERR_BAD_ARGUMENT;
}

int Draw_SetViewScale(ZizEdovive* view, double scale) {
  if (!view) return DRAW_ERR_NULL;
  return underViewLock(view, [&] { return Geod_SetScale(scale, &view->projection); });
}

double Draw_GetViewScale(const ZizEdovive* view) { return view ? Geod_GetScale(view->projection) : 0; }

// Without a rect the point itself becomes the centre. With one, the point is projected, shifted
// back by half the rect's width and height, and turned into a position again: a rect of 800 by 600
// shifts it by 400 and 300. The projection used is the one in force before the new centre is set.
// If the point cannot be projected, it is used unshifted.
int Draw_SetViewCentre(ZizEdovive* view, const GeodGeoPoint& point, const platform::gdi::RECT* rect) {
  if (!view) return DRAW_ERR_NULL;
  return underViewLock(view, [&] {
    view->centre = point;
    if (rect && view->projectionFuncs) {
      GeodXY plane;
      if (view->projectionFuncs->geoToChart(point, &plane, view->projection) == 0) {
        plane.x -= (rect->right - rect->left) / 2;
        plane.y -= (rect->bottom - rect->top) / 2;
        view->projectionFuncs->chartToGeo(plane, &view->centre, view->projection);
      }
    }
    return Geod_SetCentre(view->centre, &view->projection);
  });
}

int Draw_GetViewCentre(const ZizEdovive* view, GeodGeoPoint* centre) {
  if (!view) return DRAW_ERR_NULL;
  // Taken from the projection and not from view->centre, which Draw_SetViewExtent does not update
  // when it moves the projection.
  if (centre) Geod_GetCentre(centre, view->projection);
  return DRAW_OK;
}

// A longitude overrides the wrap of a Mercator view; null puts back the setting saved before the
// first override, and does nothing to the wrap if there was none.
int Draw_SetViewWrapLongitude(ZizEdovive* view, const double* longitude) {
  if (!view) return DRAW_OK;
  if (!isMercator(*view)) return DRAW_ERR_BAD_ARGUMENT;
  if (Geod_IsWrapDisabled()) return DRAW_OK;
  GeodProjection& record = view->projection;
  GeodGeoPoint centre;
  // Kept from before the wrap changes and set again at the end, so the projection works out its
  // centre anew under the new wrap.
  Geod_GetCentre(&centre, record);
  if (longitude) {
    // Saved on the first override only, so repeated calls still lead back to the original setting
    // and not to an earlier override.
    if (!view->savedWrap)
      view->savedWrap = ZizEdovive::SavedWrap{record.params.u32(geod_slot::kMercatorWrapMode),
                                              record.params.f64(geod_slot::kMercatorWrapLongitude)};
    double wrap = *longitude;
    const double west = record.geoBounds[1];
    const double east = record.geoBounds[3];
    // If the east edge comes before the west edge when going east from the wrap, the wrap lies
    // inside the extent and would split it, so it moves to the west edge. In degrees, with an
    // extent from 10 to 50: a wrap of 30 is 340 from the west edge and 20 from the east, and
    // becomes 10; a wrap of 0 is 10 and 50 away and stays. Extents whose east is below their west
    // skip this test.
    if (east >= west && eastwardDistance(wrap, west) > eastwardDistance(wrap, east)) wrap = west;
    Geod_SetWrapLongitude(static_cast<int>(kGeodWrapEast), &wrap, &record);
  } else if (view->savedWrap) {
    record.params.setU32(geod_slot::kMercatorWrapMode, view->savedWrap->mode);
    record.params.setF64(geod_slot::kMercatorWrapLongitude, view->savedWrap->longitude);
    // Cleared so that the next override saves the setting afresh.
    view->savedWrap.reset();
  }
  Geod_SetCentre(centre, &record);
  return DRAW_OK;
}

int Draw_SetViewExtent(ZizEdovive* view, const GeodGeoBox& area, const GeodGeoPoint* upperLeft) {
  if (!view) return DRAW_ERR_NULL;
  return underViewLock(view, [&] {
    // The order is latitude, longitude, latitude, longitude; Draw_GetViewExtent and the wrap code
    // rely on the longitudes being at 1 and 3.
    view->projection.geoBounds = {area.lat1, area.lon1, area.lat2, area.lon2};
    if (upperLeft) return Geod_MoveCentreTo(*upperLeft, GeodXY{0, 0}, &view->projection);
    return 0;
  });
}

int Draw_FitViewToArea(ZizEdovive* view, const GeodGeoBox& area, int width, int height, double margin,
                       GeodXY* middle) {
  if (!view) return DRAW_ERR_NULL;
  if (width <= 0 || height <= 0 || margin <= 0) return DRAW_ERR_BAD_ARGUMENT;
  GeodXY a;
  GeodXY b;
  if (Geod_GeoToPlane({area.lat1, area.lon1}, &a, view->projection) != 0 ||
      Geod_GeoToPlane({area.lat2, area.lon2}, &b, view->projection) != 0)
    return DRAW_ERR_BAD_ARGUMENT;
  // The area is measured at the current scale, and the tighter direction decides. An area of 2000
  // by 900 plane units in a window of 800 by 600 gives 2.5 and 1.5; with a margin of 1.1 the
  // factor is 2.75, so a scale of 20000 becomes 55000.
  const double factor = std::max(std::fabs(b.x - a.x) / width, std::fabs(b.y - a.y) / height) * margin;
  // Written as a negation so that a factor that is not a number is refused along with the zero of
  // an area without size.
  if (!(factor > 0)) return DRAW_ERR_BAD_ARGUMENT;
  // Scale and centre are set under separate locks, and the new scale stays if centring then fails.
  if (const int scaled = Draw_SetViewScale(view, Draw_GetViewScale(view) * factor)) return scaled;
  const GeodGeoPoint centre{(area.lat1 + area.lat2) / 2, (area.lon1 + area.lon2) / 2};
  if (const int centred = Draw_SetViewCentre(view, centre, nullptr)) return centred;
  GeodXY plane;
  // Projected again because both setters have changed the projection; the earlier plane points no
  // longer apply.
  if (Geod_GeoToPlane(centre, &plane, view->projection) != 0) return DRAW_ERR_BAD_ARGUMENT;
  if (middle) *middle = plane;
  return DRAW_OK;
}

int Draw_GetViewExtent(const ZizEdovive* view, GeodGeoBox* area) {
  if (!view) return DRAW_ERR_NULL;
  if (area) {
    const auto& bounds = view->projection.geoBounds;
    *area = {bounds[0], bounds[1], bounds[2], bounds[3]};
  }
  return DRAW_OK;
}

int Draw_SetViewReference(ZizEdovive* view, const double* window) {
  if (!view) return DRAW_ERR_NULL;
  // Other projections have no wrap to set, so this succeeds quietly where
  // Draw_SetViewWrapLongitude would refuse.
  if (!isMercator(*view)) return DRAW_OK;
  return Draw_SetViewWrapLongitude(view, window ? &window[1] : nullptr);
}

int Draw_SetViewGroup(ZizEdovive* view, const char* name, std::int32_t value) {
  if (!view) return DRAW_OK;
  return Load_GroupSet(view->displayGroups, name, value);
}

// The list holds its own copies of the names and values, so later changes to the view do not show
// in it. The caller hands it back to Draw_FreeViewGroups.
ViewGroupList* Draw_GetViewGroups(const ZizEdovive* view) {
  if (!view || !view->displayGroups) return nullptr;
  auto* list = new (std::nothrow) ViewGroupList;
  if (!list) return nullptr;
  const DisplayGroupTable& groups = *view->displayGroups;
  // Groups are numbered from 1, and values is indexed by the same number, so its element 0 is
  // passed over.
  for (int i = 1; i <= groups.count; ++i) {
    const char* name = Tool_NameListGet(groups.names, i);
    // A group without a name is left out of both vectors, which keeps names and values paired by
    // position.
    if (!name) continue;
    list->names.emplace_back(name);
    list->values.push_back(groups.values ? groups.values[i] : 0);
  }
  return list;
}

int Draw_FreeViewGroups(ViewGroupList* list) {
  if (!list) return DRAW_ERR_NULL;
  delete list;
  return DRAW_OK;
}

// A negative number is refused as one above 8 is: it would read before the
// table.
int Draw_SetViewPalette(ZizEdovive* view, int n) {
  if (!view) return DRAW_ERR_NULL;
  const platform::gdi::PALETTEENTRY* entries = Draw_GetPaletteEntries(n);
  if (!entries) return DRAW_ERR_BAD_ARGUMENT;
  // The new palette is made before the old one is deleted, so a failure leaves the view with the
  // palette it had.
  const platform::gdi::HPALETTE palette = platform::gdi::CreatePalette(
      platform::gdi::kPaletteVersion, std::span<const platform::gdi::PALETTEENTRY>(entries, DRAW_PALETTE_SIZE));
  if (!palette) return DRAW_ERR_NO_MEMORY;
  if (view->palette) platform::gdi::DeleteObject(view->palette);
  view->palette = palette;
  view->paletteEntries = entries;
  view->drawSettings.paletteNumber = n;
  return DRAW_OK;
}
