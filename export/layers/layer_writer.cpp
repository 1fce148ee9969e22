/*
 * Turns a group of source rows into the cells of a layer and adds the matching text to the
 * catalogue. A LayerSave first decides by kind whether the layer is left out, goes to the building
 * writer or is cut into cells. In the last case begin copies the rows into a chart that the object
 * owns, write hands that chart on and keeps the resulting lines and members, and end passes them
 * to the package and the catalogue. SaveLayer runs the same steps for a single layer, and in swap
 * mode puts the closing and reopening of the source chart around them.
 */
#include "export/layers/layer_writer.h"

#include "appcore/export_options.h"
#include "chart/model/chart_dictionaries.h"
#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/buildings/building_cells.h"
#include "export/cells/cell_saver.h"
#include "export/layers/chart_reduction.h"
#include "export/cells/cell_zones.h"
#include "export/cells/layer_cell_copy.h"
#include "export/package_runtime/zip_members.h"
#include "formats/registry/load_library.h"
#include "support/dictionary/dict_handle.h"

namespace {

constexpr std::int32_t kLayerWriterBuildingLayer = city_plan::kClassBuilding;

struct Wrapping {
  std::int32_t classCode;
  const char* opening;
  const char* closing;
};
// appendLines looks the class code up here. An opening has no newline after it and a closing none
// before it, so those line breaks have to come from the layer's own lines.
constexpr Wrapping kLayerWriterWrappings[] = {
    {kStreetNameLayer, "\n#streetnames on", "#streetnames off\n"},
    {60020, "\n#addresses on", "#addresses off\n"},
    {60160, "\n#roadlines on", "#roadlines off\n"},
    {1667, "\n#citynames on", "#citynames off\n"},
    {60030, "\n#areaheight:20", "#areaheight:0\n"},
};

const char kLayerWriterSourceParkName[] = "___~~~src.dcf";

// The POI header goes in once while no other layer header follows it.
void appendPoiHeader(std::string& catalogue, const PoiCategoryTable* categories, int poiCategory) {
  // Categories count from 1 while names are indexed from 0: category 3 reads name(2). Zero, a
  // negative number or one past the table adds no header.
  if (!categories || !categories->valid() || poiCategory < 1 || static_cast<std::size_t>(poiCategory) > categories->size())
    return;
  const char* name = categories->name(static_cast<std::size_t>(poiCategory - 1));
  // A leading '*' is dropped from the name and leaves out "off": "*Shops" gives
  // "#layer<Shops>poi", "Shops" gives "#layer<Shops>off poi".
  const std::string header = name[0] == '*' ? ConvFormat("#layer<%s>poi\n", name + 1)
                                            : ConvFormat("#layer<%s>off poi\n", name);
  // The search for a later header starts past the match, otherwise the header would find itself
  // and be added again.
  const std::size_t at = catalogue.find(header);
  if (at == std::string::npos || catalogue.find("#layer<", at + header.size()) != std::string::npos)
    catalogue += "\n" + header;
}

}  // namespace

// Level 3, layer 26 and kAreaLayer in folder "w" give "w/03001a_A"; the level is decimal, the
// layer number hexadecimal.
std::string LayerChartName(const char* workFolder, int level, int layerNumber, std::int32_t classCode,
                           const DictHandle* sourceDictionary) {
  const char* folder = workFolder ? workFolder : "";
  switch (classCode) {
    case kStreetNameLayer: return ConvFormat("%s/%02d%04x_N", folder, level, layerNumber);
    case kAreaLayer: return ConvFormat("%s/%02d%04x_A", folder, level, layerNumber);
    case kLineLayer: return ConvFormat("%s/%02d%04x_L", folder, level, layerNumber);
    default: break;
  }
  // Without a dictionary, or with a code it does not hold, the item is negative and the name ends
  // after the layer number.
  const std::int16_t item = sourceDictionary ? Dict_ObjectItemByCode(classCode, sourceDictionary) : -1;
  return ConvFormat("%s/%02d%04x%s", folder, level, layerNumber,
                    item >= 0 ? Dict_GetItemAcronym(item, sourceDictionary) : "");
}

