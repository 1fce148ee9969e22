// The edit chart: starting edits of elements and objects, copies tied to
// their sources, hidden sources while dragging, and the end of a drag.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/index_build.h"
#include "editor/edit_copies.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// Checks that an edit works on a copy: starting one puts the chosen element or object into a
// separate edit chart, together with the features that depend on it, and the tests follow the ties
// between copies and sources in both directions. FindMirror leads from a source index to its copy,
// with 0 for none; the text of attribute 148 leads from a copied feature back to its source row.
// The fixture builds one small paper chart with its indexes before each test. Further tests cover
// failed starts, hiding sources during a drag, foreign dictionaries and the overview zoom.
constexpr std::int16_t kInform = 102;
constexpr std::int16_t kSourceRow = 148;
constexpr std::int16_t kColour = 1656;
// A signed number rather than a plain flag: hiding during a drag adds 10 to it and showing takes
// 10 off, so the number that was there before can be recovered.
constexpr std::int16_t kHidden = 1675;

// A paper chart with two line features sharing an edge (one of them
// protected), an isolated node and an edge no feature uses:
//
//   a --e1-- b --e2-- c        d        e --e3-- f
//   lineFeature: the line e1 + e2; guardFeature (0xFFFE): the edge e1
class EditChartTest : public EditorTest {
 protected:
  // Elements come first, then the line and the features that refer to them, and the indexes last,
  // so that they cover everything made here.
  void SetUp() override {
    EditorTest::SetUp();
    ChTopology* topo = &chart->topology;
    a = node(1000, 1000), b = node(2000, 1000), c = node(3000, 1000), d = node(5000, 5000);
    e = node(6000, 6000), f = node(7000, 6000);
    e1 = edge(a, b, {{1500, 900}});
    e2 = edge(b, c, {});
    e3 = edge(e, f, {});
    const ChElementRef both[] = {chMakeRef(e1, kChKindEdge), chMakeRef(e2, kChKindEdge)};
    ASSERT_EQ(ch_CreateLine(topo, &line, 2, both), CH_OK);
    lineFeature = feature(1652, chMakeRef(line, kChKindLine));
    ASSERT_EQ(setText(chart, lineFeature, kInform, "keep"), 0);
    guardFeature = feature(1652, chMakeRef(e1, kChKindEdge));
    // 0xFFFE is no dictionary attribute: its list is written as stored.
    const std::uint8_t list[] = {10, 0, 0, 0, 1, 0, 0xFE, 0xFF, kChAttrEnum, 1};
    ChFeature* guard = ch_FeatureAt(chart->featureTable, guardFeature);
    // The record's block keeps this pointer, so the bytes are copied to the feature table's own
    // heap; the local array is gone when SetUp returns.
    guard->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(chart->featureTable->heap, list, sizeof list));
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
  }
  // The setting outlives the fixture, so it is switched off here, which also happens after a test
  // that stopped halfway.
  void TearDown() override {
    editor::Settings().hideDragged = false;
    EditorTest::TearDown();
  }

  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {x, y}), CH_OK);
    return index;
  }
  std::int32_t edge(std::int32_t from, std::int32_t to, std::vector<_xy_> inner) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &index, from, to, static_cast<std::int32_t>(inner.size()), inner.data(),
                            nullptr),
              CH_OK);
    return index;
  }
  std::int32_t feature(std::uint16_t classCode, ChElementRef geometry) {
    ChFeatureTable* table = chart->featureTable;
    ChFeature* record = ch_CreateFeature(classCode, table, ch_ChartDictionary(table, 0));
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(table, record);
  }
  // The dictionary is taken from the record's own dictionary index, since a chart's features need
  // not all use dictionary 0.
  static int setText(_chart_* in, std::int32_t row, std::int16_t code, const char* text) {
    ChFeatureTable* table = in->featureTable;
    ChFeature* record = ch_FeatureAt(table, row);
    return ch_EditSetAttr(record, code, text, ch_ChartDictionary(table, ch_GetFeatureDictIndex(record)), table,
                          kChSetReplace);
  }
  // Gives nullptr for a missing record, a record without a block and an absent attribute alike, so
  // callers need a single check.
  static const std::uint8_t* value(_chart_* in, std::int32_t row, std::int16_t code) {
    ChFeature* record = ch_FeatureAt(in->featureTable, row);
    std::uint8_t type = 0;
    return record && record->block ? ch_FindAttrValue(record->block->list, code, &type) : nullptr;
  }
  static std::string text(_chart_* in, std::int32_t row, std::int16_t code) {
    const std::uint8_t* data = value(in, row, code);
    return data ? std::string(reinterpret_cast<const char*>(data)) : std::string("<none>");
  }
  // An absent mark reads as -1; the numbers stored in these tests are 0 or more, so the two cannot
  // be confused.
  static int hidden(_chart_* in, std::int32_t row) {
    const std::uint8_t* data = value(in, row, kHidden);
    return data ? static_cast<std::int8_t>(*data) : -1;
  }
  void setHidden(std::int32_t row, std::int8_t number) {
    ChFeatureTable* table = chart->featureTable;
    ChFeature* record = ch_FeatureAt(table, row);
    ASSERT_EQ(ch_EditSetAttr(record, kHidden, &number, ch_ChartDictionary(table, 0), table, kChSetReplace), 0);
  }
  // Asked from the document on every use, because starting, failing or closing an edit can replace
  // the chart or leave none.
  _chart_* edit() { return doc->GetEditChart(); }
  std::vector<std::int32_t> editRows() {
    std::vector<std::int32_t> rows;
    ChFeatureTable* table = edit()->featureTable;
    for (ChFeature* r = ch_NextFeature(table, nullptr); r; r = ch_NextFeature(table, r)) rows.push_back(ch_FeatureRow(table, r));
    return rows;
  }
  int flagOf(std::uint32_t kind, std::int32_t mirror) {
    std::uint8_t flag = 0;
    EXPECT_EQ(ch_GetProtectedFlag(&edit()->topology, kind, mirror, &flag), CH_OK);
    return flag;
  }

  // Element indexes start at 0, which FindMirror uses for no element, while the feature rows below
  // start at -1 because row 0 is a real row.
  std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, e1 = 0, e2 = 0, e3 = 0, line = 0;
  std::int32_t lineFeature = -1, guardFeature = -1;
};

