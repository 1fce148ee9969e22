/*
 * Keeps an export's error number and phase times in the ConversionJob passed in, with no globals.
 * Steps add to them, and they are read back or formatted as one line until ResetExportState zeroes
 * them. It also derives the working paths and holds a name table that is sorted again after every
 * add, because its lookup is a binary search.
 */
#include "export/job/export_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/tool/tool_heap.h"

namespace {

bool validPhase(int phase) { return phase >= 0 && phase < kExportPhaseCount; }

// Byte order of two category entries (names, zero-terminated).
int compareCategoryEntries(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

}  // namespace

int ExportErrorNumber(const ConversionJob& job) { return job.exportErrorNumber; }

void SetExportErrorNumber(ConversionJob& job, int number) { job.exportErrorNumber = number; }

int ExportPhaseTime(const ConversionJob& job, int phase) {
  return validPhase(phase) ? static_cast<int>(job.exportPhaseTimes.ms[static_cast<std::size_t>(phase)]) : 0;
}

void AddExportPhaseTime(ConversionJob& job, int phase, std::chrono::steady_clock::duration elapsed) {
  if (!validPhase(phase)) return;
  // Each interval is cut to whole milliseconds before it is added, so two of 0.9 ms add 0, not 1.
  job.exportPhaseTimes.ms[static_cast<std::size_t>(phase)] +=
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void ResetExportState(ConversionJob& job) {
  job.exportErrorNumber = 0;
  job.exportPhaseTimes = {};
  job.workChartCloses = 0;
}

bool ExportStepFails(ConversionJob& job, ExportFaultStep step) {
  // Without the kNone test, a job that names no failing step would match a call with kNone.
  if (step == ExportFaultStep::kNone || job.failingExportStep != step) return false;
  job.failingExportStep = ExportFaultStep::kNone;
  return true;
}

std::string FormatExportPhaseTimes(const ConversionJob& job) {
  std::string line;
  for (int phase = 0; phase < kExportPhaseCount; ++phase) {
    const auto ms = static_cast<int>(job.exportPhaseTimes.ms[static_cast<std::size_t>(phase)]);
    char field[48];
    // 125000 ms prints as 2'05"; minutes are not carried into hours.
    std::snprintf(field, sizeof field, "%s%d=%d'%02d\"", phase ? " " : "", phase, ms / 60000, (ms / 1000) % 60);
    line += field;
  }
  return line;
}

std::string ExportWorkFolder(const std::string& outputPath) { return outputPath + ".wrk"; }

std::string StagedPackagePath(const std::string& outputPath) {
  return (std::filesystem::path(ExportWorkFolder(outputPath)) / std::filesystem::path(outputPath).filename()).string();
}

PoiCategoryTable::PoiCategoryTable(ToolHeap* heap) : m_heap(heap) {
  if (heap) m_entries = static_cast<char*>(Tool_HeapCalloc(heap, kEntries, kEntryBytes));
}

PoiCategoryTable::~PoiCategoryTable() {
  if (m_entries) Tool_HeapFree(m_heap, m_entries);
}

int PoiCategoryTable::position(const char* name) const {
  if (!m_entries || !name) return 0;
  char key[kEntryBytes] = {};
  // Cut to 95 bytes as add does, so a longer name still finds its entry; the zeroed key supplies
  // the terminator.
  std::strncpy(key, name, kEntryBytes - 1);
  const void* found = std::bsearch(key, m_entries, m_count, kEntryBytes, compareCategoryEntries);
  // A hit 192 bytes in is the third entry: 192 / 96 + 1 = 3.
  return found ? static_cast<int>((static_cast<const char*>(found) - m_entries) / kEntryBytes + 1) : 0;
}

void PoiCategoryTable::clear() {
  if (m_entries) std::memset(m_entries, 0, kEntries * kEntryBytes);
  m_count = 0;
}

bool PoiCategoryTable::add(const char* name) {
  if (!m_entries || !name || full() || position(name) != 0) return false;
  char* entry = m_entries + m_count * kEntryBytes;
  std::strncpy(entry, name, kEntryBytes - 1);
  entry[kEntryBytes - 1] = '\0';
  ++m_count;
  // Sorting can move existing entries, so a position obtained before an add may no longer belong
  // to the same name.
  std::qsort(m_entries, m_count, kEntryBytes, compareCategoryEntries);
  return true;
}
