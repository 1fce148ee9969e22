#pragma once
// The state of the export in progress, kept in its conversion job: the error number of the last failing step and the
// eleven phase counters (the driver resets both first); the working folder of the package, and the driver's object
// record and POI category table.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/conversion_job.h"
#include "support/tool/tool_heap.h"

// Phase counters: what each one times.
enum ExportPhase : int {
  kPhaseReopenChart = 0,     // ReopenChartFile
  kPhaseLayerCells = 1,      // SaveLayerCells after its area repair
  kPhaseLayerRepair = 2,     // SaveLayerCells: RepairAreas
  kPhaseZoneCut = 3,         // ExtractZone: the cutting pass
  kPhaseParkChart = 4,       // SplitCellChart: the ".~.dcf" file
  kPhaseCompact = 5,         // SplitCellChart, ExtractZone: compaction
  kPhaseSaveCellChart = 6,   // SaveCellChart
  kPhaseZoneAreas = 7,       // SplitCellChart: zone areas
  kPhaseCloseReopen = 8,     // SaveLayer, RemoveFeaturesAndReload
  kPhaseSaveLayerCells = 9,  // SaveLayer: SaveLayerCells
  kPhaseRepairCheck = 10,    // RepairAreas: its checking pass
};

// The error number of the last step that failed (0: none so far).
int ExportErrorNumber(const ConversionJob& job);
// A failing step sets its own number just before it prints its message.
void SetExportErrorNumber(ConversionJob& job, int number);
// Milliseconds of a phase counter in this export.
int ExportPhaseTime(const ConversionJob& job, int phase);
void AddExportPhaseTime(ConversionJob& job, int phase, std::chrono::steady_clock::duration elapsed);
// Sets the job's error number, every phase counter and the closes of the
// working chart to 0.
void ResetExportState(ConversionJob& job);

// True once after the job's failingExportStep named the step (it is then
// cleared).
bool ExportStepFails(ConversionJob& job, ExportFaultStep step);

// Adds the time from its construction to its end to a phase counter.
class ExportPhaseTimer {
 public:
  ExportPhaseTimer(ConversionJob& job, int phase)
      : m_job(job), m_phase(phase), m_start(std::chrono::steady_clock::now()) {}
  ~ExportPhaseTimer() { AddExportPhaseTime(m_job, m_phase, std::chrono::steady_clock::now() - m_start); }
  ExportPhaseTimer(const ExportPhaseTimer&) = delete;
  ExportPhaseTimer& operator=(const ExportPhaseTimer&) = delete;

 private:
  ConversionJob& m_job;
  int m_phase;
  std::chrono::steady_clock::time_point m_start;
};

// The job's counters as the driver prints them: "0=m'ss\" 1=m'ss\" ...".
std::string FormatExportPhaseTimes(const ConversionJob& job);

// The working folder of an export: the output path with ".wrk" appended.
std::string ExportWorkFolder(const std::string& outputPath);
// Where an export builds the package before it takes the output path: the
// working folder, under the output's file name.
std::string StagedPackagePath(const std::string& outputPath);

// One object that goes into the map, in the driver's object table.
struct ExportObjectRecord {
  std::uint16_t level = 0;    // attribute city_plan::kAttrLevelBits
  std::uint16_t objectClass = 0;  // 0xFFFF point, 0xFFFE line, 0xFFFD area, 0xFFFC name object after the priority step
  std::int32_t priority = 0;  // attribute 1653, 0x7FFFFFFF when absent; bands after the priority step
  std::int32_t scamin = 0;    // attribute 133
  std::int32_t scamax = 0;    // attribute 132
  std::int32_t category = 0;  // 1-based drawn POI category, 0 none
  std::int32_t row = 0;       // feature row in the chart
};

// Classes the priority step gives the records.
inline constexpr std::uint16_t kObjectPointClass = 0xFFFF;
inline constexpr std::uint16_t kObjectLineClass = 0xFFFE;
inline constexpr std::uint16_t kObjectAreaClass = 0xFFFD;
inline constexpr std::uint16_t kObjectNameClass = 0xFFFC;

// The drawn names of the POI categories that have a layer: 1024 entries of
// 96 bytes (terminator included), kept sorted by byte order, on the export's
// private heap.
class PoiCategoryTable {
 public:
  static constexpr std::size_t kEntries = 1024;
  static constexpr std::size_t kEntryBytes = 96;

  // Null entries when the heap cannot give the table.
  explicit PoiCategoryTable(ToolHeap* heap);
  ~PoiCategoryTable();
  PoiCategoryTable(const PoiCategoryTable&) = delete;
  PoiCategoryTable& operator=(const PoiCategoryTable&) = delete;

  bool valid() const { return m_entries != nullptr; }
  std::size_t size() const { return m_count; }
  bool full() const { return m_count >= kEntries; }
  const char* name(std::size_t index) const { return m_entries + index * kEntryBytes; }
  // The 1-based position of the name, 0 when absent.
  int position(const char* name) const;
  // Adds a name not yet held (cut to 95 bytes) and sorts the table; false
  // when it is full, already holds the name, or has no entries.
  bool add(const char* name);
  // Empties the table (its entries stay allocated).
  void clear();

 private:
  ToolHeap* m_heap;
  char* m_entries = nullptr;
  std::size_t m_count = 0;
};
