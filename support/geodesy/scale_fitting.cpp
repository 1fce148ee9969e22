// Fitting a scale to a window.

#include "support/geodesy/scale_fitting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/geodesy/geo_helpers.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
constexpr int kMaxMercatorPasses = 20;
// How far, in plane units, the main latitude may lie from the window's middle height.
constexpr double kSettledRows = 0.3;
// Reaching this or the step limit is not an error: the scale found so far is returned.
constexpr int kMaxReversals = 256;
constexpr int kMaxSteps = 65534;

bool hasSize(double width, double height) { return width > 0.0 && height > 0.0; }

// 2m: halve and reverse the step whenever the fit changes, until a change of
// scale no longer moves anything.
int bisectMercator2(const GeodGeoBox& box, double width, double height, const GeodProjection& r, double* scale) {
  if (!hasSize(width, height) || !(box.lat1 > box.lat2) || !(box.lon2 > box.lon1)) return 1;
  GeodProjection copy = r;
  GeodGeoPoint g0, g1;
  if (Geod_PlaneToMercator2({0.0, 0.0}, &g0, copy) != 0 || Geod_PlaneToMercator2({width, height}, &g1, copy) != 0)
    return 1;
  // First guess: the window's extent at the present scale is compared with the box, and the
  // smaller ratio of the two directions is taken. The bisection corrects it.
  const double ratio = std::min((box.lon2 - box.lon1) / (g1.lon - g0.lon), (box.lat1 - box.lat2) / (g0.lat - g1.lat));
  double s = copy.scale * ratio;
  if (!std::isfinite(s) || !(s > 0.0)) return 1;
  double step = s / 2;
  const GeodGeoPoint northWest{box.lat1, box.lon1};
  Geod_Mercator2SetScaleCentre(s, northWest, &copy);
  int reversals = 0;
  for (int steps = 0; steps < kMaxSteps && reversals < kMaxReversals; ++steps) {
    GeodGeoPoint corner;
    if (Geod_PlaneToMercator2({width, height}, &corner, copy) != 0) return 1;
    // The box's north-west corner is pinned, so it fits when the window's lower right corner lies
    // south and east of the box's other corner.
    const bool fits = box.lat2 > corner.lat && box.lon2 < corner.lon;
    // A positive step shows more ground. From 100 with step 50, a fit turns the step to -25 and
    // tries 75; if that no longer fits, the step becomes 12.5 and 87.5 follows.
    if ((fits && step > 0.0) || (!fits && step < 0.0)) {
      step = -step / 2;
      ++reversals;
    }
    while (step != 0.0 && s + step <= 1.0) step /= 2;
    s += step;
    if (Geod_Mercator2SetScaleCentre(s, northWest, &copy) == 0) break;
  }
  *scale = copy.scale;
  return 0;
}

// Rm: scale and main latitude depend on each other; alternate until the main
// latitude sits at the window's middle height.
int fitMercator(const GeodGeoBox& box, double width, double height, const GeodProjection& r, double* scale,
                double* mainLat) {
  // The search changes its own copy; the caller's record stays as it is.
  GeodProjection copy = r;
  for (int pass = 0; pass < kMaxMercatorPasses; ++pass) {
    double s = 0.0;
    if (Geod_ScaleForExtent(box, copy, width, height, &s) != 0 || Geod_SetScale(s, &copy) != 0) return 1;
    GeodGeoPoint middle;
    if (Geod_PlaneToGeo({0.0, height / 2}, &middle, copy) != 0) return 1;
    if (Geod_SetMainLatitude(middle.lat, &copy) != 0) return 1;
    // A new main latitude changes the plane size of the box, so the scale is taken again before
    // the result is tested.
    if (Geod_ScaleForExtent(box, copy, width, height, &s) != 0 || Geod_SetScale(s, &copy) != 0) return 1;
    GeodXY back;
    if (Geod_GeoToPlane({middle.lat, copy.centreLon}, &back, copy) != 0) return 1;
    // The latitude read at the middle before the change must still be there after it; otherwise
    // the next pass starts from the improved record.
    if (std::fabs(back.y - height / 2) <= kSettledRows) {
      *scale = s;
      *mainLat = middle.lat;
      return 0;
    }
  }
  // Without agreement the original record is used, not the half-adjusted copy.
  if (Geod_ScaleForExtent(box, r, width, height, scale) != 0) return 1;
  *mainLat = r.params.f64(geod_slot::kMercatorMainLatitude);
  return 0;
}

}  // namespace

// Takes the larger of two scales so that both directions fit. At scale 50000, a box 2000 units
// wide in a window of 1000 needs 100000, and one 300 high in a window of 600 needs 25000; the
// result is 100000.
int Geod_ScaleForExtent(const GeodGeoBox& box, const GeodProjection& r, double width, double height, double* scale) {
  if (!scale || !hasSize(width, height)) return 1;
  GeodGeoBox b;
  Geod_OrderBox(box, &b);
  GeodXY p1, p2;
  if (Geod_GeoToPlane({b.lat1, b.lon1}, &p1, r) != 0 || Geod_GeoToPlane({b.lat2, b.lon2}, &p2, r) != 0) return 1;
  // A wrapped Mercator plane may put the west corner east of the east one.
  if (r.code == kGeodCodeRm && p1.x > p2.x)
    p1.x -= 2 * kPi * r.params.f64(geod_slot::kMercatorUnitsPerRadian) * r.unitsPerMm;
  *scale = std::max(r.scale * (p2.x - p1.x) / width, (p2.y - p1.y) * r.scale / height);
  return 0;
}

int Geod_FitScaleToWindow(const GeodGeoBox& box, double width, double height, const GeodProjection& r,
                          double* scale, double* mainLat) {
  if (!scale) return 1;
  // The 2m path and the plain one leave mainLat unwritten; an Rm record without mainLat takes the
  // plain one.
  if (r.code == kGeodCode2m) return bisectMercator2(box, width, height, r, scale);
  if (r.code == kGeodCodeRm && mainLat) return fitMercator(box, width, height, r, scale, mainLat);
  return Geod_ScaleForExtent(box, r, width, height, scale);
}