// The pointers are stored as given, so the package path and cell list must outlive write, and the
// path and categories are read again when the results are added.
LayerSave::LayerSave(const char* packagePath, std::int32_t count, const std::int32_t* rows, const char* workFolder,
                     int poiCategory, std::int32_t classCode, int level, std::int32_t minScaleDefault,
                     std::int32_t maxScaleDefault, std::int32_t priority, std::uint32_t sizeLimit, int splitType,
                     std::uint32_t options, const PoiCategoryTable* categories, int layerNumber, _chart_* cellList)
    : m_packagePath(packagePath),
      m_count(count),
      m_rows(rows),
      m_workFolder(workFolder),
      m_poiCategory(poiCategory),
      m_classCode(classCode),
      m_level(level),
      m_minScale(minScaleDefault),
      m_maxScale(maxScaleDefault),
      m_priority(priority),
      m_sizeLimit(sizeLimit),
      m_splitType(splitType),
      m_options(options),
      m_categories(categories),
      m_layerNumber(layerNumber),
      m_cellList(cellList) {}

LayerSave::LayerSave(LayerSave&& other) noexcept
    : m_packagePath(other.m_packagePath),
      m_count(other.m_count),
      m_rows(other.m_rows),
      m_workFolder(other.m_workFolder),
      m_poiCategory(other.m_poiCategory),
      m_classCode(other.m_classCode),
      m_level(other.m_level),
      m_minScale(other.m_minScale),
      m_maxScale(other.m_maxScale),
      m_priority(other.m_priority),
      m_sizeLimit(other.m_sizeLimit),
      m_splitType(other.m_splitType),
      m_options(other.m_options),
      m_categories(other.m_categories),
      m_layerNumber(other.m_layerNumber),
      m_cellList(other.m_cellList),
      m_cell(other.m_cell),
      m_lines(std::move(other.m_lines)),
      m_chartName(std::move(other.m_chartName)),
      m_members(std::move(other.m_members)) {
  // The cell chart now belongs to the new object; left here, it would be closed by both
  // destructors.
  other.m_cell = nullptr;
}

LayerSave::~LayerSave() {
  // A layer left between its parts (a failure elsewhere ended the export).
  if (m_cell) Load_CloseChart(m_cell);
}

LayerSave::Kind LayerSave::kind() const {
  // This test comes before the class is looked at, so it leaves out building layers too. Scales
  // 5000 and 10000 skip the layer; a minimum of 0 sets no such condition.
  if ((m_minScale != 0 && m_minScale < m_maxScale) ||
      ((m_options & export_options::kMultiLevel) && m_poiCategory != 0))
    return Kind::kNothing;
  if (m_classCode == kLayerWriterBuildingLayer) return Kind::kBuildings;
  if (m_classCode == kSkippedLayer) return Kind::kNothing;
  return Kind::kCells;
}

int LayerSave::begin(ConversionJob& job, _chart_* source, LayerCellMaps* maps) {
  if (!source || !source->featureTable) return 0;
  const std::string name =
      LayerChartName(m_workFolder, m_level, m_layerNumber, m_classCode, ch_ChartDictionary(source->featureTable, 0));
  m_cell = CopyLayerCell(job, source, name.c_str(), m_count, m_rows, m_minScale, m_maxScale, m_options, maps);
  return m_cell ? 1 : 0;
}

std::uint32_t LayerSave::cellSize() const { return m_cell ? EstimateChartSize(m_cell) : 0; }

