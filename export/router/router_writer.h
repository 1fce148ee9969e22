#pragma once
// Writing the routing part of a package from a built router chart: tidied
// and checked, cut by a grid, the excluded roads separated into the
// sub-router, both written as special cells, and the route-index files of
// the router and the sub-router added to the package.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

// Result bits of the router saving.
inline constexpr int kRouterWritten = 1;
inline constexpr int kSubRouterWritten = 2;
inline constexpr int kRouterHasStreets = 4;

// What the router saving needs besides the router chart.
struct RouterSaveJob {
  std::string packagePath;
  std::string workFolder;
  ToolHeap* heap = nullptr;
  _chart_* source = nullptr;             // the export's working chart
  std::uint32_t codePage = 0;
  const std::vector<std::int32_t>* excluded = nullptr;  // excluded road types; null: none
  std::uint32_t options = 0;             // export options
  std::int32_t level = 0;                // the objects' level bits the router takes
  std::uint16_t version = 0, subVersion = 0;
  std::uint32_t uniqueId = 0;
  std::int32_t priorityBase = 0;
  std::int32_t gridSize = 0;
  std::string* catalogue = nullptr;      // receives the router's cell line
  // Held while the router reads the source after copying it, when other
  // steps read the source at the same time (null: the router runs alone).
  std::mutex* sourceLock = nullptr;
  // Told the router cell's file, on the router's thread, once written and
  // before it goes into the package (which removes it); empty: no one.
  std::function<void(const std::string& cellFile)> routerCellWritten;
};

// The package path less a final ".qnm" (exact case).
std::string RouterBasePath(const std::string& packagePath);
// Where the router chart is built: "<work folder>/InfRouter" (its DCF file
// has ".dcf" appended).
std::string RouterChartPath(const std::string& workFolder);

// Options of the router chart: the export options without the sub-router
// bit, and without the excluded-roads bit when no list is given.
std::uint32_t RouterChartOptions(std::uint32_t options, const std::vector<std::int32_t>* excluded);

// Writes the router chart (named by RouterChartPath, closed here) and what
// belongs to it into the package; the result bits, 0 when it holds no
// object or the grid split failed.
int SaveBuiltRouter(ConversionJob& conversion, _chart_* router, const RouterSaveJob& job);
// SaveRouter in two steps: the router chart copied out of the source (null
// when it cannot be), then written; the second reads the source again only
// under the job's source lock, so it may run beside other readers of the
// source.
_chart_* CopyRouterChart(ConversionJob& conversion, const RouterSaveJob& job);
int SaveCopiedRouter(ConversionJob& conversion, _chart_* router, const RouterSaveJob& job);

// Builds the router chart of the job's level from its source chart and
// writes it (SaveBuiltRouter); 0 when the source has no router data.
int SaveRouter(ConversionJob& conversion, const RouterSaveJob& job);
