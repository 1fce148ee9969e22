// BSB/KAP charts: our decoding of GDAL-checked charts and our reference
// points against GDAL's GCPs, the header and row rules on small charts
// built here, and the georeference of charts drawn in each projection.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "formats/raster/kap_file.h"
#include "formats/raster/kap_georeference.h"
#include "formats/raster/picture_kinds.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

namespace fs = std::filesystem;
using raster_test::PicturePtr;
// Radians in one degree; the calibration's points are in radians and the numbers in the charts and
// GCP files in degrees.
constexpr double kKapTestDegree = std::numbers::pi / 180.0;

std::string kapFixture(const std::string& name) { return (kwtest::testDataDir() / "kap" / name).string(); }

// One run at a depth, as the writer of the fixtures codes it.
std::vector<std::uint8_t> kapRun(int colour, std::int64_t length, int depth) {
  // The first byte has one bit for "more follows", then the colour in depth bits; what is left, 3
  // bits at depth 4, holds the top of the length.
  const int bits = 7 - depth;
  // The length is stored less one. Colour 0 with length 1 would therefore code as a 0 byte, which
  // is the mark for the end of a row, so the charts here number their colours from 1.
  const std::int64_t count = length - 1;
  int groups = 0;
  while ((count >> (7 * groups)) >= (std::int64_t{1} << bits)) ++groups;
  // At depth 4, colour 1 and length 8 give 7, which fits 3 bits: one byte 0x0F. Colour 4 and
  // length 300 give 299, which needs one further group: 299 >> 7 = 2, so the first byte is 0x80 |
  // 4 << 3 | 2 = 0xA2.
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>((colour << bits) | (count >> (7 * groups)) | (groups ? 0x80 : 0))};
  // Groups follow from high to low, and each but the last has its top bit set. For 299 the only
  // one is 299 & 0x7F = 0x2B.
  for (int j = groups - 1; j >= 0; --j) out.push_back(static_cast<std::uint8_t>(((count >> (7 * j)) & 0x7F) | (j ? 0x80 : 0)));
  return out;
}

