// Painting views: the charts set up and told to draw, scale ranges, fonts
// per chart scale, background and clip, group merging, and the device
// context left as it was.

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "formats/registry/load_library.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/draw_words.h"
#include "presentation/draw/presentation_library.h"
#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection.h"
#include "support/tool/tool_library.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;

// Checks view painting from the inside and the outside. Chart handlers record in a PaintLog what
// each message let them see: fonts, viewport origin, clip box and projection. The fixture opens a
// view, and its chart helper joins charts with such a handler to it. Tests then paint into an
// image and compare the logs, the pixels, the result code and the number of live GDI objects. Logs
// must outlive the charts that point to them, and the view is closed before the charts and the
// libraries.
struct PaintLog {
  std::vector<int> messages;
  std::vector<int> symbolFontHeights;  // of the first symbol font at each draw
  std::vector<gdi::POINT> viewportOrigins;
  // In logical coordinates, so relative to the viewport origin logged beside it.
  std::vector<gdi::RECT> clipBoxes;
  std::vector<double> centreLongitudes;  // of the paint's view projection
  std::vector<double> paintWraps;        // wrap longitude of the paint's view projection
  std::vector<double> sharedWraps;       // and of the view's own
  // With this and fillBlack both off the handler only logs, and the picture shows just what the
  // paint itself did.
  bool drawShapes = false;
  bool fillBlack = false;
  std::string name;
  // Shared by several logs to compare the order of their charts; null when order does not matter.
  std::vector<std::string>* order = nullptr;  // every log's name at each message
};

// A chart's drawing: a polyline, a hatched polygon and a palette-coloured
// text through the drawing styles.
int drawingHandler(void* contextArgument, void* userData, int message, int, int*) {
  auto* log = static_cast<PaintLog*>(userData);
  // Other messages, such as the one about a chart leaving, are not logged, so tests can compare
  // the message list exactly.
  if (message != DRAW_MESSAGE_DRAW && message != DRAW_MESSAGE_REBUILD) return 0;
  log->messages.push_back(message);
  if (log->order) log->order->push_back(log->name);
  auto* context = static_cast<DrawContext*>(contextArgument);
  // The message is logged before this check, because a rebuild, or a draw without a device
  // context, must still show up in the log.
  if (message != DRAW_MESSAGE_DRAW || !context->device->dc) return 0;
  const gdi::HDC target = context->device->dc;
  gdi::LOGFONTA symbolFont;
  if (gdi::GetObject(context->device->symbolFonts[0], &symbolFont)) log->symbolFontHeights.push_back(symbolFont.lfHeight);
  gdi::POINT origin;
  gdi::GetViewportOrgEx(target, &origin);
  log->viewportOrigins.push_back(origin);
  gdi::RECT clip;
  gdi::GetClipBox(target, &clip);
  log->clipBoxes.push_back(clip);
  GeodGeoPoint centre;
  Geod_GetCentre(&centre, *context->viewProjection);
  log->centreLongitudes.push_back(centre.lon);
  // The wrap is read twice, from the projection the paint works with and from the view's own
  // record, so a test can tell a change to one from a change to the other.
  log->paintWraps.push_back(context->viewProjection->params.f64(geod_slot::kMercatorWrapLongitude));
  log->sharedWraps.push_back(context->view->projection.params.f64(geod_slot::kMercatorWrapLongitude));
  // The block reaches well past the small test images on every side, so whatever stays unpainted
  // was kept out by the clip.
  if (log->fillBlack) gdi::PatBlt(target, -1000, -1000, 3000, 3000, gdi::BLACKNESS);
  if (!log->drawShapes) return 0;
  const gdi::HDC dc = context->device->dc;
  const DrawLineStyle line{0x020000C0, 0, 3};  // direct red
  Draw_ApplyLineStyle(&line, context);
  const gdi::POINT polyline[] = {{20, 20}, {120, 60}, {230, 30}};
  gdi::Polyline(dc, polyline, 3);
  const DrawAreaStyle hatch{1, 65533};  // palette entry 1, vertical hatch
  Draw_ApplyAreaStyle(&hatch, context);
  const gdi::POINT polygon[] = {{40, 100}, {200, 110}, {150, 220}, {50, 200}};
  gdi::Polygon(dc, polygon, 4);
  gdi::LOGFONTA text;
  // A negative height asks for the character height, without the internal leading.
  text.lfHeight = -20;
  gdi::setFaceName(text, "Arial");
  Draw_ApplyTextStyle(&text, 5, context);
  gdi::TextOutA(dc, 128, 245, "Harbour", 7);
  return 0;
}

