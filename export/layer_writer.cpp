/*
 * Turns one group of source rows into package cells and catalogue lines. SaveLayer sorts out
 * skipped groups and buildings, copies the rows into a chart named by LayerChartName, has its
 * cells saved, and appends their lines under a POI header or between option lines. In swap mode
 * the source chart is closed after the copy and reopened after the saving, so the caller's pointer
 * changes.
 */
#include "export/layer_writer.h"

#include "appcore/export_options.h"
#include "chart/model/chart_dictionaries.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/export_state.h"
#include "export/building_cells.h"
#include "export/cell_saver.h"
#include "export/cell_zones.h"
#include "export/layer_cell_copy.h"
#include "formats/registry/load_library.h"
#include "support/dictionary/dict_handle.h"

namespace {

constexpr std::int32_t kLayerWriterBuildingLayer = 60060;

// The opening has no line break at its end and the closing none at its start, so the cell lines
// between them must bring both.
struct Wrapping {
  std::int32_t classCode;
  const char* opening;
  const char* closing;
};
constexpr Wrapping kLayerWriterWrappings[] = {
    {kStreetNameLayer, "\n#streetnames on", "#streetnames off\n"},
    {60020, "\n#addresses on", "#addresses off\n"},
    {60160, "\n#roadlines on", "#roadlines off\n"},
    {1667, "\n#citynames on", "#citynames off\n"},
    {60030, "\n#areaheight:20", "#areaheight:0\n"},
};

// Three underscores, against four in kReloadBackupName, so the two files can lie in one working
// folder.
const char kLayerWriterSourceParkName[] = "___~~~src.dcf";

// The POI header goes in once while no other layer header follows it.
void appendPoiHeader(std::string& catalogue, const PoiCategoryTable* categories, int poiCategory) {
  // Categories count from 1; zero or a number past the table's end adds no header.
  if (!categories || !categories->valid() || poiCategory < 1 || static_cast<std::size_t>(poiCategory) > categories->size())
    return;
  const char* name = categories->name(static_cast<std::size_t>(poiCategory - 1));
  // A leading star is dropped from the name and leaves out "off": "*Fuel" gives "#layer<Fuel>poi",
  // "Bars" gives "#layer<Bars>off poi".
  const std::string header = name[0] == '*' ? ConvFormat("#layer<%s>poi\n", name + 1)
                                            : ConvFormat("#layer<%s>off poi\n", name);
  // A second group of category A right after the first adds no header; once a header for B has
  // followed, A needs its own again, or its cells would fall under B.
  const std::size_t at = catalogue.find(header);
  if (at == std::string::npos || catalogue.find("#layer<", at + header.size()) != std::string::npos)
    catalogue += "\n" + header;
}

}  // namespace

// Level 3, layer 26 and kAreaLayer in folder "w" give "w/03001a_A": the level is decimal, the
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
  // Without a dictionary, or for a code it does not hold, the name ends after the layer number.
  const std::int16_t item = sourceDictionary ? Dict_ObjectItemByCode(classCode, sourceDictionary) : -1;
  return ConvFormat("%s/%02d%04x%s", folder, level, layerNumber,
                    item >= 0 ? Dict_GetItemAcronym(item, sourceDictionary) : "");
}

int SaveLayer(ConversionJob& job, const char* packagePath, _chart_*& source, ToolHeap* heap, std::int32_t count,
              const std::int32_t* rows, const char* workFolder, int poiCategory, std::int32_t classCode, int level,
              std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
              std::uint32_t sizeLimit, int splitType, std::string& catalogue, std::uint32_t options,
              const PoiCategoryTable* categories, int layerNumber, _chart_* cellList) {
  // A minimum of 0 is not compared: 5000 with a maximum of 10000 is skipped, 0 with 10000 goes on.
  // A skip counts as success and leaves source and catalogue as they were.
  if ((minScaleDefault != 0 && minScaleDefault < maxScaleDefault) ||
      ((options & export_options::kMultiLevel) && poiCategory != 0))
    return 1;
  // Buildings leave here with the result of their own writer, so the POI header and the wrappings
  // below do not apply to them.
  if (classCode == kLayerWriterBuildingLayer)
    return SaveBuildingCells(job, count, rows, heap, source, packagePath, workFolder, level, minScaleDefault,
                             maxScaleDefault, priority, sizeLimit, catalogue, options, layerNumber, cellList, false, 0);
  if (classCode == kSkippedLayer) return 1;
  if (!source || !source->featureTable) return 0;
  const std::string name =
      LayerChartName(workFolder, level, layerNumber, classCode, ch_ChartDictionary(source->featureTable, 0));
  // The copy must come before the swap, since rows refer to the source chart's feature table.
  _chart_* cell = CopyLayerCell(job, source, name.c_str(), count, rows, minScaleDefault, maxScaleDefault, options);
  if (!cell) return 0;
  const bool swap = (options & export_options::kSwap) != 0;
  std::string sourceName;
  std::uint32_t token = 0;
  if (swap) {
    // Copied into a string, as the chart's own name cannot be read after the close.
    sourceName = source->name ? source->name : "";
    token = ConvCloseChart(job, source);
    // If the reopening fails, the caller finds null here and not a pointer to a closed chart.
    source = nullptr;
  }
  // Kept apart from the catalogue so that a header or opening line can go in front, and a failed
  // reopening adds nothing.
  std::string lines;
  {
    ExportPhaseTimer timer(job, kPhaseSaveLayerCells);
    SaveLayerCells(job, packagePath, sizeLimit, heap, cell, minScaleDefault, maxScaleDefault, priority, splitType,
                   lines, options, false, cellList);
  }
  if (swap) {
    ExportPhaseTimer timer(job, kPhaseCloseReopen);
    const std::string path = std::string(workFolder ? workFolder : "") + "/" + kLayerWriterSourceParkName;
    source = ConvOpenChart(job, path.c_str(), token);
    if (!source) {
      ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotOpen, "cannot restore " + path);
      return 0;
    }
    // The chart was opened by the backup's path and takes back the name it had before the close.
    RenameChart(source, sourceName.c_str());
  }
  // The category wins over the class: a POI group of class 60160 gets its layer header but no
  // "#roadlines" lines.
  if (poiCategory != 0) {
    appendPoiHeader(catalogue, categories, poiCategory);
    catalogue += lines;
    return 1;
  }
  for (const Wrapping& w : kLayerWriterWrappings) {
    if (w.classCode != classCode) continue;
    // For class 1667, lines of "\nX\n" become "\n#citynames on\nX\n#citynames off\n".
    catalogue += w.opening + lines + w.closing;
    return 1;
  }
  catalogue += lines;
  return 1;
}
