// Long work in the real main window: a question the work asks takes the
// user's click although the window drops input while the work runs, and a
// long repair shows how far it got and keeps the map painted.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_ids.h"
#include "app/main_status_bar.h"
#include "app/main_window.h"
#include "app/status_progress.h"
#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_digests.h"
#include "platform/ui/message_box.h"
#include "support/tool/host_callbacks.h"
#include "tests/app/window_session_fixture.h"
#include "tests/export/kit/export_kit.h"

namespace app {
namespace {

namespace ui = platform::ui;

// The status display of the window, with what the work showed in it.
class WatchedStatus : public StatusDisplay {
 public:
  explicit WatchedStatus(StatusDisplay* shown) : m_shown(shown) {}
  void SetPaneText(int pane, const std::string& text) override {
    if (pane == kProgressPane && !text.empty()) progressTexts.push_back(text);
    m_shown->SetPaneText(pane, text);
  }
  void RefreshMemoryPane() override { m_shown->RefreshMemoryPane(); }
  void KeepAliveWithoutInput() override {
    ++keptAlive;
    m_shown->KeepAliveWithoutInput();
  }
  void ProgressEnded() override { m_shown->ProgressEnded(); }

  std::vector<std::string> progressTexts;
  int keptAlive = 0;

 private:
  StatusDisplay* m_shown;
};

// Paint events that reach a widget while a progress is shown.
class PaintCounter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint && StatusProgressTotal() != 0;
    return false;
  }
  int paints = 0;
};

class LongWorkWindowTest : public app_test::WindowSessionTest {
 protected:
  void TearDown() override {
    SetStatusClock({});
    WindowSessionTest::TearDown();
  }
  // A paper chart with two pairs of crossing edges.
  _chart_* chartWithTwoCrossings() {
    _chart_* chart = newPaperChart("crossed.pc.dcf");
    if (!chart) return nullptr;
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    for (const std::int32_t x : {0, 20000}) {
      build.edge(build.node(x, 0), build.node(x + 10000, 10000));
      build.edge(build.node(x, 10000), build.node(x + 10000, 0));
    }
    ch_FitBorder(&chart->topology);
    EXPECT_EQ(document().AddChart(chart, nullptr), 1);
    document().SetActiveChart(chart);
    return chart;
  }
  // The window shown and the sample extract opened through it, its import
  // dialog accepted as it comes.
  void ShowAndOpenTheSampleExtract() {
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    const std::filesystem::path extract = m_folder.path() / "sample.osm";
    ASSERT_TRUE(app_test::UnpackSampleExtract(extract));
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->accept();
    });
    ASSERT_TRUE(m_session->OpenFile(extract.string()));
  }
};

// The window's own boxes answer the questions here: the test clicks their
// buttons as the user would. Every progress step is shown, so input is
// dropped from the first edge on, before the first crossing is asked about.
TEST_F(LongWorkWindowTest, TheCrossedEdgesQuestionTakesAClickAndTheSearchGoesOn) {
  m_session = std::make_unique<WindowedSession>(appcore::CommandLineInfo{});
  ASSERT_TRUE(m_session->Start());
  window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  ASSERT_NE(chartWithTwoCrossings(), nullptr);
  std::int64_t now = 0;
  SetStatusClock([&now] { return now += 1000; });

  std::vector<std::string> boxes;
  std::vector<Qt::CursorShape> cursors;
  // Null again once the clicked box is gone (the next may take its place in memory).
  QPointer<QMessageBox> clicked;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (box == clicked) {
      // Still up after its click: the click was thrown away. The box goes
      // without an answer, so the search stops and the test ends.
      ADD_FAILURE() << "the click did not reach \"" << box->text().toStdString() << "\"";
      box->done(QMessageBox::No);
      return;
    }
    boxes.push_back(box->text().toStdString());
    cursors.push_back(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor);
    QAbstractButton* button = box->button(QMessageBox::Yes);
    if (!button) button = box->button(QMessageBox::Ok);
    ASSERT_NE(button, nullptr);
    clicked = box;
    QTest::mouseClick(button, Qt::LeftButton);
  });
  poll.start(100);
  window().UpdateCommandUi();
  ASSERT_TRUE(menuItem(ids::kCmdFindCrossedEdges)->isEnabled());
  menuItem(ids::kCmdFindCrossedEdges)->trigger();
  poll.stop();

  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("are crossed. Continue?"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1], "Total crosses: 2") << "Yes: the search went on to its end";
  EXPECT_EQ(cursors[0], Qt::ArrowCursor) << "the question shows the arrow, not the work's wait cursor";
  EXPECT_FALSE(window().StatusBar()->InputBlocked()) << "the window takes input again";
}

