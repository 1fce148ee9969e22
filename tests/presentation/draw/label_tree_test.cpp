// The quadtree of placed label rectangles, where a new label may go, and
// the stretches of a line that placed labels leave free.

#include <gtest/gtest.h>

#include <vector>

#include "presentation/draw/label_tree.h"

namespace {

// Checks the quadtree that remembers placed label rectangles and the questions asked of it: does a
// rectangle hit a placed one, may a new label go here or after one move, and which parts of a line
// are still free. The tests build a tree over a window with this helper, insert rectangles from
// the root, then query the same tree. Edges belong to a rectangle throughout, so a moved label
// must keep one unit clear of its neighbour. For lines, the free runs are worked out first and the
// longest is then chosen from them.
LabelTree treeOver(const LabelRect& window) {
  LabelTree tree;
  tree.root.rect = window;
  return tree;
}

TEST(LabelTree, RectanglesTouchingAlongAnEdgeOverlap) {
  const LabelRect a{0, 0, 10, 10};
  // Both edges are inclusive: a left side at 10 meets a right side at 10, while 11 is clear. A
  // touching corner counts too. Each pair is tried both ways round, since the answer must not
  // depend on the order.
  const struct {
    LabelRect b;
    bool overlap;
  } cases[] = {
      {{10, 0, 20, 10}, true},  {{11, 0, 20, 10}, false}, {{0, 10, 10, 20}, true},
      {{0, 11, 10, 20}, false}, {{10, 10, 12, 12}, true}, {{-5, -5, -1, -1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Draw_LabelRectsOverlap(a, c.b), c.overlap) << c.b.left << "," << c.b.top;
    EXPECT_EQ(Draw_LabelRectsOverlap(c.b, a), c.overlap) << c.b.left << "," << c.b.top;
  }
}

TEST(LabelTree, AFullLeafSplitsAndStraddlersAreFoundFromEitherSide) {
  LabelTree tree = treeOver({0, 0, 1000, 1000});
  // 39 small rectangles in the top-left quarter, then one across the middle.
  for (int i = 0; i < 39; ++i) EXPECT_EQ(Draw_LabelTreeInsert({i * 10, 0, i * 10 + 5, 5}, &tree.root), 1);
  EXPECT_FALSE(tree.root.children);
  // This is the fortieth rectangle in the root, and it makes the leaf split. It spans the centre
  // at (500, 500), so it belongs to all four quarters.
  EXPECT_EQ(Draw_LabelTreeInsert({490, 490, 510, 510}, &tree.root), 1);
  ASSERT_TRUE(tree.root.children);
  // After the split the root holds nothing itself; its rectangles have gone to the children.
  EXPECT_TRUE(tree.root.rects.empty());
  EXPECT_EQ((*tree.root.children)[3].rect, (LabelRect{500, 500, 1000, 1000}));
  // One query lies in each quarter and meets only the part of the straddler there, so a straddler
  // kept in just one quarter would be missed by the others.
  const LabelRect queries[] = {{480, 480, 495, 495}, {505, 480, 520, 495}, {480, 505, 495, 520}, {505, 505, 520, 520}};
  for (const LabelRect& query : queries) {
    LabelRect found;
    ASSERT_EQ(Draw_LabelTreeFind(query, &tree.root, &found), 1) << query.left << "," << query.top;
    EXPECT_EQ(found, (LabelRect{490, 490, 510, 510}));
  }
  LabelRect found;
  EXPECT_EQ(Draw_LabelTreeFind({700, 700, 800, 800}, &tree.root, &found), 0);
  EXPECT_EQ(Draw_LabelTreeFind({2000, 0, 2100, 10}, &tree.root, &found), 0);
  // Outside the tree nothing is stored.
  EXPECT_EQ(Draw_LabelTreeInsert({2000, 0, 2100, 10}, &tree.root), 0);
}

TEST(LabelTree, SmallLeavesDoNotSplit) {
  LabelTree tree = treeOver({0, 0, 7, 7});
  // Equal rectangles cannot be parted by splitting, so a limit on count alone would not help. The
  // 7 by 7 leaf stays whole with 45 entries, though 40 split the larger root.
  for (int i = 0; i < 45; ++i) Draw_LabelTreeInsert({1, 1, 2, 2}, &tree.root);
  EXPECT_FALSE(tree.root.children);
  EXPECT_EQ(tree.root.rects.size(), 45u);
}

TEST(LabelTree, WhereANewLabelMayGo) {
  LabelTree tree = treeOver({0, 0, 1000, 1000});
  Draw_LabelTreeInsert({100, 100, 200, 120}, &tree.root);
  Draw_LabelTreeInsert({100, 140, 200, 160}, &tree.root);
  const struct {
    const char* what;
    int mode;
    LabelRect rect;
    int result;
    // The rectangle after the call. It equals the input when nothing moved and also when the label
    // was dropped after a tried move.
    LabelRect placed;
    // The vertical shift reported to the caller. Moving down puts the top at 120 + 1 = 121, a
    // shift of 21; moving up puts the bottom at 100 - 1 = 99, a shift of 99 - 105 = -6. In the
    // dropped case the move would give 121 to 141, which meets the second label at 140.
    std::int32_t dy;
  } cases[] = {
      {"free", DRAW_LABEL_MOVE, {300, 100, 400, 120}, 1, {300, 100, 400, 120}, 0},
      {"always", DRAW_LABEL_PLACE_ALWAYS, {100, 100, 200, 120}, 1, {100, 100, 200, 120}, 0},
      {"refused", DRAW_LABEL_REFUSE, {100, 100, 200, 120}, 0, {100, 100, 200, 120}, 0},
      // Same top: moved to lie just below the label in the way.
      {"moved down", DRAW_LABEL_MOVE, {150, 100, 250, 110}, 1, {150, 121, 250, 131}, 21},
      // Starting higher: moved to lie just above it.
      {"moved up", DRAW_LABEL_MOVE, {150, 95, 250, 105}, 1, {150, 89, 250, 99}, -6},
      // Moved down it would hit the second label.
      {"dropped", DRAW_LABEL_MOVE, {150, 100, 250, 120}, 0, {150, 100, 250, 120}, 0},
      {"outside the window", DRAW_LABEL_PLACE_ALWAYS, {1100, 0, 1200, 10}, 0, {1100, 0, 1200, 10}, 0},
  };
  for (const auto& c : cases) {
    // The call writes its rectangle and shift, so each case works on fresh copies.
    LabelRect rect = c.rect;
    DrawPoint shift{0, 0};
    EXPECT_EQ(Draw_LabelCanPlace(c.mode, &shift, &rect, &tree), c.result) << c.what;
    EXPECT_EQ(rect, c.placed) << c.what;
    EXPECT_EQ(shift.y, c.dy) << c.what;
  }
}

TEST(LabelLines, RunsLeftFreeByPlacedLabels) {
  const DrawPoint bent[] = {{0, 0}, {50, 0}, {50, 50}};
  const struct {
    const char* what;
    std::vector<LabelRect> rects;
    std::vector<std::vector<DrawPoint>> runs;
    // With one cut the runs are 10 and 30 + 50 = 80 long, so the second wins. With both cuts they
    // are 10, 30 + 10 = 40 and 5. Runs end exactly on the rectangle's edge, and bends within a run
    // are kept. A covered line gives no runs, and the longest of none is empty.
    std::vector<DrawPoint> longest;
  } cases[] = {
      {"free", {}, {{{0, 0}, {50, 0}, {50, 50}}}, {{0, 0}, {50, 0}, {50, 50}}},
      {"cut once",
       {{10, -5, 20, 5}},
       {{{0, 0}, {10, 0}}, {{20, 0}, {50, 0}, {50, 50}}},
       {{20, 0}, {50, 0}, {50, 50}}},
      {"cut on both legs",
       {{10, -5, 20, 5}, {45, 10, 55, 45}},
       {{{0, 0}, {10, 0}}, {{20, 0}, {50, 0}, {50, 10}}, {{50, 45}, {50, 50}}},
       {{20, 0}, {50, 0}, {50, 10}}},
      {"covered", {{-5, -5, 55, 55}}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto runs = Draw_LabelFreeRuns(bent, 3, c.rects);
    EXPECT_EQ(runs, c.runs) << c.what;
    EXPECT_EQ(Draw_LabelLongestRun(runs), c.longest) << c.what;
  }
}

TEST(LabelLines, OnlyRectanglesTheLineCrossesAreTaken) {
  LabelTree tree = treeOver({0, 0, 1000, 1000});
  // Forty rectangles far below the line split the root, so the search has to go through the
  // children.
  for (int i = 0; i < 40; ++i) Draw_LabelTreeInsert({i * 20, 600, i * 20 + 10, 610}, &tree.root);
  Draw_LabelTreeInsert({100, 95, 120, 105}, &tree.root);
  Draw_LabelTreeInsert({300, 300, 320, 320}, &tree.root);
  ASSERT_TRUE(tree.root.children);
  const DrawPoint line[] = {{0, 100}, {400, 100}};
  EXPECT_EQ(Draw_LabelRectsOnLine(line, 2, tree), (std::vector<LabelRect>{{100, 95, 120, 105}}));
  // A single point counts as a line and crosses the rectangle that holds it, while a count of zero
  // crosses nothing.
  const DrawPoint point[] = {{310, 310}};
  EXPECT_TRUE(Draw_LabelLineCrossesRect(point, 1, {300, 300, 320, 320}));
  EXPECT_FALSE(Draw_LabelLineCrossesRect(line, 0, {0, 0, 1000, 1000}));
}

}  // namespace