// Owns the view, the charts and their logs for one test. Charts made with chart() are closed in
// TearDown, so a test only closes a view it opened itself.
class PaintViewTest : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    m_view = Draw_OpenView("paint view", nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(m_view, nullptr);
    // Counted after the view is open, so anything the view holds is in the base number, and a
    // later difference comes from the paint.
    m_live = gdi::liveObjectCount();
  }
  // The view goes before its charts, and the libraries last, in the reverse order of SetUp.
  void TearDown() override {
    Draw_CloseView(m_view);
    for (_chart_* chart : m_charts) Load_CloseChart(chart);
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // A chart on the view's own projection covering the whole plane, with
  // the logging handler.
  _chart_* chart(const char* name, PaintLog& log, double maximumScale = 0, double minimumScale = 0,
                 double chartScale = 0, ZizEdovive* view = nullptr) {
    if (!view) view = m_view;
    // Works on a copy, so giving the chart another scale leaves the view's projection alone. A
    // chartScale of 0 keeps the view's scale.
    GeodProjection record = view->projection;
    if (chartScale > 0) Geod_SetScale(chartScale, &record);
    _chart_* opened = Load_OpenChart(name, &record, 0, nullptr);
    m_charts.push_back(opened);
    // The bounds are wide enough for the chart to be in sight in ordinary tests; tests about
    // visibility narrow them afterwards.
    opened->topology.xmin = opened->topology.ymin = -1000000;
    opened->topology.xmax = opened->topology.ymax = 1000000;
    EXPECT_EQ(Draw_AddChartHandler(opened, 100, &log, drawingHandler, "drawing"), 0);
    // A limit of 0 leaves that end of the scale range open.
    EXPECT_EQ(Draw_AddChartToView(view, opened, maximumScale, minimumScale, 1, nullptr), DRAW_OK);
    return opened;
  }

  // Logs outlive the charts, which hear of their leaving at the tear-down.
  PaintLog& newLog() { return m_logs.emplace_back(); }

  ZizEdovive* m_view = nullptr;
  // A deque, because the handlers keep pointers to the logs and appending must not move the
  // earlier ones.
  std::deque<PaintLog> m_logs;
  std::vector<_chart_*> m_charts;
  std::size_t m_live = 0;
};

