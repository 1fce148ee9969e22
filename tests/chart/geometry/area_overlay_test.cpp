#include "chart/geometry/area_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chart/geometry/overlay_support.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edge_ref_lists.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Indices = std::vector<std::int32_t>;

// A grid of squares of side 10: node (i, j) at (10 i, 10 j); the horizontal
// edge from (i, j) to (i + 1, j) and the vertical one from (i, j) to (i, j + 1)
// are made once and shared by the squares on both sides.
class OverlayTest : public chart::test::EditFixture {
 protected:
  static constexpr int kSize = 6;

  OverlayTest() {
    m_previousMode = ch_SetRingBuildMode(0);
    for (int i = 0; i < kSize; ++i)
      for (int j = 0; j < kSize; ++j) m_nodes[i][j] = node(10 * i, 10 * j);
    for (int i = 0; i < kSize; ++i) {
      for (int j = 0; j < kSize; ++j) {
        if (i + 1 < kSize) m_horizontal[i][j] = edge(m_nodes[i][j], m_nodes[i + 1][j]);
        if (j + 1 < kSize) m_vertical[i][j] = edge(m_nodes[i][j], m_nodes[i][j + 1]);
      }
    }
  }
  ~OverlayTest() override { ch_SetRingBuildMode(m_previousMode); }

  // The counter-clockwise boundary of the block of cells [i0, i1) x [j0, j1).
  std::vector<ChElementRef> boundary(int i0, int j0, int i1, int j1) {
    std::vector<ChElementRef> refs;
    for (int i = i0; i < i1; ++i) refs.push_back(chMakeRef(m_horizontal[i][j0], 0));
    for (int j = j0; j < j1; ++j) refs.push_back(chMakeRef(m_vertical[i1][j], 0));
    for (int i = i1 - 1; i >= i0; --i) refs.push_back(chMakeRef(m_horizontal[i][j1], kChRefReversed));
    for (int j = j1 - 1; j >= j0; --j) refs.push_back(chMakeRef(m_vertical[i0][j], kChRefReversed));
    return refs;
  }
  std::int32_t ring(int i0, int j0, int i1, int j1) { return chMakeRef(line(boundary(i0, j0, i1, j1)), 0); }
  std::int32_t block(int i0, int j0, int i1, int j1) { return area({static_cast<ChElementRef>(ring(i0, j0, i1, j1))}); }

