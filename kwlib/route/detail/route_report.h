#pragma once
// Formats a builder message into the 2048-byte buffer the route-index
// builders use and hands it to the sink (errors, or warnings with the flag
// set); nothing happens without a sink.

#include <cstdarg>
#include <cstdio>

#include "kwlib/route/ndx_turn_data.h"

namespace kwroute::detail {

inline constexpr int kReportTextSize = 2048;

inline void report(jRgNdxReportSink* sink, bool warning, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline void report(jRgNdxReportSink* sink, bool warning, const char* format, ...) {
  if (sink == nullptr) return;
  char text[kReportTextSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  sink->report(text, warning);
}

}  // namespace kwroute::detail
