// Cut and Hide Contour in the real main window: a paper chart's line drawn
// by the output engine, picked and cut twice with the mouse on the map
// view; the grab shows the gap between the cuts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <string>

#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "appcore/chart_attachments.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "convert/work_chart.h"
#include "editor/editor_settings.h"
#include "tests/common/test_paths.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "tests/app/window_session_fixture.h"
#include "tests/export/kit/export_kit.h"
#include "workspace/resource.h"

namespace app {
namespace {

namespace ui = platform::ui;

constexpr QRgb kCutLineColour = 0xC04080;

class PaperLineEditTest : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    settings().writeInt("Settings", "EditAll", 0);
    StartSession([this](const ui::MessageBoxRequest& request) {
      messages.push_back(request.text);
      return ui::defaultAnswer(request.style);
    });
    window().resize(900, 700);
    QApplication::processEvents();
  }

  // A paper chart 20 × 20 mm with one line object across its middle.
  void paperChartWithLine() {
    chart = newPaperChart("lines.pc.dcf");
    ASSERT_NE(chart, nullptr);
    export_kit::ChartBuilder build = framedBuilder(20000);
    const std::int32_t a = build.node(2000, 10000), b = build.node(18000, 10000);
    line = build.lineFeature(1652, build.line({build.edge(a, b)}));
    build.setText(line, 1656, "#C04080");
    ASSERT_NO_FATAL_FAILURE(showChart());
  }
  // A builder on the test's chart with corner nodes at the origin and at
  // (width, 20000): the chart's extent.
  export_kit::ChartBuilder framedBuilder(std::int32_t width) {
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    build.node(0, 0);
    build.node(width, 20000);
    return build;
  }
  // The built chart added to the document, made active and fitted to the view.
  void showChart() {
    ch_FitBorder(&chart->topology);
    ASSERT_EQ(document().AddChart(chart, nullptr), 1);
    document().SetActiveChart(chart);
    ASSERT_TRUE(document().ZoomToChart(nullptr));
  }
  // The document's editing colour as the grabs hold it.
  QRgb editColour() {
    const std::uint32_t edit = document().GetDocColour(DraskEditorDoc::DocColour::Edit);
    return ((edit & 0xFF) << 16) | (edit & 0xFF00) | ((edit >> 16) & 0xFF);
  }
  static void saveGrab(const QImage& image, const char* name) {
    image.save(QString::fromStdString((kwtest::binaryDir() / name).string()));
  }

