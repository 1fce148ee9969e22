/*
 * Converts between automation dates, calendar parts and seconds since 1970. DateParts is the
 * middle form: both conversions with seconds go through it and let the C library apply the local
 * time zone, while day numbers come from the civil date helpers shifted by kOleEpochDays. Values
 * out of range come back as nullopt at each stage.
 */
#include "script/core/ole_date.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "support/tool/civil_date.h"

namespace script {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kFirstDate = -657434.0;         // 0100-01-01
constexpr double kLastDateEnd = 2958466.0;       // 10000-01-01

const std::int64_t kOleEpochDays = Tool_DaysFromCivil(1899, 12, 30);

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Month must be 1 to 12; oleDateFromParts tests the month before it calls this.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<double> oleDateFromParts(const DateParts& p) {
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > daysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
      p.second < 0 || p.second > 59)
    return std::nullopt;
  const std::int64_t days =
      Tool_DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kOleEpochDays;
  const double fraction = static_cast<double>(p.hour * 3600 + p.minute * 60 + p.second) / kSecondsPerDay;
  // Before the epoch the fraction is subtracted to keep the time counting forward: 1899-12-29
  // 06:00 has days -1 and fraction 0.25, giving -1.25.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::optional<DateParts> partsFromOleDate(double date) {
  // The lower bound lies a day further out because times on the first day are more negative than
  // its midnight: -657434.75 is 0100-01-01 18:00. NaN fails the test too.
  if (!(date > kFirstDate - 1.0 && date < kLastDateEnd)) return std::nullopt;
  const double whole = std::trunc(date);
  std::int64_t days = static_cast<std::int64_t>(whole);
  std::int64_t seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
  // Rounding can fill the day: a fraction of 0.999999 is 86399.9 seconds, rounds to 86400 and
  // becomes midnight of the next day.
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    ++days;
  }
  DateParts p;
  Tool_CivilFromDays(days + kOleEpochDays, p.year, p.month, p.day);
  // The carry above can push the last moment of 9999 into year 10000, which the range test on the
  // real let through.
  if (p.year < 100 || p.year > 9999) return std::nullopt;
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

std::optional<std::int32_t> secondsFromOleDate(double date) {
  const std::optional<DateParts> p = partsFromOleDate(date);
  if (!p) return std::nullopt;
  std::tm local{};
  local.tm_year = p->year - 1900;
  local.tm_mon = p->month - 1;
  local.tm_mday = p->day;
  local.tm_hour = p->hour;
  local.tm_min = p->minute;
  local.tm_sec = p->second;
  // A negative value leaves it to mktime to find out whether daylight saving applies.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1) || seconds < std::numeric_limits<std::int32_t>::min() ||
      seconds > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(seconds);
}

std::optional<double> oleDateFromSeconds(std::int64_t seconds) {
  if (seconds < 0) return std::nullopt;
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&moment, &local)) return std::nullopt;
  // tm_sec may be 60 in a leap second, which oleDateFromParts would refuse, so it is held at 59.
  return oleDateFromParts({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           std::min(local.tm_sec, 59)});
}

}  // namespace script
