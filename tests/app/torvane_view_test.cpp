// The map view over the main document: wheel bursts zoom once about the
// cursor, Shift scrolls, and the view shows the document's charts.

#include "app/torvane_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPrinter>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <set>
#include <memory>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/topology.h"
#include "output/engine/print_area.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection_ops.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

using app_test::AppTest;

// Counts the repaints the document asks for.
class CountingView : public TorvaneView {
 public:
  // Counts direct repaint requests and then passes them on, so the view still gets drawn. Paint
  // events that Qt delivers by itself are counted apart, in paints.
  void RepaintNow() override {
    ++repaints;
    TorvaneView::RepaintNow();
  }
  int repaints = 0;
  // Goes up with each paint event, whatever caused it, which is what the hint test needs to see
  // whether an update was scheduled.
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TorvaneView::paintEvent(event);
  }
};

class TorvaneViewTest : public AppTest {
 protected:
  // The document is opened before the view is attached to it. Pixel positions in the tests rely on
  // the size of 400 by 300 set here.
  void SetUp() override {
    AppTest::SetUp();
    m_document = std::make_unique<TorvaneDoc>();
    m_document->SetConsole([this](const std::string& line) { m_lines.push_back(line); });
    ASSERT_EQ(m_document->OnNewDocument(), 1);
    m_view = std::make_unique<CountingView>();
    // Lets the widget count as shown and be painted without a window appearing on the screen.
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(400, 300);
    m_view->SetDocument(m_document.get());
    m_view->show();
  }
  // The view holds a plain pointer to the document, so it has to go first; both go before the base
  // fixture is taken down.
  void TearDown() override {
    m_view.reset();
    m_document.reset();
    AppTest::TearDown();
  }
  // Queues a wheel event as the window system would.
  // The queued events, then the zoom they queued.
  static void settle() {
    QApplication::processEvents();
    // With a single pass the zoom could still be waiting, and GetScale() would return the old
    // value.
    QApplication::processEvents();
  }
  // Posted rather than sent, so that several events can wait together and form a burst. The event
  // queue takes ownership, hence the plain new. The delta counts eighths of a degree, so 120 is
  // one notch of a common wheel.
  void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    auto* event = new QWheelEvent(QPointF(at), m_view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::postEvent(m_view.get(), event);
  }

  // Draws the widget afresh and brings the picture to one pixel format, so that two grabs can be
  // compared as a whole.
  QImage grab() { return m_view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Sent directly, so the view has handled it on return, and the event can live on the stack. The
  // first button argument is the one that changed, none for a move; the second lists those held
  // down afterwards.
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), m_view->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &event);
  }

  std::unique_ptr<TorvaneDoc> m_document;
  std::unique_ptr<CountingView> m_view;
  std::vector<std::string> m_lines;
};

TEST_F(TorvaneViewTest, AWheelBurstZoomsOnceAboutTheCursor) {
  const double scale = m_document->GetScale();
  GeodGeoPoint underCursor;
  ASSERT_EQ(m_document->ViewToGeo({120, 90}, underCursor), 1);
  // Three notches of 1.25 each give 1.953125 times the scale, but the view may repaint just once
  // for them.
  for (int i = 0; i < 3; ++i) wheel({120, 90}, 120);
  settle();
  EXPECT_NEAR(m_document->GetScale(), scale * std::pow(1.25, 3), 1e-6);  // forward zooms out
  EXPECT_EQ(m_view->repaints, 1);
  _xy_ now;
  ASSERT_EQ(m_document->GeoToView(underCursor, now), 1);
  // One pixel of slack, as the position goes from the view to geographic coordinates and back at
  // another scale.
  EXPECT_NEAR(now.x, 120, 1);
  EXPECT_NEAR(now.y, 90, 1);

  // Two notches the other way: 0.8 * 0.8 = 0.64.
  wheel({120, 90}, -240);
  settle();
  EXPECT_NEAR(m_document->GetScale(), scale * std::pow(1.25, 3) * 0.64, 1e-6);
}

