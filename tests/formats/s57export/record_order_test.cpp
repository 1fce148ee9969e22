// The order of a written cell's records: the two description records, the
// vector records by kind, then the features by category (meta,
// cartographic, geo, collection) with slaves before their masters; a
// master/slave cycle is written once; a two-point edge has no SG2D; a
// chart without features gets the description records alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "formats/s57/feature_links.h"
#include "formats/s57/feature_records.h"
#include "formats/s57/vector_records.h"
#include "formats/s57export/cell_writer.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/options.h"
#include "support/tool/tool_heap.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/formats/s57/s57_record_fields.h"

namespace {

using formats_test::S57Loading;
using iso8211_test::Bytes;
using iso8211_test::FT;
using s57_fields::classFrid;
using s57_fields::le;
using s57_fields::nodePointer;
using s57_fields::point;
using s57_fields::spatialPointer;
using s57_fields::vrid;

// craftedChart feeds a fixed set of vector and feature records to the S-57 reader, resolves their
// links and returns the chart; with cycle set, three of the features form a master/slave ring. The
// tests export it, and writtenRecords reduces the file to a list of kinds and numbers in file
// order, which can be compared with an expected list as a whole. The last test exports a chart
// without features and checks the return values of S57_ExportChart. Identifiers and links share
// one agency number, since a link names its target by the target's identifier.
constexpr std::uint16_t kOrderAgency = 550;

const DictHandle* edition31(const _chart_*) {
  // ch_DictionaryAt gives null past the last dictionary, which ends the loop; without version 33
  // the result is null and craftedChart's check fails.
  for (int i = 0; DictHandle* d = ch_DictionaryAt(i); ++i) {
    if (Dict_GetVersion(d) == 33) return d;
  }
  return nullptr;
}

Bytes orderFoid(std::uint32_t fidn) { return le(kOrderAgency, 2) + le(fidn, 4) + le(1, 2) + FT; }
// Repeats the agency, number and subdivision that orderFoid gives the target, then adds RIND (2
// for a slave, 3 for a peer) and the terminator of an empty comment. FT is left to the caller.
Bytes orderLink(std::uint32_t fidn, std::uint8_t rind) {
  return le(kOrderAgency, 2) + le(fidn, 4) + le(1, 2) + static_cast<char>(rind) + '\x1f';
}

// One written record: its vector kind (RCNM) or 100 and FOID's FIDN for
// features, 10 and 20 for the description records; with SG2D or not.
struct WrittenRecord {
  int kind = 0;
  std::uint32_t id = 0;
  bool coordinates = false;
  // Lets whole vectors of records be compared with EXPECT_EQ.
  bool operator==(const WrittenRecord&) const = default;
};

std::vector<WrittenRecord> writtenRecords(const std::string& path) {
  std::vector<WrittenRecord> records;
  iso8211_test::FilePtr file(Iso8211_OpenFile(path.c_str()));
  if (!file) return records;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file.get(), &record)) {
    // A record with none of the four fields keeps kind 0 and is still listed, so a stray record
    // would break the comparison.
    WrittenRecord written;
    if (Iso8211_FindField("DSID", &record)) {
      written.kind = 10;
    } else if (Iso8211_FindField("DSPM", &record)) {
      written.kind = 20;
    } else if (const Iso8211DirEntry* field = Iso8211_FindField("VRID", &record)) {
      const auto bytes = record.fieldBytes(*field);
      written.kind = bytes[0];
      // RCID follows the RCNM byte, low byte first: 130 and then 5, 0, 0, 0 is edge 5.
      written.id = static_cast<std::uint32_t>(bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[4] << 24);
      written.coordinates = Iso8211_FindField("SG2D", &record) != nullptr;
    } else if (const Iso8211DirEntry* foid = Iso8211_FindField("FOID", &record)) {
      const auto bytes = record.fieldBytes(*foid);
      written.kind = 100;
      // FIDN comes after the two bytes of the agency, hence bytes 2 to 5.
      written.id = static_cast<std::uint32_t>(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24);
    }
    records.push_back(written);
  }
  return records;
}

