#pragma once
// Merging nodes at one position and edges with the same vertices: one of
// each group is kept, every user of the others is pointed at it, and then the
// elements of the chosen kinds that nothing uses any more are deleted.

#include <cstdint>

#include "chart/model/chart_handle.h"

// mask: 1 nodes, 2 edges (merged, then purged), 4 lines, 8 areas (purged).
// Nodes merge only with nodes of the same state (both with edges or both
// without) and equal attributes; edges with equal attributes and the same
// vertices, either way round (users then run the kept edge backwards). The
// lower index is kept. 0; 1 no memory; 3 null chart; else the code of the
// element or feature operation that failed.
int ch_MergeCoincident(_chart_* chart, std::uint32_t mask);
