// Merge Edges, Split Edge, Hide/Show Edge, Reverse Edge and Reverse Linear
// Object as a cartographer uses them: moves and clicks on the document,
// checked by prints of the active chart, the highlight and the undo list.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attrs.h"
#include "editor/editor_settings.h"
#include "tests/editor/edge_input_fixture.h"

namespace editor_test {
namespace {

// Drives the edge commands through simulated pointer moves and clicks on a small chart and
// compares the resulting references, chart print, highlight and undo count. A test first creates
// its nodes, edges, lines and features, then builds the indexes, then starts a command by number
// and sends the pointer input. One view pixel stands for ten chart units here, so a click at (300,
// 105) lands on (3000, 1050). Tests that loop over cases call TearDown and SetUp themselves to
// give every pass a fresh fixture.
class EdgeOperationsTest : public EdgeInputTest {
 protected:
  // The settings outlive the fixture, so the option is put back before the base class cleans up;
  // otherwise a test that switched it on would change which features later tests see logged.
  void TearDown() override {
    editor::Settings().fullTopology = false;
    EdgeInputTest::TearDown();
  }
  std::int32_t line(std::vector<ChElementRef> refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(active(), &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  }
  // A feature of the class whose geometry is the element.
  std::int32_t feature(int classCode, ChElementRef geometry) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(classCode), chart->featureTable, nullptr);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }
  // Prints each reference as index/bits with the bits in hexadecimal, so edge 2 with bits 0x50
  // reads "2/50". The switch back to decimal after every entry matters, because the next index
  // would otherwise be printed in hexadecimal too.
  std::string refsOf(std::int32_t l) {
    std::ostringstream out;
    const ChLineRecord& r = tables()->lines.records[l];
    for (std::int32_t i = 0; i < r.refCount; ++i) out << (i ? " " : "") << chRefIndex(r.refs[i]) << '/' << std::hex << chRefBits(r.refs[i]) << std::dec;
    return out.str();
  }
  // Two edges meeting at a node of degree two, (1000,1000)-(3000,1000)-(5000,1000).
  struct Pair {
    std::int32_t a, middle, b, first, second;
  };
  // Both edges run left to right, so references with bits 0 follow the pair from a to b. No
  // indexes are built here: the caller first adds its lines, features or areas and then calls
  // ch_BuildIndexes.
  Pair pairAtMiddle() {
    Pair p{};
    p.a = node(1000, 1000);
    p.middle = node(3000, 1000);
    p.b = node(5000, 1000);
    p.first = edge(p.a, p.middle);
    p.second = edge(p.middle, p.b);
    return p;
  }
};

// ---- Merge Edges --------------------------------------------------------------------------------

TEST_F(EdgeOperationsTest, MergeIsOfferedOnlyWhereTheTwoEdgesBelongToTheSameLines) {
  enum Setup { kOneLine, kTwoLines, kClosedEdge, kFeatureOnEdge, kEdgeRingsOfAreas, kNoLine };
  struct Case {
    const char* what;
    Setup setup;
    bool offered;
  } cases[] = {
      {"both in one line", kOneLine, true},
      {"no line at all", kNoLine, true},
      {"in different lines", kTwoLines, false},
      {"one closed edge", kClosedEdge, false},
      {"a feature on an edge", kFeatureOnEdge, false},
      {"rings of areas", kEdgeRingsOfAreas, false},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    std::int32_t at = 0;
    // The closed edge starts and ends at the same node, so two edge ends meet there but only one
    // edge exists and there is nothing to join.
    if (c.setup == kClosedEdge) {
      at = node(3000, 1000);
      edge(at, at, {{4000, 1000}, {4000, 2000}});
    } else {
      // For kNoLine none of the conditions below holds, so the pair stays bare. It is still
      // offered, since two edges in no line belong to the same, empty, set of lines.
      const Pair p = pairAtMiddle();
      at = p.middle;
      if (c.setup == kOneLine) line({chMakeRef(p.first, 0), chMakeRef(p.second, 0)});
      if (c.setup == kTwoLines) {
        line({chMakeRef(p.first, 0)});
        line({chMakeRef(p.second, 0)});
      }
      if (c.setup == kFeatureOnEdge) feature(1652, chMakeRef(p.first, kChKindEdge));
      if (c.setup == kEdgeRingsOfAreas) {
        for (const std::int32_t e : {p.first, p.second}) {
          std::int32_t area = 0;
          const ChElementRef ring = chMakeRef(e, kChKindEdge);
          ASSERT_EQ(ch_CreateArea(active(), &area, 1, &ring), CH_OK) << c.what;
        }
      }
    }
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    command(522);
    moveTo(300, 101);
    EXPECT_EQ(!highlight().empty(), c.offered) << c.what << ": " << highlight();
    if (c.offered) {
      // The first word of the highlight starts with 1 for a node and 2 for an edge, followed by
      // the index. Only that word is compared, so further highlighted elements do not matter.
      EXPECT_EQ(highlight().substr(0, highlight().find(' ')), "1:" + std::to_string(at) + ":0:A");
    }
  }
}

TEST_F(EdgeOperationsTest, AMergedNodeAndEdgeGoAndTheLineKeepsOneEdge) {
  const Pair p = pairAtMiddle();
  const std::int32_t l = line({chMakeRef(p.first, 0), chMakeRef(p.second, 0)});
  const std::int32_t row = feature(1652, chMakeRef(l, kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(522);
  const std::size_t undoBefore = doc->UndoCount();
  moveTo(300, 101);
  leftClick(300, 101);
  // The middle node is gone as a node, but its point (3000, 1000) survives as an inner vertex of
  // the first edge, which keeps its index. Nodes drop from 3 to 2 and edges from 2 to 1.
  EXPECT_EQ(chartPrint(active()), "nodes 2 edges 1 lines 1 areas 0 | 1000,1000 3000,1000 5000,1000");
  EXPECT_EQ(refsOf(l), std::to_string(p.first) + "/0");
  EXPECT_EQ(input->loggedFeatures, std::vector<std::int32_t>{row});  // "FullTopology" is off
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
  EXPECT_TRUE(questions.empty());
  rightClick(300, 101);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

TEST_F(EdgeOperationsTest, EdgesThatDifferInAttributesAreMergedOnlyAfterYes) {
  // The attributes are loaded on demand, and the flag is read again afterwards because a
  // successful load may still leave the chart without them; the test is then skipped.
  if (!(tables()->presence & kChHasIdAttrs)) {
    ASSERT_EQ(ch_LoadElementAttrs(active(), nullptr, 0), CH_OK);
  }
  if (!(tables()->presence & kChHasIdAttrs)) GTEST_SKIP() << "this chart keeps no element attributes";
  for (const int answer : {platform::ui::kIdNo, platform::ui::kIdYes}) {
    TearDown();
    questions.clear();
    SetUp();
    if (!(tables()->presence & kChHasIdAttrs)) {
      ASSERT_EQ(ch_LoadElementAttrs(active(), nullptr, 0), CH_OK);
    }
    const Pair p = pairAtMiddle();
    const std::uint8_t value = 7;
    ASSERT_EQ(ch_SetElementAttr(active(), kChKindEdge, p.first, 400, &value, 1), CH_OK);
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    const std::string before = chartPrint(active());
    command(522);
    moveTo(300, 101);
    // The reply is queued before the click, because the question is asked and answered while the
    // click is handled.
    answers = {answer};
    leftClick(300, 101);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Edges differ in attributes... Merge anyway?");
    if (answer == platform::ui::kIdNo) {
      EXPECT_EQ(chartPrint(active()), before);
    } else {
      EXPECT_EQ(liveCount(tables()->edges), 1);
    }
  }
}

// ---- Split Edge -----------------------------------------------------------------------------------

TEST_F(EdgeOperationsTest, SplitIsExactlyAtAVertexOrAtTheClickPointBetweenVertices) {
  // A click near a vertex snaps to it: (201, 102) is (2010, 1020), and the split lands on (2000,
  // 1000). Away from vertices the new node takes the click point itself, not its foot on the
  // segment, so (300, 105) bends the edge to (3000, 1050).
  struct Case {
    const char* what;
    int x, y;
    const char* expected;
  } cases[] = {
      {"near the inner vertex", 201, 102, "nodes 3 edges 2 lines 0 areas 0 | 1000,1000 2000,1000 | 2000,1000 4000,1000"},
      {"on a segment", 300, 100, "nodes 3 edges 2 lines 0 areas 0 | 1000,1000 2000,1000 3000,1000 | 3000,1000 4000,1000"},
      {"beside a segment", 300, 105,
       "nodes 3 edges 2 lines 0 areas 0 | 1000,1000 2000,1000 3000,1050 | 3000,1050 4000,1000"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const std::int32_t e = edge(node(1000, 1000), node(4000, 1000), {{2000, 1000}});
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    command(523);
    const std::size_t undoBefore = doc->UndoCount();
    moveTo(c.x, c.y);
    EXPECT_EQ(highlight().substr(0, highlight().find(' ')), "2:" + std::to_string(e) + ":0:A") << c.what;
    leftClick(c.x, c.y);
    EXPECT_EQ(chartPrint(active()), c.expected) << c.what;
    EXPECT_EQ(doc->UndoCount(), undoBefore + 1) << c.what;
  }
}

TEST_F(EdgeOperationsTest, AProtectedEdgeIsNeverOfferedForSplitting) {
  const std::int32_t e = edge(node(1000, 1000), node(4000, 1000), {{2000, 1000}});
  protect(e);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(523);
  moveTo(201, 101);
  EXPECT_EQ(highlight(), "");
  leftClick(201, 101);
  EXPECT_EQ(liveCount(tables()->edges), 1);
}

// ---- Hide/Show Edge and Reverse Edge --------------------------------------------------------------

TEST_F(EdgeOperationsTest, HidingAnEdgeOfALineObjectShowsItTheOtherWayInItsAnnotationLines) {
  const Pair p = pairAtMiddle();
  const std::int32_t object = line({chMakeRef(p.first, 0), chMakeRef(p.second, 0)});
  const std::int32_t visible = line({chMakeRef(p.first, 0)});
  const std::int32_t hidden = line({chMakeRef(p.first, 0x40)});
  const std::int32_t row = feature(1652, chMakeRef(object, kChKindLine));
  feature(1655, chMakeRef(visible, kChKindLine));
  feature(1655, chMakeRef(hidden, kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(564);
  moveTo(200, 101);
  EXPECT_EQ(highlight(), "2:" + std::to_string(p.first) + ":0:A ");
  input->choices = {0};
  const std::size_t undoBefore = doc->UndoCount();
  leftClick(200, 101);
  // Three lines use this edge, so the click asks which one is meant; choice 0 is the line object.
  ASSERT_FALSE(input->choosers.empty());
  // The line object's edge is hidden now; both annotation lines show it.
  EXPECT_EQ(refsOf(object).substr(0, refsOf(object).find(' ')), std::to_string(p.first) + "/40");
  // The object's bits went from 0 to 0x40. An annotation line is turned only if its bit equals
  // that new value: the visible line holds 0 and stays, the hidden one holds 0x40 and becomes 0.
  EXPECT_EQ(refsOf(visible), std::to_string(p.first) + "/0");
  EXPECT_EQ(refsOf(hidden), std::to_string(p.first) + "/0");  // its bit was the new value: turned
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
  // Shown again in the line object: both annotation lines hide it.
  moveTo(200, 101);
  input->choices = {0};
  leftClick(200, 101);
  EXPECT_EQ(refsOf(object).substr(0, refsOf(object).find(' ')), std::to_string(p.first) + "/0");
  // Now the new value is 0 and both annotation lines hold 0, so both turn to 0x40; the difference
  // they started with does not come back.
  EXPECT_EQ(refsOf(visible), std::to_string(p.first) + "/40");
  EXPECT_EQ(refsOf(hidden), std::to_string(p.first) + "/40");
  (void)row;
}

TEST_F(EdgeOperationsTest, ReverseEdgeTurnsOneReferenceOfTheChosenLine) {
  const Pair p = pairAtMiddle();
  const std::int32_t l = line({chMakeRef(p.first, 0), chMakeRef(p.second, 0)});
  const std::int32_t row = feature(1652, chMakeRef(l, kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(565);
  moveTo(400, 101);
  leftClick(400, 101);
  // The click lies on the second edge, whose reference gains the direction bit 0x10 while the
  // order of the references stays. Only one line uses the edge, so no choice is prepared.
  EXPECT_EQ(refsOf(l), std::to_string(p.first) + "/0 " + std::to_string(p.second) + "/10");
  EXPECT_EQ(input->loggedFeatures, std::vector<std::int32_t>{row});
}

// ---- Reverse Linear Object -------------------------------------------------------------------------

TEST_F(EdgeOperationsTest, ReversingALineObjectTwiceGivesBackItsReferences) {
  const Pair p = pairAtMiddle();
  const std::int32_t l = line({chMakeRef(p.first, 0), chMakeRef(p.second, 0x40)});
  const std::int32_t row = feature(1652, chMakeRef(l, kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  const std::string before = refsOf(l);
  command(566);
  leftClick(200, 100);
  // Reversal swaps the order and toggles 0x10 in each reference while 0x40 stays: 0x40 becomes
  // 0x50 and 0 becomes 0x10. Doing it twice cancels both steps.
  EXPECT_EQ(refsOf(l), std::to_string(p.second) + "/50 " + std::to_string(p.first) + "/10");
  EXPECT_EQ(input->loggedFeatures, std::vector<std::int32_t>{row});
  editor::Settings().fullTopology = true;  // the features no longer count as changed
  leftClick(200, 100);
  EXPECT_EQ(refsOf(l), before);
  EXPECT_TRUE(input->loggedFeatures.empty());
  rightClick(200, 100);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

}  // namespace
}  // namespace editor_test
