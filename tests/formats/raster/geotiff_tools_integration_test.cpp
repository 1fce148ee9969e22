// GDAL and libgeotiff's listgeo read the GeoTIFF files we write: GDAL's
// corners (in the file's own geographic system) are ours within 1e-6°,
// listgeo names the keys we meant, and GDAL reads our pixels.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "formats/raster/geotiff_file.h"
#include "formats/raster/picture_kinds.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/formats/raster/geotiff_fixtures.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

namespace fs = std::filesystem;
using geotiff_test::gaussKrugerRecord;
using geotiff_test::utmRecord;
using raster_test::PicturePtr;
// Radians in one degree: parameters are multiplied by it on the way into the Geod functions, and
// their results divided by it before they are compared with GDAL's degrees.
constexpr double kToolDegree = geotiff_test::kDegree;

// GDAL's corners of a file through the helper the fixtures are made with.
std::map<std::string, GeodGeoPoint> gdalCorners(const std::string& file) {
  const std::string helper = (kwtest::testDataDir() / "make" / "gdal_corners.py").string();
  // Errors of the helper are merged into its output, so readCorners sees them as lines too. The
  // corners come back keyed by names such as upperLeft, in degrees, although GeodGeoPoint holds
  // radians where the Geod functions fill it.
  std::istringstream lines(raster_test::commandOutput("/usr/bin/python3 " + kwtest::shellQuote(helper) + " " + kwtest::shellQuote(file) + " 2>&1"));
  return geotiff_test::readCorners(lines);
}

