// The main document's commands on all charts and its repairs of the active
// chart, run on small charts built for each case, with the questions
// answered through the message-box layer; and the script built-ins that
// reach the same operations.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/chart_compaction.h"
#include "app/planar_graph.h"
#include "app/torvane_doc.h"
#include "appcore/area_soundness.h"
#include "appcore/dataset_handles.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_digests.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"
#include "tests/app/app_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/export/kit/export_kit.h"
#include "tests/script/core/test_proc.h"

namespace app {
namespace {

namespace ui = platform::ui;
using script_test::num;
using script_test::outcomeOf;

// Checks the maintenance operations below the window, calling the document, the free helper
// functions and the script built-ins directly on charts of a few nodes and edges. Most results are
// read from the chart's element tables, where a record counts only while its live flag is set and
// numbering starts at 1. The fixture records console lines and question texts and answers from a
// queue, so a test sets its answers before each command. Several hooks and options are
// process-wide, and a test that changes one has to put it back.
constexpr std::uint16_t kRoad = 60160;  // a class of the city plan

// Owns one document per test and the presenter that answers its questions. Charts come from
// addChart, are filled through build, and are then handed to a command or to a script by dataset
// handle.
class ChartMaintenance : public app_test::AppTest {
 protected:
  // EditAll is written before the document is created, so the document starts with it off. The
  // previous message callback is kept, since the slot outlives the test.
  void SetUp() override {
    AppTest::SetUp();
    settings().writeInt("Settings", "EditAll", 0);
    document = std::make_unique<TorvaneDoc>();
    document->SetConsole([this](const std::string& line) { console.push_back(line); });
    ASSERT_EQ(document->OnNewDocument(), 1);
    document->ScriptHost().SetErrorMode(1);
    m_messageSlot = Tool_SetCallback(TOOL_SLOT_MESSAGE, reinterpret_cast<ToolCallback>(&CtxReportMessage));
    // The text is recorded before the queue is looked at, so an unplanned question still shows up
    // in asked.
    ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& request) {
      asked.push_back(request.text);
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << request.text;
        return ui::defaultAnswer(request.style);
      }
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  // The presenter goes first because its lambda holds this fixture's pointer. The document is
  // destroyed before the base class cleans up, and then the tool slots are restored, so no later
  // test calls into this one.
  void TearDown() override {
    ui::setMessageBoxPresenter({});
    document.reset();
    Tool_SetCallback(TOOL_SLOT_FILTER, nullptr);
    Tool_SetCallback(TOOL_SLOT_MESSAGE, m_messageSlot);
    AppTest::TearDown();
  }
  // A city plan chart of the document, unchanged, the active one when asked.
  _chart_* addChart(const std::string& name, bool active = true) {
    // The edit chart is known by its bare name, so that name must not get the folder put in front
    // of it.
    const std::string path = name == kEditChartName ? name : m_folder.file(name);
    _chart_* chart = app_test::makeBuildableChart(path, app_test::kCityPlan);
    EXPECT_EQ(document->AddChart(chart, nullptr), 1);
    // Reset after AddChart, so that building and adding leave no trace. Elements a test builds
    // later do count as changes.
    chart->featureTable->changeCounter = 0;
    if (active) document->SetActiveChart(chart);
    document->SetModifiedFlag(false);
    return chart;
  }
  static export_kit::ChartBuilder build(_chart_* chart) {
    return export_kit::ChartBuilder(chart, ch_ChartDictionary(chart->featureTable, 0));
  }
  // The live count leaves out deleted records, which stay in the table until something closes it
  // up.
  static int liveAreas(const _chart_* chart) { return chart->topology.tables->areas.live; }
  // Walks the document's own chain, which starts at null and ends with null. Visual tables are not
  // part of it.
  int chartCount() {
    int count = 0;
    for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart)) ++count;
    return count;
  }
  // Runs a built-in and turns its outcome text into a number: "int 8" has its first four
  // characters cut off and gives 8. Any other outcome records a failure with the text and gives
  // -999, which none of the tests expects.
  int call(const char* name, std::initializer_list<kwxVariant> args) {
    const std::string outcome = outcomeOf(document->ScriptHost(), name, args);
    EXPECT_EQ(outcome.rfind("int ", 0), 0u) << name << ": " << outcome;
    return outcome.rfind("int ", 0) == 0 ? std::stoi(outcome.substr(4)) : -999;
  }

  std::unique_ptr<TorvaneDoc> document;
  std::vector<std::string> console;
  std::vector<std::string> asked;
  std::deque<int> answers;
  // The callback found in the slot at SetUp, put back by TearDown.
  ToolCallback m_messageSlot = nullptr;
};

// --- Compaction ----------------------------------------------------------------------------

