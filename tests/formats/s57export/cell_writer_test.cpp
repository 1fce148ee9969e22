// The NOAA cell imported, written as a base cell and imported again.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/s57export/cell_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "formats/s57/cell_loader.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/options.h"
#include "tests/formats/option_scope.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"

namespace {

using formats_test::OptionScope;

using formats_test::S57Loading;

// Each test loads the NOAA cell, exports the chart to a temporary folder, loads the written cell
// into a second chart and compares the two while both are open. One compares totals and then
// feature by feature, pairing features by their user value instead of their order. The other first
// edits a feature and adds a held update to the chart, then looks for the old name in the cell
// read back and the new one in its update. Options are changed just for the export and put back
// before the reload.
constexpr int kOptionWriteCatalogue = 4;
constexpr int kOptionUpdates = 19;


// Keyed by acronym, so a failed comparison of two tables prints class names instead of codes. The
// casts are there because ch_NextFeature takes a table that is not const.
std::map<std::string, int> classCounts(const ChFeatureTable* table) {
  std::map<std::string, int> counts;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (const ChFeature* f = ch_NextFeature(const_cast<ChFeatureTable*>(table), nullptr); f;
       f = ch_NextFeature(const_cast<ChFeatureTable*>(table), f)) {
    ++counts[Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(f), dictionary), dictionary)];
  }
  return counts;
}

TEST_F(S57Loading, TheNoaaCellWrittenAndReadAgainKeepsItsFeatures) {
  const std::string source = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(source);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.c_str(), &chart, &capture), 0);

  iso8211_test::TempFolder folder;
  const std::string written = folder.file("US5WA22M.000");
  const int previous = Tool_SetOption(kOptionWriteCatalogue, 1);
  ASSERT_EQ(S57_ExportChart(chart, written.c_str(), 0), 0);
  Tool_SetOption(kOptionWriteCatalogue, previous);
  EXPECT_TRUE(std::filesystem::exists(folder.file("CATALOG.031")));
  // An export that succeeded must leave no file under the cell's name with .tmp added.
  EXPECT_FALSE(std::filesystem::exists(written + ".tmp"));

  _chart_* again = emptyChart(written);
  capture.clear();
  ASSERT_EQ(S57_LoadCellFile(written.c_str(), &again, &capture), 0);
  const ChFeatureTable* first = chart->featureTable;
  ChFeatureTable* second = again->featureTable;
  EXPECT_EQ(ch_FeatureCount(second), ch_FeatureCount(first));
  EXPECT_EQ(classCounts(second), classCounts(first));
  EXPECT_EQ(again->topology.tables->nodes.live, chart->topology.tables->nodes.live);
  EXPECT_EQ(again->topology.tables->edges.live, chart->topology.tables->edges.live);
  const ChDatasetParams& params = *second->datasetParams;
  EXPECT_EQ(params.expp, 1);
  EXPECT_EQ(params.somf, 10u);
  EXPECT_EQ(params.recordCounts[7], 0u);
  // The first four counts, taken together, must equal the 4208 features that the loop below
  // compares one by one.
  EXPECT_EQ(params.recordCounts[0] + params.recordCounts[1] + params.recordCounts[2] + params.recordCounts[3], 4208u);

  // Each feature keeps class, group, primitive, version, identifier, attributes and links.
  int compared = 0;
  // Walks the first chart and looks up each feature's partner in the second by user value, so the
  // writer may order its records differently.
  for (ChFeature* f = ch_NextFeature(const_cast<ChFeatureTable*>(first), nullptr); f;
       f = ch_NextFeature(const_cast<ChFeatureTable*>(first), f)) {
    const std::int32_t row = ch_FeatureRow(first, f);
    const std::uint32_t rcid = ch_GetFeatureUserValue(first, row);
    ChFeature* g = ch_FindFeatureByUserValue(second, rcid);
    ASSERT_TRUE(g) << rcid;
    EXPECT_EQ(ch_GetFeatureCode(g), ch_GetFeatureCode(f)) << rcid;
    EXPECT_EQ(ch_GetFeatureTG(g), ch_GetFeatureTG(f)) << rcid;
    EXPECT_EQ(ch_GetFeatureGeomKind(g), ch_GetFeatureGeomKind(f)) << rcid;
    EXPECT_EQ(g->version, f->version) << rcid;
    EXPECT_EQ(g->linkCount, f->linkCount) << rcid;
    const ChFeatureId* a = ch_GetFeatureId(const_cast<ChFeatureTable*>(first), row);
    const ChFeatureId* b = ch_GetFeatureId(second, ch_FeatureRow(second, g));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->number, b->number) << rcid;
    EXPECT_EQ(a->subdivision, b->subdivision) << rcid;
    EXPECT_TRUE(ch_SameAttributes(f, g)) << rcid;
    ++compared;
  }
  // A walk that ended early or never started would pass the checks inside the loop; the total
  // rules that out.
  EXPECT_EQ(compared, 4208);
  closeLoaded(again);
  closeLoaded(chart);
}

}  // namespace

