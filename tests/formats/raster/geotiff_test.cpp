// GeoTIFF pictures and their georeferencing: files made by GDAL read into
// records with GDAL's corners, the codes of damaged files, the keys we
// write, our own files round-tripping their record, display sizes, and
// pictures surviving a save and a load.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <geotiffio.h>
#include <xtiffio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "chart/model/detail/element_rows.h"
#include "formats/raster/geotiff_file.h"
#include "formats/raster/geotiff_georeference.h"
#include "formats/raster/geotiff_tables.h"
#include "formats/raster/picture_kinds.h"
#include "formats/raster/tiff_stream.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/tool/tool_library.h"
#include "tests/formats/raster/geotiff_fixtures.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

namespace fs = std::filesystem;
using geotiff_test::gaussKrugerRecord;
using geotiff_test::utmRecord;
using raster_test::PicturePtr;
// Checks GeoTIFF reading and writing from both ends. Fixture files are turned into projection
// records whose corners must match those GDAL reported, and pictures saved here are reopened
// through libtiff and libgeotiff to look at the tags themselves. Small TIFFs built in memory cover
// resolutions, short tie points and false sizes. Record planes count pixels from the upper left
// with y running down, and angles inside records are radians while the corner files, tie points
// and comparisons use degrees.
constexpr double kTiffDegree = geotiff_test::kDegree;

std::string geotiffFixture(const std::string& name) { return (kwtest::testDataDir() / "geotiff" / name).string(); }

// "<corner> <latitude> <longitude>" lines of a fixture's corners file.
std::map<std::string, GeodGeoPoint> fixtureCorners(const std::string& name) {
  // A file that cannot be opened gives an empty map and no error, so callers have to check what
  // they got.
  std::ifstream in(geotiffFixture(name + ".corners"));
  return geotiff_test::readCorners(in);
}

// Takes a pixel position through the record's inverse projection and turns the radians into
// degrees, the unit of GDAL's corners and of geographic tie points.
GeodGeoPoint cornerDegrees(const GeodProjection& record, double x, double y) {
  GeodGeoPoint geo;
  Geod_PlaneToGeo({x, y}, &geo, record);
  return {geo.lat / kTiffDegree, geo.lon / kTiffDegree};
}

// The scratch folder, m_folder and path() used by the tests below come from the base class.
class GeoTiff : public raster_test::RasterFilesTest {
 protected:
  GeoTiff() : RasterFilesTest("geotiff") {}
};

