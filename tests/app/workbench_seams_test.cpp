// Joins between the window's parts that the walk-through showed broken, each
// on the real main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QAbstractButton>
#include <QTest>
#include <QLineEdit>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <set>

#include "app/conversion_backends.h"
#include "app/frame_ids.h"
#include "app/torvane_view.h"
#include "workspace/resource.h"
#include "tests/app/walkthrough_support.h"
#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"
#include "tests/app/window_session_fixture.h"

namespace app {
namespace {

class WorkbenchSeams : public app_test::WindowSessionTest {
 protected:
  void Start() {
    StartSession([this](const platform::ui::MessageBoxRequest& request) {
      ADD_FAILURE() << "message box: " << request.text;
      return platform::ui::defaultAnswer(request.style);
    });
    window().show();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }
};

TEST_F(WorkbenchSeams, TheMapHasTheKeysAtTheStartSoTheScaleBoxFollowsTheView) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(QApplication::focusWidget(), m_session->MapView());
  ASSERT_TRUE(window().SetMapScale(40000));
  window().UpdateCommandUi();
  EXPECT_EQ(window().ScaleBox()->currentText().toStdString(), "1 : 40 000");
  // The arrow keys reach the view rather than the box's text.
  const QString typed = window().ScaleBox()->currentText();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(window().ScaleBox()->currentText().toStdString(), typed.toStdString());
}

// An object's attributes changed through its dialog, undone and redone: the
// cell is drawn again each time, not a blank view made before its drawing was
// brought up to date.
TEST_F(WorkbenchSeams, AnS57CellStaysDrawnThroughAnObjectEditItsUndoAndRedo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  ASSERT_TRUE(m_session->OpenFile(cell.string()));
  _chart_* chart = document().GetActiveChart();  // the whole cell in view
  ASSERT_EQ(document().DoViewCommand(kCmdOriginalScale, nullptr), 1);
  const QImage before = grabView();
  const app_test::ColourShares shown = app_test::SharesOf(before, before.rect());
  ASSERT_GT(shown.land, 0.1) << "the middle of the cell shows shore";
  const std::int32_t row = app_test::FindBuoy(chart, "Commencement Bay Shoal Lighted Buoy A");
  ASSERT_GE(row, 0);

  bool answered = false;
  QTimer::singleShot(0, [&answered] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answered = true;
    app_test::TypeAttribute(dialog, app_test::kObjnam, "Renamed");
    dialog->findChild<QAbstractButton*>("1")->click();
  });
  document().EditFoundObjectAttributes(row);
  ASSERT_TRUE(answered);
  ASSERT_EQ(app_test::BuoyName(chart, row), "Renamed");
  // What the view shows now, without drawing it anew.
  const auto expectDrawn = [&](const char* after) {
    QApplication::processEvents();
    const QImage now = m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const app_test::ColourShares still = app_test::SharesOf(now, now.rect());
    EXPECT_NEAR(still.land, shown.land, 0.02) << after;
    EXPECT_NEAR(still.water, shown.water, 0.02) << after;
  };
  expectDrawn("the dialog");
  window().UpdateCommandUi();
  ASSERT_TRUE(window().ExecuteCommand(723));
  EXPECT_EQ(app_test::BuoyName(chart, row), "Commencement Bay Shoal Lighted Buoy A");
  expectDrawn("undo");
  ASSERT_TRUE(window().ExecuteCommand(724));
  EXPECT_EQ(app_test::BuoyName(chart, row), "Renamed");
  expectDrawn("redo");
}

// An OpenStreetMap extract opened through the import dialog is drawn with
// the workbench's graphic library at once, not only after something else
// rebuilds the drawing.
TEST_F(WorkbenchSeams, AnImportedOpenStreetMapChartIsDrawnAsSoonAsItIsOpen) {
  const ConversionBackends fakes = SetBackends(RealBackends());
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::filesystem::path extract = m_folder.path() / "sample.osm";
  ASSERT_TRUE(app_test::UnpackSampleExtract(extract));
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QAbstractButton*>("1")->click();
  });
  ASSERT_TRUE(m_session->OpenFile(extract.string()));
  document().SetMarker({47.141 * M_PI / 180, 9.5215 * M_PI / 180});  // Vaduz
  ASSERT_TRUE(document().GoToMarker());
  ASSERT_TRUE(window().SetMapScale(20000));
  QApplication::processEvents();
  const QImage view = m_session->MapView()->grab().toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < view.height(); y += 4)
    for (int x = 0; x < view.width(); x += 4) colours.insert(view.pixel(x, y));
  EXPECT_GT(colours.size(), 8u) << "roads, buildings and names of Vaduz";
  SetBackends(fakes);
}

// The export takes the chart's graphic library away and gives the chart back
// afterwards (read again, or kept with its library): it is drawn as before.
TEST_F(WorkbenchSeams, AnExportedOpenStreetMapChartIsStillDrawnAfterTheExport) {
  const ConversionBackends fakes = SetBackends(RealBackends());
  ASSERT_NO_FATAL_FAILURE(Start());
  // The questions of the export are answered as the user who goes on would.
  platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
    asked.push_back(request.text);
    return (request.style & platform::ui::kButtonMask) == platform::ui::kOkCancel ? platform::ui::kIdOk
                                                                                  : platform::ui::defaultAnswer(request.style);
  });
  const std::filesystem::path extract = m_folder.path() / "sample.osm";
  ASSERT_TRUE(app_test::UnpackSampleExtract(extract));
  const auto clickOk = [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QAbstractButton*>("1")->click();
  };
  QTimer::singleShot(0, clickOk);
  ASSERT_TRUE(m_session->OpenFile(extract.string()));
  document().SetMarker({47.141 * M_PI / 180, 9.5215 * M_PI / 180});  // Vaduz
  ASSERT_TRUE(document().GoToMarker());
  ASSERT_TRUE(window().SetMapScale(20000));
  const auto colours = [this] {
    QApplication::processEvents();
    const QImage view = m_session->MapView()->grab().toImage();
    std::set<QRgb> seen;
    for (int y = 0; y < view.height(); y += 4)
      for (int x = 0; x < view.width(); x += 4) seen.insert(view.pixel(x, y));
    return seen.size();
  };
  ASSERT_GT(colours(), 8u);

  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("29525")->setText(
        QString::fromStdString((kwtest::binaryDir() / "bin" / "POICategories.shm").string()));
    dialog->findChild<QAbstractButton*>("1")->click();
  });
  const std::string package = m_folder.file("sample.qnm");
  ASSERT_EQ(document().SaveAsQNM(document().GetActiveChart(), package), 1) << testing::PrintToString(asked);
  ASSERT_TRUE(std::filesystem::exists(package));
  EXPECT_GT(colours(), 8u) << "the map is drawn again after the export";
  SetBackends(fakes);
}

}  // namespace
}  // namespace app
