#pragma once
// Label points of chart geometry: a point that lies on a line or inside an
// area, for the names and symbols the converters place on objects.

#include <cstdint>

#include "chart/model/topology.h"

// kind: element kind byte, only its low four bits count (1 node, 2 edge,
// 4 line, 8 area). 1 when point was set, 0 otherwise.
int GetGeomInnerPoint(std::uint32_t kind, std::int32_t index, const ChTopology* topology, _xy_* point);

// A point inside one or more closed rings stored one after another (each
// ending with its first point): the middle of the widest span that the
// horizontal line through the middle of the points' y range cuts from them.
// Non-zero when point was set.
int ScanLineInnerPoint(const _xy_* points, std::int32_t count, _xy_* point);
