// The base chart view grabbed into images: its surfaces, the background
// blend, the crosshair, and the zoom rectangle and click under synthetic
// mouse events.

#include "tests/common/widget_app.h"
#include "workspace/widgets/ctx_sheet_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <memory>

#include "chart/model/element_edit.h"
#include "chart/model/topology.h"
#include "formats/registry/load_library.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_paint.h"
#include "platform/ui/screen_metrics.h"
#include "presentation/draw/views.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/tool_library.h"
#include "tests/workspace/workspace_fixture.h"

namespace {

namespace gdi = platform::gdi;

// A view that draws the document's crosshair over the charts, and the
// active chart's border when asked.
class CrosshairView : public CtxSheetView {
 public:
  void AfterDraw(gdi::HDC dc) override {
    DrawCrosshair(dc);
    if (border) DrawChartBorder(dc, nullptr);
  }
  bool border = false;
};

class SheetViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_view");
  }
  void SetUp() override {
    // A small screen keeps the surfaces, and the blend over them, quick.
    m_previousScreen = platform::ui::setScreenMetricsProvider([] {
      platform::ui::ScreenMetrics screen;
      screen.widthPixels = 440;
      screen.heightPixels = 320;
      return screen;
    });
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    m_view.setAttribute(Qt::WA_DontShowOnScreen);
    m_view.resize(400, 300);
    m_view.SetDocument(&m_document);
    m_view.show();
  }
  void TearDown() override {
    m_view.SetDocument(nullptr);
    m_document.ShutdownContexts();
    Load_Exit();
    Tool_ReleaseLibrary();
    platform::ui::setScreenMetricsProvider(m_previousScreen);
  }

  QImage grab() { return m_view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), m_view.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&m_view, &event);
  }
  // An empty chart in the background context.
  void addBackgroundChart() {
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    _chart_* chart = Load_OpenChart("behind", &projection, 0, workspace_test::freesChartContentOnClose());
    ch_InitEmptyTopology(&chart->topology, 0, 0, 4, 4, 4, 4, 0);
    ASSERT_EQ(m_document.AddChart(chart, nullptr), 1);
    ASSERT_EQ(m_document.MoveChartToBackground(chart), 1);
  }
  // An empty chart in geographic units (1000 to the degree), made active.
  _chart_* addActiveChart(const char* name) {
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    _chart_* chart = Load_OpenChart(name, &projection, 0, workspace_test::freesChartContentOnClose());
    EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 4, 4, 4, 4, 0), 0);
    EXPECT_EQ(m_document.AddChart(chart, nullptr), 1);
    m_document.SetActiveChart(chart);
    return chart;
  }
  // A node of the chart under the view point; 0 when none could be made.
  std::int32_t nodeAt(_chart_* chart, _xy_ view) {
    constexpr double kToUnits = 1000 * 180 / 3.141592653589793;
    GeodGeoPoint geo;
    if (m_document.ViewToGeo(view, geo) != 1) return 0;
    std::int32_t node = 0;
    const _xy_ point{static_cast<std::int32_t>(geo.lon * kToUnits), static_cast<std::int32_t>(geo.lat * kToUnits)};
    return ch_CreateNode(&chart->topology, &node, point) == 0 ? node : 0;
  }
  // The picture of one context alone at the view's size.
  QImage contextPicture(ZizEdovive* context) {
    QImage image(400, 300, QImage::Format_RGB32);
    gdi::HDC dc = gdi::createImageDC(image);
    const gdi::RECT client{0, 0, 400, 300};
    Draw_PaintView(context, &client, dc, 0, 0);
    gdi::DeleteDC(dc);
    return image;
  }

  platform::ui::ScreenMetricsProvider m_previousScreen;
  CtxSheetDoc m_document;
  CrosshairView m_view;
};

TEST_F(SheetViewTest, ACleanViewRepaintsWithoutPaintingTheContexts) {
  const QImage first = grab();
  const int paints = m_view.ContextPaints();
  EXPECT_GT(paints, 0);
  EXPECT_FALSE(m_view.IsDirty());
  EXPECT_EQ(grab(), first);
  EXPECT_EQ(m_view.ContextPaints(), paints);
  // Shrinking keeps the picture, growing rebuilds it.
  m_view.resize(300, 200);
  EXPECT_FALSE(m_view.IsDirty());
  m_view.resize(420, 200);
  EXPECT_TRUE(m_view.IsDirty());
  m_document.UpdateViews(1);
  EXPECT_GT(m_view.ContextPaints(), paints);
}

