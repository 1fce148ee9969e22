// OziExplorer calibration files: the header and point lines read, the
// image found beside the ".map" file under the nested message prefix, and
// the geographic record spanning the calibration points.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "formats/raster/bmp_file.h"
#include "formats/raster/ozi_map.h"
#include "formats/raster/picture_kinds.h"
#include "formats/raster/picture_messages.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

namespace fs = std::filesystem;
using raster_test::PicturePtr;
// Radians per degree: the map text gives degrees while the points and the projection record hold
// radians, so expected values are multiplied by this.
constexpr double kOziTestDegree = std::numbers::pi / 180.0;

class OziMap : public raster_test::RasterFilesTest {
 protected:
  OziMap() : RasterFilesTest("ozi") {}
  // The base class goes first, since path() needs the folder it creates. A failed assertion here
  // keeps the test body from running.
  void SetUp() override {
    RasterFilesTest::SetUp();
    PicturePtr picture(Pic_CreatePicture(100, 80, 8, nullptr, nullptr, 0));
    Pic_SetHeaderField(picture.get(), PIC_HEADER_X_PELS, 3780);
    Pic_SetHeaderField(picture.get(), PIC_HEADER_Y_PELS, 3780);
    ASSERT_EQ(Pic_SaveBmpFile(path("sheet.bmp").c_str(), picture.get(), 0), 1);
  }
  // Binary mode keeps the "\r\n" line ends exactly as written. The temporary stream closes at the
  // end of its statement, so the file is complete before the path is returned.
  std::string writeMap(const std::string& text, const std::string& name = "sheet.map") const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }

};

// Pixel corners run to 99 and 79, the last column and row of the 100 × 80 sheet. MMPLL lines put
// the longitude before the latitude: 10 to 10.5 east, 60 down to 59.8 north.
const std::string kOziPoints =
    "MMPXY,1,0,0\r\nMMPXY,2,99,0\r\nMMPXY,3,99,79\r\nMMPXY,4,0,79\r\n"
    "MMPLL,1,  10.000000,  60.000000\r\nMMPLL,2,  10.500000,  60.000000\r\n"
    "MMPLL,3,  10.500000,  59.800000\r\nMMPLL,4,  10.000000,  59.800000\r\n";

TEST_F(OziMap, PointLinesByNumber) {
  const std::string file = writeMap(
      "oziexplorer map data file version 2.2\r\ntitle\r\nC:\\Maps\\sheet.bmp\r\n"
      "MMPXY,2,5,6\r\nmmpll,2, 11.5, -20.25\r\nMMPXY,0,1,1\r\nMMPXY,-3,1,1\r\nMMPLL,7, 10, 95\r\nMMPLL,8, 190, 10\r\n"
      "MMPXY,9,1,2,3\r\nPoint01,xy, 1, 2\r\nMMPXY,7,3,4\r\n");
  char name[PIC_OZI_NAME_CHARS] = "";
  OziPoints points;
  ASSERT_EQ(Pic_ReadOziMap(name, &points, file.c_str()), 1);
  EXPECT_STREQ(name, "C:\\Maps\\sheet.bmp");
  // A pixel line and a position line meet in one entry through their number. Numbers 0 and -3
  // leave no entry, nor does 9 with its extra field or the "Point01" line, so 2, 7 and 8 remain.
  ASSERT_EQ(points.numbers, (std::vector<std::int32_t>{2, 7, 8}));
  EXPECT_EQ(points.points[0].x, 5);
  EXPECT_EQ(points.points[0].y, 6);
  EXPECT_DOUBLE_EQ(points.points[0].lat, -20.25 * kOziTestDegree);
  EXPECT_DOUBLE_EQ(points.points[0].lon, 11.5 * kOziTestDegree);
  EXPECT_EQ(points.points[1].lat, PIC_OZI_ABSENT) << "latitude 95 leaves no position";
  // The pixel of point 7 comes from a later line than its refused position, so an entry without a
  // position must stay open for more data.
  EXPECT_EQ(points.points[1].x, 3);
  EXPECT_EQ(points.points[2].lon, PIC_OZI_ABSENT) << "longitude 190 leaves no position";

  // Another first line: read, without name or points.
  const std::string other = writeMap("Some Other Format\r\ntitle\r\nsheet.bmp\r\n" + kOziPoints, "other.map");
  // Emptied because the buffer still holds the name from the first read, which would hide whether
  // this read wrote one.
  name[0] = '\0';
  OziPoints none;
  EXPECT_EQ(Pic_ReadOziMap(name, &none, other.c_str()), 1);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(none.points.empty());
  raster_test::MessageRecorder messages;
  Pic_SetShowMessages(1);
  // The result separates a file that cannot be read (0) from one that is read but has another
  // first line (1).
  EXPECT_EQ(Pic_ReadOziMap(nullptr, nullptr, path("missing.map").c_str()), 0);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Error reading file"});
}

