// Raster charts: opening by the picture's own files, the loader's failures,
// attaching pictures, the handler's view messages, and drawing into views
// of the chart's own projection (every pixel) and of another one (cells).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "formats/raster/georeference_files.h"
#include "presentation/draw/draw_context.h"
#include "support/geodesy/added_datums.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_transform.h"
#include "support/tool/handler_chain.h"
#include "tests/formats/raster/raster_fixtures.h"
#include "tests/raster_view/raster_chart_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"

namespace {

using raster_view_test::kCentre;
using raster_view_test::kDegree;
using raster_view_test::kPictureHeight;
using raster_view_test::kPictureWidth;
using raster_view_test::RasterChartTest;

using OwnedPicture = raster_test::PicturePtr;

// Follows one chart through two opens and two closes, watching the datum list: the chart's own
// datum is added once and goes when the chart does.
TEST_F(RasterChartTest, AJpegNameOpensTheOwnPictureAndIsGeoreferencedOnce) {
  OwnedPicture picture(raster_view_test::makePicture());
  GeodProjection record = raster_view_test::pictureRecord();
  record.shiftLat = 1e-7;  // a shift: the chart gets a local datum of its own
  writeRasterChart("x", picture.get(), record);
  ASSERT_FALSE(std::filesystem::exists(path("x.jpg"))) << "the JPEG itself is never read";

  // The name serves for its base alone: the picture comes from "x._bp" and the georeference from
  // "x._bg".
  _chart_* chart = Pic_OpenChart(path("x.jpg").c_str());
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->lastError, 0u);
  EXPECT_EQ(chart->topology.xmin, 0);
  // The topology's extent is in picture pixels, so it runs from 0 to 64 and from 0 to 48.
  EXPECT_EQ(chart->topology.xmax, kPictureWidth);
  EXPECT_EQ(chart->topology.ymax, kPictureHeight);
  EXPECT_EQ(geodDatumText(*chart->projection), "_PC00");
  RasterPicture* loaded = Pic_GetChartPicture(chart);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->owner, chart);
  // Compares whole rows including any padding, which is why the length is the stride times the
  // height and not the width times the height.
  EXPECT_EQ(std::memcmp(loaded->pixels, picture->pixels, static_cast<std::size_t>(picture->stride) * kPictureHeight), 0);
  // The tolerance of 0.2 radian is over 11 degrees, while the picture is about 19 km high (48
  // pixels of 400 m). This shows that the border was filled in, not that it is exact.
  EXPECT_NEAR(chart->projection->geoBounds[0], kCentre.lat, 0.2) << "the border is set";

  _chart_* again = Pic_OpenChart(path("x.jpg").c_str());
  // The second open hands out the same chart, so both pointers are closed below, one close for
  // each open.
  EXPECT_EQ(again, chart);
  EXPECT_EQ(Geod_GetDatumListCount(), 1) << "the second opening georeferences nothing";
  EXPECT_EQ(Load_CloseChart(again), 0);
  EXPECT_EQ(Load_CloseChart(chart), 0);
  EXPECT_EQ(Geod_GetDatumListCount(), 0) << "the picture's local datum goes with it";
}

