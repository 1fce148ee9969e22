#pragma once
// Which features use an element, directly or through the lines and areas
// that contain it; a chart's edition; and two small comparisons.

#include <cstdint>

#include "chart/model/chart_types.h"
#include "support/geodesy/projection.h"

struct _chart_;

// The rows of the features that use the element (kind from the low four
// bits: 1 node, 2 edge, 4 line, 8 area), through its containers too, one
// entry per path: a block on the process heap, a u32 count then the rows;
// null when there is none (or for another kind). Without cross-reference
// lists an element has no users.
std::uint32_t* ch_GetElementFeatures(_chart_* chart, std::uint32_t kind, std::int32_t index);
// The same rows written into buffer, at most capacity of them (0: the
// chart's live feature count); returns how many were written.
std::int32_t ch_CopyElementFeatures(_chart_* chart, std::uint32_t kind, std::int32_t index, std::uint32_t* buffer,
                                    std::int32_t capacity);
// Non-zero when the chart carries an edition: the issue date of format type
// 3, the element tables' edition of type 10, the header record's edition of
// type 11; 0 otherwise.
std::uint32_t ch_GetChartEdition(const _chart_* chart);
// 1 when the points differ in x or y.
int PointsDiffer(_xy_ a, _xy_ b);
// 1 when the projections compare equal but for rotation and Mercator main latitude bits.
int ch_SameProjection(const GeodProjection* first, const GeodProjection* second);
