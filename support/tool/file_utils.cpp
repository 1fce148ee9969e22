/*
 * Computes the CRC-32 of a whole file, read in blocks so that memory use does not grow with its
 * size, and reads the local clock into separate date and time fields; the two share no state.
 */
#include "support/tool/file_utils.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/win/files.h"
#include "support/tool/crc32.h"
#include "support/tool/tool_heap.h"

namespace win = platform::win;

namespace {

constexpr std::size_t kReadBlockBytes = 65535;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ProcessHeapFree {
  void operator()(void* block) const { Tool_HeapFree(Tool_ProcessHeap(), block); }
};

std::FILE* openForReading(const char* fileName) {
  const auto path = win::findExisting(fileName);
  return path ? std::fopen(path->c_str(), "rb") : nullptr;
}

}  // namespace

int Tool_FileCrc32(const char* fileName, std::uint32_t* crc) {
  if (!fileName || !crc) return -1;
  std::unique_ptr<std::FILE, FileCloser> file(openForReading(fileName));
  if (!file) return -1;
  std::unique_ptr<void, ProcessHeapFree> buffer(Tool_HeapAlloc(Tool_ProcessHeap(), kReadBlockBytes));
  if (!buffer) return -2;
  std::uint32_t value = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.get(), 1, kReadBlockBytes, file.get());
    value = Tool_Crc32Update(value, buffer.get(), got);
    // A short block does not end the loop; a read of 0 bytes does, and it leaves the value
    // unchanged. An empty file gives CRC 0.
    if (got == 0 || std::ferror(file.get())) break;
  }
  *crc = value;
  // After a read error crc holds only the part read, so it counts only when the result is 0.
  return std::ferror(file.get()) ? -1 : 0;
}

void Tool_LocalTime(ToolSystemTime* time) {
  if (!time) return;
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  time->year = static_cast<std::uint16_t>(local.tm_year + 1900);
  time->month = static_cast<std::uint16_t>(local.tm_mon + 1);
  time->dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  time->day = static_cast<std::uint16_t>(local.tm_mday);
  time->hour = static_cast<std::uint16_t>(local.tm_hour);
  time->minute = static_cast<std::uint16_t>(local.tm_min);
  time->second = static_cast<std::uint16_t>(local.tm_sec);
  // Taken from the same clock reading as the seconds, so the two can't disagree.
  time->milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
}