TEST_F(PaintViewTest, APaintMatchesItsGoldenAndLeavesTheContextAsItWas) {
  PaintLog& log = newLog();
  log.drawShapes = true;
  chart("shapes", log);
  ASSERT_EQ(Draw_SetViewPalette(m_view, 0), DRAW_OK);
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  // The selected objects are noted before the paint. The handler selects a pen, a brush and a font
  // through the styles, and the paint has to put these three back.
  const gdi::HGDIOBJ pen = gdi::GetCurrentObject(dc, gdi::OBJ_PEN);
  const gdi::HGDIOBJ brush = gdi::GetCurrentObject(dc, gdi::OBJ_BRUSH);
  const gdi::HGDIOBJ font = gdi::GetCurrentObject(dc, gdi::OBJ_FONT);
  const gdi::RECT rect{0, 0, 256, 256};
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
  EXPECT_EQ(log.messages, std::vector<int>{DRAW_MESSAGE_DRAW});
  EXPECT_EQ(gdi::GetCurrentObject(dc, gdi::OBJ_PEN), pen);
  EXPECT_EQ(gdi::GetCurrentObject(dc, gdi::OBJ_BRUSH), brush);
  EXPECT_EQ(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), font);
  // Checked while the device context is still open, so a pen, brush or font left undeleted by the
  // paint would show.
  EXPECT_EQ(gdi::liveObjectCount(), m_live);
  gdi::DeleteDC(dc);
  // The background is palette colour 0 (B2BEB2 in palette 0).
  EXPECT_EQ(image.pixel(250, 5) & 0xFFFFFF, 0xB2BEB2u);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "draw", "paint_view", {16, 0.002}));

  // Without background the picture keeps what it had.
  QImage untouched(64, 64, QImage::Format_ARGB32);
  // White differs from the background colour, so a background painted by mistake would be seen at
  // (60, 60).
  untouched.fill(Qt::white);
  const gdi::HDC second = gdi::createImageDC(untouched);
  const gdi::RECT small{0, 0, 64, 64};
  log.drawShapes = false;
  EXPECT_EQ(Draw_PaintView(m_view, &small, second, 0, DRAW_PAINT_NO_BACKGROUND), DRAW_OK);
  gdi::DeleteDC(second);
  EXPECT_EQ(untouched.pixel(60, 60) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PaintViewTest, ScaleRangesDecideWhichChartsDraw) {
  const double scale = Draw_GetViewScale(m_view);
  PaintLog& atMaximum = newLog();
  PaintLog& tooSmall = newLog();
  // The maximum equals the view's scale, which shows that the limit itself is still in range.
  chart("at maximum", atMaximum, scale, 0);
  // The minimum is twice the view's scale, so the view falls below the range and this chart is
  // skipped.
  chart("too small", tooSmall, 0, scale * 2);
  QImage image(32, 32, QImage::Format_ARGB32);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, 32, 32};
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, 0), DRAW_OK);
  gdi::DeleteDC(dc);
  EXPECT_EQ(atMaximum.messages, std::vector<int>{DRAW_MESSAGE_DRAW});
  EXPECT_TRUE(tooSmall.messages.empty());

  // Without a device context every chart hears the message, whatever its range.
  PaintTarget target;
  EXPECT_EQ(Draw_DrawView(m_view, &target, DRAW_MESSAGE_DRAW), DRAW_OK);
  EXPECT_EQ(tooSmall.messages, std::vector<int>{DRAW_MESSAGE_DRAW});
  // One message from the paint and one from the call without a device context.
  EXPECT_EQ(atMaximum.messages.size(), 2u);
}

TEST_F(PaintViewTest, SymbolFontsFollowTheChartsScale) {
  const double scale = Draw_GetViewScale(m_view);
  PaintLog& small = newLog();
  PaintLog& large = newLog();
  // The ratio is the view's scale over the chart's, so dividing the view's scale by 0.3 gives a
  // chart at ratio 0.3.
  chart("ratio 0.3", small, 0, 0, scale / 0.3);
  chart("ratio 2", large, 0, 0, scale / 2);
  QImage image(32, 32, QImage::Format_ARGB32);
  const gdi::HDC dc = gdi::createImageDC(image);
  // Points to pixels, negative as in lfHeight. At 96 dots per inch 13 points are 17.33 pixels,
  // giving -17.
  const auto heightOf = [dc](int points) { return -gdi::MulDiv(points, gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY), 72); };
  struct Case {
    std::uint32_t flags;
    std::int16_t size;
    // The divisor at ratio 0.3 is 0.6 and not the ratio itself: 13 / 0.6 = 21.67 gives 22, where
    // 13 / 0.3 would give 43.
    int atRatioSmall;  // points of the chart at ratio 0.3 (divided by 0.6)
    int atRatioLarge;  // points of the chart at ratio 2
  };
  const Case cases[] = {
      {DRAW_VIEW_SCALE_SYMBOL_FONTS, 13, 22, 7},  // 21.67 and 6.5 rounded
      {DRAW_VIEW_SCALE_SYMBOL_FONTS, 1, 2, 1},    // 0.5 stays 1
      {0, 13, 13, 13},                            // fonts made once for the paint
  };
  const gdi::RECT rect{0, 0, 32, 32};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", size " << c.size);
    m_view->drawSettings.flags = c.flags;
    m_view->drawSettings.symbolSize = c.size;
    // Emptied for each case, so that the comparison below also proves one draw per chart and
    // paint.
    small.symbolFontHeights.clear();
    large.symbolFontHeights.clear();
    EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, 0), DRAW_OK);
    EXPECT_EQ(small.symbolFontHeights, std::vector<int>{heightOf(c.atRatioSmall)});
    EXPECT_EQ(large.symbolFontHeights, std::vector<int>{heightOf(c.atRatioLarge)});
    // Fonts made for a single chart's scale must be gone again when the paint returns.
    EXPECT_EQ(gdi::liveObjectCount(), m_live);
  }
  gdi::DeleteDC(dc);
}

