// Cut and Hide Contour as a cartographer uses it: a line object or a
// bearing is picked, cut twice with clicks, and the piece between hidden.

#include <gtest/gtest.h>

#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/editor_settings.h"
#include "tests/editor/edge_input_fixture.h"
#include "tests/editor/output_probe.h"

namespace editor_test {
namespace {

// Drives Cut and Hide: command 579, a click that picks a line object or bearing, then two clicks
// that cut its line and hide what lies between. The document answers each pick with rows set by
// the test, whatever the point. Picking may first ask a question, which is answered from a list
// filled before the click: shifts can be reduced into new geometry, and a bearing must become a
// line. Tests compare the line's references, the questions asked and the picked state, which
// outlasts a finished pair of cuts.
class CutHideDoc : public EdgeInputDoc {
 public:
  std::vector<std::int32_t> under;
  int FindObjectsAtPoint(_chart_*, const _xy_&, std::vector<std::uint32_t>& out) override {
    for (const std::int32_t row : under) out.push_back(chMakeRef(row, kChObjectFeature));
    return static_cast<int>(out.size());
  }
};

class CutHideTest : public EdgeInputTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<CutHideDoc>(); }
  // The base setup creates the document, so the cast comes after it; the setting is put on again
  // here because teardown resets it.
  void SetUp() override {
    EdgeInputTest::SetUp();
    cutter = static_cast<CutHideDoc*>(doc.get());
    editor::Settings().wysiwyg = true;
  }
  void TearDown() override {
    editor::ResetSettings();
    EdgeInputTest::TearDown();
  }
  DictHandle* paper() { return ch_ChartDictionary(chart->featureTable, DraskEditorDoc::FindPCDictionary(chart)); }
  // Takes a ready reference, so the same helper makes bearings on a node and contours on a line.
  std::int32_t feature(int classCode, ChElementRef geometry) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(classCode), chart->featureTable, paper());
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }
  std::int32_t lineOf(std::vector<ChElementRef> refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(active(), &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  }
  void setReal(std::int32_t row, std::int16_t code, double value) {
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), code, &value, paper(), chart->featureTable,
                             kChSetReplace),
              0);
  }
  bool has(std::int32_t row, std::int16_t code) {
    std::uint8_t type = 0;
    const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
    // A feature may have no attribute block at all, which counts as not having the attribute.
    return f->block && ch_FindAttrValue(f->block->list, code, &type) != nullptr;
  }
  // Each reference of the feature's line: its edge's first and last x, and "h" when hidden.
  std::string pieces(std::int32_t row) {
    const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
    std::ostringstream out;
    // Needs a feature with line geometry; there is no check for one without. A line cut at 3000
    // and 6000 reads "1000-3000 3000-6000h 6000-9000".
    const ChLineRecord& l = tables()->lines.records[chRefIndex(f->geomRef)];
    for (std::int32_t i = 0; i < l.refCount; ++i) {
      const ChEdgeRecord& e = tables()->edges.records[chRefIndex(l.refs[i])];
      out << (i ? " " : "") << e.vertices[0].x << '-' << e.vertices[e.vertexCount - 1].x
          << ((l.refs[i] & 0x40) ? "h" : "");
    }
    return out.str();
  }
  // A line object along y = 5000 from x = 1000 to 9000, one edge.
  std::int32_t straightLine() {
    // With one edge and no nodes between its ends, a cut along it has to split the edge.
    const std::int32_t e = edge(node(1000, 5000), node(9000, 5000));
    const std::int32_t row = feature(1652, chMakeRef(lineOf({chMakeRef(e, 0)}), kChKindLine));
    EXPECT_EQ(ch_BuildIndexes(chart), 0);
    cutter->under = {row};
    return row;
  }
  void clickAtView(int x, int y) {
    // The highlight and the selected segment follow the pointer, so the move comes before the
    // click that acts on them.
    moveTo(x, y);
    leftClick(x, y);
  }
  CutHideDoc* cutter = nullptr;
};

