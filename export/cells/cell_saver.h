#pragma once
// The cell saver: a layer chart in the cell dictionary becomes package cells.
// SaveLayerCells cuts it (SplitCellChart) into zones small enough for the
// cell size limit, prepares and writes each zone as a DCF file
// (SaveCellChart), converts the files into cell members, appends one
// catalogue line per cell and adds the members to the package.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

// A size limit that writes the whole chart as one cell, untidied.
inline constexpr std::uint32_t kWholeChartLimit = 2147483647;
// Above this estimate a layer's chart is parked in a file while it is cut
// (its halves are not: each is cut from a copy).
inline constexpr std::uint32_t kParkLimit = 5242880;

// One written cell: "name|N W S E" or "name|N W S E|max min".
using CellEntries = std::vector<std::string>;

// Writes the layer chart as cells and appends "\n" and its cell lines to the
// catalogue text; the chart is closed on return. Options read: 4 keep the
// DCF files (the whole layer also as "__" + its file name), 0x10 heights with
// the sign bit written as 0; the router flag writes members with the
// all-references mode. 1.
int SaveLayerCells(ConversionJob& job, const char* packagePath, std::uint32_t sizeLimit, ToolHeap* heap, _chart_* chart,
                   std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority, int splitType,
                   std::string& catalogue, std::uint32_t options, bool router, _chart_* cellList);
// SaveLayerCells in two parts: the cells cut, prepared and converted (the
// chart is consumed; only it and the job are touched, so layers may be
// written on several threads), then their members added to the package.
// The chart's name and the member paths for the second part.
struct LayerCellMembers {
  std::string chartName;
  std::vector<std::string> members;
};
LayerCellMembers WriteLayerCells(ConversionJob& job, std::uint32_t sizeLimit, _chart_* chart,
                                 std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
                                 int splitType, std::string& catalogue, std::uint32_t options, bool router,
                                 _chart_* cellList);
void AddLayerCellMembers(ConversionJob& job, const char* packagePath, const LayerCellMembers& written);

// Cuts the chart until every zone fits the limit (size 0: estimate it).
// 1 when the chart is still open and the caller must close it, 0 when it was
// consumed or closed here.
int SplitCellChart(ConversionJob& job, _chart_* chart, std::uint32_t size, std::uint32_t sizeLimit, int splitType,
                   std::int32_t minScaleDefault, std::int32_t maxScaleDefault, CellEntries& entries,
                   std::uint32_t options, _chart_* cellList, int zoneNumber);

// Prepares one cell chart (scale range, tidying with the type or -1 for
// none, 3D edges, line thinning, area checks, ring orientation, extent) and
// writes it as "<name>.dcf", adding its entry. 0 when the chart holds no
// object (nothing is written), else 1.
int SaveCellChart(ConversionJob& job, _chart_* cellList, _chart_* chart, int tidyType, std::int32_t minScaleDefault,
                  std::int32_t maxScaleDefault, CellEntries* entries);

// Reopens a chart parked in a file; null (after "***** cannot restore %s")
// when it does not open cleanly.
_chart_* ReopenChartFile(ConversionJob& job, const char* path);

// The chart's geographic border in degrees (north, west, south, east); a
// span narrower than 0.00001 degrees is widened by that much on each side.
std::array<double, 4> CellGeoBox(_chart_* chart);

// The nesting depth of the job's running split.
int CellSplitDepth(const ConversionJob& job);

// The member writer's mode: 2 (4 for a router's members), plus 1 with
// option 0x10.
std::uint32_t CellMemberMode(std::uint32_t options, bool allReferences);
// Each entry's DCF file becomes its member and its cell line is appended:
// "%s.qnm %s %s %d" with the entry's scale text, else "%s.qnm %s %d %d %d"
// with the layer's maximum and minimum scales; without option 4 the DCF file
// goes. A member that cannot be written prints "***** cannot save <member>"
// with the error number and gets no line. The member paths written.
std::vector<std::string> WriteEntryMembers(ConversionJob& job, const CellEntries& entries, std::uint32_t mode,
                                           std::int32_t minDefault, std::int32_t maxDefault, std::int32_t priority,
                                           std::string& catalogue, std::uint32_t options, int errorNumber);
// Puts the members into the package in one run; when all went in, the
// member files are deleted and true returned, else they stay.
bool AddMembersToPackage(ConversionJob& job, const char* packagePath, const std::vector<std::string>& members);