TEST_F(EditChartTest, AnEdgeWithLineFeaturesDragsTheirCopies) {
  ASSERT_EQ(doc->StartEditChart(kChKindEdge, e1), 1);
  EXPECT_EQ(doc->GetDragChart(), edit());
  const std::int32_t mirror = doc->FindMirror(kChKindEdge, e1);
  ASSERT_NE(mirror, 0);

  // Row 0 names the edge in edit and has a line of it as geometry.
  ChFeature* rowZero = ch_FeatureAt(edit()->featureTable, 0);
  ASSERT_NE(rowZero, nullptr);
  EXPECT_EQ(ch_GetFeatureCode(rowZero), 1652);
  EXPECT_EQ(text(edit(), 0, kInform), std::to_string(mirror));
  EXPECT_EQ(text(edit(), 0, kColour), "\n");
  // The low four bits of a geometry reference hold the element kind; chRefIndex gives the index.
  ASSERT_EQ(rowZero->geomRef & 0x0F, kChKindLine);
  const ChLineRecord& ofRowZero = edit()->topology.tables->lines.records[chRefIndex(rowZero->geomRef)];
  ASSERT_EQ(ofRowZero.refCount, 1);
  EXPECT_EQ(chRefIndex(ofRowZero.refs[0]), mirror);

  // Both line features are copied, marked and sourced; the shared edge once.
  std::multiset<std::string> sources;
  // A multiset keeps repeats, so a feature copied twice would fail the comparison below. Row 0 is
  // skipped: it stands for the edited edge and not for a source feature.
  for (const std::int32_t row : editRows()) {
    if (row == 0) continue;
    EXPECT_EQ(text(edit(), row, kColour), "\n");
    sources.insert(text(edit(), row, kSourceRow));
    if (text(edit(), row, kSourceRow) == std::to_string(lineFeature)) {
      EXPECT_EQ(text(edit(), row, kInform), "keep") << "paper-chart features keep their attributes";
    }
  }
  EXPECT_EQ(sources, (std::multiset<std::string>{std::to_string(lineFeature), std::to_string(guardFeature)}));
  // Both features use e1 and the line also uses e2: two edges in all, where copying per feature
  // would give three.
  EXPECT_EQ(edit()->topology.tables->edges.live, 2);

  // The guarded edge's mirror is protected with its end nodes.
  EXPECT_EQ(flagOf(kChKindEdge, mirror), 1);
  // Protection stops at the ends of e1: b is shared with e2 and is flagged, while e2 itself and
  // its far node c stay free.
  EXPECT_EQ(flagOf(kChKindEdge, doc->FindMirror(kChKindEdge, e2)), 0);
  EXPECT_EQ(flagOf(kChKindNode, doc->FindMirror(kChKindNode, a)), 1);
  EXPECT_EQ(flagOf(kChKindNode, doc->FindMirror(kChKindNode, b)), 1);
  EXPECT_EQ(flagOf(kChKindNode, doc->FindMirror(kChKindNode, c)), 0);
  EXPECT_NE(doc->FindMirror(kChKindLine, line), 0);
}