TEST_F(PaintViewTest, ARebuildMergesTheChartsGroupsIntoTheView) {
  PaintLog& log = newLog();
  _chart_* shown = chart("grouped", log);
  Load_GroupAdd(m_view->displayGroups, "Soundings", 0);
  // Groups the presentation registered in the chart's copy since it joined.
  DisplayGroupTable& copy = m_view->charts[0]->groups;
  // The same group has value 0 in the view and 1 in the chart's copy, which makes a conflict; the
  // next one is known to the copy only.
  Load_GroupAdd(&copy, "Soundings", 1);
  Load_GroupAdd(&copy, "Depths", 1);
  PaintTarget target;
  // The merge goes both ways: the view gains Depths from the chart, and the chart's Soundings
  // takes the view's 0. An empty target is enough, as nothing is drawn.
  EXPECT_EQ(Draw_DrawView(m_view, &target, DRAW_MESSAGE_REBUILD), DRAW_OK);
  EXPECT_EQ(log.messages, std::vector<int>{DRAW_MESSAGE_REBUILD});
  EXPECT_EQ(Load_GroupGet(m_view->displayGroups, "Depths"), 1);
  EXPECT_EQ(Load_GroupGet(m_view->displayGroups, "Soundings"), 0);  // the view's value wins
  EXPECT_EQ(Load_GroupGet(&copy, "Soundings"), 0);
  (void)shown;
}

TEST_F(PaintViewTest, AViewHeldExclusivelyElsewhereIsNotPaintedAfterTheTimeOut) {
  PaintLog& log = newLog();
  chart("locked", log);
  // Two signals order the threads: held tells the test that the lock is taken, finished tells the
  // holder to let go.
  std::promise<void> held;
  std::promise<void> finished;
  std::thread holder([&] {
    // EXPECT does not leave the lambda on failure, so held is set in any case and the main thread
    // is not left waiting.
    EXPECT_EQ(Draw_LockView(m_view, DRAW_LOCK_EXCLUSIVE, 1000), DRAW_OK);
    held.set_value();
    finished.get_future().wait();
    Draw_UnlockView(m_view, DRAW_LOCK_EXCLUSIVE);
  });
  // Without this wait the paint could get the lock before the holder does.
  held.get_future().wait();
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, 16, 16};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, 0), DRAW_ERR_TIMEOUT);
  // Only a lower bound, with 100 ms of slack: a busy machine may take longer, but the paint must
  // not give up early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(DRAW_VIEW_LOCK_TIMEOUT_MS - 100));
  // The holder waits for this signal, so it has to come before the join.
  finished.set_value();
  holder.join();
  gdi::DeleteDC(dc);
  EXPECT_TRUE(log.messages.empty());
  // The time-out is also kept in the view, besides being returned.
  EXPECT_EQ(m_view->lastError, DRAW_ERR_TIMEOUT);
  EXPECT_EQ(gdi::liveObjectCount(), m_live);
  // Free again, the view paints.
  EXPECT_EQ(Draw_DrawView(m_view, nullptr, DRAW_MESSAGE_DRAW), DRAW_OK);
  // The log was empty until now, so this single message comes from the draw after the release.
  // That draw passes no target at all.
  EXPECT_EQ(log.messages, std::vector<int>{DRAW_MESSAGE_DRAW});
}

