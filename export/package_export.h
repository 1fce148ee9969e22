#pragma once
// The packaged-map export as its callers start it: the main job's script
// built-in, the workbench's save dialog and its batch conversion.
// ExportPackage compiles the rules, takes the chart's graphic library, has
// the chart lent by whoever holds it, runs the driver (SaveQNM) on it and
// gives back the chart the export ended with. What it needs of its caller
// comes through the host: the job's ports (messages, progress, clock, the
// rules-script hook) and the lending of the chart. Nothing here knows a
// window or a script engine: a console program exports through the same call.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion_job.h"

struct _chart_;
struct DictNode;
struct GraphDict_t;

// What a caller asks to export.
struct PackageExportRequest {
  _chart_* chart = nullptr;
  std::string destination;
  std::string rulesPath;  // the rules dictionary, compiled by the export
  std::string language;
  std::int32_t codePage = 0;
  std::int32_t cellSize = 0;
  // Count, then the excluded road classes, as the driver takes them; empty
  // when none were given (a given empty list is {0}).
  std::vector<std::int32_t> excludedClasses;
  std::int32_t gridInfRouter = 0;
  std::uint32_t flags = 0;
};

// The excluded road classes as the request takes them: the count, then the
// classes; empty when there are none.
std::vector<std::int32_t> ExcludedClassesOf(const std::vector<std::int32_t>& classes);

// What the driver gets.
struct PackageWrite {
  // The chart, with a reference the driver takes over; afterwards the chart
  // the driver ended with and the caller's reference to it (null: none).
  // The job's workChartCloses tells whether it is still the one given.
  _chart_* chart = nullptr;
  GraphDict_t* graphicDictionary = nullptr;
  std::string destination;
  const DictNode* rules = nullptr;  // the compiled rules' root
  std::string language;
  std::int32_t codePage = 0;
  std::int32_t cellSize = 0;
  std::vector<std::int32_t> excludedClasses;  // as in the request
  std::int32_t gridInfRouter = 0;
  std::uint32_t flags = 0;
};

// What the export asks of its caller. Every slot but the job may be empty.
struct PackageExportHost {
  // The ports the export reports through and asks: print, report, progress,
  // clock, wait cursor and the rules-script hook.
  ConversionJob job;
  // Lends the chart to the export: a reference the export takes over (the
  // holder lets go of the chart meanwhile), or null when the chart cannot be
  // had. Empty: a reference of the chart registry, taken by the chart's name.
  std::function<_chart_*(_chart_* chart)> lendChart;
  // Takes back the chart the export ended with and the reference to it
  // (null: the export lost the chart); replaced: the export closed the lent
  // chart and ended with a copy of its own. Empty: the registry's reference
  // to the lent chart is closed; a copy stays open, and the script handle of
  // the lent chart names the copy from then on, so that a script goes on
  // with the chart the export ended with.
  std::function<void(_chart_* lent, _chart_* ended, bool replaced)> takeBackChart;
  // The driver. Empty: WritePackage.
  std::function<int(ConversionJob& job, PackageWrite& write)> writePackage;
};

// The driver run on a write: SaveQNM with its fields.
int WritePackage(ConversionJob& job, PackageWrite& write);

// 1 when the package was written, 0 otherwise (a rules file that does not
// compile is reported as "*** cannot load <path>: <reason>"). The export's
// working chart is heard by none of the process's change callbacks while it
// works (ch_SetChartObserved); the chart handed back is heard again.
int ExportPackage(const PackageExportRequest& request, PackageExportHost& host);