TEST_F(CutHideTest, TwoCutsOnOneEdgeHideExactlyThePieceBetween) {
  const std::int32_t row = straightLine();
  command(579);
  clickAtView(200, 500);  // picks the line
  ASSERT_TRUE(doc->IsObjectInEdit());
  moveTo(300, 501);
  EXPECT_EQ(doc->Selection().Count(), 3);  // the segment
  leftClick(300, 501);
  // A nonzero node means that a first cut is waiting for its partner; the second cut sets it back
  // to 0.
  EXPECT_NE(doc->GetFirstCutNode(), 0);
  // Counted between the cuts, so the check below covers the second cut with its hiding as one undo
  // step.
  const std::size_t undo = doc->UndoCount();
  // The clicks lie 10 and 20 chart units off the line, yet the cuts must come at x = 3000 and x =
  // 6000.
  clickAtView(600, 502);
  EXPECT_EQ(doc->GetFirstCutNode(), 0);
  EXPECT_EQ(pieces(row), "1000-3000 3000-6000h 6000-9000");
  EXPECT_EQ(doc->UndoCount(), undo + 1);
  EXPECT_TRUE(doc->IsObjectInEdit());  // the line stays picked for more cuts
  // The first right click lets go of the line, the second leaves the mode.
  rightClick(0, 0);
  EXPECT_FALSE(doc->IsObjectInEdit());
  rightClick(0, 0);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

// The line as the output engine draws it after the cuts: a gap between
// them and the line's colour on both sides.
TEST_F(CutHideTest, TheOutputLeavesAGapBetweenTheCuts) {
  const std::int32_t row = straightLine();
  command(579);
  clickAtView(200, 500);
  clickAtView(300, 501);
  clickAtView(600, 502);
  const QImage image = DrawnLine(chart, row);
  auto redIn = [&](int x0, int x1) { return RedPixels(image, x0, x1, 500); };
  EXPECT_GT(redIn(150, 250), 0);   // before the first cut
  // The hidden piece spans view 300 to 600; staying 20 pixels inside keeps the ends of the drawn
  // parts out of the count.
  EXPECT_EQ(redIn(320, 580), 0);   // the hidden piece
  EXPECT_GT(redIn(650, 850), 0);   // after the second cut
}

TEST_F(CutHideTest, ACutAtAnExistingNodeSplitsNothing) {
  const std::int32_t a = node(1000, 5000), middle = node(5000, 5000), b = node(9000, 5000);
  const std::int32_t e1 = edge(a, middle), e2 = edge(middle, b);
  const std::int32_t row = feature(1652, chMakeRef(lineOf({chMakeRef(e1, 0), chMakeRef(e2, 0)}), kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  cutter->under = {row};
  command(579);
  clickAtView(200, 500);
  moveTo(500, 501);
  EXPECT_EQ(highlight(), "1:" + std::to_string(middle) + ":0:A ");
  leftClick(500, 501);
  // The node at 5000 already divides the line, so the first cut takes that node and still finds
  // two edges.
  EXPECT_EQ(liveCount(tables()->edges), 2);
  EXPECT_EQ(doc->GetFirstCutNode(), middle);
  // Cuts e2 at 7000, so the hidden piece runs from the existing node to the new one and e1 stays
  // whole.
  clickAtView(700, 501);  // only edges at the first cut are offered: e2
  EXPECT_EQ(pieces(row), "1000-5000 5000-7000h 7000-9000");
}

TEST_F(CutHideTest, ShiftsAreReducedIntoTheGeometryOnlyAfterYes) {
  for (const int answer : {platform::ui::kIdNo, platform::ui::kIdYes}) {
    TearDown();
    // Questions from the pass before would spoil the count of one below.
    questions.clear();
    SetUp();
    const std::int32_t row = straightLine();
    const std::int32_t oldLine = chRefIndex(ch_FeatureAt(chart->featureTable, row)->geomRef);
    // Here 1659 is an attribute code and has nothing to do with a feature class of the same
    // number. Having it is what brings up the question.
    setReal(row, 1659, 100);
    command(579);
    answers = {answer};
    clickAtView(200, 500);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Line contains shifts and/or offsets. Reduce them?");
    // No declines just the reduction: the line is picked all the same, with its shift and geometry
    // kept.
    EXPECT_TRUE(doc->IsObjectInEdit());
    const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
    const std::int32_t l = chRefIndex(f->geomRef);
    if (answer == platform::ui::kIdNo) {
      EXPECT_EQ(l, oldLine);
      EXPECT_TRUE(has(row, 1659));
    } else {
      // Yes builds a new line and drops the attribute, and the old line must not stay live;
      // otherwise the shift would count twice or leave a stray line.
      EXPECT_NE(l, oldLine);
      EXPECT_FALSE(has(row, 1659));
      const ChEdgeRecord& e = tables()->edges.records[chRefIndex(tables()->lines.records[l].refs[0])];
      // Either side is accepted, so y may be 4900 or 5100.
      EXPECT_EQ(std::abs(e.vertices[0].y - 5000), 100);  // the drawn line, shifted sideways
      EXPECT_FALSE(tables()->lines.records[oldLine].flags & kChElemLive);
    }
  }
}

TEST_F(CutHideTest, AHiddenPartOrAGapRefusesTheReduction) {
  const std::int32_t a = node(1000, 5000), m = node(5000, 5000), b = node(9000, 5000), c = node(9000, 7000);
  // e1 ends at (5000,5000) and e3 begins at (9000,5000), so a line of these two has a gap, while
  // e1 and e2 join.
  const std::int32_t e1 = edge(a, m), e2 = edge(m, b), e3 = edge(b, c);
  struct Case {
    std::vector<ChElementRef> refs;
    const char* warning;
  } cases[] = {
      {{chMakeRef(e1, 0), chMakeRef(e2, 0x40)},
       "Part of this Line is invisible... You should split multiline before Cut & Hide operation."},
      {{chMakeRef(e1, 0), chMakeRef(e3, 0)},
       "This Line contains gaps... You should split multiline before Cut & Hide operation."},
  };
  for (const Case& c : cases) {
    // Both cases share the edges but get their own feature, and under is replaced so that the
    // click picks the new one.
    const std::int32_t row = feature(1652, chMakeRef(lineOf(c.refs), kChKindLine));
    setReal(row, 1664, 50);
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    cutter->under = {row};
    command(579);
    questions.clear();
    answers = {platform::ui::kIdYes};
    clickAtView(200, 500);
    // The first question offers the reduction and is answered Yes; the second is the refusal,
    // after which the attribute must still be there.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], c.warning);
    EXPECT_FALSE(doc->IsObjectInEdit());
    EXPECT_TRUE(has(row, 1664));
    // Giving the command again turns the mode off, so the next case can turn it on afresh.
    command(579);  // leave
  }
}

TEST_F(CutHideTest, ABearingBecomesALineFromItsNodeWithItsAttributesAndLinks) {
  const std::int32_t own = node(5000, 5000);
  const std::int32_t bearing = feature(1656, chMakeRef(own, kChKindNode));
  setReal(bearing, 117, 90);
  // With 117 at 90 the line runs towards larger x, and 2000 is its length in chart units: from
  // (5000,5000) to (7000,5000).
  setReal(bearing, 127, 2000);
  setReal(bearing, 1674, 33);
  const std::int32_t other = feature(1651, chMakeRef(node(2000, 2000), kChKindNode));
  ASSERT_EQ(ch_AddFeatureLink(bearing, other, kChLinkPeer, chart->featureTable), 0);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  cutter->under = {bearing};
  command(579);
  answers = {platform::ui::kIdYes};
  clickAtView(500, 500);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Bearing will be converted to Line... Continue?");
  ASSERT_TRUE(doc->IsObjectInEdit());
  // The object number holds the row plus one above its low byte, so row 4 is stored as 5 << 8.
  const std::int32_t row = static_cast<std::int32_t>(doc->GetObjectInEdit() >> 8) - 1;
  // Either a freed row or one without the live flag will do; what matters is that the bearing is
  // gone.
  EXPECT_TRUE(ch_IsRowFree(chart->featureTable, bearing) ||
              !(ch_FeatureAt(chart->featureTable, bearing)->flags & kChFeatureLive));
  const ChFeature* line = ch_FeatureAt(chart->featureTable, row);
  EXPECT_EQ(ch_GetFeatureCode(line), 1652);
  const ChLineRecord& l = tables()->lines.records[chRefIndex(line->geomRef)];
  const ChEdgeRecord& e = tables()->edges.records[chRefIndex(l.refs[0])];
  EXPECT_EQ(e.beginNode, own);  // a starting offset of 0 keeps the bearing's node
  EXPECT_EQ(e.vertices[1].x, 7000);
  EXPECT_EQ(e.vertices[1].y, 5000);
  std::uint8_t type = 0;
  const std::uint8_t* width = ch_FindAttrValue(line->block->list, 1662, &type);
  // Stops the test before a null pointer reaches the memcpy below, which is used because the value
  // is raw bytes with no promise of alignment.
  ASSERT_NE(width, nullptr);
  double w = 0;
  std::memcpy(&w, width, sizeof w);
  EXPECT_EQ(w, 33);  // 1674's value goes into 1662
  ASSERT_EQ(line->linkCount, 1u);
  // Unlike the object number above, a link holds the row without the added one, with the link kind
  // in the low byte. The peer link must move to the new line.
  EXPECT_EQ(ch_GetFeatureLinks(line, chart->featureTable)[0], (static_cast<std::uint32_t>(other) << 8) | kChLinkPeer);
}

TEST_F(CutHideTest, ABearingWithoutRadiusOrBeyondTheBorderIsRefused) {
  struct Case {
    double radius;  // < 0: none
    const char* message;
  } cases[] = {{-1, "Bearing line has no Radius"},
               {9000, "Bearing is out of the chart border... You have to expand chart border before operation."}};
  for (const Case& c : cases) {
    const std::int32_t bearing = feature(1656, chMakeRef(node(5000, 5000), kChKindNode));
    setReal(bearing, 117, 90);
    // The negative radius is a marker for leaving attribute 127 out and is not stored.
    if (c.radius >= 0) setReal(bearing, 127, c.radius);
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    cutter->under = {bearing};
    // Counted after the bearing's own node is made, so an equal count later shows that the refused
    // conversion left no end node behind.
    const int nodes = liveCount(tables()->nodes);
    command(579);
    questions.clear();
    answers = {platform::ui::kIdYes};
    clickAtView(500, 500);
    // The conversion is confirmed first and refused after that, so the refusal is the second
    // message.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], c.message);
    EXPECT_FALSE(doc->IsObjectInEdit());
    EXPECT_EQ(liveCount(tables()->nodes), nodes);
    EXPECT_TRUE(ch_FeatureAt(chart->featureTable, bearing)->flags & kChFeatureLive);
    command(579);
  }
}

}  // namespace
}  // namespace editor_test