TEST_F(EditChartTest, ElementsWithoutLineFeaturesGiveBareCopies) {
  const struct {
    std::uint32_t kind;
    std::int32_t* index;
    int rowZeroClass;
    bool rowZeroGeometry;
  } cases[] = {
      {kChKindNode, &d, 1659, false},
      {kChKindEdge, &e3, 1652, false},
      {kChKindNode, &b, 1659, false},  // the line features through its edges come along
  };
  // Each start replaces what the one before left, so after the loop the edit chart holds only the
  // copies made for the last case, node b.
  for (const auto& x : cases) {
    SCOPED_TRACE(testing::Message() << x.kind << " " << *x.index);
    ASSERT_EQ(doc->StartEditChart(x.kind, *x.index), 1);
    const std::int32_t mirror = doc->FindMirror(x.kind, *x.index);
    ASSERT_NE(mirror, 0);
    std::uint32_t source = 0;
    // This is the way back from mirror to source, and it must agree with FindMirror.
    ASSERT_EQ(ch_GetSourceIndex(&edit()->topology, x.kind, mirror, &source), CH_OK);
    EXPECT_EQ(source, static_cast<std::uint32_t>(*x.index));
    ChFeature* rowZero = ch_FeatureAt(edit()->featureTable, 0);
    ASSERT_NE(rowZero, nullptr);
    EXPECT_EQ(ch_GetFeatureCode(rowZero), x.rowZeroClass);
    EXPECT_EQ((rowZero->flags & kChFeatureGeomKindMask) != 0, x.rowZeroGeometry);
    EXPECT_EQ(text(edit(), 0, kInform), std::to_string(mirror));
  }
  EXPECT_EQ(editRows().size(), 3u) << "row 0 and the two line features through b";
  EXPECT_EQ(edit()->topology.tables->edges.live, 2);
}

TEST_F(EditChartTest, ANodeBringsTheFeaturesOnIt) {
  const std::int32_t point = feature(1651, chMakeRef(d, kChKindNode));
  ASSERT_EQ(doc->StartEditChart(kChKindNode, d), 1);
  const std::vector<std::int32_t> rows = editRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text(edit(), rows[1], kSourceRow), std::to_string(point));
  const std::int32_t mirror = doc->FindMirror(kChKindNode, d);
  ASSERT_NE(mirror, 0);
  EXPECT_EQ(text(edit(), 0, kInform), std::to_string(mirror));
  // The copied feature sits on the very node that row 0 names, so the node is not copied a second
  // time for its feature.
  EXPECT_EQ(chRefIndex(ch_FeatureAt(edit()->featureTable, rows[1])->geomRef), mirror);
}

