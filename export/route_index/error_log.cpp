/*
 * Appends formatted lines to a per-program text file, opening and closing it around each one, and
 * gives the allocator a sink that writes there too.
 */
#include "export/route_index/error_log.h"

#include <cstdarg>
#include <cstdio>

#include "kwlib/memory/jmem.h"
#include "platform/win/files.h"

namespace {

// The "%s" keeps percent signs in the line from being read as conversions.
void logAllocatorLine(const char* line) { ErrorLog_Printf("%s", line); }

}  // namespace

std::filesystem::path ErrorLog_Path() {
  return platform::win::writableDataFolder() / (platform::win::programName() + ".errors.txt");
}

void ErrorLog_Printf(const char* format, ...) {
  if (format == nullptr) return;
  std::FILE* file = std::fopen(ErrorLog_Path().c_str(), "a");
  if (file == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file, format, arguments);
  va_end(arguments);
  std::fputc('\n', file);
  std::fclose(file);
}

void ErrorLog_AttachAllocator() { jMem_SetLogSink(&logAllocatorLine); }
