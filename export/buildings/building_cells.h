#pragma once
// The building writer: buildings grouped into cells by a size-limited
// bisection, written as building cells and building-part cells (the 3D
// parts), linked by the building's number in its cell (17549) and the part's
// link to it (17548).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

// Writes the listed objects of the source chart as building cells named
// "<work folder>/<level %02d><layer %04x>BUILDS<cell>" (parts with "@"
// before the level), appends "\n#areaheight:20\n", their cell lines and
// "#areaheight:0\n" to the catalogue and adds the members to the package.
// With partCount not 0 the chart's building parts (60063) get heights, base
// heights and colours and are assigned to the buildings that contain them.
// 1, or 0 when the work arrays cannot be had.
int SaveBuildingCells(ConversionJob& job, std::int32_t count, const std::int32_t* rows, ToolHeap* heap, _chart_* source,
                      const char* packagePath, const char* workFolder, int level, std::int32_t minScaleDefault,
                      std::int32_t maxScaleDefault, std::int32_t priority, std::uint32_t sizeLimit,
                      std::string& catalogue, std::uint32_t options, int layerNumber, _chart_* cellList, bool progress,
                      std::int32_t partCount);

// The part numbers a building's name text begins with: ";" and a row + 1,
// repeated, then "|" before the name itself. Reading stops at the first
// character that is not ";" and at a number of 0; numbers not closed by the
// "|" are none.
std::u16string PrependPartNumber(const std::u16string& text, std::int32_t number, bool first);
std::vector<std::int32_t> ReadPartNumbers(std::u16string_view text);
