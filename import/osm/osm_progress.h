#pragma once
// The OpenStreetMap reader's progress counter: totals beyond 31 bits are
// scaled down by a divisor that doubles until they fit, and the display
// advances once per divisor steps. The divisor is never reset during a load.

#include <cstdint>

struct ConversionJob;

// The counter shows its progress through the job's slots.
class OsmProgress {
 public:
  explicit OsmProgress(ConversionJob& job) : m_job(&job) {}
  void Start(const char* caption, std::uint64_t total);
  void Step();
  // For per-byte positions: the position scaled by the divisor.
  std::uint32_t Scaled(std::uint64_t position) const { return static_cast<std::uint32_t>(position / m_divisor); }
  std::uint64_t Divisor() const { return m_divisor; }

 private:
  ConversionJob* m_job;
  std::uint64_t m_divisor = 1;
  std::uint64_t m_counter = 0;
};

void OsmProgressStart(OsmProgress& progress, const char* caption, std::uint64_t total);
void OsmProgressStep(OsmProgress& progress);
