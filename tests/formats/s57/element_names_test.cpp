// The loader's name index answers every lookup as the engine's walk does:
// the lowest live element matching in the compared bytes, with repeated
// names, dead and renamed elements, and 3D edges in the edge table.

#include "chart/model/detail/element_rows.h"
#include "formats/s57/element_names.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"

namespace {

using Identifier = std::array<std::uint8_t, kChElementIdSize>;

Identifier identifier(std::uint8_t rcnm, std::uint32_t rcid, std::uint8_t version = 1) {
  Identifier id{};
  id[0] = rcnm;
  for (int i = 0; i < 4; ++i) id[1 + i] = static_cast<std::uint8_t>(rcid >> (8 * i));
  id[5] = version;
  id[7] = 1;
  return id;
}

std::int32_t engineFind(const ChTopology* topology, std::uint32_t table, const Identifier& id, std::size_t bytes) {
  const ChIdAttrRecord* record = table == kChKindNode ? ch_FindNodeIdRecord(topology, id.data(), bytes)
                                                      : ch_FindEdgeIdRecord(topology, id.data(), bytes);
  if (!record) return 0;
  return static_cast<std::int32_t>(record - (table == kChKindNode ? topology->tables->nodes.idAttrs
                                                                  : topology->tables->edges.idAttrs));
}

TEST(S57ElementNames, AnswersAsTheEnginesWalk) {
  ChTopology topology{};
  ASSERT_EQ(ch_InitEmptyTopology(&topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
  // Nodes present before the index is made, and one named twice.
  std::vector<std::int32_t> nodes;
  for (std::uint32_t n = 0; n < 6; ++n) {
    std::int32_t index = 0;
    ASSERT_EQ(ch_CreateConnectedNode(&topology, &index, _xy_{static_cast<std::int32_t>(n), 0}), 0);
    nodes.push_back(index);
  }
  for (std::uint32_t n = 0; n < 5; ++n) {
    ASSERT_EQ(ch_SetElementId(&topology, kChKindNode, nodes[n], identifier(120, 100 + n).data()), 0);
  }
  ASSERT_EQ(ch_SetElementId(&topology, kChKindNode, nodes[5], identifier(120, 102, 2).data()), 0);
  formats::s57::ElementNames names(&topology);

  // Made and named while loading: an edge, a 3D edge with a node name, a
  // node named as an earlier one in all ten bytes.
  auto name = [&](std::uint32_t kind, std::int32_t index, const Identifier& id) {
    ASSERT_EQ(ch_SetElementId(&topology, kind, index, id.data()), 0);
    names.named(kind == kChKindNode ? kChKindNode : kChKindEdge, index);
  };
  std::int32_t edge = 0;
  ASSERT_EQ(ch_CreateEdge(&topology, &edge, nodes[0], nodes[1], 0, nullptr, nullptr), 0);
  name(kChKindEdge, edge, identifier(130, 7));
  const _xy_ soundings[2] = {{1, 1}, {2, 2}};
  const std::int32_t depths[2] = {10, 20};
  std::int32_t pointSet = 0;
  ASSERT_EQ(ch_CreateEdge3D(&topology, &pointSet, 2, soundings, depths), 0);
  name(kChKind3DEdge, pointSet, identifier(110, 100));
  std::int32_t late = 0;
  ASSERT_EQ(ch_CreateNode(&topology, &late, _xy_{9, 9}), 0);
  name(kChKindNode, late, identifier(120, 103));

  // A dead element and a renamed one answer no more to their old names.
  ASSERT_EQ(ch_DeleteNode(&topology, nodes[4]), 0);
  name(kChKindNode, nodes[3], identifier(120, 900));

  const Identifier queries[] = {identifier(120, 100), identifier(120, 102), identifier(120, 102, 2),
                                identifier(120, 103), identifier(120, 104), identifier(120, 900),
                                identifier(130, 7),   identifier(130, 8),   identifier(110, 100),
                                identifier(120, 101, 9)};
  for (const Identifier& id : queries) {
    for (std::uint32_t table : {kChKindNode, kChKindEdge}) {
      for (std::size_t bytes : {std::size_t{5}, kChElementIdSize}) {
        SCOPED_TRACE(::testing::Message() << int{id[0]} << "-" << int{id[1]} << " v" << int{id[5]} << " table " << table
                                          << " bytes " << bytes);
        EXPECT_EQ(names.find(table, id.data(), bytes), engineFind(&topology, table, id, bytes));
      }
    }
  }
  // The answers that show the rules: the lowest of a repeated name, the
  // whole identifier telling them apart, a 3D edge found in the edge table.
  EXPECT_EQ(names.find(kChKindNode, identifier(120, 102).data(), 5), nodes[2]);
  EXPECT_EQ(names.find(kChKindNode, identifier(120, 102, 2).data(), kChElementIdSize), nodes[5]);
  EXPECT_EQ(names.find(kChKindEdge, identifier(110, 100).data(), 5), pointSet);
  EXPECT_EQ(names.find(kChKindNode, identifier(120, 104).data(), 5), 0);
  EXPECT_EQ(names.find(kChKindNode, identifier(120, 103).data(), 5), late);
  ch_FreeTopology(&topology);
}

}  // namespace
