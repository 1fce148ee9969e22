// The view built-ins against a document with a sheet view and one without
// (an unattended run), and writing dataset properties.

#include <cmath>

#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_test {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

// A 400 x 300 sheet view showing degrees on a plain grid: 100 pixels a
// degree at scale 100000, fewer as the scale grows. Commands keep a history.
class SheetDocument : public ChartDocument {
 public:
  double scale = 100000;
  GeodGeoPoint centre{0.5, 0.2};  // radians
  std::vector<std::pair<double, GeodGeoPoint>> history;
  std::vector<int> commands;
  std::vector<std::string> calls;

  bool SheetViewRect(int* left, int* top, int* right, int* bottom) override {
    *left = 0, *top = 0, *right = 400, *bottom = 300;
    return true;
  }
  double pixelsPerRadian() const { return 100 * 180 / 3.141592653589793 * 100000 / scale; }
  bool WindowToGeo(double x, double y, GeodGeoPoint* position) override {
    position->lon = centre.lon + (x - 200) / pixelsPerRadian();
    position->lat = centre.lat - (y - 150) / pixelsPerRadian();
    return true;
  }
  bool GeoToWindow(const GeodGeoPoint& position, double* x, double* y) override {
    *x = 200 + (position.lon - centre.lon) * pixelsPerRadian();
    *y = 150 - (position.lat - centre.lat) * pixelsPerRadian();
    return true;
  }
  bool SetViewScale(double newScale, const GeodGeoPoint* position, int x, int y) override {
    if (newScale <= 0) return false;
    remember();
    calls.push_back(position ? "scale at " + std::to_string(x) + "," + std::to_string(y) : "scale");
    scale = newScale;
    if (position) {
      // The position lands on the window point.
      centre.lon = position->lon - (x - 200) / pixelsPerRadian();
      centre.lat = position->lat + (y - 150) / pixelsPerRadian();
    }
    return true;
  }
  bool CentreViewOn(const GeodGeoPoint& position) override {
    remember();
    centre = position;
    return true;
  }
  bool ZoomViewToGeoRect(const GeodGeoPoint& first, const GeodGeoPoint& second) override {
    remember();
    centre = {(first.lat + second.lat) / 2, (first.lon + second.lon) / 2};
    scale = 100000 * std::abs(second.lon - first.lon) * 180 / 3.141592653589793 / 4;
    return true;
  }
  bool ViewCommand(int command) override {
    commands.push_back(command);
    if (command == 1609 || command == 1610) {
      remember();
      scale = command == 1609 ? scale / 2 : scale * 2;
    } else if (command == 1605) {
      if (history.empty()) return false;
      std::tie(scale, centre) = history.back();
      history.pop_back();
    } else if (command == 1604) {
      remember();
      scale = 1e6;
    } else if (command == 1607) {
      return false;  // no next view in this history
    }
    return true;
  }
  double DrawScale() override { return scale; }
  void remember() { history.emplace_back(scale, centre); }
};

class CtxViews : public CtxTest {
 protected:
  void useSheet() { proc.SetDocument(&sheet); }
  void TearDown() override {
    sheet.closeAll();
    CtxTest::TearDown();
  }
  SheetDocument sheet;
};

TEST_F(CtxViews, WithoutASheetViewNothingMoves) {
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"SetScale*1", {realValue(25000)}, "int 0"},
      {"SetCenter*2", {realValue(60), realValue(25)}, "int 0"},
      {"SetScaleAndCenter*3", {realValue(25000), realValue(60), realValue(25)}, "int 0"},
      {"SetScaleAndPosition*5", {realValue(25000), realValue(60), realValue(25), num(5), num(5)}, "int 0"},
      {"Overview*4", {realValue(59), realValue(24), realValue(61), realValue(26)}, "int 0"},
      {"ScaleAll*0", {}, "int 0"},
      {"StepBack*0", {}, "int 0"},
      {"ScaleBack*0", {}, "int 0"},
      {"GetViewWidth*0", {}, "int 0"},
      {"GetViewHeight*0", {}, "int 0"},
      {"GetCurScale*0", {}, "real 0"},
      {"ZoomIn*0", {}, "int 1"},
      {"ZoomOut*0", {}, "int 1"},
      {"MoveLeft*0", {}, "int 1"},
      {"MoveDown*0", {}, "int 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(script_test::outcomeOf(proc, c.name, std::span<const kwxVariant>(c.args)), c.outcome);
  }
  EXPECT_EQ(document.redraws, 0);
  EXPECT_EQ(call("Redraw*0"), "int 1");
  EXPECT_EQ(document.redraws, 1);
  // Positions that cannot be converted leave the variables as they were.
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("Win2Geo*4", {num(10), num(10)}, {"lat", "lon"}, &out).ToInt(), 0);
  EXPECT_EQ(out[0].ToInt(), -777);
  EXPECT_EQ(callWithVariables("Geo2Win*4", {realValue(60), realValue(25)}, {"x", "y"}, &out).ToInt(), 0);
  EXPECT_EQ(callWithVariables("GetVisibleBorder*4", {}, {"a", "b", "c", "d"}, &out).ToInt(), 0);
  EXPECT_EQ(out[3].ToInt(), -777);
}

