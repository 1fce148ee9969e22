#pragma once
// Proleptic Gregorian dates and day counts from 1970-01-01 (H. Hinnant's
// days-from-civil algorithms), for every date a 64-bit count holds.

#include <cstdint>

// Days from 1970-01-01 to the date (negative before it); month 1 to 12.
std::int64_t Tool_DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

// The date that lies days after 1970-01-01.
void Tool_CivilFromDays(std::int64_t days, int& year, int& month, int& day);
