// CtxProc's handle built-ins for datasets: handle checks, the coordinate
// units, borders and properties, and the plane conversions against PROJ.

#include <gtest/gtest.h>

#include <proj.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "raster_view/raster_charts.h"
#include "support/geodesy/datum_shift.h"
#include "support/tool/object_store.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_handles_test {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

// Works on datasets through their handles and compares the answers with the chart model, with PROJ
// or with the datum library. Most tests make their charts with mercator or geographic and then
// look at the model through chartOf.
class CtxHandles : public ctx_test::CtxTest {
 protected:
  // The variables a built-in assigned, after a call that gave result.
  std::vector<kwxVariant> outputs(std::string_view name, std::vector<kwxVariant> args, int variables,
                                  int* result = nullptr) {
    // Makes the names out0, out1 and so on, one for each variable the built-in writes. The
    // returned values are in the same order.
    std::vector<std::string> names;
    for (int k = 0; k < variables; ++k) names.push_back("out" + std::to_string(k));
    std::vector<kwxVariant> out;
    const kwxVariant r = callWithVariables(name, std::move(args), names, &out);
    if (result) *result = r.ToInt();
    return out;
  }
  // On a refusal the returned variable holds -777 and the result is 0. Tests that expect a refusal
  // check both.
  kwxVariant property(std::int32_t handle, int number, int* result = nullptr) {
    return outputs("chGetProperty*3", {num(handle), num(number)}, 1, result)[0];
  }
  _chart_* chartOf(std::int32_t handle) { return ChartOfDatasetHandle(static_cast<std::uint32_t>(handle)); }
  // A new chart spans the whole coordinate range; this one a small box
  // around its centre, which borders in degrees only widen.
  void smallBorder(std::int32_t handle) {
    // chSetGeoUnits gives back the mode that was set before. The box is set in chart units, and
    // the old mode is then restored, so a test's own checks of the mode are not disturbed.
    const int mode = callInt("chSetGeoUnits*1", {num(0)});
    ASSERT_EQ(call("chSetBorder*5", {num(handle), num(-10), num(-10), num(10), num(10)}), "int 1");
    callInt("chSetGeoUnits*1", {num(mode)});
  }
  std::int32_t geographic(const char* name) {
    return callInt("chCrtDSCUDataset*9", {ansiText(name), num(3), num(10000), num(50), num(14), num(1000), num(1000),
                                          ansiText("W84"), num(0)});
  }
};

// The message prints the handle in hexadecimal without a prefix, so 0xBEEF appears as "beef".
TEST_F(CtxHandles, ForeignHandlesAreRefusedWithTheirNumber) {
  mercator("one");
  int result = -1;
  EXPECT_EQ(property(0xBEEF, 9, &result).ToInt(), -777);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(proc.Message(), "illegal dataset handle: beef");
  for (const char* name : {"chFitBorder*1", "chOpenBorder*1", "chUpdatePresentation*1"}) {
    // Resets the message on each pass, so that every built-in has to write the refusal itself and
    // cannot pass on the text of the one before.
    proc.SetMessage("");
    EXPECT_EQ(call(name, {num(0xBEEF)}), "int 0") << name;
    EXPECT_EQ(proc.Message(), "illegal dataset handle: beef") << name;
  }
}

