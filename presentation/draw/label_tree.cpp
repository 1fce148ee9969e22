// The quadtree of placed label rectangles.

#include "presentation/draw/label_tree.h"

namespace {

bool containsRect(const LabelRect& outer, const LabelRect& inner) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// The halves share the seams midX and midY, so a rectangle that touches or spans a seam is copied
// into more than one child. With a node from 0 to 100, a stored rectangle from 45 to 55 goes left
// (0 to 50) and right (50 to 100). Children are not split here; a full one waits for its next
// insertion.
void splitLeaf(LabelTreeNode& node) {
  const LabelRect r = node.rect;
  // The sum is made in 64 bits because two large 32-bit coordinates could overflow before the
  // halving.
  const std::int32_t midX = static_cast<std::int32_t>((static_cast<std::int64_t>(r.left) + r.right) / 2);
  const std::int32_t midY = static_cast<std::int32_t>((static_cast<std::int64_t>(r.top) + r.bottom) / 2);
  node.children = std::make_unique<std::array<LabelTreeNode, 4>>();
  (*node.children)[0].rect = {r.left, r.top, midX, midY};
  (*node.children)[1].rect = {midX, r.top, r.right, midY};
  (*node.children)[2].rect = {r.left, midY, midX, r.bottom};
  (*node.children)[3].rect = {midX, midY, r.right, r.bottom};
  for (const LabelRect& stored : node.rects)
    for (LabelTreeNode& child : *node.children)
      if (Draw_LabelRectsOverlap(child.rect, stored)) child.rects.push_back(stored);
  node.rects.clear();
  node.rects.shrink_to_fit();
}

bool splittable(const LabelTreeNode& node) {
  return node.rects.size() >= DRAW_LABEL_LEAF_LIMIT &&
         (node.rect.right - node.rect.left >= DRAW_LABEL_SPLIT_SIZE ||
          node.rect.bottom - node.rect.top >= DRAW_LABEL_SPLIT_SIZE);
}

bool overlapsAnyStored(const LabelRect& rect, const LabelTreeNode& root) {
  LabelRect ignored;
  return Draw_LabelTreeFind(rect, &root, &ignored) != 0;
}

}  // namespace

bool Draw_LabelRectsOverlap(const LabelRect& a, const LabelRect& b) {
  return a.top <= b.bottom && a.bottom >= b.top && a.left <= b.right && a.right >= b.left;
}

// A 0 does not mean that nothing was stored: a rectangle spanning a seam is kept by several
// leaves, yet no single leaf contains it.
int Draw_LabelTreeInsert(const LabelRect& rect, LabelTreeNode* node) {
  if (!node || !Draw_LabelRectsOverlap(node->rect, rect)) return 0;
  if (!node->children) {
    node->rects.push_back(rect);
    if (splittable(*node)) splitLeaf(*node);
    return containsRect(node->rect, rect) ? 1 : 0;
  }
  // The walk may stop at the first child reporting full containment, since a query that overlaps
  // the rectangle must overlap that child too.
  for (LabelTreeNode& child : *node->children)
    if (Draw_LabelTreeInsert(rect, &child)) return 1;
  return 0;
}

int Draw_LabelTreeFind(const LabelRect& rect, const LabelTreeNode* node, LabelRect* found) {
  if (!node || !Draw_LabelRectsOverlap(node->rect, rect)) return 0;
  if (node->children) {
    for (const LabelTreeNode& child : *node->children)
      if (Draw_LabelTreeFind(rect, &child, found)) return 1;
    return 0;
  }
  for (const LabelRect& stored : node->rects) {
    if (!Draw_LabelRectsOverlap(stored, rect)) continue;
    if (found) *found = stored;
    return 1;
  }
  return 0;
}

// Only tests; the tree is const here, so storing the accepted rectangle is left to the caller. On
// refusal neither the rectangle nor the shift is changed.
int Draw_LabelCanPlace(int mode, DrawPoint* shift, LabelRect* rect, const LabelTree* tree) {
  if (!rect || !tree || !Draw_LabelRectsOverlap(*rect, tree->root.rect)) return 0;
  if (mode == DRAW_LABEL_PLACE_ALWAYS) return 1;
  LabelRect taken;
  if (!Draw_LabelTreeFind(*rect, &tree->root, &taken)) return 1;
  if (mode != DRAW_LABEL_MOVE) return 0;
  // Just clear of the label in the way: above it when the new one starts
  // higher, else below it.
  const std::int32_t dy = rect->top < taken.top ? taken.top - 1 - rect->bottom : taken.bottom + 1 - rect->top;
  const LabelRect moved{rect->left, rect->top + dy, rect->right, rect->bottom + dy};
  if (overlapsAnyStored(moved, tree->root)) return 0;
  if (shift) *shift = {0, dy};
  *rect = moved;
  return 1;
}