class GeoTiffTools : public ::testing::Test {
 protected:
  // A machine without the tools skips these tests instead of failing them. The skip returns from
  // here before any library is started or any folder made.
  void SetUp() override {
    // The shell returns the status of its last command, so what listgeo itself returns without
    // arguments does not count; only "command -v" decides whether it is there.
    if (std::system("gdalinfo --version > /dev/null 2>&1") != 0 || std::system("listgeo > /dev/null 2>&1 < /dev/null; "
                                                                               "command -v listgeo > /dev/null") != 0 ||
        std::system("/usr/bin/python3 -c 'import osgeo' > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "gdal-bin, geotiff-bin and python3-gdal are needed";
    }
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Geod_InitLibrary(), 1);
    m_started = true;
    // The process id keeps test processes that run at the same time out of each other's files.
    m_folder = fs::temp_directory_path() / ("geotiff_tools_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    // gtest calls TearDown after a skipped SetUp as well, and then there is nothing to delete or
    // release.
    if (!m_started) return;
    fs::remove_all(m_folder);
    // Released in the reverse order of their start.
    Geod_ReleaseLibrary();
    Tool_ReleaseLibrary();
  }
  std::string path(const std::string& name) const { return (m_folder / name).string(); }

  bool m_started = false;
  fs::path m_folder;
};

TEST_F(GeoTiffTools, GdalSeesOurCornersAndListgeoOurKeys) {
  // The case table keeps a pointer into this string in shiftFrom, so it has to outlive the loop
  // over the cases.
  const std::string unmapped = geotiff_test::unmappedDatum();
  ASSERT_FALSE(unmapped.empty());
  GeodProjection lambert;
  Geod_InitLambert(45 * kToolDegree, 10 * kToolDegree, 40 * kToolDegree, 50 * kToolDegree, 10 * kToolDegree, 25000, 0.4, "W84",
                   0, 0, &lambert);
  GeodProjection polyconic;
  Geod_InitPolyconic(45 * kToolDegree, 10 * kToolDegree, 10 * kToolDegree, 25000, 0.4, "W84", 0, 0, &polyconic);
  GeodProjection mercator;
  Geod_InitMercator(60 * kToolDegree, 25 * kToolDegree, 0, 25000, 10, "W84", 0, 0, &mercator);
  GeodProjection mercator60;
  // Differs from the record above only in the third argument, 60° instead of 0. That latitude must
  // show up as ProjNatOriginLatGeoKey in listgeo's output.
  Geod_InitMercator(60 * kToolDegree, 25 * kToolDegree, 60 * kToolDegree, 25000, 10, "W84", 0, 0, &mercator60);
  struct Case {
    const char* what;
    GeodProjection record;
    const char* keys;  // what listgeo must print
    const char* shiftFrom;  // a datum without EPSG code: corners go out on W84
    bool projected;         // a geographic file spans the box of the first and last corner
  };
  // UTM and Mercator records are expected as projected files. Gauss-Krüger, Lambert and polyconic
  // records are expected as geographic ones, whose corners are plain latitudes and longitudes.
  const Case cases[] = {
      {"UTM 33 north", utmRecord(1), "Projection = 16033", nullptr, true},
      {"UTM 33 south", utmRecord(0), "Projection = 16133", nullptr, true},
      {"Gauss-Krüger zone 7", gaussKrugerRecord("W84"), "ModelTypeGeographic", nullptr, false},
      {"Pulkovo", gaussKrugerRecord("PUK"), "GeogGeodeticDatumGeoKey (Short,1): Datum_Pulkovo_1942", nullptr, false},
      {"Lambert", lambert, "ModelTypeGeographic", nullptr, false},
      {"polyconic", polyconic, "ModelTypeGeographic", nullptr, false},
      {"Mercator", mercator, "CT_Mercator", nullptr, true},
      {"Mercator true at 60°", mercator60, "ProjNatOriginLatGeoKey: 60.000000", nullptr, true},
      {"no EPSG datum", gaussKrugerRecord(unmapped.c_str()), "GeographicTypeGeoKey (Short,1): GCS_WGS_84", unmapped.c_str(), false},
  };
  // Only the size matters here: it puts the corners at plane points 0 or 40 across and 0 or 24
  // down.
  PicturePtr picture(Pic_CreatePicture(40, 24, 8, nullptr, nullptr, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("written.tif");
    ASSERT_EQ(Pic_SaveGeoTiff(file.c_str(), picture.get(), &c.record), 1);
    const std::string listed = raster_test::commandOutput("listgeo " + kwtest::shellQuote(file) + " 2>&1");
    EXPECT_NE(listed.find(c.keys), std::string::npos) << listed;
    const auto gdal = gdalCorners(file);
    // A result short of corners ends the test here, because at(name) below would throw for a
    // missing one.
    ASSERT_EQ(gdal.size(), 4u);
    GeodDatumShift shift;
    if (c.shiftFrom) {
      // The Geod set-up reports success with 0, while the picture writer above reports it with 1.
      ASSERT_EQ(Geod_SetupDatumShift(c.shiftFrom, "W84", &shift), 0);
    }
    const std::pair<const char*, GeodXY> corners[] = {
        {"upperLeft", {0, 0}}, {"upperRight", {40, 0}}, {"lowerLeft", {0, 24}}, {"lowerRight", {40, 24}}};
    for (const auto& [name, plane] : corners) {
      // A geographic file is a box along the meridians and parallels, so only the two corners that
      // span it are points of our projection. The test keeps (0, 0) and (40, 24), as 24 * 40 / 24
      // = 40, and drops (40, 0) and (0, 24).
      if (!c.projected && plane.x != plane.y * 40 / 24) continue;
      GeodGeoPoint ours;
      Geod_PlaneToGeo(plane, &ours, c.record);
      // GDAL answers in the file's system, here W84, so our point must leave its own datum before
      // the two are compared.
      if (c.shiftFrom) Geod_DatumShiftPoint(ours, &ours, shift);
      // A millionth of a degree of latitude is about 11 cm on the ground.
      EXPECT_NEAR(ours.lat / kToolDegree, gdal.at(name).lat, 1e-6) << name;
      EXPECT_NEAR(ours.lon / kToolDegree, gdal.at(name).lon, 1e-6) << name;
    }
  }
}

TEST_F(GeoTiffTools, GdalReadsOurPixels) {
  // One picture with a palette and one with direct colours, since the two reach GDAL in different
  // forms.
  for (const char* name : {"bmp8.bmp", "bmp24.bmp"}) {
    SCOPED_TRACE(name);
    PicturePtr picture(Pic_LoadPicture(raster_test::fixture(name).c_str(), 0));
    ASSERT_TRUE(picture);
    // Bottom-up rows, as the document hands them over.
    PicturePtr bottomUp(Pic_CreatePicture(picture->width, picture->height, Pic_BitCount(picture.get()),
                                          Pic_ColourTable(picture.get()), nullptr, 0));
    for (int y = 0; y < picture->height; ++y) {
      // Row y takes row height - 1 - y: with three rows, 0 takes 2, 1 stays and 2 takes 0. The
      // casts come before the products so that the offsets are computed in size_t, not int.
      std::memcpy(bottomUp->pixels + static_cast<std::size_t>(y) * bottomUp->stride,
                  picture->pixels + static_cast<std::size_t>(picture->height - 1 - y) * picture->stride,
                  static_cast<std::size_t>(picture->stride));
    }
    const std::string file = path("pixels.tif");
    // Without a projection record only the pixels are under test.
    ASSERT_EQ(Pic_SaveGeoTiff(file.c_str(), bottomUp.get(), nullptr), 1);
    const std::string decoded = path("decoded.ppm");
    // GDAL expands the palette to colours; PNM is its plain RGB writer.
    const std::string expand = Pic_BitCount(picture.get()) == 8 ? "-expand rgb " : "";
    ASSERT_EQ(std::system(("gdal_translate -q -of PNM " + expand + kwtest::shellQuote(file) + " " +
                           kwtest::shellQuote(decoded) + " > /dev/null 2>&1")
                              .c_str()),
              0);
    const auto rgb = raster_test::readPpm(decoded);
    ASSERT_TRUE(rgb);
    ASSERT_EQ(rgb->width, picture->width);
    ASSERT_EQ(rgb->height, picture->height);
    // The comparison is with the upright picture, not with bottomUp, so it also proves that the
    // writer turns the rows over. Without the turn GDAL's picture would be upside down.
    EXPECT_EQ(raster_test::differingPixels(*rgb, picture.get()), 0);
  }
}

}  // namespace
