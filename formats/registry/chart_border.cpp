#include "formats/registry/chart_border.h"

#include <algorithm>

#include "formats/load_errors.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/projection_ops.h"

namespace {

// Extents at or beyond these bounds on every side count as unbounded.
constexpr std::int32_t kUnboundedMin = -2147483638;
constexpr std::int32_t kUnboundedMax = 2147483637;
constexpr double kUnboundedLatRad = 1.43116998663535;   // 82°
constexpr double kUnboundedLonRad = 3.12413936106985;   // 179°

enum BorderSide { kNorth = 0, kWest = 1, kSouth = 2, kEast = 3 };

GeodGeoPoint toGeo(const GeodProjection& record, std::int32_t x, std::int32_t y) {
  GeodGeoPoint geo;
  // A corner that cannot be converted keeps the zero point, as unreported as before.
  Geod_PlaneToGeo(GeodXY{static_cast<double>(x), static_cast<double>(y)}, &geo, record);
  return geo;
}

}  // namespace

int Load_GetChartGeoBorder(_chart_* chart, double* border) {
  if (!chart) return LOAD_ERR_NULL;
  if (!border) return LOAD_ERR_BAD_ARGUMENT;
  const ChTopology& topology = chart->topology;
  if (topology.xmin <= kUnboundedMin && topology.ymin <= kUnboundedMin && topology.xmax >= kUnboundedMax &&
      topology.ymax >= kUnboundedMax) {
    border[kNorth] = kUnboundedLatRad;
    border[kWest] = -kUnboundedLonRad;
    border[kSouth] = -kUnboundedLatRad;
    border[kEast] = kUnboundedLonRad;
    return LOAD_OK;
  }
  const GeodProjection& record = *chart->projection;
  const GeodGeoPoint topLeft = toGeo(record, topology.xmin, topology.ymin);
  const GeodGeoPoint bottomRight = toGeo(record, topology.xmax - 1, topology.ymax - 1);
  const GeodGeoPoint bottomLeft = toGeo(record, topology.xmin, topology.ymax - 1);
  const GeodGeoPoint topRight = toGeo(record, topology.xmax - 1, topology.ymin);
  border[kNorth] = std::max(topLeft.lat, topRight.lat);
  border[kWest] = std::min(topLeft.lon, bottomLeft.lon);
  border[kSouth] = std::min(bottomRight.lat, bottomLeft.lat);
  border[kEast] = std::max(bottomRight.lon, topRight.lon);
  if (record.code == kGeodCodeSd) {
    std::swap(border[kNorth], border[kSouth]);
    chart->topology.flags |= kChTopoRingConvention;
  }
  Geod_WrapLongitude(&border[kWest]);
  Geod_WrapLongitude(&border[kEast]);
  return LOAD_OK;
}
