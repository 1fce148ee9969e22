#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "fixture.h"
#include "geodesy_fixture.h"
#include "support/geodesy/added_datums.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/geocentric.h"

using geodesy_test::deg;
using geodesy_test::kDeg;
using geodesy_test::metresApart;

namespace {

using DatumShiftTest = GeodLibraryTest;

GeodDatumShift setup(const char* from, const char* to) {
  GeodDatumShift shift;
  EXPECT_EQ(Geod_SetupDatumShift(from, to, &shift), 0) << from << " -> " << to;
  return shift;
}

GeodGeoPoint shifted(const char* from, const char* to, GeodGeoPoint p) {
  GeodGeoPoint out;
  EXPECT_EQ(Geod_DatumShiftPoint(p, &out, setup(from, to)), 0) << from << " -> " << to;
  return out;
}

}  // namespace

TEST_F(DatumShiftTest, TranslationsFollowTheRowDirections) {
  struct Case {
    const char* from;
    const char* to;
    double dx, dy, dz;
    int sourceEllipsoidA;
  } cases[] = {
      {"PUK", "W84", 26.944, -122.93, -76.833, 6378245},
      {"W84", "PUK", -26.944, 122.93, 76.833, 6378137},
      {"W84", "TOY", 148, -507, -685, 6378137},
      {"TOY", "W84", -148, 507, 685, 6377397},
      {"TOY", "EUR", -61, 605, 806, 6377397},  // general walk: row 85 added, row 92 subtracted
      {"W84", "W72", 0, 0, -4.5, 6378137},     // row 8, hung on W84
      {"PUK", "W72", 23, -133, -79, 6378245},  // row 1, hung on PUK
      {"SLE", "W84", -88, 4, 101, 6378249},    // stored W84 -> SLE, read back as published
      {"PUK", "TOY", 28 + 148, -130 - 507, -95 - 685, 6378245},  // walk through row 0
  };
  for (const Case& c : cases) {
    const GeodDatumShift s = setup(c.from, c.to);
    EXPECT_NEAR(s.dx, c.dx, 1e-9) << c.from << " -> " << c.to;
    EXPECT_NEAR(s.dy, c.dy, 1e-9) << c.from << " -> " << c.to;
    EXPECT_NEAR(s.dz, c.dz, 1e-9) << c.from << " -> " << c.to;
    EXPECT_EQ(static_cast<int>(s.source.a), c.sourceEllipsoidA) << c.from;
    EXPECT_EQ(s.rotation.scale, kGeodNoRotation) << c.from << " -> " << c.to;
    EXPECT_EQ(s.identity, 0);
  }
}

TEST_F(DatumShiftTest, RotationsAreCopiedOrInverted) {
  const GeodDatumShift forward = setup("W84", "RT90");
  EXPECT_EQ(forward.targetIndex, 247);
  EXPECT_EQ(forward.dx, 424.3);
  EXPECT_EQ(forward.dy, -80.5);
  EXPECT_EQ(forward.dz, 613.1);
  EXPECT_EQ(forward.rotation.rz, 2.51356501e-05);
  EXPECT_EQ(forward.target.a, 6378388.0);

  const GeodDatumShift back = setup("RT90", "W84");
  EXPECT_EQ(back.rotation.rz, -2.51356501e-05);
  EXPECT_EQ(back.rotation.scale, 0.0);
  // The translation is carried through the inverse rotation.
  const GeodXyz expected =
      Geod_HelmertApply({-424.3, 80.5, -613.1}, {1.922286e-06, 9.631308e-06, -2.51356501e-05, 0.0});
  EXPECT_DOUBLE_EQ(back.dx, expected.x);
  EXPECT_DOUBLE_EQ(back.dy, expected.y);
  EXPECT_DOUBLE_EQ(back.dz, expected.z);
}

