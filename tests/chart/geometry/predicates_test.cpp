/*
 * Checks the plane geometry behind chart tidying: how two segments touch, where two lines cross,
 * which side of a line or corner a point is on, and distances. Tables of named cases drive several
 * tests, and the name is printed on a mismatch. ch_SegmentsCross returns its answer as contact
 * bits, while ch_LineIntersection leaves its answer in ch_LastContactPoint, which has to be read
 * on the calling thread before the next call replaces it. Coordinates go up to the int32 limits,
 * where differences and products outgrow the type.
 */
#include "chart/geometry/predicates.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

// Segment 1 runs from p to q, segment 2 from r to t, and code is the union of their contact bits.
// For (0,0)-(6,0) against (4,0)-(10,0), Q lies inside segment 2 (0x008) and R inside segment 1
// (0x040), giving 0x048. Coinciding ends set an equality bit and no inside bit.
struct SegmentCase {
  const char* name;
  _xy_ p, q, r, t;
  int code;
};

// Every contact bit, alone and in the unions collinear segments give.
const SegmentCase kSegmentCases[] = {
    {"proper crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 0x100},
    {"P inside segment 2", {5, 0}, {5, 10}, {0, 0}, {10, 0}, 0x001},
    {"Q inside segment 2", {5, 10}, {5, 0}, {0, 0}, {10, 0}, 0x008},
    {"P equals R", {0, 0}, {10, 0}, {0, 0}, {0, 10}, 0x002},
    {"P equals T", {0, 0}, {10, 0}, {0, 10}, {0, 0}, 0x004},
    {"Q equals R", {0, 0}, {10, 0}, {10, 0}, {10, 10}, 0x010},
    {"Q equals T", {0, 0}, {10, 0}, {10, 10}, {10, 0}, 0x020},
    {"R inside segment 1", {0, 0}, {10, 0}, {5, 0}, {5, 10}, 0x040},
    {"T inside segment 1", {0, 0}, {10, 0}, {5, 10}, {5, 0}, 0x080},
    {"identical", {0, 0}, {10, 0}, {0, 0}, {10, 0}, 0x022},
    {"identical reversed", {0, 0}, {10, 0}, {10, 0}, {0, 0}, 0x014},
    {"contains the other", {0, 0}, {10, 0}, {2, 0}, {8, 0}, 0x0C0},
    {"contained in the other", {2, 2}, {8, 8}, {0, 0}, {10, 10}, 0x009},
    {"partial overlap", {0, 0}, {6, 0}, {4, 0}, {10, 0}, 0x048},
    {"overlap from a shared start", {0, 0}, {10, 0}, {0, 0}, {5, 0}, 0x082},
    {"collinear end to end", {0, 0}, {5, 0}, {5, 0}, {10, 0}, 0x010},
    {"collinear apart", {0, 0}, {2, 2}, {3, 3}, {5, 5}, 0},
    {"parallel", {0, 0}, {10, 10}, {1, 0}, {11, 10}, 0},
    {"extents touch at a corner only", {0, 5}, {5, 0}, {5, 10}, {10, 5}, 0},
    {"line meets segment 2 beyond Q", {0, 0}, {2, 0}, {4, -1}, {2, 1}, 0},
    {"line meets segment 2 before P", {0, 0}, {2, 0}, {0, -1}, {-2, 1}, 0},
    {"end on the line outside segment 1", {0, 0}, {4, 0}, {6, 0}, {3, 3}, 0},
    {"crossing at full range", {kMin, kMin}, {kMax, kMax}, {kMin, kMax}, {kMax, kMin}, 0x100},
};

// The zero rows hold near misses. The line through (4,-1) and (2,1) meets y = 0 at x = 3, past Q
// at x = 2, so no bit may be set although the lines cross.
TEST(SegmentsCross, ContactCodes) {
  for (const SegmentCase& c : kSegmentCases) EXPECT_EQ(ch_SegmentsCross(c.p, c.q, c.r, c.t), c.code) << c.name;
}

TEST(SegmentsCross, SwappingTheSegmentsMirrorsTheBits) {
  // Seen from the other segment, P/Q and R/T trade places.
  auto mirror = [](int code) {
    // A proper crossing names no end, so its bit survives the swap. P equals R and Q equals T also
    // map to themselves, but P equals T turns into Q equals R, hence 0x004 becomes 0x010.
    int out = code & 0x100;
    if (code & 0x001) out |= 0x040;
    if (code & 0x002) out |= 0x002;
    if (code & 0x004) out |= 0x010;
    if (code & 0x008) out |= 0x080;
    if (code & 0x010) out |= 0x004;
    if (code & 0x020) out |= 0x020;
    if (code & 0x040) out |= 0x001;
    if (code & 0x080) out |= 0x008;
    return out;
  };
  for (const SegmentCase& c : kSegmentCases)
    EXPECT_EQ(ch_SegmentsCross(c.r, c.t, c.p, c.q), mirror(c.code)) << c.name;
}

// Ties move away from zero on both sides: a crossing at (1.5, 0.5) gives (2, 1) and its mirror
// image gives (-2, -1). At full range the centre is (-0.5, -0.5), because kMin + kMax is -1, and
// it rounds to (-1, -1).
TEST(LineIntersection, RoundsHalfAwayFromZero) {
  struct Case {
    const char* name;
    _xy_ p, q, r, t;
    _xy_ expected;
  } cases[] = {
      {"exact", {0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 5}},
      {"halves up", {0, 0}, {3, 1}, {0, 1}, {3, 0}, {2, 1}},
      {"halves down", {0, 0}, {-3, -1}, {0, -1}, {-3, 0}, {-2, -1}},
      {"below a half", {0, 0}, {10, 3}, {0, 2}, {10, 0}, {4, 1}},  // (4, 1.2)
      {"vertical and horizontal", {7, -5}, {7, 5}, {-5, 3}, {5, 3}, {7, 3}},
      {"full range", {kMin, kMin}, {kMax, kMax}, {kMin, kMax}, {kMax, kMin}, {-1, -1}},
  };
  for (const Case& c : cases) {
    // Cleared before each case so that a call that stores nothing cannot pass on the point of the
    // case before.
    ch_LastContactPoint = kChNullPoint;
    ch_LineIntersection(c.p, c.q, c.r, c.t);
    EXPECT_EQ(ch_LastContactPoint, c.expected) << c.name;
  }
  // No reset here: the last case left its crossing behind, so the parallel call has to store the
  // null point itself.
  ch_LineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2});
  EXPECT_EQ(ch_IsNullPoint(ch_LastContactPoint), 1);  // parallel lines have no crossing
}

