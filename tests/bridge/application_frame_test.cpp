// ApplicationProc's frame: its name table and dispatcher, the run state
// (current folder, progress indicator), the message output to the document,
// dataset handles, and the two conversion built-ins of the main job with a
// recording document.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/application_proc.h"
#include "appcore/dataset_handles.h"
#include "support/tool/host_callbacks.h"
#include "tests/common/test_paths.h"
#include "tests/script/core/test_proc.h"

namespace application_frame_test {

using script_test::ansiText;
using script_test::callBuiltin;
using script_test::num;
using script_test::outcomeOf;
using script_test::Recording;

// A document with two charts (one per chart context, as far as scripts can
// tell) that records what the built-ins ask of it.
class FakeDocument : public ScriptDocument {
 public:
  // Text arrives here from two sources, WriteMessageLine and the print callback given to the
  // export host, so an expectation on it does not tell which way a line came.
  std::vector<std::string> lines;
  std::vector<OsmRequest> osmRequests;
  std::vector<PackageWrite> exports;
  bool exportHadRulesHook = false;
  _chart_ foreground{};
  _chart_ background{};
  _chart_ loaded{};
  bool loadSucceeds = true;
  // An exception leaves LoadOSMFile before the request is recorded, so a throwing load adds
  // nothing to osmRequests and does not bring the loaded chart into the chain.
  enum class Throw { None, Memory, Other } throwOnLoad = Throw::None;
  int exportResult = 1;

