#include "kwlib/maptool/log/error_log.h"

#include <cstdarg>
#include <cstdio>

#include "kwlib/memory/jmem.h"
#include "kwlib/files/time_stamps.h"

namespace kwlib::maptool {
namespace {

bool g_errorLogBannerWritten = false;

void logAllocatorFailure(const char* line) { ErrorLog_Printf("%s", line); }

// The log opened for appending, emptied first when it has grown past the limit.
std::FILE* openErrorLog() {
  std::FILE* file = std::fopen(kErrorLogName, "ab");
  if (file == nullptr) return nullptr;
  if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) > kErrorLogLimitBytes) {
    std::fclose(file);
    file = std::fopen(kErrorLogName, "wb");
  }
  return file;
}

}  // namespace

void ErrorLog_Printf(const char* format, ...) {
  if (format == nullptr) return;
  std::FILE* file = openErrorLog();
  if (file == nullptr) return;
  if (!g_errorLogBannerWritten) {
    CalendarRecord now;
    LocalTimeNow(&now);
    std::fprintf(file, ">\r\n%04d-%02d-%02d %02d:%02d:%02d start log\r\n", now.year, now.month, now.day, now.hour,
                 now.minute, now.second);
    g_errorLogBannerWritten = true;
  }
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file, format, arguments);
  va_end(arguments);
  std::fputs("\r\n", file);
  std::fclose(file);
}

void ErrorLog_AttachAllocator() { jMem_SetLogSink(&logAllocatorFailure); }

void ErrorLog_ForgetBannerForTesting() { g_errorLogBannerWritten = false; }

}  // namespace kwlib::maptool
