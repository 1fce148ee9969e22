#pragma once
// Automation dates: a real counting days since 1899-12-30 00:00, the fraction
// being the time of day. Before that day the whole part counts back and the
// fraction still counts forward within the day (-1.25 is 1899-12-29 06:00).

#include <cstdint>
#include <optional>

namespace script {

struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The date of valid parts (years 100 to 9999, the month's days, 0:00:00 to
// 23:59:59); nothing for parts that form no date.
std::optional<double> oleDateFromParts(const DateParts& parts);

// The parts of a date, rounded to whole seconds; nothing outside the years
// 100 to 9999 (or for a NaN).
std::optional<DateParts> partsFromOleDate(double date);

// Seconds since 1970 UTC of a date read as local time (daylight saving as the
// C library decides); nothing when the moment has no 32-bit count.
std::optional<std::int32_t> secondsFromOleDate(double date);

// The local date of a moment given in seconds since 1970; nothing before 1970
// or when the C library cannot convert it.
std::optional<double> oleDateFromSeconds(std::int64_t seconds);

}  // namespace script
