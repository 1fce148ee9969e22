// The document's outline conversion run from a script: a paper chart of the
// document gets outline features of its styled lines, through the editor's
// edit chart; and the chart-change callbacks of its active paper chart.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/dataset_handles.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/paper_changes.h"
#include "support/tool/host_callbacks.h"
#include "tests/app/app_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/export/kit/export_kit.h"

namespace app {
namespace {

class MakeOutlineTest : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_document = std::make_unique<TorvaneDoc>();
    ASSERT_EQ(m_document->OnNewDocument(), 1);
    m_chart = paperChart("sheet.dcf");
    ASSERT_NE(m_chart, nullptr);
    const std::string library = (kwtest::testDataDir() / "output" / "output_graphlib.shm").string();
    ASSERT_EQ(m_document->AddChart(m_chart, library.c_str()), 1);
  }
  void TearDown() override {
    m_document.reset();
    AppTest::TearDown();
  }
  _chart_* paperChart(const std::string& name) {
    _chart_* chart = app_test::makeBuildableChart(m_folder.file(name));
    if (!chart) return nullptr;
    return chart;
  }
  std::int32_t lineFeature(std::int32_t length) {
    export_kit::ChartBuilder build(m_chart, ch_ChartDictionary(m_chart->featureTable, 0));
    return build.lineFeature(output::kClassLineObject,
                             build.line({build.edge(build.node(0, 0), build.node(length, 0))}));
  }
  void setText(std::int32_t row, std::int16_t code, const std::string& text) {
    export_kit::ChartBuilder(m_chart, ch_ChartDictionary(m_chart->featureTable, 0)).setText(row, code, text);
  }
  std::string textOf(std::int32_t row, std::int16_t code) {
    char buffer[256];
    const char* value = output::GetAttrTextAnsi(code, ch_FeatureAt(m_chart->featureTable, row), buffer, sizeof buffer);
    return value ? value : "(none)";
  }
  std::vector<std::int32_t> rows() {
    std::vector<std::int32_t> all;
    ChFeatureTable* table = m_chart->featureTable;
    for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f))
      all.push_back(ch_FeatureRow(table, f));
    return all;
  }
  // Runs main() of the script text; its integer result.
  int runScript(const std::string& text) {
    const std::string path = m_folder.file("outline" + std::to_string(++m_scripts) + ".d");
    std::ofstream(path) << text;
    kwxVariant result;
    EXPECT_EQ(m_document->RunScriptFile(path, &result, "main"), 1) << m_document->ScriptHost().Message();
    return result.ToInt();
  }
  std::string dataset() const { return std::to_string(DatasetHandleOf(m_chart)); }

  std::unique_ptr<TorvaneDoc> m_document;
  _chart_* m_chart = nullptr;
  int m_scripts = 0;
};

TEST_F(MakeOutlineTest, AScriptConvertsStyledLinesIntoTheChart) {
  const std::int32_t styled = lineFeature(1000);
  setText(styled, output::kAttrDrawingStyle, "dashed");
  const std::int32_t coloured = lineFeature(500);
  setText(coloured, output::kAttrColour, "green");
  const std::size_t before = rows().size();

  const int added = runScript("global main() {\n  a = ArCreate(0);\n  ArAdd(a, " + std::to_string(styled + 1) +
                              ");\n  ArAdd(a, " + std::to_string(coloured + 1) + ");\n  return MakeOutline(" +
                              dataset() + ", a, 18);\n}\n");
  ASSERT_GT(added, 0);
  ASSERT_EQ(rows().size(), before + static_cast<std::size_t>(added));
  EXPECT_EQ(textOf(coloured, output::kAttrColour), "#00a000") << "plain coloured lines only get their colour rewritten";
  for (std::size_t i = before; i < rows().size(); ++i) {
    const std::int32_t row = rows()[i];
    EXPECT_EQ(textOf(row, output::kAttrSourceTags), "~" + std::to_string(styled + 1));
    EXPECT_EQ(textOf(row, output::kAttrDrawingStyle).rfind("#w", 0), 0u);
    EXPECT_EQ(output::AttrNumber(output::FindFeatureAttr(ch_FeatureAt(m_chart->featureTable, row),
                                                         output::kAttrPriority)),
              2.0 + static_cast<double>(i - before))
        << "numbered from one above the chart's highest (none: 1)";
  }
  // The work went through the editor's edit chart, which is left empty and
  // is no chart of the document's list.
  _chart_* edit = m_document->GetEditChart();
  ASSERT_NE(edit, nullptr);
  EXPECT_STREQ(edit->name, ",,,");
  EXPECT_EQ(ch_NextFeature(edit->featureTable, nullptr), nullptr);
  for (_chart_* chart = m_document->GetNextChart(nullptr); chart; chart = m_document->GetNextChart(chart))
    EXPECT_NE(chart, edit);
}

int s_outlineIndicators = 0;
int countOutlineIndicator(const char* caption, int) {
  if (std::string(caption) == "Processing...") ++s_outlineIndicators;
  return 0;
}

