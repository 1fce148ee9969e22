#pragma once
// The layer writer: one group of source objects (a scale level, a cell and a
// catalogue layer) becomes a layer chart in the cell dictionary, written as
// package cells, with its catalogue lines wrapped in the option lines that
// switch the layer on and off.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

class PoiCategoryTable;

// Layer identities of their own.
inline constexpr std::int32_t kStreetNameLayer = 65532;
inline constexpr std::int32_t kAreaLayer = 65533;
inline constexpr std::int32_t kLineLayer = 65534;
inline constexpr std::int32_t kSkippedLayer = 65535;

// The layer chart's name: "<folder>/<level %02d><layer %04x>" followed by
// "_N", "_A", "_L" for the reserved codes, else by the class acronym of the
// source dictionary.
std::string LayerChartName(const char* workFolder, int level, int layerNumber, std::int32_t classCode,
                           const DictHandle* sourceDictionary);

// Writes the group. 1 when written or skipped (a minimum scale below the
// maximum, a POI group with option 0x400, class 65535), 0 when no cell
// chart resulted or the source chart could not be reopened. With option
// 0x800 the source chart is released while the cells are written and
// reopened from "<work folder>/___~~~src.dcf" into `source`.
int SaveLayer(ConversionJob& job, const char* packagePath, _chart_*& source, ToolHeap* heap, std::int32_t count,
              const std::int32_t* rows, const char* workFolder, int poiCategory, std::int32_t classCode, int level,
              std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
              std::uint32_t sizeLimit, int splitType, std::string& catalogue, std::uint32_t options,
              const PoiCategoryTable* categories, int layerNumber, _chart_* cellList);