TEST(CompactionModes, TheLastDigitSelectsTheCleanupAndTheTensDigitOneSkipsTheRebuild) {
  // Mode 12 has last digit 2, hence mask 0x1F and 14 steps like mode 2, and tens digit 1, hence
  // the skip. Mode 21 has tens digit 2 and does not skip, and 112 shows that the hundreds digit
  // changes nothing.
  const struct {
    int mode;
    std::uint32_t mask;
    int steps;
    bool skips;
  } cases[] = {{0, 0x30, 10, false}, {1, 0x31, 12, false}, {2, 0x1F, 14, false}, {3, 0x0F, 10, false},
               {7, 0x07, 10, false}, {12, 0x1F, 14, true},  {10, 0x30, 10, true},  {21, 0x31, 12, false},
               {112, 0x1F, 14, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(CompactionMask(c.mode), c.mask) << c.mode;
    EXPECT_EQ(CompactionStepCount(c.mode), c.steps) << c.mode;
    EXPECT_EQ(CompactionSkipsAreaRefs(c.mode), c.skips) << c.mode;
  }
}

TEST(CompactionModes, TheQuestionShowsKilobytesRoundedDownPlusOne) {
  // The size is divided by 1024 with the rest dropped, then one is added: 1023 gives 0 + 1, 1024
  // gives 1 + 1. The last case, 5 × 2^40 bytes, gives 5368709120 + 1 and needs 64-bit arithmetic.
  const struct {
    std::int64_t bytes;
    const char* shown;
  } cases[] = {{0, "1K"}, {1023, "1K"}, {1024, "2K"}, {2047, "2K"}, {2048, "3K"},
               {std::int64_t{5} << 40, "5368709121K"}};
  for (const auto& c : cases)
    EXPECT_EQ(CompactChartQuestion(c.bytes),
              std::string("Chart occupies ") + c.shown + " in memory. Compacting may take a lot of time. Continue?");
}

TEST_F(ChartMaintenance, ACollapsedOuterContourTurnsItsAreaFeaturesIntoPoints) {
  _chart_* chart = addChart("collapsed.dcf");
  auto b = build(chart);
  // A contour that goes out and comes back the same way: no surface.
  const std::int32_t a = b.node(100, 100);
  // One closed edge from (100, 100) to (300, 100) and back. It has length but encloses nothing.
  const std::int32_t slit = b.line({b.edge(a, a, {{300, 100}})});
  const std::int32_t flat = b.areaFeature(kRoad, b.area({slit}));
  // A square whose hole collapsed keeps the square.
  const std::int32_t s1 = b.node(1000, 0), s2 = b.node(2000, 0), s3 = b.node(2000, 900), s4 = b.node(1000, 900);
  const std::int32_t square = b.line({b.edge(s1, s2), b.edge(s2, s3), b.edge(s3, s4), b.edge(s4, s1)});
  const std::int32_t h = b.node(1500, 400);
  // The same kind of slit, this time as the second ring of a good area, where it may vanish
  // without taking the area along.
  const std::int32_t hole = b.line({b.edge(h, h, {{1600, 400}})});
  const std::int32_t field = b.areaFeature(kRoad, b.area({square, hole}));
  ASSERT_EQ(liveAreas(chart), 2);

  ASSERT_EQ(document->CompactChart(chart, 2, false), 0);
  EXPECT_TRUE(document->IsModified());
  ChFeatureTable* table = chart->featureTable;
  // Rows close up in their order: the two features keep theirs.
  const ChFeature* point = ch_FeatureAt(table, flat);
  ASSERT_NE(point, nullptr);
  // The low four bits of a geometry reference hold the kind of element and chRefIndex gives the
  // record number, so the kind must be checked before a table is chosen.
  ASSERT_EQ(point->geomRef & 0x0F, kChKindNode);
  const ChNodeRecord& node = chart->topology.tables->nodes.records[chRefIndex(point->geomRef)];
  // The point stands on the node where the collapsed contour began.
  EXPECT_EQ(node.x, 100);
  EXPECT_EQ(node.y, 100);
  ASSERT_EQ(liveAreas(chart), 1);
  const ChFeature* area = ch_FeatureAt(table, field);
  ASSERT_EQ(area->geomRef & 0x0F, kChKindArea);
  // The area was built with two rings, so one reference left means that the square stayed.
  EXPECT_EQ(chart->topology.tables->areas.records[chRefIndex(area->geomRef)].refCount, 1) << "the hole is gone";
}

TEST_F(ChartMaintenance, AZeroLengthEdgeLeavesEveryContour) {
  _chart_* chart = addChart("zero.dcf");
  auto b = build(chart);
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(500, 0), n3 = b.node(500, 500), n4 = b.node(900, 0);
  // Both ends on one node and no vertex between them: the edge has no length at all.
  const std::int32_t zero = b.edge(n1, n1);
  // The empty edge stands last in this line and first in the next, so it has to be removed from
  // either end and from both of its users.
  const std::int32_t first = b.line({b.edge(n1, n2), b.edge(n2, n3), zero});
  const std::int32_t second = b.line({zero, b.edge(n1, n4)});
  b.lineFeature(kRoad, first);
  b.lineFeature(kRoad, second);

  ASSERT_EQ(document->CompactChart(chart, 3, false), 0);
  const ChElementTables& t = *chart->topology.tables;
  int lines = 0;
  // Record 0 is not an element, and dead records stay in the table, so the loop starts at 1 and
  // tests the live flag.
  for (std::int32_t line = 1; line < t.lines.count; ++line) {
    const ChLineRecord& record = t.lines.records[line];
    if (!(record.flags & kChElemLive)) continue;
    ++lines;
    for (std::int32_t k = 0; k < record.refCount; ++k) {
      // Both sides of the box must be empty. A horizontal edge such as n1 to n2 has an empty
      // height but a width of 500, and is rightly kept.
      const ChEdgeRecord& edge = t.edges.records[chRefIndex(record.refs[k])];
      EXPECT_FALSE(edge.box.xmin == edge.box.xmax && edge.box.ymin == edge.box.ymax) << "line " << line;
    }
  }
  EXPECT_EQ(lines, 2) << "both lines keep their other edges";
}

// The point features are alike, so merging equal records makes them share one. Modes 2 and 0 then
// give each feature its own again; mode 12 skips that step and leaves them sharing.
TEST_F(ChartMaintenance, TheTensDigitDecidesWhetherFeaturesGetAttributeRecordsOfTheirOwn) {
  const struct {
    int mode;
    bool ownRecords;
  } cases[] = {{2, true}, {12, false}, {0, true}};
  for (const auto& c : cases) {
    _chart_* chart = addChart("records" + std::to_string(c.mode) + ".dcf");
    auto b = build(chart);
    b.pointFeature(kRoad, b.node(10, 10));
    const std::int32_t gone = b.pointFeature(kRoad, b.node(20, 10));
    b.pointFeature(kRoad, b.node(30, 10));
    b.pointFeature(kRoad, b.node(40, 10));
    // A deleted row makes the compaction close up and merge equal records.
    ASSERT_EQ(ch_DeleteFeature(chart, gone), 0);
    ASSERT_EQ(document->CompactChart(chart, c.mode, false), 0);
    ChFeatureTable* table = chart->featureTable;
    ASSERT_EQ(ch_FeatureCount(table), 3);
    // Equal block values mean that the first two rows use the same attribute record.
    EXPECT_EQ(ch_FeatureAt(table, 0)->block != ch_FeatureAt(table, 1)->block, c.ownRecords) << c.mode;
  }
}

// The callbacks are plain functions that carry no object, so their count has to live outside the
// fixture. A test resets it before use.
int s_callbackCalls = 0;
void countTopologyChange(ChTopology*, std::uint32_t, std::int32_t, int) { ++s_callbackCalls; }
void countFeatureChange(ChFeatureTable*, std::int32_t, std::uint32_t) { ++s_callbackCalls; }

TEST_F(ChartMaintenance, TheEngineCallbacksAreOffDuringTheCompactionAndBackAfterIt) {
  _chart_* chart = addChart("callbacks.dcf");
  auto b = build(chart);
  const std::int32_t n = b.node(0, 0);
  b.lineFeature(kRoad, b.line({b.edge(n, b.node(100, 0), {{50, 0}})}));
  b.pointFeature(kRoad, b.node(500, 500));
  b.pointFeature(kRoad, b.node(500, 500));  // a second node at the same place: merged
  // Setting a callback returns the one it replaces. Both are installed after the chart is built,
  // so that building it is not counted.
  const ChTopologyCallback topology = ch_SetTopologyCallback(&countTopologyChange);
  const ChFeatureCallback features = ch_SetFeatureCallback(&countFeatureChange);
  s_callbackCalls = 0;
  const std::uint32_t changes = chart->featureTable->changeCounter;
  // Calls the inner step with the mask of mode 2, without the document, to look at the callbacks
  // alone.
  ASSERT_EQ(CompactChartTopology(chart, CompactionMask(2), nullptr), 0);
  EXPECT_EQ(s_callbackCalls, 0);
  // Four nodes were made, two of them at (500, 500).
  EXPECT_EQ(chart->topology.tables->nodes.live, 3) << "the coincident nodes were merged";
  EXPECT_GT(chart->featureTable->changeCounter, changes);
  // Restoring the old callback doubles as the check: the returned value shows what the compaction
  // left in the slot.
  EXPECT_EQ(ch_SetTopologyCallback(topology), &countTopologyChange);
  EXPECT_EQ(ch_SetFeatureCallback(features), &countFeatureChange);
}

// Each chart gets two lines with identical edges and one deleted row, so that both merging and
// closing up have work to do.
TEST_F(ChartMaintenance, TheScriptCompactionGivesTheChartTheCommandsCompactionGives) {
  // Two charts built alike, one compacted by the document, one by a script.
  std::vector<_chart_*> charts;
  for (const char* name : {"byDocument.dcf", "byScript.dcf"}) {
    _chart_* chart = addChart(name);
    auto b = build(chart);
    const std::int32_t a = b.node(0, 0), c = b.node(400, 0);
    b.lineFeature(kRoad, b.line({b.edge(a, c, {{100, 0}, {200, 0}, {300, 0}})}));
    b.lineFeature(kRoad, b.line({b.edge(a, c, {{100, 0}, {200, 0}, {300, 0}})}));
    const std::int32_t gone = b.pointFeature(kRoad, b.node(50, 50));
    ASSERT_EQ(ch_DeleteFeature(chart, gone), 0);
    charts.push_back(chart);
  }
  const std::uint32_t before = ch_ChartFingerprint(charts[0]);
  ASSERT_EQ(document->CompactChart(charts[0], 2, false), 0);
  EXPECT_EQ(call("chCompact*2", {num(static_cast<int>(DatasetHandleOf(charts[1]))), num(2)}), 0);
  // Without this, two compactions that both did nothing would also give equal fingerprints.
  EXPECT_NE(ch_ChartFingerprint(charts[0]), before);
  EXPECT_EQ(ch_ChartFingerprint(charts[0]), ch_ChartFingerprint(charts[1]));
  EXPECT_EQ(charts[1]->topology.tables->edges.live, 1) << "the equal edges were merged";
}

TEST_F(ChartMaintenance, CompactChartAsksWithTheEstimateAndTakesOneUndoStep) {
  _chart_* chart = addChart("command.dcf");
  auto b = build(chart);
  // A bend with two vertices on its first leg.
  b.lineFeature(kRoad, b.line({b.edge(b.node(0, 0), b.node(200, 200), {{100, 0}, {200, 0}})}));
  // The question is worked out before the command runs, since the estimate depends on what the
  // chart holds at that moment.
  const std::string question = CompactChartQuestion(EstimateChartMemory(chart));
  answers = {ui::kIdNo};
  document->OnCompactChart();
  EXPECT_EQ(asked, std::vector<std::string>{question});
  // Record 1 is the chart's first edge. Its vertices are (0, 0), (100, 0), (200, 0) and (200,
  // 200); (100, 0) lies on the straight first leg and is the one that can go.
  EXPECT_EQ(chart->topology.tables->edges.records[1].vertexCount, 4) << "No leaves the chart";
  EXPECT_FALSE(document->IsModified());

  answers = {ui::kIdYes};
  document->OnCompactChart();
  EXPECT_EQ(chart->topology.tables->edges.records[1].vertexCount, 3) << "the collinear vertex went";
  EXPECT_TRUE(document->IsModified());
  // One step after both runs together, so the refused run left none behind.
  EXPECT_EQ(document->UndoCount(), 1u);
}

// Runs the cleanup twice on one edge. The first run drops (100, 0) and the second finds nothing,
// which shows that the flag follows the change and not the call.
TEST_F(ChartMaintenance, TheCollinearCleanupMarksTheDocumentModifiedOnlyWhenItChangedTheChart) {
  _chart_* chart = addChart("collinear.dcf");
  auto b = build(chart);
  const std::int32_t edge = b.edge(b.node(0, 0), b.node(200, 200), {{100, 0}, {200, 0}});
  b.lineFeature(kRoad, b.line({edge}));
  // Cleared again so that the flag seen afterwards comes from the cleanup.
  document->SetModifiedFlag(false);
  document->OnRemoveCollinearVertices();
  EXPECT_EQ(chart->topology.tables->edges.records[edge].vertexCount, 3);
  EXPECT_TRUE(document->IsModified()) << "so that closing offers to save the change";
  document->SetModifiedFlag(false);
  document->OnRemoveCollinearVertices();
  EXPECT_FALSE(document->IsModified()) << "nothing changed the second time";
  EXPECT_TRUE(asked.empty()) << "no question, no undo step";
  EXPECT_EQ(document->UndoCount(), 0u);
}

// --- Make Planar Graph -----------------------------------------------------------------------

TEST_F(ChartMaintenance, MakePlanarGraphReservesSplitsAndAsksWhetherToCompact) {
  _chart_* chart = addChart("planar.dcf");
  auto b = build(chart);
  b.lineFeature(kRoad, b.line({b.edge(b.node(0, 0), b.node(1000, 1000))}));
  b.lineFeature(kRoad, b.line({b.edge(b.node(0, 1000), b.node(1000, 0))}));
  // Taken before the command, as the base for the check on reserved room.
  const std::int32_t edges = chart->topology.tables->edges.count;
  // Yes starts the command, and No declines the compaction offered at its end. The elapsed time in
  // that text is expected to read 0 s, which holds for a chart this small.
  answers = {ui::kIdYes, ui::kIdNo};
  document->OnMakePlanarGraph();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "This process may take a lot of time. Continue?");
  EXPECT_EQ(asked[1], "Elapsed time 0 s.\nCompact chart right now?");
  EXPECT_GE(chart->topology.tables->edges.capacity, 2 * edges) << "room was made before the split";
  // The two diagonals meet at (500, 500), and each becomes two edges.
  EXPECT_EQ(chart->topology.tables->edges.live, 4) << "both edges split at their crossing";
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(document->UndoCount(), 1u);

  asked.clear();
  answers = {ui::kIdNo};
  document->OnMakePlanarGraph();
  EXPECT_EQ(asked.size(), 1u) << "No at the first question ends the command";
}