TEST_F(CtxViews, TheSheetViewIsSteeredAndRead) {
  useSheet();
  EXPECT_EQ(call("GetViewWidth*0"), "int 400");
  EXPECT_EQ(call("GetViewHeight*0"), "int 300");
  EXPECT_EQ(call("SetScale*1", {realValue(25000)}), "int 1");
  EXPECT_EQ(sheet.calls.back(), "scale");
  EXPECT_EQ(call("GetCurScale*0"), "real 25000");
  EXPECT_EQ(sheet.redraws, 1);
  EXPECT_EQ(call("SetScale*1", {realValue(-5)}), "int 0");  // refused: no redraw
  EXPECT_EQ(sheet.redraws, 1);

  // Zooming in and out returns the view to its scale; a step back undoes.
  EXPECT_EQ(call("ZoomIn*0"), "int 1");
  EXPECT_EQ(call("ZoomOut*0"), "int 1");
  EXPECT_EQ(sheet.scale, 25000);
  EXPECT_EQ(call("StepBack*0"), "int 1");
  EXPECT_EQ(sheet.scale, 12500);
  EXPECT_EQ(call("ScaleBack*0"), "int 0");
  EXPECT_EQ(call("ScaleAll*0"), "int 1");
  EXPECT_EQ(sheet.scale, 1e6);
  EXPECT_EQ(call("MoveUp*0"), "int 1");
  EXPECT_EQ(call("MoveRight*0"), "int 1");
  EXPECT_EQ(sheet.commands, (std::vector<int>{1609, 1610, 1605, 1607, 1604, 1619, 1620}));

  // The position goes to the view's centre or to the window point given.
  EXPECT_EQ(call("SetScaleAndCenter*3", {realValue(100000), realValue(30), realValue(10)}), "int 1");
  EXPECT_EQ(sheet.calls.back(), "scale at 200,150");
  EXPECT_EQ(call("SetScaleAndPosition*5", {realValue(100000), realValue(30), realValue(10), num(50), num(60)}),
            "int 1");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("Geo2Win*4", {realValue(30), realValue(10)}, {"x", "y"}, &out).ToInt(), 1);
  EXPECT_EQ(script_test::describe(out[0]) + " " + script_test::describe(out[1]), "int 50 int 60");
  EXPECT_EQ(callWithVariables("Win2Geo*4", {num(150), num(60)}, {"lat", "lon"}, &out).ToInt(), 1);
  EXPECT_NEAR(out[0].ToDouble(), 30, 1e-9);
  EXPECT_NEAR(out[1].ToDouble(), 11, 1e-9);
  // Far outside the view the window point leaves the 32-bit range.
  ASSERT_EQ(call("SetScale*1", {realValue(0.1)}), "int 1");
  EXPECT_EQ(callWithVariables("Geo2Win*4", {realValue(-80), realValue(170)}, {"x", "y"}, &out).ToInt(), 0);

  EXPECT_EQ(call("SetCenter*2", {realValue(45), realValue(-20)}), "int 1");
  EXPECT_NEAR(sheet.centre.lat, 45 * 0.017453292519943295, 1e-12);
  EXPECT_EQ(call("Overview*4", {realValue(40), realValue(0), realValue(42), realValue(8)}), "int 1");
  EXPECT_EQ(sheet.scale, 200000);
}