TEST_F(SheetViewTest, TheBackgroundIsBlendedOverTheForegroundWithTheTransparency) {
  addBackgroundChart();
  // Different palettes give the two pictures different background colours.
  Draw_SetViewPalette(m_document.GetBackgroundContext(), 4);
  const QImage front = contextPicture(m_document.GetForegroundContext());
  const QImage back = contextPicture(m_document.GetBackgroundContext());
  const QRgb f = front.pixel(100, 100);
  const QRgb b = back.pixel(100, 100);
  ASSERT_NE(f, b);
  for (int transparency : {30, 75}) {
    m_document.SetTransparency(transparency);
    m_document.UpdateViews(1);
    const QRgb blended = grab().pixel(100, 100);
    const auto mix = [&](int fg, int bg) { return (transparency * bg + (100 - transparency) * fg) / 100; };
    EXPECT_EQ(qRed(blended), mix(qRed(f), qRed(b))) << transparency;
    EXPECT_EQ(qGreen(blended), mix(qGreen(f), qGreen(b))) << transparency;
    EXPECT_EQ(qBlue(blended), mix(qBlue(f), qBlue(b))) << transparency;
  }
}

TEST_F(SheetViewTest, BackgroundPixelsOfTheKeyColourKeepTheForeground) {
  addBackgroundChart();
  // Without their own fill the background's empty charts leave the key colour everywhere.
  m_view.SetPaintFlags(DRAW_PAINT_NO_BACKGROUND);
  m_view.resize(400, 300);
  m_document.UpdateViews(1);
  const QImage keyed = grab();
  m_document.MoveChartToForeground(nullptr);
  const QImage alone = grab();
  EXPECT_EQ(keyed.pixel(100, 100), alone.pixel(100, 100));
}

TEST_F(SheetViewTest, TheCrosshairShowsInItsColourAroundTheCentre) {
  for (int index = 0; index < 8; ++index) {
    m_document.SetCrosshair(index);
    m_document.UpdateViews(1);
    const QImage image = grab();
    const std::uint32_t colour = CtxSheetDoc::kCrosshairColours[static_cast<std::size_t>(index)];
    const QRgb expected = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // The circle of radius 10 and the four strokes.
    EXPECT_EQ(image.pixel(200 + 10, 150), expected) << index;
    EXPECT_EQ(image.pixel(200, 150 - 10), expected) << index;
    EXPECT_EQ(image.pixel(100, 150), expected) << index;         // from a quarter of the width
    EXPECT_EQ(image.pixel(250, 150), expected) << index;         // towards three quarters
    EXPECT_EQ(image.pixel(200, 80), expected) << index;
    EXPECT_EQ(image.pixel(200, 220), expected) << index;
    EXPECT_NE(image.pixel(60, 150), expected) << index;          // left of the stroke's start
  }
  m_document.SetCrosshair(-1);
  m_document.UpdateViews(1);
  EXPECT_NE(grab().pixel(100, 150), qRgb(0, 0, 0));
}

TEST_F(SheetViewTest, ALeftButtonDragZoomsToTheDraggedRectangle) {
  grab();
  const double scale = m_document.GetScale();
  GeodGeoPoint corner;
  ASSERT_EQ(m_document.ViewToGeo({50, 60}, corner), 1);
  send(QEvent::MouseButtonPress, {250, 260}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {150, 150}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, {50, 60}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {50, 60}, Qt::LeftButton, Qt::NoButton);
  // 200 of 400 pixels wide, 200 of 300 high: the larger share.
  EXPECT_NEAR(m_document.GetScale(), scale * 200 / 300, 1e-6);
  GeodGeoPoint origin;
  ASSERT_EQ(m_document.ViewToGeo({0, 0}, origin), 1);
  EXPECT_NEAR(origin.lat, corner.lat, 1e-7);
  EXPECT_NEAR(origin.lon, corner.lon, 1e-7);
}

