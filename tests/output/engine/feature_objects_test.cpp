// Image and external-object features: the objects, where their files are
// found, the cache in attribute 1681, drawing, highlighting and hit tests.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "chart/model/attr_list.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/ext_objects.h"
#include "output/engine/object_cache.h"
#include "output/engine/object_paths.h"
#include "platform/gdi/device_context.h"
#include "support/geodesy/projection_ops.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
namespace fs = std::filesystem;
using output::test::EngineTest;
using output::test::ScriptedEngine;

// A red picture file of that size (96 dots per inch).
void writePicture(const fs::path& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 0));
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the
  // calling test goes on without the file.
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// The bounding box of the red pixels of an image: (x1, y1, x2, y2) exclusive ends; all 0 when none.
gdi::RECT redBox(const QImage& image) {
  // The box starts inside out, left and top at the image size, right and bottom at 0, so the first
  // red pixel sets all four sides through min and max.
  gdi::RECT box{image.width(), image.height(), 0, 0};
  bool any = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The limits leave room for slightly blended pixels at scaled edges, while white (255, 255,
      // 255) fails on green and blue.
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
        any = true;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  // Without a red pixel the box would still be inside out. With one, right is at least 1, so right
  // != 0 is enough to ask whether anything was drawn.
  return any ? box : gdi::RECT{0, 0, 0, 0};
}

// Names a chart of the test's choice as the active one, whose folder stands in when the drawn
// chart has no file of its own.
class ActiveChartEngine : public ScriptedEngine {
 public:
  using ScriptedEngine::ScriptedEngine;
  _chart_* GetActiveChart() override { return active; }
  _chart_* active = nullptr;
};

// Gives each test an empty folder and a chart whose file name lies in it, so that pictures written
// there are found beside the chart. The chart file itself is never created, only its name matters.
class FeatureObjectTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the name, so TearDown must remove the folder before the next one starts.
    m_folder = fs::temp_directory_path() / ("feature_objects_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    m_savedName = m_chart->name;
    setChartFile((m_folder / "a.dcf").string());
  }
  void TearDown() override {
    // The cached objects hang on the chart's features, so they go first, while the chart is still
    // there. The original name pointer must be back before the base class takes the chart over,
    // because the borrowed one points into m_chartName, which dies with the fixture.
    output::ReleaseFeatureObjects(m_chart);
    m_chart->name = m_savedName;
    fs::remove_all(m_folder);
    EngineTest::TearDown();
  }
  void setChartFile(const std::string& name) {
    // The chart borrows the string's buffer. The assignment may move that buffer, so the pointer
    // is taken afterwards, and m_chartName must not be changed except through here.
    m_chartName = name;
    m_chart->name = m_chartName.data();
  }
  // Adds a point feature at (x, y) with the file name as its drawing style and returns its row. An
  // empty file name sets no attribute at all, which gives the tests their unnamed features.
  std::int32_t imageFeature(int objectClass, const std::string& file, std::int32_t x = 20, std::int32_t y = 10) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(static_cast<std::uint16_t>(objectClass), build.node(x, y));
    if (!file.empty()) build.setText(row, output::kAttrDrawingStyle, file);
    return row;
  }
  // The cache number stored on the feature, or nothing when the attribute is absent. It tells
  // whether the feature claims a cached object, not whether the cache still holds one.
  std::optional<double> objectAttr(std::int32_t row) {
    return output::AttrNumber(output::FindFeatureAttr(featureAt(row), output::kAttrExternalDrawingObject));
  }

  fs::path m_folder;
  std::string m_chartName;
  char* m_savedName = nullptr;
  // The same 200 by 100 as the visible rectangle of ScriptedEngine.
  kwtest::gdi::RecordingDC m_sheet{200, 100};
};

