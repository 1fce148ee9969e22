#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

namespace app {
namespace {

TEST(MainWindow, OpensAndClosesOffscreen) {
  int argc = 1;
  char name[] = "test_app_gui";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  MainWindow window;
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.objectName(), "MainFrame");
  EXPECT_EQ(window.windowTitle(), "Halvern");
  EXPECT_TRUE(window.close());
  QApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

void processEventsFor(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// The commands' states are refreshed once after the user's input; a window
// that waits for the user schedules nothing that would wake it (a refresh on
// a clock kept a waiting workbench busy four times a second), and a refresh
// run at once (after a command, at the end of the start) leaves none due.
TEST(MainWindow, RefreshesCommandStatesAfterInputAndOtherwiseSleeps) {
  int argc = 1;
  char name[] = "test_app_gui";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  MainWindow window;
  window.show();
  auto* refresh = window.findChild<QTimer*>("IdleRefresh");
  ASSERT_NE(refresh, nullptr);
  processEventsFor(3 * refresh->interval());
  EXPECT_FALSE(refresh->isActive());

  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(&window, &press);
  EXPECT_TRUE(refresh->isActive());
  processEventsFor(3 * refresh->interval());
  EXPECT_FALSE(refresh->isActive());

  QApplication::sendEvent(&window, &press);
  ASSERT_TRUE(refresh->isActive());
  window.UpdateCommandUi();
  EXPECT_FALSE(refresh->isActive());
  window.close();
}

}  // namespace
}  // namespace app
