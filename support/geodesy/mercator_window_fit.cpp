// The main-latitude search of the Mercator windows: a window's main latitude
// is the latitude at its middle height, and where that is depends on the main
// latitude itself (through the units per radian).

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "support/geodesy/angles.h"
#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/scale_fitting.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
// Caps both the latitude search and the window loop around it.
constexpr int kMaxPasses = 100;
// Largest miss, in plane units, at which the latitude search stops.
constexpr double kSettledUnits = 0.5;
// A search that would begin south of -1.47 rad (about -84.2°) begins at -1.3 rad (about -74.5°)
// instead.
constexpr double kSouthernmostStart = -1.47;
constexpr double kSouthernStart = -1.3;
constexpr double k2mMainLatitudeLimit = 1.4311699866353502;  // 82°
// The scale at the window's middle may differ from the nominal one by 0.025 percent.
constexpr double kSettledRatio = 0.00025;

using geod_detail::slot;

// A Mercator record at r's centre with r's units, datum and ellipsoid.
int mercatorFrom(const GeodProjection& r, double mainLat, double scale, GeodProjection* out) {
  // Only the values passed below reach the new record. Rotation, wrap settings and geographic
  // shift are not among them, so a caller that needs the rotation sets it again.
  const std::string datum(geodDatumText(r));
  const double a = slot(r, geod_slot::kMercatorAxis);
  const double e = slot(r, geod_slot::kMercatorEccentricity);
  // Follows from b/a = sqrt(1 - e²) and f = 1 - b/a. An e² of 0.0067 gives a root of 0.99664 and
  // an inverse flattening of about 298.
  const double inverseFlattening = 1.0 / (1.0 - std::sqrt(1.0 - e * e));
  return Geod_InitMercator(r.centreLat, r.centreLon, mainLat, scale, r.unitsPerMm, datum.c_str(), a,
                           inverseFlattening, out);
}

// The flag is only ever cleared, so one flag can gather several calls; the returned value means
// nothing until it has been tested.
double planeY(const GeodGeoPoint& p, const GeodProjection& r, bool* ok) {
  GeodXY plane;
  if (Geod_GeoToPlane(p, &plane, r) != 0) *ok = false;
  return plane.y;
}

// Needs no search: it places the point, reads the position under the window's middle, makes that
// latitude the main one and reads back plane (0, 0). The window runs from (0, 0) to (width,
// height), so the centre returned is its top left corner.
int fitMercator2(const GeodGeoPoint& point, const GeodXY& at, double width, double height, double scale,
                 const GeodProjection& r, GeodGeoPoint* centre, double* mainLat) {
  GeodProjection copy = r;
  if (scale > 0.0) Geod_SetScale(scale, &copy);
  Geod_Mercator2PlaceCentre(at, point, &copy);
  const GeodXY middle{width / 2, height / 2};
  GeodGeoPoint g;
  if (Geod_PlaneToMercator2(middle, &g, copy) != 0) return 1;
  const double lat = std::clamp(g.lat, -k2mMainLatitudeLimit, k2mMainLatitudeLimit);
  if (Geod_Mercator2SetMainLatitude(lat, &copy) != 0) return 1;
  // The new main latitude changed k, so the middle has drifted and is pinned again before the
  // corner is read.
  Geod_Mercator2PlaceCentre(middle, g, &copy);
  GeodGeoPoint c;
  if (Geod_PlaneToMercator2({0.0, 0.0}, &c, copy) != 0) return 1;
  *centre = c;
  *mainLat = lat;
  return 0;
}

}  // namespace

