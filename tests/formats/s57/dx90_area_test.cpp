// DX90 areas, scales and coordinate factors from file names and from small
// character-coded data files written by the test.

#include "formats/s57/dx90_area.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/tool/tool_library.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57catalog/catalog_fixtures.h"

namespace {

using catalog_test::CatalogPtr;
using catalog_test::OptionScope;
using iso8211_test::Bytes;
using iso8211_test::FT;
using iso8211_test::TempFolder;
using iso8211_test::UT;
using formats::s57::GeoArea;

// Radians in one degree: the areas come back in radians, while the tables here are in degrees.
constexpr double kDegree = 0.017453292519943295;
constexpr int kOptionSingleCellScale = 8;

// One flat list, latitude before longitude. UT ends each number and FT the whole field, so a list
// of odd length can be written too, which the extent test needs.
Bytes coordinates(std::initializer_list<const char*> texts) {
  Bytes field;
  for (const char* text : texts) field += std::string(text) + UT;
  return field + FT;
}
// The first two letters of the name tell the kind of record: SE an edge, SN a node, SP a point.
iso8211_test::RecordFields spatial(const char* name, std::initializer_list<const char*> texts) {
  return {{"SPID", std::string(name) + FT}, {"SG2D", coordinates(texts)}};
}
// The 20-byte identification of a feature: name, FOCP, SOCP, FTYP, acronym.
iso8211_test::RecordFields feature(const char* name, const char* acronym, const char* attributes) {
  // The name must have 10 characters and the acronym 6: with the three letters of CNN and the
  // terminator that makes the 20 bytes.
  return {{"OBID", std::string(name) + "CNN" + acronym + FT}, {"ATTF", std::string(attributes) + UT + FT}};
}

void writeCell(const std::string& path, const std::vector<iso8211_test::RecordFields>& records) {
  catalog_test::writeFile(path, iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG, records));
}

TEST(S57Dx90Names, ScalesAndAreasOfFileNames) {
  struct Case {
    const char* name;
    std::int32_t scale;
    bool area;
    double south, west, size;  // degrees
  };
  // The letter picks the scale and the size of the square. The next three digits count quarter
  // degrees north from -90, the last four quarter degrees east from 0: in C1230800, 123 / 4 - 90 =
  // -59.25 and 800 / 4 = 200, which is -160. A digit that is no digit, or too few of them, costs
  // the area but not the scale.
  const Case cases[] = {
      {"C1230800.000", 300000, true, -59.25, -160.0, 1.0},
      {"/data/a0000000.ddf", 2250001, true, -90.0, 0.0, 8.0},
      {"B3600719.DDF", 2250000, true, 0.0, 179.75, 4.0},
      {"E2000100.DDF", 80000, true, -40.0, 25.0, 0.5},
      {"K2000100.DDF", 40000, true, -40.0, 25.0, 0.25},
      {"R2000100.DDF", 10000, true, -40.0, 25.0, 0.25},
      {"S2000100.DDF", 1, false, 0, 0, 0},  // no row for letters after R
      {"C12A0800.DDF", 300000, false, 0, 0, 0},
      {"C12.DDF", 300000, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S57_Dx90NameScale(c.name), c.scale);
    GeoArea area;
    ASSERT_EQ(S57_Dx90NameArea(c.name, &area), c.area ? 0 : 1);
    if (!c.area) continue;
    EXPECT_NEAR(area.south, c.south * kDegree, 1e-12);
    EXPECT_NEAR(area.west, c.west * kDegree, 1e-12);
    EXPECT_NEAR(area.north, (c.south + c.size) * kDegree, 1e-12);
    // The east side is not brought back below 180: B3600719 runs from 179.75 to 183.75.
    EXPECT_NEAR(area.east, (c.west + c.size) * kDegree, 1e-12);
  }
}

