/*
 * Drives the main document through its public calls and checks what comes of them: tool options,
 * settings, the library and script attached to a chart, and the calls recorded by the fixture's
 * backends. Much of this state is read while a document starts or takes in a chart, so tests write
 * settings and files before newDocument() or the load. Some of it is process-wide and outlives the
 * document, so several tests put back options, the program folder or the message-box presenter
 * before they end.
 */
#include "app/torvane_doc.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "bridge/rule_script_hook.h"
#include "editor/dialogs/text_popups.h"
#include "presentation/graphdict/graph_dict.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/ring_status.h"
#include "platform/ui/message_box.h"
#include "presentation/pres/chart_presentation.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/options.h"
#include "tests/app/app_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/export/kit/export_kit.h"
#include "tests/formats/s57/noaa_fixture.h"

namespace app {
namespace {

using app_test::AppTest;
using app_test::TempFolder;

class TorvaneDocTest : public AppTest {
 protected:
  // A document ready for charts whose console lines are kept.
  std::unique_ptr<TorvaneDoc> newDocument() {
    // The console goes in before OnNewDocument(), so lines printed while the document starts are
    // kept too. The callback holds this fixture, so the document must not outlive the test.
    auto document = std::make_unique<TorvaneDoc>();
    document->SetConsole([this](const std::string& line) { m_console.push_back(line); });
    EXPECT_EQ(document->OnNewDocument(), 1);
    return document;
  }
  // Lines pile up over all the documents one test makes; the export test therefore looks at the
  // last line.
  std::vector<std::string> m_console;
};

TEST_F(TorvaneDocTest, TheDocumentFixesItsLibraryOptions) {
  // 7 is none of the values expected below, so an option the constructor left alone would show.
  // OnNewDocument() is not called: construction by itself must set them.
  for (int option : {11, 21, 18, 1}) Tool_SetOption(option, 7);
  TorvaneDoc document;
  EXPECT_EQ(Tool_GetOption(11), 3);
  EXPECT_EQ(Tool_GetOption(21), 1);
  EXPECT_EQ(Tool_GetOption(18), 1);  // cells are checked against their catalogue's CRC
  EXPECT_EQ(Tool_GetOption(1), 2);
}

TEST_F(TorvaneDocTest, NewDocumentReadsTheSettingsAndClosingWritesThemBack) {
  // The temporary program folder holds a single script, Fix.d. That is why "Fix" resolves to
  // "Fix.d" while "Gone" finds no file and becomes empty.
  TempFolder program;
  std::filesystem::create_directories(program.path() / "Scripts.Obj");
  std::ofstream(program.file("Scripts.Obj/Fix.d")) << "global main() { return 0; }\n";
  platform::win::setProgramFolderForTesting(program.path());
  DisabledAcronyms::clear();
  settings().writeString("Settings", "UserEdiObj1", "Fix");
  settings().writeString("Settings", "UserEdiObj2", "Gone");
  // The doubled semicolon makes an empty item. It must be skipped on reading, as the list written
  // back holds just the two names.
  settings().writeString("Settings", "DisabledAcros", "LIGHTS;;BUAARE");
  settings().writeInt("Settings", "S57IDAttrs", 0);
  settings().writeInt("Settings", "CooPrecis", 4);
  {
    auto document = newDocument();
    EXPECT_EQ(document->GetTitle(), "<no active chart>");
    EXPECT_EQ(document->Settings().userEdiObj1, "Fix.d");
    EXPECT_EQ(document->Settings().userEdiObj2, "");  // no Gone.d
    EXPECT_TRUE(DisabledAcronyms::contains("LIGHTS"));
    EXPECT_TRUE(DisabledAcronyms::contains("BUAARE"));
    EXPECT_EQ(Tool_GetOption(29), 0);
    EXPECT_EQ(Tool_GetOption(25), 4);
    EXPECT_EQ(document->GraphLibName(), program.file("GraphLibCity.shm"));
    // Must be set before OnCloseDocument(), which otherwise leaves the settings alone, as the next
    // test shows.
    document->SetWritesSettingsOnClose(true);
    document->OnCloseDocument();
  }
  // The program folder is process-wide, so it is pointed elsewhere before the local temporary
  // folder goes out of scope.
  platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
  // The default "x" tells a key written back as empty from a key that is absent.
  EXPECT_EQ(settings().readString("Settings", "UserEdiObj2", "x"), "");
  const std::string acronyms = settings().readString("Settings", "DisabledAcros", "");
  // Both orders are accepted because the order of the names is not part of the contract. Each name
  // is followed by a semicolon, the last one included.
  EXPECT_TRUE(acronyms == "LIGHTS;BUAARE;" || acronyms == "BUAARE;LIGHTS;") << acronyms;
  EXPECT_EQ(settings().findInt("AdvancedControls\\HairCross", "Width"), 1);
  DisabledAcronyms::clear();
  Tool_SetOption(29, 1);
}

TEST_F(TorvaneDocTest, SettingsAreNotWrittenWithoutAMainWindow) {
  auto document = newDocument();
  document->OnCloseDocument();
  EXPECT_FALSE(settings().contains("Settings", "AppID"));
}

TEST_F(TorvaneDocTest, OpenStreetMapFilesComeInBelowEveryChart) {
  // A full path, so the library is found whatever the program folder is.
  settings().writeString("Scripts", "GraphLibName",
                         (kwtest::testDataDir().parent_path().parent_path() / "data/graphlib/GraphLibCity.shm").string());
  auto document = newDocument();
  // Apart from the path this request keeps its defaults, and the first recorded call shows what
  // they become: scale 100000, the language text "(null)" and no bounds.
  ScriptDocument::OsmRequest first;
  first.path = m_folder.file("a.osm");
  _chart_* a = document->LoadOSMFile(first);
  ASSERT_NE(a, nullptr);
  ScriptDocument::OsmRequest second = first;
  second.path = m_folder.file("b.osm");
  second.scale = 25000;
  second.languagePrefix = "de";
  // One side set is enough for bounds to be passed on; the second entry, not set here, arrives as
  // 0.0.
  second.north = 47.3;
  second.objectFlags = 0x1234;
  second.extraFlags = 9;
  _chart_* b = document->LoadOSMFile(second);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(document->LoadOSMFile(first), nullptr);  // open already

  // Two calls for three loads: the repeated path was turned down before it reached the backend.
  ASSERT_EQ(m_backends.osmCalls.size(), 2u);
  const auto& call0 = m_backends.osmCalls[0];
  EXPECT_EQ(call0.scale, 100000.0);
  EXPECT_EQ(call0.language, "(null)");
  EXPECT_FALSE(call0.withBounds);
  const auto& call1 = m_backends.osmCalls[1];
  EXPECT_EQ(call1.scale, 25000.0);
  EXPECT_EQ(call1.language, "de");
  ASSERT_TRUE(call1.withBounds);
  EXPECT_EQ(call1.bounds[0], 47.3);
  EXPECT_EQ(call1.bounds[1], 0.0);
  EXPECT_EQ(call1.options, 0x1234u);  // no 0x40 added on this path
  EXPECT_EQ(call1.extra, 9);

  // Loading a second chart does not take the active state from the first.
  EXPECT_EQ(document->GetActiveChart(), a);
  // The newer chart lies below (the drawing library renumbers the others as it inserts).
  EXPECT_LT(document->GetChartPriority(b), document->GetChartPriority(a));
  // Null starts the walk, and it starts with the chart of higher priority, so a comes first
  // although b is newer.
  EXPECT_EQ(document->GetNextChart(nullptr), a);
  // The document's graphic library ("Scripts"/"GraphLibName") was attached.
  EXPECT_NE(GetChartOutputObject(a), nullptr);
}

TEST_F(TorvaneDocTest, ExportHandsTheChartRulesAndOptionsToTheWriter) {
  settings().writeString("Scripts", "GraphLibName",
                         (kwtest::testDataDir().parent_path().parent_path() / "data/graphlib/GraphLibCity.shm").string());
  auto document = newDocument();
  ScriptDocument::OsmRequest request;
  request.path = m_folder.file("town.osm");
  _chart_* chart = document->LoadOSMFile(request);
  ASSERT_NE(chart, nullptr);
  // Kept because the export detaches the library from the chart: afterwards the pointer can no
  // longer be asked for, yet the writer must have received this very one.
  GraphDict_t* library = GetChartOutputObject(chart);
  ASSERT_NE(library, nullptr);

  std::ofstream(m_folder.file("rules.shm")) << "int4 version 1;\n";
  PackageExportRequest exportRequest;
  exportRequest.chart = chart;
  exportRequest.destination = m_folder.file("town.qnm");
  exportRequest.rulesPath = m_folder.file("rules.shm");
  exportRequest.language = "EN";
  exportRequest.codePage = 1252;
  exportRequest.cellSize = 65536;
  // The writer gets {2, 3, 7}: class 2 joins the two classes named here on the way.
  exportRequest.excludedClasses = ExcludedClassesOf({3, 7});
  exportRequest.gridInfRouter = 32;
  // The flags pass through unchanged: 0x5013 | 0x100 is 0x5113.
  exportRequest.flags = 0x5013 | 0x100;
  EXPECT_EQ(document->ExportQNM(exportRequest), 1);
  ASSERT_EQ(m_backends.writes.size(), 1u);
  const PackageWrite& write = m_backends.writes[0];
  EXPECT_EQ(write.chart, chart);
  EXPECT_EQ(write.graphicDictionary, library);
  EXPECT_NE(write.rules, nullptr);
  EXPECT_EQ(write.destination, m_folder.file("town.qnm"));
  EXPECT_EQ(write.language, "EN");
  EXPECT_EQ(write.codePage, 1252);
  EXPECT_EQ(write.cellSize, 65536);
  EXPECT_EQ(write.excludedClasses, (std::vector<std::int32_t>{2, 3, 7}));
  EXPECT_EQ(write.gridInfRouter, 32);
  EXPECT_EQ(write.flags, 0x5113u);
  EXPECT_EQ(GetChartOutputObject(chart), nullptr);  // the export took the library

  // Rules that cannot be loaded stop the export before the writer is called, so the number of
  // writes stays at 1.
  exportRequest.rulesPath = m_folder.file("missing.shm");
  EXPECT_EQ(document->ExportQNM(exportRequest), 0);
  EXPECT_EQ(m_backends.writes.size(), 1u);
  ASSERT_FALSE(m_console.empty());
  // rfind with position 0 tests for a prefix; the reason after the colon is left open.
  EXPECT_EQ(m_console.back().rfind("*** cannot load " + m_folder.file("missing.shm") + ": ", 0), 0u) << m_console.back();
}

TEST_F(TorvaneDocTest, AGraphicLibraryBringsItsDrawingScript) {
  std::ofstream(m_folder.file("lib.shm")) << "colors { red { ubyte rgb { 255 0 0 } } }\n";
  // The script is found through the library's name, lib.shm leading to lib.d. The hook below is
  // called with 4 and 0 and yields "#r5", so the sum the script sees is one higher than the sum
  // passed in.
  std::ofstream(m_folder.file("lib.d")) << "global style(ds, row, zero) { return \"#r\" + str(row + zero); }\n";
  // Deliberately unloadable: if this file is chosen, the chart ends up without a script, which
  // shows which of the two was taken.
  std::ofstream(m_folder.file("lib.da")) << "not instruction text\n";
  namespace fs = std::filesystem;
  // Read once, so that lib.da can be placed against the same moment in both cases while lib.d
  // stays untouched.
  const auto sourceTime = fs::last_write_time(m_folder.file("lib.d"));
  settings().writeString("Scripts", "GraphLibName", m_folder.file("lib.shm"));

  struct Case {
    const char* name;
    int compiledAgeSeconds;  // of lib.da against lib.d: positive older
    const char* hookText;    // null: no script attached
  };
  const Case cases[] = {
      {"an older compiled script is ignored", 60, "#r5"},
      {"a compiled script as old as the source is taken", 0, nullptr},  // and this one does not load
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Age 60 puts lib.da a minute before lib.d, so the source is compiled. Age 0 makes the times
    // equal, and a tie goes to the compiled file.
    fs::last_write_time(m_folder.file("lib.da"), sourceTime - std::chrono::seconds(c.compiledAgeSeconds));
    auto document = newDocument();
    ScriptDocument::OsmRequest request;
    request.path = m_folder.file(std::string(c.name) + ".osm");
    _chart_* chart = document->LoadOSMFile(request);
    ASSERT_NE(chart, nullptr);
    EXPECT_NE(GetChartOutputObject(chart), nullptr);
    char text[16] = "x";
    if (c.hookText) {
      ASSERT_NE(GetChartScript(chart), nullptr);
      EXPECT_EQ(ConvRuleScriptHook("style", chart, 4, 0, text, sizeof text), 1);
      EXPECT_STREQ(text, c.hookText);
      // The hook answers 1 even though the script has no such function. The sign of failure is the
      // buffer, which held "#r5" and is now empty.
      EXPECT_EQ(ConvRuleScriptHook("missing", chart, 4, 0, text, sizeof text), 1);  // a failed call
      EXPECT_STREQ(text, "");
    } else {
      EXPECT_EQ(GetChartScript(chart), nullptr);
      // Without a script the answer is 1 as well, so the return value does not tell whether a
      // script ran.
      EXPECT_EQ(ConvRuleScriptHook("style", chart, 4, 0, text, sizeof text), 1);
    }
  }
}

TEST_F(TorvaneDocTest, APaperChartWithoutALibraryNameGetsTheDocumentsLibrary) {
  settings().writeString("Scripts", "GraphLibName",
                         (kwtest::testDataDir().parent_path().parent_path() / "data/graphlib/GraphLibCity.shm").string());
  settings().writeInt("Settings", "EditAll", 0);  // paper charts get a library whatever EditAll says
  auto document = newDocument();
  struct Case {
    const char* name;
    std::int32_t dictionaryId;
    bool getsLibrary;
  };
  // The same library name is set for both cases, and the first proves that it loads. The city
  // plan's missing library therefore comes from EditAll being 0.
  const Case cases[] = {{"paper chart", 1650, true}, {"city plan while EditAll is off", app_test::kCityPlan, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _chart_* chart = app_test::makeWorkChart(m_folder.file(std::string(c.name) + ".dcf"), c.dictionaryId);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(document->AddChart(chart, nullptr), 1);
    EXPECT_EQ(GetChartOutputObject(chart) != nullptr, c.getsLibrary);
  }
}

TEST_F(TorvaneDocTest, ThePriorityModeOpensTheSpinnerOnTheChosenObject) {
  auto document = newDocument();
  _chart_* chart = app_test::makeWorkChart(m_folder.file("priority.dcf"));
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(document->AddChart(chart, nullptr), 1);
  document->SetActiveChart(chart);
  ChFeatureTable* table = chart->featureTable;
  ChFeature* buoy = ch_CreateFeature(1651, table, ch_ChartDictionary(table, 0));
  ASSERT_NE(buoy, nullptr);
  const std::int32_t row = ch_FeatureRow(table, buoy);
  // The edit mode decides what choosing an object opens, so it is set before the choice.
  document->SetEditMode(581);
  // The handle packs the row above the low byte and the object kind into it: row 3 gives 0x300 |
  // kChObjectFeature.
  ASSERT_EQ(document->ChooseObjectAndEditValue({static_cast<std::uint32_t>(row) << 8 | kChObjectFeature}, 1), 1);
  QWidget* popup = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && dynamic_cast<ShiftsDlg*>(w)) popup = w;
  ASSERT_NE(popup, nullptr);
  // Closed, and its events handled, while the document and the chart it works on still exist.
  popup->close();
  QApplication::processEvents();
}

TEST_F(TorvaneDocTest, IntakeChecksEveryAreaWithoutCountingAChange) {
  auto document = newDocument();
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47.1, 9.5, 47, 10000, 1000, app_test::kCityPlan, 1, 0, 1, 0,
                                       m_folder.file("areas.dcf").c_str(), error);
  ASSERT_NE(chart, nullptr) << error;
  chart->featureTable->flags &= ~kConvLoadingTableMark;
  chart->topology.flags &= ~kConvLoadingTopologyMark;
  export_kit::ChartBuilder b(chart, ch_ChartDictionary(chart->featureTable, 0));
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(1000, 0), n3 = b.node(0, 1000);
  // Three edges close a triangle with corners (0, 0), (1000, 0) and (0, 1000): one area with a
  // single, valid ring.
  b.areaFeature(60450, b.area({b.line({b.edge(n1, n2), b.edge(n2, n3), b.edge(n3, n1)})}));
  ChElementTables* tables = chart->topology.tables;
  // One area was built but the count is 2, because row 0 is not used for it; the area is row 1.
  ASSERT_EQ(tables->areas.count, 2);
  ASSERT_EQ(tables->areas.records[1].refCount, 1);
  // The bit starts clear, so finding it set later proves that AddChart() did the check.
  EXPECT_EQ(tables->areas.records[1].refs[0] & kChRingChecked, 0u);
  // Read after building and just before the intake, so the comparison covers nothing but
  // AddChart().
  const std::uint32_t modifications = tables->modifications;

