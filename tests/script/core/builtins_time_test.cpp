// Time built-ins with the time zone fixed to Central European time (a POSIX
// rule, so no zone database is needed).

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "script/core/interpreter.h"
#include "test_proc.h"

namespace builtins_time_test {

// The helpers of test_proc.h (this namespace is the file's own).
using namespace script_test;

// Checks the conversions between calendar parts, day-count dates and seconds, and the two clocks,
// under a fixed time zone. The zone is an environment setting of the whole process, so it is saved
// and set before each test and put back after it. put() and get() do the stack work for the
// built-ins that return values through variables, and give back the result as text.
class TimeBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    m_hadZone = zone != nullptr;
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    if (zone) m_zone = zone;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  void TearDown() override {
    // An unset zone and an empty one mean different things to the C library, hence the separate
    // flag.
    if (m_hadZone) ::setenv("TZ", m_zone.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  // PutDateTime(y, mo, d, h, mi, s, v): the result and v.
  std::string put(int y, int mo, int d, int h, int mi, int s) {
    // The start value -1 shows whether the call wrote to v: a refused date reads "0 int -1".
    m_proc.SetVariable("v", intValue(-1));
    for (const int part : {y, mo, d, h, mi, s}) m_proc.PushInt(part);
    pushVariable(m_proc, "v");
    EXPECT_EQ(m_proc.CallBuiltin(m_proc.LookupBuiltin("PutDateTime*7")), 0) << m_proc.Message();
    return std::to_string(m_proc.ValueStack().Pop().value.ToInt()) + " " + describe(*m_proc.VariableValue("v"));
  }
  // GetDateTime(date, ...): the six parts.
  std::string get(double date) {
    const char* names[] = {"y", "mo", "d", "h", "mi", "s"};
    m_proc.PushDouble(date);
    for (const char* name : names) {
      // Preset to -1, so that the zeros given for an impossible date are seen to be written by the
      // call.
      m_proc.SetVariable(name, intValue(-1));
      pushVariable(m_proc, name);
    }
    EXPECT_EQ(m_proc.CallBuiltin(m_proc.LookupBuiltin("GetDateTime*7")), 0) << m_proc.Message();
    // Holds for impossible dates too: 1e9 gives six zeros and still the result 1.
    EXPECT_EQ(m_proc.ValueStack().Pop().value.ToInt(), 1);
    std::string parts;
    for (const char* name : names) parts += (parts.empty() ? "" : " ") + m_proc.VariableValue(name)->ToCString();
    return parts;
  }

  TestProc m_proc;
  bool m_hadZone = false;
  std::string m_zone;
};

TEST_F(TimeBuiltins, DatesCountFromTheEndOf1899) {
  EXPECT_EQ(put(1899, 12, 30, 0, 0, 0), "1 real 0");
  EXPECT_EQ(put(1900, 1, 1, 12, 0, 0), "1 real 2.5");
  // The day before the start is -1 and six hours are a quarter, joined as -1.25 and not added up
  // to -0.75.
  EXPECT_EQ(put(1899, 12, 29, 6, 0, 0), "1 real -1.25");  // the fraction counts forward
  EXPECT_EQ(put(2024, 2, 29, 0, 0, 0), "1 real 45351");
  put(2024, 2, 29, 23, 59, 59);
  // Compared as a number, since 86399/86400 has no exact binary form.
  EXPECT_DOUBLE_EQ(m_proc.VariableValue("v")->ToDouble(), 45351 + 86399.0 / 86400);
  EXPECT_EQ(put(2023, 2, 29, 0, 0, 0), "0 int -1");
  EXPECT_EQ(put(2023, 1, 1, 24, 0, 0), "0 int -1");
  EXPECT_EQ(put(99, 1, 1, 0, 0, 0), "0 int -1");
  EXPECT_EQ(put(2023, 13, 1, 0, 0, 0), "0 int -1");

  EXPECT_EQ(get(2.5), "1900 1 1 12 0 0");
  EXPECT_EQ(get(-1.25), "1899 12 29 6 0 0");
  EXPECT_EQ(get(45000.75), "2023 3 15 18 0 0");
  // 86399.6 seconds round to 86400, a full day, so the carry has to reach the date: day 45000 is
  // 15 March and the parts say 16 March.
  EXPECT_EQ(get(45000.0 + 86399.6 / 86400), "2023 3 16 0 0 0");  // rounded to whole seconds
  EXPECT_EQ(get(1e9), "0 0 0 0 0 0");  // no date
}

TEST_F(TimeBuiltins, SecondsAreLocalTime) {
  struct Case {
    double date;
    int seconds;
  };
  // Day 25569 is 1970-01-01. For the winter row, 44941 - 25569 = 19372 days of 86400 seconds plus
  // 11 hours give 1673780400.
  const Case cases[] = {
      {25569.0 + 1.0 / 24, 0},              // 1970-01-01 01:00 CET
      {44941.5, 1673780400},                // winter: 12:00 CET is 11:00 UTC
      {45108.5, 1688205600},                // summer: 12:00 CEST is 10:00 UTC
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcomeOf(m_proc, "DateTime2Long*1", {realValue(c.date)}), "int " + std::to_string(c.seconds));
    const double back = callBuiltin(m_proc, "Long2DateTime*1", {intValue(c.seconds)}).value.ToDouble();
    // The tolerance is in days: 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(back, c.date, 1e-9) << c.seconds;
  }
  EXPECT_EQ(outcomeOf(m_proc, "Long2DateTime*1", {intValue(-1)}), "real 0");
  EXPECT_EQ(outcomeOf(m_proc, "DateTime2Long*1", {realValue(73051.0)}), "int -1");  // 2100: beyond 32 bits
  EXPECT_EQ(outcomeOf(m_proc, "DateTime2Long*1", {realValue(-1e7)}), "int -1");
}

TEST_F(TimeBuiltins, ClocksMove) {
  const int now = callBuiltin(m_proc, "CurrentTime*0").value.ToInt();
  // A second may begin between the two readings, so a difference of one is accepted.
  EXPECT_LE(std::abs(now - static_cast<int>(std::time(nullptr))), 1);
  const int before = callBuiltin(m_proc, "clock*0").value.ToInt();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int after = callBuiltin(m_proc, "clock*0").value.ToInt();
  EXPECT_GE(before, 0);
  // The bound lies below the 30 ms slept to allow for a coarse clock; there is no upper bound
  // because a sleep may last longer than asked.
  EXPECT_GE(after - before, 25);  // wall-clock time, also while the process sleeps
}

}  // namespace builtins_time_test