TEST_F(PaintViewTest, ChartsMoveTheWrapOfThePaintsOwnProjectionOnly) {
  const double degree = std::numbers::pi / 180;
  PaintLog& east = newLog();
  PaintLog& west = newLog();
  struct Bounds {
    _chart_* chart;
    double west, east;
  };
  const Bounds charts[] = {{chart("east", east), 100 * degree, 120 * degree},
                           {chart("west", west), -150 * degree, -120 * degree}};
  for (const Bounds& b : charts) {
    // The bounds are given as north, west, south, east. Each chart's centre longitude follows from
    // its own bounds, 110 and -135 degrees, so the two charts call for clearly different wraps.
    b.chart->projection->geoBounds = {10 * degree, b.west, -10 * degree, b.east};
    b.chart->projection->centreLon = (b.west + b.east) / 2;
  }
  // A full copy from before the paint, for the comparison of the whole record at the end.
  const GeodProjection before = m_view->projection;
  const double sharedWrap = before.params.f64(geod_slot::kMercatorWrapLongitude);
  QImage image(32, 32, QImage::Format_ARGB32);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, 32, 32};
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, 0), DRAW_OK);
  gdi::DeleteDC(dc);
  // Exactly one draw each, which also makes the indexing below valid.
  ASSERT_EQ(east.paintWraps.size(), 1u);
  ASSERT_EQ(west.paintWraps.size(), 1u);
  // The western chart's wrap is just west of its west bound, the eastern
  // one's elsewhere; the view's own record never changes.
  EXPECT_NEAR(west.paintWraps[0], -150 * degree, 1e-3);
  EXPECT_GT(std::abs(east.paintWraps[0] - west.paintWraps[0]), 10 * degree);
  EXPECT_EQ(east.sharedWraps[0], sharedWrap);
  EXPECT_EQ(west.sharedWraps[0], sharedWrap);
  // Compares the whole record, so a change to a field other than the wrap would be noticed too.
  EXPECT_EQ(std::memcmp(&before, &m_view->projection, sizeof before), 0);
}

