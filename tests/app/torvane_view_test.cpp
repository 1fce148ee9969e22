// The map view over the main document: wheel bursts zoom once about the
// cursor, Shift scrolls, and the view shows the document's charts.

#include "app/torvane_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <memory>

#include "presentation/draw/views.h"
#include "support/geodesy/projection_ops.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

using app_test::AppTest;

// Counts the repaints the document asks for.
class CountingView : public TorvaneView {
 public:
  void RepaintNow() override {
    ++repaints;
    TorvaneView::RepaintNow();
  }
  int repaints = 0;
};

class TorvaneViewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_document = std::make_unique<TorvaneDoc>();
    m_document->SetConsole([](const std::string&) {});
    ASSERT_EQ(m_document->OnNewDocument(), 1);
    m_view = std::make_unique<CountingView>();
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(400, 300);
    m_view->SetDocument(m_document.get());
    m_view->show();
  }
  void TearDown() override {
    m_view.reset();
    m_document.reset();
    AppTest::TearDown();
  }
  // Queues a wheel event as the window system would.
  // The queued events, then the zoom they queued.
  static void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }
  void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    auto* event = new QWheelEvent(QPointF(at), m_view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::postEvent(m_view.get(), event);
  }

  std::unique_ptr<TorvaneDoc> m_document;
  std::unique_ptr<CountingView> m_view;
};

TEST_F(TorvaneViewTest, AWheelBurstZoomsOnceAboutTheCursor) {
  const double scale = m_document->GetScale();
  GeodGeoPoint underCursor;
  ASSERT_EQ(m_document->ViewToGeo({120, 90}, underCursor), 1);
  for (int i = 0; i < 3; ++i) wheel({120, 90}, 120);
  settle();
  EXPECT_NEAR(m_document->GetScale(), scale * std::pow(1.25, 3), 1e-6);  // forward zooms out
  EXPECT_EQ(m_view->repaints, 1);
  _xy_ now;
  ASSERT_EQ(m_document->GeoToView(underCursor, now), 1);
  EXPECT_NEAR(now.x, 120, 1);
  EXPECT_NEAR(now.y, 90, 1);

  wheel({120, 90}, -240);
  settle();
  EXPECT_NEAR(m_document->GetScale(), scale * std::pow(1.25, 3) * 0.64, 1e-6);
}

TEST_F(TorvaneViewTest, AHalfNotchZoomsNothingButShiftScrollsTenPixels) {
  const double scale = m_document->GetScale();
  GeodGeoPoint corner;
  ASSERT_EQ(m_document->ViewToGeo({0, 0}, corner), 1);
  wheel({100, 100}, 60);
  settle();
  EXPECT_DOUBLE_EQ(m_document->GetScale(), scale);
  EXPECT_EQ(m_view->repaints, 0);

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
  EXPECT_NEAR(m_document->GetScale(), scale * 0.8, 1e-6);
}

TEST_F(TorvaneViewTest, AnOpenedCellIsDrawnInItsColours) {
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  _chart_* chart = m_document->OpenChartFile(cell.string());
  ASSERT_NE(chart, nullptr);
  ASSERT_TRUE(m_document->ZoomToChart(nullptr));
  // A chart is drawn up to its own scale: its original scale shows it.
  ASSERT_EQ(m_document->DoViewCommand(kCmdOriginalScale, nullptr), 1);
  EXPECT_DOUBLE_EQ(m_document->GetScale(), Geod_GetScale(*chart->projection));
  const QImage picture = m_view->grab().toImage();
  if (const char* keep = std::getenv("KW_KEEP_PICTURES")) picture.save(QString(keep) + "/us5wa22m_view.png");
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 4)
    for (int x = 0; x < picture.width(); x += 4) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 3u);
}

}  // namespace
}  // namespace app