// Charts are tidied on several threads at once (the export's cells): the
// point a call leaves is the one its own thread reads back.
TEST(LineIntersection, EachThreadReadsItsOwnCrossing) {
  constexpr int kThreads = 4;
  // One counter per thread. Each thread writes its own element only, and the counters are read
  // after the joins, so no lock is needed.
  std::vector<int> wrong(kThreads, 0);
  auto work = [&wrong](int k) {
    // Differs for each thread, (10, 0), (20, -7) and so on, so a crossing taken from another
    // thread counts as wrong.
    const _xy_ expected{10 * (k + 1), -7 * k};
    for (int i = 0; i < 200000; ++i) {
      ch_LineIntersection({expected.x - 5, expected.y}, {expected.x + 5, expected.y}, {expected.x, expected.y - 3},
                          {expected.x, expected.y + 9});
      if (!(ch_LastContactPoint == expected)) ++wrong[k];
    }
  };
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) threads.emplace_back(work, k);
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(wrong[k], 0) << "thread " << k;
}

TEST(Orientation, ExactOnFullRangeCoordinates) {
  EXPECT_EQ(ch_Orientation({0, 0}, {1, 0}, {0, 1}), 1);
  EXPECT_EQ(ch_Orientation({0, 0}, {0, 1}, {1, 0}), -1);
  EXPECT_EQ(ch_Orientation({0, 0}, {1, 1}, {5, 5}), 0);
  // The two products differ by one in 2^62: doubles would call it collinear.
  EXPECT_EQ(ch_Orientation({0, 0}, {kMax, kMax - 1}, {kMax - 1, kMax - 2}), -1);
  // Each coordinate difference is up to 2^32 - 1, too wide for int32, and the products come close
  // to 2^64, too wide for int64.
  EXPECT_EQ(ch_Orientation({kMin, kMin}, {kMax, kMax}, {kMax, kMax - 1}), -1);
  EXPECT_EQ(ch_Orientation({kMin, kMin}, {kMax, kMax}, {0, 0}), 0);
  EXPECT_EQ(ch_OrientationD(0, 0, 1, 0, 0.5, 0.25), 1);
  EXPECT_EQ(ch_OrientationD(0, 0, 1, 0, 0.5, -0.25), -1);
  EXPECT_EQ(ch_OrientationD(0, 0, 1, 1, 0.5, 0.5), 0);
}

