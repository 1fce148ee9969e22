// Cutting single segments at the paint box.

#include <cmath>
#include <utility>

#include "presentation/draw/clipping.h"
#include "presentation/draw/detail/clip_box.h"
#include "presentation/draw/draw_codes.h"

namespace draw::detail {

// A point beyond two sides gets both bits, as one above and left of the box does. The comparisons
// are strict, so a point exactly on a border line gets 0.
int outcode(const DrawClipBox& box, const DrawRealPoint& point) {
  int code = 0;
  if (point.x < box.left) code |= kOutLeft;
  if (point.x > box.right) code |= kOutRight;
  if (point.y < box.top) code |= kOutTop;
  if (point.y > box.bottom) code |= kOutBottom;
  return code;
}

// Expects a point within the rounded box, since it compares one coordinate at a time. In a box
// from (0, 0) to (100, 50), the point (30, 0) is on top at 70 and (100, 20) on the right at 30.
BorderPlace borderPlace(const DrawClipBox& box, const DrawPoint& point) {
  const std::int32_t left = Draw_Round(box.left);
  const std::int32_t top = Draw_Round(box.top);
  const std::int32_t right = Draw_Round(box.right);
  const std::int32_t bottom = Draw_Round(box.bottom);
  // Left and right are tested first, so the corners belong to them: the top left corner is
  // position 0 of the left side, not the end of the top.
  if (point.x == left) return {DRAW_SIDE_LEFT, point.y - top};
  if (point.x == right) return {DRAW_SIDE_RIGHT, bottom - point.y};
  if (point.y == top) return {DRAW_SIDE_TOP, right - point.x};
  if (point.y == bottom) return {DRAW_SIDE_BOTTOM, point.x - left};
  return {};
}

}  // namespace draw::detail

namespace {

using draw::detail::kOutBottom;
using draw::detail::kOutLeft;
using draw::detail::kOutRight;
using draw::detail::kOutTop;

// Divides by the difference in x, so the segment must not be vertical. From (0, 0) to (10, 20), x
// = 5 gives y = 10.
DrawRealPoint atX(const DrawRealPoint& p, const DrawRealPoint& q, double x) {
  return {x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)};
}

// The counterpart for a given y; here the segment must not be horizontal.
DrawRealPoint atY(const DrawRealPoint& p, const DrawRealPoint& q, double y) {
  return {p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y};
}

// Left squared because the distances are only compared with each other.
double squaredDistance(const DrawRealPoint& a, const DrawRealPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

const DrawClipBox* clipBoxOf(const DrawContext* context) {
  return context && context->state && context->device ? &context->device->clipBox : nullptr;
}

}  // namespace

int Draw_ClipSegmentEnd(const DrawRealPoint& inside, const DrawRealPoint& outside, DrawRealPoint* out,
                        DrawContext* context) {
  const DrawClipBox* box = clipBoxOf(context);
  if (!box || !out) return DRAW_ERR_NULL;
  if (!draw::detail::insideBox(*box, inside)) return DRAW_CLIP_FIRST_OUTSIDE;
  DrawRealPoint q = outside;
  int code = draw::detail::outcode(*box, q);
  if (code == 0) return Draw_SetError(DRAW_CLIP_BOTH_INSIDE, context);
  // The inside point has the same height, so the far end can only be out to the left or right. The
  // height is kept exactly, without a division.
  if (inside.y == q.y) {
    *out = {(code & kOutLeft) ? box->left : box->right, inside.y};
    return DRAW_OK;
  }
  if (inside.x == q.x) {
    *out = {inside.x, (code & kOutTop) ? box->top : box->bottom};
    return DRAW_OK;
  }
  // Each pass moves the far end onto one more side's line, so two passes
  // reach the box; the bound only guards against rounding.
  for (int pass = 0; pass < 4 && code != 0; ++pass) {
    // In a box from 0 to 100 both ways, going from (50, 50) to (200, -200) first moves the end to
    // the right side at about (100, -33), then to the top at (80, 0).
    if (code & kOutLeft)
      q = atX(inside, q, box->left);
    else if (code & kOutRight)
      q = atX(inside, q, box->right);
    else if (code & kOutTop)
      q = atY(inside, q, box->top);
    else
      q = atY(inside, q, box->bottom);
    code = draw::detail::outcode(*box, q);
  }
  *out = q;
  return DRAW_OK;
}

int Draw_ClipSegment(const DrawRealPoint& first, const DrawRealPoint& second, DrawRealPoint out[2],
                     DrawContext* context) {
  const DrawClipBox* box = clipBoxOf(context);
  if (!box || !out) return DRAW_ERR_NULL;
  const int firstCode = draw::detail::outcode(*box, first);
  const int secondCode = draw::detail::outcode(*box, second);
  // Both ends beyond the same side means that the whole segment is.
  if (firstCode & secondCode) return DRAW_CLIP_MISSES;
  // Both ends are outside and share no side, so a level segment has one end to the left and one to
  // the right and crosses the full width.
  if (first.y == second.y) {
    const double nearX = first.x < second.x ? box->left : box->right;
    const double farX = first.x < second.x ? box->right : box->left;
    out[0] = {nearX, first.y};
    out[1] = {farX, first.y};
    return DRAW_OK;
  }
  if (first.x == second.x) {
    const double nearY = first.y < second.y ? box->top : box->bottom;
    const double farY = first.y < second.y ? box->bottom : box->top;
    out[0] = {first.x, nearY};
    out[1] = {first.x, farY};
    return DRAW_OK;
  }
  // Only a side that one of the ends lies beyond can be crossed, so the others are not computed.
  const int codes = firstCode | secondCode;
  DrawRealPoint found[2];
  int count = 0;
  const auto keep = [&](const DrawRealPoint& point, bool within) {
    if (count < 2 && within) found[count++] = point;
  };
  if (codes & kOutTop) {
    const DrawRealPoint p = atY(first, second, box->top);
    // The hit is on the side's infinite line and counts only between the two corners.
    keep(p, p.x >= box->left && p.x <= box->right);
  }
  if (codes & kOutRight) {
    const DrawRealPoint p = atX(first, second, box->right);
    keep(p, p.y >= box->top && p.y <= box->bottom);
  }
  if (codes & kOutBottom) {
    const DrawRealPoint p = atY(first, second, box->bottom);
    keep(p, p.x >= box->left && p.x <= box->right);
  }
  if (codes & kOutLeft) {
    const DrawRealPoint p = atX(first, second, box->left);
    keep(p, p.y >= box->top && p.y <= box->bottom);
  }
  // The segment passes a corner outside: from (-50, 25) to (25, -50) it meets the lines of the top
  // and left at (-25, 0) and (0, -25), neither on a box starting at (0, 0).
  if (count < 2) return DRAW_CLIP_MISSES;
  // Hits are found in the order of the sides, not of the segment. From (-50, 75) to (75, -50) the
  // top gives (25, 0) before the left gives (0, 25), which is nearer to the first point, so the
  // two are exchanged.
  if (squaredDistance(first, found[1]) < squaredDistance(first, found[0])) std::swap(found[0], found[1]);
  out[0] = found[0];
  out[1] = found[1];
  return DRAW_OK;
}