TEST(S57Dx90Names, AreaOfADataSetIsTheUnionOfItsEdgeFiles) {
  S57Catalog catalog;
  catalog.kind = S57CAT_KIND_DX90;
  // Only the two SE files with a readable name may count. C0000000.DDF would pull the south side
  // down to -90 if its FE code were let in, and NONAME.DDF gives no area.
  const char* entries[][2] = {{"SE_AA", "C1230800.DDF"}, {"SE_AB", "C1240801.DDF"}, {"FE_AA", "C0000000.DDF"},
                              {"SE_AC", "NONAME.DDF"}};
  for (const auto& [code, file] : entries) {
    S57Dx90Entry entry;
    entry.codes[0] = code;
    entry.file = file;
    catalog.dx90.push_back(entry);
  }
  GeoArea area;
  // The result is the number of files that gave an area. The first covers -59.25 to -58.25 north
  // and -160 to -159 east, the second -59 to -58 and -159.75 to -158.75; the union takes the
  // outermost sides.
  ASSERT_EQ(S57_Dx90Area(&catalog, &area), 2);
  EXPECT_NEAR(area.south, -59.25 * kDegree, 1e-12);
  EXPECT_NEAR(area.north, -58.0 * kDegree, 1e-12);
  EXPECT_NEAR(area.west, -160.0 * kDegree, 1e-12);
  EXPECT_NEAR(area.east, -158.75 * kDegree, 1e-12);
  // Without the two edge files the FE entry and the unreadable name are left, and the count is 0.
  catalog.dx90.erase(catalog.dx90.begin(), catalog.dx90.begin() + 2);
  EXPECT_EQ(S57_Dx90Area(&catalog, &area), 0);
}

class S57Dx90SingleCell : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Tool_InitLibrary(), 1); }
  void TearDown() override { Tool_ReleaseLibrary(); }

  // The file name matters as much as the records: the default one stands for scale 300000 and a
  // one-degree square at -59.25, -160.
  CatalogPtr singleCell(const std::vector<iso8211_test::RecordFields>& records, const char* name = "C1230800.000") {
    writeCell(m_folder.file(name), records);
    return CatalogPtr(S57Cat_ReadDx90(m_folder.file(name).c_str()));
  }

  TempFolder m_folder;
};

// Area and scale come from the file name here, not from the coordinates: the edge lies near 54
// north, 12 east, yet the area starts at -59.25, -160.
TEST_F(S57Dx90SingleCell, AreaScaleAndParameters) {
  CatalogPtr catalog = singleCell({spatial("SE_0000001", {"54.1", "12.1", "54.2", "12.2"})});
  ASSERT_TRUE(catalog);
  ASSERT_TRUE(S57Cat_IsSingleDx90(catalog.get()));
  GeoArea area;
  ASSERT_EQ(S57_Dx90Area(catalog.get(), &area), 1);
  EXPECT_NEAR(area.south, -59.25 * kDegree, 1e-12);
  EXPECT_NEAR(area.west, -160.0 * kDegree, 1e-12);
  ChDatasetParams* params = nullptr;
  // The call hands over a new ChDatasetParams, which the test has to free.
  ASSERT_EQ(S57_Dx90SingleCellParams(catalog.get(), &params), 0);
  ASSERT_TRUE(params);
  EXPECT_EQ(params->cscl, 300000u);
  chart::model::freeDatasetParams(params);
}

