// Script runs of the main document: the entry a compiled script runs, the
// refusal while a Java program runs, element scripts with their variable,
// the two script file dialogs and the document's modified mark after a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
#include "appcore/dataset_handles.h"
#include "chart/model/detail/element_rows.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using app_test::AppTest;

class ScriptRuns : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_program = m_folder.path() / "program";
    for (const char* folder : {"Scripts.Node", "Scripts.Edge", "Scripts.Cntr", "Scripts.Area", "Scripts.Obj"}) {
      fs::create_directories(m_program / folder);
      const std::string variable = std::string(folder) == "Scripts.Cntr"  ? "Contour"
                                   : std::string(folder) == "Scripts.Obj" ? "Object"
                                                                          : std::string(folder).substr(8);
      write(m_program / folder / "Show.d",
            "global main() { puts(\"" + variable + " \" + " + variable + "); return 0; }\n");
    }
    platform::win::setProgramFolderForTesting(m_program);
    ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& request) {
      m_boxes.push_back(request.text);
      return ui::defaultAnswer(request.style);
    });
    document = std::make_unique<TorvaneDoc>();
    document->SetConsole([this](const std::string& line) { m_console.push_back(line); });
    ASSERT_EQ(document->OnNewDocument(), 1);
    document->LoadScriptMenus();
  }
  void TearDown() override {
    document.reset();
    ui::setMessageBoxPresenter({});
    ui::setFileDialogPresenter({});
    platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
    AppTest::TearDown();
  }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  std::string scriptFile(const std::string& name, const std::string& text) {
    const std::string path = m_folder.file(name);
    write(path, text);
    return path;
  }

  fs::path m_program;
  std::vector<std::string> m_console;
  std::vector<std::string> m_boxes;
  std::unique_ptr<TorvaneDoc> document;
};

TEST_F(ScriptRuns, TheEntryIsMainElseTheOnlyDollarFunctionElseTheUsersChoice) {
  const struct {
    const char* functions;
    std::optional<std::string> choice;  // the chooser's answer
    int answer;
    std::vector<std::string> printed;
    std::vector<std::string> offered;
  } cases[] = {
      {"global main() { puts(\"main\"); } global $a() { puts(\"a\"); } global $b() { puts(\"b\"); }", "a", 1,
       {"main"}, {}},
      {"global $a() { puts(\"a\"); }", "b", 1, {"a"}, {}},
      {"global $a() { puts(\"a\"); } global $b() { puts(\"b\"); }", "b", 1, {"b"}, {"b", "a"}},
      {"global $a() { puts(\"a\"); } global $b() { puts(\"b\"); }", std::nullopt, 0, {}, {"b", "a"}},
      {"global helper() { puts(\"helper\"); }", "helper", 0, {}, {}},
  };
  for (const auto& c : cases) {
    m_console.clear();
    std::vector<std::string> offered;
    document->SetFunctionChooser([&](const std::vector<std::string>& names) {
      offered = names;
      return c.choice;
    });
    EXPECT_EQ(document->RunScriptFile(scriptFile("entry.d", c.functions), nullptr, nullptr), c.answer) << c.functions;
    EXPECT_EQ(m_console, c.printed) << c.functions;
    EXPECT_EQ(offered, c.offered) << c.functions;
  }
}

TEST_F(ScriptRuns, NoScriptRunsWhileAJavaProgramRuns) {
  const std::string file = scriptFile("busy.d", "global main() { puts(\"ran\"); }");
  document->SetJavaBusyCheck([] { return true; });
  EXPECT_EQ(document->RunScriptFile(file, nullptr, nullptr), 0);
  EXPECT_EQ(m_boxes, std::vector<std::string>{"Wait please...  Script already executes..."});
  EXPECT_TRUE(m_console.empty());

  document->SetJavaBusyCheck({});  // the Java host's own flag: nothing runs there
  EXPECT_EQ(document->RunScriptFile(file, nullptr, nullptr), 1);
  EXPECT_EQ(m_console, std::vector<std::string>{"ran"});
}