TEST_F(OziMap, SplitAndStrip) {
  std::vector<std::string> pieces;
  // Empty pieces count, between two commas as well as after the last one: three commas give four
  // pieces.
  EXPECT_EQ(Pic_SplitText("a,,b,", ',', &pieces), 4u);
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b", ""}));
  std::string line = "text\r\n";
  Pic_StripLineEnd(&line);
  EXPECT_EQ(line, "text\r") << "one character only";
  // The folder comes from the map file and only the file name from the reference. Both kinds of
  // slash end a folder, even mixed in one path, and a map path without a folder gives the bare
  // name.
  EXPECT_EQ(Pic_ReferencedRasterPath("D:\\Data\\sheet.map", "C:\\Maps\\sheet.bmp"), "D:\\Data\\sheet.bmp");
  EXPECT_EQ(Pic_ReferencedRasterPath("/data/sheet.map", "C:\\Maps/sub\\sheet.bmp"), "/data/sheet.bmp");
  EXPECT_EQ(Pic_ReferencedRasterPath("sheet.map", "sheet.bmp"), "sheet.bmp");
}

TEST_F(OziMap, TheImageIsFoundBesideTheMapFile) {
  const std::string file = writeMap("OziExplorer Map Data File Version 2.2\r\ntitle\r\nC:\\Maps\\sheet.bmp\r\n" + kOziPoints);
  // The stored folder C:\Maps plays no part: the sheet.bmp that SetUp saved beside the map is
  // loaded, hence the width of 100.
  PicturePtr picture(Pic_LoadPicture(file.c_str(), 0));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 100);

  raster_test::MessageRecorder messages;
  Pic_SetErrorPrefix("kept: ");
  // A map that names another ".map" is refused, whatever the case of the extension. The message
  // carries the caller's prefix, not the one for a referenced raster, so no nested load has begun.
  const std::string another = writeMap("OziExplorer Map Data File Version 2.2\r\ntitle\r\nsheet.MAP\r\n", "loop.map");
  EXPECT_FALSE(PicturePtr(Pic_LoadPicture(another.c_str(), 1)));
  const std::string absent = writeMap("OziExplorer Map Data File Version 2.2\r\ntitle\r\nD:\\x\\gone.bmp\r\n", "gone.map");
  EXPECT_FALSE(PicturePtr(Pic_LoadPicture(absent.c_str(), 1)));
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0], "kept: Error reading file");
  EXPECT_EQ(messages.texts[1], "Error loading referenced raster 'gone.bmp': Error reading file");
  EXPECT_STREQ(Pic_GetErrorPrefix(), "kept: ") << "the prefix is put back";
  // The prefix belongs to the module and outlives the test, so it is cleared for the next one.
  Pic_SetErrorPrefix("");
}

TEST_F(OziMap, GeoreferenceSpansThePoints) {
  // A stray pixel line (point 5 without a position) stays out of the box.
  const std::string file =
      writeMap("OziExplorer Map Data File Version 2.2\r\ntitle\r\nsheet.bmp\r\n" + kOziPoints + "MMPXY,5,50,40\r\n");
  GeodProjection record;
  ASSERT_EQ(Pic_GeoreferenceOzi(file.c_str(), &record), 0);
  EXPECT_EQ(record.code, kGeodCodeSd);
  // The south-east point was given at pixel 99, 79, yet its position must map to 100, 80: the box
  // of positions is spread over the full width and height of the image.
  const std::pair<GeodGeoPoint, GeodXY> corners[] = {{{60, 10}, {0, 0}}, {{59.8, 10.5}, {100, 80}}};
  for (const auto& [geo, pixel] : corners) {
    GeodXY plane;
    ASSERT_EQ(Geod_GeoToPlane({geo.lat * kOziTestDegree, geo.lon * kOziTestDegree}, &plane, record), 0);
    EXPECT_NEAR(plane.x, pixel.x, 1e-6);
    EXPECT_NEAR(plane.y, pixel.y, 1e-6);
  }
  EXPECT_EQ(record.geoBounds[0], 60 * kOziTestDegree);
  EXPECT_EQ(record.geoBounds[3], 10.5 * kOziTestDegree);

  const std::string noImage = writeMap("OziExplorer Map Data File Version 2.2\r\ntitle\r\ngone.bmp\r\n" + kOziPoints, "x.map");
  // Result 2 means the positions were there but the image was not; 1 covers a map without any
  // position and a map that cannot be read.
  EXPECT_EQ(Pic_GeoreferenceOzi(noImage.c_str(), &record), 2);
  const std::string noPoints = writeMap("OziExplorer Map Data File Version 2.2\r\ntitle\r\nsheet.bmp\r\nMMPXY,1,0,0\r\n", "y.map");
  EXPECT_EQ(Pic_GeoreferenceOzi(noPoints.c_str(), &record), 1);
  EXPECT_EQ(Pic_GeoreferenceOzi(path("missing.map").c_str(), &record), 1);
}

}  // namespace