// Make Planar Graph on the sample extract: the split's passes show in the
// status bar and the map view is painted while it runs.
TEST_F(LongWorkWindowTest, MakePlanarGraphOnTheSampleShowsItsProgress) {
  const ConversionBackends fakes = SetBackends(RealBackends());
  std::deque<int> answers = {ui::kIdYes, ui::kIdNo};
  StartSession([&answers](const ui::MessageBoxRequest& request) {
    if (answers.empty()) return ui::defaultAnswer(request.style);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  });
  ASSERT_NO_FATAL_FAILURE(ShowAndOpenTheSampleExtract());
  ASSERT_NE(document().GetActiveChart(), nullptr);

  WatchedStatus status(window().StatusBar());
  StatusDisplay* shown = SetStatusDisplay(&status);
  PaintCounter counter;
  m_session->MapView()->installEventFilter(&counter);
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, [this] { m_session->MapView()->update(); });
  repaint.start(20);
  window().UpdateCommandUi();
  menuItem(ids::kCmdMakePlanarGraph)->trigger();
  repaint.stop();
  m_session->MapView()->removeEventFilter(&counter);
  SetStatusDisplay(shown);
  SetBackends(fakes);

  EXPECT_EQ(asked.size(), 2u) << "the question before and the elapsed time after";
  ASSERT_FALSE(status.progressTexts.empty()) << "no progress shown";
  bool crossings = false;
  for (const std::string& text : status.progressTexts) crossings |= text.rfind("Crossings of ", 0) == 0;
  EXPECT_TRUE(crossings) << status.progressTexts.front();
  EXPECT_GT(status.keptAlive, 0);
  EXPECT_GT(counter.paints, 0) << "the map is painted while the split runs";
  EXPECT_FALSE(window().StatusBar()->InputBlocked());
}

// Esc while Make Planar Graph runs stops it: the chart is as it was before
// the command, and the user is told so.
TEST_F(LongWorkWindowTest, EscStopsMakePlanarGraphAndTheChartIsAsBefore) {
  const ConversionBackends fakes = SetBackends(RealBackends());
  StartSession([](const ui::MessageBoxRequest& request) {
    return request.text.find("Continue?") != std::string::npos ? ui::kIdYes : ui::defaultAnswer(request.style);
  });
  ASSERT_NO_FATAL_FAILURE(ShowAndOpenTheSampleExtract());
  _chart_* chart = document().GetActiveChart();
  ASSERT_NE(chart, nullptr);
  const std::int32_t edges = chart->topology.tables->edges.live;
  const std::uint32_t fingerprint = ch_ChartFingerprint(chart);
  const std::size_t undoSteps = document().UndoCount();

  // Every step of the work is shown, so the key reaches the window at once.
  std::int64_t now = 0;
  SetStatusClock([&now] { return now += 1000; });
  QTimer::singleShot(0, [this] { QTest::keyClick(&window(), Qt::Key_Escape); });
  window().UpdateCommandUi();
  menuItem(ids::kCmdMakePlanarGraph)->trigger();
  SetBackends(fakes);

  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "Make Planar Graph: The split was stopped.\nThe chart is as it was before.");
  EXPECT_EQ(chart->topology.tables->edges.live, edges);
  EXPECT_EQ(ch_ChartFingerprint(chart), fingerprint);
  EXPECT_EQ(document().UndoCount(), undoSteps) << "no undo step of a command that did nothing";
  EXPECT_FALSE(document().IsModified());
  EXPECT_FALSE(window().StatusBar()->InputBlocked());
  EXPECT_EQ(Tool_StopRequested(), 0) << "the request ends with the command";
}

}  // namespace
}  // namespace app
