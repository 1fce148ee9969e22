#pragma once
// Whether two edges have the same shape.

#include "chart/model/topology.h"

// 1 when both edges have the same vertex count, the same box and the same
// vertices in the same order, -1 when the vertices are the same in reverse
// order, 0 otherwise. Reads only.
int CompareEdges(const ChEdgeRecord* edge, const ChEdgeRecord* other);
