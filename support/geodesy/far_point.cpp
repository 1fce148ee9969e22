// The point a projection cannot show (the chart engine keeps it out of
// drawings and bounds).

#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/lambert_azimuthal.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;

}  // namespace

int Geod_FarPoint(GeodGeoPoint* point, const GeodProjection& r) {
  if (!point) return 0;
  if (r.code == kGeodCodeSl) {
    double lon = r.centreLon + kPi;
    // A centre so placed that the north pole lies below it on the plane keeps
    // its own meridian for the far point.
    GeodXY pole;
    if (Geod_AzimuthalForward({kPi / 2, r.centreLon}, &pole, r) == 0 && pole.y < 0.0) lon = r.centreLon;
    Geod_NormalizeAnglePi(&lon);
    *point = {Geod_NormalizeLatitude(-r.centreLat), lon};
    return 1;
  }
  if (r.code == kGeodCodeTs) {
    const bool north = r.params.u32(geod_slot::kStereoHemisphere) != 0;
    *point = {north ? -kPi / 2 : kPi / 2, 0.0};
    return 1;
  }
  return 0;
}
