#pragma once
// Test harness of the editor document: the libraries started as the
// program starts them, a document with its default view over a small paper
// chart (one view pixel is ten chart units), scripted answers to questions,
// recorded hooks, handlers and UI output, and calls that send commands,
// moves, clicks and Shift as the editor view does.

#include <gtest/gtest.h>

#include <QApplication>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "convert/work_chart.h"
#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "tests/common/library_start.h"
#include "tests/common/test_paths.h"

namespace editor_test {

inline constexpr int kPixelUnits = 10;

class RecordingUi : public editor::EditorUiPort {
 public:
  void ShowPrompt(const std::string& text) override { prompts.push_back(text); }
  void ShowCursor(int number) override { cursors.push_back(number); }
  void ShowStatusText(const std::string& text) override { statuses.push_back(text); }
  bool CommandMessageText(int id, std::string& text) override {
    const auto found = messages.find(id);
    if (found == messages.end()) return false;
    text = found->second;
    return true;
  }
  std::string IdleText() override { return "Ready"; }
  void ShowFoundAt(const GeodGeoPoint&) override { ++foundLists; }
  bool ChooseColour(std::uint32_t& colour) override {
    ++colourDialogs;
    if (chosenColour < 0) return false;
    colour = static_cast<std::uint32_t>(chosenColour);
    return true;
  }

  std::map<int, std::string> messages{{511, "Create new node"}, {521, "Create new edge"}, {542, "Add edge to object"},
                                      {543, "Remove edge from object"}, {563, "Edit vertex"}};
  std::vector<std::string> prompts;
  std::vector<int> cursors;
  std::vector<std::string> statuses;
  int foundLists = 0;
  int colourDialogs = 0;
  std::int64_t chosenColour = -1;  // what the colour dialog gives; -1: cancelled
};

// The editor document with the main document's hooks recorded and answered
// from the test.
class HarnessDoc : public DraskEditorDoc {
 public:
  // Every hook and handler call, in order, as one line each.
  std::vector<std::string> calls;
  std::map<int, std::string> scripts;  // mode -> user edit script name
  std::deque<double> scriptResults;    // numbers the start hooks return
  bool optionsAccepted = false;
  std::string scriptNameFromOptions = "FromOptions";
  bool undoListed = false;
  bool redoListed = false;
  bool readOnly = false;

  bool RegisterEditChart(_chart_*) override { return true; }

  // Chart points of the harness: ten units per pixel; negative pixels lie
  // outside the chart.
  bool ViewPointToChart(const _xy_& view, _xy_& chart) override {
    if (view.x < 0 || view.y < 0) return false;
    chart = {view.x * kPixelUnits, view.y * kPixelUnits};
    return true;
  }

  using DraskEditorDoc::ResetEditState;

 protected:
  int PushUndo() override {
    calls.push_back("PushUndo");
    return 1;
  }
  void DropUnchangedUndo() override { calls.push_back("DropUnchangedUndo"); }
  bool HasUndo() const override { return undoListed; }
  bool HasRedo() const override { return redoListed; }
  bool RunScriptFunction(const std::string& path, const char* function, double* result) override {
    const std::string file = path.substr(path.find("Scripts.Obj"));
    calls.push_back("Script " + file + " " + function);
    if (result && !scriptResults.empty()) {
      *result = scriptResults.front();
      scriptResults.pop_front();
    }
    return true;
  }
  bool ShowUserEditOptions() override {
    calls.push_back("Options");
    if (optionsAccepted) {
      for (int mode = 594; mode <= 598; ++mode) scripts[mode] = scriptNameFromOptions;
    }
    return optionsAccepted;
  }
  std::string UserEditScript(int mode) const override {
    const auto found = scripts.find(mode);
    return found == scripts.end() ? std::string() : found->second;
  }
  bool IsActiveChartReadOnly() const override { return readOnly; }
  void RedrawViews(int) override {}

 public:
  void OnMoveCreateNode(platform::ui::View*, int x, int y) override { move("CreateNode", x, y); }
  void OnClickCreateNode(const _xy_& p, int message) override { click("CreateNode", p, message); }
  void OnMoveEdgeInput(platform::ui::View*, const _xy_& p) override { move("EdgeInput", p.x, p.y); }
  void OnClickEdgeInput(const _xy_& p, int message) override { click("EdgeInput", p, message); }
  void OnMoveEditVertex(platform::ui::View*, int x, int y) override { move("EditVertex", x, y); }
  void OnClickEditVertex(const _xy_& p, int message) override { click("EditVertex", p, message); }
  void OnClickDeleteObject(const _xy_& p, int message) override { click("DeleteObject", p, message); }
  void OnMovePatternOffset(platform::ui::View*, int x, int y) override { move("PatternOffset", x, y); }