TEST_F(TorvaneViewTest, AHalfNotchZoomsNothingButShiftScrollsTenPixels) {
  const double scale = m_document->GetScale();
  GeodGeoPoint corner;
  ASSERT_EQ(m_document->ViewToGeo({0, 0}, corner), 1);
  // 60 is half a notch. It must not even cost a repaint.
  wheel({100, 100}, 60);
  settle();
  EXPECT_DOUBLE_EQ(m_document->GetScale(), scale);
  EXPECT_EQ(m_view->repaints, 0);

  // The same half notch with Shift moves the map sideways: the point that was at (0, 0) is then at
  // (10, 0).
  wheel({100, 100}, 60, Qt::ShiftModifier);
  settle();
  EXPECT_DOUBLE_EQ(m_document->GetScale(), scale);
  _xy_ moved;
  ASSERT_EQ(m_document->GeoToView(corner, moved), 1);
  EXPECT_EQ(moved.x, 10);
  EXPECT_EQ(moved.y, 0);

  // Shift with Ctrl zooms.
  wheel({100, 100}, 120, Qt::ShiftModifier | Qt::ControlModifier);
  settle();
  EXPECT_NEAR(m_document->GetScale(), scale * 1.25, 1e-6);
}

TEST_F(TorvaneViewTest, TheReversedWheelSettingTurnsTheZoomAround) {
  m_document->Settings().reversedWheel = true;
  const double scale = m_document->GetScale();
  wheel({100, 100}, 120);
  settle();
  // The forward notch that normally multiplies by 1.25 now divides by it, and 1 / 1.25 is 0.8.
  EXPECT_NEAR(m_document->GetScale(), scale * 0.8, 1e-6);
}

TEST_F(TorvaneViewTest, AnOpenedCellIsDrawnInItsColours) {
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  _chart_* chart = m_document->OpenChartFile(cell.string());
  ASSERT_NE(chart, nullptr);
  ASSERT_TRUE(m_document->ZoomToChart(nullptr));
  // At its own scale the chart fills the view.
  ASSERT_EQ(m_document->DoViewCommand(kCmdOriginalScale, nullptr), 1);
  EXPECT_DOUBLE_EQ(m_document->GetScale(), Geod_GetScale(*chart->projection));
  const QImage picture = m_view->grab().toImage();
  // Set to a folder, this variable keeps the picture for a look by eye; the checks do not depend
  // on it.
  if (const char* keep = std::getenv("KW_KEEP_PICTURES")) picture.save(QString(keep) + "/us5wa22m_view.png");
  std::set<QRgb> colours;
  // Every fourth pixel each way is enough here: the test asks whether something was drawn, not
  // which colours or where.
  for (int y = 0; y < picture.height(); y += 4)
    for (int x = 0; x < picture.width(); x += 4) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 3u);
}


// --- Cursors, marker, hair-cross -------------------------------------------------------

