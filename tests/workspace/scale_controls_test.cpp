// The scale box and the "Scale select" dialog as a user drives them, and the
// path overlay the editor draws over the map.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <vector>

#include "appcore/scale_text.h"
#include "platform/gdi/objects.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "workspace/polyline_overlay.h"
#include "workspace/widgets/scale_controls.h"

namespace {

// What the main frame would be sent.
class RecordingTarget : public MapScaleTarget {
 public:
  void OnSetMapScale(double scale) override { scales.push_back(scale); }
  // Kept in order of arrival, so the checks can tell both how often and in which order scales were
  // sent.
  std::vector<double> scales;
};

// The target belongs to the fixture while the controls are locals of the tests, so it outlives the
// pointers they hold to it.
class ScaleControls : public ::testing::Test {
 protected:
  // Qt needs an application object before the first widget is constructed.
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_widgets");
  }
  RecordingTarget target;
};

TEST_F(ScaleControls, TheBoxSendsAChosenEntrysScaleOnly) {
  CScaleComboButton box(&target);
  EXPECT_EQ(box.objectName(), "1506");
  ASSERT_EQ(box.count(), kStandardScaleCount);
  // Each entry's text has to be what ScaleToText makes of the standard scale at the same index.
  for (int index = 0; index < box.count(); ++index) {
    double scale = 0;
    GetStandardScale(index, &scale);
    EXPECT_EQ(box.itemText(index).toStdString(), ScaleToText(scale)) << index;
  }
  box.show();
  box.setCurrentIndex(16);
  // setCurrentIndex does not emit activated, so the user's choice is emitted by hand. Exactly one
  // scale arriving shows that selecting from code sent none of its own.
  Q_EMIT box.activated(16);
  EXPECT_EQ(target.scales, std::vector<double>{25000});
  // Only the text of entry 3 changes, its index stays valid. That nothing is sent shows the scale
  // is read from the text, not looked up by index.
  box.setItemText(3, "no scale here");
  Q_EMIT box.activated(3);
  EXPECT_EQ(target.scales, std::vector<double>{25000}) << "an entry without a scale sends nothing";
}

TEST_F(ScaleControls, TheDialogSendsTheTypedScaleAndCancelTheFirstOne) {
  {
    // Without a position the dialog is placed by default; the second argument is the scale it
    // starts with and returns to on Cancel.
    CSelectChartScaleDlg dialog(std::nullopt, 50000, &target);
    EXPECT_EQ(dialog.objectName(), "930");
    EXPECT_EQ(dialog.windowTitle(), "Scale select");
    QComboBox* combo = dialog.findChild<QComboBox*>("958");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), kStandardScaleCount);
    EXPECT_EQ(combo->currentText(), "1 : 50 000");
    dialog.show();
    // Lets the layout settle before the picture is taken and the geometry read.
    QApplication::processEvents();
    const QImage grab = dialog.grab().toImage();
    grab.save(QString::fromStdString((kwtest::binaryDir() / "scale_select_dialog.png").string()));
    // The combo, OK and Cancel by their control numbers.
    for (const char* id : {"958", "1", "2"}) {
      QWidget* control = dialog.findChild<QWidget*>(id);
      ASSERT_NE(control, nullptr) << id;
      EXPECT_TRUE(dialog.rect().contains(control->geometry())) << id << " inside the dialog";
    }

    combo->setEditText("nothing");
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_TRUE(dialog.isVisible()) << "a text without a scale keeps the dialog open";
    EXPECT_TRUE(target.scales.empty());
    // The spacing differs from the "1 : 50 000" the dialog itself writes, so the parser has to
    // accept both forms.
    combo->setEditText("1:25 000");
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(target.scales, std::vector<double>{25000});
  }
  // The first dialog's 25000 is dropped so that the list below holds just what the second part
  // sends.
  target.scales.clear();
  CSelectChartScaleDlg dialog(std::nullopt, 10000, &target);
  dialog.show();
  // Put into the target directly, as if another scale had been set while the dialog was open.
  // Cancel then sends 10000, the scale given to the constructor, rather than leaving 20000 in
  // force.
  target.OnSetMapScale(20000);  // applied meanwhile
  dialog.findChild<QPushButton*>("2")->click();
  EXPECT_EQ(target.scales, (std::vector<double>{20000, 10000})) << "Cancel restores the scale it opened with";
}

