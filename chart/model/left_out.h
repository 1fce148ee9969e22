#pragma once
// What a chart's copy may leave empty: feature rows its user deletes before
// anything reads them, and the elements only those rows reach. A copy made
// with them (Load_DuplicateChartLeavingOut) keeps every such row and element
// live in its slot, with its records, flags, box and user lists, but without
// its vertices, references, attribute list or its own user lists: the slots
// stay taken for every search for a free one, and the deletions that follow
// (the rows, then the unused elements) leave the tables exactly as after a
// whole copy, at the cost of records alone.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"

namespace chart::model {

struct LeftOut {
  std::vector<std::uint8_t> rows, nodes, edges, lines, areas;  // by row or slot: 1 left out
  std::vector<std::uint8_t> blocks;  // attribute blocks only left-out rows use
  bool empty() const { return rows.empty(); }
  // Whether set (one of the above) names index.
  static bool has(const std::vector<std::uint8_t>& set, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < set.size() && set[static_cast<std::size_t>(i)] != 0;
  }
  bool row(std::int32_t r) const { return has(rows, r); }
  bool node(std::int32_t i) const { return has(nodes, i); }
  bool edge(std::int32_t i) const { return has(edges, i); }
  bool line(std::int32_t i) const { return has(lines, i); }
  bool area(std::int32_t i) const { return has(areas, i); }
  bool block(std::int32_t i) const { return has(blocks, i); }
};

// The rows given (live ones), the live elements they reach whose users (by
// the chart's user lists) are all left out, and the attribute blocks only
// they use. The work goes with the rows given, not with the chart, but for
// one pass over the rows' blocks. Empty when there is nothing to leave out,
// when the chart has no user lists, or when an element left out is an edge
// longer than longestEdge vertices: a walk over every edge (a cut's
// long-edge split) would still find that one and work on it.
LeftOut leftOutWith(const _chart_& chart, const std::vector<std::int32_t>& rows, std::int32_t longestEdge);

}  // namespace chart::model
