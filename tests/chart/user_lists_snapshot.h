#pragma once

// Every user list of a chart's elements and the state of its problem points,
// for tests that show two ways of making the lists agree.

#include <cstdint>
#include <vector>

#include "chart/model/element_tables.h"

namespace chart_test {

// Every user list (nodes' edges and features, edges' and lines' containers
// and features, areas' features, in slot order), then whether each edge and
// line problem point from 1 up to the tables' capacity is unset.
inline std::vector<std::vector<std::uint32_t>> UserListsSnapshot(const ChElementTables& tables) {
  using Rows = std::vector<std::uint32_t>;
  std::vector<Rows> all;
  const auto add = [&all](std::int32_t count, const std::uint32_t* list) {
    all.push_back(list ? Rows(list, list + count) : Rows{});
  };
  const auto addBoth = [&add](const ChCrossRef* refs, std::int32_t count) {
    for (std::int32_t i = 1; i < count; ++i) {
      add(refs[i].elementUserCount, refs[i].elementUsers);
      add(refs[i].featureUserCount, refs[i].featureUsers);
    }
  };
  addBoth(tables.nodes.crossRefs, tables.nodes.count);
  addBoth(tables.edges.crossRefs, tables.edges.count);
  addBoth(tables.lines.crossRefs, tables.lines.count);
  for (std::int32_t i = 1; i < tables.areas.count; ++i)
    add(tables.areas.crossRefs[i].featureUserCount, tables.areas.crossRefs[i].featureUsers);
  Rows unset;
  for (std::int32_t i = 1; i < tables.edges.capacity; ++i)
    unset.push_back(tables.edges.problemPoints && tables.edges.problemPoints[i] == kChNullPoint);
  for (std::int32_t i = 1; i < tables.lines.capacity; ++i)
    unset.push_back(tables.lines.problemPoints && tables.lines.problemPoints[i] == kChNullPoint);
  all.push_back(unset);
  return all;
}

}  // namespace chart_test
