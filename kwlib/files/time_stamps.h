#pragma once
// Compact time stamps stored in containers and search data, and the local
// calendar record they are made from. The current time comes from a clock that
// tests can replace.
//
// PackedHoursNow differs between the builds (the workbench reduces it to 16
// bits): see "kwlib/workbench/checksum.h" and "kwlib/maptool/checksum.h".

#include <cstdint>
#include <ctime>
#include <functional>

// The layout of the platform's system-time record.
struct CalendarRecord {
  std::uint16_t year = 0;
  std::uint16_t month = 0;  // 1-12
  std::uint16_t dayOfWeek = 0;
  std::uint16_t day = 0;  // 1-31
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

namespace kwlib {

// Seconds since 1970 from the clock (the system clock unless replaced).
std::time_t currentTime();
// Replaces the clock; an empty function restores the system clock.
void setClockForTesting(std::function<std::time_t()> clock);

// (((((year - 2011) x 13 + month) x 32 + day) x 24 + hour) x 60 + minute: the
// factors 13 and 32 leave room for 1-based months and days.
std::uint32_t packMinutes(int year, int month, int day, int hour, int minute);
// ((((year - 2011) x 12 + month) x 31 + day) x 24 + hour.
std::uint32_t packHours(int year, int month, int day, int hour);
// The current local time's packed hours (32 bits).
std::uint32_t packedHoursNow();

}  // namespace kwlib

// Year, month, day, hour, minute and second of the current local time;
// milliseconds 0; the day of week is not set.
void LocalTimeNow(CalendarRecord* record);
std::uint32_t PackedMinutesNow();
void PackedMinutes_Decode(std::uint32_t value, int* year, int* month, int* day, int* hour, int* minute);

// Local calendar fields (month 1-12) to seconds since 1970; daylight saving is
// left to the C run time.
std::time_t LocalPartsToTime(int year, int month, int day, int hour, int minute, int second);
// Seconds since 1970 to local calendar fields (year in full, month 1-12); any
// out pointer may be null.
void LocalTimeToParts(std::time_t time, int* year, int* month, int* day, int* hour, int* minute, int* second);