class S57RecordOrder : public S57Loading {
 protected:
  _chart_* craftedChart(bool cycle) {
    _chart_* chart = emptyChart("CELL.000");
    chart->featureTable = ch_CreateFeatureTable();
    ChDatasetParams* params = chart::model::newDatasetParams();
    params->edtn = Tool_HeapStrDup(Tool_ProcessHeap(), "1");
    params->comf = 10000000;
    chart->featureTable->datasetParams = params;
    // EXPECT here and below, because an ASSERT needs a function that returns void.
    EXPECT_EQ(Geod_InitNoProjection(0, 0, 10000000, 1, 10000000, 1, 50000, 1, "W84", chart->projection), 0);
    const DictHandle* s57 = edition31(chart);
    EXPECT_TRUE(s57);
    formats::s57::CellContext cell;
    cell.chart = chart;
    cell.topology = &chart->topology;
    cell.dictionary = s57;
    cell.fileName = "CELL.000";
    cell.agency = kOrderAgency;
    cell.pendingLinks = &m_links;
    const Bytes edge = nodePointer(120, 3, 1) + nodePointer(120, 4, 2) + FT;
    Bytes lightLinks;
    if (cycle) lightLinks = orderLink(6, 2) + FT;  // 1 → 4 → 6 → 1, each the next one's master
    // Feature 1 has the light, feature 4, as its slave, and collection 5 has feature 1 as a peer.
    // Node 2 serves both $CSYMB and the light, so it is needed even when option 12 leaves $CSYMB
    // out.
    std::vector<iso8211_test::RecordFields> records = {
        {{"VRID", vrid(110, 1)}, {"SG2D", point(0, 0) + FT}},
        {{"VRID", vrid(110, 2)}, {"SG2D", point(10, 0) + FT}},
        {{"VRID", vrid(120, 3)}, {"SG2D", point(20, 0) + FT}},
        {{"VRID", vrid(120, 4)}, {"SG2D", point(30, 0) + FT}},
        {{"VRID", vrid(130, 5)}, {"VRPT", edge}},
        {{"FRID", classFrid(1, 1, "LNDMRK", s57)}, {"FOID", orderFoid(1)}, {"FFPT", orderLink(4, 2) + FT},
         {"FSPT", spatialPointer(110, 1, 255, 255, 255) + FT}},
        {{"FRID", classFrid(2, 1, "$CSYMB", s57)}, {"FOID", orderFoid(2)}, {"FSPT", spatialPointer(110, 2, 255, 255, 255) + FT}},
        {{"FRID", classFrid(3, 255, "M_QUAL", s57)}, {"FOID", orderFoid(3)}},
        {{"FRID", classFrid(5, 255, "C_AGGR", s57)}, {"FOID", orderFoid(5)}, {"FFPT", orderLink(1, 3) + FT}},
        {{"FRID", classFrid(6, 2, "COALNE", s57)}, {"FOID", orderFoid(6)}, {"FSPT", spatialPointer(130, 5, 1, 255, 255) + FT}},
    };
    // The last record is feature 6, which now points back to feature 1. Position 2 is after FRID
    // and FOID and before FSPT.
    if (cycle) records.back().insert(records.back().begin() + 2, {"FFPT", orderLink(1, 2) + FT});
    iso8211_test::RecordFields light = {{"FRID", classFrid(4, 1, "LIGHTS", s57)}, {"FOID", orderFoid(4)}};
    if (cycle) light.emplace_back("FFPT", lightLinks);
    light.emplace_back("FSPT", spatialPointer(110, 2, 255, 255, 255) + FT);
    // Index 6 is behind the five vector records and feature 1, so the slave is read after its
    // master.
    records.insert(records.begin() + 6, light);
    s57_fields::readCraftedCell(cell, records);
    // Links wait until all records are read, because feature 1 names feature 4, which comes after
    // it.
    formats::s57::S57_ResolveFeatureLinks(cell);
    return chart;
  }

  std::vector<formats::s57::PendingLink> m_links;
};

TEST_F(S57RecordOrder, DescriptionVectorsThenFeaturesByCategoryWithSlavesFirst) {
  _chart_* chart = craftedChart(false);
  ASSERT_EQ(ch_FeatureCount(chart->featureTable), 6);
  iso8211_test::TempFolder folder;
  const int catalogue = Tool_SetOption(4, 0);
  const int cartographic = Tool_SetOption(12, 1);
  const std::string path = folder.file("CELL.000");
  ASSERT_EQ(S57_ExportChart(chart, path.c_str(), 0), 0);
  // Read as 1, 4, 2, 3, 5, 6, the features come out as 3, 2, 4, 1, 6, 5: feature 4 moves ahead of
  // 1, its master, and collection 5 goes last.
  const std::vector<WrittenRecord> expected = {
      {10, 0, false}, {20, 0, false},                                    // DSID, DSPM
      {110, 1, true}, {110, 2, true}, {120, 3, true}, {120, 4, true},   // stored names written back
      {130, 5, false},                                                   // two points: no SG2D
      {100, 3, false},                                                   // meta
      {100, 2, false},                                                   // cartographic (option 12)
      {100, 4, false}, {100, 1, false}, {100, 6, false},                 // geo, the slave before its master
      {100, 5, false},                                                   // collection
  };
  EXPECT_EQ(writtenRecords(path), expected);
  Tool_SetOption(12, cartographic);
  Tool_SetOption(4, catalogue);
  closeLoaded(chart);
}

