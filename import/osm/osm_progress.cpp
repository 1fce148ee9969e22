/*
 * Feeds the job's progress display with totals and steps divided down to a 31-bit range; the two
 * free functions just forward to the object.
 */
#include "import/osm/osm_progress.h"

#include "convert/conv_callbacks.h"

void OsmProgress::Start(const char* caption, std::uint64_t total) {
  std::uint64_t reduced = total / m_divisor;
  // A total of 5,000,000,000 with divisor 1 ends with divisor 4 and 1,250,000,000 reported.
  while (reduced > 0x7FFFFFFF) {
    m_divisor *= 2;
    reduced = total / m_divisor;
  }
  m_counter = 0;
  ConvProgressStart(*m_job, caption, static_cast<std::int32_t>(reduced));
}

void OsmProgress::Step() {
  if (++m_counter < m_divisor) return;
  m_counter = 0;
  ConvProgressStep(*m_job);
}

void OsmProgressStart(OsmProgress& progress, const char* caption, std::uint64_t total) {
  progress.Start(caption, total);
}

void OsmProgressStep(OsmProgress& progress) { progress.Step(); }
