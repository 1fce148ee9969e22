#pragma once
// Cutting features by areas of the same chart: keep inside removes what lies
// outside every cutting area, cut inside removes what lies inside one.
// Points are kept or deleted, sounding sets lose the soundings on the wrong
// side, lines are cut at the area boundaries and keep the pieces on the kept
// side (a line falling into several pieces is carried by copies of its
// feature), areas are intersected with or subtracted from the cutting areas.
// Points and edges on a boundary are kept both ways. Use counts the table
// keeps are used for the deletions, and kept.

#include <cstdint>

#include "chart/model/chart_handle.h"

// Edges of every feature, cut or not, longer than this many vertices are cut
// into pieces for the work and joined again after it.
inline constexpr std::int32_t kChCutPieceVertices = 256;

// 0 done, 1 no memory or a failed area subtraction (the long edges split for
// the work are joined again first; work already done stays).
int ch_Cut(_chart_* chart, std::int32_t featureCount, const std::int32_t* features, std::int32_t areaCount,
           const std::int32_t* areas, int keepInside);
// The same with host progress: with at most one area, two steps per feature;
// with several areas the caption goes to the area subtraction.
int ch_CutWithProgress(_chart_* chart, std::int32_t featureCount, const std::int32_t* features,
                       std::int32_t areaCount, const std::int32_t* areas, int keepInside, const char* caption);