  QPoint viewOf(std::int32_t x, std::int32_t y) { return ViewPointOf(chart, x, y); }
  QImage grabView() {
    document().DrawContexts(nullptr, DRAW_MESSAGE_REBUILD);
    document().UpdateViews(1);
    QApplication::processEvents();
    return m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  static int linePixels(const QImage& image, int x0, int x1, int y) {
    int n = 0;
    for (int x = x0; x <= x1; ++x)
      for (int r = y - 4; r <= y + 4; ++r)
        if ((image.pixel(x, r) & 0xFFFFFF) == kCutLineColour) ++n;
    return n;
  }
  void clickAt(QPoint at) {
    QWidget* view = m_session->MapView();
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  }

  // The object at source picked in the edit mode and its copy dragged to
  // target (not yet dropped).
  void startDrag(int mode, QPoint source, QPoint target, const char* notPicked = "") {
    document().OnEditModeCommand(mode);
    clickAt(source);
    ASSERT_NE(document().GetDragChart(), nullptr) << notPicked;
    QTest::mouseMove(m_session->MapView(), target);
    QApplication::processEvents();
  }

  _chart_* chart = nullptr;
  std::int32_t line = 0;
  std::deque<std::string> messages;
};

TEST_F(PaperLineEditTest, TwoCutsOnALineLeaveAGapBetweenThemInTheView) {
  paperChartWithLine();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  const QPoint left = viewOf(6000, 10000), right = viewOf(12000, 10000);
  const int y = left.y();
  const QImage before = grabView();
  ASSERT_GT(linePixels(before, left.x() + 5, right.x() - 5, y), 0) << "the line is drawn";

  document().OnEditModeCommand(579);
  clickAt(viewOf(4000, 10000));  // picks the line
  ASSERT_TRUE(document().IsObjectInEdit());
  clickAt(left);
  clickAt(right);
  EXPECT_EQ(document().GetFirstCutNode(), 0);
  const QImage after = grabView();
  EXPECT_EQ(linePixels(after, left.x() + 5, right.x() - 5, y), 0) << "the piece between the cuts is hidden";
  EXPECT_GT(linePixels(after, viewOf(3000, 10000).x(), left.x() - 5, y), 0);
  EXPECT_GT(linePixels(after, right.x() + 5, viewOf(17000, 10000).x(), y), 0);
}

// Drag curve annotation: a depth figure written into a contour is dragged
// onto another; the grab shows the first contour whole again and the gap
// under the figure on the second.
TEST_F(PaperLineEditTest, ADraggedDepthFigureTakesItsGapToTheOtherContour) {
  chart = newPaperChart("contours.pc.dcf");
  ASSERT_NE(chart, nullptr);
  export_kit::ChartBuilder build = framedBuilder(20000);
  const std::int32_t a = build.node(2000, 6000), m1 = build.node(9000, 6000), m2 = build.node(11000, 6000);
  const std::int32_t b = build.node(18000, 6000);
  const std::int32_t e1 = build.edge(a, m1), e2 = build.edge(m1, m2), e3 = build.edge(m2, b);
  const std::int32_t lowerLine = build.line({e1, e2, e3});
  chart->topology.tables->lines.records[lowerLine].refs[1] |= 0x40;  // hidden under the figure
  build.setText(build.lineFeature(1652, lowerLine), 1656, "#C04080");
  const std::int32_t upper = build.lineFeature(1652, build.line({build.edge(build.node(2000, 14000), build.node(18000, 14000))}));
  build.setText(upper, 1656, "#C04080");
  const std::int32_t figure = build.lineFeature(1655, build.line({e2}));
  build.setDouble(figure, 1669, 12345);  // five digits: a gap of some pixels
  ASSERT_NO_FATAL_FAILURE(showChart());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  const int lowerY = viewOf(10000, 6000).y(), upperY = viewOf(10000, 14000).y();
  const int gapX = viewOf(10000, 6000).x();
  const QImage before = grabView();
  ASSERT_EQ(linePixels(before, gapX - 2, gapX + 2, lowerY), 0) << "the gap under the figure";
  ASSERT_GT(linePixels(before, gapX - 2, gapX + 2, upperY), 0);

  const QPoint onUpper = viewOf(10000, 14000);
  ASSERT_NO_FATAL_FAILURE(startDrag(587, viewOf(10000, 6000), onUpper, "the figure was not picked"));
  clickAt(onUpper);
  ASSERT_EQ(document().GetDragChart(), nullptr);
  const QImage after = grabView();
  EXPECT_GT(linePixels(after, gapX - 2, gapX + 2, lowerY), 0) << "the first contour is whole again";
  EXPECT_EQ(linePixels(after, gapX - 2, gapX + 2, upperY), 0) << "the gap under the figure on the second";
  EXPECT_GT(linePixels(after, viewOf(4000, 14000).x() - 2, viewOf(4000, 14000).x() + 2, upperY), 0);
}

// Move Object: the dragged copy is drawn at the cursor's displacement in the
// editing colour, the source hidden while "HideDragged" is on; after the
// accept the object is drawn at its new place only.
TEST_F(PaperLineEditTest, AMovedAreaIsDrawnAtTheCursorWhileDraggedAndThenOnlyThere) {
  chart = newPaperChart("area.pc.dcf");
  ASSERT_NE(chart, nullptr);
  export_kit::ChartBuilder build = framedBuilder(40000);
  const std::int32_t a = build.node(4000, 6000), b = build.node(12000, 6000);
  const std::int32_t c = build.node(12000, 14000), d = build.node(4000, 14000);
  const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)});
  build.setText(build.areaFeature(1653, build.area({ring})), 1656, "#4080C0");
  ASSERT_NO_FATAL_FAILURE(showChart());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  editor::Settings().hideDragged = true;
  constexpr QRgb kArea = 0x4080C0;
  auto count = [](const QImage& image, QPoint centre, QRgb colour) {
    int n = 0;
    for (int y = centre.y() - 5; y <= centre.y() + 5; ++y)
      for (int x = centre.x() - 5; x <= centre.x() + 5; ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == colour) ++n;
    return n;
  };
  const QPoint source = viewOf(8000, 10000), target = viewOf(28000, 10000);
  ASSERT_GT(count(grabView(), source, kArea), 0);
  ASSERT_NO_FATAL_FAILURE(startDrag(585, source, target));
  const QImage dragging = grabView();
  saveGrab(dragging, "move_object_dragging.png");
  const QRgb editRgb = editColour();
  // The copy's outline at the cursor's displacement (its left side), in the editing colour.
  EXPECT_GT(count(dragging, viewOf(24000, 10000), editRgb), 0) << "the copy at the cursor in the editing colour";
  EXPECT_EQ(count(dragging, viewOf(4000, 10000), editRgb), 0) << "nothing of it at the source's place";
  EXPECT_EQ(count(dragging, source, kArea), 0) << "the source hidden while dragged";
  clickAt(target);
  ASSERT_EQ(document().GetDragChart(), nullptr);
  const QImage placed = grabView();
  saveGrab(placed, "move_object_placed.png");
  EXPECT_GT(count(placed, target, kArea), 0);
  EXPECT_EQ(count(placed, source, kArea), 0);
  editor::Settings().hideDragged = false;
}

