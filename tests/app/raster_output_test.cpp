// A chart drawn alone into a raster chart: the tiles, the palette of the
// colours really drawn, the "._bp" picture with its "._bg" projection file,
// GeoTIFF, the save dialog's raster forms and the refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "app/raster_palette.h"
#include "chart/model/topology.h"
#include "formats/raster/bmp_file.h"
#include "formats/raster/raster_picture.h"
#include "support/geodesy/projection.h"
#include "tests/app/chart_files_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/export/kit/export_kit.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Saves charts as raster files, then reads them back to check pixels, palette, size and projection
// record. TileRect is tested alone first: tile edges are inclusive and counted from the
// rectangle's own corner, so 10 to 2010 is 2001 pixels, a tile from 10 to 2009 and another holding
// column 2010 only. The document tests share a small chart with one filled area, saved directly
// with SaveRaster or through the save dialog with SaveChartAs. A save leaves the chart in the
// document, so one chart can serve several saves in a test.
TEST(TileRect, CutsTheRectangleRowByRow) {
  struct Case {
    const char* name;
    PixelRect rect;
    std::int32_t columns, rows;
    PixelRect last;
  };
  const Case cases[] = {
      {"one pixel", {0, 0, 0, 0}, 1, 1, {0, 0, 0, 0}},
      {"exactly one tile", {0, 0, 1999, 1999}, 1, 1, {0, 0, 1999, 1999}},
      {"a column more than a tile", {0, 0, 2000, 9}, 2, 1, {2000, 0, 2000, 9}},
      {"shifted, two by two", {10, 20, 2010, 2020}, 2, 2, {2010, 2020, 2010, 2020}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t columns = 0, rows = 0;
    const std::vector<PixelRect> tiles = TileRect(2000, c.rect, 2000, &columns, &rows);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(rows, c.rows);
    // Fatal on a wrong count, because front() and back() below need at least one tile.
    ASSERT_EQ(tiles.size(), static_cast<std::size_t>(c.columns * c.rows));
    EXPECT_EQ(tiles.front().left, c.rect.left);
    EXPECT_EQ(tiles.front().top, c.rect.top);
    const PixelRect& last = tiles.back();
    EXPECT_EQ((std::vector<std::int32_t>{last.left, last.top, last.right, last.bottom}),
              (std::vector<std::int32_t>{c.last.left, c.last.top, c.last.right, c.last.bottom}));
  }
}

// The helpers give the tests a chart whose colours are known at its centre and near its corner,
// and a way to read a pixel's colour at any depth.
class RasterOutputTest : public app_test::ChartFilesTest {
 protected:
  // A paper chart 20 × 20 mm (1:10000, 1000 units a millimetre) with one
  // area over its middle, in the document.
  _chart_* paperChartWithArea() {
    _chart_* chart = app_test::makeWorkChart(m_folder.file("sheet.pc.dcf"));
    if (!chart) return nullptr;
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    // These two nodes belong to no edge. They stretch the chart to 20 mm each way, so paper is
    // left around the area.
    build.node(0, 0);
    build.node(20000, 20000);
    // The ring runs from 5 to 15 mm on both axes and returns to its first node, so the centre at
    // 10 mm lies inside the fill.
    const std::int32_t a = build.node(5000, 5000), b = build.node(15000, 5000);
    const std::int32_t c = build.node(15000, 15000), d = build.node(5000, 15000);
    const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)});
    build.setText(build.areaFeature(1653, build.area({ring})), 1656, "#4080C0");
    // Fitted after the last node is in place, as the border has to take in all of them.
    ch_FitBorder(&chart->topology);
    EXPECT_EQ(document->AddChart(chart, nullptr), 1);
    return chart;
  }
  static std::uint32_t colourAt(const RasterPicture* picture, int x, int y) {
    const std::uint32_t value = Pic_GetPixel(picture, x, y);
    // Above 8 bits the pixel is the colour itself; otherwise it is an index into 4-byte entries
    // stored blue, green, red. An entry C0 80 40 reads as 0x4080C0.
    if (Pic_BitCount(picture) > 8) return value & 0xFFFFFF;
    const std::uint8_t* entry = Pic_ColourTable(picture) + 4 * value;
    return static_cast<std::uint32_t>(entry[2]) << 16 | static_cast<std::uint32_t>(entry[1]) << 8 | entry[0];
  }
};

TEST_F(RasterOutputTest, ABpPictureShowsTheAreaOverTheBackgroundWithItsProjectionFile) {
  _chart_* chart = paperChartWithArea();
  ASSERT_NE(chart, nullptr);
  std::int64_t colours = 0;
  // The name is given with "._BP" but read back below as "._bp", so the written extension must
  // come out in lower case.
  ASSERT_EQ(document->SaveRaster(chart, m_folder.file("sheet._BP"), 192, 8, false, &colours), 1)
      << ::testing::PrintToString(m_boxes);
  RasterPicture* picture = Pic_LoadBmpFile(m_folder.file("sheet._bp").c_str());
  ASSERT_NE(picture, nullptr);
  EXPECT_NEAR(picture->height, picture->width, 1.0);
  EXPECT_EQ(Pic_BitCount(picture), 8);
  const std::uint32_t background = 0xFFFFFF;  // "BackColor" unset: white
  // Two pixels at 192 dpi are about 0.26 mm from the edge, far short of the area, which begins at
  // 5 mm.
  EXPECT_EQ(colourAt(picture, 2, 2), background);
  EXPECT_EQ(colourAt(picture, picture->width / 2, picture->height / 2), 0x4080C0u) << "the area's fill";
  const std::uint8_t* firstTableEntry = Pic_ColourTable(picture);
  EXPECT_EQ(firstTableEntry[0] | firstTableEntry[1] << 8 | firstTableEntry[2] << 16, static_cast<int>(background))
      << "the most frequent colour comes first";
  EXPECT_GE(colours, 1);
  Pic_FreePicture(picture);

  // The projection record of the rendering, byte for byte.
  std::ifstream file(m_folder.file("sheet._bg"), std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kGeodProjectionSize);
  GeodProjection record;
  ASSERT_TRUE(geodReadProjection(std::as_bytes(std::span(bytes.data(), bytes.size())), &record));
  EXPECT_DOUBLE_EQ(record.scale, chart->projection->scale);
  // Units here are pixels: 192 dots per inch over 25.4 mm make about 7.56 for each millimetre.
  EXPECT_DOUBLE_EQ(record.unitsPerMm, 192 / 25.4);
}