TEST_F(GeoTiff, GdalFilesReadIntoRecordsWithGdalsCorners) {
  struct Case {
    const char* file;
    const char* datum;
    std::uint32_t code;
  };
  // NAD27 keeps a datum of its own, NAS, while ETRS89 is expected on W84. The corners are then
  // compared without any allowance for a datum change.
  const Case cases[] = {{"utm33n.tif", "W84", kGeodCodeMU}, {"utm33s.tif", "W84", kGeodCodeMU},
                        {"geographic.tif", "W84", kGeodCodeSd}, {"mercator.tif", "W84", kGeodCodeRm},
                        {"nad27.tif", "NAS", kGeodCodeMU},     {"etrs89.tif", "W84", kGeodCodeSd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GeodProjection record;
    ASSERT_EQ(Pic_GeoreferenceGeoTiffFile(geotiffFixture(c.file).c_str(), &record), 0);
    EXPECT_EQ(record.code, c.code);
    EXPECT_EQ(geodDatumText(record), c.datum);
    const auto gdal = fixtureCorners(c.file);
    // Stops here when the corners file is missing or short, before at() throws on a name that is
    // not in the map.
    ASSERT_EQ(gdal.size(), 4u);
    // The outer edges of a 40 × 24 picture: the lower right is (40, 24), one past the last pixel's
    // index.
    const std::pair<const char*, GeodXY> corners[] = {
        {"upperLeft", {0, 0}}, {"upperRight", {40, 0}}, {"lowerLeft", {0, 24}}, {"lowerRight", {40, 24}}};
    for (const auto& [name, plane] : corners) {
      const GeodGeoPoint ours = cornerDegrees(record, plane.x, plane.y);
      EXPECT_NEAR(ours.lat, gdal.at(name).lat, 1e-6) << name;
      EXPECT_NEAR(ours.lon, gdal.at(name).lon, 1e-6) << name;
    }
  }
}

TEST_F(GeoTiff, GradsFromAnotherPrimeMeridianBecomeDegreesFromGreenwich) {
  GeodProjection record;
  ASSERT_EQ(Pic_GeoreferenceGeoTiffFile(geotiffFixture("paris_grads.tif").c_str(), &record), 0);
  EXPECT_EQ(geodDatumText(record), "W84") << "an unmapped EPSG datum";
  // A grad is 0.9 of a degree, so 2.5969213 grads is about 2.33723°. The file's longitudes count
  // from there: 2.0 grads is 1.8° east of Paris and about 4.13723° east of Greenwich.
  const double paris = 2.5969213 * 0.9;  // the Paris meridian, in degrees east of Greenwich
  // Latitude and longitude in grads at two opposite corners; 0.24 grads over 24 rows and 0.4 over
  // 40 columns make 0.01 grads a pixel.
  const std::tuple<GeodXY, double, double> corners[] = {{{0, 0}, 54.0, 2.0}, {{40, 24}, 53.76, 2.4}};
  for (const auto& [plane, latGrads, lonGrads] : corners) {
    const GeodGeoPoint ours = cornerDegrees(record, plane.x, plane.y);
    EXPECT_NEAR(ours.lat, latGrads * 0.9, 1e-6);
    EXPECT_NEAR(ours.lon, paris + lonGrads * 0.9, 1e-6);
  }
}

TEST_F(GeoTiff, PixelIsPointFilesSpanTheCentresOfTheOuterPixels) {
  GeodProjection record;
  ASSERT_EQ(Pic_GeoreferenceGeoTiffFile(geotiffFixture("point.tif").c_str(), &record), 0);
  const auto gdal = fixtureCorners("point.tif");
  // GDAL's corners are the outer edges; ours run from the first pixel's
  // centre to the last one's, over width − 1 and height − 1 pixels.
  const auto centre = [&](double across, double down) {
    // Interpolates linearly along the top and left edges, so three corners are enough and the
    // lower right one is not needed.
    const GeodGeoPoint& ul = gdal.at("upperLeft");
    const GeodGeoPoint& ur = gdal.at("upperRight");
    const GeodGeoPoint& ll = gdal.at("lowerLeft");
    return GeodGeoPoint{ul.lat + (ur.lat - ul.lat) * across + (ll.lat - ul.lat) * down,
                        ul.lon + (ur.lon - ul.lon) * across + (ll.lon - ul.lon) * down};
  };
  // Plane (0, 0) is the centre of the first pixel, half a pixel in from the edge: 0.5 / 40 of the
  // width and 0.5 / 24 of the height. The last pixel, index (39, 23), has its centre at 39.5 / 40
  // and 23.5 / 24.
  for (const auto& [plane, want] : {std::pair{GeodXY{0, 0}, centre(0.5 / 40, 0.5 / 24)},
                                    std::pair{GeodXY{39, 23}, centre(39.5 / 40, 23.5 / 24)}}) {
    const GeodGeoPoint ours = cornerDegrees(record, plane.x, plane.y);
    EXPECT_NEAR(ours.lat, want.lat, 1e-6);
    EXPECT_NEAR(ours.lon, want.lon, 1e-6);
  }
}

TEST_F(GeoTiff, DamagedFilesGiveTheirCodes) {
  const std::pair<const char*, int> cases[] = {
      {"garbage.tif", PIC_GEOTIFF_NOT_TIFF},     {"bad_keys.tif", PIC_GEOTIFF_NO_GEOTIFF},
      {"plain.tif", PIC_GEOTIFF_NO_TIE_POINTS},  {"rotated.tif", PIC_GEOTIFF_NO_TIE_POINTS},
      {"no_keys.tif", PIC_GEOTIFF_NO_DEFINITION}, {"geocentric.tif", PIC_GEOTIFF_MODEL},
      {"no_proj.tif", PIC_GEOTIFF_TO_GEOGRAPHIC}};
  // The expected codes differ by how far reading gets, so a file that fails for another reason
  // than its own damage shows up as a wrong code.
  for (const auto& [file, code] : cases) {
    GeodProjection record;
    EXPECT_EQ(Pic_GeoreferenceGeoTiffFile(geotiffFixture(file).c_str(), &record), code) << file;
  }
  // A truncated file is never read past its end: the georeference is
  // refused or, once the directory is whole, the full file's; the picture,
  // whose pixels come last, is refused.
  const std::vector<std::uint8_t> good = raster_test::fileBytes(geotiffFixture("utm33n.tif"));
  GeodProjection whole;
  ASSERT_EQ(Pic_GeoreferenceGeoTiffMemory(good, &whole), PIC_GEOTIFF_OK);
  // Steps of 37 bytes sample the lengths from an empty block up to nearly the whole file without
  // trying every one.
  for (std::size_t size = 0; size < good.size(); size += 37) {
    GeodProjection record;
    if (Pic_GeoreferenceGeoTiffMemory(std::span(good).first(size), &record) == PIC_GEOTIFF_OK) {
      // Success on a cut file is acceptable when the result equals the full file's in every
      // serialised field; a record filled in halfway would differ.
      EXPECT_EQ(geodWriteProjection(record), geodWriteProjection(whole)) << size;
    }
    PicturePtr picture(Pic_DecodeGeoTiff(std::span(good).first(size)));
    EXPECT_FALSE(picture) << size;
  }
}

// A TIFF written here with the given tags only (and a 1 × 1 image).
std::vector<std::uint8_t> tinyTiff(const std::function<void(TIFF*)>& tags) {
  // Made without input, a PicTiff collects a new file in memory, which finish() hands over; made
  // from bytes, as further down, it reads them.
  PicTiff tiff;
  TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, 1u);
  TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // The caller's tags go in before the scanline, since libtiff refuses to change some tags once
  // pixel writing has begun.
  tags(tiff.get());
  std::uint8_t pixel = 0;
  TIFFWriteScanline(tiff.get(), &pixel, 0, 0);
  return tiff.finish();
}