TEST_F(S57Dx90SingleCell, CoordinateFactorFromTheFirstEdges) {
  struct Case {
    const char* what;
    std::vector<iso8211_test::RecordFields> records;
    std::uint32_t comf;
  };
  // Eleven edges with one decimal give a factor of 10; if the twelfth, with four decimals, were
  // read as well, the factor would be 10000.
  std::vector<iso8211_test::RecordFields> twelveEdges;
  for (int i = 0; i < 11; ++i) twelveEdges.push_back(spatial("SE_0000001", {"54.1", "12.1"}));
  twelveEdges.push_back(spatial("SE_0000012", {"54.1234", "12.1"}));  // the twelfth is not counted
  // The factor is ten to the power of the most decimals found: 12.12345 has five, hence 100000.
  // With no decimals, or with more than six, it is 1000000.
  const Case cases[] = {
      {"the most decimals of either coordinate", {spatial("SE_0000001", {"54.123", "12.12345"})}, 100000},
      {"later edges count too",
       {spatial("SE_0000001", {"54.1", "12.1"}), spatial("SE_0000002", {"54.1234", "12"})}, 10000},
      {"nodes do not count", {spatial("SN_0000001", {"54.1234567", "12.1"}), spatial("SE_0000002", {"54.12", "12.1"})}, 100},
      {"no decimals", {spatial("SE_0000001", {"54", "12"})}, 1000000},
      {"more than six decimals", {spatial("SE_0000001", {"54.1234567", "12.1"})}, 1000000},
      {"eleven edges at most", twelveEdges, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogPtr catalog = singleCell(c.records);
    ASSERT_TRUE(catalog);
    ChDatasetParams params{};
    // The scale is preset so that the check after the call shows that, with the option off, only
    // the factor is written.
    params.cscl = 300000;
    OptionScope off(kOptionSingleCellScale, 0);
    S57_CellScaleAndFactor(catalog.get(), &params);
    EXPECT_EQ(params.comf, c.comf);
    EXPECT_EQ(params.cscl, 300000u);
  }
}

TEST_F(S57Dx90SingleCell, ScaleFromTheCompilationScaleFeatureWithTheOption) {
  // The buoy comes first and carries a CSCALE as well, so a search by attribute alone would give
  // 99. The class M_CSCL has to decide, and its 25000 is taken.
  const std::vector<iso8211_test::RecordFields> records = {
      spatial("SE_0000001", {"54.12", "12.12"}), feature("FE_0000001", "BOYLAT", "CSCALE99"),
      feature("FE_0000002", "M_CSCL", "CSCALE25000")};
  CatalogPtr catalog = singleCell(records);
  ASSERT_TRUE(catalog);
  ChDatasetParams params{};
  params.cscl = 300000;
  {
    OptionScope off(kOptionSingleCellScale, 0);
    S57_CellScaleAndFactor(catalog.get(), &params);
    EXPECT_EQ(params.cscl, 300000u);
    EXPECT_EQ(params.comf, 100u);
  }
  OptionScope on(kOptionSingleCellScale, 1);
  S57_CellScaleAndFactor(catalog.get(), &params);
  EXPECT_EQ(params.cscl, 25000u);
}

TEST_F(S57Dx90SingleCell, ExtentOfNodesAndEdges) {
  // The extent is taken from the coordinates, not from the file name. The node lies inside the box
  // of edge 2, so that edge alone sets the sides: 54 to 55 north, 12 to 13 east. If the lone 56.0
  // of the odd list counted, the north side would be 56.
  CatalogPtr catalog = singleCell({spatial("SN_0000001", {"54.5", "12.25"}), spatial("SE_0000002", {"54.0", "13.0", "55.0", "12.0"}),
                                   spatial("SP_0000003", {"80.0", "100.0"}),     // points do not count
                                   spatial("SE_0000004", {"54.0", "13.0", "56.0"}),  // odd count
                                   spatial("SE_0000005", {"95.0", "13.0"})});    // does not convert
  ASSERT_TRUE(catalog);
  GeoArea area;
  ASSERT_EQ(S57_Dx90Extent(catalog.get(), &area), 0);
  EXPECT_NEAR(area.south, 54.0 * kDegree, 1e-12);
  EXPECT_NEAR(area.north, 55.0 * kDegree, 1e-12);
  EXPECT_NEAR(area.west, 12.0 * kDegree, 1e-12);
  EXPECT_NEAR(area.east, 13.0 * kDegree, 1e-12);
  // With points only there is no extent, and the call returns 1. The other name keeps the first
  // cell's file from being overwritten while its catalogue is still held.
  CatalogPtr empty = singleCell({spatial("SP_0000001", {"1.0", "2.0"})}, "D0000000.000");
  ASSERT_TRUE(empty);
  EXPECT_EQ(S57_Dx90Extent(empty.get(), &area), 1);
}

}  // namespace
