// A single DX90 cell written by the test and opened through the S-57 loader
// with the data kind of DX90 data sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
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

// Builds small DX90 data sets in memory, writes them to a temporary folder and checks what
// S57_LoadCellFile makes of them. The helper functions compose records as lists of tag and bytes,
// the ISO 8211 writers turn these into files, and each test then opens a file into an empty chart
// with a message capture attached. The fixture must first load a version 2 dictionary and set the
// data kind option, because both are in place before a load begins. Results are read back from the
// chart's topology, feature table and projection, and from the captured messages, before the chart
// is closed.
constexpr int kOptionDataKind = 11;
// The tests write borders in degrees, while the projection's geoBounds are compared in radians.
constexpr double kRadiansOfDegree = 0.017453292519943295;

// Each value ends with a unit terminator and the whole field with a field terminator, so {"-59.0",
// "-159.5"} becomes "-59.0" UT "-159.5" UT FT. DX90 coordinates are text here, which is why their
// number of decimals matters to the tests.
Bytes valueTexts(std::initializer_list<const char*> values) {
  Bytes field;
  for (const char* value : values) field += std::string(value) + UT;
  return field + FT;
}
// Coordinates are given latitude first, and more than one pair may follow. A null sopt leaves the
// SOPT field out altogether, which is how a test gets an edge without node pointers. SG2D is
// written even then, so a record without coordinates has to be built by hand.
Record spatialRecord(const char* name, std::initializer_list<const char*> coordinates, const char* sopt = nullptr) {
  Record record = {{"SPID", std::string(name) + FT}};
  if (sopt) record.push_back({"SOPT", std::string(sopt) + FT});
  record.push_back({"SG2D", valueTexts(coordinates)});
  return record;
}
// OBID is one run of characters without separators: "FE_0000006" + "CNP" + "LNDMRK" gives 19. The
// three letters of codes are FOCP, SOCP and FTYP in that order. The attributes must already end
// with their field terminator, since they are stored as passed; empty attributes or null pointers
// leave the ATTF or OBPT field out.
Record featureRecord(const char* name, const char* codes, const char* acronym, const char* pointers,
                     const Bytes& attributes = Bytes()) {
  Record record = {{"OBID", std::string(name) + codes + acronym + FT}};
  if (!attributes.empty()) record.push_back({"ATTF", attributes});
  if (pointers) record.push_back({"OBPT", std::string(pointers) + FT});
  return record;
}

