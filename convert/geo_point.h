#pragma once
// Geographic points of source data as integer chart points.

#include "chart/model/chart_handle.h"
#include "support/geodesy/geod_types.h"

// Through the chart's geographic-to-chart function (latitude and longitude
// in radians): 1 and the point rounded half away from zero, or 0 when the
// conversion fails or a coordinate leaves the 32-bit range.
int ConvGeoToChartPoint(const _chart_* chart, _xy_* point, const GeodGeoPoint& geo);

// The reverse through the chart's chart-to-geographic function: 1 and the
// point (radians), or 0.
int ConvChartToGeoPoint(const _chart_* chart, _xy_ point, GeodGeoPoint& geo);
