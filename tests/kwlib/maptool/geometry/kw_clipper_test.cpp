/*
 * Tests the polygon clipper through its whole cycle: an optional frame, polygons entered ring by
 * ring under a key, Execute(), then GetResult() by key. Overlaps go to the polygon entered later,
 * and the frame splits a polygon into an inside and an outside part. A result holds its points in
 * one list that ringCounts cuts into rings; ringAreas() checks that layout and reduces it to
 * signed doubled areas, which the tests compare with areas worked out by hand.
 */
#include "kwlib/maptool/geometry/kw_clipper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ClipRing = std::vector<IntPoint>;

// Counter-clockwise with y pointing up, and left open: the first corner is not repeated.
ClipRing rectangle(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

ClipRing reversed(ClipRing ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

// BeginPolygon opens the first ring itself, so BeginRing is called only from the second on. An
// empty list registers the key without points.
void addPolygon(KwClipper* clipper, std::int32_t key, const std::vector<ClipRing>& rings) {
  clipper->BeginPolygon(key);
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (r > 0) clipper->BeginRing();
    for (const IntPoint& p : rings[r]) clipper->AddPoint(p);
  }
}

// The rings of an output polygon, each checked closed, with their signed
// doubled areas (counter-clockwise positive).
std::vector<std::int64_t> ringAreas(const ClipPolygon& polygon) {
  std::vector<std::int64_t> areas;
  std::size_t at = 0;
  for (std::int32_t count : polygon.ringCounts) {
    // A triangle is the smallest ring, and its repeated first point makes four.
    EXPECT_GE(count, 4);
    const IntPoint& first = polygon.points[at];
    const IntPoint& last = polygon.points[at + count - 1];
    EXPECT_TRUE(first.x == last.x && first.y == last.y) << "ring not closed";
    std::int64_t sum = 0;
    // Shoelace sum; the repeated point supplies the last side, so no wrap-around is needed. A 10
    // by 10 square gives 200.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
      const IntPoint& a = polygon.points[at + i];
      const IntPoint& b = polygon.points[at + i + 1];
      sum += std::int64_t(a.x) * b.y - std::int64_t(b.x) * a.y;
    }
    areas.push_back(sum);
    at += static_cast<std::size_t>(count);
  }
  EXPECT_EQ(at, polygon.points.size());
  return areas;
}

TEST(KwClipper, LaterAreasWin) {
  KwClipper clipper;
  addPolygon(&clipper, 7, {rectangle(0, 0, 10, 10)});
  addPolygon(&clipper, 3, {rectangle(5, 5, 15, 15)});
  ASSERT_EQ(clipper.Execute(), 2);
  ClipPolygon inside, outside;
  ASSERT_TRUE(clipper.GetResult(7, &inside, &outside));
  // 100 less the 5 by 5 overlap. Key 7 loses to key 3, so the order of entry decides and not the
  // size of the key.
  EXPECT_EQ(ringAreas(inside), std::vector<std::int64_t>{2 * 75});
  EXPECT_TRUE(outside.points.empty());
  ASSERT_TRUE(clipper.GetResult(3, &inside, &outside));
  EXPECT_EQ(ringAreas(inside), std::vector<std::int64_t>{2 * 100});
}

TEST(KwClipper, AnAreaOutsideTheFrameGoesWholeToTheOutsidePart) {
  KwClipper clipper;
  const ClipRing frame = rectangle(0, 0, 100, 100);
  clipper.SetFrame(frame.data(), static_cast<std::uint32_t>(frame.size()));
  addPolygon(&clipper, 1, {rectangle(200, 200, 210, 210)});
  ASSERT_EQ(clipper.Execute(), 1);
  ClipPolygon inside, outside;
  ASSERT_TRUE(clipper.GetResult(1, &inside, &outside));
  EXPECT_TRUE(inside.points.empty());
  EXPECT_TRUE(inside.ringCounts.empty());
  EXPECT_EQ(ringAreas(outside), std::vector<std::int64_t>{2 * 100});
  for (const IntPoint& p : outside.points) {
    EXPECT_TRUE(p.x == 200 || p.x == 210);
    EXPECT_TRUE(p.y == 200 || p.y == 210);
  }
}

TEST(KwClipper, AHoledAreaAcrossTheFrameKeepsItsHoleInside) {
  KwClipper clipper;
  const ClipRing frame = rectangle(0, 0, 100, 100);
  clipper.SetFrame(frame.data(), static_cast<std::uint32_t>(frame.size()));
  // Given clockwise with a counter-clockwise hole: the library's even-odd rule
  // does not mind.
  addPolygon(&clipper, 5, {reversed(rectangle(50, 10, 150, 90)), rectangle(60, 40, 70, 50)});
  ASSERT_EQ(clipper.Execute(), 1);
  ClipPolygon inside, outside;
  ASSERT_TRUE(clipper.GetResult(5, &inside, &outside));
  // Inside is x from 50 to 100, 50 by 80 with the 10 by 10 hole; the outside part, x from 100 to
  // 150, is as large but has no hole.
  EXPECT_EQ(ringAreas(inside), (std::vector<std::int64_t>{2 * 50 * 80, -2 * 100}));
  EXPECT_EQ(ringAreas(outside), std::vector<std::int64_t>{2 * 50 * 80});
  // Every ring came out of the library open and was closed by one point.
  EXPECT_EQ(inside.ringCounts, (std::vector<std::int32_t>{5, 5}));
}

