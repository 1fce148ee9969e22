/*
 * Turns plane windows into latitude and longitude boxes and checks the bounds for cylindrical,
 * conic, azimuthal and polar records. A helper builds a record, a rectangle goes through
 * Geod_PlaneRectToGeo, and the box is compared with corners or edge points converted one at a
 * time. The later tests cover the pole, disc and distance helpers and the bounds of a rectangle
 * carried from one projection into another. Angles are radians; in a box lat1 is the north bound,
 * lat2 the south, lon1 the west and lon2 the east.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fixture.h"
#include "record_builders.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polar_stereographic.h"
#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

using geodesy_test::kDeg;
using geodesy_test::kPi;

namespace {

// EXPECT is used because ASSERT returns without a value and does not compile in a function that
// returns a record; after a failed initialisation the test therefore goes on with r.
GeodProjection mercator(double scale = 1e6, double units = 1.0) {
  GeodProjection r;
  EXPECT_EQ(Geod_InitMercator(0.5, 0.2, 0.5, scale, units, "W84", 0, 0, &r), 0);
  return r;
}

// The plane's origin is the centre at 80° N, not the pole, so tests that need the pole ask
// Geod_PoleToPlane where it lies.
GeodProjection polarNorth() {
  GeodProjection r;
  EXPECT_EQ(Geod_InitPolarStereographic(80 * kDeg, 0, 80 * kDeg, 1e6, 1, "W84", 0, 0, &r, 0, 1, 1), 0);
  return r;
}

}  // namespace

TEST(GeodExtents, MercatorWindowWiderThanTheWorld) {
  const GeodProjection r = mercator();
  // The plane width of a full turn of longitude. The window below runs from -1.0 to 0.1 of it, 1.1
  // turns in all, so no pair of corner longitudes could bound it.
  const double world = 2 * kPi * r.params.f64(geod_slot::kMercatorUnitsPerRadian) * r.unitsPerMm;
  GeodGeoBox box;
  ASSERT_EQ(Geod_PlaneRectToGeo({-world, -100, world * 0.1, 100}, &box, r), 0);
  // This literal lies two double steps east of -kPi, so an exact comparison with -kPi would fail.
  EXPECT_EQ(box.lon1, -3.1415926535897922);
  EXPECT_EQ(box.lon2, kPi);
  EXPECT_GT(box.lat1, box.lat2);
  // The same for a geographic grid wider than 360°.
  GeodProjection sd = geodesy_test::gridRecord(kGeodCodeSd, 0, 0, 1, 1, 2, 1);
  // Two plane units make a degree of longitude here: 800 units span 400°, more than a turn, while
  // the 600 units of the next window span 300° and end at ±150°.
  ASSERT_EQ(Geod_PlaneRectToGeo({-400, -10, 400, 10}, &box, sd), 0);
  EXPECT_EQ(box.lon1, kGeodWorldWest);
  ASSERT_EQ(Geod_PlaneRectToGeo({-300, -10, 300, 10}, &box, sd), 0);
  EXPECT_NEAR(box.lon1, -150 * kDeg, 1e-12);
  EXPECT_NEAR(box.lat1, 10 * kDeg, 1e-12);  // Sd's Y grows northwards
}

// East and west come from the corners that face east and west under the
// record's rotation.
TEST(GeodExtents, CornersByRotation) {
  GeodProjection r = mercator(1e5, 1);
  const GeodPlaneRect rect{-300, -200, 300, 200};
  // No rotation, then one angle in each quadrant (0.3, 2.0, 3.5, 5.0) and a negative one, so that
  // each corner gets its turn at facing east or west.
  for (const double rotation : {0.0, 0.3, 2.0, 3.5, 5.0, -1.0}) {
    GeodProjection turned = r;
    if (rotation != 0.0) {
      ASSERT_EQ(Geod_SetRotation(rotation, {0.5, 0.2}, &turned), 0);
    }
    GeodGeoPoint c[4];
    ASSERT_EQ(Geod_PlaneCornersToGeo(rect, c, turned), 0);
    // The starting values lie outside any angle in radians, so the first corner replaces them.
    // Plain min and max will do because the window lies around longitude 0.2, far from the ±π
    // seam.
    double west = 10, east = -10, north = -10, south = 10;
    for (const GeodGeoPoint& p : c) {
      west = std::min(west, p.lon), east = std::max(east, p.lon);
      north = std::max(north, p.lat), south = std::min(south, p.lat);
    }
    GeodGeoBox box;
    ASSERT_EQ(Geod_PlaneRectToGeo(rect, &box, turned), 0);
    EXPECT_EQ(box.lat1, north) << rotation;
    EXPECT_EQ(box.lat2, south) << rotation;
    EXPECT_EQ(box.lon1, west) << rotation;
    EXPECT_EQ(box.lon2, east) << rotation;
  }
  GeodGeoBox extent, rectBox;
  ASSERT_EQ(Geod_PlaneExtentToGeo({300, 200}, &extent, r), 0);
  ASSERT_EQ(Geod_PlaneRectToGeo({0, 0, 300, 200}, &rectBox, r), 0);
  EXPECT_EQ(extent.lat1, rectBox.lat1);
  EXPECT_EQ(extent.lon2, rectBox.lon2);
}

// A conic window's straight top edge runs nearer the pole in its middle than
// at its corners; the edges are walked to find it.
TEST(GeodExtents, ConicWindowsAreSampled) {
  GeodProjection bl;
  ASSERT_EQ(Geod_InitLambert(60 * kDeg, 0, 60 * kDeg, kGeodNoValue, 0, 1e6, 1, "W84", 0, 0, &bl), 0);
  const GeodPlaneRect rect{-1000, -500, 1000, 500};
  GeodGeoPoint c[4];
  ASSERT_EQ(Geod_PlaneCornersToGeo(rect, c, bl), 0);
  GeodGeoBox box;
  ASSERT_EQ(Geod_PlaneRectToGeo(rect, &box, bl), 0);
  GeodGeoPoint topMiddle;
  // Plane Y runs down the screen for this record, so y = -500 is the northern edge.
  ASSERT_EQ(Geod_PlaneToGeo({0, -500}, &topMiddle, bl), 0);
  EXPECT_NEAR(box.lat1, topMiddle.lat, 1e-12);
  // c[0] and c[1] are the top corners. Bounds taken from corners alone would miss the north by
  // more than 0.01 radians, about 0.6°.
  EXPECT_GT(box.lat1, std::max(c[0].lat, c[1].lat) + 0.01);
  // The meridians meet towards the apex: the top corners spread widest.
  EXPECT_NEAR(box.lon1, c[0].lon, 1e-12);
  EXPECT_NEAR(box.lon2, c[1].lon, 1e-12);
}

TEST(GeodExtents, AzimuthalWindowsOutsideTheDiscShowTheWorld) {
  const GeodProjection sl = geodesy_test::azimuthalRecord(6371000, 50 * kDeg, 10 * kDeg, 1e6, 1);
  GeodGeoBox box;
  // Corners beyond 2R (12742 plane units here) do not convert.
  ASSERT_EQ(Geod_PlaneRectToGeo({-20000, -20000, 20000, 20000}, &box, sl), 0);
  EXPECT_EQ(box.lat1, kPi / 2);
  EXPECT_EQ(box.lon1, kGeodWorldWest);
  EXPECT_EQ(box.lat2, -kPi / 2);
  // At 1:1e6, 500 units are 500 km, and 500 / 6371 radians is about 4.5°; the top edge therefore
  // reaches 50 + 4.5 = 54.5° N.
  ASSERT_EQ(Geod_PlaneRectToGeo({-500, -500, 500, 500}, &box, sl), 0);
  EXPECT_NEAR(box.lat1, 54.5 * kDeg, 0.5 * kDeg);
  EXPECT_LT(box.lon1, 10 * kDeg);
  EXPECT_GT(box.lon2, 10 * kDeg);
}

TEST(GeodExtents, PolarWindows) {
  const GeodProjection ts = polarNorth();
  GeodXY pole;
  // The result here is a yes or no, not an error code: 1 when the record has a pole in its plane,
  // 0 for a Mercator record.
  ASSERT_EQ(Geod_PoleToPlane(&pole, ts), 1);
  GeodGeoBox box;
  // The pole inside: its latitude and all longitudes.
  const GeodPlaneRect around{pole.x - 300, pole.y - 300, pole.x + 300, pole.y + 300};
  ASSERT_EQ(Geod_PlaneRectToGeo(around, &box, ts), 0);
  EXPECT_EQ(box.lat1, kPi / 2);
  EXPECT_EQ(box.lon1, kGeodWorldWest);
  EXPECT_EQ(box.lon2, kPi);
  GeodGeoPoint c[4];
  ASSERT_EQ(Geod_PlaneCornersToGeo(around, c, ts), 0);
  // Parallels are circles around the pole, so in a window that holds the pole the southernmost
  // point is a corner.
  EXPECT_NEAR(box.lat2, std::min({c[0].lat, c[1].lat, c[2].lat, c[3].lat}), 1e-15);
  // No width: 2.
  EXPECT_EQ(Geod_PlaneRectToGeo({0, 0, 0, 100}, &box, ts), 2);
  // Beside the pole: the north bound reaches the latitude nearest the pole.
  const GeodPlaneRect beside{pole.x + 100, pole.y - 300, pole.x + 400, pole.y + 300};
  ASSERT_EQ(Geod_PlaneCornersToGeo(beside, c, ts), 0);
  ASSERT_EQ(Geod_PlaneRectToGeo(beside, &box, ts), 0);
  double limit = 0;
  ASSERT_EQ(Geod_PolarLatitudeLimit(beside, ts, &limit), 0);
  GeodGeoPoint nearest;
  // The window starts 100 units to the right of the pole and spans its Y, so the nearest point is
  // on the left edge level with the pole, not at a corner.
  ASSERT_EQ(Geod_PlaneToGeo({pole.x + 100, pole.y}, &nearest, ts), 0);
  EXPECT_NEAR(limit, nearest.lat, 1e-12);
  EXPECT_EQ(box.lat1, limit);
  EXPECT_GT(limit, std::max({c[0].lat, c[1].lat, c[2].lat, c[3].lat}));
  EXPECT_EQ(Geod_PolarLatitudeLimit(beside, mercator(), &limit), -1);
}

// The point is the second argument, between the segment's ends. The result is 0 when the foot
// falls within the segment, 2 when it falls past an end, with the distance still taken from the
// whole line, and 1 when the segment is too short, with the distance from its start: (2,2) to
// (5,6) gives 5.
TEST(GeodExtents, PointSegmentDistance) {
  double d = 0;
  GeodXY foot;
  EXPECT_EQ(Geod_PointSegmentDistance({0, 0}, {5, 3}, {10, 0}, 0, &d, &foot), 0);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(foot.x, 5);
  EXPECT_EQ(Geod_PointSegmentDistance({0, 0}, {15, -4}, {10, 0}, 0, &d, &foot), 2);
  EXPECT_EQ(d, 4);  // from the line
  EXPECT_EQ(foot.x, 15);
  EXPECT_EQ(Geod_PointSegmentDistance({2, 2}, {5, 6}, {2, 2}, 0, &d, &foot), 1);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(foot.x, 2);
  EXPECT_EQ(Geod_PointSegmentDistance({0, 0}, {0, 1}, {1, 0}, 2.0, &d, nullptr), 1);  // shorter than asked
  // A range whose west is greater than its east runs over ±π: 3.04 lies between 3.0 and -3.0, and
  // 0 does not.
  EXPECT_EQ(Geod_LongitudeInRange(kPi - 0.1, 3.0, -3.0), 1);
  EXPECT_EQ(Geod_LongitudeInRange(0.0, 3.0, -3.0), 0);
  GeodPlaneRect box{0, 0, 1, 1};
  Geod_ExtendBox({-2, 5}, box, &box);
  EXPECT_EQ(box.x1, -2);
  EXPECT_EQ(box.y2, 5);
  EXPECT_EQ(box.x2, 1);
}

TEST(GeodExtents, PolesAndDiscs) {
  GeodProjection sl = geodesy_test::azimuthalRecord(6371000, 50 * kDeg, 10 * kDeg, 1e6, 1);
  GeodXY plane;
  int hemisphere = -1;
  // The last argument chooses the pole: 0 north, 1 south, and 2 finds the north one here. From a
  // centre at 50° N the north pole is 40° away and the south pole 140°.
  EXPECT_EQ(Geod_PoleInside(&plane, sl, &hemisphere, 0), 1);
  EXPECT_EQ(hemisphere, 1);
  EXPECT_LT(plane.y, 0.0);  // north of the centre, Y up the screen
  EXPECT_EQ(Geod_PoleInside(&plane, sl, &hemisphere, 1), 0);
  EXPECT_EQ(hemisphere, 0);
  EXPECT_EQ(Geod_PoleInside(&plane, sl, &hemisphere, 2), 1);
  EXPECT_EQ(hemisphere, 1);
  const GeodProjection ts = polarNorth();
  EXPECT_EQ(Geod_PoleInside(&plane, ts, &hemisphere, 0), 1);
  EXPECT_EQ(Geod_PoleInside(&plane, ts, &hemisphere, 1), 0);
  EXPECT_EQ(hemisphere, 1);
  EXPECT_EQ(Geod_PoleInside(&plane, mercator(), &hemisphere, 2), 0);
  EXPECT_EQ(Geod_PoleToPlane(&plane, mercator()), 0);

  // 1:1e6 at one unit per millimetre: the radius is 6366.7071 units, the
  // hemisphere's disc sqrt(2) times that.
  EXPECT_NEAR(Geod_EarthRadiusUnits(sl), 6366.7071, 1e-9);
  GeodIntRect rect;
  ASSERT_EQ(Geod_AzimuthalDiscRect(sl, {-10000, -8000}, {10001, 8001}, &rect), 1);
  // The radius rounds to 9004 units, giving a rectangle from -9006 to 9007. The corners of the
  // window above lie about 12800 units out, beyond the disc; those of the ±5000 window lie about
  // 7070 out, within it, and the result is 0.
  const int r = static_cast<int>(std::floor(std::sqrt(2.0) * 6366.7071 + 0.5));
  EXPECT_EQ(rect.left, 0 - r - 2);
  EXPECT_EQ(rect.top, 0 - r - 2);
  EXPECT_EQ(rect.right, r + 3);
  EXPECT_EQ(rect.bottom, r + 3);
  EXPECT_EQ(Geod_AzimuthalDiscRect(sl, {-5000, -5000}, {5000, 5000}, &rect), 0);
  EXPECT_EQ(Geod_AzimuthalDiscRectIfSl(sl, {-10000, -8000}, {10000, 8000}, &rect), 1);
  EXPECT_EQ(Geod_AzimuthalDiscRectIfSl(mercator(), {-10000, -8000}, {10000, 8000}, &rect), 0);
  GeodProjection sizeless = sl;
  sizeless.scale = 0;
  EXPECT_EQ(Geod_AzimuthalDiscRect(sizeless, {-10000, -8000}, {10000, 8000}, &rect), 0);
}

TEST(GeodExtents, TransformRectBounds) {
  const GeodProjection rm = mercator(1e6, 1);
  GeodPlaneRect box;
  // The same record: the box of the two points.
  ASSERT_EQ(Geod_TransformRectBounds({-100, -50}, {200, 80}, rm, rm, &box), 0);
  EXPECT_EQ(box.x1, -100);
  EXPECT_EQ(box.y2, 80);
  // Into a cone: the diagonal's image bulges and the box holds its points.
  GeodProjection bl;
  ASSERT_EQ(Geod_InitLambert(0.5, 0.2, 0.5, kGeodNoValue, 0.2, 1e6, 1, "W84", 0, 0, &bl), 0);
  ASSERT_EQ(Geod_TransformRectBounds({-3000, -2000}, {3000, 2000}, rm, bl, &box), 0);
  for (int k = 0; k <= 10; ++k) {
    GeodGeoPoint g;
    GeodXY p;
    ASSERT_EQ(Geod_PlaneToGeo({-3000 + 600.0 * k, -2000 + 400.0 * k}, &g, rm), 0);
    ASSERT_EQ(Geod_GeoToPlane(g, &p, bl), 0);
    EXPECT_GE(p.x, box.x1 - 1.0);
    EXPECT_LE(p.x, box.x2 + 1.0);
    EXPECT_GE(p.y, box.y1 - 1.0);
    EXPECT_LE(p.y, box.y2 + 1.0);
  }
  // Past the pole of a polar target the box grows around the pole.
  GeodProjection north = mercator(1e6, 1);
  ASSERT_EQ(Geod_SetCentre({80 * kDeg, 0.0}, &north), 0);
  const GeodProjection ts = polarNorth();
  GeodXY pole;
  ASSERT_EQ(Geod_PoleToPlane(&pole, ts), 1);
  GeodXY a, b;
  ASSERT_EQ(Geod_GeoToPlane({84 * kDeg, -90 * kDeg}, &a, north), 0);
  // Both points are at 84° N, half a turn apart, so on the polar plane they lie on opposite sides
  // of the pole. The line between them maps to a half circle on one side of it, yet the box must
  // reach past the pole on both.
  ASSERT_EQ(Geod_GeoToPlane({84 * kDeg, 90 * kDeg}, &b, north), 0);
  ASSERT_EQ(Geod_TransformRectBounds(a, b, north, ts, &box), 0);
  EXPECT_LT(box.y1, pole.y);
  EXPECT_GT(box.y2, pole.y);
  // A point the source cannot convert.
  GeodProjection sl = geodesy_test::azimuthalRecord(6371000, 50 * kDeg, 10 * kDeg, 1e6, 1);
  EXPECT_EQ(Geod_TransformRectBounds({-1e5, 0}, {0, 0}, sl, rm, &box), 1);
}
