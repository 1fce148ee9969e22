// The property-sheet grid's geometry.

#include "platform/ui/tab_view_grid.h"

#include <algorithm>
#include <new>

namespace platform::ui {
namespace {

std::vector<std::int32_t> sizesOf(const std::vector<std::int32_t>& edges) {
  std::vector<std::int32_t> sizes(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) sizes[i] = edges[i] - (i == 0 ? 0 : edges[i - 1]);
  return sizes;
}

void accumulate(std::vector<std::int32_t>& sizes) {
  for (std::size_t i = 1; i < sizes.size(); ++i) sizes[i] += sizes[i - 1];
}

}  // namespace

int TabViewGrid::LowEdge(const std::vector<std::int32_t>& edges, int index) {
  if (edges.empty()) return 0;
  index = std::clamp(index, 0, static_cast<int>(edges.size()) - 1);
  return index == 0 ? 0 : edges[static_cast<std::size_t>(index) - 1];
}

int TabViewGrid::HighEdge(const std::vector<std::int32_t>& edges, int index) {
  if (edges.empty()) return 0;
  return edges[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(edges.size()) - 1))];
}

int TabViewGrid::IndexAt(const std::vector<std::int32_t>& edges, int at) {
  if (edges.empty()) return -1;
  for (int i = static_cast<int>(edges.size()) - 1; i > 0; --i) {
    if (edges[static_cast<std::size_t>(i) - 1] <= at) return i;
  }
  return 0;
}

