#pragma once

// Every user list of a chart's elements and the state of its problem points,
// for tests that show two ways of making the lists agree.

#include <cstdint>
#include <vector>

#include "chart/model/detail/feature_rows.h"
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

// The tables' counts and modifications, then every node, edge, line and area
// record (flags, ends, box, points or references), in slot order: with
// UserListsSnapshot, what two ways of editing a chart must agree on.
inline std::vector<std::vector<std::int64_t>> RecordsSnapshot(const ChElementTables& tables) {
  using Row = std::vector<std::int64_t>;
  std::vector<Row> all;
  all.push_back({tables.nodes.count, tables.nodes.live, tables.edges.count, tables.edges.live, tables.lines.count,
                 tables.lines.live, static_cast<std::int64_t>(tables.modifications)});
  const auto boxOf = [](Row& row, const ChExtent& box) {
    row.insert(row.end(), {box.xmin, box.ymin, box.xmax, box.ymax});
  };
  for (std::int32_t i = 1; i < tables.nodes.count; ++i) {
    const ChNodeRecord& node = tables.nodes.records[i];
    all.push_back({node.flags, node.x, node.y});
  }
  for (std::int32_t i = 1; i < tables.edges.count; ++i) {
    const ChEdgeRecord& edge = tables.edges.records[i];
    Row row{edge.flags, edge.beginNode, edge.endNode};
    boxOf(row, edge.box);
    for (std::int32_t k = 0; k < edge.vertexCount; ++k) row.insert(row.end(), {edge.vertices[k].x, edge.vertices[k].y});
    all.push_back(row);
  }
  for (std::int32_t i = 1; i < tables.lines.count; ++i) {
    const ChLineRecord& line = tables.lines.records[i];
    Row row{line.flags};
    boxOf(row, line.box);
    row.insert(row.end(), line.refs, line.refs + line.refCount);
    all.push_back(row);
  }
  for (std::int32_t i = 1; i < tables.areas.count; ++i) {
    const ChAreaRecord& area = tables.areas.records[i];
    Row row{area.flags};
    row.insert(row.end(), area.refs, area.refs + area.refCount);
    all.push_back(row);
  }
  return all;
}

}  // namespace chart_test