// The dragged copy of a wide line (the library's airfield style, 1.2 mm) is
// drawn by the output engine over the chart picture, in the editing colour
// at the cursor's displacement (the overlay gives only its one-pixel edge),
// and never lands in the buffered picture.
TEST_F(PaperLineEditTest, ADraggedWideLineIsDrawnByTheOutputEngineAtTheCursor) {
  chart = newPaperChart("wide.pc.dcf");
  ASSERT_NE(chart, nullptr);
  export_kit::ChartBuilder build = framedBuilder(40000);
  const std::int32_t a = build.node(4000, 10000), b = build.node(12000, 10000);
  const std::int32_t wide = build.lineFeature(1652, build.line({build.edge(a, b)}));
  build.setText(wide, 1655, "AIRFLD");
  build.setText(wide, 1656, "#4080C0");
  ASSERT_NO_FATAL_FAILURE(showChart());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  editor::Settings().hideDragged = true;
  const QRgb editRgb = editColour();
  // Pixels of the colour 2 pixels above and below the line's middle (the
  // style draws it 5 pixels wide here): the overlay's edge has none there.
  auto besideLine = [](const QImage& image, QPoint middle, QRgb colour) {
    int n = 0;
    for (int x = middle.x() - 10; x <= middle.x() + 10; ++x)
      for (const int y : {middle.y() - 2, middle.y() + 2})
        if ((image.pixel(x, y) & 0xFFFFFF) == colour) ++n;
    return n;
  };
  const QPoint source = viewOf(8000, 10000), target = viewOf(28000, 10000);
  const QImage before = grabView();
  saveGrab(before, "move_wide_line_before.png");
  ASSERT_GT(besideLine(before, source, 0x4080C0), 0) << "the line drawn wide in its own colour";
  ASSERT_NO_FATAL_FAILURE(startDrag(585, source, target));
  _chart_* const editChart = document().GetEditChart();
  ASSERT_NE(editChart, nullptr);
  EXPECT_NE(GetChartOutputObject(editChart), nullptr) << "the edit chart drawn with the document's library";
  const QImage dragging = grabView();
  saveGrab(dragging, "move_wide_line_dragging.png");
  EXPECT_GT(besideLine(dragging, target, editRgb), 0) << "the copy drawn wide in the editing colour at the cursor";
  EXPECT_EQ(besideLine(dragging, source, editRgb), 0) << "no copy at the source's place";
  EXPECT_EQ(besideLine(dragging, source, 0x4080C0), 0) << "the source hidden while dragged";
  clickAt(target);
  ASSERT_EQ(document().GetDragChart(), nullptr);
  const QImage placed = grabView();
  EXPECT_GT(besideLine(placed, target, 0x4080C0), 0);
  EXPECT_EQ(besideLine(placed, target, editRgb), 0) << "nothing of the edit chart after the accept";
  editor::Settings().hideDragged = false;
  // Closing the edit chart lets its graphic library go with it.
  document().CloseEditChart();
  EXPECT_EQ(GetChartOutputObject(editChart), nullptr);
}

