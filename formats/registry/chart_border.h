#pragma once
// The geographic border of an open chart, from its integer extent.

#include "chart/model/chart_handle.h"

// North latitude, west longitude, south latitude, east longitude in radians.
// An unbounded extent gives 82° N, 179° W, 82° S, 179° E. A chart without
// projection (code Sd) has north and south the other way round, and its
// topology gets the ring-convention flag. 0; 4001 null chart; 10002 null output.
int Load_GetChartGeoBorder(_chart_* chart, double* border);
