#pragma once
// The writers and preparations the export driver hands its work to, as one
// replaceable set: the build binds the real ones, tests put failing or
// recording ones into their conversion job. A step this build lacks is null;
// the driver then ends the export with a message naming it.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "export/catalogue/catalogue_writer.h"
#include "export/pois/poi_export.h"
#include "support/tool/tool_heap.h"

struct ConversionJob;
class DictHandle;
class PoiCategoryTable;
struct ChFeature;
struct GraphDict_t;
struct RouterSaveJob;

struct ExportSteps {
  // A chart in another dictionary, written as one cell.
  int (*saveSingleCell)(ConversionJob& job, const char* outputPath, _chart_* chart, std::uint32_t flags) = nullptr;
  std::uint32_t (*mapUniqueId)(const char* text) = nullptr;
  // The display level an object had before its level was separated.
  int (*displayLevel)(const ChFeature* object, const DictHandle* dictionary) = nullptr;
  // Deletes the rows and continues with the chart reloaded (null: failed;
  // the old handle is invalid in every case).
  _chart_* (*removeFeaturesAndReload)(ConversionJob& job, _chart_* chart, const char* workFolder, ToolHeap* heap,
                                      std::int32_t count, const std::int32_t* rows, std::uint32_t flags,
                                      const char* caption) = nullptr;
  int (*saveBuildingCells)(ConversionJob& job, std::int32_t count, const std::int32_t* rows, ToolHeap* heap,
                           _chart_* source, const char* packagePath, const char* workFolder, int level,
                           std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
                           std::uint32_t sizeLimit, std::string& catalogue, std::uint32_t options, int layerNumber,
                           _chart_* cellList, bool progress, std::int32_t partCount) = nullptr;
  int (*saveHeightMarks)(ConversionJob& job, const char* outputPath, _chart_* chart, std::string& catalogue,
                         const std::int32_t* rows, std::int32_t count, const char* workFolder,
                         std::uint32_t flags) = nullptr;
  // 0 done, else the failure.
  int (*scaleLevels)(ConversionJob& job, _chart_* chart, GraphDict_t* graphicDictionary, std::uint32_t flags) = nullptr;
  void (*saveBackgroundAndCoverage)(ConversionJob& job, const char* packagePath, const char* workFolder, ToolHeap* heap,
                                    _chart_* source, std::int32_t coverageValue, std::uint32_t options,
                                    std::string& catalogue) = nullptr;
  int (*saveDistricts)(ConversionJob& job, const char* packagePath, _chart_* source, ToolHeap* heap,
                       const char* workFolder, std::uint32_t options) = nullptr;
  int (*saveRouter)(ConversionJob& conversion, const RouterSaveJob& job) = nullptr;
  int (*saveLayer)(ConversionJob& job, const char* packagePath, _chart_*& source, ToolHeap* heap, std::int32_t count,
                   const std::int32_t* rows, const char* workFolder, int poiCategory, std::int32_t classCode, int level,
                   std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
                   std::uint32_t sizeLimit, int splitType, std::string& catalogue, std::uint32_t options,
                   const PoiCategoryTable* categories, int layerNumber, _chart_* cellList) = nullptr;
  // Appends the catalogue lines of the containers and lists.
  void (*savePois)(ConversionJob& job, const PoiExportInputs& inputs, std::string& catalogueLines) = nullptr;
  void (*saveCatalogue)(ConversionJob& job, const CatalogueInputs& inputs, const std::string& outputPath,
                        const std::string& workFolder) = nullptr;
};

// The steps of this build.
ExportSteps BuiltExportSteps();
// Whether every step is there.
bool ExportStepsComplete(const ExportSteps& steps);
// The steps in use: the job's (a test's), else the steps of this build.
const ExportSteps& CurrentExportSteps(const ConversionJob& job);
