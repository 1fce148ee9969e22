/*
 * Runs script built-ins by name against charts held in memory and lets a test inspect both their
 * results and their effects. The suite setup compiles the catalogue into two dictionary files in a
 * temporary folder shared by the suite's tests. Each test then starts the libraries, loads the
 * first dictionary and attaches the document to the interpreter. The call helpers push arguments
 * and run a built-in, which reaches the charts through the document's overrides. Teardown closes
 * the charts before it unloads the dictionaries and releases the libraries.
 */
#pragma once
// A document of real charts for the chart-context built-ins: it keeps the
// charts it is given in order, holds one reference to each, and records
// what the built-ins ask of it. The libraries a chart needs are started by
// CtxTest.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "appcore/dataset_handles.h"
#include "bridge/ctx_proc.h"
#include "chart/model/chart_dictionaries.h"
#include "formats/registry/load_library.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"
#include "tests/script/core/test_proc.h"

namespace ctx_test {

// Public fields serve both directions: tests set some of them to steer the answers, and read
// others to see what was asked.
class ChartDocument : public ScriptDocument {
 public:
  // The order here is the order NextChart walks. A chart in this list is closed by RemoveDataset
  // or closeAll, so a test must not close it directly.
  std::vector<_chart_*> charts;
  std::vector<_chart_*> background;
  std::map<_chart_*, std::int32_t> priorities;
  std::map<_chart_*, std::pair<bool, bool>> dictionaryFlags;
  std::vector<std::string> lines;
  // Set to false to make SetDatasetDictionaryFlags refuse and store nothing.
  bool keepsRecords = true;
  // Set to true to make AddDataset refuse; the chart is then not stored, and this document will
  // not close it.
  bool refuses = false;
  _chart_* current = nullptr;
  GeodProjection view{};
  bool hasView = false;
  bool magnify = false;
  int refreshes = 0;
  int redraws = 0;

  ~ChartDocument() override { closeAll(); }
  // Each handle is forgotten while its chart pointer is still valid, then the chart is closed.
  // Clearing the list makes a second call harmless, which matters because both TearDown and the
  // destructor call this.
  void closeAll() {
    for (_chart_* chart : charts) {
      ForgetDatasetHandle(chart);
      Load_CloseChart(chart);
    }
    charts.clear();
  }

  void WriteMessageLine(std::string_view text) override { lines.emplace_back(text); }
  // Null asks for the first chart. With charts {a, b} the walk is null to a, a to b, b to null; a
  // chart that is not in the list also gives null.
  _chart_* NextChart(_chart_* chart) override {
    if (!chart) return charts.empty() ? nullptr : charts.front();
    const auto found = std::find(charts.begin(), charts.end(), chart);
    return found == charts.end() || found + 1 == charts.end() ? nullptr : *(found + 1);
  }
  _chart_* ActiveChart() override { return current; }
  _chart_* LoadOSMFile(const OsmRequest&) override { return nullptr; }
  std::int32_t SettingsInt(std::string_view, std::int32_t fallback) override { return fallback; }

