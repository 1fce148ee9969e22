/*
 * Runs small shell utilities through runProcess and Process to pin down exit codes, start
 * failures, timeouts and the working folder.
 */
#include "platform/win/process.h"

#include <gtest/gtest.h>

namespace platform::win {
namespace {

TEST(Process, ExitCodeIsReturned) {
  EXPECT_EQ(runProcess({"sh", "-c", "exit 3"}, 10000), 3);
  EXPECT_EQ(runProcess({"true"}, 10000), 0);
}

TEST(Process, MissingProgramIsReported) {
  const auto code = runProcess({"/nonexistent/program"}, 10000);
  // Either outcome passes: no exit code, or 127, the shell's code for a command not found.
  EXPECT_TRUE(!code || *code == 127);
  Process process;
  EXPECT_FALSE(process.start({}));
  EXPECT_FALSE(process.error().empty());
}

TEST(Process, TimedWaitLeavesTheChildRunningUntilKilled) {
  Process process;
  ASSERT_TRUE(process.start({"sleep", "10"}));
  EXPECT_FALSE(process.wait(50));
  EXPECT_TRUE(process.running());
  process.kill();
  EXPECT_FALSE(process.running());
  // Signal 9 ends the child, so the code is 128 + 9 = 137.
  EXPECT_EQ(process.exitCode(), 128 + 9);
  EXPECT_EQ(runProcess({"sleep", "10"}, 50), std::nullopt);
}

TEST(Process, RunsInTheGivenFolder) {
  EXPECT_EQ(runProcess({"sh", "-c", "test \"$(pwd)\" = /"}, 10000, "/"), 0);
}

}  // namespace
}  // namespace platform::win