// Returns 0 when settled, 1 on failure, 2 for another projection code and 3 when the passes run
// out; with 3, mainLat holds the last trial.
int Geod_FindMainLatitude(const GeodGeoPoint& point, const GeodXY& at, double /*width*/, double height, double scale,
                          const GeodProjection& r, double* mainLat) {
  if (!mainLat) return 1;
  if (r.code != kGeodCodeRm) return 2;
  if (scale >= kGeodSmallScaleMercator) {
    *mainLat = 0.7853981633974483;
    return 0;
  }
  // How far the window's middle lies below the point: a height of 600 with at.y = 100 gives 200.
  const double offset = height / 2 - at.y;
  double lat = slot(r, geod_slot::kMercatorMainLatitude);
  if (lat < kSouthernmostStart) lat = kSouthernStart;
  double previousLat = lat;
  double remainder = 0.0;
  double pivotLon = 0.0;
  if (r.rotation != 0.0) {
    GeodGeoPoint pivot;
    const GeodXY plane{slot(r, geod_slot::kMercatorPivotX), slot(r, geod_slot::kMercatorPivotY)};
    if (Geod_PlaneToGeo(plane, &pivot, r) == 0) pivotLon = pivot.lon;
  }
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    GeodProjection m;
    if (mercatorFrom(r, lat, scale, &m) != 0) return 1;
    const double u = m.unitsPerMm;
    const double k = slot(m, geod_slot::kMercatorUnitsPerRadian);
    const double e = slot(m, geod_slot::kMercatorEccentricity);
    const double es = e * std::sin(lat);
    // The ellipsoid factor is taken at the trial latitude, not at the one being solved for, so the
    // closed inverse below becomes exact only as the two converge.
    const double g = std::pow((1.0 - es) / (1.0 + es), e / 2);
    const double limit = u * slot(m, geod_slot::kMercatorOrdinate85);
    // The middle's ordinate is the point's less the offset, because y grows south. Half of the
    // previous pass's miss is taken off as a correction, which is zero on the first pass. The
    // factor cos(lat) drops out again in the division below.
    double c = std::cos(lat) * (u * Geod_MercatorOrdinate(point.lat, m) - offset) -
               0.5 * std::cos(previousLat) * remainder;
    c = std::clamp(c, -limit, limit);
    const double next = 2 * std::atan(std::exp(c / (u * k * std::cos(lat))) / g) - kPi / 2;
    if (!std::isfinite(next)) return 1;
    // The limit is stored even though the result is 1, because Geod_FitMercatorToWindow uses the
    // latitude without testing the result.
    if (std::fabs(next) >= kGeodMercatorLimit) {
      *mainLat = std::copysign(kGeodMercatorLimit, next);
      return 1;
    }
    // The record is rebuilt first, so that the miss is measured with the units per radian of the
    // new latitude.
    if (Geod_SetMainLatitude(next, &m) != 0) return 1;
    bool ok = true;
    // The new latitude should lie exactly offset below the point. With an offset of 200, a
    // measured 203 leaves 3 and another pass, while 200.3 leaves 0.3 and settles.
    remainder = planeY({next, pivotLon}, m, &ok) - planeY(point, m, &ok) - offset;
    if (!ok) return 1;
    if (next < 0.0 && height / 2 > at.y) remainder = -remainder;
    if (std::fabs(remainder) < kSettledUnits) {
      *mainLat = next;
      return 0;
    }
    previousLat = lat;
    lat = next;
  }
  *mainLat = lat;
  return 3;
}

