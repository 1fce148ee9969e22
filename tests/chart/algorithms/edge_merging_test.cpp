#include "chart/algorithms/edge_merging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

using Points = std::vector<_xy_>;
using Refs = std::vector<ChElementRef>;

ChElementRef fwd(std::int32_t e) { return chMakeRef(e, 0); }
ChElementRef rev(std::int32_t e) { return chMakeRef(e, kChRefReversed); }

class MergeTest : public chart::test::AlgorithmFixture {};

TEST_F(MergeTest, TwoEdgesOfALineBecomeOneAtTheirNode) {
  const std::int32_t n1 = makeNode({0, 0}), n2 = makeNode({10, 0}), n3 = makeNode({20, 5});
  const std::int32_t a = makeEdge(n1, n2, {{5, 1}}), b = makeEdge(n2, n3, {{15, 3}});
  const std::int32_t l = makeLine({fwd(a), fwd(b)});
  EXPECT_EQ(ch_MergeEdgesAtNode(chart, n2), CH_OK);
  EXPECT_EQ(vertices(a), (Points{{0, 0}, {5, 1}, {10, 0}, {15, 3}, {20, 5}}));
  EXPECT_EQ(t().edges.records[a].endNode, n3);
  EXPECT_FALSE(live(kChKindEdge, b));
  EXPECT_FALSE(live(kChKindNode, n2));
  EXPECT_EQ(lineRefs(l), Refs{fwd(a)});
}

