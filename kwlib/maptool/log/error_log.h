#pragma once
// The map tool's error log: "errors.txt" in the current folder, written only
// when something goes wrong, so a normal run leaves no file. A run's first
// line is preceded by ">" and the dated line "YYYY-MM-DD hh:mm:ss start log";
// every line ends in CR LF; a log grown past 1 MiB is emptied before the next
// line. Nothing here reports its own failures.

namespace kwlib::maptool {

inline constexpr const char* kErrorLogName = "errors.txt";
inline constexpr long kErrorLogLimitBytes = 0x100000;

// Appends one line. A null format writes nothing.
void ErrorLog_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends the allocator's failure lines ("no %d bytes in %s at %d") to this log.
void ErrorLog_AttachAllocator();
// Test hook: the next line starts a run again (banner written anew).
void ErrorLog_ForgetBannerForTesting();

}  // namespace kwlib::maptool
