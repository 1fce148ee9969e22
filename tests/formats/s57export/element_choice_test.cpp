// Which elements a base cell carries: those its written features point to,
// directly or through lines, and the nodes of written edges. Cartographic
// features are written only with option 12, and their elements with them.

#include <gtest/gtest.h>

#include <map>

#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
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

// One small chart, built by feeding crafted records to the S-57 reader, is exported twice, with
// option 12 off and then on. vectorRecords counts the vector records of each written file by kind,
// and the counts are held against what the features of that run need. The second export uses the
// chart the first one left, so it also shows that leaving elements out of a file does not remove
// them from the chart.
constexpr int kOptionCartographic = 12;
constexpr int kOptionCatalogueFile = 4;

// Record names of the written cell's vector records by RCNM.
std::map<int, int> vectorRecords(const std::string& path) {
  // A file that does not open gives an empty map, which matches neither expected case.
  std::map<int, int> counts;
  iso8211_test::FilePtr file(Iso8211_OpenFile(path.c_str()));
  if (!file) return counts;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file.get(), &record)) {
    // VRID's first byte is RCNM: 110 for an isolated node, 120 for a connected node, 130 for an
    // edge. Records without VRID, the descriptions and features, are passed over.
    if (const Iso8211DirEntry* field = Iso8211_FindField("VRID", &record)) ++counts[record.fieldBytes(*field)[0]];
  }
  return counts;
}

TEST_F(S57Loading, ElementsOfUnwrittenCartographicFeaturesAreLeftOut) {
  _chart_* chart = emptyChart("CELL.000");
  chart->featureTable = ch_CreateFeatureTable();
  ChDatasetParams* params = chart::model::newDatasetParams();
  params->edtn = Tool_HeapStrDup(Tool_ProcessHeap(), "1");
  params->comf = 10000000;
  chart->featureTable->datasetParams = params;
  ASSERT_EQ(Geod_InitNoProjection(0, 0, 10000000, 1, 10000000, 1, 50000, 1, "W84", chart->projection), 0);
  const DictHandle* s57 = nullptr;
  for (int i = 0; DictHandle* d = ch_DictionaryAt(i); ++i) {
    if (Dict_GetVersion(d) == 33) s57 = d;
  }
  ASSERT_TRUE(s57);

  std::vector<formats::s57::PendingLink> links;
  formats::s57::CellContext cell;
  cell.chart = chart;
  cell.topology = &chart->topology;
  cell.dictionary = s57;
  cell.fileName = "CELL.000";
  cell.pendingLinks = &links;
  // The edge runs between connected nodes 3 and 4 and has no vertices of its own, so writing it
  // requires both nodes.
  const Bytes edge = nodePointer(120, 3, 1) + nodePointer(120, 4, 2) + FT;
  // Each feature has elements of its own: the landmark node 1, $CSYMB node 2, $LINES edge 5 and
  // through it nodes 3 and 4. Nothing is shared, so the counts show whose elements were written.
  const std::vector<iso8211_test::RecordFields> records = {
      {{"VRID", vrid(110, 1)}, {"SG2D", point(0, 0) + FT}},
      {{"VRID", vrid(110, 2)}, {"SG2D", point(10, 0) + FT}},
      {{"VRID", vrid(120, 3)}, {"SG2D", point(20, 0) + FT}},
      {{"VRID", vrid(120, 4)}, {"SG2D", point(30, 0) + FT}},
      {{"VRID", vrid(130, 5)}, {"VRPT", edge}},
      {{"FRID", classFrid(1, 1, "LNDMRK", s57)}, {"FOID", le(550, 2) + le(1, 4) + le(1, 2) + FT},
       {"FSPT", spatialPointer(110, 1, 255, 255, 255) + FT}},
      {{"FRID", classFrid(2, 1, "$CSYMB", s57)}, {"FOID", le(550, 2) + le(2, 4) + le(1, 2) + FT},
       {"FSPT", spatialPointer(110, 2, 255, 255, 255) + FT}},
      {{"FRID", classFrid(3, 2, "$LINES", s57)}, {"FOID", le(550, 2) + le(3, 4) + le(1, 2) + FT},
       {"FSPT", spatialPointer(130, 5, 1, 255, 255) + FT}},
  };
  s57_fields::readCraftedCell(cell, records);
  // All three were read, so anything absent from a written file was left out by the export.
  ASSERT_EQ(ch_FeatureCount(chart->featureTable), 3);

  iso8211_test::TempFolder folder;
  const int catalogue = Tool_SetOption(kOptionCatalogueFile, 0);
  struct Case {
    int option;
    std::map<int, int> records;
  };
  const Case cases[] = {
      {0, {{110, 1}}},                        // only the landmark's node
      {1, {{110, 2}, {120, 2}, {130, 1}}},    // everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const int previous = Tool_SetOption(kOptionCartographic, c.option);
    const std::string path = folder.file("CELL" + std::to_string(c.option) + ".000");
    // Not an ASSERT, so a failed export still reaches the call that restores the option.
    EXPECT_EQ(S57_ExportChart(chart, path.c_str(), 0), 0);
    EXPECT_EQ(vectorRecords(path), c.records);
    EXPECT_FALSE(std::filesystem::exists(folder.file("CATALOG.031")));  // option 4 off
    Tool_SetOption(kOptionCartographic, previous);
  }
  Tool_SetOption(kOptionCatalogueFile, catalogue);
  closeLoaded(chart);
}

}  // namespace
