// A real cell rendered into a GeoTIFF from the document, read by GDAL and by
// libgeotiff's listgeo: the corners GDAL gives are the chart's borders and
// listgeo finds the file's georeferencing keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "formats/registry/chart_border.h"
#include "tests/app/chart_files_fixture.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/formats/raster/geotiff_fixtures.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class RasterTools : public app_test::ChartFilesTest {
 protected:
  void SetUp() override {
    if (std::system("gdalinfo --version > /dev/null 2>&1") != 0 || std::system("command -v listgeo > /dev/null") != 0 ||
        std::system("/usr/bin/python3 -c 'import osgeo' > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "gdal-bin, geotiff-bin and python3-gdal are needed";
    ChartFilesTest::SetUp();
  }
};

TEST_F(RasterTools, TheCellsGeoTiffHasItsCornersForGdalAndItsKeysForListgeo) {
  for (int n = 0; n <= 4; ++n) {
    const std::string name = "US5WA22M.00" + std::to_string(n);
    fs::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / name, m_folder.file(name));
  }
  _chart_* chart = document->OpenChartFile(m_folder.file("US5WA22M.000"));
  ASSERT_NE(chart, nullptr) << ::testing::PrintToString(m_boxes);
  double border[4] = {};  // two latitudes (either order for a geographic cell), west, east in radians
  ASSERT_EQ(Load_GetChartGeoBorder(chart, border), 0);
  const double north = std::max(border[0], border[2]), south = std::min(border[0], border[2]);
  std::int64_t colours = 0;
  const std::string tiff = m_folder.file("US5WA22M.tif");
  ASSERT_EQ(document->SaveRaster(chart, tiff, 96, 8, true, &colours), 1) << ::testing::PrintToString(m_boxes);

  const std::string helper = (kwtest::testDataDir() / "make" / "gdal_corners.py").string();
  std::istringstream lines(
      raster_test::commandOutput("/usr/bin/python3 " + kwtest::shellQuote(helper) + " " + kwtest::shellQuote(tiff) + " 2>&1"));
  const std::map<std::string, GeodGeoPoint> corners = geotiff_test::readCorners(lines);
  ASSERT_EQ(corners.size(), 4u);
  // One pixel at 1:15000 and 96 dpi is about 4 m: two pixels in degrees.
  const double tolerance = 2 * 4.0 / 111000.0;
  const double degree = 180.0 / M_PI;
  EXPECT_NEAR(corners.at("upperLeft").lat, north * degree, tolerance);
  EXPECT_NEAR(corners.at("upperLeft").lon, border[1] * degree, tolerance / std::cos(north));
  EXPECT_NEAR(corners.at("lowerRight").lat, south * degree, tolerance);
  EXPECT_NEAR(corners.at("lowerRight").lon, border[3] * degree, tolerance / std::cos(south));

  const std::string keys = raster_test::commandOutput("listgeo " + kwtest::shellQuote(tiff) + " 2>&1");
  EXPECT_NE(keys.find("GTModelTypeGeoKey"), std::string::npos) << keys;
  EXPECT_NE(keys.find("End_Of_Geotiff"), std::string::npos) << keys;
}

}  // namespace
}  // namespace app