// Sets a SHORT or LONG tag of the first directory of a little-endian TIFF.
void setTagValue(std::vector<std::uint8_t>& tiff, std::uint16_t tag, std::uint32_t value) {
  // Reads two bytes low byte first whatever the host's order. It suits little-endian files alone,
  // so callers check for the 'I' mark first.
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(tiff[at] | tiff[at + 1] << 8); };
  // Bytes 4 to 7 of a classic TIFF header hold the offset of the first directory.
  const std::size_t directory = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | static_cast<std::size_t>(tiff[7]) << 24;
  for (std::size_t k = 0; k < u16(directory); ++k) {
    // A directory is a two-byte count followed by entries of 12 bytes: tag at 0, type at 2, count
    // at 4, value at 8. Entry 1 thus starts 14 bytes into the directory.
    const std::size_t entry = directory + 2 + 12 * k;
    if (u16(entry) != tag) continue;
    // Type 3 is SHORT and fills two bytes of the value field; anything else is written as a
    // four-byte LONG. A SHORT drops the bits above 65535, which 39208 and 2072 stay below.
    const int bytes = u16(entry + 2) == 3 ? 2 : 4;
    for (int b = 0; b < bytes; ++b) tiff[entry + 8 + b] = static_cast<std::uint8_t>(value >> (8 * b));
  }
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux this is in kilobytes, and it is a high-water mark: it never falls when memory is
  // released, so only growth between two readings means anything.
  return usage.ru_maxrss;
}

// Uncompressed pixels are all in the file: a header claiming 39208 × 2072
// of them (81 MB) in a file of a few hundred bytes is refused before the
// picture's room is made and cleared.
TEST_F(GeoTiff, AnUncompressedPictureLargerThanItsFileIsRefusedBeforeItsRoomIsMade) {
  std::vector<std::uint8_t> bytes = tinyTiff([](TIFF*) {});
  ASSERT_EQ(bytes[0], 'I');
  // The untouched file has to decode, or the refusal below would prove nothing about the sizes. It
  // also gets the decoder's first-use memory out of the way before the peak is read.
  ASSERT_TRUE(PicturePtr(Pic_DecodeGeoTiff(bytes)));
  setTagValue(bytes, TIFFTAG_IMAGEWIDTH, 39208);
  setTagValue(bytes, TIFFTAG_IMAGELENGTH, 2072);
  const long before = peakKilobytes();
  EXPECT_FALSE(PicturePtr(Pic_DecodeGeoTiff(bytes)));
  // The limit of 40 MB is about half of the 81 MB claimed: wide enough for ordinary noise, too
  // tight for a cleared pixel buffer.
  EXPECT_LT(peakKilobytes() - before, 40 * 1024) << "no room for 81 MB of pixels";
}

