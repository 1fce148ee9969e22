#pragma once
// The writers and preparations the export driver hands its work to, as one
// replaceable set: the build binds the real ones, tests put failing or
// recording ones in. A step this build lacks is null; the driver then ends
// the export with a message naming it.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "support/tool/tool_heap.h"

class DictHandle;
class PoiCategoryTable;
struct ChFeature;
struct DictNode;
struct GraphDict_t;
struct RouterSaveJob;

// What the point-object containers and POI lists need.
struct ExportPoiJob {
  _chart_* chart = nullptr;
  const PoiCategoryTable* categories = nullptr;
  const DictNode* rules = nullptr;
  std::string language;
  std::uint32_t codePage = 0;
  std::string workFolder, outputPath;
};

// The values of the chart description (class 60870) the package uses; texts
// trimmed, national ones in the export code page.
struct ExportDescription {
  std::string title, locTitle, searchName, copyright, overviewMap, country, fontName, defaultTown, mainTown;
  std::int32_t version = 1;
  std::int32_t subversion = 0;
  std::uint32_t uniqueId = 0;
  std::int32_t scaMax = 0;
  int leftTraffic = 0, liteVersion = 0, sourceKind = 0, mapKind = 0;
  std::int32_t scaleCoeffTowns = 0, scaleCoeffRoads = 0;
  double centreLatitude = -3200, centreLongitude = -3200;
};

// What the catalogue step gathers from the export.
struct ExportCatalogueJob {
  ExportDescription description;
  std::int32_t codePage = 0;
  _chart_* chart = nullptr;
  bool roadClassified = false;
  bool districtsWritten = false;
  bool secondaryRouter = false;
  std::string poiLines;     // "#mapPoi:", "#traffSigns:", "#speedCams:", "#*" lines
  std::string writerLines;  // the writers' cell and layer lines in order
  std::string outputPath, workFolder;
};

struct ExportSteps {
  // A chart in another dictionary, written as one cell.
  int (*saveSingleCell)(const char* outputPath, _chart_* chart, std::uint32_t flags) = nullptr;
  std::uint32_t (*mapUniqueId)(const char* text) = nullptr;
  // The display level an object had before its level was separated.
  int (*displayLevel)(const ChFeature* object, const DictHandle* dictionary) = nullptr;
  // Deletes the rows and continues with the chart reloaded (null: failed;
  // the old handle is invalid in every case).
  _chart_* (*removeFeaturesAndReload)(_chart_* chart, const char* workFolder, ToolHeap* heap, std::int32_t count,
                                      const std::int32_t* rows, std::uint32_t flags, const char* caption) = nullptr;
  int (*saveBuildingCells)(std::int32_t count, const std::int32_t* rows, ToolHeap* heap, _chart_* source,
                           const char* packagePath, const char* workFolder, int level, std::int32_t minScaleDefault,
                           std::int32_t maxScaleDefault, std::int32_t priority, std::uint32_t sizeLimit,
                           std::string& catalogue, std::uint32_t options, int layerNumber, _chart_* cellList,
                           bool progress, std::int32_t partCount) = nullptr;
  int (*saveHeightMarks)(const char* outputPath, _chart_* chart, std::string& catalogue, const std::int32_t* rows,
                         std::int32_t count, const char* workFolder, std::uint32_t flags) = nullptr;
  // 0 done, else the failure.
  int (*scaleLevels)(_chart_* chart, GraphDict_t* graphicDictionary, std::uint32_t flags) = nullptr;
  void (*saveBackgroundAndCoverage)(const char* packagePath, const char* workFolder, ToolHeap* heap, _chart_* source,
                                    std::int32_t coverageValue, std::uint32_t options,
                                    std::string& catalogue) = nullptr;
  int (*saveDistricts)(const char* packagePath, _chart_* source, ToolHeap* heap, const char* workFolder,
                       std::uint32_t options) = nullptr;
  int (*saveRouter)(const RouterSaveJob& job) = nullptr;
  int (*saveLayer)(const char* packagePath, _chart_*& source, ToolHeap* heap, std::int32_t count,
                   const std::int32_t* rows, const char* workFolder, int poiCategory, std::int32_t classCode, int level,
                   std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
                   std::uint32_t sizeLimit, int splitType, std::string& catalogue, std::uint32_t options,
                   const PoiCategoryTable* categories, int layerNumber, _chart_* cellList) = nullptr;
  // The catalogue lines of the containers and lists.
  std::string (*savePois)(const ExportPoiJob& job) = nullptr;
  void (*saveCatalogue)(const ExportCatalogueJob& job) = nullptr;
};

// The steps of this build.
ExportSteps BuiltExportSteps();
// The steps in use; replacing returns the previous set.
const ExportSteps& CurrentExportSteps();
ExportSteps SetExportSteps(const ExportSteps& steps);
