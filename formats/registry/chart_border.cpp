#include "formats/registry/chart_border.h"

#include <algorithm>
#include <string>

#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "formats/load_errors.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/geographic_grid.h"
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

// Moves every live element so that the extent's minimum becomes (0, 0).
void shiftTopologyToOrigin(ChTopology& topology) {
  if (!chart::model::Elements(&topology).present()) return;
  const std::int32_t dx = topology.xmin, dy = topology.ymin;
  chart::model::shiftElementsBack(&topology, dx, dy);
  topology.xmax -= dx;
  topology.ymax -= dy;
  topology.xmin = 0;
  topology.ymin = 0;
}

// A chart without projection starts at its south-west corner.
void rebaseGeographic(_chart_& chart) {
  GeodProjection& record = *chart.projection;
  const double south = record.geoBounds[2], west = record.geoBounds[1];
  const std::string datum(geodDatumText(record));
  GeodProjection made;
  Geod_InitNoProjection(south, west, record.initScale, record.unitsPerMm, record.originA, record.originB,
                        record.scale, record.unitsPerMm, datum.c_str(), &made);
  made.geoBounds = record.geoBounds;
  Geod_SetWrapLongitude(0, &west, &made);
  record = made;
  shiftTopologyToOrigin(chart.topology);
}

}  // namespace

void Load_RebaseGeographicChart(_chart_* chart) {
  if (chart && chart->projection) rebaseGeographic(*chart);
}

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