TEST_F(GeoTiff, ResolutionsAndTiePointCounts) {
  struct Case {
    const char* what;
    std::function<void(TIFF*)> tags;
    double x;
    double y;
  };
  // Resolutions are in pixels per millimetre, and a file that gives no usable one falls back to 96
  // dots per inch, about 3.78. In the cases below 254 per inch is 254 / 25.4 = 10.
  const double screen = 96 / 25.4;
  const Case cases[] = {
      {"both in inches", [](TIFF* t) { TIFFSetField(t, TIFFTAG_XRESOLUTION, 254.0f); TIFFSetField(t, TIFFTAG_YRESOLUTION, 127.0f); }, 10, 5},
      {"y missing takes x", [](TIFF* t) { TIFFSetField(t, TIFFTAG_XRESOLUTION, 254.0f); }, 10, 10},
      {"centimetres", [](TIFF* t) {
         TIFFSetField(t, TIFFTAG_XRESOLUTION, 40.0f);
         TIFFSetField(t, TIFFTAG_YRESOLUTION, 40.0f);
         // 40 per centimetre is 4 per millimetre; taken as inches it would come out near 1.57.
         TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
       }, 4, 4},
      {"no unit: the screen", [](TIFF* t) {
         TIFFSetField(t, TIFFTAG_XRESOLUTION, 40.0f);
         // With no unit the 40 is merely a ratio, so it is ignored and the screen's value used.
         TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
       }, screen, screen},
      {"no tags: the screen", [](TIFF*) {}, screen, screen},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = tinyTiff(c.tags);
    PicTiff tiff(bytes);
    ASSERT_TRUE(tiff.get()) << c.what;
    double x = 0;
    double y = 0;
    Pic_TiffResolution(tiff.get(), &x, &y);
    EXPECT_NEAR(x, c.x, 1e-9) << c.what;
    EXPECT_NEAR(y, c.y, 1e-9) << c.what;
  }
  // Five tie point values are not a tie point.
  const std::vector<std::uint8_t> shortTie = tinyTiff([](TIFF* t) {
    // A tie point is six values, a raster position and a model position of three each. Here the
    // last one is missing, while the scale is complete, so the refusal is down to the tie point.
    double tie[5] = {0, 0, 0, 1, 2};
    double scale[3] = {1, 1, 0};
    TIFFSetField(t, TIFFTAG_GEOTIEPOINTS, 5, tie);
    TIFFSetField(t, TIFFTAG_GEOPIXELSCALE, 3, scale);
  });
  GeodProjection record;
  EXPECT_EQ(Pic_GeoreferenceGeoTiffMemory(shortTie, &record), PIC_GEOTIFF_NO_TIE_POINTS);
}

// What a saved file holds, as found by writtenKeys. The value -1 marks a key that is absent, which
// lets a test expect a key not to be written, as for the projection of a Gauss-Krüger record.
struct KeyValues {
  int model = -1;
  int projection = -1;
  int datum = -1;
  int geographic = -1;
  std::string citation;
  std::vector<std::uint8_t> recordTag;
  double tie[6] = {};
  float dpi = 0;
};

KeyValues writtenKeys(const std::string& path) {
  KeyValues keys;
  // Declared before the reader that works on it, so it is destroyed after it.
  const std::vector<std::uint8_t> bytes = raster_test::fileBytes(path);
  PicTiff tiff(bytes);
  GTIF* geotiff = tiff.get() ? Pic_NewGeoKeys(tiff.get()) : nullptr;
  // A file that cannot be opened gives the defaults, so the comparisons fail on -1 instead of
  // crashing.
  if (!geotiff) return keys;
  unsigned short value = 0;
  if (GTIFKeyGetSHORT(geotiff, GTModelTypeGeoKey, &value, 0, 1)) keys.model = value;
  if (GTIFKeyGetSHORT(geotiff, ProjectionGeoKey, &value, 0, 1)) keys.projection = value;
  if (GTIFKeyGetSHORT(geotiff, GeogGeodeticDatumGeoKey, &value, 0, 1)) keys.datum = value;
  if (GTIFKeyGetSHORT(geotiff, GeographicTypeGeoKey, &value, 0, 1)) keys.geographic = value;
  char text[128] = "";
  // The citation sits under a different key by model: the general one for projected files (model
  // 1), the geographic one otherwise. The model therefore has to be read first.
  if (GTIFKeyGetASCII(geotiff, keys.model == 1 ? GTCitationGeoKey : GeogCitationGeoKey, text, sizeof text) > 0) {
    keys.citation = text;
  }
  std::uint32_t count = 0;
  const std::uint8_t* record = nullptr;
  // libtiff keeps ownership of the array it returns, so the bytes are copied out while the file is
  // still open.
  if (TIFFGetField(tiff.get(), PIC_TIFF_RECORD_TAG, &count, &record) == 1) keys.recordTag.assign(record, record + count);
  std::uint16_t n = 0;
  double* tie = nullptr;
  // The count is checked before copying, because fewer than six values would be read past their
  // end.
  if (TIFFGetField(tiff.get(), TIFFTAG_GEOTIEPOINTS, &n, &tie) == 1 && n >= 6) std::copy(tie, tie + 6, keys.tie);
  TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &keys.dpi);
  // The key reader works on the open TIFF, so it is freed here, before the TIFF closes on return.
  GTIFFree(geotiff);
  return keys;
}

