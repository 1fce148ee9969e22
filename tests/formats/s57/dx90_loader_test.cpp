// A single DX90 cell written by the test and opened through the S-57 loader
// with the data kind of DX90 data sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57/dx90_records.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/options.h"
#include "formats/s57/cell_context.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/formats/s57catalog/catalog_fixtures.h"

namespace {

using iso8211_test::Bytes;
using iso8211_test::FT;
using iso8211_test::UT;
using Record = iso8211_test::RecordFields;

constexpr int kOptionDataKind = 11;
constexpr double kRadiansOfDegree = 0.017453292519943295;

Bytes valueTexts(std::initializer_list<const char*> values) {
  Bytes field;
  for (const char* value : values) field += std::string(value) + UT;
  return field + FT;
}
Record spatialRecord(const char* name, std::initializer_list<const char*> coordinates, const char* sopt = nullptr) {
  Record record = {{"SPID", std::string(name) + FT}};
  if (sopt) record.push_back({"SOPT", std::string(sopt) + FT});
  record.push_back({"SG2D", valueTexts(coordinates)});
  return record;
}
Record featureRecord(const char* name, const char* codes, const char* acronym, const char* pointers) {
  return {{"OBID", std::string(name) + codes + acronym + FT}, {"OBPT", std::string(pointers) + FT}};
}

class S57Dx90Loading : public formats_test::S57Loading {
 protected:
  void SetUp() override {
    S57Loading::SetUp();
    std::ifstream in(kwtest::testDataDir() / "dictionary" / "S57_3Eng.shm", std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    source.replace(source.find("int4 version 3;"), 15, "int4 version 2;");
    writeDictionary(source, "S57_2Eng");
    ASSERT_TRUE(ch_LoadDictionary((s_folder / "S57_2Eng.dic").c_str()));
    m_previousKind = Tool_SetOption(kOptionDataKind, 2);
  }
  void TearDown() override {
    Tool_SetOption(kOptionDataKind, m_previousKind);
    S57Loading::TearDown();
  }
  int m_previousKind = 0;
  iso8211_test::TempFolder m_folder;
};

TEST_F(S57Dx90Loading, ASingleCellOpensWithItsNodesEdgesAndFeatures) {
  const std::vector<Record> records = {
      spatialRecord("SN_0000001", {"-59.0", "-159.5"}),
      spatialRecord("SN_0000002", {"-59.0", "-159.4"}),
      spatialRecord("SE_0000003", {"-59.123", "-159.12345"}, "SN_0000001BNSN_0000002EN"),
      spatialRecord("SE_0000004", {"-59.2", "-159.2", "-59.3", "-159.3"}),  // no SOPT: two nodes are made
      spatialRecord("SP_0000005", {"-59.5", "-159.5"}),
      spatialRecord("SX_0000009", {"-59.5", "-159.5"}),  // not a spatial record name
      featureRecord("FE_0000006", "CNP", "LNDMRK", "SP_0000005NN"),
      featureRecord("FE10000007", "CNL", "COALNE", "SE_0000003FN"),
      featureRecord("FEX0000008", "CNP", "LNDMRK", "SP_0000005NN"),  // no group
      featureRecord("FE20000010", "CNP", "XXXXXX", "SP_0000005NN"),  // unknown acronym: dropped silently
  };
  const std::string path = m_folder.file("C1230800.000");
  catalog_test::writeFile(path, iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG, records));
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  const ChFeatureTable* table = chart->featureTable;
  ASSERT_TRUE(table);
  EXPECT_EQ(table->flags & kChFormatTypeMask, 2u);
  EXPECT_EQ(table->datasetParams->comf, 100000u);  // five decimals in the first edge
  EXPECT_EQ(table->datasetParams->cscl, 300000u);  // the letter C
  EXPECT_NEAR(chart->projection->geoBounds[0], -58.25 * kRadiansOfDegree, 1e-12);
  EXPECT_NEAR(chart->projection->geoBounds[1], -160.0 * kRadiansOfDegree, 1e-12);
  EXPECT_NEAR(chart->projection->geoBounds[2], -59.25 * kRadiansOfDegree, 1e-12);
  EXPECT_NEAR(chart->projection->geoBounds[3], -159.0 * kRadiansOfDegree, 1e-12);

  EXPECT_EQ(chart->topology.tables->nodes.live, 5);
  EXPECT_EQ(chart->topology.tables->edges.live, 2);
  EXPECT_EQ(S57_Dx90MadeNodes(), 2);
  formats::s57::CellContext names;
  names.topology = &chart->topology;
  names.dx90 = true;
  auto nodeNamed = [&names](const char* name) { return formats::s57::findNamedNode(names, reinterpret_cast<const std::uint8_t*>(name)); };
  auto edgeNamed = [&names](const char* name) { return formats::s57::findNamedEdge(names, reinterpret_cast<const std::uint8_t*>(name)); };
  const std::int32_t edge = edgeNamed("SE_0000004");
  ASSERT_NE(edge, 0);
  const ChEdgeRecord& made = chart->topology.tables->edges.records[edge];
  char name[16];
  std::snprintf(name, sizeof name, "XX___%05u", static_cast<unsigned>(made.beginNode));
  EXPECT_EQ(nodeNamed(name), made.beginNode);
  const std::int32_t first = nodeNamed("SN_0000001");
  const std::int32_t withPointers = edgeNamed("SE_0000003");
  ASSERT_NE(withPointers, 0);
  EXPECT_EQ(chart->topology.tables->edges.records[withPointers].beginNode, first);

  ASSERT_EQ(ch_FeatureCount(table), 2);
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  EXPECT_EQ(Dict_GetVersion(dictionary), 2);
  std::vector<int> groups;
  for (const ChFeature* f = ch_NextFeature(const_cast<ChFeatureTable*>(table), nullptr); f;
       f = ch_NextFeature(const_cast<ChFeatureTable*>(table), f)) {
    groups.push_back(ch_GetFeatureTG(f));
    EXPECT_NE(ch_GetFeatureGeomKind(f), 0);  // the pointers made a geometry
  }
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<int>{1, 255}));

  const std::vector<int> codes = capture.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 71), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 57), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 95), codes.end());
  const std::vector<std::string> lines = capture.texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2 connected nodes have been created (XX___...)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Data set comprises 1 cell file and no meta files"), lines.end());
  closeLoaded(chart);
}

}  // namespace
