// The elements a record's pointers name, found for all pointers in one walk,
// are those the walk per name finds: the lowest live node, 2D edge and 3D
// edge of each name, with names given twice, elements dead since, a point
// set named as a node, and pointers to nothing.

#include "chart/model/detail/element_rows.h"
#include "chart/updates/detail/update_targets.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/element_ids.h"
#include "tests/chart/topology_builder.h"

namespace {

namespace target = chart::updates::detail;

void giveName(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t rcnm, std::uint32_t rcid) {
  std::uint8_t id[kChElementIdSize] = {rcnm};
  for (int i = 0; i < 4; ++i) id[1 + i] = static_cast<std::uint8_t>(rcid >> (8 * i));
  ASSERT_EQ(ch_SetElementId(topology, kind, index, id), CH_OK);
}

TEST(UpdateTargets, PointersFoundTogetherAsOneByOne) {
  chart::test::TopologyBuilder builder;
  ChTopology* topology = builder.get();
  std::vector<std::int32_t> nodes;
  for (std::int32_t i = 0; i < 6; ++i) nodes.push_back(builder.node(i * 10, 0));
  giveName(topology, kChKindNode, nodes[0], 120, 1);
  giveName(topology, kChKindNode, nodes[1], 120, 2);
  giveName(topology, kChKindNode, nodes[2], 120, 2);  // the same name again: the lower one counts
  giveName(topology, kChKindNode, nodes[3], 120, 3);
  giveName(topology, kChKindNode, nodes[4], 110, 65);  // number 1 + 64: the same low bits as node 1
  giveName(topology, kChKindNode, nodes[5], 120, 4);
  builder.killNode(nodes[3]);
  const std::int32_t edge = builder.edge({{0, 0}, {10, 0}}, nodes[0], nodes[1]);
  const std::int32_t again = builder.edge({{10, 0}, {20, 0}}, nodes[1], nodes[2]);
  const std::int32_t pointSet = builder.edge({{5, 5}}, 0, 0, kChEdge3D);
  const std::int32_t pointSetNamedAsNode = builder.edge({{6, 6}}, 0, 0, kChEdge3D);
  giveName(topology, kChKindEdge, edge, 130, 7);
  giveName(topology, kChKindEdge, again, 130, 7);
  giveName(topology, kChKindEdge, pointSet, 110, 8);
  giveName(topology, kChKindEdge, pointSetNamedAsNode, 120, 4);

  const std::vector<ChRecordName> names = {{120, 1}, {120, 2}, {120, 3}, {110, 65}, {110, 1}, {120, 4},
                                           {130, 7}, {110, 8}, {130, 9}, {120, 2}, {130, 7}};
  std::vector<ChUpdatePointer> pointers;
  for (const ChRecordName& name : names) {
    ChUpdatePointer pointer{};
    pointer.name = name;
    pointers.push_back(pointer);
  }
  const std::vector<target::NamedElements> found = target::findNamedElements(topology, pointers.data(), pointers.size());
  ASSERT_EQ(found.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "name " << int{names[i].kind} << "/" << names[i].number);
    EXPECT_EQ(found[i].node, target::findNamedNode(topology, names[i]));
    EXPECT_EQ(found[i].edge, target::findNamedEdge(topology, names[i], false));
    EXPECT_EQ(found[i].pointSet, target::findNamedEdge(topology, names[i], true));
  }
  // The walk per name finds what the names were given to.
  EXPECT_EQ(found[1].node, nodes[1]);
  EXPECT_EQ(found[2].node, 0);  // dead
  EXPECT_EQ(found[5].node, nodes[5]);
  EXPECT_EQ(found[5].pointSet, pointSetNamedAsNode);
  EXPECT_EQ(found[6].edge, edge);
  EXPECT_EQ(found[7].pointSet, pointSet);
  EXPECT_EQ(found[8].edge, 0);
}

}  // namespace
