#pragma once
// Script presentations and drawing built-ins over a drawing context on a
// picture: the chart lies on the view's own projection (chart point (x, y)
// is pixel (x, y)), its features are typed by a small dictionary whose
// classes name presentation procedures, and every interpreter the
// chart-context layer makes writes its messages into one shared log.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "appcore/dataset_handles.h"
#include "bridge/ctx_proc.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/handler_chain.h"
#include "tests/presentation/draw/feature_drawing_fixture.h"
#include "tests/script/core/test_proc.h"

namespace ctx_drawing_test {

// Classes: PTA (a point, its "drawpoint" list names "fromList"), LNA (a
// line), ARA (an area, "drawarea" names "fill"), NOP, and COA (code 30, a
// class that draws the outline it shares).
inline constexpr const char* kClassesDictionary = R"(
int4 version 900;
idcode ListOfAllObjects { PTA LNA ARA NOP COA };
idcode ListOfAllAttributes { XATT };
PTA { uint2 dx90code 1; string drawpoint "fromList"; }
LNA { uint2 dx90code 2; }
ARA { uint2 dx90code 3; string drawarea "fill"; }
NOP { uint2 dx90code 4; }
COA { uint2 dx90code 30; }
XATT { uint2 dx90code 101; byte type 5; }
)";

// A document holding the fixture's chart only (it does not own it).
class OneChartDocument : public ScriptDocument {
 public:
  _chart_* chart = nullptr;
  void WriteMessageLine(std::string_view) override {}
  _chart_* NextChart(_chart_* after) override { return after ? nullptr : chart; }
  _chart_* ActiveChart() override { return chart; }
  _chart_* LoadOSMFile(const OsmRequest&) override { return nullptr; }
  std::int32_t SettingsInt(std::string_view, std::int32_t fallback) override { return fallback; }
};

// The one-chart document that logs the view switches of drawing passes.
class PassDocument : public OneChartDocument {
 public:
  std::vector<std::string>* log = nullptr;
  void PushDatasetView(_chart_*) override { log->push_back("push view"); }
  void PopDatasetView() override { log->push_back("pop view"); }
};

// An interpreter that writes into the shared log, and whose interpreters
// (presentations, runs) do the same and say when they go.
class LoggingProc : public script_test::Recording<CtxProc> {
 public:
  std::vector<std::string>* log = nullptr;
  bool made = false;  // made by another interpreter
  std::string throwOn;  // a message holding this text throws instead of being written
  ~LoggingProc() override {
    if (made) log->push_back("deleted");
  }
  void WriteMessage(std::string_view text) override {
    if (!throwOn.empty() && text.find(throwOn) != std::string_view::npos) throw kwxException("not written");
    log->emplace_back(text);
  }
  std::unique_ptr<CtxProc> NewInterpreter(ScriptDocument* document) override {
    auto child = std::make_unique<LoggingProc>();
    child->log = log;
    child->made = true;
    child->SetDocument(document);
    return child;
  }
};

class CtxDrawingTest : public kwtest::draw::FeatureDrawingTest {
 protected:
  void SetUp() override {
    FeatureDrawingTest::SetUp();
    makeTopology();
    m_chart->featureTable = ch_CreateFeatureTable();
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(kClassesDictionary, error);
    ASSERT_NE(tree, nullptr) << error;
    std::snprintf(tree->title, sizeof tree->title, "%s", "DrawingClasses");
    int code = 0;
    m_classes = Dict_OpenTree(tree, &code);
    ASSERT_NE(m_classes, nullptr) << code;
    ch_AddChartDictionary(m_chart->featureTable, m_classes);
    document.chart = m_chart;
    document.log = &log;
    proc.log = &log;
    proc.SetDocument(&document);
    proc.SetErrorMode(0);
    char pattern[] = "/tmp/ctx_drawing_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    // The presentations go with the chart's handlers, before the chart.
    while (m_chart->ownChain && m_chart->ownChain->first) {
      const std::string name = m_chart->ownChain->first->name;
      Tool_ChainRemove(m_chart->ownChain, name.c_str());
    }
    ForgetDatasetHandle(m_chart);
    ch_DestroyFeatureTable(m_chart->featureTable);
    m_chart->featureTable = nullptr;
    Dict_Close(m_classes);
    std::filesystem::remove_all(m_folder);
    FeatureDrawingTest::TearDown();
  }

  // A feature of the class on the geometry: its handle.
  std::int32_t featureOf(std::uint16_t code, ChElementRef geometry) {
    ChFeature* record = ch_CreateFeature(code, m_chart->featureTable, m_classes);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
    return ch_FeatureRow(m_chart->featureTable, record) + 1;
  }
  std::uint32_t handle() const { return DatasetHandleOf(m_chart); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(m_folder / name, std::ios::binary) << text;
    return (m_folder / name).string();
  }
  std::string call(std::string_view name, std::initializer_list<kwxVariant> args = {}) {
    return script_test::outcomeOf(proc, name, args);
  }
  // The interpreter of an installed presentation, or null.
  LoggingProc* presentation(const char* name) {
    ToolChainNode* node = Tool_ChainFind(m_chart->ownChain, name);
    return node ? static_cast<LoggingProc*>(node->userData) : nullptr;
  }
  // The drawing library's two messages to the chart's handlers.
  void rebind() { Tool_ChainCall(m_chart->ownChain, &m_context, DRAW_MESSAGE_REBUILD); }
  void paint() { Tool_ChainCall(m_chart->ownChain, &m_context, DRAW_MESSAGE_DRAW); }

  std::vector<std::string> log;
  PassDocument document;
  LoggingProc proc;
  DictHandle* m_classes = nullptr;
  std::filesystem::path m_folder;
};

}  // namespace ctx_drawing_test