TEST(ExtObjectTest, ThePlainObjectLoadsNothingAndHasNoSize) {
  kwtest::gdi::ensureGuiApplication();
  kwtest::gdi::RecordingDC sheet(10, 10);
  output::kwxExtObject object;
  EXPECT_EQ(object.Load("/"), 0);
  EXPECT_EQ(object.GetSize(sheet.dc()), (gdi::SIZE{0, 0}));
  // Drawing after a failed load has to be harmless: the object has no content, so nothing may
  // reach the device context.
  object.Draw(sheet.dc(), 0, 0, 1);
  EXPECT_TRUE(sheet.primitives().empty());
}

TEST_F(FeatureObjectTest, PicturesLoadOnceAndDrawScaled) {
  output::kwxPicture missing;
  EXPECT_EQ(missing.Load((m_folder / "none.png").string()), 0);
  EXPECT_EQ(missing.GetSize(m_sheet.dc()), (gdi::SIZE{0, 0}));

  // The odd width tells truncating from rounding: half of 101 is 50.5 and must come out as 50
  // pixels, while half of 50 is exactly 25.
  writePicture(m_folder / "p.png", 101, 50);
  output::kwxPicture picture;
  ASSERT_EQ(picture.Load((m_folder / "p.png").string()), 1);
  EXPECT_EQ(picture.GetSize(m_sheet.dc()), (gdi::SIZE{101, 50}));
  gdi::PatBlt(m_sheet.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  picture.Draw(m_sheet.dc(), 10, 20, 0.5);
  const gdi::RECT box = redBox(m_sheet.image());
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right - box.left, 50) << "101 × 0.5 truncated";
  EXPECT_EQ(box.bottom - box.top, 25);
}