TEST_F(MergeTest, MergingTurnsTheRemovedRunAsNeeded) {
  struct Case {
    const char* name;
    bool keptBeginsAtNode, removedBeginsAtNode;
    Points expected;
  } cases[] = {
      {"kept ends, removed begins", false, true, {{0, 0}, {5, 1}, {10, 0}, {15, 3}, {20, 0}}},
      {"kept ends, removed ends", false, false, {{0, 0}, {5, 1}, {10, 0}, {15, 3}, {20, 0}}},
      {"kept begins, removed begins", true, true, {{20, 0}, {15, 3}, {10, 0}, {5, 1}, {0, 0}}},
      {"kept begins, removed ends", true, false, {{20, 0}, {15, 3}, {10, 0}, {5, 1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    const std::int32_t left = makeNode({0, 0}), node = makeNode({10, 0}), right = makeNode({20, 0});
    const std::int32_t kept = c.keptBeginsAtNode ? makeEdge(node, left, {{5, 1}}) : makeEdge(left, node, {{5, 1}});
    const std::int32_t removed =
        c.removedBeginsAtNode ? makeEdge(node, right, {{15, 3}}) : makeEdge(right, node, {{15, 3}});
    ASSERT_EQ(ch_MergeTwoEdges(chart, node, kept, removed), CH_OK) << c.name;
    EXPECT_EQ(vertices(kept), c.expected) << c.name;
  }
  const std::int32_t far = makeNode({99, 99});
  const std::int32_t x = makeEdge(makeNode({0, 50}), far), y = makeEdge(makeNode({10, 50}), makeNode({20, 50}));
  EXPECT_EQ(ch_MergeTwoEdges(chart, far, x, y), CH_BAD_TABLES);
}

TEST_F(MergeTest, NodesThatMayNotBeMerged) {
  const std::int32_t hub = makeNode({0, 0});
  const std::int32_t e1 = makeEdge(hub, makeNode({10, 0})), e2 = makeEdge(hub, makeNode({0, 10}));
  makeEdge(hub, makeNode({-10, 0}));
  makeLine({fwd(e1), fwd(e2)});
  EXPECT_EQ(ch_MergeEdgesAtNode(chart, hub), CH_IN_USE);  // three edges

  const std::int32_t loopNode = makeNode({50, 0});
  makeEdge(loopNode, loopNode, {{60, 0}, {60, 10}});
  EXPECT_EQ(ch_MergeEdgesAtNode(chart, loopNode), CH_IN_USE);  // one closed edge

  const std::int32_t mid = makeNode({110, 0});
  const std::int32_t f1 = makeEdge(makeNode({100, 0}), mid), f2 = makeEdge(mid, makeNode({120, 0}));
  makeLine({fwd(f1), fwd(f2)});
  featureOn(chart::test::kContour, chMakeRef(f1, kChKindEdge));
  EXPECT_EQ(ch_MergeEdgesAtNode(chart, mid), CH_IN_USE);  // a feature on an edge

  const std::int32_t ringNode = makeNode({410, 0});
  const std::int32_t r1 = makeEdge(makeNode({400, 0}), ringNode), r2 = makeEdge(ringNode, makeNode({420, 0}));
  makeLine({fwd(r1), fwd(r2)});
  makeArea({chMakeRef(r1, kChKindEdge)});
  EXPECT_EQ(ch_MergeEdgesAtNode(chart, ringNode), CH_IN_USE);  // an area among the containers
}

TEST_F(MergeTest, EqualEdgesCollapseWithDirectionsFlipped) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({20, 0});
  const std::int32_t forwards = makeEdge(a, b, {{10, 5}}), backwards = makeEdge(b, a, {{10, 5}});
  const std::int32_t l1 = makeLine({fwd(forwards)}), l2 = makeLine({fwd(backwards)});
  ASSERT_EQ(ch_MergeEqualEdges(chart, 0, 0), CH_OK);
  EXPECT_NE(live(kChKindEdge, forwards), live(kChKindEdge, backwards));
  const std::int32_t kept = live(kChKindEdge, forwards) ? forwards : backwards;
  EXPECT_EQ(lineRefs(l1), Refs{chMakeRef(kept, kept == forwards ? 0 : kChRefReversed)});
  EXPECT_EQ(lineRefs(l2), Refs{chMakeRef(kept, kept == backwards ? 0 : kChRefReversed)});
}

// Three edges over the same points (one walked the other way) and one over
// other points: the first of the equal edges in the merge's order (the last
// made) stays and every line names it in its own direction; the other edge
// is not touched.
TEST_F(MergeTest, EqualEdgesKeepTheFirstOfTheirKind) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({20, 0});
  const std::int32_t first = makeEdge(a, b, {{10, 5}}), back = makeEdge(b, a, {{10, 5}});
  const std::int32_t again = makeEdge(a, b, {{10, 5}}), other = makeEdge(a, b, {{10, -5}});
  const std::int32_t l1 = makeLine({fwd(first)}), l2 = makeLine({fwd(back)});
  const std::int32_t l3 = makeLine({fwd(again)}), l4 = makeLine({fwd(other)});
  ASSERT_EQ(ch_MergeEqualEdges(chart, 0, 0), CH_OK);
  for (const std::int32_t edge : {first, back, again}) EXPECT_EQ(live(kChKindEdge, edge), edge == again) << edge;
  EXPECT_TRUE(live(kChKindEdge, other));
  const ChElementRef along = fwd(again), against = chMakeRef(again, kChRefReversed);
  EXPECT_EQ(lineRefs(l1), Refs{along});
  EXPECT_EQ(lineRefs(l2), Refs{against});
  EXPECT_EQ(lineRefs(l3), Refs{along});
  EXPECT_EQ(lineRefs(l4), Refs{fwd(other)});
}

// The same on four threads over many groups (the runs' digests and their
// sort in slices): in each group the last made of the equal edges stays.
TEST_F(MergeTest, OnFourThreadsEqualEdgesKeepTheFirstOfTheirKind) {
  struct Group {
    std::int32_t first, back, again, other, l1, l2, l3, l4;
  };
  std::vector<Group> groups;
  for (std::int32_t g = 0; g < 2000; ++g) {
    const std::int32_t x = (g % 50) * 100, y = (g / 50) * 100;
    const std::int32_t a = makeNode({x, y}), b = makeNode({x + 20, y});
    Group k{};
    k.first = makeEdge(a, b, {{x + 10, y + 5}});
    k.back = makeEdge(b, a, {{x + 10, y + 5}});
    k.again = makeEdge(a, b, {{x + 10, y + 5}});
    k.other = makeEdge(a, b, {{x + 10, y - 5}});
    k.l1 = makeLine({fwd(k.first)});
    k.l2 = makeLine({fwd(k.back)});
    k.l3 = makeLine({fwd(k.again)});
    k.l4 = makeLine({fwd(k.other)});
    groups.push_back(k);
  }
  ASSERT_EQ(ch_MergeEqualEdges(chart, 0, 0, 4), CH_OK);
  for (const Group& k : groups) {
    for (const std::int32_t edge : {k.first, k.back, k.again}) EXPECT_EQ(live(kChKindEdge, edge), edge == k.again);
    EXPECT_TRUE(live(kChKindEdge, k.other));
    EXPECT_EQ(lineRefs(k.l1), Refs{fwd(k.again)});
    EXPECT_EQ(lineRefs(k.l2), Refs{chMakeRef(k.again, kChRefReversed)});
    EXPECT_EQ(lineRefs(k.l3), Refs{fwd(k.again)});
    EXPECT_EQ(lineRefs(k.l4), Refs{fwd(k.other)});
  }
}

// A paper-chart dictionary whose mark attribute 1651 has the given stored type.
std::string paperChartDictionary(int markType) {
  std::string text = "int4 version 1650;\nstring title \"paper\";\n";
  text.append("idcode ListOfAllObjects { PCLINE };\nidcode ListOfAllAttributes { PCMARK };\n");
  text.append("PCLINE { uint2 dx90code 1652; string geo; }\n");
  text.append("PCMARK { uint2 dx90code 1651; byte type ").append(std::to_string(markType)).append("; }\n");
  return text;
}

TEST_F(MergeTest, OnlyAFourByteMarkOfFourProtectsAnEdge) {
  struct Case {
    int markType;
    std::vector<std::uint8_t> value;
    int protectedEdge;
  };
  const Case cases[] = {
      {-6, {4, 0, 0, 0}, 1},  // the 32-bit mark
      {-6, {5, 0, 0, 0}, 0},
      {-4, {4}, 0},  // a one-byte value is no 32-bit mark; nothing after it may be read
      {-5, {4, 0}, 0},
  };
  std::vector<DictHandle*> opened;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markType);
    DictHandle* paper = chart::test::openDictionaryText(paperChartDictionary(c.markType).c_str(), "paper");
    ASSERT_NE(paper, nullptr);
    opened.push_back(paper);
    const std::int32_t e = makeEdge(makeNode({0, 0}), makeNode({10, 0}));
    const std::int32_t row = featureOn(1652, chMakeRef(makeLine({fwd(e)}), kChKindLine), paper);
    ASSERT_EQ(ch_EditSetAttr(at(row), 1651, c.value.data(), paper, table, kChSetReplace), 0);
    EXPECT_EQ(ch_EdgeHasProtectedFeature(chart, e, nullptr), c.protectedEdge);
  }
  for (DictHandle* paper : opened) Dict_Close(paper);
}

