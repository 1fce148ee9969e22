/*
 * Opens charts by path and checks which loader the extension selects, what name and error the
 * chart carries, and when no chart is returned. Several cases save a sample chart as DCF, close
 * it, and open the result by name, by wild card or from memory. A load that fails inside a loader
 * still yields a chart with lastError set, and that chart must be closed like a good one. The last
 * test opens an S-57 cell through the same entry point.
 */
#include "formats/opener/chart_opener.h"

#include <gtest/gtest.h>

#include <cmath>

#include "formats/dcf/dcf_file.h"
#include "formats/registry/chart_border.h"
#include "tests/formats/dcf/dcf_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using ChartOpener = dcf_test::DcfTest;

std::string g_pictureAsked;
// Records the path and returns null, so the null result expected for pictures below comes from
// here and the recorded path shows the call was made.
_chart_* openPicture(const char* path) {
  g_pictureAsked = path;
  return nullptr;
}

TEST_F(ChartOpener, TheExtensionChoosesTheLoader) {
  _chart_* source = sampleChart("opener source");
  // Saving appends ".dcf" to "plain" and "chart.abcd"; reading appends it to
  // a name without it, so all three open as DCF under the names given.
  for (const char* name : {"chart.dcf", "plain", "chart.abcd"}) ASSERT_EQ(Load_SaveChartDcf(source, file(name).c_str()), LOAD_OK);
  EXPECT_EQ(closeLoaded(source), LOAD_OK);
  for (const char* name : {"chart.dcf", "plain", "chart.abcd"}) {
    SCOPED_TRACE(name);
    _chart_* chart = Load_OpenChartFile(file(name).c_str());
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->lastError, 0u);
    ASSERT_TRUE(chart->featureTable);
    EXPECT_EQ(chart->featureTable->flags & kChFormatTypeMask, kChFormatOwn);
    EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);  // the "DCF" loader frees what it loaded
  }

  // The extension ".a" gives a chart with no feature table, and the letter is raised to upper case
  // in the chart's name; ".h" gives no chart at all.
  _chart_* letter = Load_OpenChartFile(file("empty.a").c_str());
  ASSERT_TRUE(letter);
  EXPECT_EQ(std::string(letter->name), file("empty.A"));
  EXPECT_EQ(letter->featureTable, nullptr);
  EXPECT_EQ(Load_CloseChart(letter), LOAD_OK);
  EXPECT_EQ(Load_OpenChartFile(file("chart.h").c_str()), nullptr);
  EXPECT_EQ(Load_OpenChartFile(nullptr), nullptr);

  const LoadPictureOpener previous = Load_SetPictureOpener(openPicture);
  for (const char* picture : {"p.tif", "p.TIFF", "p.jpg", "p.jpeg", "p._px", "p._bp"}) {
    g_pictureAsked.clear();
    EXPECT_EQ(Load_OpenChartFile(file(picture).c_str()), nullptr);
    EXPECT_EQ(g_pictureAsked, file(picture));
  }
  Load_SetPictureOpener(previous);
}

TEST_F(ChartOpener, AWildCardOpensTheFirstMatchAndTheBorderIsSet) {
  _chart_* source = sampleChart("wild source");
  // B is saved before A, so opening A does not follow the order of saving. The pattern is in lower
  // case while the names are not, so matching must ignore case.
  ASSERT_EQ(Load_SaveChartDcf(source, file("Harbour_B.dcf").c_str()), LOAD_OK);
  ASSERT_EQ(Load_SaveChartDcf(source, file("Harbour_A.dcf").c_str()), LOAD_OK);
  EXPECT_EQ(closeLoaded(source), LOAD_OK);
  _chart_* chart = Load_OpenChartFile(file("harbour_*.dcf").c_str());
  ASSERT_TRUE(chart);
  EXPECT_EQ(std::string(chart->name), file("Harbour_A.dcf"));
  EXPECT_EQ(chart->lastError, 0u);
  double border[4] = {};
  ASSERT_EQ(Load_GetChartGeoBorder(chart, border), LOAD_OK);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(chart->projection->geoBounds[static_cast<std::size_t>(i)], border[i]);
  EXPECT_GT(border[0], border[2]);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
}

TEST_F(ChartOpener, AFailedLoaderLeavesTheChartWithItsError) {
  _chart_* chart = Load_OpenChartFile(file("missing.dcf").c_str());
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->lastError, static_cast<std::uint32_t>(LOAD_ERR_DCF_OPEN));
  EXPECT_EQ(chart->projection->geoBounds[0], Load_DefaultProjection().geoBounds[0]);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
}

TEST_F(ChartOpener, AMemoryImageLoadsThroughTheSameLoader) {
  _chart_* source = sampleChart("image source");
  ASSERT_EQ(Load_SaveChartDcf(source, file("image.dcf").c_str()), LOAD_OK);
  EXPECT_EQ(closeLoaded(source), LOAD_OK);
  const std::string bytes = dcf_test::readWholeFile(file("image.dcf"));
  // The name has no extension to choose a loader by, so the kind is passed outright, with the
  // image's size and address.
  _chart_* chart = Load_OpenChartByKindEx("in memory", LOAD_KIND_DCF, nullptr, static_cast<std::int32_t>(bytes.size()),
                                          bytes.data());
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->lastError, 0u);
  EXPECT_TRUE(chart->featureTable);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
}

}  // namespace

namespace {

using OpenS57 = formats_test::S57Loading;

TEST_F(OpenS57, ACellOpensThroughTheDx90Loader) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = Load_OpenChartFile(path.c_str());
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->lastError, 0u);
  ASSERT_TRUE(chart->featureTable);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 4208);
  // The opener set the border from the chart's extent.
  EXPECT_NEAR(chart->projection->geoBounds[0] / 0.0174532925199433, 47.3, 0.3);
  // Bounds are held in radians: the check above divides by pi / 180 and accepts 47.0 to 47.6
  // degrees. Bound 0 must be the larger of the pair 0 and 2.
  EXPECT_GT(chart->projection->geoBounds[0], chart->projection->geoBounds[2]);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);

  _chart_* missing = Load_OpenChartFile((kwtest::testDataDir() / "s57" / "XX000000.000").string().c_str());
  ASSERT_TRUE(missing);
  // A missing cell reports the general loader error, where a missing DCF file reports
  // LOAD_ERR_DCF_OPEN.
  EXPECT_EQ(missing->lastError, static_cast<std::uint32_t>(LOAD_ERR_LOADER));
  EXPECT_EQ(Load_CloseChart(missing), LOAD_OK);
}

}  // namespace