  ASSERT_EQ(document->AddChart(chart, nullptr), 1);
  EXPECT_NE(tables->areas.records[1].refs[0] & kChRingChecked, 0u);
  EXPECT_NE(tables->areas.records[1].refs[0] & kChRingValid, 0u);
  EXPECT_EQ(tables->modifications, modifications);
  EXPECT_EQ(document->ScriptHost().ErrorMode(), 3) << "the script host's error mode is restored";
}

TEST_F(TorvaneDocTest, SetGraphicLibraryReplacesOrDropsTheDatasetsLibrary) {
  // With EditAll at 0 the intake gives a city plan no library, so the test starts from an empty
  // slot.
  settings().writeInt("Settings", "EditAll", 0);
  auto document = newDocument();
  _chart_* chart = app_test::makeCityPlanChart(m_folder.file("library.dcf"));
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(document->AddChart(chart, nullptr), 1);
  ASSERT_EQ(GetChartOutputObject(chart), nullptr);
  ApplicationProc& host = document->ScriptHost();
  const std::uint32_t dataset = DatasetHandleOf(chart);
  // SetErrorMode() returns the mode it replaces, which is put back at the end. In mode 0 the
  // failing calls below return null and leave their text in Message().
  const int errorMode = host.SetErrorMode(0);

  // A name without folder and ending: the program folder's ".shm".
  GraphDict_t* library = host.SetGraphicLibrary(dataset, "GraphLibCity");
  ASSERT_NE(library, nullptr) << host.Message();
  EXPECT_EQ(GetChartOutputObject(chart), library);
  EXPECT_GT(GraphDict_GetLevelScale(library, 1), 0) << "the library's level table";

  // A library that does not open leaves the dataset without one.
  EXPECT_EQ(host.SetGraphicLibrary(dataset, m_folder.file("missing.shm")), nullptr);
  EXPECT_EQ(GetChartOutputObject(chart), nullptr);
  EXPECT_FALSE(host.Message().empty());

  // A library has to be attached again first, or dropping it by the empty name would not be
  // visible.
  ASSERT_NE(host.SetGraphicLibrary(dataset, "GraphLibCity.shm"), nullptr);
  EXPECT_EQ(host.SetGraphicLibrary(dataset, ""), nullptr) << "an empty name only drops the library";
  EXPECT_EQ(GetChartOutputObject(chart), nullptr);
  // The library name is a good one, so the failure must come from the handle.
  EXPECT_EQ(host.SetGraphicLibrary(dataset + 1000, "GraphLibCity"), nullptr);
  EXPECT_NE(host.Message().find("illegal dataset handle"), std::string::npos) << host.Message();
  host.SetErrorMode(errorMode);
}

TEST_F(TorvaneDocTest, ChartsWhoseDictionaryIsMissingAreRefused) {
  auto document = newDocument();
  _chart_* chart = app_test::makeCityPlanChart(m_folder.file("lost.dcf"));
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->featureTable->dictionaryCount, 1);
  DictHandle* kept = chart->featureTable->dictionaries[0];
  // The count stays 1 while the slot is null. AddChart() must notice this and leave the document's
  // chart list empty.
  chart->featureTable->dictionaries[0] = nullptr;  // a slot whose dictionary could not be found
  EXPECT_EQ(document->AddChart(chart, nullptr), 0);
  EXPECT_EQ(document->GetNextChart(nullptr), nullptr);
  (void)kept;
}