// --- Planar-graph preparation -----------------------------------------------------------------

TEST(PlanarPreparation, SquaredDistancesToSegments) {
  // Beyond an end the distance is taken to that end: (12, 0) is 2 past (10, 0), giving 4, and (-3,
  // 4) gives 9 + 16 = 25. A segment of no length counts as a point: from (4, 5) to (1, 1) is 9 +
  // 16 again.
  const struct {
    _xy_ p, a, b;
    long double expected;
  } cases[] = {{{0, 5}, {0, 0}, {10, 0}, 25},  {{5, 3}, {0, 0}, {10, 0}, 9},  {{12, 0}, {0, 0}, {10, 0}, 4},
               {{-3, 4}, {0, 0}, {10, 0}, 25}, {{4, 5}, {1, 1}, {1, 1}, 25}, {{5, 5}, {0, 0}, {10, 10}, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(SquaredSegmentDistance(c.p, c.a, c.b)), static_cast<double>(c.expected), 1e-9)
        << c.p.x << "," << c.p.y;
}

TEST_F(ChartMaintenance, AnEdgeIsSplitWhereItComesBackToItselfButNotAtItsClosingPoint) {
  _chart_* chart = addChart("approach.dcf");
  auto b = build(chart);
  const std::int32_t corner = b.node(0, 0);
  const std::int32_t ring = b.edge(corner, corner, {{100, 0}, {100, 100}, {0, 100}});
  EXPECT_EQ(SplitEdgeAtApproach(chart, ring, 25), 0) << "a closed edge meets itself only at its closing point";
  // The corner node is counted at both ends, with three vertices between.
  EXPECT_EQ(chart->topology.tables->edges.records[ring].vertexCount, 5);

  // An end on one of the edge's own vertices: split there, no vertex added.
  const std::int32_t loop = b.edge(b.node(1000, 0), b.node(1100, 0), {{1100, 0}, {1100, 100}, {1000, 100}});
  const std::int32_t made = SplitEdgeAtApproach(chart, loop, 0.25L);
  ASSERT_NE(made, 0);
  const ChElementTables& t = *chart->topology.tables;
  // The vertex at the split belongs to both halves, so the five vertices become six in total.
  EXPECT_EQ(t.edges.records[loop].vertexCount + t.edges.records[made].vertexCount, 5 + 1);
}

TEST_F(ChartMaintenance, ThePreparationSnapsNodesWithinTheRoundedTolerance) {
  // The nodes are 1 unit apart. A tolerance of 0.4 rounds to 0 and leaves the second at x = 1,
  // while 1.5 rounds to a value that reaches it and moves it to x = 0.
  const struct {
    double tolerance;
    std::int32_t x;  // where the near node ends
    const char* summary;
  } cases[] = {{0.4, 1, "Processed 0 objects (1 iterations)"}, {1.5, 0, "Processed 1 objects (1 iterations)"}};
  for (const auto& c : cases) {
    _chart_* chart = addChart("snap" + std::to_string(c.tolerance) + ".dcf");
    auto b = build(chart);
    b.pointFeature(kRoad, b.node(0, 0));
    const std::int32_t near = b.node(1, 0);
    b.pointFeature(kRoad, near);
    // Cleared for each case, because the whole console is compared with the one summary line.
    console.clear();
    EXPECT_EQ(document->PreparePlanarGraph(c.tolerance), 0);
    EXPECT_EQ(chart->topology.tables->nodes.records[near].x, c.x) << c.tolerance;
    EXPECT_EQ(console, std::vector<std::string>{c.summary}) << c.tolerance;
  }
}

TEST_F(ChartMaintenance, TheScriptPreparationWorksOnTheActiveChartOnly) {
  console.clear();
  // Without an active chart the built-in still returns 0, so the silent console is what tells this
  // case from a real run.
  EXPECT_EQ(call("PreparePlanarGraph*1", {num(2)}), 0);
  EXPECT_TRUE(console.empty()) << "nothing without an active chart";
  _chart_* chart = addChart("active.dcf");
  auto b = build(chart);
  // An end 1 unit beside a segment of another edge becomes a vertex of it.
  b.lineFeature(kRoad, b.line({b.edge(b.node(0, 0), b.node(1000, 0))}));
  // The node is 1 unit from the long edge and the tolerance is 2. The long edge becomes two, which
  // with the short one makes three live edges.
  const std::int32_t end = b.node(500, 1);
  b.lineFeature(kRoad, b.line({b.edge(end, b.node(500, 800))}));
  EXPECT_EQ(call("PreparePlanarGraph*1", {num(2)}), 0);
  EXPECT_EQ(console, std::vector<std::string>{"Processed 1 objects (1 iterations)"});
  EXPECT_EQ(chart->topology.tables->edges.live, 3) << "the long edge was split at the node";
  EXPECT_TRUE(document->IsModified());
}

// --- Test Topology ---------------------------------------------------------------------------

TEST(TopologyTest, TheSkipFilterAnswersForItsCodesOnly) {
  // The sign is part of the code: -1004 and -2114 are skipped while 1004 and 2114 are not, and
  // 1015 is skipped while -1015 is not.
  for (const int code : {1002, 1009, 1010, 1014, 1015, 1016, 1017, 1018, 1019, 1095, -2114, -1106, -1101, -1013, -1005,
                         -1004})
    EXPECT_EQ(TorvaneDoc::TestTopologySkipFilter(code), 1) << code;
  // Mostly close neighbours and opposite signs of the skipped codes, to catch a filter that works
  // by range or by absolute value.
  for (const int code : {0, 1001, 1003, 1004, 1005, 1008, 1013, 1020, 1096, -1015, -1102, -1104, -2113, 2114})
    EXPECT_EQ(TorvaneDoc::TestTopologySkipFilter(code), 0) << code;
}

// The text matters as well as the code, since the framing lines are recognised by their text.
std::vector<CtxResultMessager> messagesOf(const std::vector<std::pair<int, const char*>>& entries) {
  std::vector<CtxResultMessager> messages;
  for (const auto& [code, text] : entries) messages.push_back({.text = text, .code = code});
  return messages;
}

std::vector<int> codesOf(const std::vector<CtxResultMessager>& messages) {
  std::vector<int> codes;
  for (const CtxResultMessager& m : messages) codes.push_back(m.code);
  return codes;
}

TEST(TopologyTest, FindingsBetweenTheFramingLinesAreSortedLargestFirst) {
  const char* start = "Start testing geometry";
  const char* finish = "Testing finished";
  // Codes compare with their sign, so 1008, 1004 and -1101 come out in that order. Nothing moves
  // when a line next to the frame has a code other than 0, when the finish line is absent, or when
  // just two lines stand between the frames. Sorting ends at the first finish line.
  const struct {
    const char* name;
    std::vector<std::pair<int, const char*>> report;
    std::vector<int> expected;
  } cases[] = {
      {"three findings", {{0, "head"}, {0, start}, {0, ""}, {-1101, "w"}, {1008, "e"}, {1004, "e2"}, {0, ""}, {0, finish}},
       {0, 0, 0, 1008, 1004, -1101, 0, 0}},
      {"two findings", {{0, start}, {0, ""}, {-5, "a"}, {7, "b"}, {0, ""}, {0, finish}}, {0, 0, 7, -5, 0, 0}},
      {"two lines between stay", {{0, start}, {5, "a"}, {9, "b"}, {0, finish}}, {0, 5, 9, 0}},
      {"a framing line with a value", {{0, start}, {3, "x"}, {-5, "a"}, {7, "b"}, {9, "c"}, {0, ""}, {0, finish}},
       {0, 3, -5, 7, 9, 0, 0}},
      {"no finish line", {{0, start}, {0, ""}, {-5, "a"}, {7, "b"}, {9, "c"}, {0, ""}}, {0, 0, -5, 7, 9, 0}},
      {"the record-name section after the first finish line keeps its order",
       {{0, start}, {0, ""}, {1, "a"}, {2, "b"}, {0, ""}, {0, finish}, {0, ""}, {3, "c"}, {4, "d"}, {0, ""}, {0, finish}},
       {0, 0, 2, 1, 0, 0, 0, 3, 4, 0, 0}},
      {"equal codes keep their order", {{0, start}, {0, ""}, {5, "a"}, {5, "b"}, {9, "c"}, {0, ""}, {0, finish}},
       {0, 0, 9, 5, 5, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<CtxResultMessager> messages = messagesOf(c.report);
    SortTopologyFindings(messages);
    EXPECT_EQ(codesOf(messages), c.expected) << c.name;
  }
}

// The coordinate format seen while a test was running; -1 means that the progress callback was not
// called.
int s_formatDuringTest = -1;
// Hooked into the start of progress, as a way to look at an option that the command sets and puts
// back before it returns.
int recordFormat(const char*, int) {
  s_formatDuringTest = Tool_GetOption(TOOL_OPT_COORD_FORMAT);
  return 0;
}

TEST_F(ChartMaintenance, TestTopologyFlagsOptionAndFilter) {
  _chart_* chart = addChart("topology.dcf");
  auto b = build(chart);
  b.lineFeature(kRoad, b.line({b.edge(b.node(0, 0), b.node(1000, 0))}));
  chart->topology.xmax = 500;  // the stored extent misses the data
  // Option 17 and the progress slot are shared by the whole process, so both are kept here and put
  // back after the loop.
  const int fixOption = Tool_GetOption(17);
  const int format = Tool_GetOption(TOOL_OPT_COORD_FORMAT);
  const auto begin = reinterpret_cast<ToolProgressBeginCallback>(
      Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, reinterpret_cast<ToolCallback>(&recordFormat)));
  // Flag 0x8000 joins 0x4000 only in the last case, where option 17 is on and the chart is
  // writable. The read-only case has the option on as well, and still must not change the chart.
  const struct {
    int fix;
    bool readOnly;
    std::uint32_t flags;
    bool modified;
  } cases[] = {{0, false, 0x4000, false}, {1, true, 0x4000, false}, {1, false, 0xC000, true}};
  for (const auto& c : cases) {
    Tool_SetOption(17, c.fix);
    document->SetActiveChartReadOnly(c.readOnly);
    document->SetModifiedFlag(false);
    // The wrong extent is set anew for each case. A repair stores 1001, one past the largest x of
    // 1000.
    chart->topology.xmax = 500;
    s_formatDuringTest = -1;
    document->OnTestTopology();
    EXPECT_EQ(document->LastTopologyTestFlags(), c.flags) << c.fix << c.readOnly;
    EXPECT_EQ(document->IsModified(), c.modified) << c.fix << c.readOnly;
    EXPECT_EQ(chart->topology.xmax == 1001, c.modified) << "repaired only when allowed";
    // Bit 0x400 may be on or off and is masked out. The starting value -1 does not become 16 under
    // this mask, so a callback that never ran fails here too.
    EXPECT_EQ(s_formatDuringTest & ~0x400, 16);
    EXPECT_EQ(Tool_GetOption(TOOL_OPT_COORD_FORMAT), format) << "restored";
  }
  Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, reinterpret_cast<ToolCallback>(begin));
  Tool_SetOption(17, fixOption);
  document->SetActiveChartReadOnly(false);
  // The command's filter holds for its run only: a later test of the chart
  // by another caller checks every family.
  const auto filter = Tool_SetCallback(TOOL_SLOT_FILTER, nullptr);
  EXPECT_NE(filter, reinterpret_cast<ToolCallback>(&TorvaneDoc::TestTopologySkipFilter));
  // The message about the repaired border can come only from the last case, the one allowed to
  // change the chart.
  const auto& messages = document->GetTestList()->messages;
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const CtxResultMessager& m) {
                           return m.text == "Incorrect internal right border: 500 (1001 expected), *** fixed ***";
                         }),
            messages.end());
  EXPECT_FALSE(console.empty()) << "the report is shown";
}

