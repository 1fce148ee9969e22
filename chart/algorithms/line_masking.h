#pragma once
// Hiding parts of a line and joining them back: the hidden bit (0x40) of a
// line's edge references makes the output leave a gap there (under a text,
// a mask or a depth figure); edges split for such a gap are merged back at
// their nodes once nothing hides them any more.

#include <cstdint>
#include <functional>
#include <vector>

#include "chart/model/chart_handle.h"

// The hidden bit of the line's references.
inline constexpr ChElementRef kChRefHidden = 0x40;

// Every reference of the line whose edge `which` selects gets the hidden bit
// set (hidden) or cleared; the line is rewritten once when anything changed.
// 1 rewritten, 0 unchanged, or the code of ch_EditLine (negated) on failure.
int SetEdgesHiddenInLine(ChTopology* topology, std::int32_t line, const std::function<bool(std::int32_t)>& which,
                         bool hidden);

// Merges the two edges at each live node where nothing forbids it
// (ch_MergeEdgesAtNode); the number of merges.
int MergeEdgesAtNodes(_chart_* chart, const std::vector<std::int32_t>& nodes);

// Merges the line's edges at its inner nodes, again and again, until no
// merge is left; the number of merges.
int MergeLinePieces(_chart_* chart, std::int32_t line);