TEST_F(CtxHandles, UnitsModesGovernTheBorderAndItsProperties) {
  const std::int32_t handle = mercator("units");
  smallBorder(handle);
  // The 0 here is the previous mode and not a failure. The next change of mode gives back 5, which
  // shows that an unknown mode is kept as it was given.
  EXPECT_EQ(call("chSetGeoUnits*1", {num(5)}), "int 0");
  // An unknown mode sets the border in degrees. (The chart wraps at its
  // west border, the west edge of the small box at the centre.)
  EXPECT_EQ(call("chSetBorder*5", {num(handle), num(59), num(25), num(61), num(26)}), "int 1");
  EXPECT_EQ(call("chSetGeoUnits*1", {num(1)}), "int 5");
  // Properties 4 to 7 follow the order of chSetBorder's arguments: lower latitude, western
  // longitude, upper latitude, eastern longitude.
  const double expected[4] = {59, 25, 61, 26};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(property(handle, 4 + k).ToDouble(), expected[k], 1e-3) << 4 + k;

  // Degrees never shrink the border.
  EXPECT_EQ(call("chSetBorder*5", {num(handle), realValue(59.5), realValue(25.5), num(60), realValue(25.7)}),
            "int 1");
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(property(handle, 4 + k).ToDouble(), expected[k], 1e-3) << 4 + k;

  // Chart units: corners as (y, x).
  EXPECT_EQ(call("chSetGeoUnits*1", {num(0)}), "int 1");
  EXPECT_EQ(call("chSetBorder*5", {num(handle), num(10), num(20), num(30), num(40)}), "int 1");
  // The arguments 10, 20, 30, 40 are two corners with y first, so 10 and 30 become the y range and
  // 20 and 40 the x range. In chart units the border is replaced, and here it is smaller than
  // before.
  const ChTopology& topology = chartOf(handle)->topology;
  EXPECT_EQ(topology.xmin, 20);
  EXPECT_EQ(topology.xmax, 40);
  EXPECT_EQ(topology.ymin, 10);
  EXPECT_EQ(topology.ymax, 30);
  // The upper edges read back one lower than the model holds them: 30 gives 29 and 40 gives 39.
  // The lower edges come back unchanged.
  const int inChartUnits[4] = {10, 20, 29, 39};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(property(handle, 4 + k).ToInt(), inChartUnits[k]) << 4 + k;

  // On a chart whose y axis runs the other way, 4 is the top.
  const std::int32_t reversed = geographic("reversed");
  chartOf(reversed)->topology.flags |= kChTopoRingConvention;
  EXPECT_EQ(call("chSetBorder*5", {num(reversed), num(10), num(20), num(30), num(40)}), "int 1");
  // With the flag set, properties 4 and 6 change places: 4 gives the top, 30 - 1 = 29, and 6 gives
  // the lower edge, 10.
  EXPECT_EQ(property(reversed, 4).ToInt(), 29);
  EXPECT_EQ(property(reversed, 6).ToInt(), 10);
}

// Goes from degrees to a chart point, back to degrees and to a chart point again. The two points
// may differ by one chart unit because of rounding.
TEST_F(CtxHandles, ConversionsBetweenChartPointsAndDegrees) {
  const std::int32_t handle = mercator("conversions");
  int result = 0;
  const auto point = outputs("chGeo2Map*5", {num(handle), realValue(60.1), realValue(25.2)}, 2, &result);
  ASSERT_EQ(result, 1);
  const auto back = outputs("chMap2Geo*5", {num(handle), point[0], point[1]}, 2, &result);
  ASSERT_EQ(result, 1);
  const auto again = outputs("chGeo2Map*5", {num(handle), back[0], back[1]}, 2, &result);
  EXPECT_NEAR(again[0].ToDouble(), point[0].ToDouble(), 1);
  EXPECT_NEAR(again[1].ToDouble(), point[1].ToDouble(), 1);
  EXPECT_NEAR(back[0].ToDouble(), 60.1, 1e-4);

  // The poles lie at infinity in a Mercator projection, so they have no chart point. The call is
  // refused and the variable gets -777.
  for (double latitude : {90.0, -90.0}) {
    const auto refused = outputs("chGeo2Map*5", {num(handle), realValue(latitude), num(0)}, 2, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(refused[0].ToInt(), -777);
    EXPECT_EQ(proc.Message(), latitude > 0 ? "wrong latitude: 90.000000" : "wrong latitude: -90.000000");
  }

  // The window conversions serve only the document's current chart.
  proc.SetMessage("");
  // Before the chart is current the call gives 0 without a message. After document.current is set,
  // the same arguments give a window point.
  outputs("chMap2Win*5", {num(handle), num(100), num(200)}, 2, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(proc.Message(), "");
  document.current = chartOf(handle);
  const auto window = outputs("chMap2Win*5", {num(handle), num(100), num(200)}, 2, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(window[0].ToDouble(), 10);
  EXPECT_EQ(window[1].ToDouble(), 20);
}

TEST_F(CtxHandles, FittingAGeographicChartRebasesItOnItsCorner) {
  const std::int32_t handle = geographic("fit");
  _chart_* chart = chartOf(handle);
  // With no nodes in the chart there is no extent to fit, and the result is 0.
  EXPECT_EQ(call("chFitBorder*1", {num(handle)}), "int 0");  // nothing to fit
  std::int32_t node = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &node, {5000, 7000}), 0);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &node, {9000, 8000}), 0);
  double lat = 0, lon = 0;
  // The position on the earth is taken before the fit, because the fit changes the node's chart
  // coordinates.
  ASSERT_TRUE(proc.ChartPointToGeo({5000, 7000}, &lat, &lon, false, chart));
  EXPECT_EQ(call("chFitBorder*1", {num(handle)}), "int 1");
  EXPECT_EQ(chart->topology.xmin, 0);
  EXPECT_EQ(chart->topology.ymin, 0);
  // Record 1 is the first node created. It stood at (5000, 7000), the lowest x and y of the two
  // nodes, so it becomes the new origin: its x goes from 5000 to 0. The chart's base must move by
  // the same amount, which the comparison in degrees below confirms.
  const ChNodeRecord& first = chart->topology.tables->nodes.records[1];
  EXPECT_EQ(first.x, 0);
  // The node stays where it was on the earth.
  double movedLat = 0, movedLon = 0;
  ASSERT_TRUE(proc.ChartPointToGeo({first.x, first.y}, &movedLat, &movedLon, false, chart));
  EXPECT_NEAR(movedLat, lat, 1e-6);
  EXPECT_NEAR(movedLon, lon, 1e-6);
}

