// Cutting a chain of device points into the runs visible in the paint box.

#include <new>
#include <span>
#include <vector>

#include "presentation/draw/clipping.h"
#include "presentation/draw/detail/clip_box.h"
#include "presentation/draw/draw_codes.h"

namespace {

// The chain in its walking direction.
class ChainWalk {
 public:
  // Keeps the pointer and copies nothing, so the points have to outlive the walk.
  ChainWalk(const DrawRealPoint* points, std::int32_t count, int step) : m_points(points), m_count(count), m_step(step) {}
  std::int32_t count() const { return m_count; }
  // With step -1 and 4 points, index 0 reads point 3 and index 3 reads point 0, so the clipping
  // loop can count upwards in both directions.
  const DrawRealPoint& operator[](std::int32_t i) const { return m_points[m_step > 0 ? i : m_count - 1 - i]; }

 private:
  const DrawRealPoint* m_points;
  std::int32_t m_count;
  int m_step;
};

DrawPoint rounded(const DrawRealPoint& point) { return {Draw_Round(point.x), Draw_Round(point.y)}; }

// A piece holding a copy of the run, on the per-chart heap (the paint heap
// outside a chart's drawing); null without memory.
ClipPiece* makePiece(std::span<const DrawPoint> run, DrawContext& context) {
  DrawState& state = *context.state;
  // The piece and its points share one block, with the points directly behind the structure, so
  // they live and go together.
  const std::size_t bytes = sizeof(ClipPiece) + run.size() * sizeof(DrawPoint);
  ToolHeap* heap = context.chartHeap ? context.chartHeap : state.heap;
  void* block = heap ? Tool_HeapAlloc(heap, bytes) : nullptr;
  if (!block) return nullptr;
  auto* piece = new (block) ClipPiece;
  piece->part.count = static_cast<std::int32_t>(run.size());
  piece->part.points = reinterpret_cast<DrawPoint*>(static_cast<std::byte*>(block) + sizeof(ClipPiece));
  for (std::size_t i = 0; i < run.size(); ++i) piece->part.points[i] = run[i];
  piece->objectKind = state.objectKind;
  piece->objectRow = state.objectRow;
  piece->objectIndex = state.objectIndex;
  // Reading the two ends needs a run of at least one point; a crossing has two, and a gathered run
  // holds at least the inside point that began it.
  piece->startPoint = run.front();
  piece->endPoint = run.back();
  const DrawClipBox& box = context.device->clipBox;
  // The sides come from the rounded points, the same ones that are output. An end that is not on
  // the border gets DRAW_SIDE_NONE.
  const auto start = draw::detail::borderPlace(box, piece->startPoint);
  const auto end = draw::detail::borderPlace(box, piece->endPoint);
  piece->startSide = start.side;
  piece->startPosition = start.position;
  piece->endSide = end.side;
  piece->endPosition = end.position;
  ++state.clipPieceCount;
  return piece;
}

class PieceList {
 public:
  // Adding at the tail keeps the pieces in walking order; the piece must be new, with its next
  // still null.
  void append(ClipPiece* piece) {
    if (m_tail)
      m_tail->next = piece;
    else
      m_head = piece;
    m_tail = piece;
  }
  ClipPiece* head() const { return m_head; }

 private:
  ClipPiece* m_head = nullptr;
  ClipPiece* m_tail = nullptr;
};

}  // namespace

ClipPiece* Draw_ClipChain(const DrawRealPoint* points, std::int32_t count, int step, DrawContext* context) {
  if (!context || !context->state || !context->device || !points || count <= 0 || (step != 1 && step != -1))
    return nullptr;
  const ChainWalk chain(points, count, step);
  const DrawClipBox& box = context->device->clipBox;
  PieceList pieces;
  // The runs of every chain of the thread take turns in one buffer: a
  // chart's drawing clips thousands of chains.
  thread_local std::vector<DrawPoint> run;
  try {
    std::int32_t from = 0;
    // Everything before from has been dealt with, including the segment that leads to it. Each
    // pass moves from forward by at least one point, so the loop ends.
    while (from < count) {
      // Scan for the next point inside; a segment between two outside
      // points may still cross the box.
      std::int32_t first = from;
      bool crossed = false;
      while (first < count && !draw::detail::insideBox(box, chain[first])) {
        DrawRealPoint cut[2];
        // The test first > from skips the segment ending at from: either there is none at the
        // chain's start, or the previous pass has already cut it.
        if (first > from && Draw_ClipSegment(chain[first - 1], chain[first], cut, context) == DRAW_OK) {
          const DrawPoint crossing[] = {rounded(cut[0]), rounded(cut[1])};
          ClipPiece* piece = makePiece(crossing, *context);
          if (!piece) throw std::bad_alloc();
          pieces.append(piece);
          crossed = true;
          break;
        }
        ++first;
      }
      if (crossed) {
        // The far end of the crossing is outside and may begin another crossing, so the scan
        // resumes at that point and not after it.
        from = first;
        continue;
      }
      if (first >= count) break;

      run.clear();
      DrawRealPoint border;
      // The scan passed over the previous point, so it is outside and the run begins on the
      // border. A chain that starts inside has no such point.
      if (first > from && Draw_ClipSegmentEnd(chain[first], chain[first - 1], &border, context) == DRAW_OK)
        run.push_back(rounded(border));
      std::int32_t after = first;
      for (; after < count && draw::detail::insideBox(box, chain[after]); ++after) run.push_back(rounded(chain[after]));
      // For points outside, inside, inside, outside the run holds four points: border, the two
      // inside ones, border.
      if (after < count && Draw_ClipSegmentEnd(chain[after - 1], chain[after], &border, context) == DRAW_OK)
        run.push_back(rounded(border));
      // The run is copied into the piece, which is why the shared buffer can be cleared for the
      // next one.
      ClipPiece* piece = makePiece(run, *context);
      if (!piece) throw std::bad_alloc();
      pieces.append(piece);
      from = after;
    }
  } catch (const std::bad_alloc&) {
    // Reached when a piece gets no memory or the run buffer cannot grow. The error code tells this
    // null from the one for nothing visible.
    Draw_SetError(DRAW_ERR_NO_MEMORY, context);
    return nullptr;
  }
  return pieces.head();
}