class S57Dx90Loading : public formats_test::S57Loading {
 protected:
  // The version 2 dictionary is made from the catalogue source by changing its version line, and
  // the literal 15 is the length of "int4 version 3;". If that text is not in the source, find
  // gives npos and replace throws, so the tests stop here instead of running with another version.
  // The value Tool_SetOption returns is kept for TearDown.
  void SetUp() override {
    S57Loading::SetUp();
    std::ifstream in(kwtest::s57CatalogueSource(), std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    source.replace(source.find("int4 version 3;"), 15, "int4 version 2;");
    writeDictionary(source, "S57_2Eng");
    ASSERT_TRUE(ch_LoadDictionary((s_folder / "S57_2Eng.dic").c_str()));
    m_previousKind = Tool_SetOption(kOptionDataKind, 2);
  }
  // The option is set through a free function and would outlast the fixture, so it is put back
  // before the base class cleans up.
  void TearDown() override {
    Tool_SetOption(kOptionDataKind, m_previousKind);
    S57Loading::TearDown();
  }
  int m_previousKind = 0;
  // GoogleTest makes a new fixture object for each test, so the files of one test do not meet
  // those of another.
  iso8211_test::TempFolder m_folder;
};

// The five live nodes are SN_0000001, SN_0000002, SP_0000005 and the two made for SE_0000004. Of
// the four feature records only FE_0000006 and FE10000007 remain. The rejected records do not make
// the load fail.
TEST_F(S57Dx90Loading, ASingleCellOpensWithItsNodesEdgesAndFeatures) {
  const std::vector<Record> records = {
      spatialRecord("SN_0000001", {"-59.0", "-159.5"}),
      spatialRecord("SN_0000002", {"-59.0", "-159.4"}),
      spatialRecord("SE_0000003", {"-59.123", "-159.12345"}, "SN_0000001BNSN_0000002EN"),
      spatialRecord("SE_0000004", {"-59.2", "-159.2", "-59.3", "-159.3"}),  // no SOPT: two nodes are made
      [] {
        // The ATTS field is added after the coordinates, with the six letters of the acronym
        // directly followed by the value: QUAPOS, then 4.
        Record point = spatialRecord("SP_0000005", {"-59.5", "-159.5"});
        point.push_back({"ATTS", Bytes("QUAPOS4") + UT + FT});
        return point;
      }(),
      spatialRecord("SX_0000009", {"-59.5", "-159.5"}),  // not a spatial record name
      featureRecord("FE_0000006", "CNP", "LNDMRK", "SP_0000005NN",
                    Bytes("OBJNAMTower") + UT + "DATSTA1993??" + UT + FT),
      featureRecord("FE10000007", "CNL", "COALNE", "SE_0000003FN"),
      featureRecord("FEX0000008", "CNP", "LNDMRK", "SP_0000005NN"),  // no group
      featureRecord("FE20000010", "CNP", "XXXXXX", "SP_0000005NN"),  // unknown acronym: dropped silently
  };
  const std::string path = m_folder.file("C1230800.000");
  catalog_test::writeFile(path, iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG, records));
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  // The load must succeed before anything is read, as the checks below go through the chart's
  // feature table and projection.
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  const ChFeatureTable* table = chart->featureTable;
  ASSERT_TRUE(table);
  EXPECT_EQ(table->flags & kChFormatTypeMask, 2u);
  // The longest fraction in SE_0000003 is that of -159.12345, and five decimals give a factor of
  // 10 to the power 5.
  EXPECT_EQ(table->datasetParams->comf, 100000u);  // five decimals in the first edge
  EXPECT_EQ(table->datasetParams->cscl, 300000u);  // the letter C
  // The bounds are ordered north, west, south, east. They come from the cell's name and not from
  // the coordinates: the point lies at latitude -59.5, south of the expected border of -59.25.
  EXPECT_NEAR(chart->projection->geoBounds[0], -58.25 * kRadiansOfDegree, 1e-12);
  EXPECT_NEAR(chart->projection->geoBounds[1], -160.0 * kRadiansOfDegree, 1e-12);
  EXPECT_NEAR(chart->projection->geoBounds[2], -59.25 * kRadiansOfDegree, 1e-12);
  EXPECT_NEAR(chart->projection->geoBounds[3], -159.0 * kRadiansOfDegree, 1e-12);

  EXPECT_EQ(chart->topology.tables->nodes.live, 5);
  EXPECT_EQ(chart->topology.tables->edges.live, 2);
  // Only SE_0000004 lacks SOPT, so one node is made for each of its two ends.
  EXPECT_EQ(S57_Dx90MadeNodes(), 2);
  // A context filled in by hand is enough for the lookups by name; the dx90 flag has them take the
  // ten characters of a DX90 name.
  formats::s57::CellContext names;
  names.topology = &chart->topology;
  names.dx90 = true;
  auto nodeNamed = [&names](const char* name) { return formats::s57::findNamedNode(names, reinterpret_cast<const std::uint8_t*>(name)); };
  auto edgeNamed = [&names](const char* name) { return formats::s57::findNamedEdge(names, reinterpret_cast<const std::uint8_t*>(name)); };
  // Index 0 means that no element has the name, so it has to be ruled out before the records array
  // is indexed.
  const std::int32_t edge = edgeNamed("SE_0000004");
  ASSERT_NE(edge, 0);
  const ChEdgeRecord& made = chart->topology.tables->edges.records[edge];
  char name[16];
  // A made node is named after its own index: index 3 would give "XX___00003", ten characters like
  // the names in the file. The buffer of 16 leaves room for the closing null.
  std::snprintf(name, sizeof name, "XX___%05u", static_cast<unsigned>(made.beginNode));
  EXPECT_EQ(nodeNamed(name), made.beginNode);
  const std::int32_t first = nodeNamed("SN_0000001");
  const std::int32_t withPointers = edgeNamed("SE_0000003");
  ASSERT_NE(withPointers, 0);
  EXPECT_EQ(chart->topology.tables->edges.records[withPointers].beginNode, first);

