#pragma once
// The point objects of a packaged map written a second time, in the forms
// the navigation product searches: three point-object containers (general
// POIs, traffic signs, speed cameras) and one text list per POI category
// ("#*" members). Only objects at the POI level of the map take part. Each
// written member adds its line to the catalogue.

#include <cstdint>
#include <string>
#include <vector>

#include "export/scale_levels/scale_levels.h"

struct ConversionJob;
class DictHandle;
class PoiCategoryTable;
struct ChFeature;
struct DictNode;
struct _chart_;

// The display level an object had before the scale levels were separated.
using PoiDisplayLevelFn = int (*)(const ChFeature* object, const DictHandle* dictionary);

struct PoiExportInputs {
  _chart_* chart = nullptr;
  // Rebuilt here to hold the category names (attribute city_plan::kAttrCategory).
  PoiCategoryTable* categories = nullptr;
  // The root of the compiled conversion rules: display names and list types
  // of the categories.
  const DictNode* rules = nullptr;
  const char* language = "";
  std::int32_t codePage = 0;
  std::string workFolder;
  std::string outputPath;
  std::uint32_t flags = 0;
  // The largest display level of the map and how an object's level is read.
  int poiLevel = 0;
  PoiDisplayLevelFn displayLevel = GetDisplayLevel;
  // The map's names in the export code page: the town of a POI without one.
  std::string searchName, locTitle, title;
  // Per feature row, 1 when the object is at the POI level (null: asked of
  // displayLevel each time): the step's passes ask it of every row.
  const std::vector<std::uint8_t>* poiLevelRows = nullptr;
};

// Fills the category table with the category names of the objects at the POI
// level that have a display name (at most 1024, sorted); with option 0x20
// only "settlement" stays, when present.
void CollectPoiCategories(ConversionJob& job, const PoiExportInputs& in);
// Writes the three containers that take at least one point, appending
// "#mapPoi:", "#traffSigns:" and "#speedCams:" lines.
void SavePoiContainers(ConversionJob& job, const PoiExportInputs& in, std::string& catalogueLines);
// The town texts this thread's containers have compared with one another
// since it started: their work of keeping each town once, which a test can
// watch grow with the points rather than with points times towns.
std::uint64_t PoiTownTextsCompared();
// Writes one list per category of the table that gives a line, from the last
// category to the first, appending "#*<category>.txt" lines.
void SavePoiLists(ConversionJob& job, const PoiExportInputs& in, std::string& catalogueLines);
// The whole step: categories, containers, lists; progress, timing lines and
// failures go to the job.
void SavePoisAndLists(ConversionJob& job, const PoiExportInputs& in, std::string& catalogueLines);

// The container's file name: the output file name without folder, cut at its
// first ".", with the extension.
std::string PoiContainerFileName(const std::string& outputPath, const char* extension);
// The first line of a POI list for its display name, code page and list type.
std::string PoiListHeader(const char* displayName, std::int32_t codePage, std::int32_t listType);
