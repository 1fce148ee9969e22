/*
 * Converts points between geographic and integer chart coordinates through the function table and
 * projection the chart carries. Those functions report success as 0, while the two functions here
 * return 1 for success and 0 for a failure or a missing part.
 */
#include "convert/geo_point.h"

#include "presentation/draw/draw_geometry.h"

// On a return of 0 the caller's point keeps its old value.
int ConvGeoToChartPoint(const _chart_* chart, _xy_* point, const GeodGeoPoint& geo) {
  if (!chart || !point || !chart->projectionFuncs || !chart->projectionFuncs->geoToChart || !chart->projection)
    return 0;
  GeodXY plane;
  if (chart->projectionFuncs->geoToChart(geo, &plane, *chart->projection) != 0) return 0;
  // Strictly inside: the two ends of the range are no chart coordinates.
  const auto inRange = [](double v) { return v > -2147483648.0 && v < 2147483647.0; };
  // The check must come before rounding, since the result has to fit 32 bits. A NaN fails both
  // comparisons and is refused too.
  if (!inRange(plane.x) || !inRange(plane.y)) return 0;
  *point = {Draw_Round(plane.x), Draw_Round(plane.y)};
  return 1;
}

int ConvChartToGeoPoint(const _chart_* chart, _xy_ point, GeodGeoPoint& geo) {
  if (!chart || !chart->projectionFuncs || !chart->projectionFuncs->chartToGeo || !chart->projection) return 0;
  const GeodXY plane{static_cast<double>(point.x), static_cast<double>(point.y)};
  return chart->projectionFuncs->chartToGeo(plane, &geo, *chart->projection) == 0 ? 1 : 0;
}