TEST_F(ScriptRuns, ElementScriptsSeeTheirElementInTheKindsVariable) {
  const struct {
    int kind;
    std::int32_t index;
    const char* printed;
    const char* variable;
  } cases[] = {{1, 7, "Node 7", "Node"},          {2, 3, "Edge 3", "Edge"},    {4, 0, "Contour 0", "Contour"},
               {8, 12, "Area 12", "Area"},        {64, 4, "Object 5", "Object"}};
  for (const auto& c : cases) {
    m_console.clear();
    EXPECT_EQ(document->OnElementScript(29401, c.kind, c.index), 1) << c.kind;
    EXPECT_EQ(m_console, std::vector<std::string>{c.printed}) << c.kind;
    EXPECT_EQ(document->ScriptHost().VariableValue(c.variable), nullptr) << c.variable << " is removed again";
  }
  m_console.clear();
  EXPECT_EQ(document->OnElementScript(29401, 16, 1), 0) << "no scripts for other kinds";
  EXPECT_EQ(document->OnElementScript(29402, 1, 1), 0) << "no second node script";
  EXPECT_TRUE(m_console.empty());
}

TEST_F(ScriptRuns, ElementMenusGetTheKindsScriptsAfterRunScript) {
  write(m_program / "Scripts.Obj" / "Fix_depth##DEPARE.d", "global main() { return 0; }\n");
  document->LoadScriptMenus();
  const std::vector<MenuEntry> base{{"Locate", 700, {}}, {"Run Script...", 29400, {}}, {"Properties", 701, {}}};
  const std::string depare = "depare";
  const std::string lights = "LIGHTS";
  const struct {
    const std::string* filter;
    std::vector<std::string> texts;
  } cases[] = {{nullptr, {"Locate", "Run Script...", "Fix depth", "Show", "Properties"}},
               {&depare, {"Locate", "Run Script...", "Fix depth", "Show", "Properties"}},
               {&lights, {"Locate", "Run Script...", "Show", "Properties"}}};
  for (const auto& c : cases) {
    std::vector<MenuEntry> menu = base;
    document->InsertElementScripts(64, menu, c.filter);
    std::vector<std::string> texts;
    for (const MenuEntry& item : menu) texts.push_back(item.text);
    EXPECT_EQ(texts, c.texts);
  }
  std::vector<MenuEntry> menu = base;
  document->InsertElementScripts(64, menu, nullptr);
  EXPECT_EQ(menu[2].id, 29401);
  EXPECT_EQ(menu[3].id, 29402) << "numbered in the tree's order";
  m_console.clear();
  EXPECT_EQ(document->OnElementScript(29402, 64, 0), 1);
  EXPECT_EQ(m_console, std::vector<std::string>{"Object 1"});
}