  bool AddDataset(_chart_* chart) override {
    if (refuses) return false;
    charts.push_back(chart);
    return true;
  }
  // Closing comes last because the steps before it still use the pointer as a key. An unknown
  // chart is left untouched and reported with false.
  bool RemoveDataset(_chart_* chart) override {
    const auto found = std::find(charts.begin(), charts.end(), chart);
    if (found == charts.end()) return false;
    charts.erase(found);
    priorities.erase(chart);
    ForgetDatasetHandle(chart);
    Load_CloseChart(chart);
    return true;
  }
  // The count check keeps a mere query from adding an entry to the map; a chart without a priority
  // reads as 0.
  std::int32_t DatasetPriority(_chart_* chart) override { return priorities.count(chart) ? priorities[chart] : 0; }
  void SetDatasetPriority(_chart_* chart, std::int32_t priority) override { priorities[chart] = priority; }
  bool SetDatasetDictionaryFlags(_chart_* chart, bool second, bool third) override {
    if (!keepsRecords) return false;
    dictionaryFlags[chart] = {second, third};
    return true;
  }
  bool IsInBackground(_chart_* chart) override {
    return std::find(background.begin(), background.end(), chart) != background.end();
  }
  // Removes every occurrence, since moving a chart to the background twice lists it twice.
  // Succeeds even if the chart was not there.
  bool MoveDatasetToForeground(_chart_* chart) override {
    background.erase(std::remove(background.begin(), background.end(), chart), background.end());
    return true;
  }
  bool MoveDatasetToBackground(_chart_* chart) override {
    background.push_back(chart);
    return true;
  }
  const GeodProjection* ViewProjection() override { return hasView ? &view : nullptr; }
  // Leaves the point as it is and only reports whether a view is set.
  bool TransformDatum(_chart_*, GeodGeoPoint&, bool) override { return hasView; }
  // A plain scale that UnprojectPoint reverses: 250 becomes 25 and goes back to 250.
  bool ProjectPoint(double x, double y, double* wx, double* wy) override {
    *wx = x / 10;
    *wy = y / 10;
    return true;
  }
  bool UnprojectPoint(double wx, double wy, double* x, double* y) override {
    *x = wx * 10;
    *y = wy * 10;
    return true;
  }
  bool GetMagnify() override { return magnify; }
  void SetMagnify(bool on) override { magnify = on; }
  void RefreshViews() override { ++refreshes; }
  void RedrawViews(int) override { ++redraws; }
};

// The libraries started, the S-57 edition 3 dictionary (identifier 3)
// compiled into a scratch program folder and loaded, and an interpreter of
// the chain (the chart-context class unless a test asks for a class above
// it) serving a document of real charts.
template <class Proc = CtxProc>
class CtxTestOf : public ::testing::Test {
 protected:
  // A function-local static gives each instantiation of the template one path, shared by the
  // static suite functions and the tests, with no separate definition.
  static std::filesystem::path& folder() {
    static std::filesystem::path path;
    return path;
  }
  static std::string dictionaryPath() { return (folder() / "S57_3Eng.dic").string(); }
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ctx_dict_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder() = pattern;
    std::ifstream in(kwtest::s57CatalogueSource(), std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeDictionary(source, "S57_3Eng");
    // The same catalogue as the dictionary edition 3.1 cells ask for.
    std::string edition31 = source;
    // The searched text is 15 characters long. It must occur in the catalogue: a failed find would
    // make replace throw. The first occurrence alone is changed.
    edition31.replace(edition31.find("int4 version 3;"), 15, "int4 version 33;");
    writeDictionary(edition31, "S57_3Eng33");
  }
  // The folder and title set in the tree tell Dict_WriteDic where to write, hence the trailing
  // slash. It returns void because the ASSERT macros need that.
  static void writeDictionary(const std::string& source, const char* title) {
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(source.c_str(), error);
    ASSERT_NE(tree, nullptr) << error;
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", folder().c_str());
    std::snprintf(tree->title, sizeof tree->title, "%s", title);
    ASSERT_EQ(Dict_WriteDic(tree), 0);
    Dict_FreeTree(tree);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(folder());
  }
  void SetUp() override {
    // Set before the libraries start, so that they run with the scratch folder as program folder;
    // TearDown resets it to an empty path.
    platform::win::setProgramFolderForTesting(folder());
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_EQ(ch_InitLibrary(), 1);
    m_dictionary = ch_LoadDictionary(dictionaryPath().c_str());
    ASSERT_NE(m_dictionary, nullptr);
    proc.SetDocument(&document);
    proc.SetErrorMode(0);  // failures leave their message and go on
  }
  // Undoes SetUp in reverse: charts go before the dictionaries, and the libraries are released in
  // the opposite order to their start.
  void TearDown() override {
    document.closeAll();
    ch_UnloadAllDictionaries(nullptr);
    platform::win::setProgramFolderForTesting({});
    ch_ReleaseLibrary();
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // The result of a built-in as the table texts of test_proc.h write it.
  std::string call(std::string_view name, std::initializer_list<kwxVariant> args = {}) {
    return script_test::outcomeOf(proc, name, args);
  }
  std::int32_t callInt(std::string_view name, std::initializer_list<kwxVariant> args = {}) {
    return script_test::callBuiltin(proc, name, args).value.ToInt();
  }
  double callReal(std::string_view name, std::initializer_list<kwxVariant> args = {}) {
    return script_test::callBuiltin(proc, name, args).value.ToDouble();
  }
  // A Mercator dataset of the test dictionary, made the script's way.
  std::int32_t mercator(const char* name, double lat = 60, double lon = 25) {
    return callInt("chCrtMercatorDataset*8", {script_test::ansiText(name), script_test::num(3),
                                              script_test::realValue(50000), script_test::realValue(lat),
                                              script_test::realValue(lon), script_test::realValue(lat),
                                              script_test::ansiText("W84"), script_test::realValue(100)});
  }

  // Sets a variable and reads it back after a built-in wrote it by reference.
  kwxVariant callWithVariables(std::string_view name, std::vector<kwxVariant> values,
                               std::vector<std::string> variables, std::vector<kwxVariant>* out) {
    // A recognisable starting value: a variable the built-in leaves alone reads back as -777.
    for (const std::string& variable : variables) proc.SetVariable(variable, script_test::num(-777));
    for (const kwxVariant& value : values) proc.PushValue(value);
    for (const std::string& variable : variables) script_test::pushVariable(proc, variable);
    // The stack height without the arguments just pushed: two values and one variable on an empty
    // stack give 3 - 3 = 0.
    const int before = proc.ValueStack().Count() - static_cast<int>(values.size() + variables.size());
    kwxVariant result;
    // Success means code 0 and exactly one value left in place of the arguments; otherwise a
    // default-constructed result is returned.
    if (proc.CallBuiltin(proc.LookupBuiltin(name)) == 0 && proc.ValueStack().Count() == before + 1)
      result = proc.ValueStack().Pop().value;
    while (proc.ValueStack().Count() > before) proc.ValueStack().Drop();
    out->clear();
    // Values come back in the order the variables were named, whether or not the call succeeded.
    for (const std::string& variable : variables) out->push_back(*proc.VariableValue(variable));
    return result;
  }

  // Declared before proc, so it is destroyed after the interpreter that was given its address.
  ChartDocument document;
  script_test::Recording<Proc> proc;
  DictHandle* m_dictionary = nullptr;
};

class CtxTest : public CtxTestOf<CtxProc> {};

}  // namespace ctx_test
