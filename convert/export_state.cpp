/*
 * Holds process-wide export state, namely an error number, the milliseconds of each phase and a
 * step armed to fail, and a sorted table of category names. The accessors share one static object
 * that ResetExportState replaces as a whole; the armed step is stored apart and survives that
 * reset. The table takes its storage from the caller's heap and stays sorted after each add, so
 * that a name can be found by binary search.
 */
#include "convert/export_state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/tool/tool_heap.h"

namespace {

struct ExportState {
  int errorNumber = 0;
  ExportPhaseTimes phaseTimes;
};

ExportState& exportState() {
  static ExportState state;
  return state;
}

bool validPhase(int phase) { return phase >= 0 && phase < kExportPhaseCount; }

// Byte order of two category entries (names, zero-terminated).
int compareCategoryEntries(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

}  // namespace

int ExportErrorNumber() { return exportState().errorNumber; }

void SetExportErrorNumber(int number) { exportState().errorNumber = number; }

int ExportPhaseTime(int phase) {
  return validPhase(phase) ? static_cast<int>(exportState().phaseTimes.ms[static_cast<std::size_t>(phase)]) : 0;
}

// Each call is cut to whole milliseconds before it is added, so two calls of 1.9 ms add 2, not 3.
void AddExportPhaseTime(int phase, std::chrono::steady_clock::duration elapsed) {
  if (!validPhase(phase)) return;
  exportState().phaseTimes.ms[static_cast<std::size_t>(phase)] +=
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void ResetExportState() { exportState() = ExportState{}; }

namespace {
std::atomic<int> g_failingStep{0};
}  // namespace

void FailExportStepForTesting(ExportFaultStep step) { g_failingStep = static_cast<int>(step); }

// Check and disarm are one atomic exchange, so an armed step fails once even if several threads
// ask. kNone is ruled out because 0 also stands for nothing armed and would match.
bool ExportStepFails(ExportFaultStep step) {
  int expected = static_cast<int>(step);
  return step != ExportFaultStep::kNone && g_failingStep.compare_exchange_strong(expected, 0);
}

std::string FormatExportPhaseTimes() {
  std::string line;
  for (int phase = 0; phase < kExportPhaseCount; ++phase) {
    const int ms = ExportPhaseTime(phase);
    char field[48];
    // Minutes are not carried into hours. 125000 ms in phase 2 prints as 2=2'05", after a space.
    std::snprintf(field, sizeof field, "%s%d=%d'%02d\"", phase ? " " : "", phase, ms / 60000, (ms / 1000) % 60);
    line += field;
  }
  return line;
}

std::string ExportWorkFolder(const std::string& outputPath) { return outputPath + ".wrk"; }

PoiCategoryTable::PoiCategoryTable(ToolHeap* heap) : m_heap(heap) {
  if (heap) m_entries = static_cast<char*>(Tool_HeapCalloc(heap, kEntries, kEntryBytes));
}

// The heap must outlive the table, because the entries go back to it here.
PoiCategoryTable::~PoiCategoryTable() {
  if (m_entries) Tool_HeapFree(m_heap, m_entries);
}

// Returns the one-based place in sorted order, or 0 when the name is null or not held.
int PoiCategoryTable::position(const char* name) const {
  if (!m_entries || !name) return 0;
  // The key is cut to the entry width just as add cuts names, so an overlong name still finds its
  // stored form.
  char key[kEntryBytes] = {};
  std::strncpy(key, name, kEntryBytes - 1);
  const void* found = std::bsearch(key, m_entries, m_count, kEntryBytes, compareCategoryEntries);
  return found ? static_cast<int>((static_cast<const char*>(found) - m_entries) / kEntryBytes + 1) : 0;
}

void PoiCategoryTable::clear() {
  if (m_entries) std::memset(m_entries, 0, kEntries * kEntryBytes);
  m_count = 0;
}

// Names that agree in their first kEntryBytes - 1 bytes count as duplicates and are refused.
// Sorting moves entries, so a position holds only until the next add: after "b" and then "a", "b"
// has gone from 1 to 2.
bool PoiCategoryTable::add(const char* name) {
  if (!m_entries || !name || full() || position(name) != 0) return false;
  char* entry = m_entries + m_count * kEntryBytes;
  std::strncpy(entry, name, kEntryBytes - 1);
  entry[kEntryBytes - 1] = '\0';
  ++m_count;
  std::qsort(m_entries, m_count, kEntryBytes, compareCategoryEntries);
  return true;
}