// A KAP file: header lines, 0x1A 0 depth, rows (number, runs, 0), the index.
std::vector<std::uint8_t> kapFile(const std::string& header, const std::vector<std::vector<std::uint8_t>>& rowRuns, int depth,
                                  bool withTextEnd = true) {
  std::vector<std::uint8_t> file(header.begin(), header.end());
  if (withTextEnd) file.push_back(0x1A);
  file.push_back(0);
  file.push_back(static_cast<std::uint8_t>(depth));
  std::vector<std::uint32_t> offsets;
  for (std::size_t row = 0; row < rowRuns.size(); ++row) {
    // Taken before the row number is added, because an index entry points at the number and not at
    // the first run.
    offsets.push_back(static_cast<std::uint32_t>(file.size()));
    // Row numbers count from 1 and take one byte here, which is enough for charts of a few rows.
    file.push_back(static_cast<std::uint8_t>(row + 1));
    file.insert(file.end(), rowRuns[row].begin(), rowRuns[row].end());
    file.push_back(0);
  }
  // The index starts where the rows end; its position has to be noted before the entries make the
  // file longer.
  const auto index = static_cast<std::uint32_t>(file.size());
  const auto bigEndian = [&](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  for (std::uint32_t offset : offsets) bigEndian(offset);
  // The last four bytes of the file say where the index starts. A reader goes from there to the
  // index and from its entries to the rows.
  bigEndian(index);
  return file;
}

// The entries all have the same colour, since the tests that use them look at the number of
// entries and at indices only.
std::string kapColours(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += "RGB/" + std::to_string(i) + ",10,20,30\r\n";
  return lines;
}

class Kap : public raster_test::RasterFilesTest {
 protected:
  Kap() : RasterFilesTest("kap") {}
};

TEST_F(Kap, ChartsDecodeToGdalsColours) {
  // Spelling out the first pair gives the list its element type; the plain braces after it could
  // not be deduced.
  for (const auto& [name, bits] : {std::pair{"mercator.kap", 8}, {"colours10.kap", 4}, {"colours2.kap", 1}}) {
    SCOPED_TRACE(name);
    PicturePtr picture(Pic_LoadPicture(kapFixture(name).c_str(), 0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pic_BitCount(picture.get()), bits);
    // 254 / 0.0254 = 10000 pixels per metre.
    EXPECT_EQ(Pic_HeaderField(picture.get(), PIC_HEADER_X_PELS), 10000u) << "254 dots per inch";
    const auto gdal = raster_test::readPpm(kapFixture(std::string(name) + ".ppm"));
    ASSERT_TRUE(gdal);
    ASSERT_EQ(picture->width, gdal->width);
    ASSERT_EQ(picture->height, gdal->height);
    EXPECT_EQ(raster_test::differingPixels(*gdal, picture.get()), 0);
  }
}

TEST_F(Kap, ReferencePointsAreGdalsGcps) {
  for (const char* name : {"mercator.kap", "utm.kap", "stereographic.kap", "geographic.kap"}) {
    SCOPED_TRACE(name);
    KapCalibration calibration;
    ASSERT_EQ(Pic_ReadKapCalibration(kapFixture(name).c_str(), &calibration), 0);
    std::ifstream gcps(kapFixture(std::string(name) + ".gcps"));
    std::size_t i = 0;
    // Each line has the longitude before the latitude. The loop ends when a read fails, so a
    // missing file gives no points at all and is caught by the counts below.
    for (double pixel, line, lon, lat; gcps >> pixel >> line >> lon >> lat; ++i) {
      // Keeps a list longer than ours from reading past the end of the calibration's points.
      ASSERT_LT(i, calibration.geoPoints.size());
      EXPECT_EQ(calibration.pixelPoints[i].x, pixel);
      EXPECT_EQ(calibration.pixelPoints[i].y, line);
      // Read in double precision: single precision would be metres off.
      EXPECT_NEAR(calibration.geoPoints[i].lat / kKapTestDegree, lat, 1e-9);
      EXPECT_NEAR(calibration.geoPoints[i].lon / kKapTestDegree, lon, 1e-9);
    }
    // The first count shows that we have no points GDAL lacks, the second that the comparison was
    // not an empty one.
    EXPECT_EQ(i, calibration.geoPoints.size());
    EXPECT_EQ(i, 7u);
  }
}

// Takes the charts the whole way: the record comes from the georeference, the points are read
// again separately, and the record must project each point to within one pixel of the place the
// chart gives for it.
TEST_F(Kap, EveryReferencePointLandsOnItsPixel) {
  struct Case {
    const char* file;
    std::uint32_t code;
  };
  const Case cases[] = {{"mercator.kap", kGeodCodeRm},    {"utm.kap", kGeodCodeMU},       {"tm_utm.kap", kGeodCodeMU},
                        {"gauss_kruger.kap", kGeodCodeSg}, {"lambert.kap", kGeodCodeBl},    {"polyconic.kap", kGeodCodeCp},
                        {"stereographic.kap", kGeodCodeTs}, {"geographic.kap", kGeodCodeSd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GeodProjection record;
    ASSERT_EQ(Pic_GeoreferenceKap(kapFixture(c.file).c_str(), &record), 0);
    EXPECT_EQ(record.code, c.code);
    KapCalibration calibration;
    ASSERT_EQ(Pic_ReadKapCalibration(kapFixture(c.file).c_str(), &calibration), 0);
    for (std::size_t i = 0; i < calibration.geoPoints.size(); ++i) {
      GeodXY plane;
      // The plane of the record is the picture itself, so the result can be compared with pixel
      // positions directly.
      ASSERT_EQ(Geod_GeoToPlane(calibration.geoPoints[i], &plane, record), 0);
      EXPECT_NEAR(plane.x, calibration.pixelPoints[i].x, 1.0) << "point " << i;
      EXPECT_NEAR(plane.y, calibration.pixelPoints[i].y, 1.0) << "point " << i;
    }
  }
}

// The depth of the picture follows from the number of colours and not from the IFM line: 2 colours
// give 1 bit, 3 and 16 give 4 bits, 17 and 20 give 8 bits, the 20 under IFM/4.
TEST_F(Kap, HeaderRules) {
  struct Case {
    const char* what;
    std::string header;
    int width;
    int height;
    int colours;
    int bits;  // of the picture; 0: no picture
  };
  const Case cases[] = {
      {"two numbers", "BSB/RA=100,200\r\n" + kapColours(20) + "IFM/4\r\n", 100, 200, 20, 8},
      {"four numbers", "BSB/NA=X,RA=0,0,100,200,DU=254\r\n" + kapColours(3) + "IFM/4\r\n", 100, 200, 3, 4},
      {"indices 0 and 256 ignored", "BSB/RA=8,2\r\nRGB/0,1,1,1\r\nRGB/256,1,1,1\r\n" + kapColours(2) + "IFM/4\r\n", 8, 2, 2, 1},
      {"16 colours", "BSB/RA=8,2\r\n" + kapColours(16) + "IFM/4\r\n", 8, 2, 16, 4},
      {"17 colours", "BSB/RA=8,2\r\n" + kapColours(17) + "IFM/5\r\n", 8, 2, 17, 8},
      {"no colours", "BSB/RA=8,2\r\nIFM/4\r\n", 8, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two rows of 8 pixels go into every chart, also into those whose header claims 100 by 200. A
    // picture is expected there all the same, because rows that cannot be read do not stop the
    // loading.
    const std::vector<std::vector<std::uint8_t>> rows(2, kapRun(1, 8, 4));
    const std::string path = write("header.kap", kapFile(c.header, rows, 4));
    KapHeader header;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Pic_KapOpenHeader(path.c_str(), &header), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.colourCount, c.colours);
    // Closed before the same file is loaded again as a picture.
    Pic_KapClose(&header);
    ::testing::internal::CaptureStderr();
    PicturePtr picture(Pic_LoadKapFile(path.c_str()));
    ::testing::internal::GetCapturedStderr();
    // A missing picture counts as 0 bits, which is how the chart without colours is expected to
    // fail although its header opens.
    EXPECT_EQ(picture ? Pic_BitCount(picture.get()) : 0, c.bits);
  }
}

// Errors in RA= or DU= stop the opening, while a depth that differs from the IFM line is only a
// warning and the chart still opens.
TEST_F(Kap, HeaderFailuresAndWarnings) {
  const std::vector<std::vector<std::uint8_t>> rows(2, kapRun(1, 8, 4));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    int opened;
    const char* printed;
  };
  const Case cases[] = {
      {"no RA=", kapFile("BSB/NA=X\r\n" + kapColours(2) + "IFM/4\r\n", rows, 4), 0, "Error: Could not read RA=-1,-1\n"},
      {"bad RA=", kapFile("BSB/RA=x\r\n", rows, 4), 0, "failed to read width,height from RA=\n"},
      {"bad DU=", kapFile("BSB/RA=8,2,DU=?\r\n", rows, 4), 0, "failed to read xresolution\n"},
      {"depth differs", kapFile("BSB/RA=8,2\r\n" + kapColours(2) + "IFM/4\r\n", rows, 3), 1,
       "Warning: depth from IFM tag (4) != depth from bitstream (3)\n"},
      {"no text end: no image follows", kapFile("BSB/RA=8,2\r\n" + kapColours(2) + "IFM/4\r\n", rows, 4, false), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write("failing.kap", c.file);
    KapHeader header;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Pic_KapOpenHeader(path.c_str(), &header), c.opened);
    // The whole output is compared, so further lines would fail too; the chart without a text end
    // must print nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    // Also called when the opening failed, so closing has to cope with the header such a failure
    // leaves behind.
    Pic_KapClose(&header);
  }
}

TEST_F(Kap, RowsArePaddedCutOrRefused) {
  const std::string header = "BSB/RA=100,4\r\n" + kapColours(5) + "IFM/4\r\n";
  // Joins the runs of one row, given as colour and length, all coded at depth 4.
  auto runs = [](std::initializer_list<std::pair<int, int>> list) {
    std::vector<std::uint8_t> out;
    for (const auto& [colour, length] : list) {
      const auto run = kapRun(colour, length, 4);
      out.insert(out.end(), run.begin(), run.end());
    }
    return out;
  };
  const std::vector<std::vector<std::uint8_t>> rows = {
      runs({{2, 50}, {3, 45}}),  // 95 pixels: padded with colour 3
      runs({{2, 90}}),           // 90 pixels: refused
      runs({{4, 300}}),          // a run past the width: cut
      runs({{5, 100}}),
  };
  const std::string path = write("rows.kap", kapFile(header, rows, 4));
  KapHeader kap;
  ASSERT_EQ(Pic_KapOpenHeader(path.c_str(), &kap), 1);
  // Nine bytes more than the width, filled with a value that no pixel here has, so that writes
  // past the row can be seen.
  std::vector<std::uint8_t> buffer(100 + 9, 0xEE);
  ASSERT_EQ(Pic_KapSeekRow(&kap, 0), 1);
  ASSERT_EQ(Pic_KapReadRow(&kap, buffer.data()), 1);
  // Pixels are the chart's colour number less one: colour 2 fills 0 to 49 as 1, colour 3 fills 50
  // to 94 as 2, and the last five pixels are the padding.
  EXPECT_EQ(buffer[49], 1);
  EXPECT_EQ(buffer[50], 2);
  EXPECT_EQ(buffer[99], 2) << "padded with the last run's colour";
  ASSERT_EQ(Pic_KapSeekRow(&kap, 1), 1);
  ::testing::internal::CaptureStderr();
  // Ten missing pixels are too many, where five were padded above. The message counts rows from 1,
  // while the seek counts from 0.
  EXPECT_EQ(Pic_KapReadRow(&kap, buffer.data()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: Short row for row 2 written=90 width=100\n");
  ASSERT_EQ(Pic_KapSeekRow(&kap, 2), 1);
  // Filled afresh, so the pixels checked next can only come from this read.
  buffer.assign(buffer.size(), 0xEE);
  ASSERT_EQ(Pic_KapReadRow(&kap, buffer.data()), 1);
  // The single run of 300 is cut at 100, so pixel 99 still has colour 4, stored as 3.
  EXPECT_EQ(buffer[99], 3);
  EXPECT_EQ(buffer[100], 0xEE) << "nothing past the width";
  EXPECT_EQ(Pic_KapSeekRow(&kap, 1000), 0) << "no index entry";
  Pic_KapClose(&kap);

  // The refused row keeps the picture's row as it was (zero), the others are read.
  ::testing::internal::CaptureStderr();
  PicturePtr picture(Pic_LoadKapFile(path.c_str()));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(picture);
  // The loader applies the same rules: this is the padded end of the first row, and the last row
  // is still read although the second was refused.
  EXPECT_EQ(Pic_GetPixel(picture.get(), 99, 0), 2u);
  EXPECT_EQ(Pic_GetPixel(picture.get(), 0, 1), 0u);
  EXPECT_EQ(Pic_GetPixel(picture.get(), 99, 3), 4u);
}

TEST_F(Kap, DamagedRowsAndIndexAreRefused) {
  const std::string header = "BSB/RA=8,3\r\n" + kapColours(2) + "IFM/4\r\n";
  std::vector<std::uint8_t> file = kapFile(header, {kapRun(1, 8, 4), kapRun(2, 8, 4), kapRun(1, 8, 4)}, 4);
  // The second index entry points past the file; the index offset itself
  // points past it in a copy.
  const std::size_t index = file.size() - 4 - 3 * 4;
  // The high byte comes first, so this makes the second entry at least 0x7F000000, far past the
  // end of the file. The entries beside it stay as they were.
  file[index + 4] = 0x7F;
  std::vector<std::uint8_t> noIndex = file;
  // The high byte of the index position. With it no row can be found, not even the first, whose
  // own entry is still right.
  noIndex[noIndex.size() - 4] = 0x7F;
  KapHeader kap;
  ASSERT_EQ(Pic_KapOpenHeader(write("index.kap", file).c_str(), &kap), 1);
  EXPECT_EQ(Pic_KapSeekRow(&kap, 0), 1);
  EXPECT_EQ(Pic_KapSeekRow(&kap, 1), 0);
  Pic_KapClose(&kap);
  // Opening succeeds in spite of the damage; the index shows its faults only when a row is sought.
  ASSERT_EQ(Pic_KapOpenHeader(write("noindex.kap", noIndex).c_str(), &kap), 1);
  EXPECT_EQ(Pic_KapSeekRow(&kap, 0), 0);
  Pic_KapClose(&kap);
  // A row cut off by the end of the file.
  std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.size() + 5));
  // After the header text come 0x1A, 0 and the depth, then the row number and the single byte 0x0F
  // of its run. The end mark of the row is missing, and so is the index.
  ASSERT_EQ(Pic_KapOpenHeader(write("cut.kap", cut).c_str(), &kap), 1);
  // Set by hand to the first row, just after the depth byte, because the index that a seek would
  // need has been cut off.
  kap.position = header.size() + 3;
  std::vector<std::uint8_t> buffer(8 + 9);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Pic_KapReadRow(&kap, buffer.data()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: EOF reading row 1\n");
  Pic_KapClose(&kap);
}

TEST_F(Kap, CalibrationRules) {
  const std::string colours = kapColours(2) + "IFM/4\r\n";
  const std::vector<std::vector<std::uint8_t>> rows(2, kapRun(1, 8, 4));
  // No "DU=": the picture's 96 dots per inch, not 0.
  KapCalibration calibration;
  ASSERT_EQ(Pic_ReadKapCalibration(write("nodu.kap", kapFile("BSB/RA=8,2\r\n" + colours, rows, 4)).c_str(), &calibration), 0);
  EXPECT_EQ(calibration.resolution, 96.0);
  PicturePtr picture(Pic_LoadKapFile(write("nodu.kap", kapFile("BSB/RA=8,2\r\n" + colours, rows, 4)).c_str()));
  ASSERT_TRUE(picture);
  // 96 / 0.0254 = 3779.5, rounded to 3780, so picture and calibration assume the same resolution.
  EXPECT_EQ(Pic_HeaderField(picture.get(), PIC_HEADER_X_PELS), 3780u);
  // No "REF/" lines: nothing to georeference.
  GeodProjection record;
  // The result 1 tells a chart without reference points from success, which is 0.
  EXPECT_EQ(Pic_GeoreferenceKap(write("noref.kap", kapFile("BSB/RA=8,2,DU=254\r\n" + colours, rows, 4)).c_str(), &record), 1);
  // Blocks, continuation lines and the derived parameters.
  const std::string header = "BSB/RA=8,2,DU=200\r\n"
                             "KNP/SC=25000,GD=NAD27,PR=TRANSVERSE MERCATOR\r\n"
                             "    PP=-75.0\r\n"
                             "ARC/P3=0.9996,ZO=-17.5\r\n"
                             "    P4=2000000,P5=3000000\r\n"
                             "KNQ/P3=1,P4=4,P5=5,P6=6\r\n"
                             "CED/SE=1\r\n"
                             "    P6=99\r\n"
                             "REF/1,0,0,50.5,-75.25\r\n" +
                             colours;
  ASSERT_EQ(Pic_ReadKapCalibration(write("blocks.kap", kapFile(header, rows, 4)).c_str(), &calibration), 0);
  EXPECT_EQ(calibration.resolution, 200.0);
  EXPECT_EQ(calibration.scale, 25000.0);
  // PP= stands on an indented line, which continues the KNP/ block above it.
  EXPECT_EQ(calibration.projectionParameter, -75.0);
  EXPECT_EQ(calibration.zone, -18) << "half away from zero";
  EXPECT_EQ(calibration.param1, 0.9996) << "ARC P3 as it is for TRANSVERSE MERCATOR";
  // ARC has P4=2000000 and P5=3000000, and these two are divided by a million. They also win over
  // the P4=4 and P5=5 of KNQ.
  EXPECT_EQ(calibration.param2, 2.0);
  EXPECT_EQ(calibration.param3, 3.0);
  EXPECT_EQ(calibration.param4, 6.0) << "KNQ P6 where ARC has none; another block's P6 is not read";
  // The scale factor and the name are needed together: the name alone would not say which kind of
  // transverse Mercator this is.
  EXPECT_EQ(Pic_KapProjectionKind(calibration.param1, calibration.projectionName.c_str()), kGeodCodeMU);
  char datum[6] = "";
  // The result is the number of the datum, and its three-letter code goes into the buffer.
  EXPECT_EQ(Pic_KapDatumCode(calibration.datumName.c_str(), datum), 2);
  EXPECT_STREQ(datum, "NAS");
  ASSERT_EQ(calibration.geoPoints.size(), 1u);
  // Read as latitude, then longitude, after the pixel position. The comparison is exact, so the
  // conversion to radians must not lose digits on the way.
  EXPECT_EQ(calibration.geoPoints[0].lat, 50.5 * kKapTestDegree);
  EXPECT_EQ(calibration.geoPoints[0].lon, -75.25 * kKapTestDegree);
}

TEST_F(Kap, NamesAndKinds) {
  // Upper and lower case do not matter. For a transverse Mercator the first parameter decides: 1.0
  // and 0.9996 give different kinds, and 0.9995 or no value gives 0, no supported kind. The name
  // with UTM in it needs no parameter.
  const std::tuple<double, const char*, std::uint32_t> kinds[] = {
      {PIC_KAP_ABSENT, "mercator", kGeodCodeRm},
      {1.0, "TRANSVERSE MERCATOR", kGeodCodeSg},
      {0.9996, "Transverse Mercator", kGeodCodeMU},
      {0.9995, "TRANSVERSE MERCATOR", 0},
      {PIC_KAP_ABSENT, "TRANSVERSE MERCATOR", 0},
      {PIC_KAP_ABSENT, "UNIVERSAL TRANSVERSE MERCATOR (UTM)", kGeodCodeMU},
      {PIC_KAP_ABSENT, "POLYCONIC", kGeodCodeCp},
      {PIC_KAP_ABSENT, "LAMBERT CONFORMAL CONIC", kGeodCodeBl},
      {PIC_KAP_ABSENT, "STEREOGRAPHIC", kGeodCodeTs},
      {PIC_KAP_ABSENT, "GNOMONIC", 0},
  };
  for (const auto& [param1, name, code] : kinds) EXPECT_EQ(Pic_KapProjectionKind(param1, name), code) << name;
  char code[6] = "";
  EXPECT_EQ(Pic_KapDatumCode("european_1950", code), 6);
  EXPECT_STREQ(code, "EUR");
  // An unknown name is reported as -1, since the numbers of known datums are not negative in the
  // cases here.
  EXPECT_EQ(Pic_KapDatumCode("WGS84", code), -1);
}

TEST_F(Kap, ACorrectionFactorNearOneIsOne) {
  // The UTM chart drawn at 1.0005 times its pixel size: the measured factor
  // is 1.0005 and is used as 1, so the record keeps the header's resolution.
  KapCalibration calibration;
  ASSERT_EQ(Pic_ReadKapCalibration(kapFixture("utm.kap").c_str(), &calibration), 0);
  // Stretches only the pixel positions; the geographic points stay, so the chart seems drawn
  // slightly too large for its stated resolution.
  for (GeodXY& pixel : calibration.pixelPoints) pixel = {pixel.x * 1.0005, pixel.y * 1.0005};
  GeodProjection scratch;
  GeodGeoPoint corner1;
  GeodGeoPoint corner2;
  double factor = 0;
  // This first call measures: the factor comes back through the last argument, and the record in
  // scratch is not looked at.
  ASSERT_EQ(Pic_KapGeoreference(&corner1, &corner2, calibration, &scratch, true, &factor), 0);
  EXPECT_NEAR(factor, 1.0005, 1e-6);
  GeodProjection snapped;
  double one = 1.0;
  // The second call takes the factor as given, here exactly 1, and builds the record from the same
  // stretched points.
  ASSERT_EQ(Pic_KapGeoreference(&corner1, &corner2, calibration, &snapped, false, &one), 0);
  GeodProjection fromFile;
  ASSERT_EQ(Pic_GeoreferenceKap(kapFixture("utm.kap").c_str(), &fromFile), 0);
  // The stretch must leave no trace in the scale: it equals that of the untouched chart, 254 dots
  // per inch or 10 pixels per millimetre.
  EXPECT_EQ(snapped.unitsPerMm, fromFile.unitsPerMm);
  EXPECT_EQ(snapped.unitsPerMm, 254 / 25.4);
}

}  // namespace