// --- Reassemble ------------------------------------------------------------------------------

TEST_F(ChartMaintenance, ReassembleRepairsABrokenAreaAndSplitsLongEdgesFirst) {
  _chart_* chart = addChart("broken.dcf");
  auto b = build(chart);
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(1000, 0), n3 = b.node(1000, 1000), n4 = b.node(0, 1000);
  // The edges of the ring listed out of their order: the ring does not close.
  const std::int32_t e1 = b.edge(n1, n2), e2 = b.edge(n2, n3), e3 = b.edge(n3, n4), e4 = b.edge(n4, n1);
  // The first edge ends at (1000, 0) and the next in the list starts at (1000, 1000).
  const std::int32_t ring = b.line({e1, e3, e2, e4});
  const std::int32_t feature = b.areaFeature(kRoad, b.area({ring}));
  std::vector<_xy_> inner;
  // 1500 inner vertices and two ends make 1502, above the 1024 that an edge may have after the
  // command.
  for (int k = 1; k <= 1500; ++k) inner.push_back({2000 + k, 5});
  b.lineFeature(kRoad, b.line({b.edge(b.node(2000, 5), b.node(4000, 5), inner)}));
  ChTopology* topology = &chart->topology;
  // The check must run first: IsAreaSound judges by the marks stored on the area's references and
  // lines.
  ch_CheckArea(topology, 1);
  ASSERT_FALSE(appcore::IsAreaSound(topology, 1));

  answers = {ui::kIdYes};
  document->OnReassemble();
  EXPECT_EQ(asked, std::vector<std::string>{"This process may take a lot of time. Continue?"});
  const ChFeature* repaired = ch_FeatureAt(chart->featureTable, feature);
  ASSERT_EQ(repaired->geomRef & 0x0F, kChKindArea);
  // The area number is read again from the feature, because the repair need not keep the old
  // record.
  const std::int32_t area = chRefIndex(repaired->geomRef);
  ch_CheckArea(topology, area);
  EXPECT_TRUE(appcore::IsAreaSound(topology, area));
  for (std::int32_t edge = 1; edge < topology->tables->edges.count; ++edge) {
    const ChEdgeRecord& record = topology->tables->edges.records[edge];
    if (!(record.flags & kChElemLive)) continue;
    EXPECT_LE(record.vertexCount, 1024) << edge;
  }
  EXPECT_EQ(document->UndoCount(), 1u);
  EXPECT_TRUE(document->IsModified());
}

