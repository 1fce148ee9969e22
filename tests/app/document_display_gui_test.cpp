// The marker, the display switches and the measuring tool from the main
// window's menus, and the reading of the marker text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cfloat>
#include <cmath>
#include <deque>
#include <functional>
#include <string>

#include "app/frame_ids.h"
#include "app/set_marker_dialog.h"
#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "chart/model/chart_dictionaries.h"
#include "convert/work_chart.h"
#include "editor/editor_settings.h"
#include "output/core/pc_codes.h"
#include "presentation/draw/draw_codes.h"
#include "tests/export/kit/export_kit.h"
#include "workspace/resource.h"
#include "platform/ui/message_box.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"

namespace app {
namespace {

namespace ui = platform::ui;
// The document and the marker text reader give radians, while the expected values are written in
// degrees.
constexpr double kDegree = M_PI / 180;

TEST(MarkerText, CoordinatesAreReadWithTheirSeparatorsAndDecimalCommas) {
  // How a comma is read depends on the whole text. Without any point, "47,5" is 47.5. With a point
  // anywhere, the comma separates, so "-122,25" becomes 122 degrees and 25 minutes, about
  // -122.417. "1020" has nothing that parts it into two values, and each of the two ranges has its
  // own message.
  const struct {
    const char* text;
    const char* message;  // empty: read
    double lat, lon;      // degrees
  } cases[] = {
      {"47,5 -122,25", "", 47.5, -122.25},             // decimal commas in both
      {"47.5,-122.25", "", 47.5, -122.25},             // a point: the comma separates
      {"47.5 -122,25", "", 47.5, -(122 + 25 / 60.0)},  // a point anywhere keeps the commas
      {"  10N 20E  ", "", 10, 20},
      {"10\xC2\xB0N 20\xC2\xB0W", "", 10, -20},        // the degree sign in UTF-8
      {"10N;20E", "", 10, 20},                         // other characters become blanks
      {"1020", "Wrong coordinates", 0, 0},
      {"400N 20E", "Wrong Latitude", 0, 0},
      {"10N 400E", "Wrong Longitude", 0, 0},
  };
  for (const auto& c : cases) {
    const MarkerText read = ReadMarkerText(c.text);
    if (*c.message) {
      EXPECT_FALSE(read.read) << c.text;
      EXPECT_EQ(read.message, c.message) << c.text;
      // A refused text gives no point to compare.
      continue;
    }
    ASSERT_TRUE(read.read) << c.text << ": " << read.message;
    EXPECT_NEAR(read.point.lat, c.lat * kDegree, 1e-9) << c.text;
    EXPECT_NEAR(read.point.lon, c.lon * kDegree, 1e-9) << c.text;
  }
}

// Runs a whole session with its main window, so that commands go through the real menus, dialogs
// and painting. Message boxes are answered with OK, which keeps a refused input from blocking the
// test.
class DisplayWindowTest : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([](const ui::MessageBoxRequest&) { return ui::kIdOk; });
    // Lets the events queued by the start run out before a test touches the window.
    QApplication::processEvents();
  }
  // Tells whether a command's menu item is checked. The states are brought up to date first,
  // because they don't follow the document by themselves; a command without an item counts as not
  // ticked.
  bool ticked(int id) {
    window().UpdateCommandUi();
    QAction* item = window().CommandAction(id);
    return item && item->isChecked();
  }
  // A paper chart 20 x 20 mm at 1:10000 filled by the step, added, made
  // active and shown at its own scale; null when it could not be made.
  _chart_* showPaperChart(const char* file, const std::function<void(export_kit::ChartBuilder&)>& fill) {
    _chart_* chart = newPaperChart(file);
    if (!chart) return nullptr;
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    // Opposite corners of the sheet: 20000 units are 20 mm, so 1000 units make a millimetre. They
    // hold the border at this size as long as the step adds nothing outside.
    build.node(0, 0);
    build.node(20000, 20000);
    fill(build);
    // Comes after the step, so that its elements are inside the border, and before the chart is
    // added and zoomed to, which need the border.
    ch_FitBorder(&chart->topology);
    EXPECT_EQ(document().AddChart(chart, nullptr), 1);
    document().SetActiveChart(chart);
    // The zoom brings the sheet into the view; the command after it then sets the chart's own
    // scale.
    EXPECT_TRUE(document().ZoomToChart(nullptr));
    EXPECT_EQ(document().DoViewCommand(kCmdOriginalScale, nullptr), 1);
    return chart;
  }
  // Runs the step once the modal dialog is up.
  void whenDialogShows(std::function<void(QDialog&)> step) {
    // Has to be called before the command is triggered, because the trigger doesn't return while
    // the modal dialog is open. The timer fires inside the dialog's own event loop. The step is
    // moved into the callback, as it runs long after this function has returned, and it must close
    // the dialog for the test to go on.
    QTimer::singleShot(0, [step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }

};

TEST_F(DisplayWindowTest, SetMarkerIsTypedIntoAndConfirmed) {
  window().UpdateCommandUi();
  QAction* item = menuItem(ids::kCmdSetMarker);
  ASSERT_NE(item, nullptr);
  whenDialogShows([this](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "997");
    auto* field = dialog.findChild<QLineEdit*>("992");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->text().isEmpty()) << "the start point is shown";
    const QImage shown = dialog.grab().toImage();
    // The picture is for looking at; no check reads it back.
    shown.save(QString::fromStdString((kwtest::binaryDir() / "set_marker_dialog.png").string()));
    // The field's pixels differ from its plain background: there is text.
    const QImage fieldImage = field->grab().toImage();
    // Taken near the right end at half height, where a short text that starts on the left doesn't
    // reach. Pixels of the left half that differ from it are then ink.
    const QRgb background = fieldImage.pixel(fieldImage.width() - 3, fieldImage.height() / 2);
    int inked = 0;
    for (int x = 0; x < fieldImage.width() / 2; ++x)
      if (fieldImage.pixel(x, fieldImage.height() / 2) != background) ++inked;
    EXPECT_GT(inked, 3);
    field->clear();
    QTest::keyClicks(field, "400N 20E");
    dialog.findChild<QPushButton*>("1")->click();
    // The message box was answered automatically; its text was kept and shows that the latitude
    // was checked.
    EXPECT_EQ(asked, std::vector<std::string>{"Wrong Latitude"});
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    field->clear();
    // With the dialog still open, a second text can be typed. This one is valid, and the same
    // button now closes the dialog.
    QTest::keyClicks(field, "47,5 -122,25");
    dialog.findChild<QPushButton*>("1")->click();
  });
  item->trigger();
  // The trigger returns only once the dialog is closed, so the marker is final here.
  EXPECT_NEAR(document().GetMarker().lat, 47.5 * kDegree, 1e-9);
  EXPECT_NEAR(document().GetMarker().lon, -122.25 * kDegree, 1e-9);
  EXPECT_TRUE(ticked(ids::kCmdMarkerCrosshair)) << "the first marker shows its crosshair";
  menuItem(ids::kCmdMarkerCrosshair)->trigger();
  EXPECT_FALSE(ticked(ids::kCmdMarkerCrosshair));
}

