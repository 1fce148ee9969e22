// Time built-ins: seconds since 1970 in 32 bits, automation dates in local
// time, and the milliseconds since the process started.

#include <chrono>
#include <ctime>

#include "script/core/ole_date.h"
#include "script/core/interpreter.h"

namespace {

// Set while the program starts: "clock*0" counts wall-clock time from here
// (the C library's clock counts processor time on Linux).
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

}  // namespace

double kwxProc::DateOfSeconds(std::int64_t seconds) {
  // The low 32 bits, as the original kept times.
  const auto seconds32 = static_cast<std::int32_t>(static_cast<std::uint64_t>(seconds) & 0xFFFFFFFFu);
  return script::oleDateFromSeconds(seconds32).value_or(0.0);
}

int kwxProc::Builtin_CurrentTime_0() {
  PushInt(static_cast<std::int32_t>(std::time(nullptr)));
  return 0;
}

int kwxProc::Builtin_clock_0() {
  const auto elapsed = std::chrono::steady_clock::now() - kProgramStart;
  PushInt(static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  return 0;
}

int kwxProc::Builtin_DateTime2Long_1() {
  PushInt(script::secondsFromOleDate(PopDouble()).value_or(-1));
  return 0;
}

int kwxProc::Builtin_Long2DateTime_1() {
  PushDouble(DateOfSeconds(PopInt()));
  return 0;
}

int kwxProc::Builtin_PutDateTime_7() {
  kwxVariant& date = PopVarRef();
  script::DateParts parts;
  parts.second = PopInt();
  parts.minute = PopInt();
  parts.hour = PopInt();
  parts.day = PopInt();
  parts.month = PopInt();
  parts.year = PopInt();
  const std::optional<double> value = script::oleDateFromParts(parts);
  if (value) date.InitDouble(*value);
  PushInt(value ? 1 : 0);
  return 0;
}

// A date that is no date of the years 100 to 9999 gives zeros.
int kwxProc::Builtin_GetDateTime_7() {
  kwxVariant* targets[6];
  for (int i = 5; i >= 0; --i) targets[i] = &PopVarRef();
  using script::DateParts;
  const DateParts parts = script::partsFromOleDate(PopDouble()).value_or(DateParts{});
  const int values[6] = {parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second};
  for (int i = 0; i < 6; ++i) targets[i]->InitInt(values[i]);
  PushInt(1);
  return 0;
}
