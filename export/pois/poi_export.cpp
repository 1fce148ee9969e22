/*
 * Runs the point-object step of an export: it marks the rows at the POI level, gathers the
 * category names, then has the containers and the lists written. The categories must come first,
 * because both the progress total and the lists depend on the table they fill. All passes share
 * one set of inputs that points at the row marks. Two small helpers build container file names and
 * the first line of a list.
 */
#include "export/pois/poi_export.h"

#include <algorithm>
#include <cstring>

#include "appcore/export_options.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/job/export_texts.h"
#include "export/pois/poi_objects.h"
#include "support/tool/path_utils.h"

namespace {

// Leaves one byte of the table's entry for the terminating 0.
constexpr std::size_t kCategoryNameMost = PoiCategoryTable::kEntryBytes - 1;
constexpr std::size_t kDisplayNameBuffer = 256;
constexpr char kSettlementCategory[] = "settlement";

}  // namespace

void CollectPoiCategories(ConversionJob& job, const PoiExportInputs& in) {
  const std::int64_t start = PoiNowNs();
  PoiCategoryTable& table = *in.categories;
  table.clear();
  ChFeatureTable* features = in.chart->featureTable;
  ConvProgressStart(job, "Analyzing POI ...", ch_FeatureCount(features));
  char buffer[kCategoryTextBuffer];
  char display[kDisplayNameBuffer];
  const chart::model::FeatureRows rows(features);
  for (const std::int32_t row : rows.liveRows()) {
    // Once the table is full the remaining rows are not looked at, so which names get in depends
    // on the row order.
    if (table.full()) break;
    if (!rows[row].hasGeometry()) continue;
    ConvProgressStep(job);
    const ChFeature* object = PoiLevelObject(in, row);
    if (!object) continue;
    const char* category = GetPoiCategoryText(PoiObjectDictionary(in.chart, object), object, buffer);
    if (!category) continue;
    char name[PoiCategoryTable::kEntryBytes] = {};
    // The buffer starts zeroed and the copy stops one byte short, so a name that is cut still ends
    // with 0.
    std::strncpy(name, category, kCategoryNameMost);
    if (table.position(name) != 0) continue;
    // Only whether a display name exists matters here; the text itself is dropped.
    if (LookupRulesText(nullptr, display, in.rules, name, in.language, in.codePage, false, nullptr,
                          sizeof display))
      table.add(name);
  }
  if (in.flags & export_options::kSettlementPoisOnly) {
    const bool settlements = table.position(kSettlementCategory) != 0;
    table.clear();
    if (settlements) table.add(kSettlementCategory);
  }
  ConvPrint(job, ConvFormat("TP Analysing POIs: %d ms", PoiElapsedMs(start)).c_str());
}

void SavePoisAndLists(ConversionJob& job, const PoiExportInputs& given, std::string& catalogueLines) {
  if (!given.chart || !given.categories || !given.categories->valid()) return;
  // Every pass below (the categories, three containers, a list per
  // category) asks each row's display level: asked once here.
  std::vector<std::uint8_t> levels;
  if (given.chart->featureTable) {
    levels.resize(static_cast<std::size_t>(std::max(0, chart::model::FeatureRows(given.chart->featureTable).rowCount())));
    // Asked with the given inputs, since the marks are still being filled and must not be read
    // yet.
    for (std::size_t row = 0; row < levels.size(); ++row)
      levels[row] = PoiLevelObject(given, static_cast<std::int32_t>(row)) != nullptr;
  }
  PoiExportInputs in = given;
  in.poiLevelRows = &levels;
  CollectPoiCategories(job, in);
  const std::int32_t features = ch_FeatureCount(in.chart->featureTable);
  // One pass over the features per category and three for the containers: 1000 features and 5
  // categories make 8000 steps.
  ConvProgressStart(job, "Saving POI ...", features * static_cast<std::int32_t>(in.categories->size() + 3));
  SavePoiContainers(job, in, catalogueLines);
  SavePoiLists(job, in, catalogueLines);
}

std::string PoiContainerFileName(const std::string& outputPath, const char* extension) {
  std::string name = Tool_FileNamePart(outputPath.c_str());
  // Cut at the first dot, not the last: "maps/city.v2.map" with ".poi" gives "city.poi".
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + extension;
}

// Type 0 leaves the type out, as in "1|Hotels|1252"; type 5 gives "1|Hotels|1252|||5".
std::string PoiListHeader(const char* displayName, std::int32_t codePage, std::int32_t listType) {
  if (listType == 0) return ConvFormat("1|%s|%d\n", displayName, codePage);
  if (listType == 1001) return ConvFormat("1|%s|%d|ZizeDeza01:8|65|%d\n", displayName, codePage, listType);
  return ConvFormat("1|%s|%d|||%d\n", displayName, codePage, listType);
}
