// Hiding parts of a line and joining its pieces back.

#include "chart/algorithms/line_masking.h"

#include <gtest/gtest.h>

#include "chart/model/feature_table.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

class LineMasking : public chart::test::AlgorithmFixture {
 protected:
  // A line of three pieces (0,0)-(1000,0)-(2000,0)-(3000,0) carried by a feature.
  void SetUp() override {
    AlgorithmFixture::SetUp();
    nodes = {makeNode({0, 0}), makeNode({1000, 0}), makeNode({2000, 0}), makeNode({3000, 0})};
    // Neighbouring edges share a node, so nodes[1] and nodes[2] are the two places where pieces
    // can be joined.
    for (int i = 0; i < 3; ++i) edges.push_back(makeEdge(nodes[i], nodes[i + 1]));
    // References stand in edge order, so refs[i] in the tests is the reference to edges[i].
    line = makeLine({chMakeRef(edges[0], 0), chMakeRef(edges[1], 0), chMakeRef(edges[2], 0)});
    featureOn(chart::test::kLand, chMakeRef(line, kChKindLine));
  }
  std::vector<std::int32_t> nodes, edges;
  std::int32_t line = 0;
};

TEST_F(LineMasking, OnlyTheChosenReferencesChangeAndAnUnchangedLineIsNotRewritten) {
  EXPECT_EQ(SetEdgesHiddenInLine(topo(), line, [&](std::int32_t e) { return e == edges[1]; }, true), 1);
  Refs refs = lineRefs(line);
  EXPECT_EQ(refs[0] & kChRefHidden, 0u);
  EXPECT_EQ(refs[1] & kChRefHidden, kChRefHidden);
  EXPECT_EQ(refs[2] & kChRefHidden, 0u);
  // Repeating the request finds the flag already set, so the expected result is 0 although
  // edges[1] still matches.
  EXPECT_EQ(SetEdgesHiddenInLine(topo(), line, [&](std::int32_t e) { return e == edges[1]; }, true), 0);
  // The predicate accepts all three edges, but just the middle reference is still hidden, hence 1.
  EXPECT_EQ(SetEdgesHiddenInLine(topo(), line, [](std::int32_t) { return true; }, false), 1);
  for (ChElementRef r : lineRefs(line)) EXPECT_EQ(r & kChRefHidden, 0u);
  EXPECT_EQ(SetEdgesHiddenInLine(topo(), 0, [](std::int32_t) { return true; }, true), 0);
}

TEST_F(LineMasking, PiecesJoinBackUnlessAPieceIsHidden) {
  ASSERT_EQ(SetEdgesHiddenInLine(topo(), line, [&](std::int32_t e) { return e == edges[2]; }, true), 1);
  // Edges 0 and 1 join at nodes[1], taking the line from three references to two.
  EXPECT_EQ(MergeLinePieces(chart, line), 1);  // the hidden piece keeps its own edge
  EXPECT_EQ(lineRefs(line).size(), 2u);
  // Unhiding the last piece comes first, since its flag kept it from joining at nodes[2].
  ASSERT_EQ(SetEdgesHiddenInLine(topo(), line, [](std::int32_t) { return true; }, false), 1);
  // The entries 0 and 99999 must add nothing to the count; the one join is at nodes[2].
  EXPECT_EQ(MergeEdgesAtNodes(chart, {nodes[2], 0, 99999}), 1);
  ASSERT_EQ(lineRefs(line).size(), 1u);
  EXPECT_EQ(vertices(chRefIndex(lineRefs(line)[0])).back().x, 3000);
}

}  // namespace