// Works on an unrotated copy and leaves r alone. A result of 10 means the loop did not settle, but
// centre and mainLat are still filled in.
int Geod_FitMercatorToWindow(const GeodGeoPoint& point, const GeodXY& at, double width, double height, double scale,
                             const GeodProjection& r, GeodGeoPoint* centre, double* mainLat) {
  if (!centre || !mainLat) return 1;
  if (r.code == kGeodCode2m) return fitMercator2(point, at, width, height, scale, r, centre, mainLat);
  if (r.code != kGeodCodeRm) return 2;

  GeodProjection m;
  if (mercatorFrom(r, slot(r, geod_slot::kMercatorMainLatitude), scale, &m) != 0) return 1;
  GeodGeoPoint pivot;
  if (r.rotation != 0.0) {
    // The pivot is kept as a geographic point, since its plane coordinates hold only for r's own
    // origins and units.
    const GeodXY plane{slot(r, geod_slot::kMercatorPivotX), slot(r, geod_slot::kMercatorPivotY)};
    if (Geod_PlaneToGeo(plane, &pivot, r) != 0) return 1;
  }
  GeodGeoPoint p = point;
  GeodGeoPoint last = point;
  int result = 0;
  // A point on the window's top edge needs no search for that edge, so it goes straight to the
  // upper-edge solution below.
  bool toPole = at.y == 0.0;
  if (at.y != 0.0) {
    // Put the window's top edge on the centre's row.
    bool ok = true;
    // Plane y of the window's top row: a point at y = 250 that belongs at row 100 puts the top at
    // 150.
    double m0 = planeY(p, m, &ok) - at.y;
    if (!ok) return 1;
    const double limit = slot(m, geod_slot::kMercatorOrdinate85) * m.unitsPerMm;
    if (std::fabs(m0) > limit) m0 = point.lat > 0.0 ? -limit : limit;
    GeodGeoPoint top;
    int placed = geod_detail::mercatorPlaneToGeo({0.0, m0}, &top, m);
    if (placed == 0) {
      last = top;
      placed = Geod_SetCentre(top, &m);
    }
    // A nonzero result alone does not decide this, because mercatorSetCentre also returns 1 after
    // cutting a latitude to the limit. The centre's own latitude tells the cases apart.
    if (placed != 0 && m.centreLat >= kGeodMercatorLimit) {
      toPole = true;
    } else {
      GeodGeoPoint bottom;
      if (Geod_PlaneToGeo({0.0, height}, &bottom, m) == 0) {
        last = bottom;
        if (bottom.lat <= -kGeodMercatorLimit) p.lat = -kGeodMercatorClamped;
      }
      bool settled = false;
      // Each pass finds a main latitude, rebuilds the record, shifts the centre so that this
      // latitude sits at half height, then checks the scale there.
      for (int pass = 0; pass < kMaxPasses && !settled; ++pass) {
        double lat = 0.0;
        Geod_FindMainLatitude(p, at, width, height, scale, m, &lat);
        if (Geod_SetMainLatitude(lat, &m) != 0) return 1;
        // The centre's new row, half a window above the main latitude: 320 with a height of 600
        // gives 20, a move south.
        const double y = planeY({lat, m.centreLon}, m, &ok) - height / 2;
        if (!ok) return 1;
        GeodGeoPoint c;
        if (geod_detail::mercatorPlaneToGeo({0.0, y}, &c, m) != 0) return 1;
        Geod_SetCentre(c, &m);
        last = c;
        if (m.centreLat >= kGeodMercatorLimit && y < 0.0) {
          toPole = true;
          break;
        }
        GeodGeoPoint middle;
        if (Geod_PlaneToGeo({0.0, height / 2}, &middle, m) != 0) return 1;
        last = middle;
        double ratio = 1.0;
        Geod_MercatorScaleRatio(middle, &ratio, m);
        settled = scale >= kGeodSmallScaleMercator || std::fabs(ratio - 1.0) <= kSettledRatio;
      }
      if (!settled && !toPole) result = 10;
    }
  }
  if (toPole) {
    // The window reaches the top of the map: the main latitude is the one
    // for its upper edge at 85°.
    const GeodGeoPoint q = at.y != 0.0 ? GeodGeoPoint{kGeodMercatorLimit, last.lon} : point;
    double lat = 0.0;
    // A failed search leaves the main latitude that m already has.
    if (Geod_FindMainLatitude(q, {at.x, 0.0}, width, height, scale, m, &lat) == 0) Geod_SetMainLatitude(lat, &m);
    if (at.y != 0.0) p.lat = kGeodMercatorLimit;
  }
  // Rotation comes before the move, because the move turns the target back by the record's
  // rotation.
  if (r.rotation != 0.0 && Geod_SetRotation(r.rotation, pivot, &m) != 0) return 1;
  if (Geod_MoveCentreTo(p, at, &m) != 0) return 1;
  if (!Geod_IsWrapDisabled() && std::fabs(m.centreLon) > 2 * kPi) return 1;
  *centre = {m.centreLat, m.centreLon};
  *mainLat = slot(m, geod_slot::kMercatorMainLatitude);
  return result;
}