TEST(KwClipper, AHoleInTwoOuterRingsFollowsEach) {
  // Outline, hole, island in the hole, hole in the island: the inner hole lies
  // in the outline and in the island.
  KwClipper clipper;
  addPolygon(&clipper, 1,
             {rectangle(0, 0, 100, 100), rectangle(10, 10, 90, 90), rectangle(20, 20, 80, 80), rectangle(30, 30, 70, 70)});
  // Far away, so it takes nothing from area 1 but keeps it from being the last one entered.
  addPolygon(&clipper, 2, {rectangle(500, 500, 510, 510)});
  ASSERT_EQ(clipper.Execute(), 2);
  ClipPolygon inside;
  ASSERT_TRUE(clipper.GetResult(1, &inside, nullptr));
  const std::vector<std::int64_t> areas = ringAreas(inside);
  ASSERT_EQ(areas.size(), 5u);
  std::multiset<std::int64_t> found(areas.begin(), areas.end());
  // Five rings from four: the innermost hole, 40 by 40, comes out once for each of the two outer
  // rings around it. The multiset leaves the order open.
  EXPECT_EQ(found, (std::multiset<std::int64_t>{2 * 10000, -2 * 6400, 2 * 3600, -2 * 1600, -2 * 1600}));
  EXPECT_GT(areas[0], 0);
}

TEST(KwClipper, EveryResultHasItsOutlinesCounterClockwise) {
  // Nothing after the last area and no frame: its clockwise outline and
  // counter-clockwise hole still come out as outline and hole.
  KwClipper clipper;
  addPolygon(&clipper, 1, {rectangle(0, 0, 10, 10)});
  addPolygon(&clipper, 2, {reversed(rectangle(20, 0, 40, 20)), rectangle(25, 5, 30, 10)});
  ASSERT_EQ(clipper.Execute(), 2);
  ClipPolygon inside;
  ASSERT_TRUE(clipper.GetResult(2, &inside, nullptr));
  // 20 by 20 and 5 by 5, each with the opposite direction to the one it was entered in.
  EXPECT_EQ(ringAreas(inside), (std::vector<std::int64_t>{2 * 400, -2 * 25}));
}

TEST(KwClipper, EmptyAreasAreSkippedAndAKeyRegisteredTwiceFails) {
  KwClipper clipper;
  addPolygon(&clipper, 1, {rectangle(0, 0, 10, 10)});
  addPolygon(&clipper, 2, {});
  addPolygon(&clipper, 3, {rectangle(8, 0, 20, 10)});
  // The empty area is counted too, though its result has no points.
  ASSERT_EQ(clipper.Execute(), 3);
  ClipPolygon inside;
  ASSERT_TRUE(clipper.GetResult(1, &inside, nullptr));
  // Area 3 covers x from 8 to 10 and takes 2 by 10.
  EXPECT_EQ(ringAreas(inside), std::vector<std::int64_t>{2 * 80});
  ASSERT_TRUE(clipper.GetResult(2, &inside, nullptr));
  EXPECT_TRUE(inside.points.empty());

  addPolygon(&clipper, 1, {rectangle(0, 0, 5, 5)});
  // Keys stay registered after Execute, so 1 is now there twice, until Clear() drops them all.
  EXPECT_EQ(clipper.Execute(), -1);
  clipper.Clear();
  addPolygon(&clipper, 1, {rectangle(0, 0, 5, 5)});
  EXPECT_EQ(clipper.Execute(), 1);
}

TEST(KwClipper, AnUnknownKeyLeavesTheOutputs) {
  KwClipper clipper;
  addPolygon(&clipper, 1, {rectangle(0, 0, 10, 10)});
  ClipPolygon inside, outside;
  // A single point is no closed ring, so finding it again below shows that the failed calls left
  // the output alone.
  inside.points.push_back({1, 2});
  inside.ringCounts.push_back(1);
  EXPECT_FALSE(clipper.GetResult(1, &inside, &outside)) << "no results before Execute";
  ASSERT_EQ(clipper.Execute(), 1);
  EXPECT_FALSE(clipper.GetResult(99, &inside, &outside));
  ASSERT_EQ(inside.points.size(), 1u);
  EXPECT_EQ(inside.points[0].y, 2);
  EXPECT_EQ(inside.ringCounts, std::vector<std::int32_t>{1});
}

TEST(KwClipper, PointsBeforeAnyPolygonAreIgnored) {
  KwClipper clipper;
  clipper.AddPoint({1, 1});
  clipper.BeginRing();
  EXPECT_EQ(clipper.Execute(), 0);
}

}  // namespace