TEST_F(RasterChartTest, FirstReferencesThatFailSetTheLastError) {
  OwnedPicture picture(raster_view_test::makePicture());
  GeodProjection shifted = raster_view_test::pictureRecord();
  shifted.shiftLon = 1e-7;
  const auto stored = geodWriteProjection(shifted);
  const std::string bg(reinterpret_cast<const char*>(stored.data()), stored.size());
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    int result;
    std::uint32_t lastError;
  };
  // An absent georeference or picture gives -1 with last error 2. When both files are there but
  // one cannot be used, the result is 1 with last error 1.
  const Case cases[] = {
      {"no georeference", {}, -1, 2},
      {"a georeference without its picture", {{"c._bg", bg}}, -1, 2},
      {"a picture that does not read", {{"c._bg", bg}, {"c._bp", "not a picture"}}, 1, 1},
      {"a georeference of another kind", {{"c._gx", std::string(260, '\0')}, {"c._bp", "x"}}, 1, 1},
  };
  const GeodProjection record = raster_view_test::pictureRecord();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : c.files) std::ofstream(path(name), std::ios::binary) << bytes;
    // A bare chart made from a record, so that the loader's handler can be called directly and its
    // result and last error seen; Pic_OpenChart returns just a null pointer for such files, as the
    // end of the test shows.
    _chart_* chart = Load_OpenChart(path("probe").c_str(), &record, 0, nullptr);
    ASSERT_NE(chart, nullptr);
    int status = 0;
    const std::string chartPath = path("c.jpg");
    EXPECT_EQ(Pic_PictureLoaderHandler(chart, const_cast<char*>(chartPath.c_str()), 1001, 0, &status), c.result);
    EXPECT_EQ(chart->lastError, c.lastError);
    EXPECT_EQ(Pic_GetChartPicture(chart), nullptr);
    // The record in "c._bg" has a shift, which would give the chart a datum of its own. A failure
    // after reading it must not leave that datum in the list.
    EXPECT_EQ(Geod_GetDatumListCount(), 0) << "no local datum stays behind";
    // Cleared so that the error provoked above is not still on the chart when it is closed.
    chart->lastError = 0;
    EXPECT_EQ(Load_CloseChart(chart), 0);
    // All cases share the base name "c". A "c._bg" left over from the third case would be found in
    // the fourth and change what it tests.
    for (const auto& file : c.files) std::filesystem::remove(path(file.first));
  }
  EXPECT_EQ(Pic_OpenChart(path("c.jpg").c_str()), nullptr);
}

// The releaser is a plain function with nowhere to keep a test's state, so it records into a
// global that the test empties before use.
std::vector<std::uint32_t> g_releasedBitmaps;
void recordRelease(std::uint32_t bitmap) { g_releasedBitmaps.push_back(bitmap); }

TEST_F(RasterChartTest, AttachingReplacesThePictureAndEmptiesTheChart) {
  const GeodProjection record = raster_view_test::pictureRecord();
  _chart_* chart = Load_OpenChart(path("attach").c_str(), &record, 0, nullptr);
  ASSERT_NE(chart, nullptr);
  // The 10 × 10 extent and the feature table are there to be replaced: attaching must set the
  // picture's size and drop the table.
  ASSERT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 10, 10, 0, 0, 3), 0);
  chart->featureTable = ch_CreateFeatureTable();
  g_releasedBitmaps.clear();
  Pic_SetBitmapReleaser(recordRelease);

  // Raw pointers, unlike the OwnedPicture of the other tests: an attached picture belongs to the
  // chart, which frees it, and a second owner would free it again. The bitmap numbers 11 and 22
  // are mere markers that tell which picture was released.
  RasterPicture* first = raster_view_test::makePicture();
  first->gdiBitmap = 11;
  RasterPicture* second = Pic_CreatePicture(5, 4, 24, nullptr, nullptr, 0);
  second->gdiBitmap = 22;
  EXPECT_EQ(Pic_AttachPicture(chart, nullptr), 0);
  EXPECT_EQ(Pic_AttachPicture(chart, first), 1);
  EXPECT_EQ(chart->featureTable, nullptr);
  EXPECT_EQ(chart->topology.xmax, kPictureWidth);
  EXPECT_EQ(first->owner, chart);
  // Attaching the same picture again must not run the replacement, which would free the very
  // picture being attached.
  EXPECT_EQ(Pic_AttachPicture(chart, first), 1) << "already the chart's picture";
  EXPECT_TRUE(g_releasedBitmaps.empty());
  EXPECT_EQ(Pic_AttachPicture(chart, second), 1);
  EXPECT_EQ(g_releasedBitmaps, std::vector<std::uint32_t>{11}) << "the replaced picture is freed";
  EXPECT_EQ(Pic_GetChartPicture(chart), second);
  EXPECT_EQ(chart->topology.xmax, 5);
  EXPECT_EQ(chart->topology.ymax, 4);
  // The chart was opened without a loader that would free its topology.
  ch_FreeTopology(&chart->topology);
  EXPECT_EQ(Load_CloseChart(chart), 0);
  EXPECT_EQ(g_releasedBitmaps, (std::vector<std::uint32_t>{11, 22})) << "the chart's end frees its picture";
  Pic_InitViewLibrary();
}