TEST_F(GeoTiff, KeysWrittenByProjectionAndDatum) {
  const GeodProjection gaussKruger = gaussKrugerRecord("W84");
  const GeodProjection pulkovo = gaussKrugerRecord("PUK");
  GeodProjection lambert;
  Geod_InitLambert(45 * kTiffDegree, 10 * kTiffDegree, 40 * kTiffDegree, 50 * kTiffDegree, 10 * kTiffDegree, 25000, 0.4, "W84",
                   0, 0, &lambert);
  GeodProjection polyconic;
  Geod_InitPolyconic(45 * kTiffDegree, 10 * kTiffDegree, 10 * kTiffDegree, 25000, 0.4, "W84", 0, 0, &polyconic);
  GeodProjection mercator;
  Geod_InitMercator(60 * kTiffDegree, 25 * kTiffDegree, 60 * kTiffDegree, 25000, 10, "W84", 0, 0, &mercator);
  struct Case {
    const char* what;
    GeodProjection record;
    int model;
    int projection;
    int datum;
    int geographic;
  };
  // Model 1 is projected and 2 geographic. UTM has EPSG codes, 16000 or 16100 plus the zone, so 33
  // gives 16033 and 16133. Mercator stays projected under 32767, the user-defined code. The
  // Gauss-Krüger, Lambert and polyconic records go out as geographic with no projection key. In
  // these cases the geographic code is the datum's less 2000: 6284 gives 4284.
  const Case cases[] = {
      {"UTM 33 north", utmRecord(1), 1, 16033, 6326, 4326},
      {"UTM 33 south", utmRecord(0), 1, 16133, 6326, 4326},
      {"Gauss-Krüger zone 7", gaussKruger, 2, -1, 6326, 4326},
      {"Gauss-Krüger on Pulkovo", pulkovo, 2, -1, 6284, 4284},
      {"Lambert", lambert, 2, -1, 6326, 4326},
      {"polyconic", polyconic, 2, -1, 6326, 4326},
      {"Mercator", mercator, 1, 32767, 6326, 4326},
  };
  PicturePtr picture(Pic_CreatePicture(40, 24, 8, nullptr, nullptr, 0));
  std::memset(picture->pixels, 3, static_cast<std::size_t>(picture->stride) * 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("keys.tif");
    ASSERT_EQ(Pic_SaveGeoTiff(file.c_str(), picture.get(), &c.record), 1);
    const KeyValues keys = writtenKeys(file);
    EXPECT_EQ(keys.model, c.model);
    EXPECT_EQ(keys.projection, c.projection);
    EXPECT_EQ(keys.datum, c.datum);
    EXPECT_EQ(keys.geographic, c.geographic);
    const auto stored = geodWriteProjection(c.record);
    // The complete record travels in a tag of its own whatever the keys can express, so a Lambert
    // file saved as geographic still carries its projection.
    EXPECT_EQ(keys.recordTag, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stored.data()),
                                                        reinterpret_cast<const std::uint8_t*>(stored.data()) + stored.size()));
    EXPECT_EQ(keys.citation.rfind("tVarn Raster Data, DATUM = ", 0), 0u) << keys.citation;
    if (c.model == 2) {
      const GeodGeoPoint corner = cornerDegrees(c.record, 0, 0);
      // A tie point's model position is x before y, so longitude is at index 3 and latitude at 4,
      // the reverse of GeodGeoPoint's order.
      EXPECT_NEAR(keys.tie[3], corner.lon, 1e-9) << "geographic tie points in degrees";
      EXPECT_NEAR(keys.tie[4], corner.lat, 1e-9);
    }
  }
  // The citation's projection letters come low byte first; 10 dots per millimetre is 254 dpi.
  GeodProjection dense = utmRecord(1);
  dense.unitsPerMm = 10;
  ASSERT_EQ(Pic_SaveGeoTiff(path("dense.tif").c_str(), picture.get(), &dense), 1);
  const KeyValues keys = writtenKeys(path("dense.tif"));
  EXPECT_EQ(keys.citation, "tVarn Raster Data, DATUM = W84, PROJ = UM");
  EXPECT_EQ(keys.dpi, 254.0f);
}

