/*
 * Checks which point-mapping function the library picks for a pair of projection records, and that
 * the picked function moves points correctly. Geod_MakeTransform compares the two records, hands
 * back a function pointer and fills a GeodTransform with the numbers that function reads. The
 * function must therefore be called with the descriptor made for it. Expected positions mostly
 * come from a slower route, the source's inverse followed by the target's forward, so a shortcut
 * is judged against the full projection formulas. Pair tests use one function with two
 * descriptors, one per direction, and measure how far a point comes back from where it started.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fixture.h"
#include "record_builders.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polar_stereographic.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_transform.h"

using geodesy_test::kDeg;
using geodesy_test::kPi;

namespace {

// The null third argument leaves the central meridian to the library; the zone test further down
// passes 45 degrees there to get a different plane. The default datum is PUK, unlike the W84
// default of mercator(), so mixing the two helpers without arguments gives a pair that needs a
// datum shift. A failed init is recorded by EXPECT, but the record is returned all the same.
GeodProjection gaussKruger(double scale = 50000, double units = 10, const char* datum = "PUK",
                           double lat = 55.75 * kDeg, double lon = 37.6 * kDeg) {
  GeodProjection r;
  EXPECT_EQ(Geod_InitGaussKruger(lat, lon, nullptr, nullptr, nullptr, scale, units, datum, 0, 0, &r), 0);
  return r;
}

GeodProjection utm(const char* datum, double scale = 50000, double units = 10, double falseEasting = 500000,
                   int north = 1, double lat = 55.75 * kDeg) {
  // The meridian is fixed here rather than derived from the longitude, so changing the false
  // easting, hemisphere or latitude still gives records of one zone, which the offset and copy
  // cases need.
  const double cm = 39 * kDeg;
  GeodProjection r;
  EXPECT_EQ(Geod_InitUTMHemisphere(lat, 37.6 * kDeg, &cm, nullptr, &falseEasting, scale, units, datum, 0, 0, north,
                                   &r),
            0);
  return r;
}

// A different mainLat changes the size of the plane, not its shape, so two records that differ in
// it are still related by a plain scale.
GeodProjection mercator(const char* datum = "W84", double scale = 50000, double units = 10, double lat = 55.7 * kDeg,
                        double lon = 37.5 * kDeg, double mainLat = 55 * kDeg) {
  GeodProjection r;
  EXPECT_EQ(Geod_InitMercator(lat, lon, mainLat, scale, units, datum, 0, 0, &r), 0);
  return r;
}

// Asks the library for the transform and returns the function it picked, so that tests can compare
// it with a named one. The local descriptor stands in when the caller cares only about the choice.
// A caller that wants to run the function must pass its own, because the local one is gone on
// return.
GeodTransformFunction chosen(const GeodProjection& s, const GeodProjection& t, GeodTransform* out = nullptr) {
  GeodTransform local;
  GeodTransformFunction f = nullptr;
  EXPECT_EQ(Geod_MakeTransform(s, t, &f, out ? out : &local), 0);
  return f;
}

// What a transform must give: the point through S's inverse and T's forward.
GeodXY throughGeographic(const GeodXY& p, const GeodProjection& s, const GeodProjection& t) {
  // The geographic point passes from one record to the other unchanged, with no datum shift
  // between, so the result is a valid expectation only when both records share a datum.
  GeodGeoPoint geo;
  GeodXY out;
  EXPECT_EQ(Geod_PlaneToGeo(p, &geo, s), 0);
  EXPECT_EQ(Geod_GeoToPlane(geo, &out, t), 0);
  return out;
}

// The origin shows a wrong offset by itself, since a factor has no effect there. The other points
// have unequal coordinates of mixed signs, so swapped axes or a lost sign show up as well.
const std::vector<GeodXY> kPlanePoints = {{0, 0}, {1500, -800}, {-2200, 1900}, {400, 3100}};

}  // namespace

TEST(GeodTransform, ChoicesOfTheSimpleCases) {
  const GeodProjection sg = gaussKruger();
  EXPECT_EQ(chosen(sg, sg), Geod_TransformCopy);

  GeodTransform t;
  // Both records have the same centre and units, which leaves the ratio of the scales: 10000 /
  // 20000 = 0.5. A ground distance covers half as many units on the smaller-scale plane.
  EXPECT_EQ(chosen(gaussKruger(10000), gaussKruger(20000), &t), Geod_TransformScale);
  EXPECT_EQ(t.factor, 0.5);

  EXPECT_EQ(chosen(gaussKruger(50000, 10, "W84"), utm("W84")), Geod_TransformViaGeo);
  EXPECT_EQ(chosen(gaussKruger(50000, 10, "PUK"), utm("W84")), Geod_TransformViaGeoDatum);

  // A datum the shift cannot resolve: its points fail rather than land
  // unshifted.
  GeodProjection unknown = utm("W84");
  geodSetDatum(&unknown, "XYZ");
  GeodTransform bad;
  // Making the transform still succeeds with the unresolvable datum; the error appears when a
  // point is mapped. Callers must check the result of each point call, not just that of
  // Geod_MakeTransform.
  ASSERT_EQ(chosen(gaussKruger(50000, 10, "W84"), unknown, &bad), Geod_TransformViaGeoDatum);
  GeodXY none;
  EXPECT_EQ(Geod_TransformViaGeoDatum({10, 10}, &none, &bad), 1);

  GeodProjection target = mercator("PUK");
  // The local shift is off after init, which is why the choice below is the point-by-point datum
  // path and not an affine map.
  EXPECT_EQ(target.params.u32(geod_slot::kMercatorLocalShift), 0u);
  EXPECT_EQ(chosen(mercator("W84"), target, &t), Geod_TransformViaDatum);
  EXPECT_EQ(geodDatumText(t.source), "W84");
  EXPECT_NE(t.datumDelta.lat, 0.0);
  EXPECT_EQ(t.sourceCentre.lat, 55.7 * kDeg);

  // A rotated record of a code without a pivot has no transform.
  GeodProjection rotated = sg;
  // The field is written directly, without Geod_SetRotation, so the record has an angle but no
  // pivot has been supplied for it.
  rotated.rotation = 0.1;
  // Starts as a valid function so that the null check below proves that a refusal clears the
  // pointer instead of leaving the old value.
  GeodTransformFunction f = Geod_TransformCopy;
  EXPECT_EQ(Geod_MakeTransform(rotated, utm("W84"), &f, &t), 1);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(Geod_MakeTransform(utm("W84"), rotated, &f, &t), 1);

  // Rm to itself turned on the target only: the rotation alone.
  const GeodProjection rm = mercator();
  GeodProjection turned = rm;
  // The pivot is the centre that mercator() uses by default, and both records are otherwise equal,
  // so neither scale nor offset remains beside the turn.
  ASSERT_EQ(Geod_SetRotation(0.1, {55.7 * kDeg, 37.5 * kDeg}, &turned), 0);
  EXPECT_EQ(chosen(rm, turned, &t), Geod_TransformRotateOnly);
  EXPECT_EQ(t.rotationFlags, kGeodTransformTargetRotated);
  for (const GeodXY& p : kPlanePoints) {
    GeodXY out;
    ASSERT_EQ(Geod_TransformRotateOnly(p, &out, &t), 0);
    const GeodXY expected = throughGeographic(p, rm, turned);
    // The Mercator inverse stops within 0.1 unit.
    EXPECT_NEAR(out.x, expected.x, 0.05);
    EXPECT_NEAR(out.y, expected.y, 0.05);
  }

  // 2m to 2m with equal units per radian and units: offsets only.
  GeodProjection a = mercator(), b = mercator();
  a.code = b.code = kGeodCode2m;
  // The two origins act with opposite signs. Raising the target's originA by 12.5 moves x by -12.5
  // * 10 = -125 units, while lowering its originB by 3.25 moves y by -3.25 * 10 = -32.5 units.
  b.originA += 12.5;
  b.originB -= 3.25;
  ASSERT_EQ(chosen(a, b, &t), Geod_TransformLinear);
  EXPECT_EQ(t.factor, 1.0);
  EXPECT_NEAR(t.offsetX, -12.5 * 10, 1e-9);
  EXPECT_NEAR(t.offsetY, -3.25 * 10, 1e-9);
  GeodXY out;
  // With factor 1 the result would stay near 3e9, more than a signed 32-bit integer can hold, and
  // the call answers 1 instead of delivering a point.
  EXPECT_EQ(Geod_TransformLinear({3e9, 0}, &out, &t), 1);
  EXPECT_EQ(Geod_TransformCopy({1, 2}, &out, nullptr), 1);
}

// The linear maps agree with the way through geographic coordinates.
TEST(GeodTransform, LinearMapsMatchTheGeographicWay) {
  struct Case {
    const char* name;
    GeodProjection s, t;
    GeodTransformFunction expected;
  };
  GeodProjection rmScaled = mercator("W84", 50000, 10, 55.8 * kDeg, 37.4 * kDeg, 50 * kDeg);
  // The scale is changed on a finished record, so this case also checks that Geod_SetScale leaves
  // the record consistent with its own forward and inverse.
  ASSERT_EQ(Geod_SetScale(20000, &rmScaled), 0);
  std::vector<Case> cases = {
      {"Sg other centre", gaussKruger(), gaussKruger(50000, 10, "PUK", 55.8 * kDeg, 37.7 * kDeg),
       Geod_TransformOffset},
      {"Sg other centre and scale", gaussKruger(), gaussKruger(25000, 4, "PUK", 55.8 * kDeg, 37.7 * kDeg),
       Geod_TransformAffine},
      {"MU other false origin", utm("W84"), utm("W84", 50000, 10, 400000, 0, 55.8 * kDeg), Geod_TransformOffset},
      {"MU other false origin, same centre", utm("W84"), utm("W84", 50000, 10, 400000, 0), Geod_TransformCopy},
      {"Rm same centre", mercator(), mercator("W84", 25000, 8, 55.7 * kDeg, 37.5 * kDeg, 50 * kDeg),
       Geod_TransformScale},
      {"Rm other centre", mercator(), mercator("W84", 50000, 10, 55.8 * kDeg, 37.7 * kDeg), Geod_TransformOffset},
      {"Rm other main latitude", mercator(), rmScaled, Geod_TransformAffine},
  };
  {
    GeodProjection a, b;
    // Both records keep the parallels 0.8 and 0.9 and the meridian 0.3, so they lie on the same
    // cone and differ by an affine map. Further down, changing one parallel to 0.7 is enough to
    // lose that.
    EXPECT_EQ(Geod_InitLambert(0.8, 0.3, 0.8, 0.9, 0.3, 50000, 10, "W84", 0, 0, &a), 0);
    EXPECT_EQ(Geod_InitLambert(0.81, 0.31, 0.8, 0.9, 0.3, 20000, 10, "W84", 0, 0, &b), 0);
    cases.push_back({"Bl other centre and scale", a, b, Geod_TransformAffine});
  }
  for (const Case& c : cases) {
    GeodTransform t;
    ASSERT_EQ(chosen(c.s, c.t, &t), c.expected) << c.name;
    for (const GeodXY& p : kPlanePoints) {
      GeodXY out;
      ASSERT_EQ(c.expected(p, &out, &t), 0) << c.name;
      const GeodXY expected = throughGeographic(p, c.s, c.t);
      // The Mercator inverse in the expectation stops within 0.1 unit.
      const double tolerance = c.s.code == kGeodCodeRm ? 0.05 : 0.01;
      EXPECT_NEAR(out.x, expected.x, tolerance) << c.name;
      EXPECT_NEAR(out.y, expected.y, tolerance) << c.name;
    }
  }
  // Planes of other zones or cones are not linearly related.
  const double cm = 45 * kDeg;
  GeodProjection otherZone;
  ASSERT_EQ(Geod_InitGaussKruger(55.75 * kDeg, 37.6 * kDeg, &cm, nullptr, nullptr, 50000, 10, "PUK", 0, 0, &otherZone),
            0);
  EXPECT_EQ(chosen(gaussKruger(), otherZone), Geod_TransformViaGeo);
  GeodProjection a, b;
  EXPECT_EQ(Geod_InitLambert(0.8, 0.3, 0.8, 0.9, 0.3, 50000, 10, "W84", 0, 0, &a), 0);
  EXPECT_EQ(Geod_InitLambert(0.8, 0.3, 0.7, 0.9, 0.3, 50000, 10, "W84", 0, 0, &b), 0);
  EXPECT_EQ(chosen(a, b), Geod_TransformViaGeo);
}

// A → B → A with the pair of transforms comes back within a millimetre, and
// A → B lands where B's own forward puts the point.
TEST(GeodTransform, PairRoundTripsWithinAMillimetre) {
  // One plane unit is a metre on the ground.
  const double s = 1000, u = 1;
  std::vector<std::pair<const char*, std::pair<GeodProjection, GeodProjection>>> pairs;
  GeodProjection bl, ts, cp, sg, mu, rm, rmPuk, sc, sl, sd;
  EXPECT_EQ(Geod_InitLambert(0.97, 0.65, 0.95, 1.0, 0.66, s, u, "W84", 0, 0, &bl), 0);
  EXPECT_EQ(Geod_InitPolarStereographic(0.97, 0.65, 1.2, s, u, "W84", 0, 0, &ts, 0.6, 1, 1), 0);
  EXPECT_EQ(Geod_InitPolyconic(0.97, 0.65, 0.66, s, u, "W84", 0, 0, &cp), 0);
  sg = gaussKruger(s, u, "PUK");
  mu = utm("W84", s, u);
  rm = mercator("W84", s, u);
  rmPuk = mercator("PUK", s, u);
  sc = geodesy_test::cassiniRecord(6378137.0, 0.0818191908426, 0.97, 0.65, s, u);
  // The record builder takes no datum, so it is set afterwards. The checks below compare datum
  // codes to pick a tolerance and to decide whether a direct comparison is possible.
  geodSetDatum(&sc, "W84");
  sl = geodesy_test::azimuthalRecord(6371000, 0.97, 0.66, s, u);
  geodSetDatum(&sl, "W84");
  ASSERT_EQ(Geod_InitNoProjection(0.97, 0.65, 36000, 1, 36000, 1, 1, 1, "W84", &sd), 0);
  pairs = {{"Sg PUK - MU W84", {sg, mu}}, {"Rm - Sg", {rm, sg}},     {"Bl - Ts", {bl, ts}},
           {"Cp - Sc", {cp, sc}},         {"Sl - Rm PUK", {sl, rmPuk}}, {"Rm W84 - Rm PUK", {rm, rmPuk}},
           {"Sd - Bl", {sd, bl}}};
  for (auto& [name, records] : pairs) {
    const GeodProjection& a = records.first;
    const GeodProjection& b = records.second;
    GeodTransformFunction f = nullptr;
    GeodTransform forward, reverse;
    // One function serves both directions, so the direction lies entirely in the descriptor.
    // Swapping forward and reverse would still run, but give wrong points.
    ASSERT_EQ(Geod_MakeTransformPair(a, b, &f, &forward, &reverse), 0) << name;
    for (const GeodGeoPoint geo : {GeodGeoPoint{0.97, 0.65}, GeodGeoPoint{0.98, 0.64}, GeodGeoPoint{0.96, 0.665}}) {
      GeodXY pa, pb, back;
      ASSERT_EQ(Geod_GeoToPlane(geo, &pa, a), 0) << name;
      ASSERT_EQ(f(pa, &pb, &forward), 0) << name;
      ASSERT_EQ(f(pb, &back, &reverse), 0) << name;
      // Sd's plane unit is 1/36000 of a degree, about 3 m. The datum shift's
      // own iteration ends within a centimetre.
      const double metresPerUnit = a.code == kGeodCodeSd ? 111320.0 / 36000 : 1.0;
      // Cassini's series undo each other to a millimetre or two.
      const double tolerance =
          geodDatumText(a) != geodDatumText(b) ? 0.01 : (b.code == kGeodCodeSc ? 0.002 : 0.001);
      EXPECT_LT(std::hypot(back.x - pa.x, back.y - pa.y) * metresPerUnit, tolerance) << name;
      // The latitude and longitude in geo belong to a's datum. Feeding them to b's forward is
      // meaningful only when b uses the same datum, so pairs across datums are judged by the round
      // trip alone.
      if (geodDatumText(a) == geodDatumText(b)) {
        GeodXY direct;
        ASSERT_EQ(Geod_GeoToPlane(geo, &direct, b), 0);
        EXPECT_LT(std::hypot(direct.x - pb.x, direct.y - pb.y), 0.002) << name;
      }
    }
  }
}

TEST(GeodTransform, MercatorRasterAndMercator) {
  GeodProjection mc;
  ASSERT_EQ(Geod_InitRasterMercator({50 * kDeg, 5 * kDeg}, {55 * kDeg, 15 * kDeg}, 2000, 1500, 250000, 1, &mc), 0);
  // Centred on 55 N 5 E, the raster's north-west corner, so that pixel (0, 0) falls on the origin
  // of this plane.
  const GeodProjection rm = mercator("W84", 250000, 10, 55 * kDeg, 5 * kDeg, 52 * kDeg);
  // A raster as created (mode 1) is not aligned: the general way.
  EXPECT_EQ(chosen(mc, rm), Geod_TransformViaGeo);
  mc.params.setU32(geod_slot::kRasterMode, 2);
  GeodTransform t;
  ASSERT_EQ(chosen(mc, rm, &t), Geod_TransformAffine2);
  // The raster's corner lands exactly, the rest within the mean y factor's
  // reach.
  for (const GeodXY p : {GeodXY{0, 0}, GeodXY{2000, 0}, GeodXY{0, 1500}, GeodXY{1000, 700}}) {
    GeodXY out;
    ASSERT_EQ(Geod_TransformAffine2(p, &out, &t), 0);
    const GeodXY expected = throughGeographic(p, mc, rm);
    EXPECT_NEAR(out.x, expected.x, 0.05);
    EXPECT_NEAR(out.y, expected.y, p.y == 0 || p.y == 1500 ? 0.05 : 30.0);
  }
  GeodTransform back;
  ASSERT_EQ(chosen(rm, mc, &back), Geod_TransformAffine2);
  GeodXY p{1234, 567}, q, r;
  ASSERT_EQ(Geod_TransformAffine2(p, &q, &t), 0);
  ASSERT_EQ(Geod_TransformAffine2(q, &r, &back), 0);
  // The two affine maps undo each other far more closely than either matches the true projection:
  // the error of the mean y factor, up to 30 units above, is the same in both directions and
  // cancels.
  EXPECT_NEAR(r.x, p.x, 1e-6);
  EXPECT_NEAR(r.y, p.y, 1e-6);
  // On another datum the target's map from a WGS 84 Mercator is folded in:
  // the local shift's offsets when the target asks for it.
  GeodProjection rmPuk = mercator("PUK", 250000, 10, 55 * kDeg, 5 * kDeg, 52 * kDeg);
  rmPuk.geoBounds = {55 * kDeg, 5 * kDeg, 50 * kDeg, 15 * kDeg};
  GeodTransform shifted;
  ASSERT_EQ(chosen(mc, rmPuk, &shifted), Geod_TransformAffine2);
  // With the local shift off, the x offset equals the one for the W84 target exactly, although the
  // datum differs.
  EXPECT_EQ(shifted.offsetX, t.offsetX);
  rmPuk.params.setU32(geod_slot::kMercatorLocalShift, 1);
  ASSERT_EQ(chosen(mc, rmPuk, &shifted), Geod_TransformAffine2);
  EXPECT_GT(std::fabs(shifted.offsetX - t.offsetX), 0.1);
}

// Two Mercator windows on different datums whose target asks for the local
// shift: an affine map that agrees with the full datum path at the window.
TEST(GeodTransform, LocalDatumShiftOfMercatorWindows) {
  GeodProjection s = mercator("W84", 50000, 10), target = mercator("PUK", 50000, 10);
  // The bounds run north, west, south, east and give both records the same window, the area for
  // which the affine map has to stand in for the full datum path.
  for (GeodProjection* r : {&s, &target}) r->geoBounds = {56 * kDeg, 37 * kDeg, 55.5 * kDeg, 38 * kDeg};
  target.params.setU32(geod_slot::kMercatorLocalShift, 1);
  GeodTransform local, full;
  ASSERT_EQ(chosen(s, target, &local), Geod_TransformAffine);
  GeodProjection plain = target;
  plain.params.setU32(geod_slot::kMercatorLocalShift, 0);
  ASSERT_EQ(chosen(s, plain, &full), Geod_TransformViaDatum);
  for (const GeodXY& p : kPlanePoints) {
    GeodXY a, b;
    ASSERT_EQ(Geod_TransformAffine(p, &a, &local), 0);
    ASSERT_EQ(Geod_TransformViaDatum(p, &b, &full), 0);
    // 10 units per map millimetre at 1:50000 is 0.5 m; within two units.
    EXPECT_NEAR(a.x, b.x, 2.0);
    EXPECT_NEAR(a.y, b.y, 2.0);
  }
  // Neither datum WGS 84: the shift goes through it.
  GeodProjection sk = mercator("SK42", 50000, 10);
  sk.geoBounds = s.geoBounds;
  ASSERT_EQ(chosen(sk, target, &local), Geod_TransformAffine);
  // Small scales treat the datums as one: the two ellipsoids' planes about
  // one centre differ by a scale.
  GeodProjection small = target, smallSource = s;
  // Nothing but the scale field differs from the pair that gave an affine map above, so the scale
  // alone turns the datum shift off, even though the target still asks for it.
  small.scale = smallSource.scale = 5e6;
  EXPECT_EQ(chosen(smallSource, small), Geod_TransformScale);
}

TEST(GeodTransform, GeographicGrids) {
  GeodProjection a, b;
  ASSERT_EQ(Geod_InitNoProjection(0.9, 0.5, 3600, 1, 3600, 1, 1, 1, "W84", &a), 0);
  // Units per degree are given for latitude first, then longitude: 100 and 60 here, against 3600
  // for both in a.
  ASSERT_EQ(Geod_InitNoProjection(0.9, 0.5, 100, 1, 60, 1, 1, 1, "W84", &b), 0);
  a.geoBounds = b.geoBounds = {1.0, 0.4, 0.8, 0.6};
  GeodTransform t;
  ASSERT_EQ(chosen(a, b, &t), Geod_TransformGeographic);
  GeodXY out;
  // x = 3600 is one degree of longitude in a and becomes 1 * 60 = 60. y = 7200 is two degrees of
  // latitude and becomes 2 * 100 = 200. Unequal target densities would expose swapped axes.
  ASSERT_EQ(Geod_TransformGeographic({3600, 7200}, &out, &t), 0);
  EXPECT_NEAR(out.x, 60, 1e-9);
  EXPECT_NEAR(out.y, 200, 1e-9);
  // Corners the target cannot hold send the grid the general way.
  b.initScale = 1e9;
  EXPECT_EQ(chosen(a, b), Geod_TransformViaGeo);

  GeodProjection ca = geodesy_test::gridRecord(kGeodCodeCa, 0.9, 0.5, 60, 1, 60, 1);
  GeodProjection ca2 = geodesy_test::gridRecord(kGeodCodeCa, 0.9, 0.5, 3600, 1, 3600, 1);
  ca.geoBounds = ca2.geoBounds = a.geoBounds;
  EXPECT_EQ(chosen(ca, ca2), Geod_TransformCaToCa);
  // The plain-degree grid and 2m targets: through geographic coordinates.
  GeodProjection deg2 = geodesy_test::gridRecord(kGeodCode2d, 0.9, 0.5, 60, 1, 60, 1);
  EXPECT_EQ(chosen(mercator(), deg2), Geod_TransformViaGeo);
  GeodProjection m2 = mercator();
  m2.code = kGeodCode2m;
  EXPECT_EQ(chosen(deg2, m2), Geod_TransformViaGeo);
  // gaussKruger() defaults to PUK and m2 came from a W84 record, so this pair needs the datum
  // variant.
  EXPECT_EQ(chosen(gaussKruger(), m2), Geod_TransformViaGeoDatum);
}

TEST(GeodTransform, PairOfMercator2IsAnExactInverse) {
  GeodProjection a = mercator("W84", 50000, 10), b = mercator("W84", 20000, 3, 55.8 * kDeg, 37.7 * kDeg, 40 * kDeg);
  a.code = b.code = kGeodCode2m;
  GeodTransformFunction f = nullptr;
  GeodTransform forward, reverse;
  ASSERT_EQ(Geod_MakeTransformPair(a, b, &f, &forward, &reverse), 0);
  ASSERT_EQ(f, Geod_TransformLinear);
  // The reverse is solved from the forward map q = p * f + o, which gives p = q / f - o / f. With
  // f = 2 and o = 10, a point 3 goes to 16, and 16 * 0.5 - 5 is 3 again.
  EXPECT_DOUBLE_EQ(reverse.factor, 1.0 / forward.factor);
  EXPECT_DOUBLE_EQ(reverse.offsetX, -forward.offsetX / forward.factor);
  for (const GeodXY& p : kPlanePoints) {
    GeodXY q, r;
    ASSERT_EQ(f(p, &q, &forward), 0);
    ASSERT_EQ(f(q, &r, &reverse), 0);
    EXPECT_NEAR(r.x, p.x, 1e-6);
    EXPECT_NEAR(r.y, p.y, 1e-6);
  }
}

TEST(GeodTransform, ShiftGeoRect) {
  const GeodProjection record = mercator("W84", 50000, 10);
  const GeodGeoBox box{56 * kDeg, 37 * kDeg, 55.5 * kDeg, 38 * kDeg};
  GeodGeoBox out;
  ASSERT_EQ(Geod_ShiftGeoRect(box, &out, record, "PUK"), 0);
  GeodDatumShift shift;
  ASSERT_EQ(Geod_SetupDatumShift("W84", "PUK", &shift), 0);
  GeodGeoPoint nw, se;
  ASSERT_EQ(Geod_DatumShiftPoint({box.lat1, box.lon1}, &nw, shift), 0);
  ASSERT_EQ(Geod_DatumShiftPoint({box.lat2, box.lon2}, &se, shift), 0);
  EXPECT_LT(geodesy_test::metresApart(out.lat1, out.lon1, nw.lat, nw.lon), 5.0);
  EXPECT_LT(geodesy_test::metresApart(out.lat2, out.lon2, se.lat, se.lon), 5.0);
  // Shows that the box really moved. Without it, a function that copied the box could pass the 5 m
  // checks if the two datums lay close together.
  EXPECT_GT(geodesy_test::metresApart(out.lat1, out.lon1, box.lat1, box.lon1), 50.0);
  EXPECT_EQ(Geod_ShiftGeoRect(box, &out, record, "NONE"), 1);
  // PUK resolves, as the first call showed, so it is the box itself, reaching 89 degrees north,
  // that is refused here.
  EXPECT_EQ(Geod_ShiftGeoRect({89 * kDeg, 0, 88 * kDeg, 1}, &out, record, "PUK"), 1);
}
