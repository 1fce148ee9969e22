// Clipping chains and rings to the paint box, closing ring pieces along the
// border, the point-in-ring test and the polyline buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/draw/clipping.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/poly_buffer.h"

namespace {

// A drawing context over the box (0, 0) to (10, 10) with a paint heap.
class ClipContext {
 public:
  ClipContext() {
    m_state.heap = Tool_HeapCreate(10240, 0);
    m_device.clipBox = {0, 0, 10, 10};
    // The context points at its sibling members, so a copy would still refer to the state and
    // device of the object it came from. Copying is therefore disabled below.
    m_context.state = &m_state;
    m_context.device = &m_device;
  }
  ~ClipContext() { Tool_HeapDestroy(m_state.heap); }
  ClipContext(const ClipContext&) = delete;
  ClipContext& operator=(const ClipContext&) = delete;

  DrawContext* get() { return &m_context; }
  DrawState& state() { return m_state; }

 private:
  DrawState m_state;
  DrawDevice m_device;
  DrawContext m_context;
};

// Copies the points out of the part, so that they can be compared as a vector.
std::vector<DrawPoint> pointsOf(const DrawPart& part) { return {part.points, part.points + part.count}; }

// Flattens the linked list in its own order. The pointers still refer to the original pieces, and
// a null head gives an empty vector.
std::vector<ClipPiece*> listOf(ClipPiece* head) {
  std::vector<ClipPiece*> pieces;
  for (; head; head = head->next) pieces.push_back(head);
  return pieces;
}

TEST(ClipSegments, SegmentsLeavingTheBox) {
  ClipContext context;
  const struct {
    // The segment to (20, 10) rises 5 over 15, so at x = 10 it has risen 5/3. The one to (20, 30)
    // rises 25 over 15: at x = 10 it would be at about 13.3, outside the box, so the cut is at y =
    // 10, where x = 5 + 5 * 15 / 25 = 8.
    DrawRealPoint inside, outside, expected;
  } cases[] = {
      {{5, 5}, {15, 5}, {10, 5}},       {{5, 5}, {-3, 5}, {0, 5}},  {{5, 5}, {5, -5}, {5, 0}},
      {{5, 5}, {5, 12}, {5, 10}},       {{5, 5}, {20, 10}, {10, 5 + 5.0 / 3}},
      {{5, 5}, {20, 30}, {8, 10}},  // meets x = 10 below the box first, then y = 10
  };
  for (const auto& c : cases) {
    DrawRealPoint out;
    ASSERT_EQ(Draw_ClipSegmentEnd(c.inside, c.outside, &out, context.get()), DRAW_OK);
    EXPECT_DOUBLE_EQ(out.x, c.expected.x) << c.outside.x << "," << c.outside.y;
    EXPECT_DOUBLE_EQ(out.y, c.expected.y) << c.outside.x << "," << c.outside.y;
  }
  DrawRealPoint out;
  // The first point has to be inside and the second outside. Other arrangements get their own
  // code, which is also kept in lastError.
  EXPECT_EQ(Draw_ClipSegmentEnd({-1, 5}, {15, 5}, &out, context.get()), DRAW_CLIP_FIRST_OUTSIDE);
  EXPECT_EQ(Draw_ClipSegmentEnd({1, 5}, {9, 5}, &out, context.get()), DRAW_CLIP_BOTH_INSIDE);
  EXPECT_EQ(context.state().lastError, DRAW_CLIP_BOTH_INSIDE);
  EXPECT_EQ(Draw_ClipSegmentEnd({1, 5}, {15, 5}, &out, nullptr), DRAW_ERR_NULL);
}

TEST(ClipSegments, SegmentsCrossingTheBoxAreCutInTheirOwnOrder) {
  ClipContext context;
  const struct {
    // The segment from (-5, 20) to (20, -5) keeps x + y = 15, so it enters at (5, 10) and leaves
    // at (10, 5). The last one climbs 12 over 8: it reaches y = 10 at about x = -3.7 and so passes
    // above the corner.
    DrawRealPoint first, second;
    int result;
    DrawRealPoint in, out;
  } cases[] = {
      {{-5, 5}, {15, 5}, DRAW_OK, {0, 5}, {10, 5}},
      {{15, 5}, {-5, 5}, DRAW_OK, {10, 5}, {0, 5}},
      {{5, 20}, {5, -1}, DRAW_OK, {5, 10}, {5, 0}},
      {{-5, -5}, {15, 15}, DRAW_OK, {0, 0}, {10, 10}},
      {{-5, 20}, {20, -5}, DRAW_OK, {5, 10}, {10, 5}},
      {{-5, -5}, {-1, 20}, DRAW_CLIP_MISSES, {}, {}},  // both left
      {{-5, 8}, {3, 20}, DRAW_CLIP_MISSES, {}, {}},    // passes the corner outside
  };
  for (const auto& c : cases) {
    DrawRealPoint cut[2];
    ASSERT_EQ(Draw_ClipSegment(c.first, c.second, cut, context.get()), c.result) << c.first.x << "," << c.first.y;
    // Nothing is cut from a segment that misses the box, so there are no points to compare.
    if (c.result != DRAW_OK) continue;
    EXPECT_DOUBLE_EQ(cut[0].x, c.in.x);
    EXPECT_DOUBLE_EQ(cut[0].y, c.in.y);
    EXPECT_DOUBLE_EQ(cut[1].x, c.out.x);
    EXPECT_DOUBLE_EQ(cut[1].y, c.out.y);
  }
}

TEST(ClipChain, RunsAndTheirBorderPlaces) {
  ClipContext context;
  context.state().objectKind = 1;
  // The row and index in the state are copied to the pieces made afterwards, so they have to be
  // set before the chain is clipped.
  context.state().objectRow = 7;
  context.state().objectIndex = 9;
  // Both border crossings lie at y = 5.2, and the middle point is at 5.4; in the pieces they are
  // rounded to whole units, which gives 5 for the points and the border positions.
  const DrawRealPoint line[] = {{-5, 5}, {5, 5.4}, {15, 5}};
  auto pieces = listOf(Draw_ClipChain(line, 3, 1, context.get()));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pointsOf(pieces[0]->part), (std::vector<DrawPoint>{{0, 5}, {5, 5}, {10, 5}}));
  EXPECT_EQ(pieces[0]->startSide, DRAW_SIDE_LEFT);
  EXPECT_EQ(pieces[0]->startPosition, 5);
  EXPECT_EQ(pieces[0]->endSide, DRAW_SIDE_RIGHT);
  EXPECT_EQ(pieces[0]->endPosition, 5);
  EXPECT_EQ(pieces[0]->objectRow, 7);
  EXPECT_EQ(pieces[0]->objectIndex, 9);