TEST(ObjectPathTest, NamesAreFoundBesideTheChart) {
  // The only files that exist for this test. The lookup is passed in as a function, so no real
  // file system is asked and both path styles can be tested on one platform.
  const std::set<std::string> existing = {"C:\\other\\there.bmp", "/data/there.bmp"};
  const auto exists = [&](const std::string& path) { return existing.count(path) > 0; };
  // For an image, a full path is kept if the file exists, otherwise its folders are dropped and
  // the bare name is put beside the chart. An external object takes no existence check: rooted
  // paths stay as they are and relative ones are appended whole. So "sub\logo.bmp" loses "sub" as
  // an image but keeps it as an object.
  struct Case {
    const char *base, *name, *image, *object;
  } cases[] = {
      {"C:\\maps\\a.dcf", "logo.bmp", "C:\\maps\\logo.bmp", "C:\\maps\\logo.bmp"},
      {"C:\\maps\\a.dcf", "C:\\other\\logo.bmp", "C:\\maps\\logo.bmp", "C:\\other\\logo.bmp"},
      {"C:\\maps\\a.dcf", "C:\\other\\there.bmp", "C:\\other\\there.bmp", "C:\\other\\there.bmp"},
      {"C:\\maps\\a.dcf", "sub\\logo.bmp", "C:\\maps\\logo.bmp", "C:\\maps\\sub\\logo.bmp"},
      {"C:\\maps\\a.dcf", "\\root\\logo.bmp", "C:\\maps\\logo.bmp", "\\root\\logo.bmp"},
      {"C:\\maps\\a.dcf", "", "C:\\maps\\", "C:\\maps\\"},
      {"/maps/a.dcf", "logo.bmp", "/maps/logo.bmp", "/maps/logo.bmp"},
      {"/maps/a.dcf", "/other/logo.bmp", "/maps/logo.bmp", "/other/logo.bmp"},
      {"/maps/a.dcf", "/data/there.bmp", "/data/there.bmp", "/data/there.bmp"},
      {"a.dcf", "logo.bmp", "logo.bmp", "logo.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.name);
    EXPECT_EQ(output::ResolveImagePath(c.base, c.name, exists), c.image);
    EXPECT_EQ(output::ResolveExtObjectPath(c.base, c.name), c.object);
  }
}

TEST_F(FeatureObjectTest, ImagesDrawAtTheirNodeAndAreCachedWithoutChangingTheChart) {
  writePicture(m_folder / "logo.png", 30, 20);
  const std::int32_t row = imageFeature(output::kClassImage, "logo.png");
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  // Read after the feature is built and before the first drawing, so that any difference later
  // comes from caching or releasing.
  const std::uint32_t changes = m_chart->featureTable->changeCounter;
  gdi::PatBlt(m_sheet.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(row), -1);
  // The engine keeps coordinates, so the node (20, 10) is the upper left corner, and 30 by 20
  // pixels end at (50, 30).
  EXPECT_EQ(redBox(m_sheet.image()), (gdi::RECT{20, 10, 50, 30}));
  EXPECT_TRUE(objectAttr(row).has_value());
  EXPECT_EQ(output::CachedObjectCount(m_chart->featureTable), 1u);
  EXPECT_EQ(m_chart->featureTable->changeCounter, changes) << "caching is no change of the chart";

  // Drawn again from the cache: the file is no longer needed.
  fs::remove(m_folder / "logo.png");
  // The first drawing is wiped out, otherwise its red pixels would pass for the second one.
  gdi::PatBlt(m_sheet.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(row), -1);
  EXPECT_EQ(redBox(m_sheet.image()), (gdi::RECT{20, 10, 50, 30}));
  EXPECT_TRUE(engine.messages.empty());

  // Releasing takes away both the attribute and the cache entry, and like caching it must leave
  // the change counter alone.
  output::ReleaseFeatureObjects(m_chart);
  EXPECT_FALSE(objectAttr(row).has_value());
  EXPECT_EQ(output::CachedObjectCount(m_chart->featureTable), 0u);
  EXPECT_EQ(m_chart->featureTable->changeCounter, changes);
}

TEST_F(FeatureObjectTest, StaleCacheNumbersAreDroppedAndThePictureLoadedAgain) {
  writePicture(m_folder / "logo.png", 30, 20);
  const std::int32_t first = imageFeature(output::kClassImage, "logo.png");
  const std::int32_t second = imageFeature(output::kClassImage, "logo.png", 100, 10);
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(first), -1);
  const auto firstNumber = objectAttr(first);
  ASSERT_TRUE(firstNumber.has_value());

  // A number from a saved chart, and the number of another feature's entry.
  builder().setInt(second, output::kAttrExternalDrawingObject, 0x7FFF0000);
  // The lookup itself cleans up: a number the cache does not know gives null and the attribute is
  // removed from the feature.
  EXPECT_EQ(output::CachedFeatureObject(m_chart->featureTable, featureAt(second)), nullptr);
  EXPECT_FALSE(objectAttr(second).has_value()) << "the stale value is removed";
  // This number is in the cache but belongs to the first feature. A lookup by number alone would
  // hand out the wrong object, so the owner has to match too.
  builder().setInt(second, output::kAttrExternalDrawingObject, static_cast<std::int32_t>(*firstNumber));
  EXPECT_EQ(output::CachedFeatureObject(m_chart->featureTable, featureAt(second)), nullptr);

  // The foreign number is planted again so that drawing meets it as well. The second feature must
  // then load its picture under a new number, which makes two entries, and the first feature keeps
  // its own.
  builder().setInt(second, output::kAttrExternalDrawingObject, static_cast<std::int32_t>(*firstNumber));
  gdi::PatBlt(m_sheet.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(second), -1);
  EXPECT_EQ(redBox(m_sheet.image()), (gdi::RECT{100, 10, 130, 30}));
  EXPECT_NE(objectAttr(second), firstNumber);
  EXPECT_EQ(output::CachedObjectCount(m_chart->featureTable), 2u);
  EXPECT_NE(output::CachedFeatureObject(m_chart->featureTable, featureAt(first)), nullptr)
      << "the other feature keeps its object";

  // The editor's release of one feature: the attribute only, or the object too.
  output::ReleaseFeatureObject(m_chart->featureTable, featureAt(first), true);
  // With true only the attribute goes and the entry stays, so the count is still 2. With false the
  // second feature's entry goes as well, which leaves 1.
  EXPECT_FALSE(objectAttr(first).has_value());
  EXPECT_EQ(output::CachedObjectCount(m_chart->featureTable), 2u);
  output::ReleaseFeatureObject(m_chart->featureTable, featureAt(second), false);
  EXPECT_EQ(output::CachedObjectCount(m_chart->featureTable), 1u);
}