TEST_F(ChartMaintenance, ReassembleOfASoundChartChangesNothingAndDropsItsUndoStep) {
  _chart_* chart = addChart("sound.dcf");
  auto b = build(chart);
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(1000, 0), n3 = b.node(500, 800);
  b.areaFeature(kRoad, b.area({b.line({b.edge(n1, n2), b.edge(n2, n3), b.edge(n3, n1)})}));
  // As a chart read from its file: its areas checked, its counters saved.
  document->ScriptHost().UpdatePresentation(DatasetHandleOf(chart));
  document->NoteChartSaved();
  document->SetModifiedFlag(false);
  const std::uint32_t before = ch_ChartFingerprint(chart);
  answers = {ui::kIdYes};
  document->OnReassemble();
  EXPECT_EQ(ch_ChartFingerprint(chart), before);
  // The answer was Yes, so the command did run; a step that restores an equal chart would be of no
  // use in the Undo menu.
  EXPECT_EQ(document->UndoCount(), 0u);
  EXPECT_FALSE(document->IsModified());

  answers = {ui::kIdNo};
  document->OnReassemble();
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ChartMaintenance, AreaSoundnessTakesEveryRingFinding) {
  _chart_* chart = addChart("rings.dcf");
  auto b = build(chart);
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(1000, 0), n3 = b.node(500, 800);
  const std::int32_t area = b.area({b.line({b.edge(n1, n2), b.edge(n2, n3), b.edge(n3, n1)})});
  ChAreaRecord& record = chart->topology.tables->areas.records[area];
  // The low eight bits of a ring reference are marks. They are stripped here so that each case can
  // put in its own.
  const ChElementRef plain = record.refs[0] & ~0xFFu;
  // Bit 0x01 is needed in every sound case. Bits 0x04, 0x08 and 0x20 spoil a ring that also
  // carries 0x80, the mark of a checked ring: 0x85 is unsound but 0x05 is sound. Bit 0x10 has no
  // effect, as 0x91 shows.
  const struct {
    std::uint32_t bits;
    bool sound;
  } cases[] = {{0x01, true}, {0x00, false}, {0x81, true}, {0x80, false}, {0x85, false},
               {0x89, false}, {0xA1, false}, {0x91, true}, {0x05, true}};
  for (const auto& c : cases) {
    record.refs[0] = plain | c.bits;
    EXPECT_EQ(appcore::IsAreaSound(&chart->topology, area), c.sound) << std::hex << c.bits;
  }
  record.refs[0] = plain | 0x81;
  // This mark sits on the line record and not on the reference, so soundness has to look in both
  // places.
  chart->topology.tables->lines.records[chRefIndex(plain)].flags |= kChElemOverlapping;
  EXPECT_FALSE(appcore::IsAreaSound(&chart->topology, area)) << "a checked ring that overlaps itself";
  // Area 0 and a number past the table are answered with false.
  EXPECT_FALSE(appcore::IsAreaSound(&chart->topology, 0));
  EXPECT_FALSE(appcore::IsAreaSound(&chart->topology, 99));
}