TEST_F(RasterChartTest, ViewMessagesAndPaintsOutsideTheView) {
  OwnedPicture picture(raster_view_test::makePicture());
  writeRasterChart("m", picture.get(), raster_view_test::pictureRecord());
  _chart_* chart = Pic_OpenChart(path("m._bp").c_str());
  ASSERT_NE(chart, nullptr);
  RasterPicture* held = Pic_GetChartPicture(chart);
  ASSERT_NE(held, nullptr);
  int status = 0;
  // A reference into the chart's projection, while border below is a copy. The test can thus spoil
  // the bounds and see whether a message computes them again.
  auto& bounds = chart->projection->geoBounds;
  const auto border = bounds;
  // No latitude or longitude in radians reaches 9, so finding it afterwards proves that the bounds
  // were not recomputed.
  bounds = {9, 9, 9, 9};
  Pic_PadManagerHandler(nullptr, held, DRAW_MESSAGE_ADDED, 5, &status);
  EXPECT_EQ(bounds, border) << "the first 1003 computes the border";
  bounds = {9, 9, 9, 9};
  Pic_PadManagerHandler(nullptr, held, DRAW_MESSAGE_ADDED, 5, &status);
  EXPECT_EQ(bounds[0], 9) << "a second 1003 waits for a 1004";
  Pic_PadManagerHandler(nullptr, held, DRAW_MESSAGE_REMOVED, 5, &status);
  EXPECT_EQ(status, 0);
  Pic_PadManagerHandler(nullptr, held, DRAW_MESSAGE_ADDED, 5, &status);
  EXPECT_EQ(bounds, border);

  ZizEdovive* view = Draw_OpenView("outside", nullptr, chart->projection, nullptr, 0, nullptr);
  ASSERT_NE(view, nullptr);
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  // The device and context are put together by hand, so the clip box alone decides what is in
  // view. The box at 5000 misses the 64 × 48 picture and the one at 0 overlaps it.
  DrawDevice device;
  device.dc = dc;
  DrawContext context;
  context.device = &device;
  context.view = view;
  device.clipBox = {5000, 5000, 5100, 5100};
  EXPECT_EQ(Pic_PadManagerHandler(&context, held, DRAW_MESSAGE_DRAW, 7, &status), 0) << "nothing of the chart in view";
  device.clipBox = {0, 0, 10, 10};
  // The 7 passed in comes back once the chart has been drawn, while a chart out of view gives 0.
  // Without a picture the 7 is returned too.
  EXPECT_EQ(Pic_PadManagerHandler(&context, held, DRAW_MESSAGE_DRAW, 7, &status), 7);
  EXPECT_EQ(Pic_PadManagerHandler(&context, held, PIC_MESSAGE_PAINT_29993, 7, &status), 1);
  EXPECT_EQ(Pic_PadManagerHandler(&context, nullptr, DRAW_MESSAGE_DRAW, 7, &status), 7) << "no picture, no drawing";
  platform::gdi::DeleteDC(dc);
  Draw_CloseView(view);
  EXPECT_EQ(Load_CloseChart(chart), 0);
}

// The colour a painted pixel must have: the picture pixel its view position
// maps to, or the view's background where it maps outside the picture or
// onto the transparent value. Nothing for positions within margin picture
// pixels of the picture's edge, where the paint box, rounded to whole view
// pixels, decides.
std::optional<std::uint32_t> expectedColour(const RasterPicture* picture, const GeodTransform& transform,
                                            GeodTransformFunction function, double x, double y, std::uint32_t transparent,
                                            std::uint32_t background, double margin) {
  GeodXY source;
  if (function({x, y}, &source, &transform) != 0) return background;
  const auto nearEdge = [margin](double value, double size) {
    return std::fabs(value) < margin || std::fabs(value - size) < margin;
  };
  // With a margin of 0.75 and a width of 64, only positions from 0.75 to 63.25, or clearly outside
  // the picture, are judged.
  if (nearEdge(source.x, picture->width) || nearEdge(source.y, picture->height)) return std::nullopt;
  // Rounds to the nearest whole pixel with halves going up, so 2.5 reads column 3.
  const double column = std::floor(source.x + 0.5);
  const double row = std::floor(source.y + 0.5);
  if (source.x < 0 || source.y < 0 || column >= picture->width || row >= picture->height) return background;
  const std::uint32_t value = Pic_GetPixel(picture, static_cast<int>(column), static_cast<int>(row));
  // The raw value is compared before any colour lookup: at 8 bits the transparent value is a table
  // index, at 24 bits it is the colour itself.
  if (value == transparent) return background;
  if (Pic_BitCount(picture) > 8) return value & 0xFFFFFF;
  // Table entries take four bytes with blue first: the fixture stores 0x2060A0 as A0, 60, 20, and
  // the shifts put it back together as 0x2060A0.
  const std::uint8_t* entry = Pic_ColourTable(picture) + 4 * value;
  return std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0];
}