TEST_F(FeatureObjectTest, UnsavedChartsTakeTheActiveChartsFolder) {
  writePicture(m_folder / "logo.png", 30, 20);
  const std::int32_t row = imageFeature(output::kClassImage, "logo.png");
  // Only the name is filled in, everything else is zero, so the folder is all this chart can
  // contribute. activeName owns the text and has to outlive the drawing.
  _chart_ active{};
  std::string activeName = (m_folder / "other.dcf").string();
  active.name = activeName.data();
  // This name has no folder and serves as that of an unsaved chart. The picture lies in m_folder,
  // which can now be reached only through the active chart's name.
  setChartFile(",,,");
  ActiveChartEngine engine(m_chart);
  engine.active = &active;
  output::PCDrawer drawer(&engine);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(row), -1);
  EXPECT_TRUE(engine.messages.empty());
  EXPECT_TRUE(objectAttr(row).has_value());
}

TEST_F(FeatureObjectTest, FailuresAreLoggedPerFeature) {
  const std::int32_t unnamed = imageFeature(output::kClassImage, "");
  const std::int32_t missing = imageFeature(output::kClassImage, "none.png");
  writePicture(m_folder / "obj.png", 30, 20);
  // The file is a readable picture, yet loading must fail: the class of the feature decides which
  // kind of object is made, not the content of the file.
  const std::int32_t object = imageFeature(output::kClassExternalObject, "obj.png");
  const std::int32_t unnamedObject = imageFeature(output::kClassExternalObject, "");
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(unnamed), -1);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(missing), -1);
  drawer.DrawExtObject(m_sheet.dc(), m_chart, featureAt(object), -1);
  drawer.DrawExtObject(m_sheet.dc(), m_chart, featureAt(unnamedObject), -1);
  const std::string folder = m_folder.string() + "/";
  // The messages count features from 1, so row 4 is reported as #5. They come in drawing order,
  // one for each failed feature, and name the full path that was tried.
  EXPECT_EQ(engine.messages,
            (std::vector<std::string>{"*** image #" + std::to_string(unnamed + 1) + ": no name",
                                      "*** image #" + std::to_string(missing + 1) + ": cannot load " + folder +
                                          "none.png",
                                      "*** extobj #" + std::to_string(object + 1) + ": cannot load " + folder +
                                          "obj.png",
                                      "*** extobj #" + std::to_string(unnamedObject + 1) + ": no name"}));
  // A failed load leaves no entry behind, so the cache does not fill up with empty objects.
  EXPECT_EQ(output::CachedObjectCount(m_chart->featureTable), 0u);
  EXPECT_TRUE(m_sheet.primitives().empty());
}

TEST_F(FeatureObjectTest, HighlightedImagesAreHatchedInTheHighlightColour) {
  writePicture(m_folder / "logo.png", 30, 20);
  const std::int32_t row = imageFeature(output::kClassImage, "logo.png");
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  // A colour in place of -1 asks for the highlight. The picture's size is still needed, as it
  // gives the hatched rectangle: 30 by 20 from (20, 10) ends at (50, 30).
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(row), 0xFF);
  const auto polygons = m_sheet.named("Polygon");
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0].points, (std::vector<gdi::POINT>{{20, 10}, {50, 10}, {50, 30}, {20, 30}}));
  EXPECT_EQ(polygons[0].brush.lbStyle, gdi::BS_HATCHED);
  EXPECT_EQ(polygons[0].brush.lbHatch, static_cast<std::uintptr_t>(gdi::HS_DIAGCROSS));
  EXPECT_EQ(polygons[0].brush.lbColor, 0xFFu);
  EXPECT_EQ(polygons[0].pen.lopnColor, 0xFFu);
  EXPECT_EQ(polygons[0].pen.lopnStyle, static_cast<gdi::UINT>(gdi::PS_SOLID));
  // A transparent background leaves the gaps between the hatch lines unpainted, so what lies
  // beneath stays visible.
  EXPECT_EQ(polygons[0].backgroundMode, gdi::TRANSPARENT);
  EXPECT_EQ(m_sheet.primitives().size(), 1u) << "the picture itself is not drawn";
}