// A dictionary of version 3 with two line classes: 40 is protected, 41 is not.
const char* const kLineClasses = R"(
int4 version 3;
string title "lines";
idcode ListOfAllObjects { KEEPDR FREEDR };
idcode ListOfAllAttributes { OBJNAM };
KEEPDR { uint2 dx90code 40; string geo; }
FREEDR { uint2 dx90code 41; string geo; }
OBJNAM { uint2 dx90code 116; byte type 8; }
)";

class JoinTest : public MergeTest {
 protected:
  void SetUp() override { lines = chart::test::openDictionaryText(kLineClasses, "lines"); }
  void TearDown() override { Dict_Close(lines); }

  // Features of the class on lines of one edge each, all starting at one node.
  std::vector<std::int32_t> starFeatures(std::uint16_t classCode, int count) {
    const std::int32_t centre = makeNode({0, 0});
    const Points ends = {{-10, 0}, {10, 0}, {0, 10}};
    std::vector<std::int32_t> rows;
    for (int i = 0; i < count; ++i) {
      const std::int32_t e = makeEdge(centre, makeNode(ends[static_cast<std::size_t>(i)]));
      rows.push_back(featureOn(classCode, chMakeRef(makeLine({fwd(e)}), kChKindLine), lines));
    }
    return rows;
  }
  Refs geometryLine(std::int32_t row) { return lineRefs(chRefIndex(at(row)->geomRef)); }

  DictHandle* lines = nullptr;
};

