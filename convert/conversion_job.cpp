#include "convert/conversion_job.h"

#include <chrono>

namespace {

ConversionJob*& boundJob() {
  thread_local ConversionJob* job = nullptr;
  return job;
}

}  // namespace

ConversionRun::ConversionRun(ConversionJob& job) : m_previous(boundJob()) { boundJob() = &job; }

ConversionRun::~ConversionRun() { boundJob() = m_previous; }

ConversionJob& RunningConversion() {
  if (ConversionJob* job = boundJob()) return *job;
  thread_local ConversionJob silent;
  return silent;
}

std::int64_t ConversionClockMs(const ConversionJob& job) {
  if (job.clockMs) return job.clockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t ConversionClockMs() { return ConversionClockMs(RunningConversion()); }
