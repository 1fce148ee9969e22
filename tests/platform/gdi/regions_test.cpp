/*
 * Checks regions as sets of pixels: which points they contain, what box bounds them and what kind
 * the calls report. Regions are made from rectangles, ellipses and polygons, then combined, moved
 * or used as the clip of a device context. The fixture keeps the regions handed to it and deletes
 * them after the test. Coordinates at the limits of int appear throughout, since sums and widths
 * computed from them do not fit an int.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;

class GdiRegions : public GuiTest {
 protected:
  // Every kept region must still be deletable here, so a test must not delete one itself.
  void TearDown() override {
    for (HRGN region : m_made) EXPECT_TRUE(DeleteObject(region));
  }
  // Takes over the region and passes it on, so that creation can be wrapped in place. A null
  // handle is reported here.
  HRGN keep(HRGN region) {
    EXPECT_TRUE(region);
    m_made.push_back(region);
    return region;
  }
  // Drops the kind that GetRgnBox returns. Tests that need it call GetRgnBox directly.
  RECT boxOf(HRGN region) {
    RECT box;
    GetRgnBox(region, &box);
    return box;
  }

 private:
  std::vector<HRGN> m_made;
};

TEST_F(GdiRegions, RectanglesLeaveOutRightAndBottomAndNormalise) {
  const HRGN rect = keep(CreateRectRgn(10, 20, 30, 25));
  EXPECT_EQ(boxOf(rect), (RECT{10, 20, 30, 25}));
  EXPECT_TRUE(PtInRegion(rect, 10, 20));
  EXPECT_TRUE(PtInRegion(rect, 29, 24));
  EXPECT_FALSE(PtInRegion(rect, 30, 24));
  EXPECT_FALSE(PtInRegion(rect, 29, 25));
  EXPECT_EQ(boxOf(keep(CreateRectRgn(30, 25, 10, 20))), (RECT{10, 20, 30, 25}));
  RECT box;
  // Left equals right, so no pixel lies inside. The region exists all the same, reports itself as
  // empty and has an all-zero box.
  EXPECT_EQ(GetRgnBox(keep(CreateRectRgn(5, 5, 5, 9)), &box), NULLREGION);
  EXPECT_EQ(box, RECT{});
}

TEST_F(GdiRegions, EllipsesHoldTheirCentreAndNotTheirCorners) {
  const HRGN ellipse = keep(CreateEllipticRgn(0, 0, 40, 20));
  EXPECT_TRUE(PtInRegion(ellipse, 20, 10));
  // The centre is (20, 10) with radii 20 and 10. Point (1, 10) gives (19 / 20)² = 0.90, inside,
  // while (1, 1) gives 0.90 + 0.81 = 1.71 and is outside.
  EXPECT_TRUE(PtInRegion(ellipse, 1, 10));
  EXPECT_FALSE(PtInRegion(ellipse, 1, 1));
  EXPECT_FALSE(PtInRegion(ellipse, 38, 18));
  RECT box;
  EXPECT_EQ(GetRgnBox(ellipse, &box), COMPLEXREGION);
  // Within a pixel of its bounding rectangle (the pole rows may stay empty).
  EXPECT_NEAR(box.left, 0, 1);
  EXPECT_NEAR(box.top, 0, 1);
  EXPECT_NEAR(box.right, 40, 1);
  EXPECT_NEAR(box.bottom, 20, 1);
}

TEST_F(GdiRegions, PolyPolygonsFollowTheFillMode) {
  // Two squares turning the same way: ALTERNATE leaves the inner one out,
  // WINDING keeps it.
  const std::vector<POINT> points = {{0, 0},   {20, 0},  {20, 20}, {0, 20},
                                     {5, 5},   {15, 5},  {15, 15}, {5, 15}};
  // Each count takes the next points from the one shared array: four for the outer square, four
  // for the inner one.
  const int counts[] = {4, 4};
  const HRGN alternate = keep(CreatePolyPolygonRgn(points.data(), counts, 2, ALTERNATE));
  const HRGN winding = keep(CreatePolyPolygonRgn(points.data(), counts, 2, WINDING));
  EXPECT_TRUE(PtInRegion(alternate, 2, 2));
  // Point (10, 10) is enclosed by both squares. Two is even, so ALTERNATE leaves it out, while
  // WINDING sees two turns the same way, which is not zero, and keeps it.
  EXPECT_FALSE(PtInRegion(alternate, 10, 10));
  EXPECT_TRUE(PtInRegion(winding, 10, 10));
  // The connection between the rings adds nothing outside them.
  EXPECT_FALSE(PtInRegion(alternate, 21, 10));
  keep(CreatePolygonRgn(points.data(), 0, ALTERNATE));  // empty, not an error
  // No rings at all is refused, unlike the single ring without points just above.
  EXPECT_FALSE(CreatePolyPolygonRgn(points.data(), counts, 0, ALTERNATE));
  const int negative[] = {4, -1};
  EXPECT_FALSE(CreatePolyPolygonRgn(points.data(), negative, 2, ALTERNATE));
}

TEST_F(GdiRegions, CombineAppliesEachMode) {
  struct Case {
    int mode;
    bool left, middle, right;  // points in the first only, in both, in the second only
    int result;
  };
  // XOR leaves two separate pieces, 0 to 10 and 20 to 30, hence the only complex result. COPY
  // takes the first region and ignores the second.
  const Case cases[] = {
      {RGN_AND, false, true, false, SIMPLEREGION},   {RGN_OR, true, true, true, SIMPLEREGION},
      {RGN_XOR, true, false, true, COMPLEXREGION},   {RGN_DIFF, true, false, false, SIMPLEREGION},
      {RGN_COPY, true, true, false, SIMPLEREGION},
  };
  const HRGN first = keep(CreateRectRgn(0, 0, 20, 10));
  const HRGN second = keep(CreateRectRgn(10, 0, 30, 10));
  // Starts empty and is overwritten by each combination, so nothing carries over from one mode to
  // the next.
  const HRGN result = keep(CreateRectRgn(0, 0, 0, 0));
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(result, first, second, c.mode), c.result) << c.mode;
    EXPECT_EQ(PtInRegion(result, 5, 5), c.left) << c.mode;
    EXPECT_EQ(PtInRegion(result, 15, 5), c.middle) << c.mode;
    EXPECT_EQ(PtInRegion(result, 25, 5), c.right) << c.mode;
  }
  EXPECT_EQ(CombineRgn(result, first, second, 9), ERROR);
  EXPECT_EQ(CombineRgn(result, first, HRGN(), RGN_AND), ERROR);
  // The two squares do not touch, so what they share is empty. That is a valid result and differs
  // from ERROR.
  EXPECT_EQ(CombineRgn(result, keep(CreateRectRgn(0, 0, 5, 5)), keep(CreateRectRgn(6, 6, 9, 9)), RGN_AND),
            NULLREGION);
}

TEST_F(GdiRegions, CoordinatesNearTheIntegerLimitsStayUsable) {
  // The width of this rectangle is 4294967295, about twice what an int can hold.
  const HRGN huge = keep(CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  EXPECT_TRUE(PtInRegion(huge, 0, 0));
  EXPECT_TRUE(PtInRegion(huge, -100000, 100000));
  const std::vector<POINT> triangle = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}};
  const HRGN wide = keep(CreatePolygonRgn(triangle.data(), 3, ALTERNATE));
  EXPECT_TRUE(PtInRegion(wide, 0, 0));
  EXPECT_TRUE(PtInRegion(wide, 5000, -5000));
  const HRGN ellipse = keep(CreateEllipticRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  EXPECT_TRUE(PtInRegion(ellipse, 0, 0));
  const HRGN moved = keep(CreateRectRgn(0, 0, 10, 10));
  // The right edge would move to 10 + INT_MAX. The region must end up empty and not wrap round to
  // negative coordinates.
  EXPECT_EQ(OffsetRgn(moved, INT_MAX, INT_MAX), NULLREGION);
  const HRGN shifted = keep(CreateRectRgn(0, 0, 10, 10));
  EXPECT_EQ(OffsetRgn(shifted, -20, 5), SIMPLEREGION);
  EXPECT_EQ(boxOf(shifted), (RECT{-20, 5, -10, 15}));
}

TEST_F(GdiRegions, RectVisibleAsksWhetherAnyPartLiesInTheClip) {
  QImage image(100, 80, QImage::Format_ARGB32);
  const HDC dc = createImageDC(image);
  ASSERT_TRUE(dc);
  const HRGN clip = keep(CreateRectRgn(20, 10, 40, 30));
  ASSERT_EQ(SelectClipRgn(dc, clip), SIMPLEREGION);
  // The clip covers columns 20 to 39 and rows 10 to 29, so its first pixel is (20, 10) and its
  // last is (39, 29).
  const struct {
    RECT rect;
    bool visible;
  } cases[] = {
      {{0, 0, 21, 11}, true},           // reaches the clip's first pixel
      {{0, 0, 20, 10}, false},          // right and bottom edges lie outside
      {{39, 29, 60, 60}, true},
      {{40, 0, 60, 60}, false},
      {{60, 60, 30, 20}, true},         // corners in either order
      {{25, 15, 25, 20}, false},        // empty
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, true},
      {{INT_MIN, 0, -5, 50}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(RectVisible(dc, &c.rect), c.visible) << c.rect.left << "," << c.rect.top;
  // The viewport origin moves logical rectangles.
  SetViewportOrgEx(dc, 15, 0, nullptr);
  // Shifted by 15, the rectangle spans columns 15 to 20 and rows 0 to 10, which just reaches pixel
  // (20, 10). Unshifted it would end at column 5 and miss the clip.
  const RECT moved{0, 0, 6, 11};
  EXPECT_TRUE(RectVisible(dc, &moved));
  SelectClipRgn(dc, nullptr);
  // Lies to the right of the 100-pixel surface, with or without the viewport shift that is still
  // set.
  const RECT outside{200, 0, 300, 10};
  EXPECT_FALSE(RectVisible(dc, &outside));  // no clip: the surface
  EXPECT_FALSE(RectVisible(nullptr, &moved));
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
