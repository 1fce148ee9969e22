/*
 * Gives a millisecond count fit for differences only, since the steady clock's zero point is
 * arbitrary.
 */
#include "convert/conversion_job.h"

#include <chrono>

std::int64_t ConversionClockMs(const ConversionJob& job) {
  if (job.clockMs) return job.clockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
