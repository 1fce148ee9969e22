// The console's element links: which element a printed line names in a
// chart, and which update log a line belongs to.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/console_links.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "support/tool/options.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

using app_test::AppTest;

constexpr std::uint16_t kAnyClass = 60160;
// An agency code no agency list names.
constexpr std::uint16_t kUnnamedAgency = 65000;

// Packs an identity as the element tables hold it: the kind in byte 0, then the number in bytes 1
// to 4 with the lowest byte first, and the other five bytes zero. Number 300 gives 44, 1, 0, 0.
std::array<std::uint8_t, 10> RecordIdentity(std::uint8_t kind, std::uint32_t number) {
  std::array<std::uint8_t, 10> id{};
  id[0] = kind;
  for (int byte = 0; byte < 4; ++byte) id[1 + byte] = static_cast<std::uint8_t>(number >> (8 * byte));
  return id;
}

// Holds one chart with two nodes, an edge between them and four features, each findable by a
// different identity or user value. The chart belongs to no document, so TearDown closes it
// itself, before the base fixture is torn down.
class ConsoleLinks : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    chart = app_test::makeCityPlanChart(m_folder.file("links.dcf"));
    ASSERT_NE(chart, nullptr);
    // Nodes and edges with the identities the lines name.
    const int previous = Tool_GetOption(kChOptionIdAttrTables);
    // The option is changed only while the elements are made and their attributes loaded, then
    // gets its previous value back. The identities are set after that, on the loaded attributes.
    Tool_SetOption(kChOptionIdAttrTables, 2);
    ASSERT_EQ(ch_CreateNode(&chart->topology, &node, {0, 0}), 0);
    std::int32_t other = 0;
    ASSERT_EQ(ch_CreateNode(&chart->topology, &other, {100, 0}), 0);
    ASSERT_EQ(ch_CreateEdge(&chart->topology, &edge, node, other, 0, nullptr, nullptr), 0);
    ASSERT_EQ(ch_LoadElementAttrs(&chart->topology, nullptr, 0), 0);
    Tool_SetOption(kChOptionIdAttrTables, previous);
    const auto nodeId = RecordIdentity(kChRecordConnectedNode, 123);
    const auto edgeId = RecordIdentity(kChRecordEdge, 77);
    // The second argument is the element type, 1 for a node and 2 for an edge, so an edge's index
    // cannot be taken for a node's.
    ASSERT_EQ(ch_SetElementId(&chart->topology, 1, node, nodeId.data()), 0);
    ASSERT_EQ(ch_SetElementId(&chart->topology, 1, other, RecordIdentity(kChRecordIsolatedNode, 9).data()), 0);
    ASSERT_EQ(ch_SetElementId(&chart->topology, 2, edge, edgeId.data()), 0);
    // Features with user values and identities.
    ChFeatureTable* table = chart->featureTable;
    DictHandle* dictionary = ch_ChartDictionary(table, 0);
    // The row indices are kept because links are compared by row. Row 1 is found by its user value
    // 12, the others by their identity.
    for (int k = 0; k < 4; ++k) rows.push_back(ch_FeatureRow(table, ch_CreateFeature(kAnyClass, table, dictionary)));
    ASSERT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, rows[1]), table, 12), 0);
    setId(rows[0], 550, 1234, 5);   // an agency given by number
    setId(rows[2], kUnnamedAgency, 42, 1);
    setId(rows[3], kUnnamedAgency, 43, 1);
  }
  void TearDown() override {
    Load_CloseChart(chart);
    AppTest::TearDown();
  }
  // Writes over the identity in place, so a test can give a row a new one. A failed assertion here
  // leaves only this helper, not its caller.
  void setId(std::int32_t row, std::uint16_t agency, std::uint32_t number, std::uint16_t subdivision) {
    ChFeatureId* id = ch_GetFeatureId(chart->featureTable, row);
    ASSERT_NE(id, nullptr);
    *id = ChFeatureId{agency, number, subdivision, 0};
  }

  _chart_* chart = nullptr;
  std::int32_t node = 0;
  std::int32_t edge = 0;
  std::vector<std::int32_t> rows;
};

