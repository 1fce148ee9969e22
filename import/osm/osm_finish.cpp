// The finishing step of an OpenStreetMap load: loading mode ended, indexes
// built, objects without geometry deleted, the chart settled, and the
// restriction report.

#include <cstring>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"

namespace osm_detail {

namespace {

// A null pointer, as when the attribute is missing, counts as no match. The whole text must be
// equal, so "~X1" does not match "~X".
bool textIs(const std::uint8_t* data, const char* text) {
  return data && std::strcmp(reinterpret_cast<const char*>(data), text) == 0;
}

// Deletes the objects whose source record is exactly "~X". The rows are gathered first and deleted
// afterwards, so the table does not change under the ch_NextFeature walk.
void deleteUnplacedObjects(OsmReader& r) {
  ChFeatureTable* table = r.chart->featureTable;
  std::vector<std::int32_t> rows;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    std::uint8_t type = 0;
    if (textIs(ch_FindAttrValue(ch_GetFeatureAttrList(f), city_plan::kAttrSourceRecord, &type), "~X"))
      rows.push_back(ch_FeatureRow(table, f));
  }
  // Each deletion asks whether another object shares the row's attribute
  // block; kept counts answer that without scanning the whole table per row.
  // They hold only while nothing but deletions happen, so they go after.
  const bool counted = ch_BuildUseCountBlock(table) != 0;
  for (const std::int32_t row : rows) ch_DeleteFeature(r.chart, row);
  // The deletions run even if the counts could not be built; only a block that was built is
  // dropped.
  if (counted) ch_DropUseCountBlock(table);
}

// Restriction objects still carrying their record ("## ...").
std::vector<std::int32_t> listRestrictions(OsmReader& r) {
  ChFeatureTable* table = r.chart->featureTable;
  std::vector<std::int32_t> rows;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureCode(f) != 1666) continue;
    std::uint8_t type = 0;
    const auto* info =
        reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(f), city_plan::kAttrInformation, &type));
    // The space belongs to the mark: "## 12" is listed, "##12" is not. A missing attribute skips
    // the object.
    if (info && std::strncmp(info, "## ", 3) == 0) rows.push_back(ch_FeatureRow(table, f));
  }
  return rows;
}

// Addresses without a street stay in the chart but out of the map content.
void hideAddressesWithoutStreet(OsmReader& r) {
  ChFeatureTable* table = r.chart->featureTable;
  ObjectMaker maker(*r.mapping);
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureCode(f) != 60020) continue;
    const std::int32_t row = ch_FeatureRow(table, f);
    // An address that already carries the mark is left as it is, whatever the mark's value.
    if (!maker.has(row, city_plan::kAttrStreetName) && !maker.has(row, city_plan::kAttrHiddenMark))
      maker.number(row, city_plan::kAttrHiddenMark, 1);
  }
}

// Prints nothing when every counter is zero. Otherwise the applied count comes first, even if it
// is 0, and the others follow only where nonzero: 0 applied and 3 ignored gives "Applied - 0" and
// "Ignored - 3".
void printReport(ConversionJob& job, const RestrictionCounters& c) {
  const std::int32_t all[] = {c.applied, c.ignored, c.complex, c.noConnection, c.noFrom, c.noTo, c.multiplied, c.ambiguous,
                              c.warnings, c.barriers};
  bool any = false;
  for (const std::int32_t v : all) any = any || v != 0;
  if (!any) return;
  ConvPrint(job, ConvFormat("Restrictions:\r\nApplied - %d", c.applied).c_str());
  // Each text serves as the format for its own value, so it must hold exactly one %d.
  const struct {
    const char* text;
    std::int32_t value;
  } lines[] = {{"Barriers - %d", c.barriers},
               {"Warnings - %d", c.warnings},
               {"Ignored - %d", c.ignored},
               {"Complex - %d", c.complex},
               {"Bad (no proper connection) - %d", c.noConnection},
               {"Bad (ambiguous) - %d", c.ambiguous},
               {"Bad (no 'from') - %d", c.noFrom},
               {"Bad (no 'to') - %d", c.noTo},
               {"Bad (multiplied) - %d", c.multiplied}};
  for (const auto& line : lines) {
    if (line.value != 0) ConvPrint(job, ConvFormat(line.text, line.value).c_str());
  }
}

}  // namespace

bool finishOsmLoad(OsmReader& r) {
  ConvProgressStart(r.job, "Finalizing ...", 1);
  ConvProgressStep(r.job);
  _chart_* chart = r.chart;
  // Only the loading bits are cleared, in the table and in the topology, before the objects are
  // numbered and the indexes built; other flags stay.
  chart->featureTable->flags &= ~kConvLoadingTableMark;
  chart->topology.flags &= ~kConvLoadingTopologyMark;
  ch_NumberFeatures(chart->featureTable);
  // A nonzero result ends the load here, before any object is deleted.
  if (const int result = ch_BuildIndexes(chart, readerThreads(r)); result != 0) {
    r.errorText = ConvFormat("finalize failure: %d", result);
    return false;
  }
  deleteUnplacedObjects(r);
  ch_PurgeUnused(&chart->topology);
  ConvUpdateChartBounds(chart);
  RemoveDuplicateContours(r);
  TestAreaTopology(r);
  RemoveDuplicateAreas(r);
  MakeLayeredRoads3D(r);
  // The list holds row numbers, not pointers, so it is taken after the deletions and duplicate
  // removal above. Until it is used, only the hidden marks are set; a step that deletes or
  // reorders rows must not come between.
  const std::vector<std::int32_t> restrictions = listRestrictions(r);
  hideAddressesWithoutStreet(r);
  bool resolved = true;
  if (!restrictions.empty()) {
    // A false result does not return at once: duplicate removal is skipped, but the purge, edge
    // clearing, area priorities and report still run, and the false is returned at the end. With
    // no restrictions listed, the result stays true.
    resolved = ResolveRestrictions(r, restrictions);
    if (resolved) RemoveDuplicateRestrictions(r);
  }
  ch_PurgeUnused(&chart->topology);
  // A failure here returns before the report, so the restriction counts are not printed.
  if (const int result = ClearDegenerateEdges(r); result != 0) {
    r.errorText = ConvFormat("clearing failure: %d", result);
    return false;
  }
  OptimizeAreaPriorities(r);
  printReport(r.job, r.restrictions);
  return resolved;
}

}  // namespace osm_detail