TEST_F(ScriptRuns, TheScriptDialogsAskForAFileAndRememberTheirFolderForTheRun) {
  const fs::path other = m_folder.path() / "other";
  fs::create_directories(other);
  write(other / "tool.d", "global main() { puts(\"tool\"); }\n");
  write(other / "tool.dx", "global main() { puts(\"dx\"); }\n");
  std::vector<ui::FileDialogRequest> requests;
  ui::FileDialogAnswer answer;
  ui::setFileDialogPresenter([&](const ui::FileDialogRequest& request) {
    requests.push_back(request);
    return answer;
  });

  answer = {ui::kFileDialogOk, {(m_program / "Scripts.Node" / "Show.d").string()}, 2};
  EXPECT_EQ(document->OnElementScript(29400, 1, 9), 1);
  EXPECT_EQ(m_console, std::vector<std::string>{"Node 9"});
  answer = {ui::kFileDialogCancel, {}, 1};
  EXPECT_EQ(document->OnElementScript(29400, 1, 9), 0);
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].folder, (m_program / "Scripts.Node").string()) << "the element dialog's own folder";
  EXPECT_EQ(requests[1].filterIndex, 2);
  EXPECT_EQ(requests[0].filter, "Script (*.d)|*.d|Script Executable (*.da)|*.da||");
  EXPECT_EQ(requests[0].defaultExtension, "d");

  m_console.clear();
  answer = {ui::kFileDialogOk, {(other / "tool.d").string()}, 1};
  EXPECT_EQ(document->OnToolScript(29100), 1);
  EXPECT_EQ(m_console, std::vector<std::string>{"tool"});
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_NE(requests[2].folder, (m_program / "Scripts.Node").string()) << "Run External Script keeps its own";
  answer = {ui::kFileDialogOk, {(other / "tool.dx").string()}, 1};
  EXPECT_EQ(document->OnToolScript(29100), 0) << "a .dx file runs nothing";
  EXPECT_EQ(requests[3].folder, other.string());
  EXPECT_EQ(m_console, std::vector<std::string>{"tool"});
}

TEST_F(ScriptRuns, ARunThatChangesTheActiveChartMarksTheDocumentModified) {
  _chart_* chart = app_test::makeCityPlanChart(m_folder.file("town.dcf"));
  ASSERT_EQ(document->AddChart(chart, nullptr), 1);
  document->SetActiveChart(chart);
  document->SetModifiedFlag(false);
  const auto handle = static_cast<std::int32_t>(DatasetHandleOf(chart));

  const std::string reads = scriptFile("reads.d", "global main() { puts(\"edges \" + chEdgeNum(Dataset)); }");
  EXPECT_EQ(document->RunElementScript("Dataset", handle, reads, true, nullptr), 0);
  EXPECT_EQ(m_console, std::vector<std::string>{"edges 0"});
  EXPECT_FALSE(document->IsModified()) << "a run that changes nothing";
  EXPECT_EQ(document->UndoCount(), 0u) << "and leaves no undo step";

  const std::string adds = scriptFile("adds.d", "global main() { chCrtNode(Dataset, 0, 0); }");
  EXPECT_EQ(document->RunElementScript("Dataset", handle, adds, false, nullptr), 0);
  EXPECT_FALSE(document->IsModified()) << "not watched";
  EXPECT_EQ(document->RunElementScript("Dataset", handle, adds, true, nullptr), 0);
  EXPECT_TRUE(document->IsModified()) << ::testing::PrintToString(m_console);
  ASSERT_GE(document->UndoCount(), 1u) << "the watched run is one undo step";
  const std::int32_t nodes = chart->topology.tables->nodes.live;
  ASSERT_EQ(document->Undo(), 1);
  EXPECT_EQ(document->GetActiveChart()->topology.tables->nodes.live, nodes - 1) << "undo takes the node back";
  EXPECT_EQ(m_console, std::vector<std::string>{"edges 0"}) << "the same script runs twice";

  const std::string broken = scriptFile("broken.d", "global main() { puts( }");
  m_console.clear();
  EXPECT_NE(document->RunElementScript("Dataset", handle, broken, true, nullptr), 0);
  ASSERT_EQ(m_console.size(), 1U) << "the compile error is printed";
  EXPECT_EQ(document->ScriptHost().VariableValue("Dataset"), nullptr);
}

TEST_F(ScriptRuns, AnArgumentReachesAScriptOfTheProgramFolder) {
  write(m_program / "greet.d", "global main() { puts(\"hello \" + Argument); }\n");
  EXPECT_EQ(document->RunScriptWithArgument("greet.d", "harbour"), 1);
  EXPECT_EQ(m_console, std::vector<std::string>{"hello harbour"});
  EXPECT_EQ(document->ScriptHost().VariableValue("Argument"), nullptr);
}

}  // namespace
}  // namespace app
