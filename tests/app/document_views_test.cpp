// The view built-ins of the scripts steer the main document's chart view
// through the base document; without a view they answer 0 and nothing moves.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/torvane_doc.h"
#include "tests/app/app_fixture.h"
#include "workspace/sheet_view.h"

namespace app {
namespace {

using app_test::AppTest;

// Radians in one degree. The document's points are in radians and the script built-ins answer in
// degrees, so the tests divide by this before comparing.
constexpr double kDeg = 3.141592653589793 / 180;

// Stands in for a window: a fixed client area of 500 by 400 and a repaint that is only counted.
class ChartView : public SheetView {
 public:
  platform::ui::Rect GetClientRect() const override { return {0, 0, 500, 400}; }
  void RepaintNow() override { ++repaints; }
  int repaints = 0;
};

// Gives each test a new document with no view attached; a test that needs one attaches m_view
// itself.
class DocumentViewsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_document = std::make_unique<TorvaneDoc>();
    m_document->SetConsole([](const std::string&) {});
    ASSERT_EQ(m_document->OnNewDocument(), 1);
  }
  // The view lets go of the document before the document is destroyed, so it is not left with a
  // dangling pointer.
  void TearDown() override {
    m_view.SetDocument(nullptr);
    m_document.reset();
    AppTest::TearDown();
  }
  // Runs main() of the script text; its result as a number.
  double run(const std::string& body) {
    // The counter gives each script its own file, views1.d, then views2.d, so no run overwrites an
    // earlier script of the same test.
    const std::string path = m_folder.file("views" + std::to_string(++m_scripts) + ".d");
    std::ofstream(path) << "global main() { " << body << " }\n";
    kwxVariant result;
    // A failed run is recorded with the script host's message, and the test goes on with whatever
    // the result holds.
    EXPECT_EQ(m_document->RunScriptFile(path, &result, "main"), 1) << m_document->ScriptHost().Message();
    return result.ToDouble();
  }

  std::unique_ptr<TorvaneDoc> m_document;
  ChartView m_view;
  int m_scripts = 0;
};

TEST_F(DocumentViewsTest, ScriptsSteerTheChartView) {
  m_view.SetDocument(m_document.get());
  EXPECT_EQ(run("return SetScale(25000);"), 1);
  EXPECT_DOUBLE_EQ(m_document->GetScale(), 25000);
  EXPECT_EQ(run("return GetCurScale();"), 25000);
  EXPECT_EQ(run("return ZoomIn();"), 1);
  // One zoom step halves the scale number: 25000 becomes 12500.
  EXPECT_DOUBLE_EQ(m_document->GetScale(), 12500);

  GeodGeoPoint corner;
  ASSERT_EQ(m_document->ViewToGeo({10, 20}, corner), 1);
  // Win2Geo hands its answer back through its last two arguments. A run returns one number, so
  // latitude and longitude take a script each.
  EXPECT_NEAR(run("lat = 0; lon = 0; Win2Geo(10, 20, lat, lon); return lat;"), corner.lat / kDeg, 1e-9);
  EXPECT_NEAR(run("lat = 0; lon = 0; Win2Geo(10, 20, lat, lon); return lon;"), corner.lon / kDeg, 1e-9);

  // Step back returns to the view before the last move.
  GeodGeoPoint before;
  ASSERT_EQ(m_document->ViewToGeo({0, 0}, before), 1);
  // The middle of the view is at 250, 200, so centring on 400, 300 is a real move for StepBack to
  // undo.
  ASSERT_EQ(m_document->CentreOnViewPoint(400, 300), 1);
  EXPECT_EQ(run("return StepBack();"), 1);
  GeodGeoPoint back;
  ASSERT_EQ(m_document->ViewToGeo({0, 0}, back), 1);
  EXPECT_NEAR(back.lat, before.lat, 1e-9);
  EXPECT_NEAR(back.lon, before.lon, 1e-9);
  EXPECT_GT(m_view.repaints, 0);
}

TEST_F(DocumentViewsTest, WithoutAViewTheBuiltInsAnswerZeroAndNothingMoves) {
  const double scale = m_document->GetScale();
  GeodGeoPoint before;
  // The document converts points even with no view attached, which lets the test compare its
  // position before and after.
  ASSERT_EQ(m_document->ViewToGeo({0, 0}, before), 1);
  EXPECT_EQ(run("return SetScale(25000);"), 0);
  EXPECT_EQ(run("return StepBack();"), 0);
  EXPECT_EQ(run("lat = 7; lon = 7; return Win2Geo(10, 20, lat, lon);"), 0);
  // The 7 set beforehand shows that a refused call leaves its output arguments alone.
  EXPECT_EQ(run("lat = 7; lon = 7; Win2Geo(10, 20, lat, lon); return lat;"), 7);
  // The command route refuses in the same way as the script built-in.
  EXPECT_FALSE(m_document->ViewCommand(kCmdStepBack));
  EXPECT_DOUBLE_EQ(m_document->GetScale(), scale);
  GeodGeoPoint after;
  ASSERT_EQ(m_document->ViewToGeo({0, 0}, after), 1);
  EXPECT_EQ(after.lat, before.lat);
}

TEST_F(DocumentViewsTest, TheOutputEngineSeesTheViewAndItsTransforms) {
  // The rectangle is empty until a view is attached, so callers must check it before use.
  EXPECT_FALSE(m_document->OutputSide().ChartViewRect().has_value());
  m_view.SetDocument(m_document.get());
  const auto rect = m_document->OutputSide().ChartViewRect();
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(rect->right, 500);
  EXPECT_EQ(rect->bottom, 400);
  _chart_* before = m_document->GetTransformChart();
  // A push with no chart followed by its pop must leave the transform chart as it was.
  m_document->OutputSide().PushChartProjection(nullptr);
  m_document->OutputSide().PopChartProjection();
  EXPECT_EQ(m_document->GetTransformChart(), before);
}

}  // namespace
}  // namespace app
