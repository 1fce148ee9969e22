// The marker, the display switches and the measuring tool from the main
// window's menus, and the reading of the marker text.

#include <gtest/gtest.h>

#include <QApplication>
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
#include "app/windowed_session.h"
#include "platform/ui/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/common/test_paths.h"

namespace app {
namespace {

namespace ui = platform::ui;
constexpr double kDegree = M_PI / 180;

TEST(MarkerText, CoordinatesAreReadWithTheirSeparatorsAndDecimalCommas) {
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
      continue;
    }
    ASSERT_TRUE(read.read) << c.text << ": " << read.message;
    EXPECT_NEAR(read.point.lat, c.lat * kDegree, 1e-9) << c.text;
    EXPECT_NEAR(read.point.lon, c.lon * kDegree, 1e-9) << c.text;
  }
}

class DisplayWindowTest : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_session = std::make_unique<WindowedSession>(appcore::CommandLineInfo{});
    ASSERT_TRUE(m_session->Start());
    ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& request) {
      asked.push_back(request.text);
      return ui::kIdOk;
    });
    QApplication::processEvents();
  }
  void TearDown() override {
    m_session.reset();
    AppTest::TearDown();
  }
  MainWindow& window() { return m_session->Window(); }
  TorvaneDoc& document() { return m_session->Document(); }
  QAction* menuItem(int id) {
    const QString name = QString::number(id);
    for (QAction* top : window().menuBar()->actions()) {
      if (!top->menu()) continue;
      for (QAction* item : top->menu()->actions())
        if (item->objectName() == name) return item;
    }
    return nullptr;
  }
  bool ticked(int id) {
    window().UpdateCommandUi();
    QAction* item = window().CommandAction(id);
    return item && item->isChecked();
  }
  // Runs the step once the modal dialog is up.
  void whenDialogShows(std::function<void(QDialog&)> step) {
    QTimer::singleShot(0, [step = std::move(step)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }

  std::unique_ptr<WindowedSession> m_session;
  std::vector<std::string> asked;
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
    shown.save(QString::fromStdString((kwtest::binaryDir() / "set_marker_dialog.png").string()));
    // The field's pixels differ from its plain background: there is text.
    const QImage fieldImage = field->grab().toImage();
    const QRgb background = fieldImage.pixel(fieldImage.width() - 3, fieldImage.height() / 2);
    int inked = 0;
    for (int x = 0; x < fieldImage.width() / 2; ++x)
      if (fieldImage.pixel(x, fieldImage.height() / 2) != background) ++inked;
    EXPECT_GT(inked, 3);
    field->clear();
    QTest::keyClicks(field, "400N 20E");
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(asked, std::vector<std::string>{"Wrong Latitude"});
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    field->clear();
    QTest::keyClicks(field, "47,5 -122,25");
    dialog.findChild<QPushButton*>("1")->click();
  });
  item->trigger();
  EXPECT_NEAR(document().GetMarker().lat, 47.5 * kDegree, 1e-9);
  EXPECT_NEAR(document().GetMarker().lon, -122.25 * kDegree, 1e-9);
  EXPECT_TRUE(ticked(ids::kCmdMarkerCrosshair)) << "the first marker shows its crosshair";
  menuItem(ids::kCmdMarkerCrosshair)->trigger();
  EXPECT_FALSE(ticked(ids::kCmdMarkerCrosshair));
}

TEST_F(DisplayWindowTest, GoToMarkerWithoutAMarkerOpensSetMarker) {
  window().UpdateCommandUi();
  bool shown = false;
  whenDialogShows([&shown](QDialog& dialog) {
    shown = dialog.objectName() == "997";
    dialog.reject();
  });
  menuItem(ids::kCmdGoToMarker)->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(document().GetMarker().lat, DBL_MAX) << "cancelled: still no marker";
}

TEST_F(DisplayWindowTest, MeasurementOpensAndClosesTheTool) {
  window().UpdateCommandUi();
  menuItem(ids::kCmdMeasurement)->trigger();
  ASSERT_NE(document().GetMeasuringTool(), nullptr);
  EXPECT_TRUE(ticked(ids::kCmdMeasurement));
  menuItem(ids::kCmdMeasurement)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(document().GetMeasuringTool(), nullptr);
  EXPECT_FALSE(ticked(ids::kCmdMeasurement));
}

TEST_F(DisplayWindowTest, TheShowMaskCommandsTickAndUntick) {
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

}  // namespace
}  // namespace app
