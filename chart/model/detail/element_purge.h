#pragma once
// Deleting every element nothing uses in one sweep.

#include "chart/model/topology.h"

namespace chart::model::detail {

// Deletes what ch_PurgeUnused deletes (unused areas, then the lines, edges and
// nodes that only they used), leaving the same chart behind, but decides first
// and then walks each table and user list once. Returns false, with nothing
// changed, when the deletions must be seen one at a time (journal, update
// recorder, change log or element callback) or the chart has no user lists or
// scratch memory; the caller then deletes one by one.
bool purgeUnusedInBulk(ChTopology* topology);

}  // namespace chart::model::detail