TEST_F(MakeOutlineTest, OnlyAListOfSeveralEntriesShowsTheIndicator) {
  const std::int32_t first = lineFeature(1000);
  setText(first, output::kAttrDrawingStyle, "dashed");
  const std::int32_t second = lineFeature(500);
  setText(second, output::kAttrDrawingStyle, "dashed");
  const ToolCallback previous =
      Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, reinterpret_cast<ToolCallback>(&countOutlineIndicator));
  const struct {
    std::string entries;
    int indicators;
  } cases[] = {{"ArAdd(a, " + std::to_string(first + 1) + ");", 0},
               {"ArAdd(a, " + std::to_string(first + 1) + "); ArAdd(a, " + std::to_string(second + 1) + ");", 1}};
  for (const auto& c : cases) {
    s_outlineIndicators = 0;
    EXPECT_GT(runScript("global main() {\n  a = ArCreate(0);\n  " + c.entries + "\n  return MakeOutline(" + dataset() +
                        ", a, 18);\n}\n"),
              0);
    EXPECT_EQ(s_outlineIndicators, c.indicators) << c.entries;
  }
  Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, previous);
}

TEST_F(MakeOutlineTest, NothingToConvertAnswersZero) {
  const std::int32_t styled = lineFeature(1000);
  setText(styled, output::kAttrDrawingStyle, "dashed");
  const std::int32_t image =
      export_kit::ChartBuilder(m_chart, ch_ChartDictionary(m_chart->featureTable, 0)).feature(output::kClassImage, 0);
  const std::size_t before = rows().size();
  const std::string line = std::to_string(styled + 1);
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"an empty array", "return MakeOutline(" + dataset() + ", ArCreate(0), 0);"},
      {"no chart behind the handle", "a = ArCreate(0); ArAdd(a, " + line + "); return MakeOutline(" + dataset() +
                                         "7, a, 0);"},
      {"no array", "return MakeOutline(" + dataset() + ", 0, 0);"},
      {"image features only", "a = ArCreate(0); ArAdd(a, " + std::to_string(image + 1) + "); return MakeOutline(" +
                                  dataset() + ", a, 0);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runScript("global main() { OnError(0); " + c.body + " }\n"), 0);
  }
  EXPECT_EQ(rows().size(), before);
}

TEST_F(MakeOutlineTest, AnActivePaperChartGetsTheChangeCallbacks) {
  EXPECT_EQ(output::PaperChangeDocument(), nullptr);
  m_document->SetActiveChart(m_chart);
  EXPECT_EQ(output::PaperChangeDocument(), &m_document->OutputSide());
  EXPECT_EQ(ch_SetFeatureCallback(output::OnPaperFeatureChanged), output::OnPaperFeatureChanged);
  EXPECT_EQ(ch_SetTopologyCallback(output::OnPaperTopologyChanged), output::OnPaperTopologyChanged);

  // A chart of another dictionary made active takes them away again, unless
  // "EditAll" lets every chart be edited.
  m_document->Settings().editAll = false;
  _chart_* plan = app_test::makeCityPlanChart(m_folder.file("plan.dcf"));
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(m_document->AddChart(plan, nullptr), 1);
  m_document->SetActiveChart(plan);
  EXPECT_EQ(output::PaperChangeDocument(), nullptr);
  EXPECT_EQ(ch_SetFeatureCallback(nullptr), nullptr);
  EXPECT_EQ(ch_SetTopologyCallback(nullptr), nullptr);
  EXPECT_EQ(ch_GetEditCallback(m_chart->featureTable, 1), &TorvaneDoc::PaperChartEditCallback)
      << "the paper chart's table keeps its edit callback";

  m_document->Settings().editAll = true;
  m_document->SetActiveChart(m_chart);
  m_document->SetActiveChart(plan);
  EXPECT_EQ(output::PaperChangeDocument(), &m_document->OutputSide());
  EXPECT_EQ(ch_GetEditCallback(plan->featureTable, 1), &TorvaneDoc::PaperChartEditCallback);

  m_document->SetActiveChart(m_chart);
  m_document.reset();
  EXPECT_EQ(output::PaperChangeDocument(), nullptr) << "a closed document leaves nothing behind";
  EXPECT_EQ(ch_SetFeatureCallback(nullptr), nullptr);
}

TEST_F(MakeOutlineTest, TheOutputEngineReadsTheDocumentsOwnSettings) {
  TorvaneOutputDocument& output = m_document->OutputSide();
  m_document->Settings().pcShowMode = 7;
  m_document->Settings().useMasquer = true;
  m_document->Settings().masquerTextX = 45;
  m_document->Settings().drawStrNam = false;
  m_document->Settings().ediColor = 0x123456;
  EXPECT_EQ(output.Setting("PCShowMode", 31), 7);
  EXPECT_EQ(output.Setting("UseMasquer", 0), 1);
  EXPECT_EQ(output.Setting("MasquerTextX", 30), 45);
  EXPECT_EQ(output.Setting("WYSIWYG", 1), 0) << "the document's value, not the start value";
  settings().writeInt("Settings", "SomethingElse", 9);
  EXPECT_EQ(output.Setting("SomethingElse", 3), 9) << "other settings come from the store";
  EXPECT_FALSE(output.DrawStreetNames());
  EXPECT_EQ(output.EditColour(), 0x123456u);
  EXPECT_EQ(output.EditChart(), nullptr);
  ASSERT_NE(m_document->PrepareEditChart(m_chart), nullptr);
  EXPECT_EQ(output.EditChart(), m_document->GetEditChart());
  EXPECT_FALSE(output.HasUserDrawHost(m_chart)) << "the test library brings no drawing script";
}

}  // namespace
}  // namespace app