TEST_F(FeatureObjectTest, ImagesBelowTheSmallestSizeInBothDirectionsAreLeftOut) {
  // With a smallest size of 4, a picture is left out only when width and height are both below it.
  // 3 by 10 is drawn because of its height, and 4 by 3 because 4 is not below 4.
  struct Case {
    int width, height;
    bool drawn;
  } cases[] = {{3, 10, true}, {10, 3, true}, {3, 3, false}, {4, 3, true}};
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  drawer.minSize = 4;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    writePicture(m_folder / name, c.width, c.height);
    const std::int32_t row = imageFeature(output::kClassImage, name);
    // All cases draw at the same node, so a picture left from the previous case would hide that
    // this one was left out.
    gdi::PatBlt(m_sheet.dc(), 0, 0, 200, 100, gdi::WHITENESS);
    drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(row), -1);
    EXPECT_EQ(redBox(m_sheet.image()).right != 0, c.drawn) << name;
  }
}

TEST_F(FeatureObjectTest, OnlyVisibleImagesAndShownObjectsAreDrawn) {
  writePicture(m_folder / "logo.png", 30, 20);
  // Far outside the 200 by 100 sheet, so the visibility test must reject it.
  const std::int32_t offPage = imageFeature(output::kClassImage, "logo.png", 500, 500);
  const std::int32_t onPage = imageFeature(output::kClassImage, "logo.png");
  struct Hidden : ScriptedEngine {
    using ScriptedEngine::ScriptedEngine;
    // Clears the lowest bit and leaves the other seven set (254), so only the kind of content
    // behind that bit is switched off.
    int GetShowMode() override { return 255 & ~1; }
  } hidden(m_chart);
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(offPage), -1);
  EXPECT_TRUE(m_sheet.primitives().empty()) << "outside the device context";
  // Mode 0 switches off the visibility test, so the same feature is now drawn although it lies
  // outside the sheet.
  drawer.deviceMode = 0;
  drawer.DrawImage(m_sheet.dc(), m_chart, featureAt(offPage), -1);
  EXPECT_FALSE(m_sheet.primitives().empty()) << "local drawers do not ask";
  // Forgets the recorded calls, so the next check sees only what the second drawer does.
  m_sheet.clear();
  output::PCDrawer quiet(&hidden);
  quiet.DrawImage(m_sheet.dc(), m_chart, featureAt(onPage), -1);
  EXPECT_TRUE(m_sheet.primitives().empty()) << "objects not shown";
  quiet.DrawImage(m_sheet.dc(), m_chart, featureAt(onPage), 0xFF);
  EXPECT_EQ(m_sheet.named("Polygon").size(), 1u) << "a highlight is drawn all the same";
}

