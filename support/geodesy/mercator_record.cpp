// Record operations of the Mercator code Rm: scale, centre, wrapping,
// rotation pivot, scrolling and the main-latitude rebuild.

#include <cmath>
#include <numbers>
#include <string>

#include "support/geodesy/angles.h"
#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/detail/plane_rotation.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;

double kOf(const GeodProjection& r) { return r.params.f64(geod_slot::kMercatorUnitsPerRadian); }

GeodXY pivotOf(const GeodProjection& r) {
  return {r.params.f64(geod_slot::kMercatorPivotX), r.params.f64(geod_slot::kMercatorPivotY)};
}

void setPivot(GeodProjection* r, const GeodXY& p) {
  r->params.setF64(geod_slot::kMercatorPivotX, p.x);
  r->params.setF64(geod_slot::kMercatorPivotY, p.y);
}

// Keeps the centre's abscissa within half a world of zero, so scrolling round
// the world never lets the numbers grow.
void wrapOrigin(GeodProjection* r) {
  if (Geod_IsWrapDisabled()) return;
  const double k = kOf(*r);
  if (r->originA > kPi * k) {
    r->originA -= 2 * kPi * k;
  } else if (r->originA < -kPi * k) {
    r->originA += 2 * kPi * k;
  }
}

// The geographic position of a pivot: the pivot is a plane point taken without
// rotation and without the geographic shift.
int pivotToGeo(const GeodXY& pivot, const GeodProjection& r, GeodGeoPoint* geo) {
  GeodXY mm;
  if (Geod_PlaneToMercator(pivot, &mm, r) != 0 || kOf(r) == 0.0) return 1;
  geo->lat = geod_detail::mercatorLatitude(mm.y, kOf(r), r.params.f64(geod_slot::kMercatorEccentricity),
                                           r.unitsPerMm);
  geo->lon = Geod_MercatorLongitude(mm.x, r);
  return 0;
}

// floor(v + 0.5) as an int; false when it does not fit.
using geod_detail::nearestInt;

// The inverse of Geod_InitMercator's a and e: 1/f from the eccentricity.
double inverseFlatteningOf(double e) { return 1.0 / (1.0 - std::sqrt(1.0 - e * e)); }

}  // namespace

