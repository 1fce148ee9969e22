#pragma once
// The geographic border of an open chart, from its integer extent.

#include "chart/model/chart_handle.h"

// North latitude, west longitude, south latitude, east longitude in radians.
// An unbounded extent gives 82° N, 179° W, 82° S, 179° E. A chart without
// projection (code Sd) has north and south the other way round, and its
// topology gets the ring-convention flag. 0; 4001 null chart; 10002 null output.
int Load_GetChartGeoBorder(_chart_* chart, double* border);

// Re-bases a chart without projection on the south-west corner of its
// geographic border: the projection is set up again there (the border and
// the wrap at its west longitude kept) and every element is moved so that
// the extent starts at (0, 0).
void Load_RebaseGeographicChart(_chart_* chart);
