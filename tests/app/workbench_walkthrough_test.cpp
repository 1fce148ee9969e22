// The workbench as a cartographer works with it, from an empty window to a
// packaged map and back: each step drives the real main window through its
// menus, toolbars, keys and mouse, answers the file and message dialogs as a
// user would, and looks at what the window draws. Every step saves the
// window's grab as "<n>-<name>.png" under build/grabs/walkthrough (or the
// folder WALKTHROUGH_GRABS names), so a failure can be looked at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QElapsedTimer>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/conversion_backends.h"
#include "app/frame_ids.h"
#include "app/main_status_bar.h"
#include "app/torvane_tree.h"
#include "chart/model/feature_table.h"
#include "support/geodesy/projection_ops.h"
#include "platform/ui/file_dialog.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "workspace/widgets/chart_list_view.h"

// Texts in failure messages read as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr int kCmdZoomIn = 1609;
constexpr int kCmdStepBack = 1605;
namespace ui = platform::ui;

fs::path GrabFolder() {
  const char* chosen = std::getenv("WALKTHROUGH_GRABS");
  const fs::path folder = chosen && *chosen ? fs::path(chosen) : kwtest::binaryDir() / "grabs" / "walkthrough";
  fs::create_directories(folder);
  return folder;
}

fs::path ChartCell() { return kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000"; }

// Colour classes of the day palette as the chart draws them: water is blue
// above red, land is a yellowish brown (red well above blue).
bool IsWater(QRgb c) { return qBlue(c) > qRed(c) + 20 && qBlue(c) > 150; }
bool IsLand(QRgb c) { return qRed(c) > qBlue(c) + 60 && qGreen(c) > qBlue(c) + 20 && qRed(c) > 120; }

struct ColourShares {
  double water = 0;
  double land = 0;
};

ColourShares SharesOf(const QImage& image, const QRect& rect) {
  const QRect inside = rect.intersected(image.rect());
  int water = 0, land = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      water += IsWater(c);
      land += IsLand(c);
    }
  const double total = std::max(1, inside.width() * inside.height());
  return {water / total, land / total};
}

// The share of pixels where two grabs of the same size differ.
double ChangedShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1;
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
  return double(changed) / std::max(1, a.width() * a.height());
}

class WorkbenchWalkthrough : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    // The real readers and writer: the walk-through makes a real package.
    m_fakeBackends = SetBackends(RealBackends());
  }
  void TearDown() override {
    WindowSessionTest::TearDown();
    ui::setFileDialogPresenter(std::move(m_previousFileDialogs));
    SetBackends(std::move(m_fakeBackends));
  }

  void Start() {
    // A box nobody expects fails the step and takes its default answer.
    StartSession([this](const ui::MessageBoxRequest& request) {
      if (m_boxAnswers.empty()) {
        ADD_FAILURE() << "message box: " << request.text;
        return ui::defaultAnswer(request.style);
      }
      const int answer = m_boxAnswers.front();
      m_boxAnswers.pop_front();
      return answer;
    });
    // The session installs the windowed file dialog: the test answers instead.
    m_previousFileDialogs = ui::setFileDialogPresenter([this](const ui::FileDialogRequest& request) {
      m_fileRequests.push_back(request);
      if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "a file dialog nobody answers: " << request.filter;
        return ui::FileDialogAnswer{};
      }
      ui::FileDialogAnswer answer = m_fileAnswers.front();
      m_fileAnswers.pop_front();
      return answer;
    });
    window().show();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QApplication::processEvents();
  }

  // The next file dialog picks the path with the filter (from 1).
  void AnswerFileDialog(const std::string& path, int filterIndex = 1) {
    ui::FileDialogAnswer answer;
    answer.result = ui::kFileDialogOk;
    answer.paths = {path};
    answer.filterIndex = filterIndex;
    m_fileAnswers.push_back(answer);
  }

  // The menu bar's item, enabled as the window's update rules leave it, is chosen.
  void ChooseMenuItem(int id) {
    window().UpdateCommandUi();
    QAction* item = menuItem(id);
    ASSERT_NE(item, nullptr) << "no menu item " << id;
    ASSERT_TRUE(item->isEnabled()) << item->text().toStdString() << " is greyed";
    item->trigger();
    QApplication::processEvents();
  }

  // The toolbar's button of the command is clicked with the mouse.
  void ClickToolButton(int barId, int commandId) {
    window().UpdateCommandUi();
    QToolBar* bar = window().ToolBar(barId);
    ASSERT_NE(bar, nullptr);
    QWidget* button = nullptr;
    for (QAction* action : bar->actions())
      if (action->objectName() == QString::number(commandId)) button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr) << "no button " << commandId;
    ASSERT_TRUE(button->isEnabled()) << "button " << commandId << " is greyed";
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }

  // The tabbed pane is brought to the front by a click on its tab.
  void ClickPaneTab(const QString& title) {
    for (QTabBar* tabs : window().findChildren<QTabBar*>())
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == title) {
          QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
          QApplication::processEvents();
          return;
        }
    FAIL() << "no tab " << title.toStdString();
  }

  // What the test does once the next modal dialog or popup menu is up: the
  // dialog is answered while the window's modal loop runs. Fails the step when
  // none comes within ten seconds.
  void WhenModalOpens(std::function<void(QWidget*)> answer) {
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, answer = std::move(answer), deadline, poll] {
      QWidget* up = QApplication::activePopupWidget();
      if (!up) up = QApplication::activeModalWidget();
      if (up && up->isVisible()) {
        answer(up);
        *poll = nullptr;
        return;
      }
      if (deadline->elapsed() > 10000) {
        ADD_FAILURE() << "no dialog came up";
        *poll = nullptr;
        return;
      }
      QTimer::singleShot(20, &window(), [poll] { if (*poll) (*poll)(); });
    };
    QTimer::singleShot(20, &window(), [poll] { if (*poll) (*poll)(); });
  }

  // The item of the popup menu is chosen.
  static void ChoosePopupItem(QWidget* popup, int id) {
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_NE(menu, nullptr) << "a menu was expected";
    for (QAction* item : menu->actions())
      if (item->objectName() == QString::number(id)) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString() << " is greyed";
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
    menu->close();
    ADD_FAILURE() << "no popup item " << id;
  }

  // The map view as it is drawn now.
  QImage ViewGrab() {
    QApplication::processEvents();
    return m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The window as the user sees it, saved for the step.
  void SaveStepGrab(const char* name) {
    QApplication::processEvents();
    QImage image;
    // On a real display the screen shows open dialogs over the window too.
    if (QGuiApplication::platformName() == "xcb" && window().screen())
      image = window().screen()->grabWindow(0).toImage();
    else
      image = window().grab().toImage();
    image.save(QString::fromStdString((GrabFolder() / (std::string(name) + ".png")).string()));
  }

  _chart_* ActiveChart() { return document().GetActiveChart(); }

  ui::FileDialogPresenter m_previousFileDialogs;
  ConversionBackends m_fakeBackends;
  std::deque<ui::FileDialogAnswer> m_fileAnswers;
  std::vector<ui::FileDialogRequest> m_fileRequests;
  std::deque<int> m_boxAnswers;
};