TEST_F(JoinTest, ProtectedClassesAreNotTurnedRound) {
  const std::vector<std::int32_t> rows = starFeatures(40, 2);
  ASSERT_EQ(ch_MergeEqualEdges(chart, 0, 0), CH_OK);
  EXPECT_TRUE(featureLive(rows[0]) && featureLive(rows[1]));
}

TEST_F(JoinTest, FeaturesStartingAtOneNodeJoinTheOtherReversedInFront) {
  const std::vector<std::int32_t> rows = starFeatures(41, 2);
  const std::int32_t e1 = chRefIndex(geometryLine(rows[0])[0]), e2 = chRefIndex(geometryLine(rows[1])[0]);
  ASSERT_EQ(ch_MergeEqualEdges(chart, 0, 0), CH_OK);
  ASSERT_TRUE(featureLive(rows[0]));
  EXPECT_FALSE(featureLive(rows[1]));
  EXPECT_EQ(geometryLine(rows[0]), (Refs{rev(e2), fwd(e1)}));
}

TEST_F(JoinTest, FixedDirectionsAndCrowdedNodesStayApart) {
  const std::vector<std::int32_t> fixed = starFeatures(41, 2);
  ASSERT_EQ(ch_MergeEqualEdges(chart, 1, 0), CH_OK);
  EXPECT_TRUE(featureLive(fixed[0]) && featureLive(fixed[1]));
}

TEST_F(JoinTest, ThreeEqualFeaturesAtANodeAreNotJoined) {
  const std::vector<std::int32_t> rows = starFeatures(41, 3);
  ASSERT_EQ(ch_MergeEqualEdges(chart, 0, 0), CH_OK);
  for (const std::int32_t row : rows) EXPECT_TRUE(featureLive(row));
  EXPECT_EQ(ch_SameElementList(nullptr, 0, 0, nullptr), 0);
}

TEST_F(JoinTest, ContinuingFeaturesAndTidying) {
  // Two features end to end: the second continues the first.
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0}), c = makeNode({20, 0});
  const std::int32_t e1 = makeEdge(a, b), e2 = makeEdge(b, c);
  const std::int32_t first = featureOn(41, chMakeRef(makeLine({fwd(e1)}), kChKindLine), lines);
  const std::int32_t second = featureOn(41, chMakeRef(makeLine({fwd(e2)}), kChKindLine), lines);
  EXPECT_EQ(ch_FindContinuingFeature(chart, at(first), b, e1, nullptr), static_cast<std::uint32_t>(second) << 8 | 1);
  EXPECT_EQ(ch_FindContinuingFeature(chart, at(second), b, e2, nullptr), static_cast<std::uint32_t>(first) << 8 | 2);
  ASSERT_EQ(ch_MergeEqualEdges(chart, 1, 1), CH_OK);
  ASSERT_TRUE(featureLive(first));
  EXPECT_FALSE(featureLive(second));
  // Tidying merged the two edges at b: one edge from a to c.
  const Refs joined = geometryLine(first);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(vertices(chRefIndex(joined[0])), (Points{{0, 0}, {10, 0}, {20, 0}}));
  EXPECT_FALSE(live(kChKindNode, b));
}