TEST_F(DisplayWindowTest, GoToMarkerWithoutAMarkerOpensSetMarker) {
  window().UpdateCommandUi();
  bool shown = false;
  // Captured by reference, which works because the step runs during the trigger below, while the
  // variable still exists.
  whenDialogShows([&shown](QDialog& dialog) {
    shown = dialog.objectName() == "997";
    dialog.reject();
  });
  menuItem(ids::kCmdGoToMarker)->trigger();
  EXPECT_TRUE(shown);
  // DBL_MAX stands for a coordinate that isn't set, so opening and cancelling has left no
  // half-made marker.
  EXPECT_EQ(document().GetMarker().lat, DBL_MAX) << "cancelled: still no marker";
}

TEST_F(DisplayWindowTest, MeasurementOpensAndClosesTheTool) {
  window().UpdateCommandUi();
  menuItem(ids::kCmdMeasurement)->trigger();
  ASSERT_NE(document().GetMeasuringTool(), nullptr);
  EXPECT_TRUE(ticked(ids::kCmdMeasurement));
  menuItem(ids::kCmdMeasurement)->trigger();
  // The tool is expected to be gone only after pending events have run, unlike the opening, which
  // shows at once.
  QApplication::processEvents();
  EXPECT_EQ(document().GetMeasuringTool(), nullptr);
  EXPECT_FALSE(ticked(ids::kCmdMeasurement));
}

