/*
 * Tests the helpers for sorting integers and for handling lists of edge references, where each
 * reference packs an index with flag bits. The first tests feed plain arrays to the comparison,
 * the sort, the reversal and the two list comparisons. The later ones build an area with an outer
 * ring and a hole and expand it into edge references, which must come out in a fixed winding
 * whatever way the rings were drawn. Expanded lists are either written to a buffer the caller
 * passes or allocated on the process heap for the caller to free.
 */
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edge_ref_lists.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "support/tool/tool_heap.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Refs = std::vector<ChElementRef>;

// CompareInt32 takes pointers, as qsort wants, so this wrapper lets the cases pass plain values.
int compare(std::int32_t a, std::int32_t b) { return CompareInt32(&a, &b); }
int sign(int v) { return (v > 0) - (v < 0); }

// A plain subtraction is not enough: INT32_MIN - 1 wraps to INT32_MAX and would claim that the
// smaller value is the larger.
TEST(CompareInt32, ThreeWayEvenWhereTheDifferenceWraps) {
  struct Case {
    std::int32_t a, b;
    int expected;  // the exact result where the difference fits, else its sign
    bool exact;
  } cases[] = {
      {5, 3, 2, true},
      {3, 5, -2, true},
      {7, 7, 0, true},
      {-1000, 1000, -2000, true},
      {INT32_MIN, 1, -1, false},
      {INT32_MAX, -1, 1, false},
      {INT32_MIN, INT32_MAX, -1, false},
      {INT32_MAX, INT32_MIN, 1, false},
  };
  for (const auto& c : cases) {
    const int got = compare(c.a, c.b);
    // Where the difference fits, the result must be the difference itself, such as -2 for 3 and 5;
    // elsewhere only its sign counts.
    EXPECT_EQ(c.exact ? got : sign(got), c.expected) << c.a << " " << c.b;
  }
  // A sort with it orders values far apart.
  std::vector<std::int32_t> values = {INT32_MAX, -5, INT32_MIN, 0, INT32_MAX, 3, -5};
  std::qsort(values.data(), values.size(), sizeof(std::int32_t), CompareInt32);
  EXPECT_EQ(values, (std::vector<std::int32_t>{INT32_MIN, -5, -5, 0, 3, INT32_MAX, INT32_MAX}));
}

TEST(SortUnique, SortsAndDropsRepeats) {
  std::vector<std::int32_t> values = {9, 2, 9, INT32_MIN, 2, 7, INT32_MAX};
  // The distinct values are packed at the front and their number is returned, here 5 out of 7.
  // What lies behind them is no longer meaningful, so the vector is cut to that length.
  const std::int32_t n = ch_SortUnique(static_cast<std::int32_t>(values.size()), values.data());
  values.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(values, (std::vector<std::int32_t>{INT32_MIN, 2, 7, 9, INT32_MAX}));
  EXPECT_EQ(ch_SortUnique(0, values.data()), 0);
}

TEST(EdgeRefLists, ReverseCompareAndSets) {
  const Refs chain = {chMakeRef(1, 0), chMakeRef(2, kChRefReversed), chMakeRef(3, 0x40)};
  Refs backwards = chain;
  // Reversing turns the order round and toggles the direction bit of each reference while keeping
  // the other bits, so 3 with 0x40 becomes 3 with 0x50 and moves to the front.
  EXPECT_EQ(ch_ReverseEdgeRefs(3, backwards.data()), 0);
  EXPECT_EQ(backwards, (Refs{chMakeRef(3, 0x50), chMakeRef(2, 0), chMakeRef(1, kChRefReversed)}));
  struct Case {
    const char* name;
    Refs a, b;
    // 1 for the same chain, -1 for the same chain walked backwards, 0 for different ones.
    // Backwards needs both the opposite order and opposite direction bits; one of the two alone
    // gives 0.
    int expected;
  } cases[] = {
      {"same chain", chain, chain, 1},
      {"walked backwards", chain, backwards, -1},
      {"other bits ignored", chain, {chMakeRef(1, 0x80), chMakeRef(2, kChRefReversed | 0x20), chMakeRef(3, 0)}, 1},
      {"reversed order without direction bits", chain, {chMakeRef(3, 0), chMakeRef(2, 0), chMakeRef(1, 0)}, 0},
      {"one direction differs", chain, {chMakeRef(1, 0), chMakeRef(2, 0), chMakeRef(3, 0)}, 0},
      {"different lengths", chain, {chMakeRef(1, 0)}, 0},
      {"two empty lists", {}, {}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ch_CompareIntLists(static_cast<std::int32_t>(c.a.size()), c.a.data(),
                                 static_cast<std::int32_t>(c.b.size()), c.b.data()),
              c.expected)
        << c.name;
  }
  const Refs shuffled = {chMakeRef(3, 0), chMakeRef(1, 0x10), chMakeRef(2, 0)};
  const Refs other = {chMakeRef(4, 0), chMakeRef(1, 0), chMakeRef(1, 0)};
  // Here 0 means the same set and 1 a different one, the other way round from the comparison
  // above. Neither order nor direction matters: edge 1 is reversed in one list only and still
  // matches.
  EXPECT_EQ(ch_SameRefSet(3, chain.data(), shuffled.data()), 0);
  EXPECT_EQ(ch_SameRefSet(3, chain.data(), other.data()), 1);
}