TEST_F(ChartMaintenance, TheScriptReassemblesOneLine) {
  _chart_* chart = addChart("line.dcf");
  auto b = build(chart);
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(100, 0), n3 = b.node(200, 0);
  // The chain runs from n1 by n2 to n3, but this edge was drawn from n3 to n2, so its reference
  // must be marked as reversed.
  const std::int32_t e1 = b.edge(n1, n2), e2 = b.edge(n3, n2);  // the second runs against the chain
  const std::int32_t line = b.line({e1, e2});
  const int dataset = static_cast<int>(DatasetHandleOf(chart));
  EXPECT_EQ(call("chReassembleLine*2", {num(dataset), num(line)}), 0);
  const ChLineRecord& record = chart->topology.tables->lines.records[line];
  ASSERT_EQ(record.refCount, 2);
  EXPECT_EQ(record.refs[1] & kChRefReversed, kChRefReversed);
  EXPECT_EQ(call("chReassembleLine*2", {num(dataset), num(line)}), 0) << "a chained line stays";
  // A result of 8 stands for a line number that the chart does not have, while 0 covers both a
  // repaired line and one that was already in order.
  EXPECT_EQ(call("chReassembleLine*2", {num(dataset), num(line + 5)}), 8) << "no such line";
}

// --- Find Crossed Edges ----------------------------------------------------------------------

