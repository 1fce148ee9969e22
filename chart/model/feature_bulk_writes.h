#pragma once
// Writes of a feature table for the writers that reshape a whole table at
// once (tidying, cutting a chart into cells, thinning a copy): the use
// counts of the attribute blocks, every feature on a block of its own, and
// the deletion of one row without the notices of ch_DeleteFeature. A
// writer calls them while it is the table's only user.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "support/tool/tool_heap.h"

namespace chart::model {

// One count per attribute block of the table: the live features that use
// it. On heap (the caller frees it); null without heap, table, blocks or memory.
std::uint32_t* countBlockUsers(ToolHeap* heap, const ChFeatureTable* table);

// Gives every live feature that shares its attribute block a copy of it
// (class, dictionary and list) on a free block; the block array first grows
// to the row count when smaller. Free blocks are taken round from the last
// one taken. heap serves the counters. Running out of free blocks or of
// memory stops it: the rows not reached keep their shared blocks.
void giveEveryRowItsOwnBlock(ChFeatureTable* table, ToolHeap* heap);

// Deletes a live row quietly: the host is not asked (it cannot refuse) and
// no deletion notice goes to the feature callback; the caller counts the
// change once for all its rows. The geometry is detached (its element stays
// for the caller) and every link removed on both sides, each with its usual
// notice and count. The block goes with its last user, else loses one user
// in useCounts (from countBlockUsers; null: each block is counted when
// needed) and in the table's "-B-" counts. Nothing for a row that is not live.
void deleteRowQuietly(_chart_* chart, std::int32_t row, std::uint32_t* useCounts);

}  // namespace chart::model