class ExpandedRingsTest : public chart::test::EditFixture {
 protected:
  // Outer ring: a line walked clockwise (its two edges); hole: a closed edge
  // drawn counter-clockwise. Both must come out turned round.
  void SetUp() override {
    const std::int32_t a = node(0, 0), b = node(20, 0), c = node(5, 5);
    // From (0,0) through (0,20) and (20,20) to (20,0), and then back along the east edge, which is
    // clockwise with y pointing up.
    west = edge(a, b, {{0, 20}, {20, 20}});
    east = edge(b, a);
    outer = line({chMakeRef(west, 0), chMakeRef(east, 0)});
    ASSERT_EQ(ch_SetLineClosed(&topo, outer, 0), CH_OK);
    hole = edge(c, c, {{15, 5}, {15, 15}, {5, 15}});
    plot = area({chMakeRef(outer, 0), chMakeRef(hole, kChKindEdge)});
  }
  std::int32_t west = 0, east = 0, outer = 0, hole = 0, plot = 0;
};

TEST_F(ExpandedRingsTest, OuterRingPositiveInnerRingsNegative) {
  // Creating an edge from a node to itself already sets its orientation flag; the expected turning
  // of the hole depends on it.
  ASSERT_TRUE(t().edges.records[hole].flags & kChElemOrientation);  // counter-clockwise
  // An area counts the edges of all its rings: two from the line and one for the hole. A node has
  // no edge references and gives 0.
  EXPECT_EQ(ch_CountEdgeRefs(&topo, kChKindArea, plot), 3);
  EXPECT_EQ(ch_CountEdgeRefs(&topo, kChKindLine, outer), 2);
  EXPECT_EQ(ch_CountEdgeRefs(&topo, kChKindEdge, hole), 1);
  EXPECT_EQ(ch_CountEdgeRefs(&topo, kChKindNode, 1), 0);
  std::int32_t count = 0;
  // Ring -1 asks for all rings, and a null buffer makes the function allocate one.
  ChElementRef* all = ch_GetEdgeRefs(&topo, plot, -1, nullptr, &count);
  ASSERT_NE(all, nullptr);
  const ChElementRef holeRing = t().areas.records[plot].refs[1];
  // Turning the outer ring round swaps west and east and reverses both. The hole keeps the
  // reference stored in the area, kind bit included, and gains the reversed and inner-ring bits.
  EXPECT_EQ(Refs(all, all + count), (Refs{chMakeRef(east, kChRefReversed), chMakeRef(west, kChRefReversed),
                                          holeRing | kChRefReversed | kChRefInnerRing}));
  Tool_HeapFree(Tool_ProcessHeap(), all);
  ChElementRef one[1] = {0};
  // With a buffer passed in, the result is that same pointer and there is nothing to free. One
  // slot is enough, as ring 1 is a single edge.
  EXPECT_EQ(ch_GetEdgeRefs(&topo, plot, 1, one, &count), one);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ch_GetRingEdgeRefs(&topo, one, plot, 1), 1);
  // Reading the ring directly does not mark it as inner; that bit comes from ch_GetEdgeRefs.
  EXPECT_EQ(one[0] & kChRefInnerRing, 0u);
  // Rings count from 0, so 2 is past the two rings of this area.
  EXPECT_EQ(ch_GetEdgeRefs(&topo, plot, 2, nullptr, &count), nullptr);
  EXPECT_EQ(ch_GetEdgeRefs(&topo, 99, -1, nullptr, &count), nullptr);
  // The count was 1 before the failing calls, so it must have been reset.
  EXPECT_EQ(count, 0);
}

TEST_F(ExpandedRingsTest, TheConventionFlipsWhatIsPositive) {
  topo.flags |= kChTopoRingConvention;
  ASSERT_EQ(ch_SetLineClosed(&topo, outer, 1), CH_OK);  // clockwise is now positive
  std::int32_t count = 0;
  ChElementRef* outerOnly = ch_GetEdgeRefs(&topo, plot, 0, nullptr, &count);
  ASSERT_NE(outerOnly, nullptr);
  // The clockwise ring now counts as positive and keeps the order and directions it was drawn in.
  // Ring 0 alone leaves the hole out.
  EXPECT_EQ(Refs(outerOnly, outerOnly + count), (Refs{chMakeRef(west, 0), chMakeRef(east, 0)}));
  Tool_HeapFree(Tool_ProcessHeap(), outerOnly);
}

}  // namespace