  // The count shows that both FEX0000008 and FE20000010 were left out.
  ASSERT_EQ(ch_FeatureCount(table), 2);
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  EXPECT_EQ(Dict_GetVersion(dictionary), 2);
  std::vector<int> groups;
  for (const ChFeature* f = ch_NextFeature(const_cast<ChFeatureTable*>(table), nullptr); f;
       f = ch_NextFeature(const_cast<ChFeatureTable*>(table), f)) {
    // The third character of the name carries the group: FE1 gives 1, and an underscore gives 255.
    groups.push_back(ch_GetFeatureTG(f));
    EXPECT_NE(ch_GetFeatureGeomKind(f), 0);  // the pointers made a geometry
  }
  // Sorting makes the comparison below independent of the order in the feature table.
  std::sort(groups.begin(), groups.end());
  // The ten characters of a DX90 feature name fill the identifier's fields in turn, cut as 2, 4, 2
  // and 2 bytes: "FE", "_000", "00" and "06" make up FE_0000006. Copying bytes keeps the
  // characters in order whatever the integer layout of the fields.
  ChFeatureId landmarkId{};
  std::memcpy(&landmarkId.agency, "FE", 2);
  std::memcpy(&landmarkId.number, "_000", 4);
  std::memcpy(&landmarkId.subdivision, "00", 2);
  std::memcpy(&landmarkId.extra, "06", 2);
  const ChFeature* landmark = ch_FindFeatureById(const_cast<ChFeatureTable*>(table), &landmarkId);
  ASSERT_TRUE(landmark);
  std::uint8_t type = 0;
  // The acronyms of the DX90 form name the attributes.
  EXPECT_TRUE(ch_GetFeatureAttr(landmark, static_cast<std::int16_t>(Dict_GetItemCode(Dict_FindAttrByAcronym("DATSTA", dictionary), dictionary)),
                                dictionary, &type, nullptr));
  EXPECT_TRUE(ch_GetFeatureAttr(landmark, static_cast<std::int16_t>(Dict_GetItemCode(Dict_FindAttrByAcronym("OBJNAM", dictionary), dictionary)),
                                dictionary, &type, nullptr));
  EXPECT_EQ(groups, (std::vector<int>{1, 255}));

  // These codes are searched for, not compared as a full list, so further messages do not fail the
  // test. Code 95 belongs to SX_0000009; RecordFindings below expects it for another unknown
  // record name.
  const std::vector<int> codes = capture.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 71), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 57), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 95), codes.end());
  const std::vector<std::string> lines = capture.texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2 connected nodes have been created (XX___...)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Data set comprises 1 cell file and no meta files"), lines.end());
  closeLoaded(chart);
}

// One entry of a DX90 catalogue record.
Bytes catalogueEntry(const std::string& firstCode, const std::string& file, const std::string& recd) {
  return "CDCAT00001" + firstCode + "00000" + firstCode + "00001" + "N" + "V01X01" + UT + file + UT + recd + "entry" + UT;
}