namespace geod_detail {

int mercatorSetScale(GeodProjection* r) {
  if (!(std::fabs(r->centreLat) <= kGeodMercatorLimit)) return 1;
  const bool rotated = r->rotation != 0.0;
  GeodGeoPoint pivotGeo;
  if (rotated && pivotToGeo(pivotOf(*r), *r, &pivotGeo) != 0) return 1;

  GeodProjection next = *r;
  const double a = next.params.f64(geod_slot::kMercatorAxis);
  next.params.setF64(geod_slot::kMercatorUnitsPerRadian, Geod_MercatorUnitsPerRadian(next.scale, a, next));
  next.params.setF64(geod_slot::kMercatorOrdinate85, Geod_MercatorOrdinate(kGeodMercatorLimit, next));
  GeodXY origin;
  if (Geod_MercatorForward({next.centreLat, next.centreLon}, &origin, next) != 0) return 1;
  next.originA = origin.x;
  next.originB = origin.y;
  if (rotated) {
    GeodXY pivot;
    if (Geod_MercatorPlaneFromGeo(pivotGeo, &pivot, next) != 0) return 1;
    setPivot(&next, pivot);
  }
  *r = next;
  return 0;
}

// The centre goes through the same forward as every point, shift included, so
// that the centre always lands on plane (0, 0).
int mercatorSetCentre(const GeodGeoPoint& centre, GeodProjection* r) {
  if (std::isnan(centre.lat)) return 1;
  GeodGeoPoint p = centre;
  const bool clamped = std::fabs(p.lat) > kGeodMercatorLimit;
  if (clamped) p.lat = p.lat > 0 ? kGeodMercatorLimit : -kGeodMercatorLimit;
  GeodXY origin;
  if (Geod_MercatorForward(p, &origin, *r) != 0) return 1;
  r->originA = origin.x;
  r->originB = origin.y;
  setPivot(r, {0.0, 0.0});
  wrapOrigin(r);
  r->centreLat = p.lat;
  r->centreLon = p.lon;
  return clamped ? 1 : 0;
}

// The cut is placed one plane unit west of the longitude asked for, so that a
// point exactly on it falls on the east side.
int mercatorSetWrapLongitude(int mode, const double* lon, GeodProjection* r) {
  const auto previous = static_cast<int>(r->params.u32(geod_slot::kMercatorWrapMode));
  if (lon) {
    double cut = *lon - 1.0 / (r->unitsPerMm * kOf(*r));
    if (cut < -kPi && !(*lon < -kPi)) cut = -kPi;
    r->params.setF64(geod_slot::kMercatorWrapLongitude, cut);
    r->params.setU32(geod_slot::kMercatorWrapMode,
                     mode == static_cast<int>(kGeodWrapEastFixed) ? kGeodWrapEastFixed : kGeodWrapEast);
  } else {
    r->params.setF64(geod_slot::kMercatorWrapLongitude, 0.0);
    r->params.setU32(geod_slot::kMercatorWrapMode, static_cast<std::uint32_t>(mode));
  }
  return previous;
}

int mercatorSetPivot(const GeodGeoPoint& pivot, GeodProjection* r) {
  GeodXY plane;
  if (Geod_MercatorPlaneFromGeo(pivot, &plane, *r) != 0) return 1;
  plane.y = std::floor(plane.y + 0.49999);
  setPivot(r, plane);
  return 0;
}

// The new centre may not pass the 85° ordinate on either side: a centre past
// it could no longer be rescaled or rebuilt.
int mercatorShiftCentre(int dx, int dy, GeodProjection* r) {
  const double u = r->unitsPerMm;
  const double limit = r->params.f64(geod_slot::kMercatorOrdinate85);
  GeodXY plane{static_cast<double>(dx), static_cast<double>(dy)};
  if (r->originB * u - plane.y > limit * u) plane.y = r->originB * u - limit * u + 1.0;
  if (r->originB * u - plane.y < -limit * u) plane.y = r->originB * u + limit * u - 1.0;
  GeodXY mm;
  GeodGeoPoint centre;
  if (Geod_PlaneToMercator(plane, &mm, *r) != 0 || Geod_MercatorInverse(mm, &centre, *r) != 0) return 1;
  r->originA = mm.x;
  r->originB = mm.y;
  wrapOrigin(r);
  r->centreLat = centre.lat;
  r->centreLon = centre.lon;
  return 0;
}

int mercatorMoveCentreTo(const GeodGeoPoint& point, const GeodXY& target, GeodProjection* r) {
  GeodGeoPoint p = point;
  if (std::fabs(p.lat) >= kGeodMercatorLimit) p.lat = p.lat > 0 ? kGeodMercatorClamped : -kGeodMercatorClamped;
  GeodXY plane;
  if (mercatorGeoToPlane(p, &plane, *r) != 0) return 1;
  GeodXY t = target;
  if (r->rotation != 0.0) t = geod_detail::unrotate(t, pivotOf(*r), r->rotation);

  int dX = 0, dY = 0;
  if (!nearestInt(plane.x - t.x, &dX) || !nearestInt(plane.y - t.y, &dY)) return 1;
  if (dX == 0 && dY == 0) return 0;
  const double u = r->unitsPerMm;
  const double k = kOf(*r);
  // The short way round: never scroll by more than half a world.
  if (std::fabs(static_cast<double>(dX)) > u * kPi * k) {
    const double world = std::floor(2 * kPi * k * u + 0.5);
    dX = static_cast<int>(dX > 0 ? dX - world : dX + world);
  }
  if (Geod_ShiftCentre(dX, dY, r) != 0) {
    if (u == 0.0) return 1;
    r->originA += dX / u;
    GeodGeoPoint centre;
    if (Geod_MercatorInverse({r->originA, r->originB}, &centre, *r) != 0) return 1;
    r->centreLat = centre.lat;
    r->centreLon = centre.lon;
  }
  return 0;
}

}  // namespace geod_detail

int Geod_SetMainLatitude(double mainLat, GeodProjection* r) {
  if (!r) return 1;
  if (r->code == kGeodCode2m) return Geod_Mercator2SetMainLatitude(mainLat, r);
  if (r->scale >= kGeodSmallScaleMercator) mainLat = kPi / 4;
  if (r->code != kGeodCodeRm) return 1;

  const GeodProjection old = *r;
  const bool rotated = old.rotation != 0.0;
  GeodGeoPoint pivotGeo;
  if (rotated && pivotToGeo(pivotOf(old), old, &pivotGeo) != 0) return 1;

  const std::string datum(geodDatumText(old));
  const double a = old.params.f64(geod_slot::kMercatorAxis);
  const double e = old.params.f64(geod_slot::kMercatorEccentricity);
  GeodProjection next;
  const int result = Geod_InitMercator(old.centreLat, old.centreLon, mainLat, old.scale, old.unitsPerMm,
                                       datum.c_str(), a, inverseFlatteningOf(e), &next);
  if (result != 0) return result;
  // The wrap goes back first: the pivot is placed as the wrap places points.
  next.params.setU32(geod_slot::kMercatorWrapMode, old.params.u32(geod_slot::kMercatorWrapMode));
  next.params.setF64(geod_slot::kMercatorWrapLongitude, old.params.f64(geod_slot::kMercatorWrapLongitude));
  if (rotated && Geod_SetRotation(old.rotation, pivotGeo, &next) != 0) return 1;
  if (Geod_HasOffset(old)) Geod_SetOffset({old.shiftLat, old.shiftLon}, &next);

  next.window = old.window;
  next.initCode = old.initCode;
  next.reserved380 = old.reserved380;
  next.initCentreLat = old.initCentreLat;
  next.initCentreLon = old.initCentreLon;
  next.geoBounds = old.geoBounds;
  next.reserved432 = old.reserved432;
  next.initScale = old.initScale;
  next.initParam = old.initParam;
  next.initDatum = old.initDatum;
  *r = next;
  return 0;
}
