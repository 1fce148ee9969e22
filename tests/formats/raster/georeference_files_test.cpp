// The georeference files of the workbench's own pictures and the local
// datums their shifts register.

#include "formats/raster/georeference_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/bytes/byte_io.h"
#include "support/geodesy/added_datums.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/mercator.h"
#include "support/tool/tool_library.h"

namespace {

namespace fs = std::filesystem;
namespace bytes = platform::bytes;
// Writes small "._bg" and "._gx" files into a scratch folder and reads them back through
// Pic_ReadPictureGeoreference, which takes the path without its extension. Records are compared in
// their serialised form. The datum tests count entries in the geodesy library's shared list of
// added datums, so they rely on that list being empty when a test begins.
constexpr double kGeorefDegree = std::numbers::pi / 180.0;

// Holds the libraries open around a test and owns its scratch folder. A failed assertion in SetUp
// skips the test body but TearDown still runs. The process id in the folder name keeps test
// processes running side by side out of each other's files.
class PictureGeoreference : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Geod_InitLibrary(), 1);
    m_folder = fs::temp_directory_path() / ("raster_georef_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    fs::remove_all(m_folder);
    Geod_ReleaseLibrary();
    Tool_ReleaseLibrary();
  }
  std::string base(const char* name) const { return (m_folder / name).string(); }
  static void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> recordBytes(const GeodProjection& record) {
    const auto stored = geodWriteProjection(record);
    return {reinterpret_cast<const std::uint8_t*>(stored.data()), reinterpret_cast<const std::uint8_t*>(stored.data()) + stored.size()};
  }
  static GeodProjection mercator() {
    GeodProjection record;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns void and cannot stand in a
    // function that returns a record.
    EXPECT_EQ(Geod_InitMercator(60 * kGeorefDegree, 25 * kGeorefDegree, 60 * kGeorefDegree, 50000, 10, "W84", 0, 0, &record), 0);
    return record;
  }

  fs::path m_folder;
};

TEST_F(PictureGeoreference, ABgFileReadsBackByteForByte) {
  GeodProjection record = mercator();
  record.geoBounds = {1.0, 0.4, 0.9, 0.5};
  write(base("chart._bg"), recordBytes(record));
  GeodProjection read;
  ASSERT_EQ(Pic_ReadPictureGeoreference(base("chart").c_str(), &read), 0);
  EXPECT_EQ(recordBytes(read), recordBytes(record));
  EXPECT_EQ(Geod_GetDatumListCount(), 0) << "no shift, no datum";
}

TEST_F(PictureGeoreference, GaussKrugerByZoneTakesTheZonesMeridian) {
  // The shortest length the reader accepts, zeroed, so the fields not stored below read as zero;
  // one byte less is refused further down.
  std::vector<std::uint8_t> gx(PIC_GX_MINIMUM_BYTES, 0);
  bytes::storeU16le(gx.data(), 0x4167);
  bytes::storeF64le(gx.data() + 10, 6650000.0);  // x: about 60° N
  // The leading digits carry the zone: 7500000 is zone 7 followed by 500000 m. With zones 6° wide
  // the meridian is 7 × 6 - 3 = 39°, and since 500000 is also the false easting stored below, the
  // point lies right on it.
  bytes::storeF64le(gx.data() + 18, 7500000.0);  // zone 7, 500 km: on the meridian
  bytes::storeU16le(gx.data() + 209, 6);
  bytes::storeU16le(gx.data() + 211, 7);
  bytes::storeU32le(gx.data() + 213, 500000);
  bytes::storeF64le(gx.data() + 217, 10.0);
  bytes::storeF64le(gx.data() + 225, 25000.0);
  write(base("gk._gx"), gx);
  GeodProjection record;
  ASSERT_EQ(Pic_ReadPictureGeoreference(base("gk").c_str(), &record), 0);
  EXPECT_EQ(record.code, kGeodCodeSg);
  EXPECT_EQ(geodDatumText(record), "PUK");
  EXPECT_NEAR(record.centreLon, 39 * kGeorefDegree, 1e-9) << "y 500,000 lies on the central meridian of 39°";
  EXPECT_NEAR(record.centreLat, 60 * kGeorefDegree, 0.01);
  EXPECT_EQ(record.scale, 25000.0);

  // Too short, or of another kind: 1. Missing: -1.
  write(base("short._gx"), std::vector<std::uint8_t>(gx.begin(), gx.end() - 1));
  EXPECT_EQ(Pic_ReadPictureGeoreference(base("short").c_str(), &record), 1);
  // Changing nothing but the first two bytes turns an accepted file into one of another kind, so
  // the 1 comes from that mark and not from the length.
  bytes::storeU16le(gx.data(), 0x1234);
  write(base("other._gx"), gx);
  EXPECT_EQ(Pic_ReadPictureGeoreference(base("other").c_str(), &record), 1);
  write(base("cut._bg"), std::vector<std::uint8_t>(463, 0));
  EXPECT_EQ(Pic_ReadPictureGeoreference(base("cut").c_str(), &record), 1);
  EXPECT_EQ(Pic_ReadPictureGeoreference(base("nothing").c_str(), &record), -1);
}

TEST_F(PictureGeoreference, ShiftsGetTheNextFreeLocalDatum) {
  // With _PC00 and _PC01 occupied, the reader has to move on to _PC02 instead of reusing or
  // overwriting a code.
  ASSERT_EQ(Geod_AddDatum(0, 0, "_PC00", "taken", "W84"), 0);
  ASSERT_EQ(Geod_AddDatum(0, 0, "_PC01", "taken", "W84"), 0);
  GeodProjection record = mercator();
  record.shiftLat = 1e-6;
  record.shiftLon = -2e-6;
  write(base("shifted._bg"), recordBytes(record));
  GeodProjection read;
  ASSERT_EQ(Pic_ReadPictureGeoreference(base("shifted").c_str(), &read), 0);
  EXPECT_EQ(geodDatumText(read), "_PC02");
  // The shift moves out of the record into the new datum, whose latOffset takes the 1e-6. Left in
  // both places it would count twice.
  EXPECT_EQ(read.shiftLat, 0.0);
  EXPECT_EQ(read.shiftLon, 0.0);
  const GeodAddedDatum* added = Geod_FindAddedDatumExact("_PC02");
  ASSERT_TRUE(added);
  EXPECT_STREQ(added->name, "Picture Local Datum   ");
  EXPECT_STREQ(added->baseCode, "W84");
  EXPECT_EQ(added->latOffset, 1e-6);
  EXPECT_EQ(Pic_FindAddedDatum("_PC02"), 2);

  Pic_RemoveLocalDatum("_PC02");
  EXPECT_EQ(Pic_FindAddedDatum("_PC02"), -1);
  // Index 0 is a valid find and -1 means absent, so removing the first entry catches a test for
  // "greater than zero".
  Pic_RemoveLocalDatum("_PC00");
  EXPECT_EQ(Pic_FindAddedDatum("_PC00"), -1) << "found at index 0 and removed";
  Pic_RemoveLocalDatum("W84");  // not an added datum: nothing happens
  // Three datums were added and two removed; _PC01 remains.
  EXPECT_EQ(Geod_GetDatumListCount(), 1);
}

}  // namespace
