#pragma once
// Area soundness and repair before cells are written, and ring areas.

#include <cstdint>

#include "chart/model/chart_handle.h"

struct ConversionJob;

// A ring reference is sound when, checked (0x80), exactly the closed-ring
// bit 0x01 of the bits 0x25 is set, and, not checked, the bit 0x01 is set.
bool RingReferenceSound(ChElementRef ref);
// 1 when every ring reference of the area is sound and a checked one's edge
// or line carries no fault flag 0x800.
int IsAreaSound(std::int32_t area, const ChTopology* topology);
// Rebuilds (ReassembleArea, lowest first) every area whose rings are not
// sound or not oriented (the first ring's element with 0x200, the others
// without); then purges unused elements and returns the purge's result. 0
// without areas or when the work list cannot be had.
int RepairAreas(ConversionJob& job, _chart_* chart);
// An area over one closed edge through the points (the first point a new
// node, points 1 to count - 2 inner vertices); its index, or 0 (what was made
// is deleted again).
std::int32_t MakeRingArea(const _xy_* points, ChTopology* topology, std::int32_t count);
