// The console pane's element descriptions: what a line about a feature, a
// contour, an area ring or an edge vertex of the active chart begins with.

#include <gtest/gtest.h>

#include <QTextBlock>

#include <memory>
#include <string>

#include "app/console_view.h"
#include "app/torvane_doc.h"
#include "app/visual_tables.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/held_updates.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "convert/work_chart.h"
#include "tests/app/app_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/export/kit/export_kit.h"

namespace app {
namespace {

class ConsoleDescriptions : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    document = std::make_unique<TorvaneDoc>();
    ASSERT_EQ(document->OnNewDocument(), 1);
    chart = app_test::makeBuildableChart(m_folder.file("plan.dcf"), app_test::kCityPlan);
    ASSERT_EQ(document->AddChart(chart, nullptr), 1);
    document->SetActiveChart(chart);
    console.SetDocument(document.get());
  }
  void TearDown() override {
    console.SetDocument(nullptr);
    document.reset();
    AppTest::TearDown();
  }
  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, _xy_{x, y}), 0);
    return index;
  }
  // A closed square ring: its line and area.
  std::pair<std::int32_t, std::int32_t> square(std::int32_t x, std::int32_t side) {
    const std::int32_t start = node(x, 0);
    const _xy_ corners[3] = {{x + side, 0}, {x + side, side}, {x, side}};
    std::int32_t edge = 0, line = 0, area = 0;
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &edge, start, start, 3, corners, nullptr), 0);
    const ChElementRef edgeRef = chMakeRef(edge, 0);
    EXPECT_EQ(ch_CreateLine(&chart->topology, &line, 1, &edgeRef), 0);
    ch_SetLineClosed(&chart->topology, line, 0);
    const ChElementRef lineRef = chMakeRef(line, 0);
    EXPECT_EQ(ch_CreateArea(&chart->topology, &area, 1, &lineRef), 0);
    return {line, area};
  }
  std::int32_t feature(std::uint16_t classCode, ChElementRef geometry) {
    ChFeature* record = ch_CreateFeature(classCode, chart->featureTable, ch_DictionaryById(app_test::kCityPlan));
    const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
    ch_SetFeatureGeometry(ch_FeatureAt(chart->featureTable, row), 1, &geometry, chart);
    return row;
  }
  std::string lastLine() {
    QTextBlock block = console.document()->lastBlock();
    while (block.isValid() && block.text().isEmpty()) block = block.previous();
    return block.text().toStdString();
  }
  std::string printed(int kind, std::int32_t reference, std::int32_t subIndex = 0) {
    console.AddMessage(0, "|", kind, reference, subIndex);
    const std::string line = lastLine();
    return line.substr(0, line.rfind('|'));
  }

  std::unique_ptr<TorvaneDoc> document;
  _chart_* chart = nullptr;
  ConsoleView console;
};

TEST_F(ConsoleDescriptions, LinesBeginWithTheElementTheyAreAbout) {
  const std::int32_t point = feature(502, chMakeRef(node(100, 100), kChKindNode));
  const auto [ring, area] = square(1000, 500);
  const std::int32_t owner = feature(1, chMakeRef(area, kChKindArea));
  const auto [bareRing, bareArea] = square(3000, 500);
  std::int32_t edge = 0;
  const _xy_ inner[3] = {{5100, 0}, {5200, 0}, {5300, 0}};
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &edge, node(5000, 0), node(5400, 0), 3, inner, nullptr), 0);
  const std::string pointLabel = printed(64, point);
  const std::string ownerLabel = printed(64, owner);
  EXPECT_NE(pointLabel.find("Unmapped point"), std::string::npos) << pointLabel;
  EXPECT_NE(ownerLabel.find("Administrative area"), std::string::npos) << ownerLabel;

  ch_DeleteFeature(chart, point);
  const std::string edgeName = printed(2, edge);
  const struct {
    const char* name;
    int kind;
    std::int32_t reference, subIndex;
    std::string wanted;
  } cases[] = {
      {"a deleted feature", 0, point, 0, "Deleted object "},
      {"an owned contour: its feature", 4, ring, 0, ownerLabel},
      {"a contour nobody owns", 4, bareRing, 0, "Contour"},
      {"an area's outer ring", 8, area, 1, ownerLabel + " external contour"},
      {"an area's third ring", 8, area, 3, ownerLabel + " internal contour #2"},
      {"an area nobody owns", 8, bareArea, 1, "Area"},
      {"the first vertex", 258, edge, 0, edgeName + " start node"},
      {"a middle vertex", 258, edge, 2, edgeName + " vertex[2]"},
      {"the last of five vertices", 258, edge, 4, edgeName + " end node"},
      {"an unknown kind", 77, 1, 0, "[77???]"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.kind, c.reference, c.subIndex), c.wanted) << c.name;
}