TEST_F(GeoTiff, DatumsWithoutEpsgCodesGoOutOnWgs84) {
  // Searched for in the datum table rather than named, so the test keeps working when a datum
  // gains a code; an empty answer means none is left to test with.
  const std::string unmapped = geotiff_test::unmappedDatum();
  ASSERT_FALSE(unmapped.empty());
  const GeodProjection record = gaussKrugerRecord(unmapped.c_str());
  PicturePtr picture(Pic_CreatePicture(40, 24, 8, nullptr, nullptr, 0));
  ASSERT_EQ(Pic_SaveGeoTiff(path("other.tif").c_str(), picture.get(), &record), 1);
  const KeyValues keys = writtenKeys(path("other.tif"));
  // The codes are those of WGS 84, so the coordinates have to be moved to it as well; the old
  // coordinates under the new codes would put the picture in the wrong place.
  EXPECT_EQ(keys.datum, 6326) << unmapped;
  EXPECT_EQ(keys.geographic, 4326);
  GeodGeoPoint corner;
  Geod_PlaneToGeo({0, 0}, &corner, record);
  GeodDatumShift shift;
  ASSERT_EQ(Geod_SetupDatumShift(unmapped.c_str(), "W84", &shift), 0);
  GeodGeoPoint shifted;
  Geod_DatumShiftPoint(corner, &shifted, shift);
  EXPECT_NEAR(keys.tie[3], shifted.lon / kTiffDegree, 1e-9);
  EXPECT_NEAR(keys.tie[4], shifted.lat / kTiffDegree, 1e-9);
  // Shows that the shift did something. If it were nearly zero, the two comparisons above would
  // also pass for a corner that was never shifted. The 1e-7° threshold is a hundred times their
  // tolerance.
  EXPECT_GT(std::fabs(keys.tie[3] - corner.lon / kTiffDegree) + std::fabs(keys.tie[4] - corner.lat / kTiffDegree), 1e-7);
}

TEST_F(GeoTiff, OurFilesReadBackTheirStoredRecord) {
  GeodProjection mercator;
  Geod_InitMercator(60 * kTiffDegree, 25 * kTiffDegree, 60 * kTiffDegree, 25000, 10, "W84", 0, 0, &mercator);
  GeodProjection geographic;
  Geod_InitNoProjection(60 * kTiffDegree, 25 * kTiffDegree, -100, 1, 50, 1, 25000, 1, "PUK", &geographic);
  PicturePtr picture(Pic_CreatePicture(40, 24, 24, nullptr, nullptr, 0));
  // Covers both hemispheres, a datum other than W84, a projection with no EPSG code and a record
  // without projection. Comparing the serialised form checks every stored field at once, exactly,
  // which a record worked out again from rounded keys would hardly pass.
  for (const GeodProjection& record : {utmRecord(1), utmRecord(0, "PUK"), mercator, geographic}) {
    ASSERT_EQ(Pic_SaveGeoTiff(path("own.tif").c_str(), picture.get(), &record), 1);
    GeodProjection read;
    ASSERT_EQ(Pic_GeoreferenceGeoTiffFile(path("own.tif").c_str(), &read), 0);
    EXPECT_EQ(geodWriteProjection(read), geodWriteProjection(record));
  }
}

