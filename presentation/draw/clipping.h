#pragma once
// Clipping lines and area rings to the paint box of a drawing context.
// Lines are cut into visible runs (pieces); ring pieces are closed again
// along the border of the box, inserting the corners passed, so that a
// clipped area stays a correct polygon. Output goes through two callbacks
// (add a part, finish a ring) so that the caller can gather the parts into
// the device's polyline buffer.

#include <cstdint>

#include "presentation/draw/draw_context.h"
#include "presentation/draw/draw_geometry.h"

// Border sides of a point on the paint box (0: not on it). Positions grow
// along the walk around the box: top from right to left, down the left
// side, bottom from left to right, up the right side.
enum DrawBorderSide : std::int16_t {
  DRAW_SIDE_NONE = 0,
  DRAW_SIDE_TOP = 1,
  DRAW_SIDE_LEFT = 2,
  DRAW_SIDE_BOTTOM = 3,
  DRAW_SIDE_RIGHT = 4,
};

// Codes of the segment clippers besides DRAW_OK and DRAW_ERR_NULL.
inline constexpr int DRAW_CLIP_BOTH_INSIDE = 10001;
inline constexpr int DRAW_CLIP_FIRST_OUTSIDE = 10002;
inline constexpr int DRAW_CLIP_MISSES = 10003;

// What a part callback receives.
struct DrawPart {
  std::int32_t count = 0;
  DrawPoint* points = nullptr;
};

// One visible run of a clipped chain, on the per-chart heap (the paint heap
// outside a chart's drawing).
struct ClipPiece {
  bool done = false;  // output already
  std::uint8_t objectKind = 0;  // the state's current object when made
  std::int32_t objectRow = 0;
  std::int32_t objectIndex = 0;
  std::int32_t startPosition = 0;
  std::int16_t startSide = DRAW_SIDE_NONE;
  DrawPoint startPoint;
  std::int32_t endPosition = 0;
  std::int16_t endSide = DRAW_SIDE_NONE;
  DrawPoint endPoint;
  DrawPart part;  // the run's points, rounded
  ClipPiece* next = nullptr;
};

// The visible runs of a chain of points walked with step +1 (first to last)
// or -1 (last to first), or null: nothing visible, no context, a step other
// than +1 and -1, no points, or no memory (DRAW_ERR_NO_MEMORY in the state).
ClipPiece* Draw_ClipChain(const DrawRealPoint* points, std::int32_t count, int step, DrawContext* context);

using DrawPartCallback = int (*)(DrawPart* part, void* user);
using DrawFinishCallback = int (*)(void* user, DrawContext* context);

// Outputs pieces as closed rings: the parts of each ring (its pieces, with
// the box corners passed between them) then finish; once every ring is out,
// finish once more. Returns the first non-zero callback result, or the last
// finish's; DRAW_ERR_UNCLOSED_RING when a ring cannot be closed. The result
// is also the context's last error. DRAW_ERR_NULL without a context.
int Draw_OutputClipped(ClipPiece* pieces, DrawContext* context, DrawPartCallback part, DrawFinishCallback finish,
                       void* user);

// Where a segment from a point inside the box to one outside leaves it.
int Draw_ClipSegmentEnd(const DrawRealPoint& inside, const DrawRealPoint& outside, DrawRealPoint* out,
                        DrawContext* context);
// Where a segment with both ends outside crosses the box, in the order
// met from the first point; DRAW_CLIP_MISSES when it does not cross.
int Draw_ClipSegment(const DrawRealPoint& first, const DrawRealPoint& second, DrawRealPoint out[2],
                     DrawContext* context);

// A ring box for Draw_PointInPolyline: left, top, right, bottom inclusive.
struct DrawIntBox {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// 1 when the point lies inside the closed ring (its last point repeats the
// first) by the even-odd rule, else 0; also 0 for null arguments or no
// points. The ring box, when given, lets a point right of it be decided by
// counting the ring's crossings of the point's height.
int Draw_PointInPolyline(const DrawPoint* ring, std::int32_t count, const DrawPoint& point, const DrawIntBox* ringBox);
// How many segments of the chain the horizontal ray running left from the
// point crosses (a ring's count is odd when the point lies inside).
int Draw_CrossingCount(const DrawPoint* chain, std::int32_t count, const DrawPoint& point);