TEST(Distances, TruncatedAndRounded) {
  EXPECT_EQ(ch_PointDistance({0, 0}, {2, 3}), 3);  // 3.61 truncated
  EXPECT_EQ(ch_PointDistance({-3, 0}, {0, 4}), 5);
  // The true distance is about 6.07e9, beyond what int32 holds.
  EXPECT_EQ(ch_PointDistance({kMin, kMin}, {kMax, kMax}), kMax);  // saturates
  // The distance goes to the nearest point of the segment, which is an end when the foot of the
  // perpendicular falls outside: (13, 4) is 3 and 4 away from b, so 5. It is rounded, not
  // truncated as in ch_PointDistance: the offset (2, 3) gives 4 here and 3 there.
  struct Case {
    const char* name;
    _xy_ a, b, p;
    std::int32_t distance;
  } cases[] = {
      {"a equals b", {0, 0}, {0, 0}, {3, 4}, 5},
      {"beside the segment", {0, 0}, {10, 0}, {5, 3}, 3},
      {"beyond b", {0, 0}, {10, 0}, {13, 4}, 5},
      {"before a", {0, 0}, {10, 0}, {-6, -8}, 10},
      {"rounded up", {0, 0}, {0, 0}, {2, 3}, 4},
      {"rounded down", {0, 0}, {0, 0}, {1, 2}, 2},
      {"on the segment", {0, 0}, {10, 10}, {4, 4}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ch_PointSegmentDistance(c.a, c.b, c.p), c.distance) << c.name;
}

TEST(PointsOnSegments, BoxOnAndInside) {
  // Only the bounding box counts: (10, 0) is a corner of it, well off the diagonal.
  EXPECT_EQ(ch_PointInSegmentBox({0, 0}, {10, 5}, {10, 0}), 1);
  EXPECT_EQ(ch_PointInSegmentBox({10, 5}, {0, 0}, {11, 0}), 0);
  // ch_PointOnSegment takes the tested point between the two ends, whereas the box and inside
  // tests take it last.
  EXPECT_EQ(ch_PointOnSegment({0, 0}, {4, 2}, {10, 5}), 1);
  EXPECT_EQ(ch_PointOnSegment({0, 0}, {10, 5}, {10, 5}), 1);  // an end is on it
  EXPECT_EQ(ch_PointOnSegment({0, 0}, {4, 3}, {10, 5}), 0);
  EXPECT_EQ(ch_PointOnSegment({0, 0}, {12, 6}, {10, 5}), 0);  // on the line, past the end
  EXPECT_EQ(ch_PointInsideSegment({0, 0}, {10, 5}, {4, 2}), 1);
  EXPECT_EQ(ch_PointInsideSegment({0, 0}, {10, 5}, {0, 0}), 0);
  EXPECT_EQ(ch_PointInsideSegment({0, 0}, {10, 5}, {10, 5}), 0);
}

TEST(PointsOnSegments, SideOfCorner) {
  // At a left turn, being right of either segment is enough for -1, and 0 is kept for points on
  // the segments themselves. (20, 0) is on the first line but right of the second segment, so it
  // gives -1.
  const _xy_ a{0, 0}, b{10, 0}, c{10, 10};  // a left turn at b
  struct Case {
    const char* name;
    _xy_ d;
    int side;
  } cases[] = {
      {"inside the turn", {5, 5}, 1},
      {"right of both", {15, -5}, -1},
      {"right of the first only", {5, -5}, -1},
      {"right of the second only", {15, 5}, -1},
      {"on the first segment", {5, 0}, 0},
      {"on the second segment", {10, 5}, 0},
      {"on the first line past the corner", {20, 0}, -1},
      {"on the second line before the corner", {10, -5}, -1},
  };
  for (const Case& k : cases) EXPECT_EQ(ch_PointSideOfCorner(a, b, c, k.d), k.side) << k.name;
  // At a right turn a point is right only when right of both segments.
  EXPECT_EQ(ch_PointSideOfCorner({0, 0}, {10, 0}, {10, -10}, {5, -5}), -1);
  EXPECT_EQ(ch_PointSideOfCorner({0, 0}, {10, 0}, {10, -10}, {15, -5}), 1);
}

}  // namespace