TEST_F(CtxHandles, FindingDatasetsByBorder) {
  const std::int32_t north = mercator("north");
  const std::int32_t south = mercator("south", -30, 20);
  // Borders in degrees only widen, so without this step both charts would still cover the whole
  // range and a search could not tell them apart.
  smallBorder(north);
  smallBorder(south);
  ASSERT_EQ(call("chSetGeoUnits*1", {num(1)}), "int 0");
  ASSERT_EQ(call("chSetBorder*5", {num(north), num(59), num(25), num(61), num(26)}), "int 1");
  ASSERT_EQ(call("chSetBorder*5", {num(south), num(-31), num(20), num(-29), num(21)}), "int 1");
  // The search box is given with its upper latitude first, unlike chSetBorder. Latitudes 80 to 70
  // touch neither chart, and the result is 0 instead of an array.
  EXPECT_EQ(call("FindDatasets*4", {num(80), num(0), num(70), num(40)}), "int 0");
  const std::int32_t both = callInt("FindDatasets*4", {num(89), num(-180), num(-89), num(180)});
  ASSERT_EQ(proc.ArrayCount(both), 2);
  EXPECT_EQ(proc.ArrayItem(both, 1).ToInt(), north);
  EXPECT_EQ(proc.ArrayItem(both, 2).ToInt(), south);
  // A partial overlap is enough: the box starts at longitude 20.5, while the southern chart
  // reaches from 20 to 21. Items in the array count from 1.
  const std::int32_t one = callInt("FindDatasets*4", {num(0), num(20.5), num(-40), num(30)});
  ASSERT_EQ(proc.ArrayCount(one), 1);
  EXPECT_EQ(proc.ArrayItem(one, 1).ToInt(), south);
}

TEST_F(CtxHandles, PropertiesOfDictionariesAndParameters) {
  const std::int32_t handle = mercator("properties");
  int result = -1;
  // Property 17 gives 1 and property 18 the dictionary number 3. Property 19, the next place, has
  // nothing to give and is refused.
  EXPECT_EQ(property(handle, 17).ToInt(), 1);
  EXPECT_EQ(property(handle, 18).ToInt(), 3);
  EXPECT_EQ(property(handle, 19, &result).ToInt(), -777);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(property(handle, 10).ToCString(), "properties");
  EXPECT_EQ(property(handle, 8).ToCString(), "W84");
  EXPECT_NEAR(property(handle, 1).ToDouble(), 60, 1e-9);  // the main latitude
  // A created dataset has an empty parameter record: texts are absent.
  EXPECT_EQ(property(handle, 101).ToInt(), 0);
  EXPECT_EQ(property(handle, 104, &result).ToInt(), -777);
  EXPECT_EQ(result, 0);
  for (int undefined : {3, 11, 116, 147, 170}) {
    proc.SetMessage("");
    EXPECT_EQ(property(handle, undefined, &result).ToInt(), -777);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(proc.Message(), "property " + std::to_string(undefined) + " is undefined");
  }
}