// Counts the pixels of the painted image that differ from what the
// transform gives over the view's background.
int differingPixels(const QImage& image, const QImage& background, ZizEdovive* view, _chart_* chart,
                    const GeodGeoPoint& centre, std::uint32_t transparent) {
  GeodTransformFunction function = nullptr;
  GeodTransform transform;
  // The transform runs from the view to the chart, since each painted pixel asks which picture
  // pixel it came from.
  EXPECT_EQ(Geod_MakeTransform(view->projection, *chart->projection, &function, &transform), 0);
  GeodXY middle;
  Geod_GeoToPlane(centre, &middle, view->projection);
  // Must match the corner that paint() computes from the same centre, or every pixel would be
  // compared with a shifted neighbour.
  const int left = static_cast<int>(std::lround(middle.x)) - image.width() / 2;
  const int top = static_cast<int>(std::lround(middle.y)) - image.height() / 2;
  const RasterPicture* picture = Pic_GetChartPicture(chart);
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const auto want = expectedColour(picture, transform, function, left + x, top + y, transparent,
                                       background.pixel(x, y) & 0xFFFFFF, 0.75);
      // The first test asks whether there is an expectation at all, not whether the colour is
      // non-zero, so an expected black still counts. The mask leaves out the alpha byte.
      differing += want && (image.pixel(x, y) & 0xFFFFFF) != *want;
    }
  }
  return differing;
}

TEST_F(RasterChartTest, ViewsOfTheChartsOwnProjectionDrawEveryPixel) {
  OwnedPicture picture(raster_view_test::makePicture());
  writeRasterChart("own", picture.get(), raster_view_test::pictureRecord());
  _chart_* chart = Pic_OpenChart(path("own._bp").c_str());
  ASSERT_NE(chart, nullptr);
  GeodProjection zoomed = *chart->projection;
  Geod_SetScale(80000, &zoomed);  // 2.5 view pixels per picture pixel: a scale and a shift
  ZizEdovive* view = Draw_OpenView("own", nullptr, &zoomed, nullptr, 0, nullptr);
  // Painted before the chart is added, so it shows what must remain in the margins and under
  // transparent pixels.
  const QImage background = paint(view, kCentre, 200, 150);
  ASSERT_EQ(Draw_AddChartToView(view, chart, 0, 0, 1, nullptr), DRAW_OK);
  const QImage image = paint(view, kCentre, 200, 150);
  EXPECT_EQ(differingPixels(image, background, view, chart, kCentre, 255), 0);
  // The diagonal of the transparent value leaves the background.
  int shown = 0;
  // The picture covers 160 of the 200 columns (64 × 2.5), so the margins give about 40 matches.
  // More than 40 needs the transparent diagonal, which crosses this middle row.
  for (int x = 0; x < image.width(); ++x) shown += image.pixel(x, image.height() / 2) == background.pixel(x, image.height() / 2);
  EXPECT_GT(shown, 40) << "the margins and the diagonal";

  // A 24-bit picture attached to the chart: black stays transparent.
  RasterPicture* rgb = Pic_CreatePicture(kPictureWidth, kPictureHeight, 24, nullptr, nullptr, 0);
  for (int y = 0; y < kPictureHeight; ++y) {
    // Every third diagonal is black, which spreads transparent pixels over the whole picture; the
    // comparison below therefore passes 0 as the transparent value.
    for (int x = 0; x < kPictureWidth; ++x) Pic_SetPixel(rgb, x, y, (x + y) % 3 == 0 ? 0 : 0x3070B0);
  }
  // The view is not told of the change: the next paint has to pick up the chart's new picture by
  // itself.
  ASSERT_EQ(Pic_AttachPicture(chart, rgb), 1);
  const QImage coloured = paint(view, kCentre, 200, 150);
  EXPECT_EQ(differingPixels(coloured, background, view, chart, kCentre, 0), 0);
  Draw_CloseView(view);
  EXPECT_EQ(Load_CloseChart(chart), 0);
}

