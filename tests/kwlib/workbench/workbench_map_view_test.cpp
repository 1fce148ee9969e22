// The workbench's map view: projection set-up, the exact conversions near the
// poles, derived sizes and the offset points of cells.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kwlib/workbench/view/map_view.h"

namespace {

namespace wb = kwlib::workbench;

TEST(WorkbenchMapView, FactorsAtTheEquator) {
  wb::MapViewProjection p;
  wb::MapView_SetupProjection(&p, 1000000, 0, 0, 1000, 1000, 5000, 5000);
  EXPECT_NEAR(p.geoToPlaneX, 5000 * 6.378137 * std::numbers::pi / 2147483648.0, 1e-12);
  EXPECT_DOUBLE_EQ(p.geoToPlaneX, p.geoToPlaneY);
  EXPECT_FALSE(p.exactOnly);
  wb::MapView_SetupProjection(&p, 0, 0, 0, 1000, 1000, 5000, 5000);
  EXPECT_EQ(p.scale, 1);
  wb::MapView_SetupProjection(&p, -5, 0, 0, 1000, 1000, 5000, 5000);
  EXPECT_EQ(p.scale, 1);
}

TEST(WorkbenchMapView, ExactConversionsFrom85Degrees) {
  for (std::int32_t latitude : {0x3C800000, -0x3C800000, 0x3D000000}) {
    wb::MapViewProjection p;
    wb::MapView_SetupProjection(&p, 50000, 0, latitude, 1000, 1000, 5000, 5000);
    EXPECT_TRUE(p.exactOnly) << latitude;
    EXPECT_EQ(p.centreOrdinate, static_cast<std::int32_t>(0x80000000u));
    // A point near the centre goes out and back through the exact routines.
    const wb::ViewPoint geo{1000, latitude + (latitude > 0 ? -2000 : 2000)};
    wb::ViewPoint plane, back;
    wb::MapView_GeoToPlaneChosen(&p, 1, &geo, &plane);
    wb::MapView_PlaneToGeoExact(&p, 1, &plane, &back);
    EXPECT_NEAR(back.y, geo.y, p.planeToGeoY) << latitude;  // within one plane unit
  }
  wb::MapViewProjection p;
  wb::MapView_SetupProjection(&p, 50000, 0, 0x3C7FFFFF, 1000, 1000, 5000, 5000);
  EXPECT_FALSE(p.exactOnly);
}

// Second sizes of 0 are derived so that the window's half-size spans 32767
// plane units, at most 32767 units per metre of paper.
TEST(WorkbenchMapView, DerivedSecondSizesSpanTheWindow) {
  wb::MapViewProjection p;
  wb::MapView_SetupProjection(&p, 50000, 37 * 11930464, 55 * 11930464, 4000, 4000, 0, 0);
  EXPECT_EQ(p.secondWidth, 32767000 / 2000);
  EXPECT_EQ(p.secondHeight, 32767000 / 2000);
  EXPECT_NEAR(p.clip[2], 32767, 2);
  EXPECT_NEAR(p.clip[0], -32767, 2);
  EXPECT_NEAR(p.clip[3], 32767, 2);
  wb::MapView_SetupProjection(&p, 50000, 0, 0, 1000, 1000, 0, 0);
  EXPECT_EQ(p.secondWidth, 32767);  // 65534 would pass the limit
}

TEST(WorkbenchMapView, OffsetPointsOfAFrame) {
  wb::MapView view;
  wb::MapView_Init(&view, false);
  wb::MapView_SetFrame(&view, 37.6, 55.7, 55.75, 50000.9, 1000.7);
  EXPECT_EQ(view.frame.scale, 50000);  // scale and size are truncated
  EXPECT_EQ(view.frame.secondWidth, 1000);
  // The reference point itself is the frame's origin: the centre of its
  // projection, (origin longitude, standard latitude).
  wb::ViewPoint origin;
  wb::MapView_ProjectOffsetPoint(&view, view.reference, &origin);
  EXPECT_NEAR(origin.x, static_cast<std::int32_t>(37.6 * wb::kViewUnitsPerDegree), 1);
  EXPECT_NEAR(origin.y, static_cast<std::int32_t>(55.75 * wb::kViewUnitsPerDegree), 1);
  // A point one metre of paper east of the origin: scale metres on the ground.
  wb::ViewPoint east;
  wb::MapView_ProjectOffsetPoint(&view, {view.reference.x + 1000, view.reference.y}, &east);
  const double metres = (east.x - origin.x) / wb::kViewUnitsPerDegree * std::numbers::pi / 180 * 6378137.0 *
                        std::cos(55.75 * std::numbers::pi / 180);
  EXPECT_NEAR(metres, 50000, 200);

  wb::MapView copy;
  wb::MapView_Init(&copy, false);
  wb::MapView_SetFrame(&copy, 10, 20, 20, 100000, 2000);
  wb::MapView_ResetFrame(&copy, &view);  // the source's state, its own frame values
  EXPECT_EQ(copy.frame.scale, 100000);
  EXPECT_EQ(copy.frame.secondWidth, 2000);
  wb::MapView_Free(&view);
  EXPECT_TRUE(view.work.empty());
}

}  // namespace