 private:
  void move(const char* name, int x, int y) {
    calls.push_back(std::string("Move") + name + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void click(const char* name, const _xy_& p, int message) {
    calls.push_back(std::string("Click") + name + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                    std::to_string(message));
  }
};

// The harness document with the editor's own undo lists: edits are recorded
// and undone for real, and the Undo command follows them.
class UndoListDoc : public HarnessDoc {
 protected:
  int PushUndo() override { return DraskEditorDoc::PushUndo(); }
  void DropUnchangedUndo() override { DraskEditorDoc::DropUnchangedUndo(); }
  bool HasUndo() const override { return DraskEditorDoc::HasUndo(); }
};

class EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(kwtest::StartLibrary("test_editor_document", s_startup));
  }
  static void TearDownTestSuite() { kwtest::StopLibrary(s_startup); }

  void SetUp() override {
    m_previousPresenter = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      questions.push_back(request.text);
      if (answers.empty()) return platform::ui::defaultAnswer(request.style);
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    doc = makeDocument();
    doc->SetUiPort(&ui);
    ASSERT_EQ(doc->CreateDefaultView(), 1);
    static int charts = 0;
    chart = paperChart("editor_sheet_" + std::to_string(++charts));
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(doc->AddChart(chart, nullptr), 1);
    doc->SetActiveChart(chart);
  }
  void TearDown() override {
    doc->CloseEditChart();
    // The document took the chart over when it was added: closing its view
    // closes the chart, which is not closed a second time here.
    doc->ShutdownContexts();
    doc.reset();
    chart = nullptr;
    platform::ui::setMessageBoxPresenter(m_previousPresenter);
  }

  virtual std::unique_ptr<HarnessDoc> makeDocument() { return std::make_unique<HarnessDoc>(); }

  // A registered paper chart of 10000 by 10000 units (nothing on disk).
  _chart_* paperChart(const std::string& name) {
    std::string error;
    _chart_* made = ConvCreateWorkChart(47.1, 9.5, 47, 10000, 1000, 1650, 1, 0, 0, 0, name.c_str(), error);
    EXPECT_NE(made, nullptr) << error;
    if (!made) return nullptr;
    made->featureTable->flags &= ~kConvLoadingTableMark;
    made->topology.flags &= ~kConvLoadingTopologyMark;
    made->topology.xmin = 0;
    made->topology.ymin = 0;
    made->topology.xmax = 10000;
    made->topology.ymax = 10000;
    return made;
  }

  // A dictionary compiled from source, listed with the loaded ones (null
  // with a test failure when it does not compile).
  static DictHandle* addDictionary(const char* source) {
    char message[DICT_ERROR_TEXT_SIZE] = {};
    DictTree* tree = Dict_CompileText(source, message);
    EXPECT_NE(tree, nullptr) << message;
    if (!tree) return nullptr;
    int error = 0;
    return ch_AddDictionary(Dict_OpenTree(tree, &error));
  }
  // The number of a dictionary in the chart's table, or -1.
  int tableDictionaryNumber(const DictHandle* dictionary) const {
    for (int i = 0; i < chart->featureTable->dictionaryCount; ++i)
      if (ch_ChartDictionary(chart->featureTable, i) == dictionary) return i;
    return -1;
  }

  platform::ui::CommandState update(int id) {
    platform::ui::CommandState state;
    state.checked = false;
    EXPECT_TRUE(doc->OnUpdateCommand(id, state)) << id;
    return state;
  }
  void command(int id) { EXPECT_TRUE(doc->OnCommand(id)) << id; }
  void leftClick(int x, int y) { doc->OnEditLButtonUp({x, y}); }
  void rightClick(int x, int y, bool shift = false) { doc->OnEditRButtonUp({x, y}, shift); }
  void moveTo(int x, int y) { doc->OnEditMouseMove(nullptr, {x, y}); }

  // The state the user sees, in one line, to compare states by.
  std::string fingerprint() const {
    std::ostringstream out;
    out << "mode " << doc->GetEditMode() << " object " << doc->GetObjectInEdit() << " cursor " << doc->GetCursorId()
        << " prompt '" << doc->GetPrompt() << "'";
    return out.str();
  }

  // Puts a node and an edge into the edit chart (work the user would lose).
  void drawInEditChart() {
    _chart_* edit = doc->GetEditChart();
    ASSERT_NE(edit, nullptr);
    std::int32_t a = 0, b = 0, e = 0;
    ASSERT_EQ(ch_CreateNode(&edit->topology, &a, {100, 100}), CH_OK);
    ASSERT_EQ(ch_CreateNode(&edit->topology, &b, {200, 100}), CH_OK);
    ASSERT_EQ(ch_CreateEdge(&edit->topology, &e, a, b, 0, nullptr, nullptr), CH_OK);
  }

  std::unique_ptr<HarnessDoc> doc;
  RecordingUi ui;
  _chart_* chart = nullptr;
  std::deque<int> answers;
  std::vector<std::string> questions;
  static inline std::unique_ptr<appcore::LibraryStartup> s_startup;

 private:
  platform::ui::MessageBoxPresenter m_previousPresenter;
};

}  // namespace editor_test
