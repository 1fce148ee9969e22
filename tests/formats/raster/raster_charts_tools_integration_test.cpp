// GDAL on the raster charts: gdalinfo, rerun on the KAP fixtures, still
// gives the GCPs committed beside them (which our reference points equal),
// and GDAL's OziExplorer driver reads the calibration points of a ".map"
// we read as the same positions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "formats/raster/bmp_file.h"
#include "formats/raster/kap_georeference.h"
#include "formats/raster/ozi_map.h"
#include "support/geodesy/geod_library.h"
#include "support/tool/tool_library.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

namespace fs = std::filesystem;
constexpr double kChartToolDegree = std::numbers::pi / 180.0;

class RasterChartTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell returns a nonzero status for a missing program as well as for a failed import, so
    // one comparison covers both. The tests are then skipped, not failed.
    if (std::system("gdalinfo --version > /dev/null 2>&1") != 0 ||
        std::system("/usr/bin/python3 -c 'import osgeo' > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "gdal-bin and python3-gdal are needed";
    }
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Geod_InitLibrary(), 1);
    m_started = true;
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a skip or a failed assertion in SetUp, when the
    // libraries may not have been started.
    if (!m_started) return;
    Geod_ReleaseLibrary();
    Tool_ReleaseLibrary();
  }
  // Set only after both libraries have started, so that TearDown never releases one that was not.
  bool m_started = false;
};

TEST_F(RasterChartTools, GdalStillGivesTheCommittedGcps) {
  const std::string helper = (kwtest::testDataDir() / "make" / "gdal_gcps.py").string();
  for (const char* name : {"mercator.kap", "utm.kap", "tm_utm.kap", "gauss_kruger.kap", "lambert.kap", "polyconic.kap",
                           "stereographic.kap", "geographic.kap"}) {
    SCOPED_TRACE(name);
    const std::string kap = (kwtest::testDataDir() / "kap" / name).string();
    // The helper prints four numbers for each point: pixel, line, longitude, latitude. Its error
    // output is dropped; should it fail, the empty output shows up as a wrong count after the
    // loop.
    std::istringstream gdal(raster_test::commandOutput("/usr/bin/python3 " + kwtest::shellQuote(helper) + " " + kwtest::shellQuote(kap) + " 2>/dev/null"));
    KapCalibration calibration;
    ASSERT_EQ(Pic_ReadKapCalibration(kap.c_str(), &calibration), 0);
    std::size_t i = 0;
    for (double pixel, line, lon, lat; gdal >> pixel >> line >> lon >> lat; ++i) {
      // Stops before the vectors are read past their end if GDAL gives more points than we do; the
      // check after the loop catches fewer.
      ASSERT_LT(i, calibration.geoPoints.size());
      EXPECT_EQ(calibration.pixelPoints[i].x, pixel);
      EXPECT_EQ(calibration.pixelPoints[i].y, line);
      EXPECT_NEAR(calibration.geoPoints[i].lat / kChartToolDegree, lat, 1e-8);
      EXPECT_NEAR(calibration.geoPoints[i].lon / kChartToolDegree, lon, 1e-8);
    }
    EXPECT_EQ(i, calibration.geoPoints.size());
  }
}

TEST_F(RasterChartTools, GdalReadsTheOziPointsWeRead) {
  const fs::path folder = fs::temp_directory_path() / ("ozi_gdal_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  raster_test::PicturePtr picture(Pic_CreatePicture(100, 80, 24, nullptr, nullptr, 0));
  // The image must exist before the map is read by either side, as both look for it beside the map
  // and not in C:\Maps.
  ASSERT_EQ(Pic_SaveBmpFile((folder / "sheet.bmp").string().c_str(), picture.get(), 0), 1);
  const std::string map = (folder / "sheet.map").string();
  std::ofstream(map, std::ios::binary)
      << "OziExplorer Map Data File Version 2.2\r\nsheet\r\nC:\\Maps\\sheet.bmp\r\n1 ,Map Code,\r\n"
         "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\nMagnetic Variation,,,E\r\n"
         "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\nMM0,Yes\r\nMMPNUM,4\r\n"
         "MMPXY,1,0,0\r\nMMPXY,2,99,0\r\nMMPXY,3,99,79\r\nMMPXY,4,0,79\r\n"
         "MMPLL,1,  10.000000,  60.000000\r\nMMPLL,2,  10.500000,  60.000000\r\n"
         "MMPLL,3,  10.500000,  59.800000\r\nMMPLL,4,  10.000000,  59.800000\r\nMM1B,100\r\n";
  // The name buffer may be null when only the points are wanted.
  OziPoints points;
  ASSERT_EQ(Pic_ReadOziMap(nullptr, &points, map.c_str()), 1);
  // GDAL's driver lists the MMPLL points as the neatline polygon (longitude
  // latitude pairs, the first again at the end).
  const std::string info = raster_test::commandOutput("gdalinfo " + kwtest::shellQuote(map) + " 2>/dev/null");
  const std::size_t start = info.find("NEATLINE=POLYGON ((");
  ASSERT_NE(start, std::string::npos) << info;
  // 19 is the length of the text searched for, so the piece starts at the first number and ends
  // before the closing brackets.
  std::string polygon = info.substr(start + 19, info.find("))", start) - start - 19);
  // With the commas turned into blanks, stream extraction can read all the numbers in one go.
  for (char& c : polygon) c = c == ',' ? ' ' : c;
  std::istringstream pairs(polygon);
  std::size_t i = 0;
  // The bound is tested before the next pair is read: the polygon has five pairs for four points,
  // and the repeated first one is left unread.
  for (double lon, lat; i < points.points.size() && pairs >> lon >> lat; ++i) {
    EXPECT_NEAR(points.points[i].lat / kChartToolDegree, lat, 1e-9);
    EXPECT_NEAR(points.points[i].lon / kChartToolDegree, lon, 1e-9);
  }
  EXPECT_EQ(i, 4u);
  GeodProjection record;
  EXPECT_EQ(Pic_GeoreferenceOzi(map.c_str(), &record), 0) << "GDAL found the image where we do";
  fs::remove_all(folder);
}

}  // namespace
