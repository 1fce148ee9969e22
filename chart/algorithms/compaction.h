#pragma once
// Compaction: deleting features and elements only clears their live flags;
// compaction removes the deleted rows from the feature table and the four
// element tables, renumbers every reference into them, merges identical
// attribute blocks and trims the arrays. Indexes and rows held outside the
// chart are stale afterwards; the change log and change tracking are not
// renumbered.

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

// Options of ch_Compact.
inline constexpr int kChCompactKeepOrder = 1;     // close up feature and edge rows in their order
inline constexpr int kChCompactFeaturesOnly = 2;  // leave the element tables as they are
// Close up the element tables only, every kind in its order, and leave the
// feature rows (and so rows held outside) as they are.
inline constexpr int kChCompactElementsInOrder = 4;

// 0, or 1 when the renumbering maps cannot be had (nothing changed then).
// When no row moves (no deleted rows, or only behind the last live ones) the
// chart is left as it is, blocks and sizes included. A chart without
// cross-reference lists is compacted all the same. The problem points move
// with their rows; the attribute-block use counts "-B-" are dropped when the
// blocks are merged (rebuild them with ch_BuildUseCountBlock). The blocks'
// lists are sorted, and the tables renumbered, on up to threads threads;
// the chart comes out the same with any number.
int ch_Compact(_chart_* chart, int options, unsigned threads = 1);
// ch_Compact with options 0.
int ch_ShrinkChart(_chart_* chart);
// Drops the free feature rows and dead element slots behind the last live
// ones (which compaction leaves), so that a written chart ends with its last
// live row and element; nothing is renumbered.
void ch_TrimFreeTails(_chart_* chart);

// Puts the features and the edges in a new order with every reference
// renumbered as compaction does: featureOrder lists the old rows of the
// live features in their new order (they take rows 0, 1, ...), edgeOrder
// the old indices of the live edges (they take indices 1, 2, ...); a null
// list leaves its table as it is. Records, identifiers, user values, link
// lists, cross-reference lists and problem points move with their rows. 0;
// 1 when the maps cannot be had; 5 when a list names a row twice, a free row
// or a dead edge, or leaves a live one out (nothing changes then).
int ch_ReorderChart(_chart_* chart, const std::int32_t* featureOrder, std::int32_t featureCount,
                    const std::int32_t* edgeOrder, std::int32_t edgeCount);

// Order of attribute blocks: class code, dictionary index, then the lists (a
// missing list first, then by total size, then by their bytes): -1, 0 or 1.
int ch_CompareAttrBlocks(const ChAttrBlock* first, const ChAttrBlock* second);