TEST_F(DisplayWindowTest, AScaleShowingMoreThanAFullTurnOfLongitudeIsRefused) {
  ASSERT_NE(showPaperChart("turn.pc.dcf", [](export_kit::ChartBuilder&) {}), nullptr);
  // A scale that is still accepted, so that there is a known good view to fall back to.
  ASSERT_EQ(document().SetScaleAtCenter(2e7), 1);
  const double scale = document().GetScale();
  GeodGeoPoint origin{};
  ASSERT_TRUE(document().ViewToGeo({0, 0}, origin));
  // Both histories are noted before the refused change. A try that was entered and then taken back
  // would show as a longer list or another top entry.
  const std::size_t scaleSteps = document().ScaleBackList().size();
  const double stepBack = document().StepBackStack().front().scale;
  EXPECT_LT(std::fabs(document().ViewLongitudeSpan()), 2 * M_PI);
  // A scale that would repeat the world across the view: the view stays as
  // it was, and the histories hold no trace of the refused change.
  EXPECT_EQ(document().SetScaleAtCenter(1e9), 0);
  EXPECT_DOUBLE_EQ(document().GetScale(), scale);
  GeodGeoPoint after{};
  ASSERT_TRUE(document().ViewToGeo({0, 0}, after));
  // Within a tenth of a pixel (about 8e-4 radians at this scale).
  EXPECT_NEAR(after.lat, origin.lat, 1e-4);
  EXPECT_NEAR(after.lon, origin.lon, 1e-4);
  EXPECT_EQ(document().ScaleBackList().size(), scaleSteps);
  EXPECT_EQ(document().StepBackStack().front().scale, stepBack);
  // A view across the date line spans little longitude: it is accepted.
  EXPECT_EQ(document().CentreOnGeoPoint({0, 179.5 * kDegree}), 1);
  EXPECT_LT(std::fabs(document().ViewLongitudeSpan()), 2 * M_PI);
  EXPECT_GT(std::fabs(document().ViewLongitudeSpan()), 0);
}

// A window grown until its view shows more than a turn, then a change the
// document refuses: the way back to the view as it was ends there (it used
// to be refused as well, over and over, until the stack ran out).
TEST_F(DisplayWindowTest, ARefusedChangeGoesBackToAViewTheWindowGrewTooWide) {
  ASSERT_NE(showPaperChart("grown.pc.dcf", [](export_kit::ChartBuilder&) {}), nullptr);
  window().resize(700, 600);
  QApplication::processEvents();
  ASSERT_EQ(document().SetScaleAtCenter(2e7), 1);
  // The span grows in proportion to the scale number, so the present span is enough to work out
  // the scale for 1.8 pi. If 2e7 showed a span of pi, the result would be 3.6e7.
  const double nearlyATurn = 2e7 * 1.8 * M_PI / std::fabs(document().ViewLongitudeSpan());
  ASSERT_EQ(document().SetScaleAtCenter(nearlyATurn), 1);
  // Twice the width at the same scale takes the span well past a turn. A resize isn't refused,
  // which is how the document gets into a view that it wouldn't accept as a change.
  window().resize(1400, 600);
  QApplication::processEvents();
  ASSERT_GT(std::fabs(document().ViewLongitudeSpan()), 2 * M_PI);
  const double scale = document().GetScale();
  // Refused, with the previous view too wide as well. Going back must accept that view unchecked
  // and end with the scale it had.
  EXPECT_EQ(document().SetScaleAtCenter(scale * 1.5), 0);
  EXPECT_DOUBLE_EQ(document().GetScale(), scale);
}

TEST_F(DisplayWindowTest, TheWorldsOverviewInAWideWindowShowsOneTurn) {
  window().resize(1300, 600);
  QApplication::processEvents();
  // The window must be wide enough for the width to matter: fitting the world by its height alone
  // would repeat it sideways.
  ASSERT_GT(document().GetViewRect().width(), 2 * document().GetViewRect().height());
  const double before = document().GetScale();
  EXPECT_TRUE(document().ZoomToChart(nullptr)) << "the empty document's overview is the world";
  EXPECT_GT(document().GetScale(), before);
  const double span = std::fabs(document().ViewLongitudeSpan());
  EXPECT_LE(span, 2 * M_PI);
  // The lower bound is 95 percent of a turn, so an overview that shrinks the world's width
  // needlessly is caught too.
  EXPECT_GT(span, 1.9 * M_PI);
}