TEST_F(PaintViewTest, AMercatorViewRunningPastTheAntimeridianDrawsEachChartAgainEastOfIt) {
  PaintLog& log = newLog();
  chart("across", log);
  const double degree = std::numbers::pi / 180;
  ASSERT_EQ(Draw_SetViewCentre(m_view, {0, 179 * degree}, nullptr), DRAW_OK);
  // The antimeridian's plane x, from the view's own conversion a degree and
  // half a degree west of it.
  GeodXY at179;
  GeodXY at179half;
  ASSERT_EQ(Geod_GeoToPlane({0, 179 * degree}, &at179, m_view->projection), 0);
  ASSERT_EQ(Geod_GeoToPlane({0, 179.5 * degree}, &at179half, m_view->projection), 0);
  // Mercator x grows evenly with longitude, so the step from 179 to 179.5 degrees, taken once
  // more, reaches 180.
  const double antimeridianX = 2 * at179half.x - at179.x;
  // Keeps the antimeridian inside the image and the image itself at a reasonable size.
  ASSERT_GT(antimeridianX, 20);
  ASSERT_LT(antimeridianX, 2000);
  // Leaves 100 pixels east of the antimeridian for the second drawing to fill.
  const int width = static_cast<int>(antimeridianX) + 100;
  QImage image(width, 50, QImage::Format_ARGB32);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, width, 50};
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, DRAW_PAINT_REPEAT_EAST | DRAW_PAINT_CLIP), DRAW_OK);
  ASSERT_EQ(log.messages, (std::vector<int>{DRAW_MESSAGE_DRAW, DRAW_MESSAGE_DRAW}));
  ASSERT_EQ(log.viewportOrigins.size(), 2u);
  EXPECT_EQ(log.viewportOrigins[0].x, 0);
  EXPECT_NEAR(log.viewportOrigins[1].x, antimeridianX, 1.0);
  // The first drawing stops at the antimeridian, the second one shows the
  // rest of the rectangle from its own origin.
  EXPECT_NEAR(log.clipBoxes[0].right, antimeridianX, 1.0);
  // The second clip box is measured from the moved origin, so it runs from 0 to about 100, the
  // strip that is left.
  EXPECT_NEAR(log.clipBoxes[1].right, width - antimeridianX, 1.0);
  EXPECT_EQ(log.clipBoxes[1].left, 0);
  EXPECT_NEAR(log.centreLongitudes[0], 179 * degree, 1e-9);
  // For the second drawing the paint's projection is centred on -180 degrees, the same meridian
  // seen from the east.
  EXPECT_NEAR(log.centreLongitudes[1], -std::numbers::pi, 1e-3);
  GeodGeoPoint centre;
  // The centre changed only in the paint's projection; the view still has its 179 degrees. The
  // value read here also serves as the centre of the rotation below.
  ASSERT_EQ(Draw_GetViewCentre(m_view, &centre), DRAW_OK);
  EXPECT_NEAR(centre.lon, 179 * degree, 1e-9);
  // The viewport origin moved for the repeat must be back at 0 when the paint returns.
  gdi::POINT origin;
  gdi::GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 0);

  // Without the flag the chart is drawn once.
  log.messages.clear();
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
  EXPECT_EQ(log.messages, std::vector<int>{DRAW_MESSAGE_DRAW});

  // A rotated view paints once and reports the repeat unsupported.
  ASSERT_EQ(Geod_SetRotation(0.2, centre, &m_view->projection), 0);
  log.messages.clear();
  // The error does not stop the paint: the chart is still drawn once.
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, DRAW_PAINT_REPEAT_EAST), DRAW_ERR_NOT_SUPPORTED);
  EXPECT_EQ(log.messages, std::vector<int>{DRAW_MESSAGE_DRAW});
  gdi::DeleteDC(dc);
  EXPECT_EQ(gdi::liveObjectCount(), m_live);
}

TEST_F(PaintViewTest, AnAzimuthalViewClipsToItsDisc) {
  // A hemisphere wider than the window is high: its disc meets the upper
  // and lower sides.
  GeodProjection record;
  // The view gets its own projection record, with a window as large as the image, in place of the
  // default one used by the fixture.
  record.code = record.initCode = kGeodCodeSl;
  geodSetDatum(&record, "W84");
  record.unitsPerMm = 10;
  record.window = {0, 0, 64, 32};
  Geod_SetScale(3.75e9, &record);
  ZizEdovive* view = Draw_OpenView("disc view", nullptr, &record, nullptr, 0, nullptr);
  ASSERT_NE(view, nullptr);
  GeodIntRect disc;
  ASSERT_EQ(Geod_AzimuthalDiscRectIfSl(view->projection, {0, 0}, {64, 32}, &disc), 1);
  // Space is needed on both sides of the disc, so that the corner probes fall on background.
  ASSERT_GT(disc.left, 4);
  ASSERT_LT(disc.right, 60);
  PaintLog& log = newLog();
  // The chart fills everything it can reach with black, so the black area is the shape of the
  // clip.
  log.fillBlack = true;
  chart("filled", log, 0, 0, 0, view);
  ASSERT_EQ(Draw_SetViewPalette(view, 0), DRAW_OK);
  QImage image(64, 32, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, 64, 32};
  // No clip flag is passed: the disc limits the drawing without DRAW_PAINT_CLIP.
  EXPECT_EQ(Draw_PaintView(view, &rect, dc, 0, 0), DRAW_OK);
  gdi::DeleteDC(dc);
  EXPECT_EQ(log.messages, std::vector<int>{DRAW_MESSAGE_DRAW});
  const int middleX = (disc.left + disc.right) / 2;
  const int middleY = (disc.top + disc.bottom) / 2;
  struct Probe {
    int x, y;
    unsigned rgb;
  };
  // Black is expected inside the disc and palette colour 0 outside. The last probe tells a round
  // clip from one that uses only the disc's bounding rectangle.
  const Probe probes[] = {
      {middleX, middleY, 0u},                // the disc's middle
      {disc.left + 2, middleY, 0u},          // just inside its west edge
      {disc.right - 3, middleY, 0u},         // just inside its east edge
      {1, 1, 0xB2BEB2u},                     // the window's corners show the background
      {62, 30, 0xB2BEB2u},
      {disc.left + 3, 1, 0xB2BEB2u},         // inside the disc's square, outside its circle
  };
  for (const Probe& p : probes) EXPECT_EQ(image.pixel(p.x, p.y) & 0xFFFFFF, p.rgb) << p.x << ", " << p.y;
  // The fixture closes only its own view, so this one is closed here; its chart is left to
  // TearDown.
  EXPECT_EQ(Draw_CloseView(view), DRAW_OK);
}