TEST_F(GeoTiff, ProjectedFilesGetSquarePixels) {
  // The sizes expected after loading. The geographic file is listed to show that it keeps its 40 ×
  // 24.
  const std::tuple<const char*, int, int> cases[] = {
      {"wide.tif", 40, 12}, {"tall.tif", 20, 24}, {"utm33n.tif", 40, 24}, {"geographic.tif", 40, 24}};
  for (const auto& [file, width, height] : cases) {
    PicturePtr picture(Pic_LoadPicture(geotiffFixture(file).c_str(), 0));
    ASSERT_TRUE(picture) << file;
    EXPECT_EQ(picture->width, width) << file;
    EXPECT_EQ(picture->height, height) << file;
  }
  // The georeference of a resampled file counts in the same square pixels.
  GeodProjection record;
  ASSERT_EQ(Pic_GeoreferenceGeoTiffFile(geotiffFixture("wide.tif").c_str(), &record), 0);
  const auto gdal = fixtureCorners("wide.tif");
  // The lower right is taken at the loaded size, 40 × 12, so picture and georeference have to
  // agree on the resampling for GDAL's corner to come out.
  const GeodGeoPoint lowerRight = cornerDegrees(record, 40, 12);
  EXPECT_NEAR(lowerRight.lat, gdal.at("lowerRight").lat, 1e-6);
  EXPECT_NEAR(lowerRight.lon, gdal.at("lowerRight").lon, 1e-6);
}