TEST_F(DisplayWindowTest, TheShowMaskCommandsTickAndUntick) {
  // Each command is triggered twice, so every one starts from the state the session began with,
  // and the check after the loop still sees the initial value.
  for (const int id : {32812, 32813, 32814, 32815}) {
    const bool before = ticked(id);
    menuItem(id)->trigger();
    EXPECT_NE(ticked(id), before) << id;
    menuItem(id)->trigger();
    EXPECT_EQ(ticked(id), before) << id;
  }
  EXPECT_TRUE(ticked(32813)) << "texts are shown at the start";
  const bool border = ticked(ids::kCmdChartBorder);
  menuItem(ids::kCmdChartBorder)->trigger();
  EXPECT_NE(ticked(ids::kCmdChartBorder), border);
}

TEST_F(DisplayWindowTest, TextsOffTakesAPaperChartTextAwayAndOnBringsItBack) {
  _chart_* chart = showPaperChart("texts.pc.dcf", [](export_kit::ChartBuilder& build) {
    // The only thing drawn on this sheet, so any pixel other than background belongs to the text.
    const std::int32_t row = build.pointFeature(output::kClassTextObject, build.node(8000, 10000));
    build.setText(row, output::kAttrFontName, "DejaVu Sans");
    build.setText(row, output::kAttrLabelText, "HARBOUR HARBOUR");
  });
  ASSERT_NE(chart, nullptr);
  // Counts the pixels that differ from one near the corner, which must therefore lie on empty
  // background.
  const auto inked = [](const QImage& image) {
    const QRgb background = image.pixel(2, 2);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != background) ++count;
    return count;
  };
  // Drawn as it comes in, without any rebuild asked for.
  document().UpdateViews(1);
  QApplication::processEvents();
  // Both images and counts use a plain 32-bit format, so equal colours have equal pixel values.
  const QImage first = m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(inked(first), 20) << "an added paper chart is drawn at once";
  const QImage shown = grabView();
  shown.save(QString::fromStdString((kwtest::binaryDir() / "texts_on.png").string()));
  ASSERT_GT(inked(shown), 20) << "the text is drawn";
  window().UpdateCommandUi();
  menuItem(32813)->trigger();
  const QImage hidden = grabView();
  hidden.save(QString::fromStdString((kwtest::binaryDir() / "texts_off.png").string()));
  // Zero is a strict demand: the whole view has to be of one colour, so nothing else may be drawn
  // on this sheet.
  EXPECT_EQ(inked(hidden), 0) << "no text pixels left";
  menuItem(32813)->trigger();
  // Compared pixel by pixel, so the text must come back in the same place and in the same form.
  EXPECT_EQ(grabView(), shown) << "the text is back";
}

