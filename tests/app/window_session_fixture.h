#pragma once
// The workbench's real main window started for a test: the session, its
// window and document, the menu bar's items by command id, and every question
// the program asks recorded in `asked` and answered by the test.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_view.h"
#include "app/windowed_session.h"
#include "chart/model/chart_dictionaries.h"
#include "convert/work_chart.h"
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
    platform::ui::setMessageBoxPresenter(
        [this, answer = std::move(answer)](const platform::ui::MessageBoxRequest& request) {
          asked.push_back(request.text);
          return answer(request);
        });
  }
  void TearDown() override {
    m_session.reset();
    AppTest::TearDown();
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
  // The map view drawn anew, its charts' drawing rebuilt first.
  QImage grabView() {
    document().DrawContexts(nullptr, DRAW_MESSAGE_REBUILD);
    document().UpdateViews(1);
    QApplication::processEvents();
    return m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  std::unique_ptr<app::WindowedSession> m_session;
  std::vector<std::string> asked;
};

}  // namespace app_test