TEST_F(RasterOutputTest, DeepPicturesKeepTheColoursAndALowResolutionTakesTheScreens) {
  _chart_* chart = paperChartWithArea();
  ASSERT_NE(chart, nullptr);
  std::int64_t colours = 0;
  ASSERT_EQ(document->SaveRaster(chart, m_folder.file("deep._bp"), 0, 24, false, &colours), 1);
  // At 24 bits the reported number is the full range, 16777216, not a count of colours found in
  // the picture.
  EXPECT_EQ(colours, 1 << 24);
  RasterPicture* picture = Pic_LoadBmpFile(m_folder.file("deep._bp").c_str());
  ASSERT_NE(picture, nullptr);
  RasterPicture* sharp = nullptr;
  // 20 mm comes to about 75.6 pixels at 96 dpi and 151.2 at 192; the tolerance of 2 below absorbs
  // the rounding of both widths.
  ASSERT_EQ(document->SaveRaster(chart, m_folder.file("sharp._bp"), 192, 24, false, &colours), 1);
  sharp = Pic_LoadBmpFile(m_folder.file("sharp._bp").c_str());
  ASSERT_NE(sharp, nullptr);
  // The last column counts once: twice the resolution, twice the columns after it.
  EXPECT_NEAR(sharp->width - 1, 2 * (picture->width - 1), 2.0) << "dpi 0 takes the screen's 96";
  Pic_FreePicture(sharp);
  EXPECT_EQ(Pic_BitCount(picture), 24);
  Pic_FreePicture(picture);
}

TEST_F(RasterOutputTest, ChartsOutsideTheForegroundAndHugePicturesAreRefusedWithoutWriting) {
  _chart_* chart = paperChartWithArea();
  ASSERT_NE(chart, nullptr);
  _chart_* outside = app_test::makeWorkChart(m_folder.file("outside.pc.dcf"));
  ASSERT_NE(outside, nullptr);
  std::int64_t colours = 0;
  EXPECT_EQ(document->SaveRaster(outside, m_folder.file("outside._bp"), 96, 8, false, &colours), 0);
  // This chart was not added to the document, which is why the save is refused, and the test has
  // to close it itself.
  Load_CloseChart(outside);
  // 20 mm at 50000 dots per inch: beyond what one picture may hold.
  EXPECT_EQ(document->SaveRaster(chart, m_folder.file("huge._bp"), 50000, 24, false, &colours), 0);
  // One box for two refusals: the chart outside the document is turned down silently. The huge one
  // would be about 39370 pixels a side, some 4.6 billion bytes at 3 bytes a pixel.
  EXPECT_EQ(m_boxes, std::vector<std::string>{"Cannot save raster, error code 8"});
  for (const char* name : {"outside._bp", "outside._bg", "huge._bp", "huge._bg"})
    EXPECT_FALSE(fs::exists(m_folder.file(name))) << name;
  // The document's context is as it was: the chart still draws there.
  EXPECT_TRUE(document->HasChart(chart));
}

TEST_F(RasterOutputTest, SaveAsOffersTheRasterDialogForBothForms) {
  _chart_* chart = paperChartWithArea();
  ASSERT_NE(chart, nullptr);
  dialogs.raster.dpi = 96;
  dialogs.raster.depth = 1;
  // Form 4 is the picture with its projection file. The bare name "mono" gets both extensions
  // added, while form 5 below leaves "sheet.tif" alone.
  answerFileDialog({m_folder.file("mono")}, 4);
  ASSERT_EQ(document->SaveChartAs(chart, nullptr), 1);
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"raster"});
  EXPECT_TRUE(fs::exists(m_folder.file("mono._bp")));
  EXPECT_TRUE(fs::exists(m_folder.file("mono._bg")));

  // GeoTIFF keeps the name as chosen; a cancelled raster dialog saves nothing.
  m_boxes.clear();
  dialogs.raster.depth = 24;
  answerFileDialog({m_folder.file("sheet.tif")}, 5);
  ASSERT_EQ(document->SaveChartAs(chart, nullptr), 1);
  EXPECT_TRUE(fs::exists(m_folder.file("sheet.tif")));
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
  // Only the raster dialog is cancelled; the file dialog still returns a name, so the 0 and the
  // missing file come from that second step.
  dialogs.ok = false;
  answerFileDialog({m_folder.file("never.tif")}, 5);
  EXPECT_EQ(document->SaveChartAs(chart, nullptr), 0);
  EXPECT_FALSE(fs::exists(m_folder.file("never.tif")));
}

}  // namespace
}  // namespace app