TEST_F(DisplayWindowTest, HighlightsDrawEdgesWithVertexCirclesAndAreasHatched) {
  _chart_* chart = newPaperChart("marks.pc.dcf");
  ASSERT_NE(chart, nullptr);
  export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
  build.node(0, 0);
  build.node(20000, 20000);
  // An edge along the top; a square area below it.
  const std::int32_t edge = build.edge(build.node(4000, 16000), build.node(16000, 16000), {{10000, 16000}});
  const std::int32_t a = build.node(5000, 3000), b = build.node(15000, 3000);
  const std::int32_t c = build.node(15000, 11000), d = build.node(5000, 11000);
  // The four edges follow the corners a, b, c, d and return to a; an area needs its line closed.
  const std::int32_t area = build.area({build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)})});
  ch_FitBorder(&chart->topology);
  ASSERT_EQ(document().AddChart(chart, nullptr), 1);
  document().SetActiveChart(chart);
  ASSERT_TRUE(document().ZoomToChart(nullptr));
  // Takes a chart point through geographic coordinates to view pixels. The two steps report
  // success differently, the first with 0 and the second with 1.
  const auto pixel = [&](std::int32_t x, std::int32_t y) {
    GeodGeoPoint geo{};
    _xy_ view{};
    EXPECT_EQ(document().ChartToGeo({x, y}, geo, chart), 0);
    EXPECT_EQ(document().GeoToView(geo, view), 1);
    return view;
  };
  // Without inverting, the highlight has exactly the colour set, whatever lies under it, so pixels
  // can be compared with one value.
  document().SetInvertingHighlights(0);
  // The document's colours have blue in the high byte, whereas QRgb has red there, hence the
  // separate constant for the comparison.
  document().SetHighlightColour(0x0000FF);  // red
  const QRgb red = qRgb(255, 0, 0);
  document().AddSelection(kElemEdge, edge, 0, &chart->topology, chart);
  document().AddSelection(kElemArea, area, 0, &chart->topology, chart);
  document().UpdateViews(1);
  QApplication::processEvents();
  const QImage image = m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.save(QString::fromStdString((kwtest::binaryDir() / "highlights.png").string()));
  // The top byte is alpha and is masked off, so only the colour counts.
  const auto colour = [&](_xy_ at, int dx, int dy) { return image.pixel(at.x + dx, at.y + dy) & 0xFFFFFF; };

  // The edge: a pen 3 pixels wide, a circle of radius 4 round the middle vertex.
  const _xy_ along = pixel(7000, 16000);
  EXPECT_EQ(colour(along, 0, 0), red & 0xFFFFFF);
  EXPECT_EQ(colour(along, 0, 1), red & 0xFFFFFF);
  EXPECT_EQ(colour(along, 0, -1), red & 0xFFFFFF);
  EXPECT_NE(colour(along, 0, 3), red & 0xFFFFFF);
  EXPECT_NE(colour(along, 0, -3), red & 0xFFFFFF);
  const _xy_ vertex = pixel(10000, 16000);
  // At a distance of 4 pixels the pen, which reaches 1 pixel to each side, is out of the way. Red
  // here comes from the circle alone, and at 6 pixels the circle has ended as well.
  EXPECT_EQ(colour(vertex, 0, 4), red & 0xFFFFFF) << "on the vertex circle";
  EXPECT_EQ(colour(vertex, 0, -4), red & 0xFFFFFF);
  EXPECT_NE(colour(vertex, 0, 6), red & 0xFFFFFF);

  // The area: hatch pixels inside, none beside it.
  const _xy_ low = pixel(5000, 3000), high = pixel(15000, 11000);
  // Chart and view need not run in the same direction, so the sides are sorted instead of taken
  // from the corner names.
  const int left = std::min(low.x, high.x), right = std::max(low.x, high.x);
  const int top = std::min(low.y, high.y), bottom = std::max(low.y, high.y);
  int inside = 0, beside = 0;
  // The 4 pixels left out along each side keep the outline's own pen from being counted as
  // hatching.
  for (int y = top + 4; y <= bottom - 4; ++y)
    for (int x = left + 4; x <= right - 4; ++x) inside += (image.pixel(x, y) & 0xFFFFFF) == (red & 0xFFFFFF);
  for (int y = top + 4; y <= bottom - 4; ++y)
    for (int x = right + 4; x <= right + 20; ++x) beside += (image.pixel(x, y) & 0xFFFFFF) == (red & 0xFFFFFF);
  // The number of pixels visited by the loops. From left + 4 to right - 4 inclusive there are
  // right - left - 7 columns: for 10 and 110 they are 14 to 106, which makes 93.
  const int surface = (right - left - 7) * (bottom - top - 7);
  EXPECT_GT(inside, surface / 10) << "hatched";
  EXPECT_LT(inside, surface * 9 / 10) << "a hatch, not a fill";
  EXPECT_EQ(beside, 0);
}