// Adds to the same list as the chart logs, so its place among them can be read.
int viewHandler(void*, void* userData, int message, int, int*) {
  if (message == DRAW_MESSAGE_DRAW) static_cast<std::vector<std::string>*>(userData)->push_back("view");
  return 0;
}

TEST_F(PaintViewTest, ChartsOutOfSightAreSkippedAndTheViewsHandlersDrawLast) {
  std::vector<std::string> order;
  PaintLog& first = newLog();
  PaintLog& hidden = newLog();
  PaintLog& last = newLog();
  for (PaintLog* log : {&first, &hidden, &last}) log->order = &order;
  first.name = "first added";
  hidden.name = "out of sight";
  last.name = "last added";
  chart("first added", first);
  _chart_* away = chart("out of sight", hidden);
  // Moved after joining the view, far from the 32 by 32 window, so the paint has to judge sight by
  // the bounds as they are now.
  away->topology.xmin = away->topology.ymin = 900000;
  away->topology.xmax = away->topology.ymax = 900100;
  chart("last added", last);
  ASSERT_EQ(Tool_ChainAdd(m_view->handlers, "after", viewHandler, &order, 0), 0);
  QImage image(32, 32, QImage::Format_ARGB32);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, 32, 32};
  // The set-up failure of the chart out of sight is not the paint's result.
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, 0), DRAW_OK);
  gdi::DeleteDC(dc);
  // Two charts and the view's handler; the chart out of sight adds nothing.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_TRUE(hidden.messages.empty());
  EXPECT_EQ(order.back(), "view");
  // The handler points to the local order list, and TearDown closes the view after that list is
  // gone, so it must be removed here.
  EXPECT_EQ(Tool_ChainRemove(m_view->handlers, "after"), 0);
}