TEST_F(ScaleControls, TheDialogOpenedNearTheEdgeMovesIntoTheDesktop) {
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  // Five pixels from the corner leave no room for the dialog, so it has to be shifted left and up
  // until its far edges meet those of the desktop.
  CSelectChartScaleDlg dialog(QPoint(desktop.right() - 5, desktop.bottom() - 5), 10000, &target);
  dialog.show();
  QApplication::processEvents();
  const QRect placed = dialog.frameGeometry();
  EXPECT_EQ(placed.right(), desktop.right());
  EXPECT_EQ(placed.bottom(), desktop.bottom());
  // A position with enough room is taken exactly as given.
  CSelectChartScaleDlg inside(QPoint(desktop.left() + 40, desktop.top() + 30), 10000, &target);
  inside.show();
  QApplication::processEvents();
  EXPECT_EQ(inside.frameGeometry().topLeft(), QPoint(desktop.left() + 40, desktop.top() + 30));
}

TEST(PolylineOverlayTest, DrawsAMagentaPathOfTwoOrMorePointsAndKeepsThePen) {
  namespace pg = platform::gdi;
  kwtest::gdi::RecordingDC recording(64, 64);
  // Colours are laid out as 0x00BBGGRR, so this pen is red and easily told from the overlay's
  // magenta.
  const pg::HPEN own = pg::CreatePen(pg::PS_SOLID, 1, 0x0000FF);
  pg::SelectObject(recording.dc(), own);

  PolylineOverlay overlay;
  EXPECT_EQ(overlay.Target(), -1);
  overlay.SetActive(1);
  overlay.AddPoint(10, 10);
  overlay.Draw(recording.dc());
  EXPECT_TRUE(recording.primitives().empty()) << "one point draws nothing";
  EXPECT_EQ(overlay.Length(), 0);
  overlay.AddPoint(40, 50);
  overlay.AddPoint(40, 60);
  overlay.Draw(recording.dc());
  ASSERT_EQ(recording.named("Polyline").size(), 1U);
  const auto line = recording.named("Polyline")[0];  // named() gives a copy
  EXPECT_EQ(line.points.size(), 3U);
  EXPECT_EQ(line.pen.lopnWidth.x, 3);
  EXPECT_EQ(line.pen.lopnColor, 0xFF00FFU);
  // From (10,10) to (40,50) is a 30-40-50 triangle, and the last leg adds 10.
  EXPECT_DOUBLE_EQ(overlay.Length(), 50.0 + 10.0);
  const QImage image = recording.image();
  // (25,30) is the midpoint of the first leg.
  EXPECT_EQ(image.pixelColor(25, 30), QColor(255, 0, 255)) << "on the path";
  EXPECT_NE(image.pixelColor(10, 50), QColor(255, 0, 255)) << "off the path";
  // The context's own pen is back.
  recording.clear();
  const pg::POINT points[] = {{0, 0}, {5, 0}};
  pg::Polyline(recording.dc(), points, 2);
  EXPECT_EQ(recording.named("Polyline")[0].pen.lopnColor, 0x0000FFU);

  // Passed to SetActive on a path with three points and target 4. 0x100 is not zero and still
  // switches the path off, while 0x101 leaves it on, so a plain test for non-zero would be wrong.
  // Switching off drops the points and sets the target back to -1.
  const struct {
    int value;
    bool active;
    std::size_t points;
  } cases[] = {{0x100, false, 0}, {0x101, true, 3}, {0, false, 0}};
  for (const auto& c : cases) {
    PolylineOverlay path;
    path.SetActive(1);
    for (int k = 0; k < 3; ++k) path.AddPoint(k, k);
    path.SetTarget(4);
    path.SetActive(c.value);
    EXPECT_EQ(path.IsActive(), c.active) << c.value;
    EXPECT_EQ(path.Points().size(), c.points) << c.value;
    EXPECT_EQ(path.Target(), c.points == 0 ? -1 : 4) << c.value;
  }
  PolylineOverlay growing;
  growing.AddPoint(0, 0);
  EXPECT_EQ(growing.Points().capacity(), 512U) << "points grow by 512 entries";
  // A pen must not be deleted while it is selected into a device context, so a stock pen takes its
  // place first.
  pg::SelectObject(recording.dc(), pg::GetStockObject(pg::BLACK_PEN));
  pg::DeleteObject(own);
}

}  // namespace
