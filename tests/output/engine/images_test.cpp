/*
 * Checks how picture paths are resolved and how pictures are loaded, cached, drawn, highlighted
 * and hit. The fixture writes a small red picture to a temporary folder and the features refer to
 * it by name. Drawing a feature loads its picture into a cache outside the chart, and later draws
 * reuse it until the chart's objects are released. Failed loads appear as messages in the scripted
 * engine.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/feature_objects.h"
#include "platform/gdi/device_context.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::test::EngineTest;
using output::test::ScriptedEngine;

TEST(ImagePaths, NamesAreFoundBesideTheChart) {
  // Only the last part of the name is kept and joined to the chart's folder, with either kind of
  // slash. An empty name leaves the bare folder.
  const struct {
    std::string base, name, path;
  } images[] = {
      {"C:\\maps\\a.dcf", "logo.bmp", "C:\\maps\\logo.bmp"},
      {"C:\\maps\\a.dcf", "C:\\other\\logo.bmp", "C:\\maps\\logo.bmp"},  // missing: looked for beside the chart
      {"/maps/a.dcf", "/other/logo.bmp", "/maps/logo.bmp"},
      {"/maps/a.dcf", "", "/maps/"},
  };
  for (const auto& c : images) EXPECT_EQ(output::ResolveImagePath(c.base, c.name), c.path) << c.name;
  // Object paths follow another rule: a name that starts with a backslash or a drive letter is
  // used unchanged, even D:x.obj without a slash, and only a bare name gets the chart's folder.
  const struct {
    std::string base, name, path;
  } objects[] = {
      {"C:\\maps\\a.dcf", "\\objects\\x.obj", "\\objects\\x.obj"},
      {"C:\\maps\\a.dcf", "D:x.obj", "D:x.obj"},
      {"C:\\maps\\a.dcf", "x.obj", "C:\\maps\\x.obj"},
  };
  for (const auto& c : objects) EXPECT_EQ(output::ResolveObjectPath(c.base, c.name), c.path) << c.name;
}

class ImageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process number keeps test runs at the same time out of each other's folder.
    m_folder = std::filesystem::temp_directory_path() / ("output_images_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    // Width and height differ, so a mix-up of the two would show in the size checks.
    QImage picture(101, 50, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setDotsPerMeterX(3780);  // 96 per inch
    picture.setDotsPerMeterY(3780);
    ASSERT_TRUE(picture.save(QString::fromStdString((m_folder / "logo.png").string())));
    gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  }
  void TearDown() override {
    // Cached pictures belong to this chart's features, so they are released before the base class
    // takes the chart down.
    output::ReleaseFeatureObjects(m_chart);
    std::filesystem::remove_all(m_folder);
    EngineTest::TearDown();
  }
  // Places the feature at (10, 10), from which the hit rectangles are worked out, and stores the
  // file name as its style name. External objects are built the same way with another class.
  std::int32_t image(const std::string& name, int objectClass = output::kClassImage) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(static_cast<std::uint16_t>(objectClass), build.node(10, 10));
    build.setText(row, output::kAttrStyleName, name);
    return row;
  }
  std::filesystem::path m_folder;
  kwtest::gdi::RecordingDC m_recording{200, 100};
};

TEST_F(ImageTest, PicturesLoadOnceDrawScaledAndNeverTrustAStoredNumber) {
  output::kwxPicture missing;
  EXPECT_EQ(missing.Load((m_folder / "nothing.png").string()), 0);
  // The plain object type loads nothing: it reports failure even for a file that exists, and its
  // size stays zero.
  output::kwxExtObject plain;
  EXPECT_EQ(plain.Load((m_folder / "logo.png").string()), 0);
  EXPECT_EQ(plain.GetSize(m_recording.dc()), (gdi::SIZE{0, 0}));

  output::kwxPicture logo;
  ASSERT_EQ(logo.Load((m_folder / "logo.png").string()), 1);
  EXPECT_EQ(logo.GetSize(m_recording.dc()), (gdi::SIZE{101, 50}));
  logo.Draw(m_recording.dc(), 0, 0, 0.5);
  // At half scale the picture covers about 50 by 25 units from the origin, so (49, 24) is still
  // red and (51, 26) is still background.
  EXPECT_EQ(m_recording.image().pixelColor(49, 24), QColor(255, 0, 0));
  EXPECT_EQ(m_recording.image().pixelColor(51, 26), QColor(255, 255, 255));

  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  // The cache is shared by the whole process, so the checks compare with this count instead of
  // assuming it starts at zero.
  const std::size_t before = output::CachedFeatureObjectCount();
  const std::int32_t row = image((m_folder / "logo.png").string());
  // A colour of -1 draws the picture without a highlight.
  drawer.DrawImage(m_recording.dc(), m_chart, featureAt(row), -1);
  EXPECT_EQ(output::CachedFeatureObjectCount(), before + 1);
  drawer.DrawImage(m_recording.dc(), m_chart, featureAt(row), -1);
  EXPECT_EQ(output::CachedFeatureObjectCount(), before + 1) << "loaded once";
  EXPECT_TRUE(engine.messages.empty());
  // A number the cache does not hold for this row is stale.
  const std::int32_t other = image((m_folder / "logo.png").string());
  builder().setInt(other, output::kAttrObject, 987654);
  // The lookup does more than return null: it also removes the stale attribute, which the next
  // check confirms. The order of the two checks therefore matters.
  EXPECT_EQ(output::FindFeatureObject(m_chart->featureTable, featureAt(other)), nullptr);
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(other), output::kAttrObject));
  output::ReleaseFeatureObjects(m_chart);
  EXPECT_EQ(output::CachedFeatureObjectCount(), before);
}

TEST_F(ImageTest, HighlightsHatchTheImagesRectangleAndFailuresAreLogged) {
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  const std::int32_t row = image((m_folder / "logo.png").string());
  drawer.DrawImage(m_recording.dc(), m_chart, featureAt(row), 0xFF);
  const auto polygons = m_recording.named("Polygon");
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0].brush.lbColor, 0xFFu);
  // Points 0 and 2 are opposite corners, so their distance in x is the picture's full width.
  EXPECT_EQ(polygons[0].points[2].x - polygons[0].points[0].x, 101);

  const std::int32_t absent = image((m_folder / "absent.png").string());
  drawer.DrawImage(m_recording.dc(), m_chart, featureAt(absent), -1);
  ASSERT_EQ(engine.messages.size(), 1u);
  // Searching backwards from position 0 tests for a prefix only, because the rest of the message
  // depends on the path. Messages number features from 1, hence the row plus one.
  EXPECT_EQ(engine.messages[0].rfind("*** image #" + std::to_string(absent + 1) + ": cannot load ", 0), 0u);
  // The file exists, yet an external object cannot load it, so a second message follows.
  const std::int32_t ext = image((m_folder / "logo.png").string(), output::kClassExternalObject);
  drawer.DrawExtObject(m_recording.dc(), m_chart, featureAt(ext), -1);
  ASSERT_EQ(engine.messages.size(), 2u);
  EXPECT_EQ(engine.messages[1].rfind("*** extobj #" + std::to_string(ext + 1) + ": cannot load ", 0), 0u);

  const std::int32_t inside[4] = {0, 0, 150, 80};
  // From (10, 10) the picture reaches 111 to the right and 60 down, so this rectangle overlaps it
  // by one unit each way: a touch, but not an enclosure.
  const std::int32_t touching[4] = {110, 59, 150, 80};
  EXPECT_EQ(drawer.HitTestImage(m_recording.dc(), m_chart, featureAt(row), touching, 0), 1);
  EXPECT_EQ(drawer.HitTestImage(m_recording.dc(), m_chart, featureAt(row), touching, 1), 0);
  EXPECT_EQ(drawer.HitTestImage(m_recording.dc(), m_chart, featureAt(row), inside, 1), 1);
}

}  // namespace
