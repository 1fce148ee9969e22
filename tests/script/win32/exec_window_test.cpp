// "Exec*2" with a main window: the window is disabled while the program runs
// and only painting goes on; afterwards it is enabled again.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QKeyEvent>
#include <QTimer>

#include "gui_app.h"
#include "script/win32/kwx_win32.h"
#include "tests/script/core/test_proc.h"

namespace exec_window_test {

using namespace script_test;  // this namespace is the file's own

TEST(ExecWithWindow, WaitsWithTheWindowDisabled) {
  win32_gui_test::ensureWidgetApplication();
  QMainWindow window;
  auto* edit = new QLineEdit(&window);
  window.setCentralWidget(edit);
  window.show();
  Recording<kwxWin32> proc;

  bool enabledDuringWait = true;
  int timerTicks = 0;
  QTimer probe;
  probe.setInterval(50);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    ++timerTicks;
    enabledDuringWait = enabledDuringWait && window.isEnabled();
  });
  probe.start();
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, {}, QStringLiteral("a"));
  QCoreApplication::sendEvent(edit, &typed);  // typed before: it arrives
  EXPECT_EQ(edit->text(), "a");
  QTimer::singleShot(100, [&] {
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, {}, QStringLiteral("b")));
  });
  EXPECT_EQ(outcomeOf(proc, "Exec*2", {txt(u"sh -c \"sleep 0.6; exit 3\""), num(1)}), "int 3");
  probe.stop();
  EXPECT_GE(timerTicks, 2);  // the thread kept serving its events, once per step
  EXPECT_FALSE(enabledDuringWait);
  EXPECT_EQ(edit->text(), "a");  // no user input while the program ran
  EXPECT_TRUE(window.isEnabled());
}

}  // namespace exec_window_test
