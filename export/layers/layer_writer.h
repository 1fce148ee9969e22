#pragma once
// The layer writer: one group of source objects (a scale level, a cell and a
// catalogue layer) becomes a layer chart in the cell dictionary, written as
// package cells, with its catalogue lines wrapped in the option lines that
// switch the layer on and off.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;

class PoiCategoryTable;
struct LayerCellMaps;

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
// One layer of SaveLayer in three parts, so that the export can write the
// cells of several layers at once: begin copies the layer's objects out of
// the source chart (one layer at a time, in layer order), write cuts and
// converts the layer's own cell chart and touches nothing else, end adds the
// members to the package and the layer's lines to the catalogue (on the
// export's thread, in layer order). The rows stay the caller's until begin.
class LayerSave {
 public:
  LayerSave(const char* packagePath, std::int32_t count, const std::int32_t* rows, const char* workFolder,
            int poiCategory, std::int32_t classCode, int level, std::int32_t minScaleDefault,
            std::int32_t maxScaleDefault, std::int32_t priority, std::uint32_t sizeLimit, int splitType,
            std::uint32_t options, const PoiCategoryTable* categories, int layerNumber, _chart_* cellList);
  LayerSave(LayerSave&& other) noexcept;
  LayerSave& operator=(LayerSave&&) = delete;
  ~LayerSave();

  // What SaveLayer does with the layer: nothing (it is left out), the
  // building cells (which read the source while they are written), or cells
  // in the three parts.
  enum class Kind { kNothing, kBuildings, kCells };
  Kind kind() const;
  // 0 when the cell chart cannot be copied (SaveLayer's result then). Layers
  // begun one after another from one source may pass the same maps.
  int begin(ConversionJob& job, _chart_* source, LayerCellMaps* maps = nullptr);
  void write(ConversionJob& job);
  // SaveLayer's result.
  int end(ConversionJob& job, std::string& catalogue);
  // The estimated size of the copied cell chart between begin and write (0
  // outside), for bounding what layers written at once hold.
  std::uint32_t cellSize() const;
  // end's two steps; swap mode reopens the source between them.
  void addMembers(ConversionJob& job);
  int appendLines(std::string& catalogue);

 private:
  const char* m_packagePath;
  std::int32_t m_count;
  const std::int32_t* m_rows;
  const char* m_workFolder;
  int m_poiCategory;
  std::int32_t m_classCode;
  int m_level;
  std::int32_t m_minScale, m_maxScale, m_priority;
  std::uint32_t m_sizeLimit;
  int m_splitType;
  std::uint32_t m_options;
  const PoiCategoryTable* m_categories;
  int m_layerNumber;
  _chart_* m_cellList;
  _chart_* m_cell = nullptr;
  std::string m_lines;
  std::string m_chartName;
  std::vector<std::string> m_members;
};

int SaveLayer(ConversionJob& job, const char* packagePath, _chart_*& source, ToolHeap* heap, std::int32_t count,
              const std::int32_t* rows, const char* workFolder, int poiCategory, std::int32_t classCode, int level,
              std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
              std::uint32_t sizeLimit, int splitType, std::string& catalogue, std::uint32_t options,
              const PoiCategoryTable* categories, int layerNumber, _chart_* cellList);
