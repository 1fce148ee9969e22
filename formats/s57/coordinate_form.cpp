#include "formats/s57/coordinate_form.h"

#include <cmath>

#include "formats/s57/detail/s57_constants.h"
#include "support/geodesy/projection_ops.h"

namespace formats::s57 {

namespace {

using detail::kDegreesPerRadian;

// Just below one half: a coordinate exactly between two units rounds down,
// as the data sets written before expect.
constexpr double kRoundingBias = 0.49999999999999;

std::int32_t roundedAwayFromZero(double value) { return static_cast<std::int32_t>(std::lround(value)); }

}  // namespace

CoordinateForm makeCoordinateForm(const GeodProjection& projection, std::uint32_t comf) {
  CoordinateForm form;
  form.projection = &projection;
  form.comf = comf;
  // Sd records hold the longitude factor and divisor in originA and originB,
  // the latitude ones in initScale and unitsPerMm.
  form.direct = projection.code == kGeodCodeSd && projection.originA == comf && projection.initScale == comf &&
                projection.originB == 1.0 && projection.unitsPerMm == 1.0;
  if (form.direct) {
    form.shiftY = roundedAwayFromZero(projection.centreLat * kDegreesPerRadian * comf);
    form.shiftX = roundedAwayFromZero(projection.centreLon * kDegreesPerRadian * comf);
  }
  return form;
}

bool toS57Coordinates(const CoordinateForm& form, _xy_ point, std::int32_t& x, std::int32_t& y) {
  if (form.direct) {
    x = point.x + form.shiftX;
    y = point.y + form.shiftY;
    return true;
  }
  GeodGeoPoint geo;
  if (!form.projection ||
      Geod_PlaneToGeo(GeodXY{static_cast<double>(point.x), static_cast<double>(point.y)}, &geo, *form.projection) != 0) {
    return false;
  }
  y = static_cast<std::int32_t>(std::floor(geo.lat * kDegreesPerRadian * form.comf + kRoundingBias));
  x = static_cast<std::int32_t>(std::floor(geo.lon * kDegreesPerRadian * form.comf + kRoundingBias));
  return true;
}

}  // namespace formats::s57
