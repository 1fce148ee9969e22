#pragma once
// The package cell member of a finished cell, and the thinning of point lists
// by perpendicular distance.

#include <cstdint>

#include "chart/model/chart_types.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

// Loads the DCF chart file into a run-time chart and writes it as the member
// file: 0; 1 the chart file does not load; 3 the member file cannot be
// created; else the run-time writer's result. Writer flags: 1 heights with
// the sign bit set written as 0; 2 and 4 the reference mode.
// The job's router grid descriptor, when set, goes into the member.
int WriteCellMember(const ConversionJob& job, const char* chartPath, const char* memberPath, std::uint32_t writerFlags);

// Keeps the first and last points and every inner point farther than the
// tolerance from the segment joining the last kept point and the point after
// it; the new count, the points rewritten in place (the input stays when the
// work buffer cannot be had).
std::int32_t ThinByDistance(ToolHeap* heap, std::int32_t count, _xy_* points, std::int32_t tolerance);
