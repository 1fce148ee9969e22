// Tiled 16-colour charts: tile sizes and addresses, the picture put
// together from its tiles, colours and description, the corner-fitted
// georeference, and side files that are missing or too short.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "formats/raster/cm4_file.h"
#include "formats/raster/picture_kinds.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"
#include "tests/formats/raster/raster_fixtures.h"

namespace {

namespace fs = std::filesystem;
using raster_test::PicturePtr;
// Turns degrees into the radians that Geod_GeoToPlane is given below.
constexpr double kCm4TestDegree = std::numbers::pi / 180.0;

// One corner as the description file holds it: the numbers carry no sign, and the letter gives the
// hemisphere.
struct StsCorner {
  int latDegrees, latMinutes, latSeconds;
  char latLetter;
  int lonDegrees, lonMinutes, lonSeconds;
  char lonLetter;
};

// Builds a description file in memory, with zeros wherever no field is set. The tests pass the
// south-west corner as a and the north-east one as b.
std::vector<std::uint8_t> stsBytes(int width, int height, const StsCorner& a, const StsCorner& b, std::uint32_t scale = 50000,
                                   int dpi = 254) {
  std::vector<std::uint8_t> sts(PIC_STS_BYTES, 0);
  // Stores the low byte first: 601, which is 0x0259, becomes 0x59 and then 0x02.
  const auto put16 = [&](std::size_t at, int value) {
    sts[at] = static_cast<std::uint8_t>(value);
    sts[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  const auto angle = [&](std::size_t at, int d, int m, int s, char letter) {
    sts[at] = static_cast<std::uint8_t>(d);
    sts[at + 1] = static_cast<std::uint8_t>(m);
    sts[at + 2] = static_cast<std::uint8_t>(s);
    sts[at + 3] = static_cast<std::uint8_t>(letter);
  };
  // The layout groups by axis, not by corner: both latitudes come first, then both longitudes,
  // four bytes each.
  angle(25, a.latDegrees, a.latMinutes, a.latSeconds, a.latLetter);
  angle(29, b.latDegrees, b.latMinutes, b.latSeconds, b.latLetter);
  angle(33, a.lonDegrees, a.lonMinutes, a.lonSeconds, a.lonLetter);
  angle(37, b.lonDegrees, b.lonMinutes, b.lonSeconds, b.lonLetter);
  // The scale takes three bytes, low byte first: 50000 is stored as 0x50, 0xC3, 0x00.
  sts[222] = static_cast<std::uint8_t>(scale);
  sts[223] = static_cast<std::uint8_t>(scale >> 8);
  sts[224] = static_cast<std::uint8_t>(scale >> 16);
  put16(428, dpi);
  put16(434, width);
  put16(436, height);
  // Extents: min(446, 450) − 486 across, min(444, 448) − 488 down.
  put16(446, width + 10);
  // The smaller value comes first in the pair across and second in the pair down, so a reader that
  // picks by position or takes the larger gets a wrong extent. For 1000 × 700: min(1010, 1012) −
  // 10 = 1000 and min(707, 705) − 5 = 700.
  put16(450, width + 12);
  put16(486, 10);
  put16(444, height + 7);
  put16(448, height + 5);
  put16(488, 5);
  return sts;
}

// The pixel index the test pattern puts at (x, y).
std::uint8_t cm4Pattern(int x, int y) { return static_cast<std::uint8_t>((x / 3 + y / 5) % 16); }

// The tiles of a width × height picture of the pattern.
std::vector<std::uint8_t> cm4Bytes(int width, int height) {
  std::vector<std::uint8_t> bytes;
  for (int tileRow = 0; tileRow * 512 < height; ++tileRow) {
    for (int tileColumn = 0; tileColumn * 512 < width; ++tileColumn) {
      // Tiles at the right and bottom edges are stored at their real size, without padding to 512.
      const int tileWidth = static_cast<int>(Pic_TileExtent(tileColumn, width));
      for (int k = 0; k < Pic_TileExtent(tileRow, height); ++k) {
        for (int i = 0; i < tileWidth; i += 2) {
          const int x = tileColumn * 512 + i;
          const int y = tileRow * 512 + k;
          // Two pixels share a byte, the left one in the high half. In a tile of odd width the
          // last byte of each line has 0 in its low half: 89 pixels take 45 bytes.
          bytes.push_back(static_cast<std::uint8_t>(cm4Pattern(x, y) << 4 | (i + 1 < tileWidth ? cm4Pattern(x + 1, y) : 0)));
        }
      }
    }
  }
  return bytes;
}

std::vector<std::uint8_t> pl4Bytes() {
  std::vector<std::uint8_t> pl4;
  // Sixteen entries of four bytes, 64 in all. Only red changes, from 10 to 25, so an entry can be
  // told by its red value.
  for (int i = 0; i < 16; ++i) pl4.insert(pl4.end(), {static_cast<std::uint8_t>(10 + i), 20, 30, 0});
  return pl4;
}

class Cm4 : public raster_test::RasterFilesTest {
 protected:
  Cm4() : RasterFilesTest("cm4") {}
  // The three files of a chart "sheet"; the path of its ".cm4".
  std::string writeChart(int width, int height, const StsCorner& a, const StsCorner& b) const {
    write("sheet.sts", stsBytes(width, height, a, b));
    write("sheet.pl4", pl4Bytes());
    return write("sheet.cm4", cm4Bytes(width, height));
  }

};

const StsCorner kSouthWest{59, 30, 0, 'N', 24, 0, 0, 'E'};
const StsCorner kNorthEast{60, 0, 0, 'N', 25, 0, 0, 'E'};

// Tiles lie one after another, a tile row at a time, at half a byte per pixel. In a picture of
// 1000 × 700 the tile at row 0, column 1 follows one full tile of 512 lines of 256 bytes. Row 1
// starts after 512 lines of 500 bytes, and its second tile follows a tile of 188 lines of 256
// bytes.
TEST_F(Cm4, TileSizesAndAddresses) {
  EXPECT_EQ(Pic_TileExtent(0, 1000), 512);
  EXPECT_EQ(Pic_TileExtent(1, 1000), 488);
  EXPECT_EQ(Pic_TileExtent(0, 700), 512);
  EXPECT_EQ(Pic_TileExtent(1, 700), 188);
  EXPECT_EQ(Pic_Cm4TileAddress(1000, 700, 0, 1), 256 * 512);
  EXPECT_EQ(Pic_Cm4TileAddress(1000, 700, 1, 0), 512 * 500);
  EXPECT_EQ(Pic_Cm4TileAddress(1000, 700, 1, 1), 512 * 500 + 256 * 188);
}

TEST_F(Cm4, PictureFromTilesColoursAndDescription) {
  // 601 × 520: four tiles, the last column of odd width.
  const std::string path = writeChart(601, 520, kSouthWest, kNorthEast);
  PicturePtr picture(Pic_LoadPicture(path.c_str(), 0));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->sourceKind, PIC_SOURCE_CM4);
  EXPECT_EQ(Pic_BitCount(picture.get()), 4);
  ASSERT_EQ(picture->width, 601);
  ASSERT_EQ(picture->height, 520);
  // The 254 dots per inch of the description become dots per metre: 254 / 0.0254 = 10000.
  EXPECT_EQ(Pic_HeaderField(picture.get(), PIC_HEADER_X_PELS), 10000u);
  EXPECT_EQ(Pic_HeaderField(picture.get(), PIC_HEADER_COLOURS_USED), 16u);
  // Differences are counted and checked once, so a wrong decoder gives one failure instead of up
  // to 312520.
  int differing = 0;
  for (int y = 0; y < 520; ++y) {
    for (int x = 0; x < 601; ++x) differing += Pic_GetPixel(picture.get(), x, y) != cm4Pattern(x, y);
  }
  EXPECT_EQ(differing, 0);
  const std::uint8_t* table = Pic_ColourTable(picture.get());
  EXPECT_EQ(std::vector<std::uint8_t>(table, table + 4), (std::vector<std::uint8_t>{30, 20, 10, 0})) << "red, green, blue reversed";
  // The last entry, 15, has its red at offset 2 of its four bytes: 10 + 15 = 25.
  EXPECT_EQ(table[4 * 15 + 2], 25);
}

// The corners must land on the corners of the picture, with y growing downwards: north-west at (0,
// 0) and south-east at (1000, 700). The cases cover southern and western hemispheres and letters
// in lower case. Only the ".sts" file is written, though the path passed is that of the ".cm4".
TEST_F(Cm4, GeoreferenceFitsTheCornersToTheExtents) {
  const StsCorner southWestLower{59, 30, 0, 'n', 24, 0, 0, 'e'};
  const StsCorner southern{33, 52, 30, 's', 18, 12, 0, 'E'};  // degrees are signed bytes: below 128
  const StsCorner southernEast{33, 40, 0, 's', 18, 30, 0, 'E'};
  const StsCorner western{40, 0, 0, 'N', 74, 10, 0, 'w'};
  const StsCorner westernEast{40, 20, 0, 'N', 73, 50, 0, 'W'};
  struct Case {
    StsCorner a, b;
    double north, west, south, east;  // degrees
  };
  // North and east come from corner b, south and west from corner a, negative for S and W: 33° 52'
  // 30" S is −33.875.
  const Case cases[] = {
      {southWestLower, kNorthEast, 60, 24, 59.5, 25},
      {southern, southernEast, -(33 + 40 / 60.0), 18.2, -(33 + 52.5 / 60), 18.5},
      {western, westernEast, 40 + 1 / 3.0, -(74 + 1 / 6.0), 40, -(73 + 50 / 60.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "north " << c.north << " west " << c.west);
    write("sheet.sts", stsBytes(1000, 700, c.a, c.b));
    GeodProjection record;
    // Success is nonzero here, while Geod_GeoToPlane below reports it with 0.
    ASSERT_NE(Pic_GeoreferenceSts((m_folder / "sheet.cm4").string().c_str(), &record), 0);
    EXPECT_EQ(record.code, kGeodCodeMc);
    GeodXY northWest;
    GeodXY southEast;
    ASSERT_EQ(Geod_GeoToPlane({c.north * kCm4TestDegree, c.west * kCm4TestDegree}, &northWest, record), 0);
    ASSERT_EQ(Geod_GeoToPlane({c.south * kCm4TestDegree, c.east * kCm4TestDegree}, &southEast, record), 0);
    EXPECT_NEAR(northWest.x, 0, 1e-6);
    EXPECT_NEAR(northWest.y, 0, 1e-6);
    EXPECT_NEAR(southEast.x, 1000, 1e-6);
    EXPECT_NEAR(southEast.y, 700, 1e-6);
  }
  // A corner at the pole: the initialiser fails, so does the georeference.
  write("sheet.sts", stsBytes(1000, 700, {90, 0, 0, 'N', 24, 0, 0, 'E'}, kNorthEast));
  GeodProjection record;
  EXPECT_EQ(Pic_GeoreferenceSts((m_folder / "sheet.cm4").string().c_str(), &record), 0);
  EXPECT_EQ(Pic_GeoreferenceSts("", &record), 0);
  EXPECT_EQ(Pic_GeoreferenceSts((m_folder / "sheet.cm4").string().c_str(), nullptr), 0);
}

TEST_F(Cm4, MissingOrShortSideFilesGiveMessageOne) {
  struct Case {
    const char* what;
    std::size_t sts;
    std::size_t pl4;
    std::size_t cm4;  // bytes kept of each file; npos: missing
  };
  // Marks for "whole file" and "no file": the two largest values of the type, which no real file
  // size here reaches.
  const std::size_t all = static_cast<std::size_t>(-2);
  const std::size_t missing = static_cast<std::size_t>(-1);
  // Each line takes 256 + 45 bytes over the two tile columns, so 520 lines make 156520; the last
  // case drops one byte of that.
  const std::size_t pixels = cm4Bytes(601, 520).size();
  // Lengths just too short: 489 bytes cut the two-byte field at 488 in half, and 63 is one less
  // than the sixteen colours need.
  const Case cases[] = {
      {"no .sts", missing, all, all},     {".sts of 489 bytes", 489, all, all},   {"no .pl4", all, missing, all},
      {".pl4 of 63 bytes", all, 63, all}, {"no .cm4", all, all, missing},         {"the last tile cut", all, all, pixels - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for each case, or a file from the case before would stand in for the
    // missing one.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    const auto keep = [&](const char* name, std::vector<std::uint8_t> bytes, std::size_t size) {
      if (size == missing) return;
      if (size != all) bytes.resize(size);
      write(name, bytes);
    };
    keep("sheet.sts", stsBytes(601, 520, kSouthWest, kNorthEast), c.sts);
    keep("sheet.pl4", pl4Bytes(), c.pl4);
    keep("sheet.cm4", cm4Bytes(601, 520), c.cm4);
    const std::string path = (m_folder / "sheet.cm4").string();
    // Must exist before the load, so that it catches the message.
    raster_test::MessageRecorder messages;
    EXPECT_FALSE(PicturePtr(Pic_LoadPicture(path.c_str(), 1)));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Error reading file");
    GeodProjection record;
    // The georeference needs the ".sts" alone, so it still succeeds when only the colours or the
    // tiles are missing or short.
    EXPECT_EQ(Pic_GeoreferenceSts(path.c_str(), &record) != 0, c.sts == all);
  }
}

}  // namespace