TEST_F(SheetViewTest, AClickOrAShortDragCentresTheView) {
  grab();
  for (const QPoint end : {QPoint(100, 80), QPoint(108, 70)}) {
    const double scale = m_document.GetScale();
    GeodGeoPoint clicked;
    ASSERT_EQ(m_document.ViewToGeo({100, 80}, clicked), 1);
    send(QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {100, 80}, Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(m_document.GetScale(), scale);
    _xy_ now;
    ASSERT_EQ(m_document.GeoToView(clicked, now), 1);
    EXPECT_NEAR(now.x, 200, 1);
    EXPECT_NEAR(now.y, 150, 1);
  }
}

TEST_F(SheetViewTest, TheBandStaysInsideTheClientAreaAndLeavesNoTrace) {
  const QImage before = grab();
  send(QEvent::MouseButtonPress, {390, 290}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {600, 500}, Qt::NoButton, Qt::LeftButton);
  const QImage during = grab();
  EXPECT_NE(during, before);
  EXPECT_NE(during.pixel(399, 299), before.pixel(399, 299));  // the band's corner, clamped
  // A release that makes no zoom (too small) erases the band.
  send(QEvent::MouseMove, {395, 295}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(m_view.EndZoomDrag(395, 295), 0);
  EXPECT_EQ(grab(), before);
}

TEST_F(SheetViewTest, TheTileThreadsStatesArePrintedWithTheDiagnosticSwitch) {
  struct PrintingDoc : CtxSheetDoc {
    std::vector<std::string> lines;
    void PrintMessage(const std::string& text) override { lines.push_back(text); }
  } document;
  ASSERT_EQ(document.CreateDefaultView(), 1);
  CtxSheetView view;
  view.SetDocument(&document);
  view.PostTileMessage(1, 0);
  QApplication::processEvents();
  EXPECT_TRUE(document.lines.empty());
  document.SetTileDiagnostics(true);
  for (std::intptr_t state : {0, 1, 2, 3, -1, 7}) view.PostTileMessage(state, 0);
  EXPECT_TRUE(document.lines.empty());  // queued to the view's thread
  QApplication::processEvents();
  EXPECT_EQ(document.lines, (std::vector<std::string>{"on mebmap stop", "on mebmap run", "on mebmap running",
                                                      "on mebmap stopping", "on mebmap finish", "on mebmap 7"}));
  CtxSheetDoc::SetTileDiagnostics(false);  // the switch is the process's
  view.SetDocument(nullptr);
}

TEST_F(SheetViewTest, AnInvertedHighlightComesOffAgainWithoutARepaint) {
  _chart_* chart = addActiveChart("highlighted");
  // An edge across the view.
  const std::int32_t a = nodeAt(chart, {50, 150}), b = nodeAt(chart, {350, 150});
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  std::int32_t edge = 0;
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &edge, a, b, 0, nullptr, nullptr), 0);
  const QImage before = grab();
  const int paints = m_view.ContextPaints();
  const int index = m_document.AddSelection(kElemEdge, edge, 0, nullptr, nullptr);
  const QImage highlighted = grab();
  const QRgb plain = before.pixel(200, 150);
  EXPECT_EQ(highlighted.pixel(200, 150), qRgb(255 - qRed(plain), 255 - qGreen(plain), 255 - qBlue(plain)));
  EXPECT_EQ(highlighted.pixel(200, 120), before.pixel(200, 120));
  m_document.RemoveSelection(index);
  EXPECT_EQ(grab(), before);
  EXPECT_EQ(m_view.ContextPaints(), paints);

  // Outside inverting mode the highlight colour shows, and a removal repaints.
  m_document.SetInvertingHighlights(0);
  m_document.SetHighlightColour(0x00FF00);
  m_document.AddSelection(kElemEdge, edge, 0, nullptr, nullptr);
  EXPECT_EQ(grab().pixel(200, 150), qRgb(0, 255, 0));
  m_document.ClearSelection(1);
  EXPECT_EQ(grab(), before);
  EXPECT_GT(m_view.ContextPaints(), paints);
}

// The border runs along the chart's extent whichever way the chart's y
// axis points (the topology flag that turns its rings' orientation): the
// corners are ordered as the view shows them.
TEST_F(SheetViewTest, TheChartBorderRunsAlongTheExtentWhicheverWayTheYAxisPoints) {
  _chart_* chart = addActiveChart("bordered");
  // Nodes under two view points make the extent.
  ASSERT_NE(nodeAt(chart, {100, 80}), 0);
  ASSERT_NE(nodeAt(chart, {300, 220}), 0);
  ch_FitBorder(&chart->topology);
  m_view.border = true;
  const QRgb grey = qRgb(0x7F, 0x7F, 0x7F);
  for (const std::uint32_t flag : {0u, kChTopoRingConvention}) {
    SCOPED_TRACE(flag);
    chart->topology.flags = (chart->topology.flags & ~kChTopoRingConvention) | flag;
    m_document.UpdateViews(1);
    const QImage image = grab();
    // Each side, away from the corners, within a pixel.
    const auto greyNear = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (image.pixel(x + dx, y + dy) == grey) return true;
      return false;
    };
    int found = 0;
    for (int k = 0; k <= 10; ++k) {
      found += greyNear(100, 100 + 10 * k) + greyNear(300, 100 + 10 * k);
      found += greyNear(120 + 16 * k, 80) + greyNear(120 + 16 * k, 220);
    }
    EXPECT_EQ(found, 2 * 11 + 2 * 11) << "all four sides";
    EXPECT_NE(image.pixel(200, 150), grey) << "nothing inside";
  }
  m_view.border = false;
}

}  // namespace