bool TabViewGrid::Insert(std::vector<std::int32_t>& edges, int index, int count, int size) {
  if (count < 1) return true;
  const int n = static_cast<int>(edges.size());
  if (index < 0 || index > n) index = n;
  try {
    std::vector<std::int32_t> sizes = sizesOf(edges);
    sizes.insert(sizes.begin() + index, static_cast<std::size_t>(count), size);
    accumulate(sizes);
    edges.swap(sizes);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

void TabViewGrid::SetSizes(std::vector<std::int32_t>& edges, int start, int count, int size) {
  const int n = static_cast<int>(edges.size());
  if (n == 0) return;
  start = std::clamp(start, 0, n - 1);
  if (count < 1 || count > n - start) count = n - start;
  std::vector<std::int32_t> sizes = sizesOf(edges);
  std::fill(sizes.begin() + start, sizes.begin() + start + count, size);
  accumulate(sizes);
  edges.swap(sizes);
}

bool TabViewGrid::DeleteRows(int index, int count, int currentRow, int* newCurrentRow) {
  const int n = RowCount();
  if (newCurrentRow) *newCurrentRow = currentRow;
  if (n == 0) return false;
  int first = index, removed = count;
  if (index < 0) {
    first = 0;
    removed = n;
  } else if (index >= n) {
    first = n - 1;
    removed = 1;
  } else if (count < 1 || count > n - index) {
    removed = n - index;
  }
  std::vector<std::int32_t> sizes = sizesOf(m_rowBottoms);
  sizes.erase(sizes.begin() + first, sizes.begin() + first + removed);
  accumulate(sizes);
  m_rowBottoms.swap(sizes);
  const int left = RowCount();
  int current = currentRow;
  if (left == 0) {
    current = -1;
  } else if (currentRow >= first + removed) {
    current = currentRow - removed;
  } else if (currentRow >= first) {
    current = first < left ? first : left - 1;
  }
  if (newCurrentRow) *newCurrentRow = current;
  return true;
}

bool TabViewGrid::ClampAxis(const std::vector<std::int32_t>& edges, int& origin, int view) {
  const int before = origin;
  if (edges.empty()) {
    origin = 0;
    return origin != before;
  }
  // Nothing lies before the content.
  origin = std::max(origin, 0);
  const int under = IndexAt(edges, origin);
  const int left = LowEdge(edges, under), right = HighEdge(edges, under);
  const int total = edges.back();
  if (total - origin < view) {
    origin = total - view;
    if (origin < 0) {
      origin = 0;
      return origin != before;
    }
  }
  if (left < origin) origin = std::min(right, total - view);
  return origin != before;
}

bool TabViewGrid::ClampOrigin(int viewWidth, int viewHeight) {
  if (m_columnRights.empty() || m_rowBottoms.empty()) {
    const bool changed = originX != 0 || originY != 0;
    originX = originY = 0;
    return changed;
  }
  const bool x = ClampAxis(m_columnRights, originX, viewWidth);
  const bool y = ClampAxis(m_rowBottoms, originY, viewHeight);
  return x || y;
}

bool TabViewGrid::EnsureCellVisible(int column, int row, int viewWidth, int viewHeight) {
  const int beforeX = originX, beforeY = originY;
  const int left = ColumnLeft(column), right = ColumnRight(column);
  const int top = RowTop(row), bottom = RowBottom(row);
  if (right > originX + viewWidth) originX = right - viewWidth;
  if (left < originX) originX = left;
  if (bottom > originY + viewHeight) originY = bottom - viewHeight;
  if (top < originY) originY = top;
  ClampOrigin(viewWidth, viewHeight);
  return originX != beforeX || originY != beforeY;
}

bool TabViewGrid::ScrollCellToTop(int column, int row, int viewWidth, int viewHeight) {
  const int beforeX = originX, beforeY = originY;
  originX = ColumnLeft(column);
  originY = RowTop(row);
  ClampOrigin(viewWidth, viewHeight);
  return originX != beforeX || originY != beforeY;
}

GridCell TabViewGrid::FirstVisibleCell() const {
  GridCell cell = CellAt(originX, originY);
  if (cell.column >= 0 && ColumnLeft(cell.column) < originX) cell.column = std::min(cell.column + 1, ColumnCount() - 1);
  if (cell.row >= 0 && RowTop(cell.row) < originY) cell.row = std::min(cell.row + 1, RowCount() - 1);
  return cell;
}

bool TabViewGrid::ScrollAxis(const std::vector<std::int32_t>& edges, int& origin, int code, int thumb, bool indexMode,
                             int client) {
  const int n = static_cast<int>(edges.size());
  if (n == 0) return false;
  const int under = IndexAt(edges, origin);
  int target = -1;
  switch (code) {
    case kScrollLineUp:
      target = under - 1;
      break;
    case kScrollLineDown:
      if (under + 1 < n) target = under + 1;
      break;
    case kScrollPageUp: {
      const int above = IndexAt(edges, origin - client);
      target = above + 1 < under ? above + 1 : above;
      break;
    }
    case kScrollPageDown: {
      const int below = IndexAt(edges, origin + client);
      target = under < below - 1 ? below - 1 : below;
      break;
    }
    case kScrollThumbPosition:
    case kScrollThumbTrack:
      origin = indexMode ? LowEdge(edges, thumb) : thumb;
      return true;
    default:
      return false;
  }
  if (target < 0 || target >= n) return false;
  origin = LowEdge(edges, target);
  return true;
}

bool TabViewGrid::ScrollVertical(int code, int thumb, bool rowMode, int clientHeight, int viewWidth, int viewHeight) {
  const int before = originY;
  ScrollAxis(m_rowBottoms, originY, code, thumb, rowMode, clientHeight);
  ClampOrigin(viewWidth, viewHeight);
  return originY != before;
}

bool TabViewGrid::ScrollHorizontal(int code, int thumb, bool columnMode, int clientWidth, int viewWidth,
                                   int viewHeight) {
  const int before = originX;
  ScrollAxis(m_columnRights, originX, code, thumb, columnMode, clientWidth);
  ClampOrigin(viewWidth, viewHeight);
  return originX != before;
}

TabViewLayout LayoutTabView(int width, int height, int rowHeaderWidth, int columnHeaderHeight, int totalWidth,
                            int totalHeight, int vScrollWidth, int hScrollHeight) {
  TabViewLayout layout;
  const int v = vScrollWidth + 1, h = hScrollHeight + 1;
  const int least = vScrollWidth + hScrollHeight + 2;
  layout.width = std::max(width, least);
  layout.height = std::max(height, least);
  int sheetWidth = layout.width - rowHeaderWidth;
  int sheetHeight = layout.height - columnHeaderHeight;
  layout.horizontalBar = sheetWidth < totalWidth;
  if (layout.horizontalBar) sheetHeight -= h;
  layout.verticalBar = sheetHeight < totalHeight;
  if (layout.verticalBar) {
    sheetWidth -= v;
    if (!layout.horizontalBar && sheetWidth < totalWidth) {
      layout.horizontalBar = true;
      sheetHeight -= h;
    }
  }
  layout.sheetX = rowHeaderWidth;
  layout.sheetY = columnHeaderHeight;
  layout.sheetWidth = std::min(sheetWidth, totalWidth);
  layout.sheetHeight = std::min(sheetHeight, totalHeight);
  if (layout.horizontalBar) {
    layout.hBarX = 0;
    layout.hBarY = columnHeaderHeight + layout.sheetHeight;
    layout.hBarWidth = layout.width - (layout.verticalBar ? v : 0);
    layout.hBarHeight = h - 1;
  }
  if (layout.verticalBar) {
    layout.vBarX = rowHeaderWidth + layout.sheetWidth;
    layout.vBarY = 0;
    layout.vBarWidth = v - 1;
    layout.vBarHeight = layout.height - (layout.horizontalBar ? h : 0);
  }
  return layout;
}

}  // namespace platform::ui