TEST_F(CtxViews, VisibleBorderIsRadiansAndDatasetBorderDegrees) {
  useSheet();
  std::vector<kwxVariant> out;
  ASSERT_EQ(callWithVariables("GetVisibleBorder*4", {}, {"a", "b", "c", "d"}, &out).ToInt(), 1);
  const double perPixel = 3.141592653589793 / 180 / 100;
  EXPECT_NEAR(out[0].ToDouble(), 0.5 + 150 * perPixel, 1e-12);
  EXPECT_NEAR(out[1].ToDouble(), 0.2 - 200 * perPixel, 1e-12);
  EXPECT_NEAR(out[2].ToDouble(), 0.5 - 150 * perPixel, 1e-12);
  EXPECT_NEAR(out[3].ToDouble(), 0.2 + 200 * perPixel, 1e-12);

  EXPECT_EQ(callWithVariables("GetBorder*4", {}, {"a", "b", "c", "d"}, &out).ToInt(), 0);
  EXPECT_EQ(proc.Message(), "no active dataset");
  proc.SetDocument(&document);
  const std::int32_t dataset = mercator("bordered");
  ASSERT_NE(dataset, 0);
  ASSERT_EQ(call("chSetGeoUnits*1", {num(1)}), "int 0");
  ASSERT_EQ(call("chSetBorder*5", {num(dataset), realValue(59.5), realValue(24.5), realValue(60.5), realValue(25.5)}),
            "int 1")
      << proc.Message();
  ASSERT_EQ(callWithVariables("GetBorder*4", {}, {"a", "b", "c", "d"}, &out).ToInt(), 1);
  for (int k = 0; k < 4; ++k) {
    std::vector<kwxVariant> property;
    callWithVariables("chGetProperty*3", {num(dataset), num(4 + k)}, {"v"}, &property);
    EXPECT_NEAR(out[static_cast<std::size_t>(k)].ToDouble(), property[0].ToDouble(), 1e-9) << k;
  }
}

TEST_F(CtxViews, DatasetPropertiesAreWrittenAsTheyAreRead) {
  const std::int32_t dataset = mercator("written");
  ASSERT_NE(dataset, 0);
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset));
  // A dataset without a parameter record takes none of its fields.
  ChDatasetParams* params = chart->featureTable->datasetParams;
  chart->featureTable->datasetParams = nullptr;
  EXPECT_EQ(call("chSetProperty*3", {num(dataset), num(104), ansiText("CELL")}), "int 0");
  EXPECT_EQ(proc.Message(), "");
  chart->featureTable->datasetParams = params ? params : chart::model::newDatasetParams();

  struct Case {
    int property;
    kwxVariant value;
    std::string readBack;
  };
  const std::vector<Case> cases = {
      {9, realValue(25000), "real 25000"},
      {15, realValue(61.5), "real 61.5"},
      {16, realValue(-3.25), "real -3.25"},
      {1, realValue(12), "real 12"},
      {2, realValue(4.5), "real 4.5"},
      {8, ansiText("WGS84X"), "text WGS84"},
      {104, ansiText("US5WA22M"), "text US5WA22M"},
      {109, ansiText("ABCDEF"), "text ABCD"},
      {110, ansiText("XYZW"), "text XYZ"},
      {154, ansiText("QRS"), "text QR"},
      {115, num(70000), "int 4464"},  // the 16-bit field keeps the low bits
      {136, num(50000), "int 50000"},
      {129, num(17), "int 17"},
      {161, realValue(1.5), "real 1.5"},
      {163, realValue(-2.25), "real -2.25"},
      {164, num(-9), "int -9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    ASSERT_EQ(call("chSetProperty*3", {num(dataset), num(c.property), c.value}), "int 1") << proc.Message();
    std::vector<kwxVariant> out;
    ASSERT_EQ(callWithVariables("chGetProperty*3", {num(dataset), num(c.property)}, {"v"}, &out).ToInt(), 1);
    EXPECT_EQ(script_test::describe(out[0]), c.readBack);
  }
  for (int property : {10, 4, 12, 116, 166}) {
    SCOPED_TRACE(property);
    EXPECT_EQ(call("chSetProperty*3", {num(dataset), num(property), num(1)}), "int 0");
    EXPECT_EQ(proc.Message(), "property " + std::to_string(property) + " is undefined");
  }
  EXPECT_EQ(call("chSetProperty*3", {num(77), num(9), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal dataset handle: 4d");
}

}  // namespace ctx_test