TEST_F(EditChartTest, LinesAndObjectsAreCopiedWithTheirSources) {
  ASSERT_EQ(doc->StartEditChart(kChKindLine, line), 1);
  const std::int32_t mirror = doc->FindMirror(kChKindLine, line);
  ASSERT_NE(mirror, 0);
  EXPECT_EQ(edit()->topology.tables->lines.live, 1);

  // Starting from an object gives no extra row 0 that stands for an element: the only row is the
  // copied feature itself.
  ASSERT_EQ(doc->StartEditChart(kChObjectFeature, lineFeature), 1);
  const std::vector<std::int32_t> rows = editRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text(edit(), rows[0], kSourceRow), std::to_string(lineFeature));
  EXPECT_NE(doc->FindMirror(kChKindLine, line), 0);
  EXPECT_NE(doc->FindMirror(kChKindNode, c), 0);
  EXPECT_EQ(doc->FindMirror(kChKindNode, d), 0) << "copier-made elements mirror only their own sources";
}

// A line of more than 255 edges (the count once kept in a byte) is copied
// whole, every edge mirroring its own source, in order.
TEST_F(EditChartTest, ALineOfThreeHundredEdgesIsCopiedWhole) {
  constexpr int kEdges = 300;
  std::vector<ChElementRef> refs;
  std::vector<std::int32_t> sources;
  std::int32_t previous = node(100, 8000);
  for (int i = 1; i <= kEdges; ++i) {
    // The y value alternates between 8020 and 8000 while x grows by 30, so no two nodes coincide:
    // i = 1 gives (130, 8020) and i = 300 gives (9100, 8000).
    const std::int32_t next = node(100 + 30 * i, 8000 + (i % 2) * 20);
    sources.push_back(edge(previous, next, {}));
    refs.push_back(chMakeRef(sources.back(), kChKindEdge));
    previous = next;
  }
  std::int32_t longLine = 0;
  ASSERT_EQ(ch_CreateLine(&chart->topology, &longLine, kEdges, refs.data()), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  ASSERT_EQ(doc->StartEditChart(kChKindLine, longLine), 1);
  const std::int32_t mirror = doc->FindMirror(kChKindLine, longLine);
  ASSERT_NE(mirror, 0);
  const ChLineRecord& copy = edit()->topology.tables->lines.records[mirror];
  // The count is asserted before the loop, since the loop reads refs up to kEdges. A count cut to
  // one byte would show 300 - 256 = 44 here.
  ASSERT_EQ(copy.refCount, kEdges);
  for (int i = 0; i < kEdges; ++i)
    ASSERT_EQ(doc->FindMirror(kChKindEdge, sources[static_cast<std::size_t>(i)]), chRefIndex(copy.refs[i])) << i;
}

// An object is copied even where the edit chart's extent does not reach:
// the extent is opened wide for the copy and put back afterwards.
TEST_F(EditChartTest, ACopyOutsideTheEditChartsExtentIsMadeAndTheExtentKept) {
  _chart_* made = doc->PrepareEditChart(chart);
  ASSERT_NE(made, nullptr);
  ChTopology& topo = made->topology;
  // The extent shrinks to 0..100 in both directions, so every node of the line lies outside it, a
  // at (1000, 1000) as well as c.
  topo.xmin = topo.ymin = 0;
  topo.xmax = topo.ymax = 100;
  const std::int32_t copy = doc->AddObjectToEditChart(lineFeature);
  ASSERT_GE(copy, 0);
  EXPECT_NE(doc->FindMirror(kChKindNode, c), 0) << "the line's far end (3000, 1000) was copied";
  EXPECT_EQ(topo.xmin, 0);
  EXPECT_EQ(topo.ymin, 0);
  EXPECT_EQ(topo.xmax, 100);
  EXPECT_EQ(topo.ymax, 100);
}

TEST_F(EditChartTest, AFailedCopyClosesTheEditChart) {
  EXPECT_EQ(doc->StartEditChart(kChKindEdge, 999), 0);
  EXPECT_EQ(doc->GetEditChart(), nullptr);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  // A start that fails also closes an edit chart that an earlier start opened with success, so no
  // old copy is left behind.
  ASSERT_EQ(doc->StartEditChart(kChKindNode, d), 1);
  EXPECT_EQ(doc->StartEditChart(kChKindLine, 999), 0);
  EXPECT_EQ(doc->GetEditChart(), nullptr);
}

// A line or area whose copy the engine refuses (here: its far node lies
// beyond the chart's border, which the edit chart takes over) shows the
// engine's message and closes the edit chart; a source that is gone fails
// without a message.
TEST_F(EditChartTest, AFailedCopyOfALineOrAreaShowsTheEnginesMessage) {
  std::int32_t area = 0;
  const ChElementRef ring = chMakeRef(line, kChKindLine);
  ASSERT_EQ(ch_CreateArea(&chart->topology, &area, 1, &ring), CH_OK);
  const std::int32_t xmax = chart->topology.xmax;
  chart->topology.xmax = 2500;  // node c (3000, 1000) is now outside
  struct Case {
    std::uint32_t kind;
    std::int32_t index;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {kChKindLine, line, {"Coordinate is out of chart border"}},
      {kChKindArea, area, {"Coordinate is out of chart border"}},
      {kChKindLine, 999, {}},
  };
  // The loop variable hides the fixture's node c. Messages are collected in questions, which is
  // emptied for every case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    questions.clear();
    EXPECT_EQ(doc->StartEditChart(c.kind, c.index), 0);
    EXPECT_EQ(questions, c.shown);
    EXPECT_EQ(doc->GetEditChart(), nullptr);
  }
  // With the border put back the same area is copied without a message, which shows that the
  // border alone caused the refusal.
  chart->topology.xmax = xmax;
  questions.clear();
  EXPECT_EQ(doc->StartEditChart(kChKindArea, area), 1);
  EXPECT_TRUE(questions.empty());
}