// A data set of a catalogue, a description and two cell files: the
// catalogue and description files are not read as cells, the area is the
// union of the edge files' areas, the scale comes from the description.
TEST_F(S57Dx90Loading, ADataSetOfSeveralFiles) {
  // C1230800.DDF is entered twice, once for its spatial records and once for its features, yet it
  // must be loaded once.
  const Bytes entries = catalogueEntry("CT_AA", "CTAA0001.DDF", "00001") + catalogueEntry("DS_AA", "dsaa0001.ddf", "00002") +
                        catalogueEntry("SE_AA", "C1230800.DDF", "00003") + catalogueEntry("FE_AA", "C1230800.DDF", "00004") +
                        catalogueEntry("SE_AB", "C1240800.DDF", "00005") + FT;
  catalog_test::writeCatalogFile(m_folder.file("CTAA0001.DDF"), {entries});
  const Bytes description = Bytes("2") + UT + "1" + UT + "SET" + UT + "1" + UT + "19950101" + UT + "19950101" + UT + FT;
  // The fourth value, 50000, is the scale expected in cscl. The single cell above, which has no
  // description, got 300000 from the letter C.
  const Bytes parameters = Bytes("002") + UT + "01" + UT + "02" + UT + "50000" + UT + "01" + UT + "01" + UT + FT;
  // Bytes(1, FT) makes a string of one terminator, because adding the plain character to a literal
  // would move a pointer instead of appending. The DH record supplies the "ENC" and "2.0" expected
  // in psdn and pred.
  catalog_test::writeFile(m_folder.file("dsaa0001.ddf"),
                          iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG,
                                                          {{{"DSID", "DS_0000001" + Bytes(1, FT)}, {"DSPR", description}},
                                                           {{"DSID", "DP_0000002" + Bytes(1, FT)}, {"DSPR", parameters}},
                                                           {{"DSID", "DH_0000003" + Bytes(1, FT)},
                                                            {"DSPR", Bytes("ENC") + UT + "2.0" + UT + FT}}}));
  // The edge has no SOPT, so two nodes are made for it. Its two decimals give the comf of 100
  // checked below.
  catalog_test::writeFile(m_folder.file("C1230800.DDF"),
                          iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG,
                                                          {spatialRecord("SN_0000001", {"-59.0", "-159.5"}),
                                                           spatialRecord("SE_0000002", {"-59.12", "-159.12", "-59.3", "-159.3"}),
                                                           featureRecord("FE_0000003", "CNL", "COALNE", "SE_0000002FN")}));
  catalog_test::writeFile(m_folder.file("C1240800.DDF"),
                          iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG,
                                                          {spatialRecord("SN_0000011", {"-58.0", "-159.5"})}));
  const std::string path = m_folder.file("CTAA0001.DDF");
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  // The path opened is that of the catalogue; the loader finds the other files through its
  // entries.
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  const ChFeatureTable* table = chart->featureTable;
  ASSERT_TRUE(table);
  EXPECT_EQ(table->datasetParams->cscl, 50000u);
  EXPECT_EQ(table->datasetParams->hdat, 2);
  EXPECT_STREQ(table->datasetParams->psdn, "ENC");
  EXPECT_STREQ(table->datasetParams->pred, "2.0");
  EXPECT_EQ(table->datasetParams->comf, 100u);
  EXPECT_NEAR(chart->projection->geoBounds[0], -58.0 * kRadiansOfDegree, 1e-12);  // north of the second file
  EXPECT_NEAR(chart->projection->geoBounds[2], -59.25 * kRadiansOfDegree, 1e-12);  // south of the first
  EXPECT_EQ(chart->topology.tables->nodes.live, 4);  // two nodes of the files, two made for the edge
  EXPECT_EQ(ch_FeatureCount(table), 1);
  const std::vector<std::string> lines = capture.texts();
  // The comparison covers number and order: a second load of C1230800.DDF would add a line and
  // fail it.
  const std::vector<std::string> cells = {"Loading the cell C1230800.DDF in S57/2 (DX90) format...",
                                          "Loading the cell C1240800.DDF in S57/2 (DX90) format..."};
  std::vector<std::string> loaded;
  for (const std::string& line : lines) {
    if (line.rfind("Loading the cell", 0) == 0) loaded.push_back(line);
  }
  EXPECT_EQ(loaded, cells);
  closeLoaded(chart);
}

// Names of description records: a third character other than "_" is
// reported, a name not beginning "D" or without digits fails the load.
TEST_F(S57Dx90Loading, DescriptionRecordNames) {
  // The codes are the complete list of messages, so an empty list also demands silence from a load
  // that fails.
  struct Case {
    const char* name;
    int result;
    std::vector<int> codes;
  };
  // Only the third character may vary without stopping the load. The last name fails because a
  // letter stands among its digits.
  const Case cases[] = {
      {"DP_0000001", 0, {}},
      {"DPX0000001", 0, {76}},
      {"XP_0000001", 1, {}},
      {"DP_00A0001", 1, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the description file of one case away from the next, since
    // DSAA0001.DDF and C1230800.DDF are written anew under the same names.
    iso8211_test::TempFolder folder;
    const std::string ct = "CTAA000" + std::to_string(++n) + ".DDF";
    catalog_test::writeCatalogFile(folder.file(ct), {catalogueEntry("DS_AA", "DSAA0001.DDF", "00001") +
                                                     catalogueEntry("SE_AA", "C1230800.DDF", "00002") + FT});
    const Bytes parameters = Bytes("002") + UT + "01" + UT + "02" + UT + "50000" + UT + FT;
    catalog_test::writeFile(folder.file("DSAA0001.DDF"),
                            iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG,
                                                            {{{"DSID", std::string(c.name) + FT}, {"DSPR", parameters}}}));
    catalog_test::writeFile(folder.file("C1230800.DDF"),
                            iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG, {spatialRecord("SN_0000001", {"-59.0", "-159.5"})}));
    const std::string path = folder.file(ct);
    _chart_* chart = emptyChart(path);
    formats_test::MessageCapture capture;
    // EXPECT is used instead of ASSERT so that the messages are still compared and the chart is
    // still closed when a result differs.
    EXPECT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), c.result);
    EXPECT_EQ(capture.codes(), c.codes);
    closeLoaded(chart);
  }
}