TEST_F(WorkbenchWalkthrough, ACartographersDayInTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  SaveStepGrab("0-empty");
  {
    SCOPED_TRACE("step 1: open the cell");
    AnswerFileDialog(ChartCell().string());
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(ids::kCmdFileOpen));
    _chart_* chart = ActiveChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(m_session->ChartListView()->FindChartRow(chart), 0) << "the chart list shows it";
    EXPECT_EQ(m_session->ActiveChartTree()->GetChart(), chart) << "the main tree shows it";
    EXPECT_GT(m_session->ActiveChartTree()->Model().rowCount(), 2);
    SaveStepGrab("1-open");
    // Zoomed to the whole cell, which is drawn only up to its own scale: the
    // chart list's "Original Scale" shows it.
    ASSERT_NO_FATAL_FAILURE(ClickPaneTab("Chart List"));
    CChartListView* list = m_session->ChartListView();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    WhenModalOpens([](QWidget* popup) { ChoosePopupItem(popup, CChartListView::kCmdOriginalScale); });
    QContextMenuEvent menuKey(QContextMenuEvent::Mouse, row.center(), list->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list->viewport(), &menuKey);
    EXPECT_DOUBLE_EQ(window().MapScale(), Geod_GetScale(*chart->projection));
    // The middle button drags the coast from the upper right into the middle.
    TorvaneView* map = m_session->MapView();
    const QPoint grip(map->width() * 3 / 4, map->height() / 4);
    const QPoint drop(map->width() / 3, map->height() * 2 / 3);
    QTest::mousePress(map, Qt::MiddleButton, {}, grip);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(map, grip + (drop - grip) * step / 4);
    QTest::mouseRelease(map, Qt::MiddleButton, {}, drop);
    const QImage view = ViewGrab();
    SaveStepGrab("1-original-scale");
    const ColourShares shares = SharesOf(view, view.rect());
    EXPECT_GT(shares.water, 0.2) << "sea drawn";
    EXPECT_GT(shares.land, 0.2) << "land drawn";
    window().UpdateCommandUi();
    EXPECT_EQ(window().ScaleBox()->currentText(), "1 : 15 000") << "the scale box follows the view";

    QTest::mouseMove(map, QPoint(map->width() / 2, map->height() / 2));
    window().UpdateCommandUi();
    const std::string position = window().StatusBar()->Pane(3)->text().toStdString();
    EXPECT_NE(position.find("N47"), std::string::npos) << position;
    EXPECT_NE(position.find("W122"), std::string::npos) << position;
  }
  {
    SCOPED_TRACE("step 2: zoom, type a scale, step back");
    const QImage before = ViewGrab();
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, kCmdZoomIn));
    EXPECT_NEAR(window().MapScale(), 15000 / 2.0, 1) << "one zoom step";
    const QImage zoomed = ViewGrab();
    SaveStepGrab("2-zoomed-in");
    EXPECT_GT(ChangedShare(before, zoomed), 0.2);

    QLineEdit* box = window().ScaleBox()->lineEdit();
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    // The cell is drawn up to its own scale, 1:15 000.
    QTest::keyClicks(box, "1 : 10 000");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(window().MapScale(), 10000);
    const QImage typed = ViewGrab();
    SaveStepGrab("2-typed-scale");
    EXPECT_GT(ChangedShare(zoomed, typed), 0.2);
    const ColourShares shares = SharesOf(typed, typed.rect());
    EXPECT_GT(shares.water, 0.1);
    EXPECT_GT(shares.land, 0.1);

    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ids::kMainToolBar, kCmdStepBack));
    EXPECT_NEAR(window().MapScale(), 15000 / 2.0, 1) << "back to the zoomed view";
    EXPECT_LT(ChangedShare(ViewGrab(), zoomed), 0.05) << "the picture from before the typed scale";
    SaveStepGrab("2-stepped-back");
    m_session->MapView()->setFocus();
    window().UpdateCommandUi();
    EXPECT_EQ(window().ScaleBox()->currentText(), "1 : 7 500");
  }
}

}  // namespace
}  // namespace app