TEST_F(RasterChartTest, ViewsOfAnotherProjectionDrawByCells) {
  OwnedPicture picture(raster_view_test::makePicture());
  writeRasterChart("gk", picture.get(), raster_view_test::pictureRecord());
  _chart_* chart = Pic_OpenChart(path("gk._bp").c_str());
  ASSERT_NE(chart, nullptr);
  GeodProjection gaussKruger;
  const double meridian = 21 * kDegree;  // four degrees west of the picture: a visible turn
  ASSERT_EQ(Geod_InitGaussKruger(kCentre.lat, kCentre.lon, &meridian, nullptr, nullptr, 100000, 1, "W84", 0, 0, &gaussKruger), 0);
  ZizEdovive* view = Draw_OpenView("gauss", nullptr, &gaussKruger, nullptr, 0, nullptr);
  ASSERT_EQ(Draw_SetViewScale(view, 200000), DRAW_OK);  // the whole picture, turned, with a margin
  const QImage background = paint(view, kCentre, 200, 150);
  ASSERT_EQ(Draw_AddChartToView(view, chart, 0, 0, 1, nullptr), DRAW_OK);
  const QImage image = paint(view, kCentre, 200, 150);
  // Cells interpolate the transform: a few pixels on colour edges may round
  // to the neighbour.
  EXPECT_LT(differingPixels(image, background, view, chart, kCentre, 255), 200 * 150 / 100);
  // The count above does not say where the differing pixels lie, so the golden image guards the
  // shape of the result.
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "raster", "reprojected"));
  Draw_CloseView(view);
  EXPECT_EQ(Load_CloseChart(chart), 0);
}

}  // namespace

namespace {

TEST_F(RasterChartTest, ChartsWithGeoreferencesOfTheirOwnOpenOrFailWithLastErrorTwo) {
  const auto fixture = [](const char* folder, const char* name) { return (kwtest::testDataDir() / folder / name).string(); };
  struct Opened {
    const char* folder;
    const char* name;
    std::uint32_t code;
    std::int32_t width;
  };
  // These files carry their georeference inside, so no "._bg" file is written for them.
  for (const Opened& c : {Opened{"kap", "utm.kap", kGeodCodeMU, 200}, Opened{"geotiff", "utm33n.tif", kGeodCodeMU, 40}}) {
    SCOPED_TRACE(c.name);
    _chart_* chart = Pic_OpenChart(fixture(c.folder, c.name).c_str());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->lastError, 0u);
    EXPECT_EQ(chart->projection->code, c.code);
    ASSERT_NE(Pic_GetChartPicture(chart), nullptr);
    EXPECT_EQ(Pic_GetChartPicture(chart)->width, c.width);
    EXPECT_EQ(Load_CloseChart(chart), 0);
  }
  // A KAP without reference points and a TIFF without tie points have no georeference.
  std::ifstream in(fixture("kap", "utm.kap"), std::ios::binary);
  // Stream buffer iterators copy every byte, whitespace included, as the chart's binary part
  // needs. The extra parentheses keep the line from being read as a function declaration.
  std::string kap((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Changing one letter spoils each tag and keeps the file's length, so whatever lies behind it
  // stays at its offset. The search can resume at the same place because the tag no longer matches
  // there.
  for (std::size_t at = kap.find("REF/"); at != std::string::npos; at = kap.find("REF/", at)) kap[at] = 'X';
  std::ofstream(path("noref.kap"), std::ios::binary) << kap;
  // Copied into the test's folder so that path() finds both files in the loop below.
  std::filesystem::copy_file(fixture("geotiff", "plain.tif"), path("plain.tif"));
  const GeodProjection record = raster_view_test::pictureRecord();
  for (const char* name : {"noref.kap", "plain.tif"}) {
    SCOPED_TRACE(name);
    _chart_* chart = Load_OpenChart(path("probe").c_str(), &record, 0, nullptr);
    ASSERT_NE(chart, nullptr);
    int status = 0;
    const std::string chartPath = path(name);
    EXPECT_EQ(Pic_PictureLoaderHandler(chart, const_cast<char*>(chartPath.c_str()), 1001, 0, &status), -1);
    EXPECT_EQ(chart->lastError, 2u);
    chart->lastError = 0;
    EXPECT_EQ(Load_CloseChart(chart), 0);
  }
}

}  // namespace