TEST_F(GeoTiff, PicturesSurviveSaveAndLoad) {
  for (const char* name : {"bmp1.bmp", "bmp4.bmp", "bmp8.bmp", "bmp24.bmp"}) {
    SCOPED_TRACE(name);
    PicturePtr picture(Pic_LoadPicture(raster_test::fixture(name).c_str(), 0));
    ASSERT_TRUE(picture);
    Pic_SetHeaderField(picture.get(), PIC_HEADER_X_PELS, 11811);  // 300 dpi
    Pic_SetHeaderField(picture.get(), PIC_HEADER_Y_PELS, 11811);
    // The document hands rows over bottom-up.
    PicturePtr bottomUp(Pic_CreatePicture(picture->width, picture->height, Pic_BitCount(picture.get()),
                                          Pic_ColourTable(picture.get()), nullptr, 0));
    for (int y = 0; y < picture->height; ++y) {
      // Row y is filled from row height - 1 - y: in a picture of 4 rows, row 0 takes row 3. The
      // save has to undo this for the pixel comparison below to match the original.
      std::memcpy(bottomUp->pixels + static_cast<std::size_t>(y) * bottomUp->stride,
                  picture->pixels + static_cast<std::size_t>(picture->height - 1 - y) * picture->stride,
                  static_cast<std::size_t>(picture->stride));
    }
    // Only the horizontal resolution is set on this copy, while the header comparison below
    // expects both to come back; the vertical one has to follow from it.
    Pic_SetHeaderField(bottomUp.get(), PIC_HEADER_X_PELS, 11811);
    // A null record saves a plain picture without georeference.
    ASSERT_EQ(Pic_SaveGeoTiff(path("picture.tif").c_str(), bottomUp.get(), nullptr), 1);
    PicturePtr back(Pic_LoadPicture(path("picture.tif").c_str(), 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(Pic_BitCount(back.get()), Pic_BitCount(picture.get()));
    ASSERT_EQ(back->height, picture->height);
    EXPECT_EQ(std::memcmp(back->pixels, picture->pixels, static_cast<std::size_t>(picture->stride) * picture->height), 0);
    ASSERT_EQ(back->header.size(), picture->header.size());
    for (std::size_t i = 0; i < back->header.size(); ++i) {
      // A TIFF has no place for the BMP's counts of colours used and important.
      if (i >= PIC_HEADER_COLOURS_USED && i < PIC_HEADER_COLOURS_IMPORTANT + 4) continue;
      EXPECT_EQ(back->header[i], picture->header[i]) << "header byte " << i << ": colour table and resolution";
    }
  }
  // A folder that cannot be written, even by root: its name is a file's.
  PicturePtr picture(Pic_CreatePicture(4, 4, 8, nullptr, nullptr, 0));
  const std::string notFolder = path("not_a_folder");
  std::ofstream(notFolder) << "x";
  EXPECT_EQ(Pic_SaveGeoTiff((notFolder + "/picture.tif").c_str(), picture.get(), nullptr), 0);
  // Still the one byte "x": the failed save did not touch the file standing where the folder
  // should be.
  EXPECT_EQ(fs::file_size(notFolder), 1u);
  std::size_t files = 0;
  // Counts everything except the saved picture, so the one entry left over has to be not_a_folder
  // itself.
  for (const auto& entry : fs::directory_iterator(m_folder)) files += entry.path().filename() != "picture.tif" ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file left behind";
}

TEST_F(GeoTiff, ProjectionCodesFollowTheTableRule) {
  GeodProjection gaussKruger3;
  // 15° is the central meridian of zone 3 in 6° zones, 3 × 6 - 3, and the code expected for it is
  // 16203.
  const double zone3 = 15 * kTiffDegree;
  Geod_InitGaussKruger(50 * kTiffDegree, 15 * kTiffDegree, &zone3, nullptr, nullptr, 25000, 1, "W84", 0, 0, &gaussKruger3);
  GeodProjection offMeridian = utmRecord(1);
  // Two offsets in radians on either side of the tolerance: 2e-7 loses the code, 5e-8 keeps it.
  // Exact comparison would reject meridians that merely suffered rounding.
  offMeridian.params.setF64(geod_slot::kTmCentralMeridian, 15 * kTiffDegree + 2e-7);
  GeodProjection nearMeridian = utmRecord(1);
  nearMeridian.params.setF64(geod_slot::kTmCentralMeridian, 15 * kTiffDegree + 5e-8);
  GeodProjection west;
  const double meridian = -75 * kTiffDegree;
  const int width = 6;
  const double easting = 500000;
  ASSERT_EQ(Geod_InitUTMHemisphere(40 * kTiffDegree, -75 * kTiffDegree, &meridian, &width, &easting, 25000, 1, "W84", 0, 0, 1,
                                   &west),
            0);
  EXPECT_EQ(Pic_ProjectionEpsgCode(utmRecord(1)), 16033);
  EXPECT_EQ(Pic_ProjectionEpsgCode(utmRecord(0)), 16133);
  // A western meridian: (-75 + 180) / 6 = 17.5, which falls in zone 18.
  EXPECT_EQ(Pic_ProjectionEpsgCode(west), 16018);
  EXPECT_EQ(Pic_ProjectionEpsgCode(gaussKruger3), 16203);
  EXPECT_EQ(Pic_ProjectionEpsgCode(offMeridian), -1);
  EXPECT_EQ(Pic_ProjectionEpsgCode(nearMeridian), 16033);
  EXPECT_EQ(Pic_DatumEpsgCode("W84"), 6326);
  EXPECT_EQ(Pic_DatumEpsgCode("PUK"), 6284);
  EXPECT_EQ(Pic_DatumEpsgCode("no such"), -1);
  EXPECT_EQ(Pic_EllipsoidEpsgCode(3), 7022) << "the first row of an index";
  // Codes 7022 and 7023 share index 3, so the way back from a code is not always the inverse: 7023
  // gives 3, but 3 gives 7022.
  EXPECT_EQ(Pic_EpsgEllipsoidIndexOf(7023), 3);
}

TEST_F(GeoTiff, ResamplingKeepsStoredValues) {
  PicturePtr row(Pic_CreatePicture(4, 1, 8, nullptr, nullptr, 0));
  for (int x = 0; x < 4; ++x) Pic_SetPixel(row.get(), x, 0, static_cast<std::uint32_t>(10 + x));
  PicturePtr narrow(Pic_ResamplePicture(row.get(), 2, 1));
  ASSERT_TRUE(narrow);
  EXPECT_EQ(Pic_GetPixel(narrow.get(), 0, 0), 10u);
  // Columns are picked by ratio, x × 4 / 2, so the values 10, 11, 12, 13 give 10 and 12. They are
  // neither averaged, which would make no sense for palette indexes, nor stretched to the last
  // column.
  EXPECT_EQ(Pic_GetPixel(narrow.get(), 1, 0), 12u);
  PicturePtr column(Pic_CreatePicture(1, 5, 1, nullptr, nullptr, 0));
  // The rows alternate 0, 1, 0, 1, 0. Matching end to end, row y comes from y × (5 - 1) / (3 - 1),
  // which picks rows 0, 2 and 4, all zero; the plain ratio used for columns would pick rows 0, 1
  // and 3 and show a 1.
  for (int y = 0; y < 5; ++y) Pic_SetPixel(column.get(), 0, y, y % 2);
  PicturePtr shorter(Pic_ResamplePicture(column.get(), 1, 3));
  ASSERT_TRUE(shorter);
  EXPECT_EQ(Pic_GetPixel(shorter.get(), 0, 0), 0u) << "first row to first row";
  EXPECT_EQ(Pic_GetPixel(shorter.get(), 0, 1), 0u);
  EXPECT_EQ(Pic_GetPixel(shorter.get(), 0, 2), 0u) << "last row to last row";
}

}  // namespace
