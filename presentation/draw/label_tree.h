#pragma once
// The quadtree of the rectangles that placed labels take, and the tests that
// keep a new label clear of them: a point label may be moved once
// vertically, a line label takes the longest stretch of its line that no
// placed label covers. Rectangles are inclusive on every side, so two that
// only touch along an edge overlap.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "presentation/draw/draw_geometry.h"

struct LabelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const LabelRect&, const LabelRect&) = default;
};

bool Draw_LabelRectsOverlap(const LabelRect& a, const LabelRect& b);

// Leaves split at this many rectangles unless smaller than the split size.
inline constexpr std::size_t DRAW_LABEL_LEAF_LIMIT = 40;
inline constexpr std::int32_t DRAW_LABEL_SPLIT_SIZE = 8;
// The root rectangle of a placement without a window.
inline constexpr std::int32_t DRAW_LABEL_NO_WINDOW_EXTENT = 100000;

struct LabelTreeNode {
  LabelRect rect;
  std::vector<LabelRect> rects;  // a leaf's rectangles in insertion order
  std::unique_ptr<std::array<LabelTreeNode, 4>> children;  // top-left, top-right, bottom-left, bottom-right
};

// Placement modes: 0 place always, 1 refuse on collision, 2 move once
// vertically on collision.
inline constexpr int DRAW_LABEL_PLACE_ALWAYS = 0;
inline constexpr int DRAW_LABEL_REFUSE = 1;
inline constexpr int DRAW_LABEL_MOVE = 2;

struct LabelTree {
  LabelTreeNode root;
  std::int32_t mode = DRAW_LABEL_MOVE;
  std::int32_t trim = 1;
};

// Stores a rectangle in every leaf it overlaps (none when it misses the
// node). 1 when a leaf holding it contains it fully.
int Draw_LabelTreeInsert(const LabelRect& rect, LabelTreeNode* node);
// 1 with the first stored rectangle overlapping the query.
int Draw_LabelTreeFind(const LabelRect& rect, const LabelTreeNode* node, LabelRect* found);
// 1 when a label of that rectangle may be placed; in mode 2 the rectangle
// may come back moved, with the shift. 0 outside the tree's window.
int Draw_LabelCanPlace(int mode, DrawPoint* shift, LabelRect* rect, const LabelTree* tree);

// Whether a line (points joined in order) keeps a part inside the rectangle.
bool Draw_LabelLineCrossesRect(const DrawPoint* points, std::int32_t count, const LabelRect& rect);
// The stored rectangles a line crosses, searching only the nodes it crosses.
// A rectangle kept by several leaves comes once per leaf.
std::vector<LabelRect> Draw_LabelRectsOnLine(const DrawPoint* points, std::int32_t count, const LabelTree& tree);
// The line cut into the runs that no rectangle covers, in line order.
std::vector<std::vector<DrawPoint>> Draw_LabelFreeRuns(const DrawPoint* points, std::int32_t count,
                                                       const std::vector<LabelRect>& rects);
// The longest run (first of equal lengths), or empty when none is longer
// than 0.
std::vector<DrawPoint> Draw_LabelLongestRun(const std::vector<std::vector<DrawPoint>>& runs);
