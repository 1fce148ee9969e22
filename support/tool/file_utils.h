#pragma once
// Whole-file CRC and the local time.

#include <cstdint>

// 0 with the CRC-32 of the whole file stored in *crc; -1 when the file cannot
// be opened (nothing stored) or a read fails (the CRC of the bytes read so
// far is stored); -2 when the read buffer cannot be allocated. The name may
// use either separator and another letter case than the file on disk.
int Tool_FileCrc32(const char* fileName, std::uint32_t* crc);

// Calendar record in the layout of the original platform's system time.
struct ToolSystemTime {
  std::uint16_t year;
  std::uint16_t month;      // 1-12
  std::uint16_t dayOfWeek;  // 0 Sunday
  std::uint16_t day;        // 1-31
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
  std::uint16_t milliseconds;
};

// Fills the record with the local date and time.
void Tool_LocalTime(ToolSystemTime* time);
