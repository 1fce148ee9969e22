#pragma once
// The geometry of the property-sheet grid without a window: cumulative
// column rights and row bottoms, lookups that clamp into the grid, insertion
// and deletion, the scroll origin with its clamp, making cells visible, the
// scroll-bar codes, and the layout of sheet, headers and bars. Cells are
// addressed (column, row), both from 0.

#include <cstdint>
#include <vector>

namespace platform::ui {

struct GridCell {
  int column = -1;
  int row = -1;
  bool operator==(const GridCell&) const = default;
};

// Scroll-bar codes, numbered as the bars send them.
inline constexpr int kScrollLineUp = 0;
inline constexpr int kScrollLineDown = 1;
inline constexpr int kScrollPageUp = 2;
inline constexpr int kScrollPageDown = 3;
inline constexpr int kScrollThumbPosition = 4;
inline constexpr int kScrollThumbTrack = 5;

class TabViewGrid {
 public:
  int ColumnCount() const { return static_cast<int>(m_columnRights.size()); }
  int RowCount() const { return static_cast<int>(m_rowBottoms.size()); }
  int TotalWidth() const { return m_columnRights.empty() ? 0 : m_columnRights.back(); }
  int TotalHeight() const { return m_rowBottoms.empty() ? 0 : m_rowBottoms.back(); }
  bool IsValidCell(int column, int row) const {
    return column >= 0 && column < ColumnCount() && row >= 0 && row < RowCount();
  }

  // Edges of a column or row clamped into the grid (0 on an empty axis).
  int ColumnLeft(int column) const { return LowEdge(m_columnRights, column); }
  int ColumnRight(int column) const { return HighEdge(m_columnRights, column); }
  int RowTop(int row) const { return LowEdge(m_rowBottoms, row); }
  int RowBottom(int row) const { return HighEdge(m_rowBottoms, row); }
  // The column (row) whose left (top) edge is the last at or before the
  // content coordinate: past the end gives the last, before the start the
  // first; -1 on an empty axis.
  int ColumnAt(int x) const { return IndexAt(m_columnRights, x); }
  int RowAt(int y) const { return IndexAt(m_rowBottoms, y); }
  GridCell CellAt(int x, int y) const { return {ColumnAt(x), RowAt(y)}; }

  // Inserts count columns (rows) of that size before index (below 0 or past
  // the end appends); the ones after keep their sizes. False (nothing
  // changed) when the arrays cannot grow.
  bool InsertColumns(int index, int count, int width) { return Insert(m_columnRights, index, count, width); }
  bool InsertRows(int index, int count, int height) { return Insert(m_rowBottoms, index, count, height); }
  // Sets the size of [start, start + count): start is limited to the last
  // index; a count below 1 or past the end reaches to the end.
  void SetColumnWidths(int start, int count, int width) { SetSizes(m_columnRights, start, count, width); }
  void SetRowHeights(int start, int count, int height) { SetSizes(m_rowBottoms, start, count, height); }
  // Deletes rows: an index below 0 all rows, at or past the end the last
  // row, else count rows (all to the end when count is below 1 or too
  // large). False on a grid without rows. The current row after the
  // deletion (-1 when no row remains) goes to newCurrentRow.
  bool DeleteRows(int index, int count, int currentRow, int* newCurrentRow);

  // The scroll origin: the content point at the view's top-left corner.
  int originX = 0;
  int originY = 0;
  // Keeps the origin on column and row boundaries while the content is
  // larger than the view, and the view filled. True when it changed.
  bool ClampOrigin(int viewWidth, int viewHeight);
  // Scrolls so the cell lies in the view (the left and top edges win).
  bool EnsureCellVisible(int column, int row, int viewWidth, int viewHeight);
  bool ScrollCellToTop(int column, int row, int viewWidth, int viewHeight);
  // The first cell not cut off at the view's top-left corner, clamped.
  GridCell FirstVisibleCell() const;
  // A scroll-bar code on one axis; thumb is the bar's position; clientSize
  // the control's client height (width). True when the origin moved.
  bool ScrollVertical(int code, int thumb, bool rowMode, int clientHeight, int viewWidth, int viewHeight);
  bool ScrollHorizontal(int code, int thumb, bool columnMode, int clientWidth, int viewWidth, int viewHeight);

 private:
  static int LowEdge(const std::vector<std::int32_t>& edges, int index);
  static int HighEdge(const std::vector<std::int32_t>& edges, int index);
  static int IndexAt(const std::vector<std::int32_t>& edges, int at);
  static bool Insert(std::vector<std::int32_t>& edges, int index, int count, int size);
  static void SetSizes(std::vector<std::int32_t>& edges, int start, int count, int size);
  static bool ClampAxis(const std::vector<std::int32_t>& edges, int& origin, int view);
  static bool ScrollAxis(const std::vector<std::int32_t>& edges, int& origin, int code, int thumb, bool indexMode,
                         int client);

  std::vector<std::int32_t> m_columnRights;
  std::vector<std::int32_t> m_rowBottoms;
};

// Where the parts of the control go for its size: the sheet shrinks to its
// content, bars appear when the content does not fit.
struct TabViewLayout {
  int width = 0, height = 0;  // the control's size (raised to a minimum)
  int sheetX = 0, sheetY = 0, sheetWidth = 0, sheetHeight = 0;
  bool horizontalBar = false, verticalBar = false;
  int hBarX = 0, hBarY = 0, hBarWidth = 0, hBarHeight = 0;
  int vBarX = 0, vBarY = 0, vBarWidth = 0, vBarHeight = 0;
};
// vScrollWidth and hScrollHeight are the system's scroll-bar sizes.
TabViewLayout LayoutTabView(int width, int height, int rowHeaderWidth, int columnHeaderHeight, int totalWidth,
                            int totalHeight, int vScrollWidth, int hScrollHeight);

}  // namespace platform::ui
