// The measuring tool: its texts and legs as a table over the tool, and the
// dialog over a shown map view, driven by clicks.

#include "app/meas_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/torvane_view.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection.h"
#include "tests/app/app_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace app {
namespace {

using app_test::AppTest;
constexpr double kDeg = std::numbers::pi / 180;

TEST(MeasTexts, DistancesAndBearingsAreWrittenInTheUnitsFormats) {
  const struct {
    double value;
    std::int32_t unit;
    const char* text;
  } cases[] = {
      {99.99, kMeasNauticalMiles, " 99.990   NM"}, {100, kMeasNauticalMiles, " 100.0    NM"},
      {1.5, kMeasMetres, " 1.500    m"},          {2500, kMeasKilometres, " 2500.0   km"},
      {12, kMeasCables, " 12.000   cbl"},         {9.5, kMeasMillimetres, " 9.50     mm"},
      {50, kMeasMillimetres, " 50.0     mm"},     {150, kMeasMillimetres, " 150      mm"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMeasDistance(c.value, c.unit), c.text) << c.value;
  EXPECT_EQ(FormatMeasBearings(45 * kDeg, 225 * kDeg), " 45.0 \u00B0/225.0\u00B0");
}

class MeasuringToolTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_document = std::make_unique<TorvaneDoc>();
    m_document->SetConsole([](const std::string&) {});
    ASSERT_EQ(m_document->OnNewDocument(), 1);
  }
  void TearDown() override {
    m_document.reset();
    AppTest::TearDown();
  }
  MeasSettings settings(std::int32_t sum, std::int32_t method, std::int32_t unit) {
    MeasSettings made;
    made.sumMode = sum;
    made.method = method;
    made.unit = unit;
    return made;
  }
  std::unique_ptr<TorvaneDoc> m_document;
};

TEST_F(MeasuringToolTest, SumModeAddsLegsAndBearingModeReplacesThePoint) {
  MeasuringTool tool(*m_document, nullptr, settings(1, kMeasRhumbLine, kMeasNauticalMiles));
  tool.Start();
  EXPECT_TRUE(tool.HasEllipsoid());
  tool.TrackCursor({0, 0});
  EXPECT_EQ(tool.DistanceText(), "");
  tool.AddPoint({0, 0});
  tool.AddPoint({1 * kDeg, 0});  // about 60 NM north
  ASSERT_EQ(tool.Points().size(), 2u);
  EXPECT_NEAR(tool.Points()[1].distanceNm, 60, 0.5);
  EXPECT_NEAR(tool.Points()[1].bearing, 0, 1e-9);
  tool.TrackCursor({2 * kDeg, 0});
  EXPECT_EQ(tool.DistanceText().substr(0, 4), " 59.");  // the cursor leg from the last point
  EXPECT_EQ(tool.SumText().substr(0, 4), " 119");
  EXPECT_EQ(tool.BearingText(), " 0.0  \u00B0/180.0\u00B0");
  // Great circle and rhumb line differ on an east-west leg away from the equator.
  tool.AddPoint({60 * kDeg, 0});
  tool.AddPoint({60 * kDeg, 20 * kDeg});
  const double rhumb = tool.Points()[3].distanceNm;
  tool.SetMethod(kMeasGreatCircle);
  EXPECT_LT(tool.Points()[3].distanceNm, rhumb - 1);
  tool.SetMethod(kMeasRhumbLine);
  EXPECT_DOUBLE_EQ(tool.Points()[3].distanceNm, rhumb);

  // "B:": each click replaces the reference point and the sum stays empty.
  tool.SetSumMode(0);
  EXPECT_EQ(tool.Points().size(), 1u);
  tool.AddPoint({0, 1 * kDeg});
  tool.AddPoint({0, 2 * kDeg});
  EXPECT_EQ(tool.Points().size(), 1u);
  tool.TrackCursor({0, 3 * kDeg});
  EXPECT_EQ(tool.SumText(), "");
}

