// The property-sheet grid's geometry without a window: lookups, insertion,
// deletion around the current row, the scroll origin, scroll codes and the
// layout of sheet, headers and bars.

#include "platform/ui/tab_view_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::ui::GridCell;
using platform::ui::LayoutTabView;
using platform::ui::TabViewGrid;

std::vector<int> heights(const TabViewGrid& grid) {
  std::vector<int> out;
  for (int row = 0; row < grid.RowCount(); ++row) out.push_back(grid.RowBottom(row) - grid.RowTop(row));
  return out;
}

TabViewGrid rowsOf(const std::vector<int>& sizes, int columnWidth = 50) {
  TabViewGrid grid;
  grid.InsertColumns(0, 1, columnWidth);
  for (const int size : sizes) grid.InsertRows(-1, 1, size);
  return grid;
}

TEST(TabViewGrid, LookupsClampIntoTheGrid) {
  TabViewGrid grid;
  EXPECT_EQ(grid.ColumnAt(5), -1);
  EXPECT_EQ(grid.RowAt(5), -1);
  EXPECT_EQ(grid.CellAt(0, 0), (GridCell{-1, -1}));
  grid.InsertColumns(0, 1, 10);
  grid.InsertColumns(1, 1, 20);
  grid.InsertColumns(2, 1, 30);
  grid.InsertRows(0, 4, 15);
  const int columns[][2] = {{-5, 0}, {0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}, {100, 2}};
  for (const auto& c : columns) EXPECT_EQ(grid.ColumnAt(c[0]), c[1]) << c[0];
  // A point below the last row or right of the last column is in the last one.
  EXPECT_EQ(grid.CellAt(500, 500), (GridCell{2, 3}));
  EXPECT_EQ(grid.ColumnLeft(-3), 0);
  EXPECT_EQ(grid.ColumnRight(9), 60);
  EXPECT_EQ(grid.RowTop(2), 30);
  EXPECT_EQ(grid.TotalWidth(), 60);
  EXPECT_EQ(grid.TotalHeight(), 60);
  EXPECT_TRUE(grid.IsValidCell(2, 3));
  EXPECT_FALSE(grid.IsValidCell(3, 0));
  EXPECT_FALSE(grid.IsValidCell(0, -1));
}

TEST(TabViewGrid, InsertionKeepsTheSizesAfterTheGap) {
  TabViewGrid grid = rowsOf({10, 20, 30});
  ASSERT_TRUE(grid.InsertRows(1, 2, 5));
  EXPECT_EQ(heights(grid), (std::vector<int>{10, 5, 5, 20, 30}));
  ASSERT_TRUE(grid.InsertRows(99, 1, 7));
  ASSERT_TRUE(grid.InsertRows(-4, 1, 8));
  EXPECT_EQ(heights(grid), (std::vector<int>{10, 5, 5, 20, 30, 7, 8}));
  ASSERT_TRUE(grid.InsertRows(0, 0, 9));
  EXPECT_EQ(grid.RowCount(), 7);
  grid.SetRowHeights(5, 9, 1);  // past the end: to the end
  EXPECT_EQ(heights(grid), (std::vector<int>{10, 5, 5, 20, 30, 1, 1}));
  grid.SetRowHeights(50, 1, 2);  // start limited to the last row
  EXPECT_EQ(heights(grid).back(), 2);
  grid.InsertColumns(0, 1, 40);
  EXPECT_EQ(grid.ColumnRight(0), 40);
  EXPECT_EQ(grid.ColumnLeft(1), 40);
}

TEST(TabViewGrid, DeletingRowsMovesTheCurrentRow) {
  const struct {
    int index, count, current;
    int newCurrent;
    std::vector<int> left;
  } cases[] = {
      {-1, 1, 2, -1, {}},                    // all rows
      {9, 1, 4, 3, {10, 20, 30, 40}},        // past the end: the last row
      {1, 2, 2, 1, {10, 40, 50}},            // to the row that followed them
      {3, 0, 4, 2, {10, 20, 30}},            // to the end: the new last row
      {1, 1, 0, 0, {10, 30, 40, 50}},        // before: stays
      {1, 1, 3, 2, {10, 30, 40, 50}},        // after: moves up
      {1, 99, 2, 0, {10}},                   // more than remain: to the end
      {2, 1, -1, -1, {10, 20, 40, 50}},      // no current row
  };
  for (const auto& c : cases) {
    TabViewGrid grid = rowsOf({10, 20, 30, 40, 50});
    int current = -7;
    ASSERT_TRUE(grid.DeleteRows(c.index, c.count, c.current, &current)) << c.index << "," << c.count;
    EXPECT_EQ(current, c.newCurrent) << c.index << "," << c.count;
    EXPECT_EQ(heights(grid), c.left) << c.index << "," << c.count;
  }
  TabViewGrid empty;
  int current = 3;
  EXPECT_FALSE(empty.DeleteRows(0, 1, 3, &current));
}