// One record after two nodes and an edge between them; the messages it gives.
TEST_F(S57Dx90Loading, RecordFindings) {
  struct Case {
    const char* what;
    Record record;
    int code;  // 0: none
  };
  // The helper would put SOPT before SG2D; here it is appended after the coordinates.
  const Record nodeWithPointers = [] {
    Record r = spatialRecord("SN_0000009", {"-59.1", "-159.1"});
    r.push_back({"SOPT", "SN_0000001BNSN_0000002EN" + Bytes(1, FT)});
    return r;
  }();
  // A depth needs the SG3D field, which the helper does not write. The third value, 12.5x, begins
  // as a number but has a letter left over.
  const Record deepPoints = {{"SPID", "SP_0000009" + Bytes(1, FT)}, {"SG3D", valueTexts({"-59.1", "-159.1", "12.5x"})}};
  // Each faulty record departs from a valid one in a single point, so that one code answers it. A
  // node pointer takes 12 characters, a ten character name and two letters, so two take 24 and the
  // wrong length case has 23. The short identification has 18 characters instead of 19.
  const Case cases[] = {
      {"a record name of no DX90 record kind", spatialRecord("SQ_0000009", {"-59.1", "-159.1"}), 95},
      {"node pointers of a node", nodeWithPointers, 63},
      {"node pointers of the wrong length", spatialRecord("SE_0000009", {"-59.1", "-159.1"}, "SN_0000001BNSN_0000002E"), 68},
      {"a begin pointer that is not a node", spatialRecord("SE_0000009", {"-59.1", "-159.1"}, "SE_0000001BNSN_0000002EN"), 69},
      {"two begin pointers", spatialRecord("SE_0000009", {"-59.1", "-159.1"}, "SN_0000001BNSN_0000002BN"), 68},
      {"a missing first node", spatialRecord("SE_0000009", {"-59.1", "-159.1"}, "SN_0000077BNSN_0000002EN"), 56},
      {"a missing second node", spatialRecord("SE_0000009", {"-59.1", "-159.1"}, "SN_0000001BNSN_0000077EN"), 56},
      {"an odd number of values", spatialRecord("SN_0000009", {"-59.1", "-159.1", "-59.2"}), 65},
      {"a latitude beyond 90", spatialRecord("SN_0000009", {"-91.0", "-159.1"}), 66},
      {"a depth that is not a number", deepPoints, 67},
      {"no coordinates and no pointers", {{"SPID", "SN_0000009" + Bytes(1, FT)}}, 64},
      {"a bad FOCP", featureRecord("FE_0000009", "QNP", "LNDMRK", "SN_0000001NN"), 50},
      {"a bad SOCP", featureRecord("FE_0000009", "CQP", "LNDMRK", "SN_0000001NN"), 51},
      {"a bad FTYP", featureRecord("FE_0000009", "CNQ", "LNDMRK", "SN_0000001NN"), 52},
      {"FTYP N with FOCP S", featureRecord("FE_0000009", "SNN", "LNDMRK", "SN_0000001NN"), 53},
      {"a short identification", {{"OBID", "FE_0000009CNPLNDMR" + Bytes(1, FT)}}, 54},
      {"no OBPT", featureRecord("FE_0000009", "CNP", "LNDMRK", nullptr), 94},
      {"an unknown attribute acronym", featureRecord("FE_0000009", "CNP", "LNDMRK", "SN_0000001NN", Bytes("XXXXXX1") + UT + FT), 58},
      {"a spatial attribute other than HORDAT and QUAPOS",
       [] {
         Record r = spatialRecord("SN_0000009", {"-59.1", "-159.1"});
         r.push_back({"ATTS", Bytes("POSACC1") + UT + FT});
         return r;
       }(),
       86},
      {"a node as it should be", spatialRecord("SN_0000009", {"-59.1", "-159.1"}), 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first three records are valid and give no message, as the last case shows, so the code
    // found belongs to the fourth. They also supply the nodes the cases point to.
    const std::vector<Record> records = {spatialRecord("SN_0000001", {"-59.0", "-159.5"}),
                                         spatialRecord("SN_0000002", {"-59.0", "-159.4"}),
                                         spatialRecord("SE_0000003", {"-59.12", "-159.12"}, "SN_0000001BNSN_0000002EN"),
                                         c.record};
    // Numbering from 10 keeps two digits, so the names run C1230810, C1230811 and on, with the
    // eight characters of a cell name.
    const std::string path = m_folder.file("C12308" + std::to_string(10 + n++) + ".000");
    catalog_test::writeFile(path, iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG, records));
    _chart_* chart = emptyChart(path);
    formats_test::MessageCapture capture;
    // Each of these findings is only reported; the load itself still returns 0.
    ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
    std::vector<int> codes = capture.codes();
    EXPECT_EQ(codes, c.code ? std::vector<int>{c.code} : std::vector<int>{});
    closeLoaded(chart);
  }
}

}  // namespace