TEST_F(ConsoleDescriptions, AnUpdateRecordIsNamedByItsUpdateParagraphAndIdentity) {
  ChUpdateRecord records[3]{};
  records[0].kind = 2;
  records[0].recordName = {130, 7};
  records[1].kind = 64;
  records[1].featureId = {65000, 42, 3, 0};  // an agency without acronym
  records[2].kind = 0;
  ChUpdateFile file{};
  file.number = 4;
  file.recordCount = 3;
  file.updateRecords = records;
  ChFeatureTable* table = chart->featureTable;
  table->heldUpdates = &file;
  table->heldUpdateCount = 1;
  const auto of = [](std::uint32_t update, std::uint32_t paragraph) {
    return static_cast<std::int32_t>(update << 16 | paragraph);
  };
  const std::string edge = printed(128, of(1, 1));
  const std::string feature = printed(128, of(1, 2));
  const std::string message = printed(128, of(1, 3));
  const std::string beyond = printed(128, of(1, 9));
  const std::string noUpdate = printed(128, of(2, 1));
  const std::string noParagraph = printed(128, of(1, 0));
  table->heldUpdates = nullptr;
  table->heldUpdateCount = 0;
  EXPECT_EQ(edge, "Update 4  paragraph 1  [VE-0000000007]");
  EXPECT_EQ(feature, "Update 4  paragraph 2  [?\?-0000000042-00003]");
  EXPECT_EQ(message, "Update 4  paragraph 3  ???");
  EXPECT_EQ(beyond, "Update 4  paragraph 9  ") << "no record: the update text alone";
  EXPECT_EQ(noUpdate, "") << "beyond the chart's updates";
  EXPECT_EQ(noParagraph, "");
}

TEST_F(ConsoleDescriptions, AnUpdatedFeatureLeadsToItsSourceObjectsAndANodeToItsEdges) {
  // The updated chart: a feature of user value 12 and identity ??-12-1, and a
  // node with two edges.
  _chart_* updated = app_test::makeBuildableChart(m_folder.file("cell.000"), app_test::kCityPlan);
  ASSERT_EQ(document->AddChart(updated, nullptr), 1);
  std::int32_t centre = 0, a = 0, b = 0, e1 = 0, e2 = 0;
  ch_CreateNode(&updated->topology, &centre, _xy_{0, 0});
  ch_CreateNode(&updated->topology, &a, _xy_{100, 0});
  ch_CreateNode(&updated->topology, &b, _xy_{0, 100});
  ASSERT_EQ(ch_CreateEdge(&updated->topology, &e1, centre, a, 0, nullptr, nullptr), 0);
  ASSERT_EQ(ch_CreateEdge(&updated->topology, &e2, centre, b, 0, nullptr, nullptr), 0);
  ChFeature* record = ch_CreateFeature(502, updated->featureTable, ch_DictionaryById(app_test::kCityPlan));
  const std::int32_t buoy = ch_FeatureRow(updated->featureTable, record);
  ch_SetFeatureUserValue(record, updated->featureTable, 12);
  *ch_GetFeatureId(updated->featureTable, buoy) = ChFeatureId{65000, 12, 1, 0};  // an agency without acronym

  // The active chart holds the source objects: a link object and two copies, one of another source.
  _chart_* sheet = app_test::makeWorkChart(m_folder.file("sheet.pc.dcf"));
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(document->AddChart(sheet, nullptr), 1);
  document->SetActiveChart(sheet);
  const std::string folder = m_folder.path().string() + "/";
  const auto paperFeature = [&](std::uint16_t classCode, std::int16_t code, const std::string& text) {
    ChFeature* made = ch_CreateFeature(classCode, sheet->featureTable, ch_DictionaryById(paper_chart::kDictionaryId));
    const std::int32_t row = ch_FeatureRow(sheet->featureTable, made);
    SetFeatureText(sheet, row, code, text);
    return row;
  };
  paperFeature(kVisRuleClass, kVisAttrName, folder + "?\?-0000000012-00001");
  const std::int32_t copy = paperFeature(1651, 148, folder + "cell.000 ?\?-0000000012-00001");
  paperFeature(1651, 148, "/elsewhere/cell.000 ?\?-0000000012-00001");

  console.Print("Update #1 of <" + std::string(updated->name) + ">");
  console.Print("  [fe-12] depth changed");
  const ChElementTables* tables = updated->topology.tables;
  ASSERT_TRUE(tables->nodes.idAttrs) << "nodes carry identities";
  const std::uint8_t* id = tables->nodes.idAttrs[centre].id;
  const std::uint32_t number = id[1] | id[2] << 8 | id[3] << 16 | static_cast<std::uint32_t>(id[4]) << 24;
  console.Print("  node [" + std::to_string(id[0]) + "-" + std::to_string(number) + "] moved");
  console.Print("End of Update #1");
  const auto selected = [&] {
    std::vector<std::pair<int, int>> entries;
    for (int i = 0; i < document->GetSelectionCount(); ++i)
      entries.emplace_back(document->GetSelection(i).type, document->GetSelection(i).index);
    return entries;
  };
  console.OnLineDoubleClicked(1);
  EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{64, copy}, {64, buoy}}))
      << "the copy from this source's folder, then the feature itself";
  console.OnLineDoubleClicked(2);
  EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{2, e2}, {2, e1}, {1, centre}}))
      << "the node's edges from the last, then the node";
  // A console of 32767 characters or more looks for no update log: the
  // line is a plain one, printed without an element.
  while (console.document()->characterCount() < 32767) console.Print(std::string(200, '.'));
  console.OnLineDoubleClicked(1);
  EXPECT_TRUE(selected().empty());
}

}  // namespace
}  // namespace app
