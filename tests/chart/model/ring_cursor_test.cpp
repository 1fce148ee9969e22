/*
 * Checks cursors that walk the segments of an edge or of a ring made of edges, and the ring
 * orientation worked out for the same shapes. The tests build a small topology, initialise a
 * cursor and step it, comparing the segments it stands on with hand-written ones. Initialising
 * already puts the cursor on a segment, and a step that returns 0 has moved on without passing the
 * end.
 */
#include "chart/model/ring_cursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/ring_status.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;

struct Segment {
  _xy_ start, end;
  bool operator==(const Segment& other) const { return start == other.start && end == other.end; }
};

void PrintTo(const Segment& s, std::ostream* os) {
  *os << "(" << s.start.x << "," << s.start.y << ")->(" << s.end.x << "," << s.end.y << ")";
}

// Copies the two points out of the cursor, so segments collected earlier do not change when it
// steps on.
Segment here(const ChRingCursor& c) { return {*c.start, *c.end}; }

// A line of two edges: the first forwards with a repeated vertex, the
// second walked backwards; together a closed square.
struct SquareLine {
  TopologyBuilder topo;
  std::int32_t line = 0;

  SquareLine() {
    const std::int32_t a = topo.edge({{0, 0}, {10, 0}, {10, 0}, {10, 10}});
    const std::int32_t b = topo.edge({{0, 0}, {0, 10}, {10, 10}});
    // Edge b is stored from (0,0) to (10,10). Reversed, it starts at (10,10), where edge a ends,
    // and closes the square at (0,0).
    line = topo.line({chMakeRef(a, 0), chMakeRef(b, kChRefReversed)});
  }
};

// The repeated (10,0) in the first edge gives no segment of its own, so its four vertices yield
// two segments.
const std::vector<Segment> kSquareWalk = {
    {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}};

TEST(RingCursor, WalksEverySegmentOnceAndReportsTheWrap) {
  SquareLine square;
  ChRingCursor cursor;
  ASSERT_EQ(ch_RingCursorInitRing(&cursor, square.line, square.topo.get(), kChKindLine), 0);
  // The first segment is recorded before any step. The loop stops on the wrap, so that segment is
  // not added twice.
  std::vector<Segment> walked{here(cursor)};
  int wraps = 0;
  while ((wraps = ch_RingCursorNext(&cursor)) == 0) walked.push_back(here(cursor));
  EXPECT_EQ(wraps, 1);
  EXPECT_EQ(walked, kSquareWalk);
  // After the wrap the cursor is back on the first segment.
  EXPECT_EQ(here(cursor), kSquareWalk.front());
}

TEST(RingCursor, StepsBackwardsThroughReversedReferences) {
  SquareLine square;
  ChRingCursor cursor;
  ASSERT_EQ(ch_RingCursorInitRing(&cursor, square.line, square.topo.get(), kChKindLine), 0);
  std::vector<Segment> walked;
  // This step wraps at once, so its segment is recorded outside the loop, which ends at the next
  // wrap.
  EXPECT_EQ(ch_RingCursorPrev(&cursor), 1);  // before the first segment lies the last one
  walked.push_back(here(cursor));
  while (ch_RingCursorPrev(&cursor) == 0) walked.push_back(here(cursor));
  EXPECT_EQ(walked, (std::vector<Segment>{kSquareWalk[3], kSquareWalk[2], kSquareWalk[1], kSquareWalk[0]}));
}

TEST(RingCursor, EdgeCursorStopsAtTheEndOfItsEdge) {
  TopologyBuilder topo;
  const std::int32_t edge = topo.edge({{0, 0}, {5, 0}, {5, 0}, {5, 5}});
  ChRingCursor cursor;
  ASSERT_EQ(ch_EdgeCursorInit(topo.get(), edge, &cursor), 0);
  EXPECT_EQ(here(cursor), (Segment{{0, 0}, {5, 0}}));
  EXPECT_EQ(ch_EdgeCursorNext(&cursor), 0);
  EXPECT_EQ(here(cursor), (Segment{{5, 0}, {5, 5}}));
  // Unlike a ring cursor, the edge cursor does not wrap: it returns 1 and stays on its last
  // segment.
  EXPECT_EQ(ch_EdgeCursorNext(&cursor), 1);
  EXPECT_EQ(here(cursor), (Segment{{5, 0}, {5, 5}}));
}

TEST(RingCursor, RingsWithoutSegmentsOfLengthAreRefusedAndNeverLoop) {
  TopologyBuilder topo;
  const std::int32_t point = topo.edge({{3, 3}, {3, 3}, {3, 3}});
  const std::int32_t single = topo.edge({{4, 4}});
  const std::int32_t line = topo.line({chMakeRef(point, 0), chMakeRef(single, kChRefReversed)});
  ChRingCursor cursor;
  EXPECT_EQ(ch_RingCursorInitRing(&cursor, point, topo.get(), kChKindEdge), 1);
  // A refused cursor must still answer non-zero, or a loop that steps while the result is 0 would
  // not end.
  EXPECT_NE(ch_RingCursorNext(&cursor), 0);
  EXPECT_NE(ch_RingCursorPrev(&cursor), 0);
  EXPECT_EQ(ch_RingCursorInitRing(&cursor, line, topo.get(), kChKindLine), 1);
  EXPECT_NE(ch_RingCursorNext(&cursor), 0);
  EXPECT_EQ(ch_EdgeCursorInit(topo.get(), point, &cursor), 1);
  EXPECT_EQ(ch_RingCursorInitRing(&cursor, 99, topo.get(), kChKindLine), 1);
  EXPECT_EQ(ch_RingCursorInit(&cursor, topo.get(), 0, nullptr), 1);
  EXPECT_EQ(ch_RingOrientation(topo.get(), line, kChKindLine), 0);
}

TEST(RingCursor, OrientationWalksTheRingWithItsWrap) {
  SquareLine square;
  EXPECT_EQ(ch_RingOrientation(square.topo.get(), square.line, kChKindLine), 1);
  square.topo.get()->flags |= kChTopoRingConvention;
  EXPECT_EQ(ch_RingOrientation(square.topo.get(), square.line, kChKindLine), -1);
  // A ring that winds twice, and one of two segments.
  TopologyBuilder topo;
  // Eight left turns of 90 degrees make 720 degrees, hence the 2 expected below.
  const std::int32_t twice = topo.edge({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  const std::int32_t flat = topo.edge({{0, 0}, {10, 0}, {0, 0}});
  EXPECT_EQ(ch_RingOrientation(topo.get(), twice, kChKindEdge), 2);
  EXPECT_EQ(ch_RingOrientation(topo.get(), flat, kChKindEdge), 0);
}

}  // namespace