// A queried set given a colour shows its objects in that colour on the map;
// objects outside the set keep their own.
TEST_F(DisplayWindowTest, AQueriedSetsColourPaintsItsObjectsAndNoOthers) {
  // Two squares side by side, drawn in the same colour.
  std::int32_t squares[2] = {};
  _chart_* chart = showPaperChart("queried.pc.dcf", [&squares](export_kit::ChartBuilder& build) {
    for (int i = 0; i < 2; ++i) {
      // The squares reach from 2000 to 9000 and from 11000 to 18000, which leaves a gap of 2000
      // units with its middle at x = 10000.
      const std::int32_t left = 2000 + i * 9000, right = left + 7000;
      const std::int32_t a = build.node(left, 6000), b = build.node(right, 6000);
      const std::int32_t c = build.node(right, 14000), d = build.node(left, 14000);
      const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)});
      squares[i] = build.areaFeature(1653, build.area({ring}));
      build.setText(squares[i], 1656, "#4080C0");
    }
  });
  ASSERT_NE(chart, nullptr);
  // Pixels of the colour left and right of the gap between the squares.
  const auto count = [this, chart](const QImage& image, QRgb colour) {
    GeodGeoPoint geo{};
    _xy_ gap{};
    // The middle of the gap in view pixels is the dividing line: what lies left of it belongs to
    // the first square, the rest to the second.
    EXPECT_EQ(document().ChartToGeo(_xy_{10000, 10000}, geo, chart), 0);
    EXPECT_EQ(document().GeoToView(geo, gap), 1);
    std::pair<int, int> sides{0, 0};
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == colour) (x < gap.x ? sides.first : sides.second)++;
    return sides;
  };
  // Written with red in the high byte, as the images have it; the set's colour further down has
  // the opposite order.
  constexpr QRgb kOwn = 0x4080C0, kSetRed = 0xFF0000;
  const auto before = count(grabView(), kOwn);
  // Both squares must be visible in their own colour first, or the missing red on the right would
  // prove nothing.
  ASSERT_GT(before.first, 100);
  ASSERT_GT(before.second, 100);

  document().AddRemoveQueried(0, {squares[0]});
  document().QueriedSet(0).colour = 0x0000FF;  // BGR: red
  // The colour is written straight into the set, so the cached state is reset before the next
  // drawing.
  document().ResetQueriedSetCache(-1);
  const QImage queried = grabView();
  queried.save(QString::fromStdString((kwtest::binaryDir() / "queried_set_colour.png").string()));
  const auto red = count(queried, kSetRed);
  EXPECT_GT(red.first, 100) << "the queried square in its set's colour";
  EXPECT_EQ(red.second, 0) << "the other square is not in the set";
  // A tenth is allowed for pixels at the square's edges. The second square has to keep the rest of
  // its own colour.
  EXPECT_GT(count(queried, kOwn).second, before.second * 9 / 10) << "and keeps its own colour";
}

// "Set S57/3 feature descriptor" in the View menu edits the object label
// flags in the "Object description" dialog; Cancel keeps them.
TEST_F(DisplayWindowTest, TheFeatureDescriptorDialogSetsTheObjectLabelFlags) {
  // The settings are shared, so the value is noted for the comparisons and put back at the end.
  const std::uint32_t before = editor::Settings().objectLabelFlags;
  window().UpdateCommandUi();
  QAction* item = menuItem(1135);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  whenDialogShows([](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "1210");
    // The box is really changed before the dialog is cancelled, so the test would notice a flag
    // written at the click and not at the confirmation.
    dialog.findChild<QCheckBox*>("1211")->click();  // Record ID
    dialog.reject();
  });
  item->trigger();
  EXPECT_EQ(editor::Settings().objectLabelFlags, before) << "cancelled";
  bool recordIdWasOn = false;
  whenDialogShows([&recordIdWasOn](QDialog& dialog) {
    QCheckBox* recordId = dialog.findChild<QCheckBox*>("1211");
    recordIdWasOn = recordId->isChecked();
    recordId->click();
    dialog.accept();
  });
  item->trigger();
  // The box was read before the click. It stands for the lowest bit of the flags, and after the
  // cancelled round it must show the old state.
  EXPECT_EQ(recordIdWasOn, (before & 0x1) != 0) << "the box shows the flag";
  // Only the lowest bit may change: flags of 0x5 would become 0x4, and 0x4 would become 0x5.
  EXPECT_EQ(editor::Settings().objectLabelFlags, before ^ 0x1u);
  editor::Settings().objectLabelFlags = before;
}

}  // namespace
}  // namespace app