// A document that registers no edit chart (as the bare editor document).
class UnregisteringDoc : public HarnessDoc {
 public:
  bool RegisterEditChart(_chart_*) override { return false; }
};

class BareEditChartTest : public EditChartTest {
 protected:
  // The fixture takes its document from here, so the inherited chart is set up as usual around a
  // document that refuses the edit chart.
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<UnregisteringDoc>(); }
};

TEST_F(BareEditChartTest, StartingFailsWithoutARegisteredEditChart) {
  EXPECT_EQ(doc->StartEditChart(kChKindNode, d), 0);
  EXPECT_EQ(doc->GetEditChart(), nullptr);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
}

TEST_F(EditChartTest, AnEditOfAnotherChartReopensTheEditChart) {
  ASSERT_EQ(doc->StartEditChart(kChKindNode, d), 1);
  EXPECT_EQ(doc->GetEditChartSource(), chart);
  _chart_* other = paperChart("editor_other_chart");
  ASSERT_NE(other, nullptr);
  std::int32_t lonely = 0;
  ASSERT_EQ(ch_CreateNode(&other->topology, &lonely, {100, 100}), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(other), 0);
  // The start names its source chart explicitly; without that argument the edit works on the
  // fixture's chart, as the first start shows.
  ASSERT_EQ(doc->StartEditChart(kChKindNode, lonely, other), 1);
  EXPECT_EQ(doc->GetEditChartSource(), other);
  // The edit chart's source is the other chart, so the edit chart is closed before that source is
  // released.
  doc->CloseEditChart();
  Load_CloseChart(other);
}

TEST_F(EditChartTest, HiddenSourcesWhileDragging) {
  // Must be on before the edit starts, since the sources are hidden during StartEditChart.
  editor::Settings().hideDragged = true;
  setHidden(lineFeature, 1);
  const std::uint32_t counter = chart->featureTable->changeCounter;
  ASSERT_EQ(doc->StartEditChart(kChKindEdge, e1), 1);
  EXPECT_EQ(hidden(chart, lineFeature), 11);
  EXPECT_EQ(chart->featureTable->changeCounter, counter) << "hiding is no edit";

  // Ending the drag shows the sources, restores the projection and empties
  // the edit chart, which stays open.
  edit()->projection->centreLon += 0.01;
  doc->DropEditChart();
  // The mark went from 1 to 11 and back: the number the feature had before the drag is restored.
  EXPECT_EQ(hidden(chart, lineFeature), 1);
  EXPECT_EQ(chart->featureTable->changeCounter, counter);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  ASSERT_NE(edit(), nullptr);
  EXPECT_EQ(edit()->projection->centreLon, chart->projection->centreLon);
  EXPECT_TRUE(editRows().empty());
}