TEST_F(MeasuringToolTest, DeletingLegsAndTheMillimetreUnit) {
  MeasuringTool tool(*m_document, nullptr, settings(1, kMeasRhumbLine, kMeasMillimetres));
  tool.Start();
  EXPECT_EQ(tool.Settings().unit, kMeasNauticalMiles) << "no chart: no millimetres";
  tool.SetUnit(kMeasMillimetres);
  EXPECT_EQ(tool.Settings().unit, kMeasNauticalMiles);
  tool.AddPoint({0, 0});
  EXPECT_EQ(tool.SumText().substr(0, 6), " 0.000");
  tool.DeleteLast();
  EXPECT_EQ(tool.SumText(), "");
  tool.DeleteLast();  // nothing left: nothing happens
  EXPECT_TRUE(tool.Points().empty());

  // On a chart, millimetres: the sum is the placed polyline's, whatever the cursor does.
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  _chart_* chart = m_document->OpenChartFile(cell.string());
  ASSERT_NE(chart, nullptr);
  MeasuringTool onChart(*m_document, chart, settings(1, kMeasRhumbLine, kMeasMillimetres));
  onChart.Start();
  ASSERT_EQ(onChart.Settings().unit, kMeasMillimetres);
  onChart.AddPoint({47.6 * kDeg, -122.4 * kDeg});
  onChart.AddPoint({47.61 * kDeg, -122.4 * kDeg});
  onChart.TrackCursor({47.62 * kDeg, -122.4 * kDeg});
  const std::string sum = onChart.SumText();
  onChart.TrackCursor({47.7 * kDeg, -122.4 * kDeg});
  EXPECT_EQ(onChart.SumText(), sum);
  EXPECT_NE(sum.find("mm"), std::string::npos);
  // One hundredth of a degree of latitude (about 1.1 km) at the cell's own scale.
  const double expected = 1111.0 * 1000 / Geod_GetScale(*chart->projection);
  EXPECT_NEAR(std::stod(sum), expected, expected * 0.05);
  onChart.DeleteAll();
  EXPECT_EQ(onChart.SumText(), "");
}

TEST_F(MeasuringToolTest, WithoutAnEllipsoidTheToolMeasuresRhumbLines) {
  geodSetDatum(&m_document->GetForegroundContext()->projection, "XQZ");
  MeasuringTool tool(*m_document, nullptr, settings(1, kMeasGreatCircle, kMeasNauticalMiles));
  tool.Start();
  EXPECT_FALSE(tool.HasEllipsoid());
  EXPECT_EQ(tool.Settings().method, kMeasRhumbLine);
  tool.SetMethod(kMeasGreatCircle);
  EXPECT_EQ(tool.Settings().method, kMeasRhumbLine);
}

TEST_F(MeasuringToolTest, AMercatorLegAcrossTheDateLineIsDrawnAcrossIt) {
  ASSERT_EQ(m_document->GetForegroundContext()->projection.code, kGeodCodeRm);
  // 360° of longitude span about 2000 pixels; the view is centred on 180°.
  ASSERT_NE(m_document->CentreOnGeoPoint({0, std::numbers::pi}), 0);
  GeodGeoPoint left, right;
  ASSERT_EQ(m_document->ViewToGeo({0, 300}, left), 1);
  ASSERT_EQ(m_document->ViewToGeo({10, 300}, right), 1);
  const double pixelsPerRadian = 10 / std::abs(std::remainder(right.lon - left.lon, 2 * std::numbers::pi));
  ASSERT_TRUE(m_document->SetScale(m_document->GetScale() * pixelsPerRadian * 2 * std::numbers::pi / 2000, nullptr,
                                   320, 240));
  m_document->CentreOnGeoPoint({0, std::numbers::pi});
  kwtest::gdi::RecordingDC recording(640, 480);
  DrawMeasLine(recording.dc(), *m_document, {0, 179 * kDeg}, {0, -179 * kDeg}, {0, 0, 640, 480});
  const auto lines = recording.named("Polyline");
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    const double length = std::hypot(line.points[1].x - line.points[0].x, line.points[1].y - line.points[0].y);
    EXPECT_LT(length, 40) << "not across the whole map " << ::testing::PrintToString(recording.lines());
  }
}

// --- The dialog over the view ---------------------------------------------------------------------

class MeasDialogTest : public MeasuringToolTest {
 protected:
  void SetUp() override {
    MeasuringToolTest::SetUp();
    m_savedDefaults = MeasDefaults();
    m_savedPlace = MeasWindowPlace();
    MeasLayoutFlags() = kMeasCommandLayout;
    m_view = std::make_unique<TorvaneView>();
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(400, 300);
    m_view->SetDocument(m_document.get());
    m_view->show();
  }
  void TearDown() override {
    m_view.reset();  // an open tool goes with its view
    MeasDefaults() = m_savedDefaults;
    MeasWindowPlace() = m_savedPlace;
    MeasLayoutFlags() = kMeasCommandLayout;
    MeasuringToolTest::TearDown();
  }
  QImage grab() { return m_view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseClick(m_view.get(), button, {}, at); }
  void move(QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), m_view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &event);
  }
  template <typename Widget>
  static Widget* control(QWidget* dialog, int id) {
    return dialog->findChild<Widget*>(QString::number(id));
  }

  std::unique_ptr<TorvaneView> m_view;
  MeasSettings m_savedDefaults;
  MeasPlace m_savedPlace;
};

