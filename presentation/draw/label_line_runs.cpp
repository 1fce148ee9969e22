// The stretches of a line that placed labels leave free.

#include <cmath>

#include "presentation/draw/label_tree.h"

namespace {

constexpr int kLabelOutLeft = 1;
constexpr int kLabelOutRight = 2;
constexpr int kLabelOutTop = 4;
constexpr int kLabelOutBottom = 8;
// Each pass puts one end onto one more side's line; four reach the box.
constexpr int kLabelClipPasses = 8;

// The sides themselves count as inside. For a rectangle from (0, 0) to (10, 10), the point (12,
// -3) gives right plus top, 2 + 4 = 6.
int labelOutcode(const LabelRect& r, const DrawPoint& p) {
  int code = 0;
  if (p.x < r.left) code |= kLabelOutLeft;
  if (p.x > r.right) code |= kLabelOutRight;
  if (p.y < r.top) code |= kLabelOutTop;
  if (p.y > r.bottom) code |= kLabelOutBottom;
  return code;
}

// Clips the segment to the rectangle in integers (crossings truncated);
// false when nothing of it lies inside.
bool clipToLabelRect(DrawPoint& a, DrawPoint& b, const LabelRect& r) {
  for (int pass = 0; pass < kLabelClipPasses; ++pass) {
    // Both codes are worked out anew in each pass, since an end cut at one side may still lie
    // outside another.
    const int codeA = labelOutcode(r, a);
    const int codeB = labelOutcode(r, b);
    if ((codeA | codeB) == 0) return true;
    // Both ends lie beyond the same side, so the segment cannot touch the rectangle.
    if (codeA & codeB) return false;
    const int code = codeA ? codeA : codeB;
    // 64 bits keep the products below from overflowing.
    const std::int64_t dx = static_cast<std::int64_t>(b.x) - a.x;
    const std::int64_t dy = static_cast<std::int64_t>(b.y) - a.y;
    DrawPoint cut;
    // The divisor cannot be 0: only one end lies beyond this side, so the two ends differ in that
    // coordinate. For (0, -10) to (20, 10) and a rectangle from (5, 0) to (15, 10), the first end
    // moves to (10, 0), then the second to (15, 5).
    if (code & kLabelOutTop) {
      cut = {static_cast<std::int32_t>(a.x + dx * (r.top - a.y) / dy), r.top};
    } else if (code & kLabelOutBottom) {
      cut = {static_cast<std::int32_t>(a.x + dx * (r.bottom - a.y) / dy), r.bottom};
    } else if (code & kLabelOutRight) {
      cut = {r.right, static_cast<std::int32_t>(a.y + dy * (r.right - a.x) / dx)};
    } else {
      cut = {r.left, static_cast<std::int32_t>(a.y + dy * (r.left - a.x) / dx)};
    }
    (code == codeA ? a : b) = cut;
  }
  return false;
}

using FreePart = std::pair<DrawPoint, DrawPoint>;

// The segment minus rectangles 0 to count - 1: the last one it meets is cut
// out, and what lies before and after is cut by the earlier ones.
void segmentMinusRects(const DrawPoint& a, const DrawPoint& b, const std::vector<LabelRect>& rects, std::size_t count,
                       std::vector<FreePart>& parts) {
  // Drops the empty remainder left when a rectangle covers an end of the segment, and repeated
  // line points too.
  if (a == b) return;
  for (std::size_t k = count; k-- > 0;) {
    DrawPoint enter = a;
    DrawPoint leave = b;
    if (!clipToLabelRect(enter, leave, rects[k])) continue;
    // The part before the rectangle goes first, which keeps the parts in line order as
    // Draw_LabelFreeRuns needs. Rectangles after k missed the whole segment, so only the earlier
    // ones are tried.
    segmentMinusRects(a, enter, rects, k, parts);
    segmentMinusRects(leave, b, rects, k, parts);
    return;
  }
  parts.push_back({a, b});
}

bool nodeOnLine(const DrawPoint* points, std::int32_t count, const LabelTreeNode& node) {
  return Draw_LabelLineCrossesRect(points, count, node.rect);
}

void collectRectsOnLine(const DrawPoint* points, std::int32_t count, const LabelTreeNode& node,
                        std::vector<LabelRect>& found) {
  // A whole branch is left out when the line misses its node, which is right only while a node's
  // rectangle encloses everything beneath it.
  if (!nodeOnLine(points, count, node)) return;
  if (node.children) {
    for (const LabelTreeNode& child : *node.children) collectRectsOnLine(points, count, child, found);
    return;
  }
  for (const LabelRect& rect : node.rects)
    if (Draw_LabelLineCrossesRect(points, count, rect)) found.push_back(rect);
}

double runLength(const std::vector<DrawPoint>& run) {
  double length = 0;
  for (std::size_t i = 1; i < run.size(); ++i)
    length += std::hypot(static_cast<double>(run[i].x) - run[i - 1].x, static_cast<double>(run[i].y) - run[i - 1].y);
  return length;
}

}  // namespace

bool Draw_LabelLineCrossesRect(const DrawPoint* points, std::int32_t count, const LabelRect& rect) {
  if (!points || count <= 0) return false;
  // A single point has no segment to clip, so it is tested by itself.
  if (count == 1) return labelOutcode(rect, points[0]) == 0;
  for (std::int32_t i = count - 1; i > 0; --i) {
    DrawPoint a = points[i - 1];
    DrawPoint b = points[i];
    if (clipToLabelRect(a, b, rect)) return true;
  }
  return false;
}

std::vector<LabelRect> Draw_LabelRectsOnLine(const DrawPoint* points, std::int32_t count, const LabelTree& tree) {
  std::vector<LabelRect> found;
  collectRectsOnLine(points, count, tree.root, found);
  return found;
}

std::vector<std::vector<DrawPoint>> Draw_LabelFreeRuns(const DrawPoint* points, std::int32_t count,
                                                       const std::vector<LabelRect>& rects) {
  std::vector<std::vector<DrawPoint>> runs;
  if (!points || count <= 0) return runs;
  if (rects.empty()) {
    runs.emplace_back(points, points + count);
    return runs;
  }
  std::vector<FreePart> parts;
  for (std::int32_t i = 1; i < count; ++i) segmentMinusRects(points[i - 1], points[i], rects, rects.size(), parts);
  for (const auto& [from, to] : parts) {
    // Parts that meet are joined. For points at x = 0, 50, 100 and a rectangle from 60 to 80, the
    // parts 0-50, 50-60 and 80-100 become the runs 0, 50, 60 and 80, 100.
    if (!runs.empty() && runs.back().back() == from)
      runs.back().push_back(to);
    else
      runs.push_back({from, to});
  }
  return runs;
}

std::vector<DrawPoint> Draw_LabelLongestRun(const std::vector<std::vector<DrawPoint>>& runs) {
  const std::vector<DrawPoint>* longest = nullptr;
  double longestLength = 0;
  for (const auto& run : runs) {
    const double length = runLength(run);
    // Of equal runs the first wins, and a run without length is never chosen, so the result can be
    // empty.
    if (length > longestLength) {
      longest = &run;
      longestLength = length;
    }
  }
  return longest ? *longest : std::vector<DrawPoint>{};
}