TEST_F(EditChartTest, AnAbsentHiddenMarkComesAndGoes) {
  editor::Settings().hideDragged = true;
  ASSERT_EQ(doc->StartEditChart(kChObjectFeature, lineFeature), 1);
  EXPECT_EQ(hidden(chart, lineFeature), 10);
  doc->DropEditChart();
  EXPECT_EQ(hidden(chart, lineFeature), -1) << "exactly 10 removes the mark";
}

TEST_F(EditChartTest, FeaturesOfOtherDictionariesBecomePlaceholders) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* cell = Load_OpenChartFile(path.c_str());
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(doc->PrepareEditChart(chart), nullptr);
  std::vector<std::int32_t> rows;
  // Takes up to 40 features that have geometry; the others would give nothing to compare in the
  // reference check at the end.
  for (ChFeature* r = ch_NextFeature(cell->featureTable, nullptr); r && rows.size() < 40; r = ch_NextFeature(cell->featureTable, r)) {
    if (r->flags & kChFeatureGeomKindMask) rows.push_back(ch_FeatureRow(cell->featureTable, r));
  }
  ASSERT_FALSE(rows.empty());
  // The bit is set beforehand, because a copy that merely cleared it would otherwise go unnoticed:
  // it would be 0 before and after.
  edit()->topology.flags |= 1;
  // Filled with -1, so that an entry the copier does not write is not mistaken for row 0.
  std::vector<std::int32_t> copies(rows.size(), -1);
  ASSERT_EQ(editor::CopyFeatures(rows.data(), copies.data(), edit(), cell, static_cast<std::int32_t>(rows.size())), 0);
  EXPECT_EQ(edit()->topology.flags & 1, 1u) << "the destination's flag bit 0 comes back";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ChFeature* copy = ch_FeatureAt(edit()->featureTable, copies[i]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ch_GetFeatureCode(copy), 1659);
    EXPECT_EQ(copy->block->list, nullptr) << "placeholders carry no attributes";
    // The low byte, which includes the kind, must match. The element index is left out of the
    // comparison, as each chart numbers its own elements.
    EXPECT_EQ(copy->geomRef & 0xFF, ch_FeatureAt(cell->featureTable, rows[i])->geomRef & 0xFF);
  }
  Load_CloseChart(cell);
}

TEST_F(EditChartTest, TheHiddenMarkAddsAndTakesOffTen) {
  // An absent mark and 0 both become 10 when hidden, and showing removes the mark, so a stored 0
  // comes back as absent. 5 goes to 15 and back to 5. A start of 12 already counts as hidden:
  // hiding returns 0 and leaves it, and showing gives 2.
  const struct {
    int start;  // -1: no mark
    int hiddenResult, hidden, shownResult, shown;
  } cases[] = {
      {-1, 1, 10, 1, -1}, {0, 1, 10, 1, -1}, {1, 1, 11, 1, 1}, {12, 0, 12, 1, 2}, {5, 1, 15, 1, 5},
  };
  for (const auto& x : cases) {
    SCOPED_TRACE(x.start);
    ChFeatureTable* table = chart->featureTable;
    // Removes the mark that the previous case left, so that a start value of -1 really means no
    // attribute.
    ch_EditDeleteAttr(ch_FeatureAt(table, lineFeature), kHidden, ch_ChartDictionary(table, 0), table);
    if (x.start >= 0) setHidden(lineFeature, static_cast<std::int8_t>(x.start));
    const std::uint32_t counter = table->changeCounter;
    EXPECT_EQ(editor::SetFeatureHiddenMark(lineFeature, true, chart), x.hiddenResult);
    EXPECT_EQ(hidden(chart, lineFeature), x.hidden);
    EXPECT_EQ(editor::SetFeatureHiddenMark(lineFeature, true, chart), 0) << "hiding twice adds 10 once";
    EXPECT_EQ(editor::SetFeatureHiddenMark(lineFeature, false, chart), x.shownResult);
    EXPECT_EQ(hidden(chart, lineFeature), x.shown);
    EXPECT_EQ(table->changeCounter, counter);
  }
}

