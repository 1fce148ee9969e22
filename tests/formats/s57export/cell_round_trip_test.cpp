// The NOAA cell with its four updates applied, written as a cell and read
// again: every feature comes back with its class, identifier, attribute
// values and the vertices of its geometry, and GDAL reads the written cell
// with the classes of the source with its updates.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "formats/opener/update_loading.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57export/cell_writer.h"
#include "tests/common/program_run.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/formats/s57export/ogr_summary.h"

namespace {

using formats_test::S57Loading;

using kwtest::commandOutput;
using s57export_test::layerCounts;

// The stored bytes of each attribute of a feature, by code.
std::map<int, std::string> attributesByCode(const ChFeature* feature) {
  std::map<int, std::string> out;
  const std::uint8_t* cursor = ch_FirstRecordAttrValue(feature);
  for (int i = 0; i < ch_GetFeatureAttrCount(feature) && cursor; ++i) {
    std::int16_t code = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint8_t type = 0;
    cursor = ch_ReadAttrValue(cursor, &code, &data, &length, &type);
    out[static_cast<std::uint16_t>(code)] = data ? std::string(reinterpret_cast<const char*>(data), length) : "";
  }
  return out;
}

std::int32_t lineVertices(const ChElementTables& tables, std::int32_t line) {
  const ChLineRecord& record = tables.lines.records[line];
  std::int32_t count = 0;
  for (std::int32_t r = 0; r < record.refCount; ++r) count += tables.edges.records[chRefIndex(record.refs[r])].vertexCount;
  return count;
}

// The vertices of a feature's geometry: its node, its point set, or the
// edges of its line or of its area's rings.
std::int32_t geometryVertices(const _chart_* chart, ChFeature* feature) {
  const ChElementRef* ref = ch_GetFeatureGeomRef(feature);
  if (!ref || ch_GetFeatureGeomKind(feature) == 0) return 0;
  const ChElementTables& tables = *chart->topology.tables;
  const std::uint32_t kind = chRefBits(*ref);
  const std::int32_t index = chRefIndex(*ref);
  if (kind & kChKindNode) return 1;
  if (kind & kChKindEdge) return tables.edges.records[index].vertexCount;
  if (kind & kChKindLine) return lineVertices(tables, index);
  std::int32_t count = 0;
  const ChAreaRecord& area = tables.areas.records[index];
  for (std::int32_t r = 0; r < area.refCount; ++r) {
    const ChElementRef ring = area.refs[r];
    count += chRefBits(ring) & kChKindEdge ? tables.edges.records[chRefIndex(ring)].vertexCount
                                           : lineVertices(tables, chRefIndex(ring));
  }
  return count;
}

TEST_F(S57Loading, TheUpdatedCellWritesAndReadsBackWhole) {
  iso8211_test::TempFolder source;
  noaa_test::copyCell(source);
  _chart_* chart = emptyChart(source.file("US5WA22M.000"));
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.file("US5WA22M.000").c_str(), &chart, &capture), 0);
  ASSERT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);

  iso8211_test::TempFolder target;
  const std::string written = target.file("US5WA22M.000");
  ASSERT_EQ(S57_ExportChart(chart, written.c_str(), 0), 0);
  _chart_* again = emptyChart(written);
  capture.clear();
  ASSERT_EQ(S57_LoadCellFile(written.c_str(), &again, &capture), 0);

  ChFeatureTable* first = chart->featureTable;
  ChFeatureTable* second = again->featureTable;
  EXPECT_EQ(ch_FeatureCount(second), ch_FeatureCount(first));
  int compared = 0;
  for (ChFeature* f = ch_NextFeature(first, nullptr); f; f = ch_NextFeature(first, f)) {
    const ChFeatureId* id = ch_GetFeatureId(first, ch_FeatureRow(first, f));
    ASSERT_TRUE(id);
    ChFeature* g = ch_FindFeatureById(second, id);
    ASSERT_TRUE(g) << id->number << "/" << id->subdivision;
    SCOPED_TRACE(std::to_string(id->number) + "/" + std::to_string(id->subdivision));
    EXPECT_EQ(ch_GetFeatureCode(g), ch_GetFeatureCode(f));
    EXPECT_EQ(attributesByCode(g), attributesByCode(f));
    EXPECT_EQ(geometryVertices(again, g), geometryVertices(chart, f));
    ++compared;
  }
  EXPECT_GT(compared, 4000);
  closeLoaded(again);
  closeLoaded(chart);

  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  std::map<std::string, int> counts =
      layerCounts(commandOutput("OGR_S57_OPTIONS=LNAM_REFS=ON ogrinfo -ro -so -al '" + written + "' 2>/dev/null"));
  counts.erase("DSID");
  EXPECT_EQ(counts, noaa_test::classCounts("applied_counts.txt"));
  // The description keeps the product edition it was read with.
  const std::string dsid = commandOutput("ogrinfo -ro -al '" + written + "' DSID 2>/dev/null");
  EXPECT_NE(dsid.find("DSID_PRED (String) = 2.0"), std::string::npos) << dsid;
}

}  // namespace