TEST_F(FeatureObjectTest, ImageSizeFollowsTheScalesOrThePaperWidth) {
  writePicture(m_folder / "logo.png", 40, 20);
  const double chartScale = Geod_GetScale(*m_chart->projection);
  // The picture is 40 by 20 at (20, 10). Doubling the view's scale number halves it to 20 by 10,
  // and a factor of 1.5 makes it 60 by 30. A paper width replaces the natural width and the height
  // follows in proportion: 30 × 2 = 60 gives height 30, and 30 in chart units gives 15.
  struct Case {
    const char* what;
    double viewScale, scaleFactor, paperWidth, paperFactor;
    int direct;
    gdi::RECT image;
  } cases[] = {
      {"natural size at the chart's scale", chartScale, 1, 0, 1, 0, {20, 10, 60, 30}},
      {"view at half the chart's scale", chartScale * 2, 1, 0, 1, 0, {20, 10, 40, 20}},
      {"display scale factor", chartScale, 1.5, 0, 1, 1, {20, 10, 80, 40}},
      {"width on paper, direct", chartScale, 1, 30, 2, 1, {20, 10, 80, 40}},
      {"width in chart units", chartScale, 1, 30, 1, 0, {20, 10, 50, 25}},
  };
  // Without the reversed y axis the chart's y runs up: the far corner lies below in chart units.
  if (!(m_chart->topology.flags & kChTopoRingConvention)) cases[4].image = gdi::RECT{20, -5, 50, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a feature of its own, so neither a width nor a cached object carries over
    // from the case before.
    const std::int32_t row = imageFeature(output::kClassImage, "logo.png");
    if (c.paperWidth != 0) builder().setDouble(row, output::kAttrWidth, c.paperWidth);
    ScriptedEngine engine(m_chart);
    engine.viewScale = c.viewScale;
    output::PCDrawer drawer(&engine);
    drawer.scaleFactor = c.scaleFactor;
    drawer.paperFactor = c.paperFactor;
    drawer.directMode = c.direct;
    const gdi::RECT& r = c.image;
    // Four boxes pin down the rectangle without drawing. With a last argument of 1 the image must
    // lie wholly inside the box, so moving the left side in by one unit already fails. With 0 a
    // shared corner is enough, but a gap of one unit is not. For the first case the corner box
    // starts at (60, 30) and the box beside it at x 61.
    const std::int32_t exact[4] = {r.left, r.top, r.right, r.bottom};
    const std::int32_t smaller[4] = {r.left + 1, r.top, r.right, r.bottom};
    const std::int32_t corner[4] = {r.right, r.bottom, r.right + 5, r.bottom + 5};
    const std::int32_t beside[4] = {r.right + 1, r.top, r.right + 5, r.bottom};
    EXPECT_EQ(drawer.HitTestImage(m_sheet.dc(), m_chart, featureAt(row), exact, 1), 1);
    EXPECT_EQ(drawer.HitTestImage(m_sheet.dc(), m_chart, featureAt(row), smaller, 1), 0);
    EXPECT_EQ(drawer.HitTestImage(m_sheet.dc(), m_chart, featureAt(row), corner, 0), 1) << "edges touch";
    EXPECT_EQ(drawer.HitTestImage(m_sheet.dc(), m_chart, featureAt(row), beside, 0), 0);
  }
}

TEST_F(FeatureObjectTest, TheImageHitTestLoadsBesideTheChartOnly) {
  writePicture(m_folder / "logo.png", 40, 20);
  ScriptedEngine engine(m_chart);
  output::PCDrawer drawer(&engine);
  // Large enough to hold the image wherever it lies, so a result of 0 can only mean that no
  // picture was loaded.
  const std::int32_t everywhere[4] = {-1000, -1000, 1000, 1000};
  const std::int32_t beside = imageFeature(output::kClassImage, "logo.png");
  // A full path is still put behind the chart's folder.
  const std::int32_t elsewhere = imageFeature(output::kClassImage, (m_folder / "logo.png").string());
  const std::int32_t unnamed = imageFeature(output::kClassImage, "");
  EXPECT_EQ(drawer.HitTestImage(m_sheet.dc(), m_chart, featureAt(beside), everywhere, 0), 1);
  EXPECT_EQ(drawer.HitTestImage(m_sheet.dc(), m_chart, featureAt(elsewhere), everywhere, 0), 0);
  EXPECT_EQ(drawer.HitTestImage(m_sheet.dc(), m_chart, featureAt(unnamed), everywhere, 0), 0);
  // The hit test stays silent about missing names and files, which drawing would log. The one
  // picture it did load is kept in the cache, and the two failures add nothing.
  EXPECT_TRUE(engine.messages.empty());
  EXPECT_EQ(output::CachedObjectCount(m_chart->featureTable), 1u);
}

}  // namespace
