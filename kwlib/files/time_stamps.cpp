#include "kwlib/files/time_stamps.h"

#include <mutex>


namespace kwlib {
namespace {

std::mutex g_clockLock;
std::function<std::time_t()> g_clock;

}  // namespace

std::time_t currentTime() {
  std::lock_guard guard(g_clockLock);
  return g_clock ? g_clock() : std::time(nullptr);
}

void setClockForTesting(std::function<std::time_t()> clock) {
  std::lock_guard guard(g_clockLock);
  g_clock = std::move(clock);
}

std::uint32_t packMinutes(int year, int month, int day, int hour, int minute) {
  // Unsigned arithmetic: a year before 2011 wraps instead of overflowing.
  const auto y = static_cast<std::uint32_t>(year - 2011);
  return ((((y * 13 + static_cast<std::uint32_t>(month)) * 32 + static_cast<std::uint32_t>(day)) * 24 +
           static_cast<std::uint32_t>(hour)) *
              60 +
          static_cast<std::uint32_t>(minute));
}

std::uint32_t packHours(int year, int month, int day, int hour) {
  const auto y = static_cast<std::uint32_t>(year - 2011);
  return ((y * 12 + static_cast<std::uint32_t>(month)) * 31 + static_cast<std::uint32_t>(day)) * 24 +
         static_cast<std::uint32_t>(hour);
}

std::uint32_t packedHoursNow() {
  CalendarRecord now;
  LocalTimeNow(&now);
  return packHours(now.year, now.month, now.day, now.hour);
}

}  // namespace kwlib

void LocalTimeNow(CalendarRecord* record) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  LocalTimeToParts(kwlib::currentTime(), &year, &month, &day, &hour, &minute, &second);
  record->year = static_cast<std::uint16_t>(year);
  record->month = static_cast<std::uint16_t>(month);
  record->day = static_cast<std::uint16_t>(day);
  record->hour = static_cast<std::uint16_t>(hour);
  record->minute = static_cast<std::uint16_t>(minute);
  record->second = static_cast<std::uint16_t>(second);
  record->milliseconds = 0;
}

std::uint32_t PackedMinutesNow() {
  CalendarRecord now;
  LocalTimeNow(&now);
  return kwlib::packMinutes(now.year, now.month, now.day, now.hour, now.minute);
}

void PackedMinutes_Decode(std::uint32_t value, int* year, int* month, int* day, int* hour, int* minute) {
  constexpr std::uint32_t kPerYear = 13 * 32 * 24 * 60, kPerMonth = 32 * 24 * 60, kPerDay = 24 * 60;
  std::uint32_t rest = value % kPerYear;
  if (year) *year = static_cast<int>(value / kPerYear) + 2011;
  if (month) *month = static_cast<int>(rest / kPerMonth);
  rest %= kPerMonth;
  if (day) *day = static_cast<int>(rest / kPerDay);
  if (hour) *hour = static_cast<int>(rest % kPerDay / 60);
  if (minute) *minute = static_cast<int>(rest % 60);
}

std::time_t LocalPartsToTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

void LocalTimeToParts(std::time_t time, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  std::tm fields{};
  localtime_r(&time, &fields);
  if (year) *year = fields.tm_year + 1900;
  if (month) *month = fields.tm_mon + 1;
  if (day) *day = fields.tm_mday;
  if (hour) *hour = fields.tm_hour;
  if (minute) *minute = fields.tm_min;
  if (second) *second = fields.tm_sec;
}
