// A call on the worker thread needs the main window: the member runs on
// another thread while the window is disabled, and the window is enabled
// again afterwards.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <atomic>
#include <thread>

#include "bridge/application_proc.h"
#include "test_automation_classes.h"
#include "tests/script/core/test_proc.h"

namespace automation_worker_test {

using namespace script_test;  // this namespace is the file's own

std::string callSlow(Recording<ApplicationProc>& proc, int onWorker) {
  pushVariable(proc, "o");
  proc.PushValue(ansiText("Slow"));
  proc.PushInt(0);
  proc.PushInt(onWorker);
  if (proc.CallBuiltin(proc.LookupBuiltin("coCall*4")) != 0) return "fails: " + proc.Message();
  return describe(proc.ValueStack().Pop().value);
}

TEST(AutomationWorker, RunsBesideTheMainWindow) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  automation_test::registerTestClasses();
  Recording<ApplicationProc> proc;
  proc.SetVariable("o", callBuiltin(proc, "coCreate*1", {ansiText("Test.Calc")}).value);

  // Without a main window the call runs on the script thread.
  EXPECT_EQ(outcomeOf(proc, "GetMainWnd*0"), "int 0");
  EXPECT_EQ(callSlow(proc, 1), "int 1");
  EXPECT_EQ(automation_test::g_lastCallThread, std::this_thread::get_id());

  QMainWindow window;
  window.show();
  EXPECT_NE(callBuiltin(proc, "GetMainWnd*0").value.ToInt(), 0);
  std::atomic<bool> enabledDuringCall{true};
  automation_test::g_slowWork = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(450));  // more than two wait steps
    enabledDuringCall = window.isEnabled();
  };
  EXPECT_EQ(callSlow(proc, 1), "int 1");
  EXPECT_NE(automation_test::g_lastCallThread, std::this_thread::get_id());
  EXPECT_FALSE(enabledDuringCall);
  EXPECT_TRUE(window.isEnabled());
  EXPECT_EQ(callSlow(proc, 0), "int 1");  // no worker asked for
  EXPECT_EQ(automation_test::g_lastCallThread, std::this_thread::get_id());
  automation_test::g_slowWork = nullptr;
}

}  // namespace automation_worker_test