TEST_F(ChartMaintenance, FindCrossedEdgesAsksAtTheFirstCrossingOnlyAndCountsThemAll) {
  _chart_* chart = addChart("one.dcf");
  answers = {ui::kIdOk};
  document->OnFindCrossedEdges();
  EXPECT_EQ(asked, std::vector<std::string>{"Total crosses: 0"}) << "a chart without edges";
  asked.clear();
  auto b = build(chart);
  // One edge with a bend, which must not be reported as crossing itself.
  b.edge(b.node(0, 0), b.node(1000, 0), {{500, 300}});
  answers = {ui::kIdOk};
  document->OnFindCrossedEdges();
  EXPECT_EQ(asked, std::vector<std::string>{"Total crosses: 0"});

  // Three edges crossing one another.
  const std::int32_t e2 = b.edge(b.node(0, 100), b.node(1000, 100));
  const std::int32_t e3 = b.edge(b.node(300, -100), b.node(300, 600));
  asked.clear();
  // One Yes covers the remaining crossings, so the next answer already belongs to the total.
  answers = {ui::kIdYes, ui::kIdOk};
  document->OnFindCrossedEdges();
  ASSERT_EQ(asked.size(), 2u);
  // The pair is named with the higher edge number first.
  EXPECT_EQ(asked[0], "Edges #" + std::to_string(e3) + " and #" + std::to_string(e2) + " are crossed. Continue?");
  EXPECT_EQ(asked[1], "Total crosses: 3");

  asked.clear();
  answers = {ui::kIdNo};
  document->OnFindCrossedEdges();
  EXPECT_EQ(asked.size(), 1u) << "no total after No";
  EXPECT_FALSE(document->IsModified());
}

// --- Close All and Clear All -----------------------------------------------------------------

TEST_F(ChartMaintenance, ClearAllAsksOnlyWhenSomethingChanged) {
  // Changes to the edit chart do not bring up the question, while changes to another chart or to a
  // visual table do. Each case ends with everything closed, so the next starts from an empty
  // document.
  const struct {
    const char* name;
    bool changeOther;
    bool changeEditChart;
    bool changeTable;
    bool asks;
  } cases[] = {{"unchanged", false, false, false, false},
               {"edit chart changed", false, true, false, false},
               {"a chart changed", true, false, false, true},
               {"a visual table changed", false, false, true, true}};
  for (const auto& c : cases) {
    addChart(std::string("plain_") + c.name + ".dcf");
    _chart_* other = addChart(std::string("other_") + c.name + ".dcf", false);
    _chart_* edit = addChart(kEditChartName, false);
    _chart_* table = app_test::makeCityPlanChart(m_folder.file(std::string("table_") + c.name + ".dcf"));
    table->featureTable->changeCounter = c.changeTable ? 3 : 0;
    document->AddVisualTable(table);
    if (c.changeOther) other->featureTable->changeCounter = 1;
    if (c.changeEditChart) edit->featureTable->changeCounter = 5;
    asked.clear();
    // Cancel comes first where a question is due, to show that nothing is closed before it is
    // answered.
    answers = {ui::kIdCancel};
    if (c.asks) {
      document->OnClearAll();
      EXPECT_EQ(asked, std::vector<std::string>{"Close all datasets and visual tables without saving?"}) << c.name;
      // The plain, the other and the edit chart; the visual table is not in this count.
      EXPECT_EQ(chartCount(), 3) << "Cancel keeps everything";
      answers = {ui::kIdOk};
    } else {
      // With the queue empty, a question in a case that should not ask fails in the presenter.
      answers.clear();
    }
    document->OnClearAll();
    EXPECT_EQ(chartCount(), 0) << c.name;
    EXPECT_TRUE(document->VisualTables().empty()) << c.name;
    EXPECT_EQ(document->GetActiveChart(), nullptr);
  }
}