TEST_F(EditChartTest, ClassAttributesOfThePaperChartDictionary) {
  const DictHandle* paper = ch_ChartDictionary(chart->featureTable, 0);
  EXPECT_TRUE(editor::ClassHasAttribute(1656, paper, kHidden));
  EXPECT_FALSE(editor::ClassHasAttribute(1656, paper, 12345));
}

}  // namespace
}  // namespace editor_test

namespace editor_test {
namespace {

// The paper-chart dictionary the program loads has every class and
// attribute the editor's modes read and write, the creation-date stamp of
// the object dialog among them, with the value types the modes store.
TEST_F(EditChartTest, ThePaperChartDictionaryHoldsEveryCodeTheEditorUses) {
  const DictHandle* paper = ch_DictionaryById(1650);
  ASSERT_NE(paper, nullptr);
  for (int code = 1651; code <= 1665; ++code) EXPECT_GE(Dict_ObjectItemByCode(code, paper), 0) << "class " << code;
  const struct {
    int code;
    int type;
  } attrs[] = {{102, 8},   {117, 3},  {127, 3},  {148, 8},  {1653, 6}, {1655, 8},  {1656, 8},  {1658, 3},
               {1659, 3},  {1661, 3}, {1662, 3}, {1663, 3}, {1664, 3}, {1665, 3},  {1670, 8},  {1675, 4},
               {1678, 4},  {1681, 6}, {1685, 3}, {1688, 8}, {1705, 6}, {1706, 6},  {1707, 6},  {1708, 6},
               {17999, 6}};
  for (const auto& a : attrs) {
    // The type is read by dictionary item, not by code, so the code is turned into an item first;
    // a negative item means the code is unknown and stops the test before the type is read.
    const std::int16_t item = Dict_AttrItemByCode(a.code, paper);
    ASSERT_GE(item, 0) << "attribute " << a.code;
    EXPECT_EQ(Dict_GetAttrType(item, paper), a.type) << "attribute " << a.code;
  }
}

// "Overview" while an object is in edit shows what is being edited: one
// node is centred at the scale as it is, a longer object fills the view.
TEST_F(EditChartTest, OverviewShowsTheObjectInEdit) {
  ASSERT_TRUE(doc->ZoomToChart(chart));
  const double scale = doc->GetScale();
  _chart_* edit = doc->PrepareEditChart(chart);
  ASSERT_NE(edit, nullptr);
  std::int32_t n = 0;
  ASSERT_EQ(ch_CreateNode(&edit->topology, &n, {2000, 3000}), CH_OK);
  // The Mercator fit converges from the view it starts at: the same scale
  // to a few parts in a billion.
  const double sameScale = scale * 1e-9;
  // Nothing has been set as the object in edit yet, so the view keeps showing the charts' extent
  // although the edit chart already holds a node.
  doc->ZoomToChart(nullptr);  // no object in edit: the charts' extent, as it is
  EXPECT_NEAR(doc->GetScale(), scale, sameScale);
  doc->SetObjectInEdit(chMakeRef(n, kChKindNode));
  ASSERT_TRUE(doc->ZoomToChart(nullptr));
  EXPECT_NEAR(doc->GetScale(), scale, sameScale) << "one node: centred, the scale kept";
  const platform::ui::Rect view = doc->GetViewRect();
  const _xy_ centre = doc->ChartPointToView({2000, 3000}, edit);
  EXPECT_NEAR(centre.x, view.width() / 2, 1);
  EXPECT_NEAR(centre.y, view.height() / 2, 1);

  std::int32_t m = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(&edit->topology, &m, {2400, 3000}), CH_OK);
  ASSERT_EQ(ch_CreateEdge(&edit->topology, &e, n, m, 0, nullptr, nullptr), CH_OK);
  // The object in edit is still the reference to n set above, yet the new edge from n to m, 400
  // units long, now decides the scale.
  ASSERT_TRUE(doc->ZoomToChart(nullptr));
  EXPECT_LT(doc->GetScale(), scale / 5) << "a short edge is zoomed into";
  // A reference of 0 means no object in edit, as at the first zoom to nullptr.
  doc->SetObjectInEdit(0);
}

}  // namespace
}  // namespace editor_test
