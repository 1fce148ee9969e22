#pragma once
// Timing of the converter benchmarks: wall time from each progress caption
// the converter shows to the next, the seconds since a start, and the peak
// resident memory of this process or of its finished children.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system seconds of a usage record (of this process or a child).
inline double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline long peakKb(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

// The stages seen so far (caption, seconds); the last one is open until
// close() or the next caption.
struct ConverterStages {
  std::vector<std::pair<std::string, double>> stages;
  Clock::time_point start;

  void begin(const std::string& caption) {
    const auto now = Clock::now();
    close(now);
    stages.emplace_back(caption, 0.0);
    start = now;
  }
  void close(Clock::time_point now = Clock::now()) {
    if (!stages.empty()) stages.back().second = std::chrono::duration<double>(now - start).count();
  }
};

// The process-wide stages that a progress-start callback records into.
inline ConverterStages& converterStages() {
  static ConverterStages stages;
  return stages;
}
inline int recordStage(const char* caption, std::int32_t) {
  converterStages().begin(caption ? caption : "");
  return 0;
}
inline int printNothing(const char*) { return 0; }

}  // namespace bench
