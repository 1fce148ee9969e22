#pragma once
// Cross-reference lists: which elements and feature rows use each element.

#include <cstdint>

#include "chart/model/topology.h"

// Build the element-user lists from the records, in this order, on a topology
// without such lists (freshly loaded, or after ch_DropIndexTables with mask 1).
// Each makes its cross-reference table when missing; the edge and line builds
// also make their problem-point table with every entry null. 0; 5 when an edge
// end, line reference or ring reference names no live element (the lists are
// then left half built); 1 when out of memory.
int ch_BuildNodeEdgeLists(ChTopology* topology);
int ch_BuildEdgeUserLists(ChTopology* topology);
int ch_BuildLineUserLists(ChTopology* topology);

// Feature users (kinds 1; 2, 18, 34; 4; 8). Both do nothing and return 0 while
// the cross-reference lists are absent (presence 1 clear); 6 for another kind;
// 5 for a bad index or dead element; 1 for memory (adding). Adding does not log;
// removing takes out the first occurrence (12 when the row is not listed) and
// logs the element. Both raise the modification counter.
int ch_AddFeatureUser(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t row);
int ch_RemoveFeatureUser(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t row);