TEST_F(DatumShiftTest, SameDatumAndInputParametersPassPointsUnchanged) {
  const GeodGeoPoint p{0.8, 0.3};
  for (auto [from, to] : {std::pair{"W84", "W84"}, std::pair{"TOY", "TOY"}, std::pair{"Inp", "W84"},
                          std::pair{"PUK", "Inp"}}) {
    const GeodDatumShift s = setup(from, to);
    EXPECT_EQ(s.identity, 1) << from << " -> " << to;
    const GeodGeoPoint q = shifted(from, to, p);
    EXPECT_EQ(q.lat, p.lat);
    EXPECT_EQ(q.lon, p.lon);
  }
}

TEST_F(DatumShiftTest, UnknownCodesAreRefused) {
  GeodDatumShift s;
  EXPECT_EQ(Geod_SetupDatumShift("W84", "XYZ", &s), 1);
  EXPECT_EQ(Geod_SetupDatumShift("NOPE", "TOY", &s), 1);
  EXPECT_EQ(Geod_SetupDatumShift("w84", "TOY", &s), 1);
  EXPECT_EQ(Geod_SetupDatumShift(nullptr, "TOY", &s), 1);
}

TEST_F(DatumShiftTest, PointsOutOfRangeAreRefused) {
  const GeodDatumShift s = setup("TOY", "W84");
  GeodGeoPoint out;
  EXPECT_EQ(Geod_DatumShiftPoint({2.0, 0.0}, &out, s), 1);
  EXPECT_EQ(out.lat, 2.0);  // the input comes back, not garbage
  EXPECT_EQ(Geod_DatumShiftPoint({0.0, 7.0}, &out, s), 1);
  EXPECT_EQ(Geod_DatumShiftPoint({std::nan(""), 0.0}, &out, s), 1);
}

TEST_F(DatumShiftTest, AddedDatumOffsetsApplyAroundTheShift) {
  ASSERT_EQ(Geod_AddDatum(0.001, -0.002, "XYZ", "Test datum", "TOY"), 0);
  const GeodDatumShift s = setup("XYZ", "W84");
  EXPECT_EQ(s.sourceOffset.lat, 0.001);
  EXPECT_EQ(s.sourceOffset.lon, -0.002);
  const GeodGeoPoint p{35 * kDeg, 139 * kDeg};
  const GeodGeoPoint viaAdded = shifted("XYZ", "W84", p);
  const GeodGeoPoint viaBase = shifted("TOY", "W84", {p.lat + 0.001, p.lon - 0.002});
  EXPECT_DOUBLE_EQ(viaAdded.lat, viaBase.lat);
  EXPECT_DOUBLE_EQ(viaAdded.lon, viaBase.lon);
  // As a target the offsets are taken off again, so a round trip closes (up
  // to the height effect of a shift of some 860 m).
  const GeodGeoPoint back = shifted("W84", "XYZ", viaAdded);
  EXPECT_LT(metresApart(back.lat, back.lon, p.lat, p.lon), 0.01);
  // Added datum to its own base: only the offsets.
  const GeodGeoPoint same = shifted("XYZ", "TOY", p);
  EXPECT_DOUBLE_EQ(same.lat, p.lat + 0.001);
}

TEST_F(DatumShiftTest, EveryDatumToWgs84AndBack) {
  // The shift works at height 0 on both ellipsoids, so the height a point
  // gains on the target is dropped; coming back, that height tilts with the
  // ellipsoid normal. Small shifts close within 1 mm; the largest published
  // ones (KUS: about 2.2 km) come back within some 0.35 m.
  const GeodGeoPoint points[] = {{45 * kDeg, 10 * kDeg}, {-33 * kDeg, 151 * kDeg}, {70 * kDeg, -150 * kDeg}};
  for (int i = 0; i < kGeodDatumRowCount; ++i) {
    const GeodDatumRow& row = Geod_GetDatumTable()[i];
    const bool small = std::hypot(row.dx, row.dy, row.dz) < 10 && (row.ellipsoid == 2 || row.ellipsoid == 17);
    for (const GeodGeoPoint& p : points) {
      const GeodGeoPoint there = shifted(row.code, "W84", p);
      const GeodGeoPoint back = shifted("W84", row.code, there);
      EXPECT_LT(metresApart(back.lat, back.lon, p.lat, p.lon), small ? 0.001 : 0.5) << row.code;
    }
  }
}