// The finalisation levels of a script's "FinalizeOSM*0" come from the
// document's dialog, and only when someone can be asked.
struct FinalizeAnswer : DocumentDialogs {
  // False acts as the user's cancel: the choice is then left as it came.
  bool ok = true;
  // Counts cancelled dialogs too, so it tells whether the dialog was reached at all.
  int shown = 0;
  bool FinalizeOSM(FinalizeOsmChoice& choice) override {
    ++shown;
    if (ok) choice.levels = {8, 9, 0, 0, 4, 6, 2};
    return ok;
  }
};

TEST_F(TorvaneDocTest, FinalizeLevelsAreAskedOnlyWhenSomeoneCanAnswer) {
  auto document = newDocument();
  FinalizeAnswer dialogs;
  document->SetDialogs(&dialogs);
  // -5 is a value the dialog never gives, so a level that was not copied would show up in the
  // comparison.
  int levels[7] = {-5, -5, -5, -5, -5, -5, -5};
  EXPECT_FALSE(document->ChooseFinalizeLevels(levels)) << "unattended: cancelled";
  EXPECT_EQ(dialogs.shown, 0) << "nothing shown";

  // Having a presenter is what counts as someone being there to answer; until now the call was
  // cancelled before the dialog was reached.
  platform::ui::setMessageBoxPresenter([](const platform::ui::MessageBoxRequest&) { return platform::ui::kIdOk; });
  ASSERT_TRUE(document->ChooseFinalizeLevels(levels));
  EXPECT_EQ(std::vector<int>(levels, levels + 7), (std::vector<int>{8, 9, 0, 0, 4, 6, 2})) << "in member order";
  dialogs.ok = false;
  EXPECT_FALSE(document->ChooseFinalizeLevels(levels));
  EXPECT_EQ(dialogs.shown, 2);
  platform::ui::setMessageBoxPresenter({});
  // The dialogs object is declared after the document and so is destroyed first; the document must
  // not keep a pointer to it.
  document->SetDialogs(nullptr);
}

}  // namespace
}  // namespace app