TEST_F(PaintViewTest, ChartViewBoxesBySampling) {
  PaintLog& log = newLog();
  _chart_* same = chart("same plane", log);
  same->topology.xmin = -100;
  same->topology.ymin = -50;
  same->topology.xmax = 300;
  same->topology.ymax = 250;
  struct Case {
    const char* what;
    double box[4];
    int visible;
    // The box after the call: its overlap with the chart when visible, unchanged when not. For
    // example 200 to 400 both ways against a chart ending at (300, 250) becomes 200 to 300 and 200
    // to 250.
    double narrowed[4];
  };
  const Case cases[] = {
      {"box holding the chart", {-1000, -1000, 1000, 1000}, 1, {-100, -50, 300, 250}},
      {"box inside the chart", {0, 0, 10, 20}, 1, {0, 0, 10, 20}},
      {"box across a corner", {200, 200, 400, 400}, 1, {200, 200, 300, 250}},
      {"box beside the chart", {301, 0, 400, 10}, 0, {301, 0, 400, 10}},
      {"box west of the origin", {-1000, -1000, -200, 1000}, 0, {-1000, -1000, -200, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call narrows the box in place, so each case passes a copy.
    double box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
    EXPECT_EQ(Draw_GetChartViewBox(m_view, same, box, 100), c.visible);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], c.narrowed[i], 1e-6) << i;
  }

  // A chart wholly west of and above the origin ends where it ends.
  same->topology.xmin = -500;
  same->topology.xmax = -300;
  same->topology.ymin = -400;
  same->topology.ymax = -200;
  // Every chart coordinate is negative here. A search for the largest value that started at 0
  // would end the box at 0 instead of at -300 and -200.
  double box[4] = {-1000, -1000, 1000, 1000};
  EXPECT_EQ(Draw_GetChartViewBox(m_view, same, box, 100), 1);
  EXPECT_NEAR(box[2], -300, 1e-6);
  EXPECT_NEAR(box[3], -200, 1e-6);

  // A chart at a scale half as large covers twice as many view plane units.
  PaintLog& other = newLog();
  _chart_* doubled = chart("twice the scale", other, 0, 0, Draw_GetViewScale(m_view) * 2);
  doubled->topology.xmin = 0;
  doubled->topology.ymin = 0;
  doubled->topology.xmax = 400;
  doubled->topology.ymax = 200;
  GeodXY corner;
  GeodGeoPoint geo;
  // The expected corner goes from the chart's plane to a geographic point and on to the view's
  // plane, independent of the function under test.
  ASSERT_EQ(Geod_PlaneToGeo({400, 200}, &geo, *doubled->projection), 0);
  ASSERT_EQ(Geod_GeoToPlane(geo, &corner, m_view->projection), 0);
  double wide[4] = {-1e6, -1e6, 1e6, 1e6};
  EXPECT_EQ(Draw_GetChartViewBox(m_view, doubled, wide, 100), 1);
  EXPECT_NEAR(wide[2], corner.x, 1e-2);
  EXPECT_NEAR(wide[3], corner.y, 1e-2);
  // The chart is 400 by 200 in its own units; at twice the scale number that makes 800 by 400 in
  // the view's.
  EXPECT_NEAR(wide[2] - wide[0], 800, 1e-2);
  EXPECT_NEAR(wide[3] - wide[1], 400, 1e-2);
}

// A chart whose every area part is too long, met twice in one paint.
int tooLongHandler(void* contextArgument, void*, int message, int, int*) {
  if (message != DRAW_MESSAGE_DRAW) return 0;
  auto* context = static_cast<DrawContext*>(contextArgument);
  DrawAreaCollector collector;
  collector.context = context;
  // The collector claims to be full already, so a single further point is too many and no long
  // part has to be built.
  collector.collected = DRAW_MAX_PART_POINTS;
  DrawPoint point;
  DrawPart part{1, &point};
  // Both calls must return the error, although the user is told only once.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Draw_CollectSegment(&part, &collector), DRAW_ERR_SEGMENT_TOO_LONG);
  return 0;
}

TEST_F(PaintViewTest, ATooLongAreaPartIsToldOnceAfterThePaint) {
  std::vector<std::string> told;
  // Message boxes are caught here in place of a dialog, which would wait for an answer.
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    told.push_back(request.text);
    return platform::ui::kIdOk;
  });
  PaintLog& log = newLog();
  _chart_* opened = chart("too long", log);
  EXPECT_EQ(Draw_AddChartHandler(opened, 90, nullptr, tooLongHandler, "too long"), 0);
  QImage image(32, 32, QImage::Format_ARGB32);
  const gdi::HDC dc = gdi::createImageDC(image);
  const gdi::RECT rect{0, 0, 32, 32};
  // The handler itself returns 0, so the overlong part does not turn into an error of the paint.
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, 0), DRAW_OK);
  EXPECT_EQ(told, std::vector<std::string>{"Segment too long"});
  told.clear();
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, 0), DRAW_OK);
  // Told once for each paint: the second paint reports it again.
  EXPECT_EQ(told.size(), 1u);
  gdi::DeleteDC(dc);
  // The presenter refers to the local list, so the previous one goes back before the test ends.
  platform::ui::setMessageBoxPresenter(previous);
}

}  // namespace