  // Walked backwards the run starts at the other end.
  pieces = listOf(Draw_ClipChain(line, 3, -1, context.get()));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pointsOf(pieces[0]->part), (std::vector<DrawPoint>{{10, 5}, {5, 5}, {0, 5}}));

  // Leaving and coming back makes two runs; a segment between two outside
  // points that crosses the box makes a run of its two crossings.
  const DrawRealPoint twice[] = {{5, 5}, {15, 5}, {5, 6}, {5, 20}, {-5, 4}, {15, 4}};
  // The way back from (15, 5) to (5, 6) crosses x = 10 at y = 5.5, which rounds to 6. The segment
  // from (5, 20) to (-5, 4) makes no run: it is at x = -1.25 when it comes down to y = 10, and at
  // y = 12 when it reaches x = 0.
  pieces = listOf(Draw_ClipChain(twice, 6, 1, context.get()));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pointsOf(pieces[0]->part), (std::vector<DrawPoint>{{5, 5}, {10, 5}}));
  EXPECT_EQ(pointsOf(pieces[1]->part), (std::vector<DrawPoint>{{10, 6}, {5, 6}, {5, 10}}));
  EXPECT_EQ(pointsOf(pieces[2]->part), (std::vector<DrawPoint>{{0, 4}, {10, 4}}));
  EXPECT_EQ(pieces[2]->startSide, DRAW_SIDE_LEFT);
  // The count runs on across calls with one context: 1 + 1 + 3 pieces.
  EXPECT_EQ(context.state().clipPieceCount, 5);
}

