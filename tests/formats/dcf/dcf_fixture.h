/*
 * Set-up runs in two layers. Once per suite the dictionary source is compiled and written to a
 * folder of this process, and the program folder is pointed there; before each test the libraries
 * are started and the dictionary is loaded from that folder. A sample chart is then built
 * bottom-up: topology first, because features refer to its elements, then the feature table,
 * links, identifiers and parameters. The folder is shared by the tests of a suite, while the
 * dictionary handle belongs to one test. A chart from here is closed through the helper that frees
 * its table and topology first.
 */
#pragma once
// A started chart-opening library, the S-57 dictionary compiled into a
// temporary program folder (DCF files name their dictionaries by title and
// readers load them from there), and a sample chart of every element kind
// and attribute type.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"

namespace dcf_test {

class DcfTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running at the same time apart, so that one
    // removing its folder does not take another's dictionary.
    s_folder = std::filesystem::temp_directory_path() / ("formats_dcf_" + std::to_string(::getpid()));
    std::filesystem::create_directories(s_folder);
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileFile((kwtest::s57CatalogueSource()).c_str(), error);
    // A null tree means the compile failed, and the reason is then in the error buffer, which
    // starts empty.
    ASSERT_TRUE(tree) << error;
    // The target folder has to be set before the write, since the dictionary file is created from
    // the tree and SetUp later opens S57_3Eng.dic in this same folder.
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", s_folder.c_str());
    ASSERT_EQ(Dict_WriteDic(tree), 0);
    Dict_FreeTree(tree);
    platform::win::setProgramFolderForTesting(s_folder);
  }
  static void TearDownTestSuite() {
    // The override is cleared before the folder goes, so the program folder never names a deleted
    // path.
    platform::win::setProgramFolderForTesting({});
    std::filesystem::remove_all(s_folder);
  }
  // A failed assertion here makes the framework skip the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    m_dictionary = ch_LoadDictionary((s_folder / "S57_3Eng.dic").c_str());
    ASSERT_TRUE(m_dictionary);
  }
  // Shuts down in the reverse order of SetUp: the loader first, then the tool library.
  void TearDown() override {
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // Gives a path in the suite's folder. The file stays until the suite ends, so two tests using
  // one name meet the same file.
  std::string file(const std::string& name) const { return (s_folder / name).string(); }

  // Stores the attribute of the acronym, parsed from its text form.
  void setAttr(ChFeature* feature, ChFeatureTable* table, const char* acronym, const char* text) {
    // The lookup gives an index into the dictionary, negative when the acronym is unknown. It is
    // not the attribute code stored in a feature; Dict_GetItemCode below turns one into the other.
    const std::int16_t item = Dict_FindAttrByAcronym(acronym, m_dictionary);
    ASSERT_GE(item, 0) << acronym;
    std::uint8_t value[512] = {};
    ASSERT_EQ(Dict_ParseValue(text, item, m_dictionary, value, sizeof value), 0) << acronym << " " << text;
    ASSERT_EQ(ch_EditSetAttr(feature, static_cast<std::int16_t>(Dict_GetItemCode(item, m_dictionary)), value,
                             m_dictionary, table, kChSetReplace),
              0)
        << acronym;
  }

  // Creates a feature in the chart's table, which must already be set. A geometry of 0 means none,
  // as for the C_AGGR collection. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  ChFeature* addFeature(_chart_* chart, const char* acronym, ChElementRef geometry) {
    const std::int16_t item = Dict_FindObjectByAcronym(acronym, m_dictionary);
    EXPECT_GE(item, 0) << acronym;
    ChFeature* feature = ch_CreateFeature(Dict_GetItemCode(item, m_dictionary), chart->featureTable, m_dictionary);
    EXPECT_TRUE(feature);
    if (feature && geometry) {
      EXPECT_EQ(ch_SetFeatureGeometry(feature, 1, &geometry, chart), 0);
    }
    return feature;
  }

  // A registered chart with nodes, edges, a line, an area, a 3D point set and
  // features of several classes with attributes, links, identifiers, record
  // ids and a parameter record with all ten texts.
  _chart_* sampleChart(const std::string& name) {
    _chart_* chart = Load_OpenChart(name.c_str(), nullptr, 0, nullptr);
    EXPECT_TRUE(chart);
    ChTopology* t = &chart->topology;
    EXPECT_EQ(ch_InitEmptyTopology(t, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
    std::int32_t n[4] = {};
    // Corners of a square in ring order, so that edge i can run from corner i to corner (i + 1) %
    // 4 and the last edge closes the ring at corner 0.
    const _xy_ corners[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ch_CreateConnectedNode(t, &n[i], corners[i]), 0);
    std::int32_t e[4] = {};
    for (int i = 0; i < 4; ++i) {
      // One vertex in the middle of each edge, moved 7 in x. Edge 0 gets (507, 0), still on the
      // straight line; edge 1 gets (1007, 500), which bends it.
      const _xy_ middle{(corners[i].x + corners[(i + 1) % 4].x) / 2 + 7, (corners[i].y + corners[(i + 1) % 4].y) / 2};
      EXPECT_EQ(ch_CreateEdge(t, &e[i], n[i], n[(i + 1) % 4], 1, &middle, nullptr), 0);
    }
    std::int32_t isolated = 0;
    EXPECT_EQ(ch_CreateNode(t, &isolated, _xy_{500, 500}), 0);
    const _xy_ soundings[3] = {{100, 100}, {200, 150}, {300, 120}};
    // One depth for each sounding position; the negative one checks that the sign survives.
    const std::int32_t depths[3] = {1250, -30, 990};
    std::int32_t points = 0;
    EXPECT_EQ(ch_CreateEdge3D(t, &points, 3, soundings, depths), 0);
    ChElementRef ring[4];
    for (int i = 0; i < 4; ++i) ring[i] = chMakeRef(e[i], 0);
    std::int32_t line = 0;
    // The first two edges form an open line; the same array with four edges forms the closed one,
    // which has to exist before the area can name it as its ring.
    EXPECT_EQ(ch_CreateLine(t, &line, 2, ring), 0);
    std::int32_t closed = 0;
    EXPECT_EQ(ch_CreateLine(t, &closed, 4, ring), 0);
    const ChElementRef ringRef = chMakeRef(closed, kChKindLine);
    std::int32_t area = 0;
    EXPECT_EQ(ch_CreateArea(t, &area, 1, &ringRef), 0);

    chart->featureTable = ch_CreateFeatureTable();
    ChFeatureTable* table = chart->featureTable;
    // The title is a field of fixed size, so it is filled by byte count and not as a terminated
    // string.
    std::memcpy(table->title, "Feature Base", kChTableTitleSize);
    table->titleGiven = 1;
    ChFeature* depth = addFeature(chart, "DEPARE", chMakeRef(area, kChKindArea));
    setAttr(depth, table, "DRVAL1", "5.5");
    setAttr(depth, table, "DRVAL2", "10");
    ChFeature* coast = addFeature(chart, "COALNE", chMakeRef(line, kChKindLine));
    setAttr(coast, table, "CATCOA", "6");
    setAttr(coast, table, "OBJNAM", "North shore");
    ChFeature* light = addFeature(chart, "LIGHTS", chMakeRef(isolated, kChKindNode));
    setAttr(light, table, "COLOUR", "1,3");
    setAttr(light, table, "SIGPER", "2.5");
    setAttr(light, table, "DATSTA", "20240131");
    ChFeature* sounding = addFeature(chart, "SOUNDG", chMakeRef(points, kChKind3DEdge));
    ChFeature* meta = addFeature(chart, "M_QUAL", chMakeRef(area, kChKindArea));
    ChFeature* collection = addFeature(chart, "C_AGGR", 0);
    // Links are made between row numbers, not pointers, so the features are turned into rows
    // first. The collection gets one slave link and one peer link.
    const std::int32_t lightRow = ch_FeatureRow(table, light);
    EXPECT_EQ(ch_AddFeatureLink(ch_FeatureRow(table, collection), lightRow, kChLinkSlave, table), 0);
    EXPECT_EQ(ch_AddFeatureLink(ch_FeatureRow(table, collection), ch_FeatureRow(table, coast), kChLinkPeer, table), 0);
    // Numbers run in list order: depth gets record id 11 and feature id 100011, and the
    // collection, sixth, gets 16 and 100016. The increment comes last in the loop body so that
    // both use the same number.
    std::uint32_t rcid = 11;
    for (ChFeature* f : {depth, coast, light, sounding, meta, collection}) {
      const std::int32_t row = ch_FeatureRow(table, f);
      *ch_FeatureIdSlot(table, row) = ChFeatureId{550, 100000u + rcid, 1, 0};
      EXPECT_EQ(ch_SetFeatureUserValue(f, table, rcid++), 0);
    }
    table->datasetParams = chart::model::newDatasetParams();
    ChDatasetParams& p = *table->datasetParams;
    // Texts and slots are paired by position, so the two arrays must keep the same order. Each
    // slot receives its own heap copy, not a pointer to the literal.
    const char* texts[] = {"US5WA22M.000", "40", "3", "psdn", "2.0", "comment", "dspm", "dx1", "dx2", "dx3"};
    char** slots[] = {&p.dsnm, &p.edtn, &p.updn, &p.psdn, &p.pred, &p.comt, &p.dspmComment, &p.dx90FirstText,
                      &p.dx90SecondText, &p.dx90ThirdText};
    for (int i = 0; i < 10; ++i) *slots[i] = Tool_HeapStrDup(Tool_ProcessHeap(), texts[i]);
    p.agen = 550;
    p.isdt = 20240101;
    p.comf = 10000000;
    p.cscl = 15000;
    return chart;
  }


 public:
  // Frees what a loader would free at the last close (these charts have no
  // loader chain), then closes the chart.
  static int closeLoaded(_chart_* chart) {
    // The table is destroyed and its pointer cleared before the close, so Load_CloseChart finds no
    // pointer to freed memory. The topology is emptied for the same reason, and the result is that
    // of the close.
    if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = nullptr;
    ch_FreeTopology(&chart->topology);
    return Load_CloseChart(chart);
  }


 protected:
  // Being inline, this is one variable even when several test sources include the header.
  static inline std::filesystem::path s_folder;
  // Null until SetUp loads it; each test has a fresh fixture object and so its own handle.
  DictHandle* m_dictionary = nullptr;
};

// Binary mode keeps the bytes unchanged for comparison. A file that cannot be opened gives an
// empty string.
inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace dcf_test