TEST_F(JoinTest, AStreetOfManyPiecesAndARingBecomeOneFeatureEach) {
  // Five pieces end to end, made out of order: the first row made gathers
  // the others at both of its ends.
  std::vector<std::int32_t> nodes;
  for (int i = 0; i <= 5; ++i) nodes.push_back(makeNode({i * 10, 0}));
  std::vector<std::int32_t> edges;
  for (int i = 0; i < 5; ++i) edges.push_back(makeEdge(nodes[static_cast<std::size_t>(i)], nodes[static_cast<std::size_t>(i) + 1]));
  std::vector<std::int32_t> rows(5);
  for (const int piece : {2, 0, 4, 1, 3})
    rows[static_cast<std::size_t>(piece)] =
        featureOn(41, chMakeRef(makeLine({fwd(edges[static_cast<std::size_t>(piece)])}), kChKindLine), lines);
  // A ring of four pieces closes on itself and stops there.
  const Points corners = {{0, 100}, {10, 100}, {10, 110}, {0, 110}};
  std::vector<std::int32_t> ringNodes, ringRows;
  for (const _xy_& p : corners) ringNodes.push_back(makeNode(p));
  Refs ring;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::int32_t e = makeEdge(ringNodes[i], ringNodes[(i + 1) % 4]);
    ring.push_back(fwd(e));
    ringRows.push_back(featureOn(41, chMakeRef(makeLine({fwd(e)}), kChKindLine), lines));
  }
  ASSERT_EQ(ch_MergeEqualEdges(chart, 1, 0), CH_OK);
  ASSERT_TRUE(featureLive(rows[2]));
  for (const int piece : {0, 1, 3, 4}) EXPECT_FALSE(featureLive(rows[static_cast<std::size_t>(piece)]));
  Refs street;
  for (const std::int32_t e : edges) street.push_back(fwd(e));
  EXPECT_EQ(geometryLine(rows[2]), street);
  ASSERT_TRUE(featureLive(ringRows[0]));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(featureLive(ringRows[i]));
  // Joined at its start first, round to where it began.
  EXPECT_EQ(geometryLine(ringRows[0]), (Refs{ring[1], ring[2], ring[3], ring[0]}));
}

// The features that cannot join are found ahead on four threads: streets
// of five pieces (made out of order, each street named on its own) still
// become one feature each, gathered by the piece made first wherever it
// lies, and lone pieces of a name met nowhere else stay.
// More rows than one thread's share.
TEST_F(JoinTest, OnFourThreadsStreetsStillBecomeOneFeatureEach) {
  constexpr int kStreets = 400, kPieces = 5;
  struct Street {
    std::vector<std::int32_t> edges, rows;
    int head = 0;
    std::int32_t lone = 0;
  };
  std::vector<Street> streets(kStreets);
  for (int s = 0; s < kStreets; ++s) {
    const std::int32_t y = s * 100;
    std::vector<std::int32_t> nodes;
    for (int i = 0; i <= kPieces; ++i) nodes.push_back(makeNode({i * 10, y}));
    Street& street = streets[static_cast<std::size_t>(s)];
    for (int i = 0; i < kPieces; ++i)
      street.edges.push_back(makeEdge(nodes[static_cast<std::size_t>(i)], nodes[static_cast<std::size_t>(i) + 1]));
    street.rows.resize(kPieces);
    const std::string name = "street " + std::to_string(s);
    // The first piece made gathers the others: one in the middle, or one
    // at either end (whose only neighbour lies at its other end).
    static const int kOrders[3][kPieces] = {{3, 1, 4, 0, 2}, {0, 2, 4, 1, 3}, {4, 1, 0, 2, 3}};
    const int* order = kOrders[s % 3];
    street.head = order[0];
    for (const int piece : std::vector<int>(order, order + kPieces)) {
      const std::int32_t row =
          featureOn(41, chMakeRef(makeLine({fwd(street.edges[static_cast<std::size_t>(piece)])}), kChKindLine), lines);
      ASSERT_EQ(ch_EditSetAttr(at(row), 116, name.c_str(), lines, table, kChSetReplace), 0);
      street.rows[static_cast<std::size_t>(piece)] = row;
    }
    // A piece of another name beyond the street's end.
    const std::int32_t far = makeNode({kPieces * 10 + 10, y});
    street.lone = featureOn(41, chMakeRef(makeLine({fwd(makeEdge(nodes.back(), far))}), kChKindLine), lines);
    ASSERT_EQ(ch_EditSetAttr(at(street.lone), 116, "lone", lines, table, kChSetReplace), 0);
  }
  ASSERT_EQ(ch_MergeEqualEdges(chart, 1, 0, 4), CH_OK);
  for (const Street& street : streets) {
    const std::int32_t head = street.rows[static_cast<std::size_t>(street.head)];
    ASSERT_TRUE(featureLive(head));
    for (const std::int32_t row : street.rows) EXPECT_EQ(featureLive(row), row == head);
    Refs whole;
    for (const std::int32_t e : street.edges) whole.push_back(fwd(e));
    EXPECT_EQ(geometryLine(head), whole);
    EXPECT_TRUE(featureLive(street.lone));
  }
}

}  // namespace