namespace {

// With NALL 2 national texts go out as UCS-2 in the cell and in its update
// files, and come back as they were.
TEST_F(S57Loading, NationalTextsAsUcs2) {
  const std::string source = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(source);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.c_str(), &chart, &capture), 0);
  // The update added below is then number 1 and the only one, which the count of 1 after the
  // reload relies on.
  ASSERT_EQ(ch_UpdateCount(chart), 0);
  ChFeatureTable* table = chart->featureTable;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  const auto code = static_cast<std::int16_t>(Dict_GetItemCode(Dict_FindAttrByAcronym("NOBJNM", dictionary), dictionary));
  ChFeature* feature = ch_NextFeature(table, nullptr);
  ASSERT_TRUE(feature);
  const std::int32_t row = ch_FeatureRow(table, feature);
  // Kept for later: it addresses the feature in the update record and finds it again in the second
  // chart.
  const std::uint32_t rcid = ch_GetFeatureUserValue(table, row);
  ASSERT_EQ(ch_EditSetAttr(feature, code, "Tour Eiffel", dictionary, table, kChSetReplace), 0);
  table->datasetParams->nall = 2;

  // Update 1 renames the feature in DOS Cyrillic ("Пристань").
  const char renamed[] = "\x1br\x8f\xe0\xa8\xe1\xe2\xa0\xad\xec";
  ChUpdateFile* update = ch_NewHeldUpdate(chart);
  ASSERT_TRUE(update);
  // The number becomes the extension of the written update file, 1 giving US5WA22M.001, and finds
  // the update again after the reload.
  update->number = 1;
  update->issueDate = 20240101;
  ChUpdateRecord* modify = ch_AddUpdateRecord(chart, 1);
  ASSERT_TRUE(modify);
  modify->instruction = 3;
  modify->kind = 64;
  modify->dictionaryId = 33;
  modify->recordNumber = rcid;
  modify->featureId = *ch_GetFeatureId(table, row);
  modify->primitive = static_cast<std::uint8_t>(ch_GetFeatureGeomKind(feature));
  modify->group = static_cast<std::uint8_t>(ch_GetFeatureTG(feature));
  modify->classCode = ch_GetFeatureCode(feature);
  // One above the feature's own version: S-57 raises a record's version with every change to it.
  modify->version = static_cast<std::uint16_t>(feature->version + 1);
  ASSERT_EQ(ch_UpdateRecordSetAttr(modify, code, renamed, 1, table), 0);

  iso8211_test::TempFolder folder;
  const std::string written = folder.file("US5WA22M.000");
  {
    // The braces end both scopes before the cell is read back, which restores the options.
    OptionScope catalogue(kOptionWriteCatalogue, 1);
    OptionScope updates(kOptionUpdates, 1);
    ASSERT_EQ(S57_ExportChart(chart, written.c_str(), 0), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(folder.file("US5WA22M.001")));
  _chart_* again = emptyChart(written);
  // Drops the messages of the first load, so the codes checked below come from the written cell
  // alone.
  capture.clear();
  ASSERT_EQ(S57_LoadCellFile(written.c_str(), &again, &capture), 0);
  for (int c : capture.codes()) EXPECT_NE(c, 27) << "the DDR's escape sequences follow the levels";
  EXPECT_EQ(again->featureTable->datasetParams->nall, 2);
  ChFeature* read = ch_FindFeatureByUserValue(again->featureTable, rcid);
  ASSERT_TRUE(read);
  std::uint8_t type = 0;
  // The base feature keeps the old name even though the update beside it carries a new one:
  // loading holds the update without applying it to the feature.
  const std::uint8_t* value = ch_GetFeatureAttr(read, code, ch_ChartDictionary(again->featureTable, 0), &type, nullptr);
  ASSERT_TRUE(value);
  EXPECT_STREQ(reinterpret_cast<const char*>(value), "Tour Eiffel");

  ASSERT_EQ(ch_UpdateCount(again), 1);
  ChUpdateFile* held = ch_FindUpdate(again, 1);
  ASSERT_TRUE(held);
  ASSERT_EQ(held->recordCount, 1u);
  const ChUpdateRecord& back = held->updateRecords[0];
  ASSERT_EQ(back.attrCount, 1);
  EXPECT_EQ(back.attrs[0].code, static_cast<std::uint16_t>(code));
  ASSERT_TRUE(back.attrs[0].data);
  // Compared byte for byte, the leading escape and letter included, so after the way through UCS-2
  // the reader must give back the same DOS encoding with its prefix.
  EXPECT_STREQ(reinterpret_cast<const char*>(back.attrs[0].data), renamed);
  closeLoaded(again);
  closeLoaded(chart);
}

}  // namespace