TEST_F(ChartMaintenance, CloseAllOffersTheChangesAndKeepsTheVisualTables) {
  _chart_* active = addChart("closing.dcf");
  addChart("second.dcf", false);
  _chart_* table = app_test::makeCityPlanChart(m_folder.file("table.dcf"));
  table->featureTable->changeCounter = 0;
  document->AddVisualTable(table);
  EXPECT_TRUE(document->CanCloseAll());
  // The modified flag belongs to the active chart here, and so the question carries that chart's
  // name.
  document->SetModifiedFlag(true);
  answers = {ui::kIdCancel};
  document->OnCloseAll();
  EXPECT_EQ(asked, std::vector<std::string>{"Save changes to " + std::string(active->name) + "?"});
  EXPECT_EQ(chartCount(), 2);
  // No closes the charts without saving, where Cancel had kept them.
  answers = {ui::kIdNo};
  document->OnCloseAll();
  EXPECT_EQ(chartCount(), 0);
  EXPECT_EQ(document->VisualTables(), std::vector<_chart_*>{table});
  // With the charts gone there is nothing for Close All to do, but Clear All stays available
  // because it also covers visual tables.
  EXPECT_FALSE(document->CanCloseAll());
  EXPECT_TRUE(document->CanClearAll()) << "a visual table is left";
  EXPECT_TRUE(document->RedrawFlag()) << "the refresh flag is back";
}

// Adds one condition at a time. The city plan chart is not a paper chart, so it is refused until
// editAll is on, and read-only then takes the permission away again.
TEST_F(ChartMaintenance, TheRepairCommandsNeedAWritableActiveChartOutsideEditModes) {
  EXPECT_FALSE(document->CanRepairActiveChart()) << "no chart";
  addChart("plain.dcf");
  EXPECT_FALSE(document->CanRepairActiveChart()) << "without \"EditAll\" only paper charts can be saved";
  document->Settings().editAll = true;
  addChart("rules.dcf");
  EXPECT_TRUE(document->CanRepairActiveChart());
  document->SetActiveChartReadOnly(true);
  EXPECT_FALSE(document->CanRepairActiveChart());
  document->SetActiveChartReadOnly(false);
  // The busy check holds back Close All and Clear All too, though the chart itself is writable at
  // this point.
  document->SetJavaBusyCheck([] { return true; });
  EXPECT_FALSE(document->CanRepairActiveChart());
  EXPECT_FALSE(document->CanCloseAll());
  EXPECT_FALSE(document->CanClearAll());
}

// --- The source-zone cut ---------------------------------------------------------------------

TEST_F(ChartMaintenance, ASourceZoneCutsACopyOfTheChartItNames) {
  _chart_* source = addChart("harbour.dcf", false);
  auto s = build(source);
  s.pointFeature(kRoad, s.node(200, 200));
  s.pointFeature(kRoad, s.node(3000, 3000));
  // The paper chart with a zone over the first point only.
  _chart_* paper = app_test::makeBuildableChart(m_folder.file("sheet.dcf"));
  ASSERT_NE(paper, nullptr);
  ASSERT_EQ(document->AddChart(paper, nullptr), 1);
  auto p = build(paper);
  std::vector<std::int32_t> corners;
  // The corners are given in the units of the source chart and carried over by geographic
  // coordinates, so the zone on paper covers the source's square from 0 to 1000. The point at
  // (200, 200) is inside it and the one at (3000, 3000) outside.
  for (const _xy_ at : std::vector<_xy_>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}) {
    GeodGeoPoint geo{};
    ASSERT_EQ(document->ChartToGeo(at, geo, source), 0);
    _xy_ onPaper{};
    ASSERT_EQ(document->GeoToChart(geo, onPaper, paper), 1);
    corners.push_back(p.node(onPaper.x, onPaper.y));
  }
  const std::int32_t zoneRing =
      p.line({p.edge(corners[0], corners[1]), p.edge(corners[1], corners[2]), p.edge(corners[2], corners[3]),
              p.edge(corners[3], corners[0])});
  const std::int32_t zone = p.areaFeature(1660, p.area({zoneRing}));
  // The text names the chart to cut. "HARBOUR" finds harbour.dcf, so neither case nor extension
  // counts.
  p.setText(zone, 1655, "HARBOUR");
  // Shares the ring of the good zone, so that the unknown name is all that sets it apart.
  const std::int32_t stray = p.areaFeature(1660, p.area({zoneRing}));
  p.setText(stray, 1655, "nowhere");

  // Counted before the refused calls, to show that none of them leaves a half-made chart in the
  // document.
  const int before = chartCount();
  EXPECT_EQ(document->CutSourceZone(paper, stray), nullptr) << "no chart of that name";
  EXPECT_EQ(document->CutSourceZone(source, zone), nullptr) << "not a paper chart";
  EXPECT_EQ(document->CutSourceZone(paper, zone + 10), nullptr) << "no such feature";
  EXPECT_EQ(chartCount(), before);

  // Scripts number features from 1 and the C++ call from 0, hence zone + 1. The result is the
  // dataset handle of the new chart.
  const int handle = call("CutSourceZone*2", {num(static_cast<int>(DatasetHandleOf(paper))), num(zone + 1)});
  ASSERT_GT(handle, 0) << document->ScriptHost().Message();
  _chart_* cut = ChartOfDatasetHandle(static_cast<std::uint32_t>(handle));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(chartCount(), before + 1);
  EXPECT_EQ(ch_FeatureCount(cut->featureTable), 1) << "only what lies inside the zone";
  EXPECT_EQ(ch_FeatureCount(source->featureTable), 2) << "the source stays whole";
  // For a script, a refusal is the handle 0 and not an error, which matches the null pointer of
  // the C++ call.
  EXPECT_EQ(call("CutSourceZone*2", {num(static_cast<int>(DatasetHandleOf(paper))), num(stray + 1)}), 0);
}

}  // namespace
}  // namespace app