TEST(TabViewGrid, TheOriginStaysOnBoundariesAndKeepsTheViewFilled) {
  const struct {
    int origin, view, expected;
  } cases[] = {
      {25, 90, 40},   // mid-row: on to the next row
      {40, 90, 40},
      {0, 90, 0},
      {150, 90, 110},  // never past the end of the content
      {60, 300, 0},    // content smaller than the view
      {-30, 90, 0},    // nothing is shown before the content
  };
  for (const auto& c : cases) {
    TabViewGrid grid = rowsOf(std::vector<int>(10, 20));
    grid.originY = c.origin;
    grid.ClampOrigin(50, c.view);
    EXPECT_EQ(grid.originY, c.expected) << c.origin << " in " << c.view;
  }
  TabViewGrid empty;
  empty.originX = empty.originY = 12;
  EXPECT_TRUE(empty.ClampOrigin(10, 10));
  EXPECT_EQ(empty.originX, 0);
}

TEST(TabViewGrid, CellsAreMadeVisibleLeftEdgeFirst) {
  TabViewGrid grid;
  grid.InsertColumns(0, 1, 100);
  grid.InsertColumns(1, 1, 300);
  grid.InsertColumns(2, 1, 100);
  grid.InsertRows(0, 10, 20);
  EXPECT_TRUE(grid.EnsureCellVisible(1, 0, 200, 90));
  EXPECT_EQ(grid.originX, 100);  // wider than the view: its left edge shows
  EXPECT_TRUE(grid.EnsureCellVisible(0, 9, 200, 90));
  EXPECT_EQ(grid.originX, 0);
  EXPECT_EQ(grid.originY, 110);
  EXPECT_FALSE(grid.EnsureCellVisible(0, 8, 200, 90));
  EXPECT_EQ(grid.FirstVisibleCell(), (GridCell{0, 6}));  // row 5 is cut at the top
  EXPECT_TRUE(grid.ScrollCellToTop(2, 2, 200, 90));
  EXPECT_EQ(grid.originX, 300);
  EXPECT_EQ(grid.originY, 40);
  EXPECT_EQ(grid.FirstVisibleCell(), (GridCell{2, 2}));  // column 1 is cut at the left
}

TEST(TabViewGrid, ScrollCodes) {
  using namespace platform::ui;
  const struct {
    int start, code, thumb;
    bool rowMode;
    bool moved;
    int expected;
  } cases[] = {
      {0, kScrollLineDown, 0, false, true, 20},   {40, kScrollLineUp, 0, false, true, 20},
      {0, kScrollLineUp, 0, false, false, 0},     {0, kScrollPageDown, 0, false, true, 80},
      {80, kScrollPageUp, 0, false, true, 20},    {0, kScrollThumbTrack, 55, false, true, 60},
      {0, kScrollThumbPosition, 3, true, true, 60}, {0, kScrollThumbTrack, 3, false, true, 20},
      {110, kScrollLineDown, 0, false, false, 110}, {40, 8, 0, false, false, 40},
  };
  for (const auto& c : cases) {
    TabViewGrid grid = rowsOf(std::vector<int>(10, 20));
    grid.originY = c.start;
    EXPECT_EQ(grid.ScrollVertical(c.code, c.thumb, c.rowMode, 100, 50, 90), c.moved) << c.start << " code " << c.code;
    EXPECT_EQ(grid.originY, c.expected) << c.start << " code " << c.code;
  }
  TabViewGrid wide;
  wide.InsertRows(0, 1, 20);
  wide.InsertColumns(0, 6, 40);
  EXPECT_TRUE(wide.ScrollHorizontal(kScrollLineDown, 0, false, 100, 100, 20));
  EXPECT_EQ(wide.originX, 40);
}

TEST(TabViewGrid, LayoutPlacesSheetHeadersAndBars) {
  const struct {
    int totalWidth, totalHeight;
    bool hBar, vBar;
    int sheetWidth, sheetHeight;
  } cases[] = {
      {100, 80, false, false, 100, 80},   // the sheet shrinks to its content
      {100, 500, false, true, 100, 180},  // the bar stands right of the sheet
      {400, 500, true, true, 233, 163},
      {400, 100, true, false, 250, 100},
      {240, 500, true, true, 233, 163},   // the vertical bar makes room for a horizontal one
  };
  for (const auto& c : cases) {
    const auto layout = LayoutTabView(300, 200, 50, 20, c.totalWidth, c.totalHeight, 16, 16);
    const std::string where = std::to_string(c.totalWidth) + "x" + std::to_string(c.totalHeight);
    EXPECT_EQ(layout.horizontalBar, c.hBar) << where;
    EXPECT_EQ(layout.verticalBar, c.vBar) << where;
    EXPECT_EQ(layout.sheetX, 50) << where;
    EXPECT_EQ(layout.sheetY, 20) << where;
    EXPECT_EQ(layout.sheetWidth, c.sheetWidth) << where;
    EXPECT_EQ(layout.sheetHeight, c.sheetHeight) << where;
    if (c.vBar) {
      EXPECT_EQ(layout.vBarX, 50 + c.sheetWidth) << where;
      EXPECT_EQ(layout.vBarWidth, 16) << where;
      EXPECT_EQ(layout.vBarHeight, c.hBar ? 183 : 200) << where;
    }
    if (c.hBar) {
      EXPECT_EQ(layout.hBarY, 20 + c.sheetHeight) << where;
      EXPECT_EQ(layout.hBarWidth, c.vBar ? 283 : 300) << where;
      EXPECT_EQ(layout.hBarHeight, 16) << where;
    }
  }
  const auto tiny = LayoutTabView(10, 10, 0, 0, 0, 0, 16, 16);
  EXPECT_EQ(tiny.width, 34);
  EXPECT_EQ(tiny.height, 34);
}

}  // namespace