  void WriteMessageLine(std::string_view text) override { lines.emplace_back(text); }
  // Null asks for the first chart, a chart for its successor, and the last or an unknown one gets
  // null. After a successful load the walk goes foreground, background, loaded, null.
  _chart_* NextChart(_chart_* chart) override {
    std::vector<_chart_*> charts = {&foreground, &background};
    // Both conditions are looked at on each call, so setting loadSucceeds to false later takes the
    // loaded chart out of the chain again, although the recorded request stays.
    if (osmRequests.size() && loadSucceeds) charts.push_back(&loaded);
    if (!chart) return charts.front();
    for (std::size_t i = 0; i + 1 < charts.size(); ++i)
      if (charts[i] == chart) return charts[i + 1];
    return nullptr;
  }
  _chart_* ActiveChart() override { return &foreground; }
  _chart_* LoadOSMFile(const OsmRequest& request) override {
    if (throwOnLoad == Throw::Memory) throw std::bad_alloc();
    if (throwOnLoad == Throw::Other) throw std::runtime_error("reader failure");
    osmRequests.push_back(request);
    return loadSucceeds ? &loaded : nullptr;
  }
  // The document holds its charts: it lends them itself, and the writer records.
  void PrepareExportHost(PackageExportHost& host) override {
    host.job.print = [this](const char* line) {
      lines.emplace_back(line);
      return 0;
    };
    // Lending the chart itself rather than a copy lets a test compare write.chart with the
    // document's own chart by address.
    host.lendChart = [](_chart_* chart) { return chart; };
    host.takeBackChart = [](_chart_*, _chart_*, bool) {};
    host.writePackage = [this](ConversionJob& job, PackageWrite& write) {
      exports.push_back(write);
      exportHadRulesHook = static_cast<bool>(job.scriptHook);
      return exportResult;
    };
  }
  // Answering with the caller's fallback acts as if no setting were stored, so a test sees the
  // default, such as the 32 expected for gridInfRouter.
  std::int32_t SettingsInt(std::string_view, std::int32_t fallback) override { return fallback; }
};

int idOf(kwxProc& proc, const char* name) { return proc.LookupBuiltin(name); }

TEST(ApplicationFrame, NamesIdsAndTheChain) {
  Recording<ApplicationProc> proc;
  EXPECT_EQ(outcomeOf(proc, "StrLen*1", {ansiText("Vaduz")}), "int 5");  // a base built-in
  const auto rows = ApplicationProc::Builtins();
  ASSERT_EQ(rows.size(), 131u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // A row's id follows from its position: row 0 has base + 1 and row 130, the last, base + 131.
    // Inserting a row therefore shifts the id of every row after it.
    const int id = ApplicationProc::kApplicationBase + static_cast<int>(k) + 1;
    EXPECT_GE(id, 0x103401);
    EXPECT_LE(id, 0x103486);
    EXPECT_EQ(idOf(proc, rows[k].key.Text()), id) << rows[k].key.View();
  }
  // This table's name wins over the base's; ids below the table pass down.
  EXPECT_EQ(idOf(proc, "GetStartPath*0"), ApplicationProc::kApplicationBase + 56);
  EXPECT_LT(idOf(proc, "StrLen*1"), ApplicationProc::kApplicationBase);
  const std::string folder = platform::win::programFolder().string();
  EXPECT_EQ(outcomeOf(proc, "GetStartPath*0"), "text " + folder + "/");
}

TEST(ApplicationFrame, FailingBuiltinsReportTheirNameAndResetTheRun) {
  struct Case {
    const char* name;
    FakeDocument::Throw kind;
    // Puts a text where the second argument must be a number. That case leaves throwOnLoad at
    // None, so its failure comes from reading the arguments and not from the document.
    bool textForCount;
    std::string message;
  };
  const Case cases[] = {
      {"wrong argument type", FakeDocument::Throw::None, true, "LoadOSM*9: wrong argument type - number expected"},
      {"out of memory", FakeDocument::Throw::Memory, false, "LoadOSM*9: memory exception"},
      {"any other exception", FakeDocument::Throw::Other, false, "LoadOSM*9: exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDocument document;
    document.throwOnLoad = c.kind;
    Recording<ApplicationProc> proc;
    proc.SetDocument(&document);
    const kwxVariant count = c.textForCount ? ansiText("many") : num(0);
    // The counter is read before the call, so the check below sees just the reset that this
    // failure causes, whatever happened while the proc was set up.
    const int resetsBefore = proc.resets;
    const auto result = callBuiltin(proc, "LoadOSM*9",
                                    {ansiText("a.osm"), count, ansiText(""), num(0), num(0), num(0), num(0), num(0), num(0)});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.value.Type(), VT_EMPTY);  // nothing pushed
    EXPECT_EQ(proc.Message(), c.message);
    EXPECT_EQ(proc.RunningBuiltin(), 0);
    EXPECT_EQ(proc.resets, resetsBefore + 1);
  }
}

// The callbacks take no context argument, so their counts have to sit in globals and carry over
// from one test to the next in the same process.
int g_progressEnds = 0;
int g_progressBegins = 0;
int countBegin(const char*, int) { return ++g_progressBegins; }
int countEnd() { return ++g_progressEnds; }

TEST(ApplicationFrame, TheRunLeavesFolderAndProgressAsItFoundThem) {
  Tool_SetHostCallbacks(nullptr, countBegin, nullptr, nullptr, countEnd);
  const std::filesystem::path before = std::filesystem::current_path();
  Recording<ApplicationProc> proc;
  proc.PrepareRun();
  // The move comes after PrepareRun, as a script's own change of folder would, and ResetRunState
  // has to take it back.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  EXPECT_EQ(outcomeOf(proc, "StartIndicator*2", {ansiText("Loading"), num(10)}), "int 0");
  proc.ResetRunState();
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(g_progressBegins, 1);
  EXPECT_EQ(g_progressEnds, 1);
  proc.ResetRunState();  // nothing runs: nothing more to end
  EXPECT_EQ(g_progressEnds, 1);

  // Switched off (the presentation scripts' hosts) the indicator stays quiet.
  proc.SetIndicatorSwitch(false);
  // StartIndicator still answers 0 when switched off; only the begin count, staying at 1, shows
  // that the host was not called.
  EXPECT_EQ(outcomeOf(proc, "StartIndicator*2", {ansiText("Loading"), num(10)}), "int 0");
  EXPECT_EQ(g_progressBegins, 1);
  // The callbacks are installed through a free function and not on the proc, so they are cleared
  // here; otherwise later tests would still reach these counters.
  Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

int g_progressSets = 0;
int g_progressSteps = 0;
int countSet(int) { return ++g_progressSets; }
int countStep() { return ++g_progressSteps; }

// Without a running indicator, setting and stepping report nothing; a
// start with a total of 0 ends the one that runs.
TEST(ApplicationFrame, TheIndicatorMovesOnlyWhileItRuns) {
  // The test before leaves one begin and one end behind; without this line the counts of 1
  // expected below would be off when both run in one process.
  g_progressBegins = g_progressEnds = 0;
  Tool_SetHostCallbacks(nullptr, countBegin, countSet, countStep, countEnd);
  Recording<ApplicationProc> proc;
  EXPECT_EQ(outcomeOf(proc, "SetIndicator*1", {num(5)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "StepIndicator*0"), "int 0");
  EXPECT_EQ(g_progressSets + g_progressSteps, 0);
  EXPECT_EQ(outcomeOf(proc, "StartIndicator*2", {ansiText("Counting"), num(100)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "SetIndicator*1", {num(5)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "StepIndicator*0"), "int 0");
  EXPECT_EQ(g_progressSets + g_progressSteps, 2);
  // A total of 0 begins nothing: the begins stay at 1 while the ends go from 0 to 1, and the step
  // after it is dropped again.
  EXPECT_EQ(outcomeOf(proc, "StartIndicator*2", {ansiText("Counting"), num(0)}), "int 0");
  EXPECT_EQ(g_progressBegins, 1);
  EXPECT_EQ(g_progressEnds, 1);
  EXPECT_EQ(outcomeOf(proc, "StepIndicator*0"), "int 0");
  EXPECT_EQ(g_progressSteps, 1);
  Tool_SetHostCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(ApplicationFrame, MessagesGoToTheDocument) {
  FakeDocument document;
  // ApplicationProc itself is used, not Recording with its own written list, so the text takes the
  // class's real path to the document. Its built-ins are registered by hand here.
  ApplicationProc proc;
  proc.RegisterBuiltins();
  proc.SetDocument(&document);
  EXPECT_EQ(callBuiltin(proc, "puts*1", {ansiText("one line")}).code, 0);
  EXPECT_EQ(document.lines, std::vector<std::string>{"one line"});
  // Without a document puts still succeeds and the text is dropped: the code is 0 and the line
  // count stays at 1.
  proc.SetDocument(nullptr);
  EXPECT_EQ(callBuiltin(proc, "puts*1", {ansiText("nowhere")}).code, 0);
  EXPECT_EQ(document.lines.size(), 1u);
}

TEST(ApplicationFrame, LoadOsmPassesItsArgumentsAndAnswersADatasetHandle) {
  FakeDocument document;
  Recording<ApplicationProc> proc;
  proc.SetDocument(&document);
  // The four bounds have different values, in the order north, west, south, east, so two swapped
  // arguments would fail the checks below.
  const auto result = callBuiltin(proc, "LoadOSM*9", {ansiText("/data/li.osm"), num(0), ansiText("de"), num(47),
                                                      num(9), num(46), num(10), num(15872), num(3)});
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(document.osmRequests.size(), 1u);
  const ScriptDocument::OsmRequest& request = document.osmRequests[0];
  EXPECT_EQ(request.path, "/data/li.osm");
  EXPECT_EQ(request.scale, 0);  // the document reads 0 as 100000
  EXPECT_EQ(request.languagePrefix, "de");
  EXPECT_EQ(request.north, 47.0);
  EXPECT_EQ(request.west, 9.0);
  EXPECT_EQ(request.south, 46.0);
  EXPECT_EQ(request.east, 10.0);
  EXPECT_EQ(request.objectFlags, 15872);
  EXPECT_EQ(request.extraFlags, 3);
  const auto handle = static_cast<std::uint32_t>(result.value.ToInt());
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(ChartOfDatasetHandle(handle), &document.loaded);
  // Checked while loadSucceeds is still true, since the loaded chart belongs to the document's
  // chain only as long as it is.
  EXPECT_TRUE(proc.IsDatasetHandle(handle));

  document.loadSucceeds = false;
  EXPECT_EQ(outcomeOf(proc, "LoadOSM*9", {ansiText("/data/x.osm"), num(0), ansiText(""), num(0), num(0), num(0),
                                          num(0), num(0), num(0)}),
            "int 0");
}

TEST(ApplicationFrame, SavePolishAsQnmChecksItsDatasetAndFillsTheExport) {
  FakeDocument document;
  Recording<ApplicationProc> proc;
  proc.SetErrorMode(1);
  proc.SetDocument(&document);
  const std::string rules = (kwtest::binaryDir() / "bin" / "POICategories.shm").string();
  const int chart = static_cast<int>(DatasetHandleOf(&document.background));
  const int roads = proc.NewArray();
  for (const int roadClass : {3, 7}) {
    kwxVariant value;
    value.InitInt(roadClass);
    proc.ArrayAppend(roads, value);
  }
  const int none = proc.NewArray();
  struct Case {
    const char* name;
    int array;
    // The count comes first, then the classes: an array of 3 and 7 gives 2, 3, 7, and an empty
    // array gives 0 alone. No array, or a number that names none, gives an empty list, so the
    // writer can tell the two apart.
    std::vector<std::int32_t> excluded;  // as the writer gets them
  };
  const Case cases[] = {
      {"no array", 0, {}},
      {"two classes", roads, {2, 3, 7}},
      {"an empty array", none, {0}},
      {"an array that does not exist", 0x7FFF, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document.exports.clear();
    EXPECT_EQ(outcomeOf(proc, "chSavePolishAsQNM*8", {num(chart), ansiText("/out/li.qnm"), ansiText(rules),
                                                      ansiText("EN"), num(1252), num(262144), num(c.array),
                                                      num(0x5010)}),
              "int 1");
    ASSERT_EQ(document.exports.size(), 1u);
    const PackageWrite& write = document.exports[0];
    EXPECT_EQ(write.chart, &document.background);
    EXPECT_EQ(write.destination, "/out/li.qnm");
    EXPECT_NE(write.rules, nullptr);
    EXPECT_EQ(write.language, "EN");
    EXPECT_EQ(write.codePage, 1252);
    EXPECT_EQ(write.cellSize, 262144);
    EXPECT_EQ(write.excludedClasses, c.excluded);
    EXPECT_EQ(write.gridInfRouter, 32);  // "Settings"/"GridInfRouter" unset
    // The script passes 0x5010, and the two lowest bits are added on the way to the writer: 0x5010
    // | 0x3 = 0x5013.
    EXPECT_EQ(write.flags, 0x5013u);
    EXPECT_TRUE(document.exportHadRulesHook) << "the rules script runs through the bridge's hook";
  }

  // Rules that do not compile end the export before the writer.
  document.exports.clear();
  EXPECT_EQ(outcomeOf(proc, "chSavePolishAsQNM*8", {num(chart), ansiText("/out/li.qnm"), ansiText("/no/rules.shm"),
                                                    ansiText("EN"), num(0), num(0), num(0), num(0)}),
            "int 0");
  EXPECT_TRUE(document.exports.empty());
  ASSERT_FALSE(document.lines.empty());
  // rfind with position 0 is a starts-with test; the reason after the colon is left open.
  EXPECT_EQ(document.lines.back().rfind("*** cannot load /no/rules.shm: ", 0), 0u) << document.lines.back();

  // This chart gets a handle, but NextChart never reaches it, so it stands for a chart outside the
  // document.
  _chart_ elsewhere{};
  const int stranger = static_cast<int>(DatasetHandleOf(&elsewhere));
  for (const int handle : {stranger, 0, 0x7FFF}) {
    proc.written.clear();
    EXPECT_EQ(outcomeOf(proc, "chSavePolishAsQNM*8", {num(handle), ansiText("/out/x.qnm"), ansiText(rules),
                                                      ansiText("EN"), num(0), num(0), num(0), num(0)}),
              "int 0");
    ASSERT_FALSE(proc.written.empty());
    char expected[64];
    // The handle appears in hexadecimal without a prefix, so 0x7FFF reads 7fff.
    std::snprintf(expected, sizeof expected, "illegal dataset handle: %x", handle);
    EXPECT_NE(proc.written.back().find(expected), std::string::npos) << proc.written.back();
  }
  EXPECT_TRUE(document.exports.empty());
  proc.FreeArray(roads);
  proc.FreeArray(none);
  // The chart is a local, so its handle is given up before its storage ends; otherwise the handle
  // would name a dead address.
  ForgetDatasetHandle(&elsewhere);
}

}  // namespace application_frame_test