// Turning a symbol (568) drags a copy drawn by the output engine as the
// mode writes its orientation: a tall letter lies on its side mid-drag in
// the editing colour, and the symbol itself does so after the accept.
TEST_F(PaperLineEditTest, ATurnedSymbolIsDrawnTurnedWhileDragged) {
  chart = newPaperChart("turn.pc.dcf");
  ASSERT_NE(chart, nullptr);
  export_kit::ChartBuilder build = framedBuilder(40000);
  const std::int32_t symbol = build.pointFeature(1651, build.node(20000, 10000));
  build.setText(symbol, 1655, "#fArial:40 s73");  // the letter I
  build.setText(symbol, 1656, "#4080C0");
  build.setDouble(symbol, 117, 0);
  ASSERT_NO_FATAL_FAILURE(showChart());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  const QRgb editRgb = editColour();
  const QPoint node = viewOf(20000, 10000);
  // The box of the colour's pixels within 60 pixels of the node, leaving
  // out the node's own mark.
  auto boxOf = [&](const QImage& image, QRgb colour) {
    QRect box;
    for (int y = node.y() - 60; y <= node.y() + 60; ++y)
      for (int x = node.x() - 60; x <= node.x() + 60; ++x)
        if (std::max(std::abs(x - node.x()), std::abs(y - node.y())) > 3 && (image.pixel(x, y) & 0xFFFFFF) == colour)
          box |= QRect(x, y, 1, 1);
    return box;
  };
  const QImage before = grabView();
  saveGrab(before, "turn_symbol_before.png");
  const QRect upright = boxOf(before, 0x4080C0);
  ASSERT_GT(upright.height(), 2 * upright.width()) << "the letter stands";
  const QPoint grip(node.x(), node.y() + 6);  // within the pick distance of the node
  // A quarter turn about the node.
  const QPoint turned(node.x() + (grip.y() - node.y()), node.y() - (grip.x() - node.x()));
  ASSERT_NO_FATAL_FAILURE(startDrag(568, grip, turned));
  const QImage dragging = grabView();
  saveGrab(dragging, "turn_symbol_dragging.png");
  const QRect copy = boxOf(dragging, editRgb);
  EXPECT_GT(copy.width(), 2 * copy.height()) << "the copy lies on its side";
  const QRect source = boxOf(dragging, 0x4080C0);
  EXPECT_GT(source.height(), 2 * source.width()) << "the symbol itself stands until the accept";
  clickAt(turned);
  ASSERT_EQ(document().GetDragChart(), nullptr);
  const QRect placed = boxOf(grabView(), 0x4080C0);
  EXPECT_GT(placed.width(), 2 * placed.height()) << "the symbol turned as the copy showed";
}

}  // namespace
}  // namespace app