TEST(ClipChain, WholeRingsAndMisses) {
  ClipContext context;
  const DrawRealPoint inside[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
  auto pieces = listOf(Draw_ClipChain(inside, 5, 1, context.get()));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]->part.count, 5);
  // A ring that never meets the border has no side at either end, which tells it apart from a cut
  // piece.
  EXPECT_EQ(pieces[0]->startSide, DRAW_SIDE_NONE);
  EXPECT_EQ(pieces[0]->endSide, DRAW_SIDE_NONE);

  // This ring encloses the box, but its edges stay outside. Clipping looks only at the edges, so a
  // null result does not mean that the box lies outside the ring.
  const DrawRealPoint around[] = {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-5, -5}};
  EXPECT_EQ(Draw_ClipChain(around, 5, 1, context.get()), nullptr);
  // The step must be 1 or -1. Other steps, an empty chain and a missing context give null.
  EXPECT_EQ(Draw_ClipChain(inside, 5, 0, context.get()), nullptr);
  EXPECT_EQ(Draw_ClipChain(inside, 5, 2, context.get()), nullptr);
  EXPECT_EQ(Draw_ClipChain(inside, 0, 1, context.get()), nullptr);
  EXPECT_EQ(Draw_ClipChain(inside, 5, 1, nullptr), nullptr);
}

// Records what the output callbacks receive.
struct OutputLog {
  std::vector<std::string> events;
  int failPartAt = -1;  // the part call that fails, counting from 0
  int parts = 0;
};

// Writes a part as text, such as "part 5,10 10,10", so that a whole output can be compared as a
// list of strings.
std::string describe(const DrawPart& part) {
  std::string text = "part";
  for (int i = 0; i < part.count; ++i)
    text += " " + std::to_string(part.points[i].x) + "," + std::to_string(part.points[i].y);
  return text;
}

int logPart(DrawPart* part, void* user) {
  auto* log = static_cast<OutputLog*>(user);
  log->events.push_back(describe(*part));
  // The index is compared before it is counted up, so failPartAt = 1 fails the second call, and -1
  // matches none. The part is logged first, so a failing call still appears in the events.
  return log->parts++ == log->failPartAt ? 7 : 0;
}

int logFinish(void* user, DrawContext*) {
  static_cast<OutputLog*>(user)->events.push_back("finish");
  return 0;
}

TEST(ClipOutput, RingsAreClosedAlongTheBorder) {
  const struct {
    const char* what;
    std::vector<DrawRealPoint> ring;
    int result;
    // Without pieces there is one finish; an output of one ring gives two. An unclosed ring must
    // fail before any callback runs, hence its empty list. In the corner case the output starts
    // with the link along the border from (5, 10), then follows the returning piece, and ends with
    // the piece that was cut first.
    std::vector<std::string> events;
  } cases[] = {
      {"no pieces", {{-5, -5}, {-4, -5}}, DRAW_OK, {"finish"}},
      {"wholly inside", {{2, 2}, {2, 8}, {8, 8}, {2, 2}}, DRAW_OK, {"part 2,2 2,8 8,8 2,2", "finish", "finish"}},
      // Leaves at the bottom, comes back from the right: the corner passed
      // on the way is put in before the returning piece.
      {"corner between pieces",
       {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}},
       DRAW_OK,
       {"part 5,10 10,10", "part 10,5 5,5", "part 5,5 5,10", "finish", "finish"}},
      // Touches the border at its start and end only: a ring of its own.
      {"closed on the border", {{0, 5}, {5, 2}, {5, 8}, {0, 5}}, DRAW_OK, {"part 0,5 5,2 5,8 0,5", "finish", "finish"}},
      // An open line piece that no other piece continues.
      {"unclosed", {{5, 5}, {15, 5}}, DRAW_ERR_UNCLOSED_RING, {}},
  };
  for (const auto& c : cases) {
    // A new context for each case, so that lastError cannot come from the case before.
    ClipContext context;
    ClipPiece* pieces = Draw_ClipChain(c.ring.data(), static_cast<std::int32_t>(c.ring.size()), 1, context.get());
    OutputLog log;
    EXPECT_EQ(Draw_OutputClipped(pieces, context.get(), logPart, logFinish, &log), c.result) << c.what;
    EXPECT_EQ(log.events, c.events) << c.what;
    EXPECT_EQ(context.state().lastError, c.result) << c.what;
  }
}

