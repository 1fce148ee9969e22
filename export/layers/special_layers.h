#pragma once
// The members written outside the layer loop: the coverage (the outline of
// the map as one line object, member "Coverage"), the background (an area
// of colour "#EDEAE2" over the same outline, cells of at most 64 KiB, with
// option 8) and the districts (member "Districts").

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

inline constexpr char kCoverageStyle[] = "#r0 w10 p360:180 n16";
inline constexpr char kBackgroundColour[] = "#EDEAE2";
inline constexpr std::uint32_t kBackgroundCellLimit = 65536;

// The coverage object is the source chart's row coverageValue - 1 (0 or a
// negative value: none, the extent's rectangle is used). The background's
// cell lines go to the catalogue; the coverage's line is not listed.
void SaveBackgroundAndCoverage(ConversionJob& job, const char* packagePath, const char* workFolder, ToolHeap* heap,
                               _chart_* source, std::int32_t coverageValue, std::uint32_t options,
                               std::string& catalogue);

// Writes the source chart's district areas (class 60900) with their 102,
// 300 and 60010 (as 1655); 1 when the member was handled by the cell saver,
// 0 when nothing was written.
int SaveDistricts(ConversionJob& job, const char* packagePath, _chart_* source, ToolHeap* heap, const char* workFolder,
                  std::uint32_t options);