TEST_F(TorvaneViewTest, TheCursorFollowsTheEditModeAwayFromTheEdgesAndTheMouseState) {
  // Starting from mode 170 with the prompt cursor on, rows change the prompt, Shift or the
  // position. The arrow takes over within 10 pixels of an edge: x = 10 shows it and (11, 11) does
  // not, and in a view of 400 by 300 so do x = 390 and y = 290. Modes 211 and 161 get the default
  // mode cursor even with the prompt on.
  const struct {
    int mode;
    bool prompt;
    bool shift;
    QPoint at;
    int expected;
  } cases[] = {
      {170, true, false, {100, 100}, 170},  {170, false, false, {100, 100}, TorvaneView::kDefaultModeCursor},
      {211, true, false, {100, 100}, TorvaneView::kDefaultModeCursor},
      {161, true, false, {100, 100}, TorvaneView::kDefaultModeCursor},
      {170, true, true, {100, 100}, TorvaneView::kArrowCursor},
      {170, true, false, {10, 100}, TorvaneView::kArrowCursor},  {170, true, false, {11, 11}, 170},
      {170, true, false, {390, 100}, TorvaneView::kArrowCursor}, {170, true, false, {100, 290}, TorvaneView::kArrowCursor},
      {0, true, false, {100, 100}, TorvaneView::kArrowCursor},
  };
  for (const auto& c : cases) {
    m_document->SetCursorId(c.mode);
    m_document->Settings().promptCursor = c.prompt;
    EXPECT_EQ(m_view->CursorIdAt(c.at, c.shift), c.expected) << c.mode << " at " << c.at.x() << "," << c.at.y();
  }
  // The pan state shows its cursor even in a mode.
  m_view->SetPanKey(TorvaneView::kMouseStatePan);
  EXPECT_EQ(m_view->GetMouseState(), TorvaneView::kMouseStatePan);
  EXPECT_EQ(m_view->CursorIdAt({100, 100}, false), TorvaneView::kPanCursor);
  // 0 releases the pan key, and the state must fall back to normal before the rectangle is tried.
  m_view->SetPanKey(0);
  EXPECT_EQ(m_view->GetMouseState(), TorvaneView::kMouseStateNormal);
  // Without a mode the zoom rectangle's state shows the rectangle cursor.
  m_document->SetCursorId(0);
  mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  // A move of 30 pixels with the left button held turns the press into a rectangle drag.
  mouse(QEvent::MouseMove, {80, 80}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(m_view->GetMouseState(), TorvaneView::kMouseStateRectangle);
  EXPECT_EQ(m_view->CursorIdAt({100, 100}, false), TorvaneView::kRectangleCursor);
  mouse(QEvent::MouseButtonRelease, {52, 52}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(TorvaneViewTest, TheMiddleButtonDragsTheMapAndRecordsOneHistoryEntry) {
  GeodGeoPoint grabbed;
  ASSERT_EQ(m_document->ViewToGeo({100, 100}, grabbed), 1);
  mouse(QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
  EXPECT_EQ(m_view->GetMouseState(), TorvaneView::kMouseStatePan);
  mouse(QEvent::MouseMove, {130, 110}, Qt::NoButton, Qt::MiddleButton);
  // Two moves on purpose: if each one made a history entry, a single step back would stop at the
  // first move instead of at the start.
  mouse(QEvent::MouseMove, {160, 140}, Qt::NoButton, Qt::MiddleButton);
  mouse(QEvent::MouseButtonRelease, {160, 140}, Qt::MiddleButton, Qt::NoButton);
  EXPECT_EQ(m_view->GetMouseState(), TorvaneView::kMouseStateNormal);
  _xy_ now;
  // The point that was grabbed must still lie under the cursor, now at (160, 140).
  ASSERT_EQ(m_document->GeoToView(grabbed, now), 1);
  EXPECT_NEAR(now.x, 160, 1);
  EXPECT_NEAR(now.y, 140, 1);
  // One step back returns to where the pan started.
  ASSERT_NE(m_document->DoViewCommand(kCmdStepBack, nullptr), 0);
  ASSERT_EQ(m_document->GeoToView(grabbed, now), 1);
  EXPECT_NEAR(now.x, 100, 1);
  EXPECT_NEAR(now.y, 100, 1);
}

TEST_F(TorvaneViewTest, TheMarkerIsACircleWithFourStrokesInTheGridColour) {
  // Settings keep red in the lowest byte, so this value matches qRgb(255, 0, 0) below.
  m_document->Settings().gridColor = 0x0000FF;  // red
  const QImage before = grab();
  m_document->ShowMarker(true);
  m_view->repaint();
  EXPECT_EQ(grab(), before) << "no marker position yet";
  GeodGeoPoint at;
  // Taken from pixel (150, 120). As the view does not move afterwards, the marker's centre comes
  // back to that pixel.
  ASSERT_EQ(m_document->ViewToGeo({150, 120}, at), 1);
  m_document->SetMarker(at);
  m_view->repaint();
  const QImage marked = grab();
  const QRgb red = qRgb(255, 0, 0);
  // Ten pixels from the centre lies on the circle. The strokes are sampled 60 pixels out to the
  // left, right and below, and 99 above.
  EXPECT_EQ(marked.pixel(150 - 10, 120), red);  // on the circle
  EXPECT_EQ(marked.pixel(150, 120 - 10), red);
  EXPECT_EQ(marked.pixel(150 - 60, 120), red);  // the strokes
  EXPECT_EQ(marked.pixel(150 + 60, 120), red);
  EXPECT_EQ(marked.pixel(150, 120 + 60), red);
  EXPECT_EQ(marked.pixel(150, 120 - 99), red);
  EXPECT_EQ(marked.pixel(150, 120), before.pixel(150, 120));  // the centre stays open
  m_document->ShowMarker(false);
  m_view->repaint();
  EXPECT_EQ(grab(), before);
}

TEST_F(TorvaneViewTest, TheHairCrossInvertsTwiceBackAndShowsItsColourOnTheBackColour) {
  m_document->SetHairCross({1, 1, 0x0000FF});
  m_document->Settings().backColor = 0xFFFFFF;
  // Drawn into an image of its own, so nothing but the cross can change a pixel.
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QImage before = image.copy();
  platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  m_view->DrawHairCross(dc, 120, 80);
  // The vertical line runs at x = 120 and the horizontal one at y = 80; both are sampled well away
  // from their crossing.
  EXPECT_EQ(image.pixel(120, 200), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(300, 80), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(121, 81), qRgb(255, 255, 255));
  // Drawing the same cross a second time takes it off. A caller therefore has to remember the last
  // position and repeat it exactly before drawing a new one.
  m_view->DrawHairCross(dc, 120, 80);
  EXPECT_EQ(image, before);
  m_view->DrawHairCross(dc, -1, -1);  // no position: nothing
  EXPECT_EQ(image, before);
  platform::gdi::DeleteDC(dc);
}

TEST_F(TorvaneViewTest, TheHairCrossFollowsTheMouseAndGoesWhenItLeaves) {
  m_document->SetHairCross({1, 1, 0x00FF00});
  // Grabbed before the mouse enters, so this picture has no cross in it.
  const QImage before = grab();
  mouse(QEvent::MouseMove, {120, 80}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(m_view->HairCrossPosition(), QPoint(120, 80));
  const QImage crossed = grab();
  EXPECT_NE(crossed.pixel(120, 200), before.pixel(120, 200));
  EXPECT_NE(crossed.pixel(300, 80), before.pixel(300, 80));
  // Pixel (120, 200) lies on neither line of the new cross at (200, 150), so it must look as it
  // did before the first one.
  mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(grab().pixel(120, 200), before.pixel(120, 200));  // the old one is gone
  // Sent by hand, as no real pointer leaves the widget. The position then becomes (-1, -1), for
  // which DrawHairCross() draws nothing.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(m_view.get(), &leave);
  EXPECT_EQ(m_view->HairCrossPosition(), QPoint(-1, -1));
  EXPECT_EQ(grab(), before);
}

TEST_F(TorvaneViewTest, OnlyTheHairCrossHintRepaintsTheView) {
  // Paint events still waiting from SetUp() are handled first, or they would be counted against
  // the first hint.
  QApplication::processEvents();
  const int paints = m_view->paints;
  m_document->UpdateAllViews(nullptr, kHintChartListChanged, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(m_view->paints, paints);
  m_document->UpdateAllViews(nullptr, kHintHairCrossChanged, nullptr);
  QApplication::processEvents();
  // Greater rather than equal to a fixed number, as how many paint events follow an update is up
  // to Qt.
  EXPECT_GT(m_view->paints, paints);
}

// --- The user drawing script ---------------------------------------------------------------

TEST_F(TorvaneViewTest, TheUserDrawingScriptIsCompiledBeforeThePaintAndItsErrorsPrinted) {
  app_test::TempFolder folder;
  const auto write = [&](const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the path is handed out.
    std::ofstream(folder.file(name)) << text;
    return folder.file(name);
  };
  const auto paint = [&] {
    // Cleared first, so that the result holds the lines of this one paint.
    m_lines.clear();
    m_document->UpdateViews(1);
    return m_lines;
  };
  m_document->SetUserDrawScript(write("good.d", "global main() { return 0; }\n"));
  EXPECT_TRUE(paint().empty());
  // The parameter list is never closed, so the script cannot compile.
  m_document->SetUserDrawScript(write("bad.d", "global main( {\n"));
  const std::vector<std::string> errors = paint();
  ASSERT_EQ(errors.size(), 1u);
  // The printed line is the drawing host's own message, with nothing added.
  EXPECT_EQ(errors[0], m_document->DrawingHost().Message());
  const std::string missing = folder.file("missing.da");
  m_document->SetUserDrawScript(missing);
  // Compared letter for letter: the wording of the message cannot be changed without changing this
  // line.
  EXPECT_EQ(paint(), std::vector<std::string>{"canot read file " + missing});
  // The paint went on: the view shows a picture.
  EXPECT_FALSE(m_view->IsDirty());
}

// --- Printing --------------------------------------------------------------------------------

// Records the palette the context is in while a page prints.
class RecordingPrint : public output::CPrintZizEdovive {
 public:
  // The palette is held by reference: it belongs to the PrintingView, so the test can still read
  // it after the print object is gone.
  RecordingPrint(ZizEdovive* view, const output::PrintArea& area, double scale, std::vector<QRgb>& palette)
      : CPrintZizEdovive(view, area, scale), m_view(view), m_palette(palette) {}
  void PrintPage(const output::PrintContexts& contexts, output::PrintInfo* info) override {
    // Recorded before the base class prints, when the palette for the page is already in place.
    // With several pages the last one's colours remain.
    m_palette.clear();
    for (int i = 0; i < 20; ++i) {
      const auto& entry = m_view->paletteEntries[i];
      m_palette.push_back(qRgb(entry.peRed, entry.peGreen, entry.peBlue));
    }
    CPrintZizEdovive::PrintPage(contexts, info);
  }

 private:
  ZizEdovive* m_view;
  std::vector<QRgb>& m_palette;
};

class PrintingView : public CountingView {
 public:
  std::vector<QRgb> palette;

 protected:
  // The view obtains its print object here, which lets the test put in one that records.
  std::unique_ptr<output::CPrintZizEdovive> MakePrintContext(ZizEdovive* view, const output::PrintArea& area,
                                                             double scale) override {
    return std::make_unique<RecordingPrint>(view, area, scale, palette);
  }
};

// Reads the same 20 entries as RecordingPrint, so the two lists can be compared directly.
std::vector<QRgb> paletteOf(ZizEdovive* context) {
  std::vector<QRgb> colours;
  for (int i = 0; i < 20; ++i) {
    const auto& entry = context->paletteEntries[i];
    colours.push_back(qRgb(entry.peRed, entry.peGreen, entry.peBlue));
  }
  return colours;
}

TEST_F(TorvaneViewTest, TheActiveChartsAreaPrintsToPdfInThePrintPalette) {
  // A second view on the fixture's document, as the one made in SetUp() does not record its
  // printing.
  PrintingView view;
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(400, 300);
  view.SetDocument(m_document.get());
  app_test::TempFolder folder;
  const std::string pdf = folder.file("chart.pdf");
  // Makes a new printer for each call. The temporary lasts until the statement using it ends, so
  // PrintTo() has a live printer, and the printer is gone before the file's size is read.
  const auto printer = [&] {
    auto made = std::make_unique<QPrinter>();
    made->setOutputFormat(QPrinter::PdfFormat);
    made->setOutputFileName(QString::fromStdString(pdf));
    made->setResolution(150);
    return made;
  };
  // No active chart: nothing prints.
  EXPECT_EQ(view.PrintTo(*printer()), 0);
  // The refusal has to come before the printer starts its output, or a file would be left behind.
  EXPECT_FALSE(std::filesystem::exists(pdf));

  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  ASSERT_NE(m_document->OpenChartFile(cell.string()), nullptr);
  ZizEdovive* context = m_document->GetForegroundContext();
  const std::vector<QRgb> documentPalette = paletteOf(context);
  EXPECT_GE(view.PrintTo(*printer()), 1);
  EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
  EXPECT_NE(view.palette, documentPalette) << "palette 8 while the page prints";
  // The print palette is temporary: the document's own colours must be back once PrintTo()
  // returns.
  EXPECT_EQ(paletteOf(context), documentPalette);
  // This view is destroyed before the fixture's document, so it is detached while both still
  // exist.
  view.SetDocument(nullptr);
}

// --- The highlighted selection in the view ------------------------------------------------------

TEST_F(TorvaneViewTest, AHighlightedEdgeIsInvertedAlongItAndComesOffAgain) {
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  _chart_* chart = m_document->OpenChartFile(cell.string());
  ASSERT_NE(chart, nullptr);
  ASSERT_TRUE(m_document->ZoomToChart(nullptr));
  // The longest connected edge of the chart.
  const ChElementTables* tables = chart->topology.tables;
  // 0 stands for none found yet, as the walk begins at row 1. Length is measured by the number of
  // vertices, not by distance.
  int edge = 0;
  for (int i = 1; i < tables->edges.count; ++i) {
    const ChEdgeRecord& record = tables->edges.records[i];
    if ((record.flags & kChElemLive) && (record.flags & kChEdgeConnected) &&
        (!edge || record.vertexCount > tables->edges.records[edge].vertexCount))
      edge = i;
  }
  ASSERT_GT(edge, 0);
  ASSERT_TRUE(m_document->ShowElement(ElementMark{kElemEdge, edge, 0, chart}));
  // Redrawn at the new position before the reference picture is taken, so that later pictures
  // differ from it by the highlight alone.
  m_document->UpdateViews(1);
  const QImage before = grab();
  // The middle of the edge's longest segment in the view.
  const ChEdgeRecord& record = tables->edges.records[edge];
  std::vector<_xy_> view(static_cast<std::size_t>(record.vertexCount));
  // The vertices are in the chart's own coordinates, so its transform has to be in force while
  // they are converted, and is taken off again right after.
  m_document->PushChartTransform(chart);
  m_document->ChartToView(record.vertices, view.data(), record.vertexCount);
  m_document->PopChartTransform();
  // Segment i runs from vertex i - 1 to vertex i, so the first one is number 1.
  std::size_t longest = 1;
  const auto span = [&](std::size_t i) { return std::hypot(view[i].x - view[i - 1].x, view[i].y - view[i - 1].y); };
  for (std::size_t i = 1; i < view.size(); ++i)
    if (span(i) > span(longest)) longest = i;
  // More than 6 pixels long, the segment reaches over 3 pixels either side of its middle, further
  // than the 2 looked at below.
  ASSERT_GT(span(longest), 6);
  const _xy_ at{(view[longest].x + view[longest - 1].x) / 2, (view[longest].y + view[longest - 1].y) / 2};
  ASSERT_TRUE(QRect(0, 0, 400, 300).contains(at.x, at.y));

  m_document->ToggleHighlight(ElementMark{kElemEdge, edge, 0, chart});
  const QImage highlighted = grab();
  // Each segment is inverted on its own, so where the strokes of a dense edge
  // overlap a pixel may be inverted twice: the segment's middle and the
  // pixels around it are looked at.
  int inverted = 0;
  // Of the 25 pixels around the middle, those with exactly the complementary colour count:
  // 0x102030 must have become 0xEFDFCF. The mask leaves out the alpha byte.
  for (int y = at.y - 2; y <= at.y + 2; ++y)
    for (int x = at.x - 2; x <= at.x + 2; ++x)
      inverted += (highlighted.pixel(x, y) & 0xFFFFFF) == (~before.pixel(x, y) & 0xFFFFFF);
  EXPECT_GE(inverted, 3) << "the edge's pixels are inverted";
  // Toggling the same mark again takes the highlight off without a trace.
  m_document->ToggleHighlight(ElementMark{kElemEdge, edge, 0, chart});
  EXPECT_EQ(grab(), before);

  // Without inverting the edge shows in the selection colour.
  m_document->SetInvertingHighlights(0);
  m_document->SetHighlightColour(0x00FF00);
  m_document->ToggleHighlight(ElementMark{kElemEdge, edge, 0, chart});
  // The inverted highlight showed without this call; here the view is brought up to date before it
  // is grabbed.
  m_document->UpdateViews(1);
  EXPECT_EQ(grab().pixel(at.x, at.y), qRgb(0, 255, 0));
}

}  // namespace
}  // namespace app