TEST_F(DatumShiftTest, MatchesPublishedTransformations) {
  // Reference: PROJ's cct with the EPSG transformation of each datum
  // (tests/data/make/make_geodesy_fixtures.sh).
  const auto rows = geodesy_test::readFixture("datum_shifts.txt");
  ASSERT_GE(rows.size(), 15u);
  for (const auto& r : rows) {
    const GeodGeoPoint q = shifted(r[0].c_str(), r[1].c_str(), {deg(r[2]), deg(r[3])});
    EXPECT_LT(metresApart(q.lat, q.lon, deg(r[4]), deg(r[5])), std::stod(r[6])) << r[0] << " -> " << r[1];
  }
}

TEST_F(DatumShiftTest, WalkAcrossReferencesAddsThePulkovoLink) {
  // W72 is found first as row 1 (hung on PUK), TOY hangs on W84. Going through
  // the rows alone would take PUK for W84 and miss by some 150 m.
  const GeodGeoPoint p{35.68 * kDeg, 139.69 * kDeg};
  const GeodGeoPoint direct = shifted("W72", "TOY", p);
  const GeodGeoPoint viaW84 = shifted("W84", "TOY", shifted("W72", "W84", p));
  EXPECT_LT(metresApart(direct.lat, direct.lon, viaW84.lat, viaW84.lon), 15.0);
  const GeodDatumShift s = setup("W72", "TOY");
  EXPECT_EQ(s.sourceIndex, 1);
  EXPECT_EQ(s.targetIndex, 85);
}

TEST(GeodGeocentric, ConversionsAndHelmert) {
  const double a = 6378137.0, e2 = 0.00669437999014;
  GeodXyz xyz;
  ASSERT_EQ(Geod_GeodeticToGeocentric({0, 0}, &xyz, a, e2), 0);
  EXPECT_DOUBLE_EQ(xyz.x, a);
  EXPECT_EQ(Geod_GeodeticToGeocentric({1.6, 0}, &xyz, a, e2), 1);
  EXPECT_EQ(Geod_GeodeticToGeocentric({0, 6.3}, &xyz, a, e2), 1);
  GeodGeoPoint p;
  ASSERT_EQ(Geod_GeocentricToGeodetic({0, 0, -6356752.3}, &p, a, e2), 0);
  EXPECT_DOUBLE_EQ(p.lat, -std::numbers::pi / 2);
  ASSERT_EQ(Geod_GeodeticToGeocentric({0.9, -2.0}, &xyz, a, e2), 0);
  ASSERT_EQ(Geod_GeocentricToGeodetic(xyz, &p, a, e2), 0);
  EXPECT_NEAR(p.lat, 0.9, 1e-11);
  EXPECT_NEAR(p.lon, -2.0, 1e-15);
  EXPECT_NEAR(Geod_PrimeVerticalRadius(std::numbers::pi / 2, a, e2), a / std::sqrt(1 - e2), 1e-6);
  const GeodXyz moved = Geod_HelmertApply({1000, 2000, 3000}, {1e-6, 2e-6, 3e-6, 1e-6});
  EXPECT_NEAR(moved.x, (1 + 1e-6) * (1000 + 3e-6 * 2000 - 2e-6 * 3000), 1e-9);
  EXPECT_NEAR(moved.y, (1 + 1e-6) * (2000 + 1e-6 * 3000 - 3e-6 * 1000), 1e-9);
  EXPECT_NEAR(moved.z, (1 + 1e-6) * (3000 + 2e-6 * 1000 - 1e-6 * 2000), 1e-9);
}