  // The distinct edge indices of an area, sorted.
  Indices edgesOf(std::int32_t a) {
    std::int32_t count = 0;
    ChElementRef* refs = ch_GetEdgeRefs(&topo, a, -1, nullptr, &count);
    Indices out;
    for (std::int32_t i = 0; i < count; ++i) out.push_back(chRefIndex(refs[i]));
    if (refs) Tool_HeapFree(Tool_ProcessHeap(), refs);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  Indices edgesOfBlock(int i0, int j0, int i1, int j1) {
    Indices out;
    for (const ChElementRef ref : boundary(i0, j0, i1, j1)) out.push_back(chRefIndex(ref));
    std::sort(out.begin(), out.end());
    return out;
  }
  bool live(std::int32_t a) { return chart::model::isLiveElement(&topo, kChKindArea, a); }

  std::int32_t m_nodes[kSize][kSize] = {};
  std::int32_t m_horizontal[kSize][kSize] = {};
  std::int32_t m_vertical[kSize][kSize] = {};
  Indices out = Indices(kChOverlayMaxAreas, 0);

 private:
  int m_previousMode = 1;
};

TEST_F(OverlayTest, MergingTwoAreas) {
  const std::int32_t left = block(0, 0, 1, 1), right = block(1, 0, 2, 1);
  ASSERT_EQ(ch_MergeTwoAreas(&topo, left, right, out.data()), 1);
  EXPECT_NE(out[0], left);
  EXPECT_NE(out[0], right);
  EXPECT_EQ(edgesOf(out[0]), edgesOfBlock(0, 0, 2, 1));  // the shared edge is gone
  EXPECT_TRUE(live(left) && live(right));
  // Apart: two pieces.
  const std::int32_t far = block(4, 4, 5, 5);
  EXPECT_EQ(ch_MergeTwoAreas(&topo, left, far, out.data()), 2);
  // Identical: nothing.
  const std::int32_t copy = block(0, 0, 1, 1);
  EXPECT_EQ(ch_MergeTwoAreas(&topo, left, copy, out.data()), 0);
  // One inside the other: the outer one.
  const std::int32_t big = block(0, 0, 3, 3);
  ASSERT_EQ(ch_MergeTwoAreas(&topo, big, left, out.data()), 1);
  EXPECT_EQ(out[0], big);
}

TEST_F(OverlayTest, AnAreaFillingAHoleClosesIt) {
  const std::int32_t holed = area({static_cast<ChElementRef>(ring(0, 0, 3, 3)), static_cast<ChElementRef>(ring(1, 1, 2, 2))});
  const std::int32_t filling = block(1, 1, 2, 2);
  EXPECT_EQ(ch_FindSharedRing(holed, &topo, filling), 1);
  ASSERT_EQ(ch_MergeTwoAreas(&topo, filling, holed, out.data()), 1);
  EXPECT_EQ(t().areas.records[out[0]].refCount, 1);
  EXPECT_EQ(edgesOf(out[0]), edgesOfBlock(0, 0, 3, 3));
  EXPECT_EQ(ch_AreaAreaPosition(&topo, filling, holed, 0xFF) & (kChAreaAFillsHoleOfB | kChAreaBFillsHoleOfA),
            kChAreaAFillsHoleOfB);
  // Subtracting what lies in the hole leaves the area.
  ASSERT_EQ(ch_SubtractArea(&topo, holed, filling, out.data(), nullptr), 1);
  EXPECT_EQ(out[0], holed);
}

TEST_F(OverlayTest, Intersections) {
  const std::int32_t big = block(0, 0, 3, 3), small = block(1, 1, 2, 2);
  ASSERT_EQ(ch_IntersectAreas(&topo, big, small, out.data()), 1);
  EXPECT_EQ(out[0], small);
  const std::int32_t copy = block(0, 0, 3, 3);
  ASSERT_EQ(ch_IntersectAreas(&topo, copy, big, out.data()), 1);
  EXPECT_EQ(out[0], copy);
  // Two overlapping blocks meet in their common cells.
  const std::int32_t low = block(0, 0, 2, 2), high = block(1, 1, 3, 3);
  ASSERT_EQ(ch_IntersectAreas(&topo, low, high, out.data()), 1);
  EXPECT_EQ(edgesOf(out[0]), edgesOfBlock(1, 1, 2, 2));
  const std::int32_t far = block(4, 4, 5, 5);
  EXPECT_EQ(ch_IntersectAreas(&topo, low, far, out.data()), 0);
  const std::int32_t list[] = {far, small};
  ASSERT_EQ(ch_IntersectAreaList(&topo, big, 2, list, out.data()), 1);
  EXPECT_EQ(out[0], small);
}

TEST_F(OverlayTest, Differences) {
  const std::int32_t a = block(0, 0, 2, 2);
  EXPECT_EQ(ch_SubtractArea(&topo, a, a, out.data(), nullptr), 0);
  const std::int32_t beside = block(2, 0, 3, 1);
  ASSERT_EQ(ch_SubtractArea(&topo, a, beside, out.data(), nullptr), 1);
  EXPECT_EQ(out[0], a);
  const std::int32_t corner = block(1, 1, 3, 3);
  ASSERT_EQ(ch_SubtractArea(&topo, a, corner, out.data(), nullptr), 1);
  // The L left over: the outline of A without its upper right cell.
  Indices l = edgesOf(out[0]);
  EXPECT_EQ(l.size(), 8u);
  EXPECT_FALSE(std::binary_search(l.begin(), l.end(), m_horizontal[1][2]));
  EXPECT_TRUE(std::binary_search(l.begin(), l.end(), m_horizontal[1][1]));
  EXPECT_TRUE(live(a) && live(corner));
}

int g_begins = 0, g_steps = 0, g_ends = 0;
int countBegin(const char*, int) { return ++g_begins, 0; }
int countStep() { return ++g_steps, 0; }
int countEnd() { return ++g_ends, 0; }

TEST_F(OverlayTest, SubtractingAListStepsProgress) {
  const std::int32_t a = block(0, 0, 3, 3);
  const std::int32_t cell = block(1, 1, 2, 2), far = block(4, 4, 5, 5), edgeCell = block(0, 0, 1, 1);
  g_begins = g_steps = g_ends = 0;
  Tool_SetHostCallbacks(nullptr, countBegin, nullptr, countStep, countEnd);
  const std::int32_t list[] = {cell, far, edgeCell};
  const std::int32_t n = ch_SubtractAreas(&topo, a, 3, list, out.data(), "Cutting");
  Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(g_begins, 1);
  EXPECT_EQ(g_steps, 2);  // the far cell is no candidate
  EXPECT_EQ(g_ends, 1);
  // A with a hole in the middle and a corner cut away.
  const ChAreaRecord& result = t().areas.records[out[0]];
  EXPECT_EQ(result.refCount, 2);
  EXPECT_TRUE(live(a) && live(cell) && live(edgeCell));
  EXPECT_EQ(ch_SubtractAreas(&topo, a, 1, &far, out.data(), nullptr), 1);
  EXPECT_EQ(out[0], a);
}

TEST_F(OverlayTest, UnionOfManyLeavesTheInputs) {
  const std::int32_t a = block(0, 0, 1, 1), b = block(1, 0, 2, 1), c = block(2, 0, 3, 1), far = block(4, 4, 5, 5);
  const std::int32_t liveBefore = t().areas.live;
  const std::int32_t inputs[] = {a, b, c};
  ASSERT_EQ(ch_UnionAreas(&topo, 3, inputs, out.data()), 1);
  EXPECT_EQ(edgesOf(out[0]), edgesOfBlock(0, 0, 3, 1));
  EXPECT_EQ(t().areas.live, liveBefore + 1);  // every intermediate copy went
  const std::int32_t apart[] = {a, far};
  EXPECT_EQ(ch_UnionAreas(&topo, 2, apart, out.data()), 2);
  EXPECT_TRUE(live(a) && live(b) && live(c));
  // More inputs than results may fit: refused, nothing made.
  const std::int32_t before = t().areas.live;
  const Indices tooMany(kChOverlayMaxAreas + 1, a);
  EXPECT_EQ(ch_UnionAreas(&topo, static_cast<std::int32_t>(tooMany.size()), tooMany.data(), out.data()), 0);
  EXPECT_EQ(t().areas.live, before);
}

TEST_F(OverlayTest, AreaPositionBits) {
  const std::int32_t left = block(0, 0, 1, 1), right = block(1, 0, 2, 1), copy = block(0, 0, 1, 1);
  const std::int32_t big = block(0, 0, 3, 3), far = block(4, 4, 5, 5);
  EXPECT_EQ(ch_AreaAreaPosition(&topo, left, right, 0xFF), kChAreasShareEdge);
  EXPECT_EQ(ch_AreaAreaPosition(&topo, left, copy, 0xFF), kChAreasSameBoundary | kChAreasShareEdge);
  EXPECT_EQ(ch_AreaAreaPosition(&topo, big, left, 0xFF), kChAreaBHasEdgeInA | kChAreasShareEdge);
  EXPECT_EQ(ch_AreaAreaPosition(&topo, left, far, 0xFF), 0u);
  EXPECT_EQ(ch_AreaAreaPosition(&topo, left, copy, kChAreasShareEdge), kChAreasShareEdge);
}

TEST_F(OverlayTest, DistinctEdgeLists) {
  std::vector<ChElementRef> list(4);
  std::int32_t count = 0;
  EXPECT_EQ(ch_AddUniqueEdgeRef(&topo, list.data(), &count, chMakeRef(m_horizontal[0][0], 0)), 1);
  EXPECT_EQ(ch_AddUniqueEdgeRef(&topo, list.data(), &count, chMakeRef(m_horizontal[0][0], kChRefReversed)), 0);
  // Another edge of the same shape, drawn the other way, is the same edge.
  const std::int32_t twin = edge(m_nodes[1][0], m_nodes[0][0]);
  EXPECT_EQ(ch_AddUniqueEdgeRef(&topo, list.data(), &count, chMakeRef(twin, 0)), 0);
  EXPECT_EQ(ch_AddUniqueEdgeRef(&topo, list.data(), &count, chMakeRef(m_vertical[0][0], 0)), 1);
  EXPECT_EQ(count, 2);
  const ChElementRef swapped[] = {chMakeRef(m_vertical[0][0], 0), chMakeRef(twin, 0)};
  const ChElementRef doubled[] = {chMakeRef(m_vertical[0][0], 0), chMakeRef(m_vertical[0][0], 0)};
  EXPECT_EQ(ch_SameEdgeSets(&topo, 2, list.data(), swapped), 0);
  EXPECT_EQ(ch_SameEdgeSets(&topo, 2, list.data(), doubled), 1);

  // The two diagonals of a cell share their box and vertex count but not
  // their shape; a deleted edge is the same only as itself.
  const std::int32_t rising = edge(m_nodes[0][0], m_nodes[1][1]), falling = edge(m_nodes[1][0], m_nodes[0][1]);
  const std::int32_t gone = edge(m_nodes[0][0], m_nodes[1][1]);
  ASSERT_EQ(ch_DeleteEdge(&topo, gone), CH_OK);
  std::vector<ChElementRef> diagonals(4);
  std::int32_t distinct = 0;
  const std::pair<ChElementRef, int> adds[] = {{chMakeRef(rising, 0), 1},  {chMakeRef(falling, 0), 1},
                                                {chMakeRef(gone, 0), 1},    {chMakeRef(gone, kChRefReversed), 0},
                                                {chMakeRef(falling, 0), 0}, {chMakeRef(rising, kChRefReversed), 0}};
  for (const auto& [ref, added] : adds)
    EXPECT_EQ(ch_AddUniqueEdgeRef(&topo, diagonals.data(), &distinct, ref), added) << chRefIndex(ref);
  EXPECT_EQ(distinct, 3);
}

// The overlays' distinct-edge lists decide as the list functions do: the
// same edges kept out (by index, by shape either way round, a deleted edge
// only as itself) and the same lists found equal.
TEST_F(OverlayTest, DistinctEdgeSetsDecideAsTheListFunctions) {
  const std::int32_t twin = edge(m_nodes[1][0], m_nodes[0][0]);
  const std::int32_t rising = edge(m_nodes[0][0], m_nodes[1][1]), falling = edge(m_nodes[1][0], m_nodes[0][1]);
  const std::int32_t gone = edge(m_nodes[0][0], m_nodes[1][1]);
  ASSERT_EQ(ch_DeleteEdge(&topo, gone), CH_OK);
  const ChElementRef adds[] = {chMakeRef(m_horizontal[0][0], 0), chMakeRef(twin, kChRefReversed),
                               chMakeRef(rising, 0),               chMakeRef(falling, 0),
                               chMakeRef(gone, 0),                 chMakeRef(gone, kChRefReversed),
                               chMakeRef(m_vertical[2][3], 0),     chMakeRef(rising, kChRefReversed),
                               chMakeRef(m_horizontal[0][0], 0)};
  chart::geometry::detail::EdgeSet set(&topo, 9);
  std::vector<ChElementRef> list(9);
  std::int32_t count = 0;
  for (const ChElementRef ref : adds) {
    set.add(ref);
    ch_AddUniqueEdgeRef(&topo, list.data(), &count, ref);
    ASSERT_EQ(set.size(), count) << chRefIndex(ref);
  }
  EXPECT_TRUE(std::equal(list.begin(), list.begin() + count, set.data()));
  // The same edges in another order and by their twins are the same list;
  // one edge less or another edge is not.
  chart::geometry::detail::EdgeSet reordered(&topo, 9), shorter(&topo, 9), other(&topo, 9);
  for (std::int32_t i = count - 1; i >= 0; --i) reordered.add(chRefIndex(list[i]) == m_horizontal[0][0] ? chMakeRef(twin, 0) : list[i]);
  for (std::int32_t i = 1; i < count; ++i) shorter.add(list[i]);
  for (std::int32_t i = 1; i < count; ++i) other.add(list[i]);
  other.add(chMakeRef(m_vertical[4][4], 0));
  EXPECT_TRUE(set.sameAs(reordered));
  EXPECT_FALSE(set.sameAs(shorter));
  EXPECT_FALSE(set.sameAs(other));
}

// An area of n edges inside a square: the intersection is the area, and its
// work of keeping the edges distinct grows with n, not with n squared (every
// edge compared with every one taken before it).
TEST_F(OverlayTest, IntersectingAnAreaOfTwiceTheEdgesComparesAboutTwiceAsOften) {
  std::uint64_t work[2] = {};
  for (const int n : {200, 400}) {
    // A strip of n cells of 2 x 2: its ring n edges along the bottom, one up,
    // n back along the top and one down.
    std::vector<std::int32_t> bottom, top;
    for (int i = 0; i <= n; ++i) {
      bottom.push_back(node(1000 + 2 * i, 1000));
      top.push_back(node(1000 + 2 * i, 1002));
    }
    std::vector<ChElementRef> refs;
    for (int i = 0; i < n; ++i) refs.push_back(chMakeRef(edge(bottom[i], bottom[i + 1]), 0));
    refs.push_back(chMakeRef(edge(bottom[n], top[n]), 0));
    for (int i = n; i > 0; --i) refs.push_back(chMakeRef(edge(top[i], top[i - 1]), 0));
    refs.push_back(chMakeRef(edge(top[0], bottom[0]), 0));
    const std::int32_t strip = area({static_cast<ChElementRef>(chMakeRef(line(refs), 0))});
    const std::int32_t corners[4] = {node(0, 0), node(9000, 0), node(9000, 9000), node(0, 9000)};
    std::vector<ChElementRef> square;
    for (int k = 0; k < 4; ++k) square.push_back(chMakeRef(edge(corners[k], corners[(k + 1) % 4]), 0));
    const std::int32_t around = area({static_cast<ChElementRef>(chMakeRef(line(square), 0))});
    const std::uint64_t before = chart::geometry::detail::edgeSetComparisons();
    ASSERT_EQ(ch_IntersectAreas(&topo, strip, around, out.data()), 1) << n;
    EXPECT_EQ(out[0], strip) << n;
    work[n == 200 ? 0 : 1] = chart::geometry::detail::edgeSetComparisons() - before;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

}  // namespace