void LayerSave::write(ConversionJob& job) {
  ExportPhaseTimer timer(job, kPhaseSaveLayerCells);
  _chart_* cell = m_cell;
  // Given up before the call, so the destructor does not close a chart that has been handed to
  // WriteLayerCells. From here cellSize returns 0.
  m_cell = nullptr;
  LayerCellMembers written = WriteLayerCells(job, m_sizeLimit, cell, m_minScale, m_maxScale, m_priority, m_splitType,
                                             m_lines, m_options, false, m_cellList);
  m_chartName = std::move(written.chartName);
  m_members = std::move(written.members);
  ZipDeflateBeforeTurn(job, m_packagePath, m_members);
}

int LayerSave::end(ConversionJob& job, std::string& catalogue) {
  // The members go in before the catalogue text, the order SaveLayer keeps as well.
  addMembers(job);
  return appendLines(catalogue);
}

void LayerSave::addMembers(ConversionJob& job) {
  ExportPhaseTimer timer(job, kPhaseSaveLayerCells);
  AddLayerCellMembers(job, m_packagePath, LayerCellMembers{m_chartName, m_members});
}

int LayerSave::appendLines(std::string& catalogue) {
  // A POI category takes precedence over the class code, so such a layer gets its header but no
  // option lines from the table.
  if (m_poiCategory != 0) {
    appendPoiHeader(catalogue, m_categories, m_poiCategory);
    catalogue += m_lines;
    return 1;
  }
  for (const Wrapping& w : kLayerWriterWrappings) {
    if (w.classCode != m_classCode) continue;
    // For class 1667 the text becomes "\n#citynames on", the layer's lines, then "#citynames
    // off\n".
    catalogue += w.opening + m_lines + w.closing;
    return 1;
  }
  catalogue += m_lines;
  return 1;
}

int SaveLayer(ConversionJob& job, const char* packagePath, _chart_*& source, ToolHeap* heap, std::int32_t count,
              const std::int32_t* rows, const char* workFolder, int poiCategory, std::int32_t classCode, int level,
              std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
              std::uint32_t sizeLimit, int splitType, std::string& catalogue, std::uint32_t options,
              const PoiCategoryTable* categories, int layerNumber, _chart_* cellList) {
  LayerSave layer(packagePath, count, rows, workFolder, poiCategory, classCode, level, minScaleDefault,
                  maxScaleDefault, priority, sizeLimit, splitType, options, categories, layerNumber, cellList);
  switch (layer.kind()) {
    case LayerSave::Kind::kNothing: return 1;
    case LayerSave::Kind::kBuildings:
      // The building writer takes the catalogue directly and reads the source while it works, so
      // the swap below does not apply to it.
      return SaveBuildingCells(job, count, rows, heap, source, packagePath, workFolder, level, minScaleDefault,
                               maxScaleDefault, priority, sizeLimit, catalogue, options, layerNumber, cellList, false,
                               0);
    case LayerSave::Kind::kCells: break;
  }
  // A failed copy returns while the source is still open, since the swap has not begun.
  if (!layer.begin(job, source)) return 0;
  // Swapping can start here because begin has already copied what the layer needs into its own
  // chart.
  const bool swap = (options & export_options::kSwap) != 0;
  std::string sourceName;
  if (swap) {
    // The name is copied first because the reopening needs it after the chart it belongs to has
    // been closed.
    sourceName = source->name ? source->name : "";
    CloseWorkChart(job, source);
    source = nullptr;
  }
  layer.write(job);
  layer.addMembers(job);
  if (swap) {
    ExportPhaseTimer timer(job, kPhaseCloseReopen);
    const std::string path = std::string(workFolder ? workFolder : "") + "/" + kLayerWriterSourceParkName;
    source = ReopenWorkChart(job, path, sourceName);
    // The caller's source stays null on this path. The members have already been handed to the
    // package, but the layer's lines are not added to the catalogue.
    if (!source) {
      ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotOpen, "cannot restore " + path);
      return 0;
    }
  }
  return layer.appendLines(catalogue);
}
