#pragma once
// The workbench's real main window started for a test: the session, its
// window and document, the menu bar's items by command id, every question
// the program asks recorded in `asked` and answered by the test, and the
// document's file dialogs answered in order.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "chart/model/chart_dictionaries.h"
#include "convert/work_chart.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "tests/app/app_fixture.h"
#include "tests/app/work_chart_fixture.h"

namespace app_test {

class WindowSessionTest : public AppTest {
 protected:
  // Starts the session (opening the file the command line names, if any);
  // answer gives the reply to each question asked after the start.
  void StartSession(std::function<int(const platform::ui::MessageBoxRequest&)> answer,
                    const appcore::CommandLineInfo& commandLine = {}) {
    m_session = std::make_unique<app::WindowedSession>(commandLine);
    ASSERT_TRUE(m_session->Start());
    m_windowBoxes = platform::ui::setMessageBoxPresenter(
        [this, answer = std::move(answer)](const platform::ui::MessageBoxRequest& request) {
          asked.push_back(request.text);
          return answer(request);
        });
  }
  void TearDown() override {
    m_session.reset();
    platform::ui::setFileDialogPresenter({});
    AppTest::TearDown();
  }
  // The document's file dialogs, which the session shows windowed, are
  // answered by the test in order instead; one nobody answers fails the test.
  void AnswerFileDialogsInOrder() {
    platform::ui::setFileDialogPresenter([this](const platform::ui::FileDialogRequest& request) {
      m_fileRequests.push_back(request);
      if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "a file dialog nobody answers: " << request.filter;
        return platform::ui::FileDialogAnswer{};
      }
      platform::ui::FileDialogAnswer answer = m_fileAnswers.front();
      m_fileAnswers.pop_front();
      return answer;
    });
  }
  // The next file dialog picks the path with the filter (from 1).
  void AnswerFileDialog(const std::string& path, int filterIndex = 1) {
    platform::ui::FileDialogAnswer answer;
    answer.result = platform::ui::kFileDialogOk;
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
  app::MainWindow& window() { return m_session->Window(); }
  app::TorvaneDoc& document() { return m_session->Document(); }
  // The item of the command in the menu bar's menus.
  QAction* menuItem(int id) {
    const QString name = QString::number(id);
    for (QAction* top : window().menuBar()->actions()) {
      if (!top->menu()) continue;
      for (QAction* item : top->menu()->actions())
        if (item->objectName() == name) return item;
    }
    return nullptr;
  }

  // An empty paper chart at 1:10000 in the test folder, its loading marks
  // cleared so that a builder may fill it; null, with a failure, when it
  // cannot be made.
  _chart_* newPaperChart(const char* file) { return makeBuildableChart(m_folder.file(file)); }
  // The map view's pixel of a point of the chart.
  QPoint ViewPointOf(_chart_* chart, std::int32_t x, std::int32_t y) {
    GeodGeoPoint geo{};
    _xy_ pixel{};
    EXPECT_EQ(document().ChartToGeo({x, y}, geo, chart), 0);
    EXPECT_EQ(document().GeoToView(geo, pixel), 1);
    return {pixel.x, pixel.y};
  }
  // The map view drawn anew, its charts' drawing rebuilt first.
  QImage grabView() {
    document().DrawContexts(nullptr, DRAW_MESSAGE_REBUILD);
    document().UpdateViews(1);
    QApplication::processEvents();
    return m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  std::unique_ptr<app::WindowedSession> m_session;
  // The window's own boxes, for a test that shows one as the user sees it.
  platform::ui::MessageBoxPresenter m_windowBoxes;
  std::vector<std::string> asked;
  std::deque<platform::ui::FileDialogAnswer> m_fileAnswers;
  std::vector<platform::ui::FileDialogRequest> m_fileRequests;
};

}  // namespace app_test