TEST(ClipOutput, ACallbackErrorEndsTheOutput) {
  ClipContext context;
  const DrawRealPoint ring[] = {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
  ClipPiece* pieces = Draw_ClipChain(ring, 5, 1, context.get());
  OutputLog log;
  log.failPartAt = 1;
  EXPECT_EQ(Draw_OutputClipped(pieces, context.get(), logPart, logFinish, &log), 7);
  // Two parts and no finish: the callback's own code ends the output at once, and is both returned
  // and stored in lastError.
  EXPECT_EQ(log.events.size(), 2u);
  EXPECT_EQ(context.state().lastError, 7);
  EXPECT_EQ(Draw_OutputClipped(pieces, nullptr, logPart, logFinish, &log), DRAW_ERR_NULL);
}

TEST(PointInPolyline, EvenOddInsideTest) {
  const DrawPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  // A U shape: the notch between its arms is outside.
  const DrawPoint u[] = {{0, 0}, {3, 0}, {3, 7}, {7, 7}, {7, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const DrawIntBox squareBox{0, 0, 10, 10};
  const struct {
    // With the even-odd rule, a line going right from (5, 3) in the U crosses the edges at x = 7
    // and x = 10, an even number, so the point is outside. From (5, 8) it crosses only x = 10, so
    // the point is inside.
    const DrawPoint* ring;
    int count;
    DrawPoint point;
    // The box is optional. When given, it must not change the answer, so two of the square's
    // points are tested both with and without it.
    const DrawIntBox* box;
    int inside;
  } cases[] = {
      {square, 5, {5, 5}, nullptr, 1},   {square, 5, {15, 5}, nullptr, 0}, {square, 5, {-1, 5}, nullptr, 0},
      {square, 5, {5, -3}, nullptr, 0}, {square, 5, {15, 5}, &squareBox, 0}, {square, 5, {5, 5}, &squareBox, 1},
      {u, 9, {5, 3}, nullptr, 0},        {u, 9, {5, 8}, nullptr, 1},        {u, 9, {1, 3}, nullptr, 1},
      {square, 0, {5, 5}, nullptr, 0},   {nullptr, 5, {5, 5}, nullptr, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Draw_PointInPolyline(c.ring, c.count, c.point, c.box), c.inside) << c.point.x << "," << c.point.y;
}

TEST(PolyBuffer, PartsAndPointsGrowInSteps) {
  DrawPolyBuffer buffer;
  ASSERT_EQ(Draw_PolyBufferInit(&buffer), DRAW_OK);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Draw_PolyAddPart(&buffer, 0), DRAW_OK);
  EXPECT_EQ(buffer.partCapacity, 100);
  // The part table grows by 100 at a time: 100 parts fit exactly, and the next one takes the
  // capacity to 200.
  ASSERT_EQ(Draw_PolyAddPart(&buffer, 0), DRAW_OK);
  EXPECT_EQ(buffer.partCapacity, 200);
  EXPECT_EQ(buffer.partCount, 101);
  ASSERT_EQ(Draw_PolyReset(&buffer), DRAW_OK);
  EXPECT_EQ(buffer.partCount, 0);

  DrawPoint* at = Draw_PolyReserve(&buffer, 5000);
  ASSERT_NE(at, nullptr);
  // A request larger than the step raises the step to its own size. The capacity of 6000 leaves
  // 1000 points free once these 5000 are used.
  EXPECT_EQ(buffer.growthStep, 5000);
  EXPECT_EQ(buffer.pointCapacity, 6000);
  at[4999] = {1, 2};
  ASSERT_EQ(Draw_PolyAddPart(&buffer, 5000), DRAW_OK);
  DrawPoint* next = Draw_PolyReserve(&buffer, 3);
  // The 5000 points count once, although they were first reserved and then given to a part. The
  // point written at index 4999 must survive the second reservation.
  EXPECT_EQ(next, buffer.points + 5000);
  EXPECT_EQ(buffer.points[4999], (DrawPoint{1, 2}));
  EXPECT_EQ(Draw_PolyReserve(&buffer, 0), nullptr);
  EXPECT_EQ(Draw_PolyReserve(nullptr, 3), nullptr);
  EXPECT_EQ(Draw_PolyBufferFree(&buffer), DRAW_OK);
  EXPECT_EQ(buffer.heap, nullptr);
  // Freeing clears the heap pointer, and a buffer without a heap is refused instead of being set
  // up again.
  EXPECT_EQ(Draw_PolyAddPart(&buffer, 1), DRAW_ERR_NULL);
  EXPECT_EQ(Draw_PolyBufferFree(nullptr), DRAW_ERR_NULL);
}

TEST(DrawRound, HalvesAwayFromZero) {
  const struct {
    double value;
    // Negative halves go down, so -2.5 gives -3, where adding a half and taking the floor would
    // give -2. Values beyond 32 bits stop at the limits; the lowest is written as a subtraction
    // because 2147483648 does not fit in an int.
    std::int32_t rounded;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.5, -1}, {0.0, 0}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(Draw_Round(c.value), c.rounded) << c.value;
}

}  // namespace
