/*
 * Checks the decisions taken from the command line at startup: which arguments mark a run as
 * unattended, and when such a run without a display switches Qt to its offscreen platform.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace app {
namespace {

TEST(Startup, ScriptAndBatchCommandLinesAreUnattended) {
  EXPECT_TRUE(isUnattendedRun({"-script:run.d"}));
  EXPECT_TRUE(isUnattendedRun({"/mp:city.mp", "-scale:5000"}));
  EXPECT_TRUE(isUnattendedRun({"x", "-SCRIPT:run.d"}));
  EXPECT_FALSE(isUnattendedRun({}));
  EXPECT_FALSE(isUnattendedRun({"chart.dcf"}));
  // Keys need their '-' or '/': a plain word is the file the window opens.
  EXPECT_FALSE(isUnattendedRun({"script:run.d"}));
  EXPECT_FALSE(isUnattendedRun({"mp:city.mp"}));
}

TEST(Startup, UnattendedRunWithoutDisplayUsesOffscreenPlatform) {
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(displayAvailable());
  // The chart file goes first: the script call after it leaves QT_QPA_PLATFORM set in the process
  // environment.
  chooseQtPlatform({"chart.dcf"});
  EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
  chooseQtPlatform({"-script:run.d"});
  ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
}

}  // namespace
}  // namespace app
