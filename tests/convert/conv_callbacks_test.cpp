// The callback slots of a conversion job: empty slots, each call reaching only
// the job it is given, and one job per thread.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "convert/conv_callbacks.h"
#include "support/tool/object_store.h"

namespace {

// Exercises the callback slots that a ConversionJob carries: what the Conv calls return when a
// slot is empty, and that a filled slot is reached only through its own job. The plain functions
// below serve as slots and leave their traces in these file-wide variables. The thread test keeps
// away from them: each of its jobs prints into its own vector, so the two threads share no data.
int g_printCalls = 0;
int g_startCalls = 0;
int g_enabled = 0;
std::int32_t g_startTotal = 0;

int countPrint(const char*) { return ++g_printCalls; }
int countStart(const char*, std::int32_t total) {
  g_startTotal = total;
  return ++g_startCalls;
}
// Works as an exchange: it stores the new flag and returns the one it replaced, and
// ConvEnableProgress is expected to pass that value on.
int stateEnable(int flag) {
  const int previous = g_enabled;
  g_enabled = flag;
  return previous;
}

class ConvCallbacksTest : public ::testing::Test {
 protected:
  // g_startTotal is not reset here; it is read only after countStart has set it.
  void SetUp() override { g_printCalls = g_startCalls = g_enabled = 0; }
};

TEST_F(ConvCallbacksTest, EmptySlotsDoNothingAndEnableProgressEchoesItsFlag) {
  ConversionJob job;
  EXPECT_EQ(ConvPrint(job, "***** nothing"), 0);
  EXPECT_EQ(ConvProgressStart(job, "caption", 10), 0);
  EXPECT_EQ(ConvProgressStep(job), 0);
  EXPECT_EQ(ConvProgressSet(job, 3), 0);
  EXPECT_EQ(ConvProgressEnd(job), 0);
  // An empty slot has no earlier state to report, so the flag comes back: 1 gives 1, where the
  // other calls give 0.
  EXPECT_EQ(ConvEnableProgress(job, 1), 1);
  EXPECT_EQ(ConvEnableProgress(job, 0), 0);
  // Filled beforehand, so the check below proves that the call empties the buffer even with no
  // hook to run.
  char output[8] = "dirty";
  EXPECT_EQ(ConvRunScriptHook(job, "rule", nullptr, 0, 0, output, sizeof output), 0);
  EXPECT_STREQ(output, "");
}

TEST_F(ConvCallbacksTest, EnableProgressReturnsTheStateBeforeTheCall) {
  ConversionJob job;
  job.enableProgress = stateEnable;
  g_enabled = 0;
  EXPECT_EQ(ConvEnableProgress(job, 1), 0);
  EXPECT_EQ(ConvEnableProgress(job, 0), 1);
  EXPECT_EQ(g_enabled, 0);
}

TEST_F(ConvCallbacksTest, ACallUsesOnlyTheSlotsOfTheJobItIsGiven) {
  ConversionJob outer;
  outer.print = countPrint;
  outer.progressStart = countStart;
  outer.enableProgress = stateEnable;
  EXPECT_EQ(ConvPrint(outer, "a"), 1);
  EXPECT_EQ(ConvProgressStart(outer, "b", 77), 1);
  EXPECT_EQ(g_startTotal, 77);
  // A job with fewer slots sees none of the other job's.
  ConversionJob inner;
  inner.print = countPrint;
  EXPECT_EQ(ConvProgressStart(inner, "c", 5), 0);
  EXPECT_EQ(g_startCalls, 1);
  // The 1 is the echoed flag of an empty slot; stateEnable would have returned 0, the value
  // g_enabled still has.
  EXPECT_EQ(ConvEnableProgress(inner, 1), 1);
  // Both jobs use countPrint, so this is its second call.
  EXPECT_EQ(ConvPrint(inner, "d"), 2);
  EXPECT_EQ(ConvProgressStart(outer, "e", 5), 2);
}

TEST_F(ConvCallbacksTest, ConversionsOnTwoThreadsReportToTheirOwnJobs) {
  constexpr int kLines = 2000;
  std::vector<std::string> left, right;
  const auto convert = [](std::vector<std::string>* lines, const char* text) {
    ConversionJob job;
    job.print = [lines](const char* line) {
      lines->emplace_back(line);
      return 0;
    };
    for (int k = 0; k < kLines; ++k) ConvPrint(job, text);
  };
  std::thread first(convert, &left, "left"), second(convert, &right, "right");
  // Both threads write through pointers to the local vectors, so they must have ended before the
  // vectors are read.
  first.join();
  second.join();
  EXPECT_EQ(left, std::vector<std::string>(kLines, "left"));
  EXPECT_EQ(right, std::vector<std::string>(kLines, "right"));
}

}  // namespace