TEST_F(S57RecordOrder, AMasterSlaveCycleIsWrittenOnce) {
  _chart_* chart = craftedChart(true);
  ChFeatureTable* table = chart->featureTable;
  const auto row = [&](std::uint32_t rcid) { return ch_FeatureRow(table, ch_FindFeatureByUserValue(table, rcid)); };
  // Confirms that the ring is really in the chart; without it the export would prove nothing about
  // cycles.
  ASSERT_EQ(ch_GetLinkRole(row(1), row(4), 0, table), kChLinkSlave);
  ASSERT_EQ(ch_GetLinkRole(row(4), row(6), 0, table), kChLinkSlave);
  ASSERT_EQ(ch_GetLinkRole(row(6), row(1), 0, table), kChLinkSlave) << "a cycle";
  iso8211_test::TempFolder folder;
  const int catalogue = Tool_SetOption(4, 0);
  const std::string path = folder.file("CELL.000");
  ASSERT_EQ(S57_ExportChart(chart, path.c_str(), 0), 0);
  std::vector<std::uint32_t> features;
  for (const WrittenRecord& record : writtenRecords(path)) {
    if (record.kind == 100) features.push_back(record.id);
  }
  // Sorted because no order of a ring puts every slave before its master. Repeats survive the
  // sort, so a feature written twice would show as 1, 1, 3 and fail.
  std::sort(features.begin(), features.end());
  EXPECT_EQ(features, (std::vector<std::uint32_t>{1, 3, 4, 5, 6})) << "each once; the cartographic one without option 12";
  Tool_SetOption(4, catalogue);
  closeLoaded(chart);
}

TEST_F(S57RecordOrder, ChartsWithoutFeaturesOrDictionaries) {
  _chart_* chart = emptyChart("EMPTY.000");
  chart->featureTable = ch_CreateFeatureTable();
  ChDatasetParams* params = chart::model::newDatasetParams();
  params->edtn = Tool_HeapStrDup(Tool_ProcessHeap(), "1");
  params->comf = 10000000;
  chart->featureTable->datasetParams = params;
  ASSERT_EQ(Geod_InitNoProjection(0, 0, 10000000, 1, 10000000, 1, 50000, 1, "W84", chart->projection), 0);
  iso8211_test::TempFolder folder;
  const int catalogue = Tool_SetOption(4, 0);
  EXPECT_EQ(S57_ExportChart(chart, folder.file("EMPTY.000").c_str(), 0), -1) << "no dictionary to write with";
  // S57_ExportCell is told the dictionary version, 33, directly, so it works where S57_ExportChart
  // found no dictionary in the chart.
  ASSERT_EQ(S57_ExportCell(folder.file("EMPTY.000").c_str(), chart, 33, ISO8211_STREAM_FILE, nullptr), 0);
  EXPECT_EQ(writtenRecords(folder.file("EMPTY.000")), (std::vector<WrittenRecord>{{10, 0, false}, {20, 0, false}}));
  Tool_SetOption(4, catalogue);
  closeLoaded(chart);

  // One dictionary (33): 0 writes, 5 does not.
  _chart_* crafted = craftedChart(false);
  ASSERT_GE(ch_ChartDictionaryIndex(crafted->featureTable, 33), 0);
  // A last argument for which the chart has no dictionary gives 1, as against -1 for a chart with
  // no dictionary at all. Option 4 is back at its earlier value for these two exports.
  EXPECT_EQ(S57_ExportChart(crafted, folder.file("A.000").c_str(), 5), 1);
  EXPECT_EQ(S57_ExportChart(crafted, folder.file("B.000").c_str(), 0), 0);
  closeLoaded(crafted);
}

}  // namespace
