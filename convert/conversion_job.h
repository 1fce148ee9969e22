#pragma once
// One conversion (a Polish or OpenStreetMap read, a reformatting or
// finishing pass, a Polish write, a packaged-map export and its
// preparations) and what it reports to or asks of its host: the callback
// slots through which it prints and shows progress and runs a rules script;
// the clock, date and wait cursor of the host; the export's error number,
// phase counters, closes of its working chart and per-run writer state; and
// the failures tests provoke.
//
// The host makes one job per conversion and passes it to the converter's
// entry point. The readers (Polish, OpenStreetMap), the Polish writer, the
// export driver and its steps and the scale-level separation hand it down;
// nothing finds it elsewhere, so two conversions on two threads each report
// to their own host.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "convert/conversion_message.h"

struct ExportSteps;
namespace kwlib {
class ZipAppendWriter;
}

inline constexpr int kExportPhaseCount = 11;
// Values of a router grid descriptor: columns, rows and the extent.
inline constexpr int kRouterGridValues = 6;

// Milliseconds spent in each phase of one export (the phases: export/job/export_state.h).
struct ExportPhaseTimes {
  std::array<std::int64_t, kExportPhaseCount> ms{};
};

// A local date ("#issueDate:" of a package).
struct CatalogueDate {
  int day = 1, month = 1, year = 1970;
};

// Steps of the export whose failure tests provoke where no input makes the
// chart engine fail: the named step reports a failure on its next run, once.
enum class ExportFaultStep : int {
  kNone = 0,
  kSeparatedLine,
  kSeparatedObjectCopy,
  kZoneAreas,
  kZoneExtraction,
  kCellTextBuffer,
  kCellElementMaps,
  kCoverageConstruction,
  kBackgroundConstruction,
  kWorkChartReopen,
};

struct ConversionJob {
  // The callback slots. Every slot may be empty: the converters then run
  // silently.
  std::function<int(const char* line)> print;
  // The structured sink: every message record, before its rendered line
  // goes to print (empty: the line only).
  std::function<void(const ConversionMessage& message)> report;
  std::function<int(const char* caption, std::int32_t total)> progressStart;
  std::function<int()> progressStep;
  std::function<int(std::int32_t position)> progressSet;
  std::function<int()> progressEnd;
  // Takes the new state, returns the state before.
  std::function<int(int flag)> enableProgress;
  // (function name, rules object, index, data word, output text, its size) →
  // 1 handled (the text is the result), 0 not handled (the caller's default).
  std::function<int(const char* function, void* rules, std::int32_t index, std::uintptr_t data, char* output,
                    std::int32_t outputSize)>
      scriptHook;

  // The host: the milliseconds of the timing lines (empty: the steady
  // clock), the date a package is issued on (empty: today's local date) and
  // the wait cursor (empty: none).
  std::function<std::int64_t()> clockMs;
  std::function<CatalogueDate()> today;
  std::function<void(bool on)> waitCursor;

  // The export's state: the error number of the last step that failed (0:
  // none so far), the phase counters and how often the export closed its
  // working chart to reopen a smaller copy (0: the chart it was given is the
  // one it ends with), all reset when an export starts.
  int exportErrorNumber = 0;
  ExportPhaseTimes exportPhaseTimes;
  int workChartCloses = 0;
  // The export's steps (null: the steps of the build; tests put failing or
  // recording ones in).
  const ExportSteps* exportSteps = nullptr;

  // The export's writers: the nesting of the cell splitter, the grid block
  // of the router chart being written (all 0: none), and the calls of
  // ZipReplaceFiles with the archive bytes they wrote.
  int cellSplitDepth = 0;
  // Called, when set, once the first half of a layer's outermost halving is
  // written: from then on the layer holds only its second half, so the
  // export's scheduler may let the next big layer start beside it.
  std::function<void()> firstHalfWritten;
  std::array<std::int32_t, kRouterGridValues> routerGridDescriptor{};
  std::uint64_t zipReplaceCalls = 0;
  std::uint64_t zipReplaceBytes = 0;
  // The threads the export writes its cells with (0: two, or one on a
  // one-core machine). The package and the messages are the same with any
  // number.
  unsigned exportThreads = 0;
  // A worker's job keeps what must happen on the export's thread in the
  // serial order (adding members to the package): it is run there later, at
  // its place among what the worker reported. Empty: it runs at once.
  std::function<void(std::function<void(ConversionJob&)> step)> exportThreadStep;
  // Set while a worker's job runs those steps at once: makes them wait for
  // the hand-over again, from here on (DeferExportThreadSteps).
  std::function<void()> exportThreadStepsLater;
  // The package the export is building in its working folder (empty: none).
  // New members are appended to it in place instead of the archive being
  // rewritten for each: its writer (made at the first member) deflates them
  // on stagedPackageThreads threads (-1: two, or one on a one-core machine;
  // 0: on the thread that adds them) while the export goes on, and writes them in the
  // order they came. A step that reads the package flushes it first
  // (FlushStagedPackage, export/package_runtime/zip_members.h).
  std::string stagedPackage;
  std::shared_ptr<kwlib::ZipAppendWriter> stagedPackageWriter;
  int stagedPackageThreads = -1;
  // A worker's job: the export's writer of that package, which may deflate
  // the worker's member files ahead of their turn (ZipDeflateBeforeTurn);
  // nothing is written through it here.
  std::weak_ptr<kwlib::ZipAppendWriter> stagedPackageAhead;

  // What tests provoke: the export step that fails next (kNone: none), a
  // failing next catalogue line and single-cell working chart.
  ExportFaultStep failingExportStep = ExportFaultStep::kNone;
  bool failNextCatalogueAdd = false;
  bool failNextSingleCellWorkChart = false;
};

// The job's clock: its clockMs, else the steady clock.
std::int64_t ConversionClockMs(const ConversionJob& job);