TEST_F(MeasDialogTest, ClicksPlacePointsAndTheLegsComeOffWithDeleteAll) {
  const QImage empty = grab();
  CDialogMeas* dialog = OpenMeasuringTool(*m_view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(m_document->GetMeasuringTool(), dialog);
  EXPECT_EQ(OpenMeasuringTool(*m_view), dialog);
  control<QRadioButton>(dialog, 2240)->click();  // sum mode
  click({100, 100});
  const QImage dialogBefore = dialog->grab().toImage();
  click({250, 120});
  click({300, 220});
  click({320, 240}, Qt::RightButton);  // ignored while the tool is open
  ASSERT_EQ(dialog->Tool().Points().size(), 3u);
  move({200, 200});
  EXPECT_FALSE(control<QLabel>(dialog, 2007)->text().isEmpty());
  EXPECT_FALSE(control<QLabel>(dialog, 2243)->text().isEmpty());
  EXPECT_NE(dialog->grab().toImage(), dialogBefore);
  m_view->repaint();
  const QImage legs = grab();
  const auto orangeNear = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (legs.pixel(x + dx, y + dy) == qRgb(255, 128, 0)) return true;
    return false;
  };
  EXPECT_TRUE(orangeNear(175, 110)) << "the first leg in orange";
  EXPECT_TRUE(orangeNear(100 + 20, 100)) << "the cross of the first point";
  EXPECT_FALSE(orangeNear(100 + 60, 100)) << "the cross ends 35 pixels out";
  control<QPushButton>(dialog, 2125)->click();
  QApplication::processEvents();
  m_view->repaint();
  EXPECT_EQ(grab(), empty);
}

TEST_F(MeasDialogTest, CancelKeepsTheDefaultsOkMakesThemAndTheDocumentForgetsTheTool) {
  CDialogMeas* dialog = OpenMeasuringTool(*m_view);
  control<QRadioButton>(dialog, 2002)->click();  // cbl
  control<QPushButton>(dialog, 2)->click();
  QApplication::processEvents();
  EXPECT_EQ(m_document->GetMeasuringTool(), nullptr) << "message 1033";
  EXPECT_EQ(MeasDefaults().unit, m_savedDefaults.unit);

  dialog = OpenMeasuringTool(*m_view);
  control<QRadioButton>(dialog, 2002)->click();
  control<QPushButton>(dialog, 1)->click();
  QApplication::processEvents();
  EXPECT_EQ(m_document->GetMeasuringTool(), nullptr);
  EXPECT_EQ(MeasDefaults().unit, kMeasCables);
  // The next dialog starts from them; without a chart "mm" is not offered.
  dialog = OpenMeasuringTool(*m_view);
  EXPECT_TRUE(control<QRadioButton>(dialog, 2002)->isChecked());
  EXPECT_FALSE(control<QRadioButton>(dialog, 2005)->isEnabled());
  // The place it was closed at is where the next one opens.
  dialog->move(40, 50);
  const QPoint closedAt = dialog->pos();
  control<QPushButton>(dialog, 2)->click();
  QApplication::processEvents();
  EXPECT_EQ(MeasWindowPlace().left, closedAt.x());
  EXPECT_EQ(MeasWindowPlace().top, closedAt.y());
  dialog = OpenMeasuringTool(*m_view);
  EXPECT_EQ(dialog->pos(), closedAt);
}

TEST_F(MeasDialogTest, TheLayoutFlagsHideControlsAndCloseTheGaps) {
  MeasLayoutFlags() = 0xFFFFF;
  CDialogMeas* full = OpenMeasuringTool(*m_view);
  const int fullHeight = full->height();
  EXPECT_TRUE(control<QWidget>(full, 2013)->isVisible());
  control<QPushButton>(full, 2)->click();
  QApplication::processEvents();
  MeasLayoutFlags() = kMeasCommandLayout;
  CDialogMeas* dialog = OpenMeasuringTool(*m_view);
  for (int id = 2013; id <= 2016; ++id) EXPECT_FALSE(control<QWidget>(dialog, id)->isVisible()) << id;
  EXPECT_FALSE(control<QWidget>(dialog, 2008)->isVisible());
  EXPECT_TRUE(control<QWidget>(dialog, 2001)->isVisible());
  EXPECT_LT(dialog->height(), fullHeight);
  control<QPushButton>(dialog, 2)->click();
  QApplication::processEvents();
  // Without flag 0x800 the dialog stays hidden.
  MeasLayoutFlags() = kMeasCommandLayout & ~0x800u;
  EXPECT_FALSE(OpenMeasuringTool(*m_view)->isVisible());
}

TEST_F(MeasDialogTest, ARubberBandCircleFarOutsideIsNeverDrawn) {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QImage before = image.copy();
  platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  DXorDrawCircle circle;
  const CircleGeometry far{10001, 50, 20000};
  circle.Move(&far, dc, *m_document);
  EXPECT_EQ(image, before);
  const CircleGeometry near{50, 50, 20};
  circle.Move(&near, dc, *m_document);
  EXPECT_NE(image, before);
  circle.Move(&far, dc, *m_document);  // erased where it was, not drawn where it goes
  EXPECT_EQ(image, before);
  EXPECT_EQ(circle.Forget(), 1);
  EXPECT_EQ(circle.Forget(), 0);
  platform::gdi::DeleteDC(dc);
}

}  // namespace
}  // namespace app