TEST_F(CtxHandles, ViewPropertiesAndContexts) {
  const std::int32_t handle = mercator("view");
  int result = -1;
  // Without a view the call fails, so the document is given one before the properties are read.
  outputs("GetGeoProperty*2", {num(2)}, 1, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(proc.Message(), "ZizEdovive is undefined");
  document.hasView = true;
  document.view.unitsPerMm = 100;
  EXPECT_EQ(outputs("GetGeoProperty*2", {num(2)}, 1, &result)[0].ToDouble(), 100);
  EXPECT_EQ(call("SetGeoProperty*2", {num(3), num(1)}), "int 1");
  EXPECT_TRUE(document.magnify);
  EXPECT_EQ(call("SetGeoProperty*2", {num(5), num(1)}), "int 0");
  EXPECT_EQ(call("SetGeoProperty*2", {num(11), num(handle)}), "int 1");
  EXPECT_TRUE(document.IsInBackground(chartOf(handle)));
  proc.SetVariable("where", num(handle));
  std::vector<kwxVariant> out;
  // Property 11 reads the dataset handle from the variable and then writes its answer into the
  // same variable. The helper outputs passes no starting value, so the arguments are pushed by
  // hand here, and the result is dropped afterwards to leave the stack level.
  proc.PushValue(num(11));
  script_test::pushVariable(proc, "where");
  proc.CallBuiltin(proc.LookupBuiltin("GetGeoProperty*2"));
  proc.ValueStack().Drop();
  EXPECT_EQ(proc.VariableValue("where")->ToInt(), 1);
  // Setting property 11 a second time for the same dataset takes it out of the background again.
  EXPECT_EQ(call("SetGeoProperty*2", {num(11), num(handle)}), "int 1");
  EXPECT_FALSE(document.IsInBackground(chartOf(handle)));
  // Three property changes succeeded above, but two redraws are counted.
  EXPECT_EQ(document.redraws, 2);
}

// PROJ's forward of a geographic point (degrees) into a projected system:
// (easting, northing).
PJ_COORD projForward(const char* definition, double lat, double lon) {
  // PROJ takes the longitude first and both angles in radians. The check is EXPECT because gtest's
  // ASSERT cannot be used in a function that returns a value. The projection is destroyed before
  // the context it was made in, and the result is a plain copy that outlives both.
  PJ_CONTEXT* context = proj_context_create();
  PJ* projection = proj_create(context, definition);
  EXPECT_NE(projection, nullptr);
  const PJ_COORD result = proj_trans(projection, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
  proj_destroy(projection);
  proj_context_destroy(context);
  return result;
}

TEST_F(CtxHandles, TransverseMercatorAgreesWithProj) {
  struct Case {
    const char* name;
    const char* datum;  // null: the six-argument form
    const char* proj;
    double meridian, falseEasting, lat, lon;
  };
  const Case cases[] = {
      {"Geo2Gauss*6", nullptr, "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=500000 +y_0=0 +ellps=WGS84", 9, 500000, 48.2,
       10.7},
      {"Geo2Gauss*7", "", "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=500000 +y_0=0 +ellps=WGS84", 9, 500000, 48.2,
       10.7},
      {"Geo2Gauss*7", "eur", "+proj=tmerc +lat_0=0 +lon_0=21 +k=1 +x_0=4500000 +y_0=0 +ellps=intl", 21, 4500000,
       60.3, 22.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.datum ? c.datum : "-"));
    std::vector<kwxVariant> args = {realValue(c.lat), realValue(c.lon)};
    // The datum stands between the coordinates and the meridian. With the two output variables the
    // call has six arguments without a datum and seven with one, as its name says.
    if (c.datum) args.push_back(ansiText(c.datum));
    args.push_back(realValue(c.meridian));
    args.push_back(realValue(c.falseEasting));
    int result = 0;
    const auto plane = outputs(c.name, args, 2, &result);
    ASSERT_EQ(result, 1);
    const PJ_COORD expected = projForward(c.proj, c.lat, c.lon);
    // The built-in gives the northing first, while PROJ's result has the easting first. The
    // members are therefore compared crosswise.
    EXPECT_NEAR(plane[0].ToDouble(), expected.enu.n, 1e-3);
    EXPECT_NEAR(plane[1].ToDouble(), expected.enu.e, 1e-3);
    // And back.
    std::string inverse = std::string("Gauss2Geo*") + c.name[10];
    // Character 10 of "Geo2Gauss*6" is the digit after the star, so the inverse is called in the
    // form with the same number of arguments.
    std::vector<kwxVariant> back = {plane[0], plane[1]};
    if (c.datum) back.push_back(ansiText(c.datum));
    back.push_back(realValue(c.meridian));
    back.push_back(realValue(c.falseEasting));
    const auto geo = outputs(inverse, back, 2, &result);
    ASSERT_EQ(result, 1);
    // 1e-8 degrees of latitude is about a millimetre on the ground, in line with the tolerance of
    // 1e-3 metres used for the plane coordinates.
    EXPECT_NEAR(geo[0].ToDouble(), c.lat, 1e-8);
    EXPECT_NEAR(geo[1].ToDouble(), c.lon, 1e-8);
  }
  int result = -1;
  const auto refused = outputs("Gauss2Geo*7", {num(5000000), num(500000), ansiText("NOSUCH"), num(9), num(500000)},
                               2, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(refused[0].ToInt(), -777);

  // UTM zone 32 has its central meridian at 32 * 6 - 183 = 9 degrees, which is the meridian passed
  // to the built-in. UTM scales by 0.9996 along it, where the Gauss cases above use a scale of 1.
  const PJ_COORD utm = projForward("+proj=utm +zone=32 +ellps=WGS84", 47.3, 8.6);
  const auto plane = outputs("Geo2UTM*6", {realValue(47.3), realValue(8.6), num(9), num(500000)}, 2, &result);
  ASSERT_EQ(result, 1);
  EXPECT_NEAR(plane[0].ToDouble(), utm.enu.n, 1e-3);
  EXPECT_NEAR(plane[1].ToDouble(), utm.enu.e, 1e-3);
  const auto geo = outputs("UTM2Geo*6", {plane[0], plane[1], num(9), num(500000)}, 2, &result);
  ASSERT_EQ(result, 1);
  EXPECT_NEAR(geo[0].ToDouble(), 47.3, 1e-8);
  EXPECT_NEAR(geo[1].ToDouble(), 8.6, 1e-8);
}

TEST_F(CtxHandles, DatumShiftIsTheLibrarys) {
  GeodDatumShift shift;
  ASSERT_EQ(Geod_SetupDatumShift("EUR", "W84", &shift), 0);
  GeodGeoPoint moved;
  // The library works in radians and the built-in in degrees, so the point is converted on the way
  // in and again for the comparison.
  ASSERT_EQ(Geod_DatumShiftPoint({50 * M_PI / 180, 10 * M_PI / 180}, &moved, shift), 0);
  int result = 0;
  const auto geo = outputs("Geo2Geo*6", {ansiText("EUR"), num(50), num(10), ansiText("W84")}, 2, &result);
  ASSERT_EQ(result, 1);
  EXPECT_DOUBLE_EQ(geo[0].ToDouble(), moved.lat * 180 / M_PI);
  EXPECT_DOUBLE_EQ(geo[1].ToDouble(), moved.lon * 180 / M_PI);
  outputs("Geo2Geo*6", {ansiText("NOSUCH"), num(50), num(10), ansiText("W84")}, 2, &result);
  EXPECT_EQ(result, 0);
}

}  // namespace ctx_handles_test

namespace ctx_handles_test {

TEST_F(CtxHandles, RasterDuplicateAndCopyKeepTheDocumentInOrder) {
  const std::int32_t first = mercator("first");
  const std::int32_t second = mercator("second");
  // The priority is noted before the raster is set, to be compared with the one the dataset has
  // afterwards.
  const std::int32_t priority = document.priorities[chartOf(first)];
  const std::string picture = (kwtest::testDataDir() / "raster" / "bmp24.bmp").string();
  EXPECT_EQ(call("chSetAsRaster*2", {num(first), ansiText("/no/such.bmp")}), "int 0");
  EXPECT_EQ(call("chSetAsRaster*2", {num(first), ansiText(picture)}), "int 1");
  // The dataset keeps its handle and its place, and shows the picture.
  ASSERT_NE(chartOf(first), nullptr);
  // The chart is looked up by its handle again after the call, so the test does not rely on a
  // chart pointer from before it.
  EXPECT_NE(Pic_GetChartPicture(chartOf(first)), nullptr);
  EXPECT_EQ(document.priorities[chartOf(first)], priority);
  EXPECT_EQ(callInt("NextDataset*1", {num(second)}), first);

  const std::int32_t copy = callInt("chDuplicate*2", {num(second), ansiText("copy of second")});
  ASSERT_NE(copy, 0) << proc.Message();
  EXPECT_EQ(callInt("GetDataset*1", {ansiText("copy of second")}), copy);
  EXPECT_LT(document.priorities[chartOf(copy)], document.priorities[chartOf(second)]);

  // Copying every feature of one dataset into another.
  _chart_* source = chartOf(second);
  // The feature is made in the model directly, with the first dictionary of the source chart.
  // chCopy then takes the target first and the source second.
  ASSERT_NE(ch_CreateFeature(1, source->featureTable, ch_ChartDictionary(source->featureTable, 0)), nullptr);
  const std::int32_t target = mercator("target");
  EXPECT_EQ(call("chCopy*3", {num(target), num(second), num(0)}), "int 1");
  EXPECT_EQ(ch_FeatureCount(chartOf(target)->featureTable), 1);
  EXPECT_EQ(call("chCopy*3", {num(target), num(4711), num(0)}), "int 0");
  // The refused handle is again printed in hexadecimal: 4711 is 0x1267.
  EXPECT_EQ(proc.Message(), "illegal dataset handle: 1267");
}


// While another thread holds the chart's registry entry, the reference that
// keeps the chart out of the document cannot be taken: the dataset is left as
// it was, in the document, without the picture.
TEST_F(CtxHandles, ARasterThatCannotHoldItsChartChangesNothing) {
  const std::int32_t held = mercator("held");
  _chart_* chart = chartOf(held);
  const std::int32_t uses = chart->useCount;
  const std::string picture = (kwtest::testDataDir() / "raster" / "bmp24.bmp").string();
  // The main thread gives up waiting for the lock after 50 ms, while the reader holds it for 400
  // ms. The old time-out is kept and put back after the call.
  const int previousTimeout = tool::setRegLockTimeoutMs(50);
  std::atomic<bool> holding{false};
  std::thread reader([&holding] {
    // The folder is unlocked once the entry is locked, so the other thread can get as far as the
    // entry and has to wait there. The flag is set after both steps, which keeps the built-in from
    // starting too early.
    ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 0);
    ToolRegEntry* entry = folder ? Tool_RegLockEntry(folder, "held", 0) : nullptr;
    if (folder) Tool_RegUnlockFolder(folder, 0);
    holding = true;
    // Longer than the time-out: the chart is still held when the built-in gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Tool_RegUnlockEntry(entry, 0);
  });
  while (!holding) std::this_thread::yield();
  // The result is stored and checked after the join. An ASSERT that left the test while the thread
  // was still joinable would end the program, and the thread also uses the local flag by
  // reference.
  const std::string result = call("chSetAsRaster*2", {num(held), ansiText(picture)});
  reader.join();
  tool::setRegLockTimeoutMs(previousTimeout);
  EXPECT_EQ(result, "int 0");
  // The same chart object must still stand behind the handle, with its old use count, so a failed
  // attempt may leave no extra reference behind.
  ASSERT_EQ(chartOf(held), chart);
  EXPECT_EQ(chart->useCount, uses);
  EXPECT_EQ(Pic_GetChartPicture(chart), nullptr);
}

}  // namespace ctx_handles_test