// The letters or number in the brackets choose the kind of element, in either case, and not the
// word before them: "node [ve-77]" is an edge. Numbers too large for their field must give no
// link: cut to 16 bits, agency 70000 would become 4464, and cut to 8 bits, kind 256 would become
// 0.
TEST_F(ConsoleLinks, TheFirstPatternOfALineDecidesItsElement) {
  const std::optional<ElementLink> none;
  const struct {
    std::string line;
    std::optional<ElementLink> link;
  } cases[] = {
      {"Connected node [VC-123] moved", ElementLink{kElementNode, node}},
      {"node [120-123]", ElementLink{kElementNode, node}},
      {"node [vi-9] isolated", ElementLink{kElementNode, 0}},  // filled below
      {"node [ve-77] is an edge's identity", ElementLink{kElementEdge, edge}},
      {"Edge [VE-77] too long", ElementLink{kElementEdge, edge}},
      {"edge [vc-123]: no edge has it", none},
      {"edge [ve-77] and [fe-12]: edge first", ElementLink{kElementEdge, edge}},
      {"Object [FE-12] has no name", ElementLink{kElementFeature, 0}},  // filled below
      {"[fe-99] names no feature", none},
      {"[fe-x]", none},
      {"[?\?-42-1] unnamed agency", ElementLink{kElementFeature, 0}},  // filled below
      {"[?\?-43-2] no such subdivision", none},
      {"[550-1234-5] by agency number", ElementLink{kElementFeature, 0}},  // filled below
      {"[70000-1234-5] agency beyond 16 bits", none},
      {"node [vx-1]", none},
      {"node [256-1]", none},
      {"a line without brackets", none},
  };
  // Each case is copied because the table is const and the indices left at 0 are filled in here.
  for (auto c : cases) {
    // No member keeps the second node's index, so it is looked up by the identity SetUp gave it.
    if (c.line.find("vi-9") != std::string::npos) c.link->index = ch_FindNodeById(&chart->topology, RecordIdentity(110, 9).data());
    if (c.line.find("FE-12") != std::string::npos) c.link->index = rows[1];
    // The backslash keeps the two question marks and the dash from being read as the trigraph for
    // a tilde.
    if (c.line.find("?\?-42") != std::string::npos) c.link->index = rows[2];
    if (c.line.find("550-") != std::string::npos) c.link->index = rows[0];
    EXPECT_EQ(ParseElementLink(c.line, chart), c.link) << c.line;
  }
  // The same text names a node when a chart is given, so the null chart alone makes this result
  // empty.
  EXPECT_EQ(ParseElementLink("node [vc-123]", nullptr), none);
}

TEST_F(ConsoleLinks, AnUnnamedAgencyLinksOnlyWhenOneFeatureMatches) {
  // Row 1 now shares its identity with row 3, so 43-1 fits two features and neither may be chosen.
  // 42-1 still fits row 2 alone.
  setId(rows[1], kUnnamedAgency, 43, 1);
  EXPECT_EQ(ParseElementLink("[?\?-43-1]", chart), std::nullopt) << "two features match";
  EXPECT_EQ(ParseElementLink("[?\?-42-1]", chart), (ElementLink{kElementFeature, rows[2]}));
}

TEST(ConsoleUpdateContext, LinesAboveNameTheUpdatedChartUntilTheLogEnds) {
  const std::vector<std::string> lines = {
      "Update #1 of <C:\\charts\\US5WA22M.000>",  // 0
      "  Node [VC-123] moved",                      // 1
      "Update #2 of no chart",                      // 2: no '<', passed over
      "Update #3 of <unclosed",                     // 3: no '>', passed over
      "  [fe-12] changed",                          // 4
      "End of Update #3",                           // 5
      "plain line",                                 // 6
      "Update #4 of <other.000>",                   // 7
      std::string(2000, 'x'),                       // 8
  };
  const struct {
    std::size_t line;
    std::optional<std::string> source;
  } cases[] = {{1, "C:\\charts\\US5WA22M.000"},
               {4, "C:\\charts\\US5WA22M.000"},
               {0, std::nullopt},
               {6, std::nullopt},
               {5, "C:\\charts\\US5WA22M.000"},
               {8, "other.000"}};
  for (const auto& c : cases) EXPECT_EQ(UpdateSourceAbove(lines, c.line), c.source) << c.line;
}

}  // namespace
}  // namespace app
