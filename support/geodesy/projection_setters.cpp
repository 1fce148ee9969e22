// Setters of the projection record: scale, units, centre, wrap and rotation.

#include <cmath>
#include <cstdint>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/detail/projection_kinds.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace {

using geod_detail::ProjectionFamily;

// Wrap longitudes beyond ten half-turns are taken as "none".
constexpr double kMaxGridWrap = 31.41592653589793;

const geod_detail::ProjectionKind* kindOf(const GeodProjection& r) {
  return geod_detail::findProjectionKind(r.code);
}

bool isMetricOrAzimuthal(const geod_detail::ProjectionKind* kind) {
  return kind && (kind->family == ProjectionFamily::Metric || kind->family == ProjectionFamily::Azimuthal);
}

// Sl keeps its false origin in the middle of its display window.
int centreAzimuthalWindow(GeodProjection* r) {
  const auto& w = r->window;
  // Half the window converted to ground millimetres, so that Geod_AzimuthalToPlane puts
  // intermediate (0, 0) at the window's middle. Window 0, 0, 800, 600 at scale 1000 and 4 units
  // per mm gives origins -100000 and 75000, which land on plane (400, 300).
  r->originA = r->scale * (static_cast<double>(w[0]) - w[2]) * 0.5 / r->unitsPerMm;
  r->originB = r->scale * (static_cast<double>(w[3]) - w[1]) * 0.5 / r->unitsPerMm;
  return 1;
}

// The result tells whether a wrap longitude was set before this call, not whether one is set now.
// A stored 0.0 means none, so passing longitude 0 clears it just as null does.
int setGridWrapLongitude(const double* lon, GeodProjection* r) {
  const double previous = r->params.f64(geod_slot::kGridWrapLongitude);
  double value = lon ? *lon : 0.0;
  // The negated comparison also turns NaN into 0.
  if (!(std::fabs(value) <= kMaxGridWrap)) value = 0.0;
  r->params.setF64(geod_slot::kGridWrapLongitude, value);
  return previous != 0.0 ? 1001 : 0;
}

// The pivot of Ts (and of Sl without a window) is the unrotated plane
// position of the pivot point.
int setPivotByConversion(const GeodGeoPoint& pivot, int offset, GeodProjection* r) {
  // Converting through an unrotated copy keeps the old rotation and pivot out of the new pivot,
  // and leaves the record untouched if the conversion fails.
  GeodProjection unrotated = *r;
  unrotated.rotation = 0.0;
  GeodXY plane;
  if (Geod_GeoToPlane(pivot, &plane, unrotated) != 0) return 1;
  r->params.setF64(offset, plane.x);
  r->params.setF64(offset + 8, plane.y);
  return 0;
}

int setAzimuthalPivot(const GeodGeoPoint& pivot, GeodProjection* r) {
  const auto& w = r->window;
  // With right and bottom both non-zero the window's middle is the pivot and the pivot argument is
  // ignored. The sums are 64-bit because two int32 edges can overflow.
  if (w[2] != 0 && w[3] != 0) {
    // Integer halving, as the window is integer.
    const auto cx = static_cast<std::int32_t>((std::int64_t{w[0]} + w[2]) / 2);
    const auto cy = static_cast<std::int32_t>((std::int64_t{w[1]} + w[3]) / 2);
    r->params.setF64(geod_slot::kAzimuthalPivotX, cx);
    r->params.setF64(geod_slot::kAzimuthalPivotY, cy);
    return 0;
  }
  return setPivotByConversion(pivot, geod_slot::kAzimuthalPivotX, r);
}

}  // namespace

double Geod_GetScale(const GeodProjection& r) { return r.scale; }

int Geod_SetScale(double scale, GeodProjection* r) {
  if (!r) return 1;
  // The raster helper needs the old scale, which the next line overwrites; the other helpers get
  // only the record, so the new scale must be stored before they run.
  const double oldScale = r->scale;
  r->scale = scale;
  const geod_detail::ProjectionKind* kind = kindOf(*r);
  if (!kind) return 1;
  switch (kind->family) {
    case ProjectionFamily::Metric:
      return 0;  // origins are ground lengths
    case ProjectionFamily::RasterMercator:
      return geod_detail::rasterSetScale(oldScale, r);
    case ProjectionFamily::Mercator:
      return geod_detail::mercatorSetScale(r);
    case ProjectionFamily::Mercator2:
      return geod_detail::mercator2SetScale(r);
    case ProjectionFamily::Azimuthal:
      return centreAzimuthalWindow(r);
    case ProjectionFamily::Grid:
      return 1;
  }
  return 1;
}

int Geod_SetUnits(double unitsPerMm, GeodProjection* r) {
  if (r) r->unitsPerMm = unitsPerMm;
  return 0;
}

void Geod_GetCentre(GeodGeoPoint* centre, const GeodProjection& r) {
  if (centre) *centre = {r.centreLat, r.centreLon};
}

int Geod_SetCentre(const GeodGeoPoint& centre, GeodProjection* r) {
  if (!r) return 1;
  const geod_detail::ProjectionKind* kind = kindOf(*r);
  if (isMetricOrAzimuthal(kind)) {
    GeodXY mid;
    if (!kind->forward || kind->forward(centre, &mid, *r) != 0) return 1;
    // The forward stage gives metres and the origins are millimetres, so the plane stage now maps
    // the centre to (0, 0). A is north for the metric family and east for the azimuthal one,
    // matching how each plane stage pairs A with x. Nothing is written until the forward stage has
    // succeeded.
    r->originA = mid.x * 1000.0;
    r->originB = mid.y * 1000.0;
    r->centreLat = centre.lat;
    r->centreLon = centre.lon;
    return 0;
  }
  if (!kind) return 1;
  switch (kind->family) {
    case ProjectionFamily::Mercator:
      return geod_detail::mercatorSetCentre(centre, r);
    case ProjectionFamily::RasterMercator:
      return geod_detail::rasterSetCentre(centre, r);
    case ProjectionFamily::Mercator2:
      return geod_detail::mercator2SetCentre(centre, r);
    default:
      return 1;
  }
}

int Geod_SetWrapLongitude(int mode, const double* lon, GeodProjection* r) {
  if (!r || Geod_IsWrapDisabled()) return 0;
  // The mode reaches only the Rm helper; for the grids and Mc the longitude alone decides.
  if (r->code == kGeodCodeSd || r->code == kGeodCodeCa) return setGridWrapLongitude(lon, r);
  if (r->code == kGeodCodeMc) return geod_detail::rasterSetWrapLongitude(lon, r);
  if (r->code == kGeodCodeRm) return geod_detail::mercatorSetWrapLongitude(mode, lon, r);
  return 0;
}

int Geod_SetRotation(double angleRad, const GeodGeoPoint& pivot, GeodProjection* r) {
  // Written as a negated comparison so that a NaN angle is refused too.
  if (!r || !(std::fabs(angleRad) <= kGeodMaxRotation)) return 1;
  // Stays 1 for codes without a pivot, so even an angle of 0 is refused for them.
  int result = 1;
  if (r->code == kGeodCodeRm) {
    result = geod_detail::mercatorSetPivot(pivot, r);
  } else if (r->code == kGeodCodeSl) {
    result = setAzimuthalPivot(pivot, r);
  } else if (r->code == kGeodCodeTs) {
    result = setPivotByConversion(pivot, geod_slot::kStereoPivotX, r);
  }
  if (result != 0) return 1;
  // Stored last: if the pivot cannot be set, the previous rotation stays in force.
  r->rotation = angleRad;
  return 0;
}
