// Drag curve annotation as a cartographer uses it: a depth figure written
// into a contour is picked, dragged onto another contour and dropped; the
// old place shows the contour again, the new one hides it under the figure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/editor_settings.h"
#include "editor/paper_geometry.h"
#include "tests/editor/edge_input_fixture.h"
#include "tests/editor/output_probe.h"

namespace editor_test {
namespace {

// Drives the dragging of a depth figure between contours, with picking and text measuring replaced
// by fixed answers so that neither the search nor installed fonts matter. contours() builds a
// figure and the contour it interrupts on one shared edge, which the contour's line refers to as
// hidden. Command 587 and a left click copy the figure into a drag chart, a move fits the copy to
// the contour under the cursor, and a second left click writes it back. Tests read the copy
// through dragStart() and copyEnds(), and the result through pieces() or drawn pixels.
class SoundingDoc : public EdgeInputDoc {
 public:
  std::vector<std::int32_t> under;
  double figureWidth = 300;  // the fixed measurer: no result depends on installed fonts
  std::vector<std::string> measured;
  // The point is ignored: whatever rows a test puts in under are reported for any click, so the
  // test decides what is picked.
  int FindObjectsAtPoint(_chart_*, const _xy_&, std::vector<std::uint32_t>& out) override {
    for (const std::int32_t row : under) out.push_back(chMakeRef(row, kChObjectFeature));
    return static_cast<int>(out.size());
  }
  double MeasureFigureWidth(const std::string& text, const std::string& font, double size) override {
    // Logs text, font and size as one string, for example "12 Arial 7", so a test can check what
    // was asked for. The size is cut to a whole number.
    measured.push_back(text + " " + font + " " + std::to_string(static_cast<int>(size)));
    return figureWidth;
  }
};

class CurveAnnotationTest : public EdgeInputTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<SoundingDoc>(); }
  void SetUp() override {
    EdgeInputTest::SetUp();
    // The cast holds because makeDocument() builds this type. Taking the pointer here also renews
    // it when a test reruns SetUp().
    sounding = static_cast<SoundingDoc*>(doc.get());
  }
  void TearDown() override {
    editor::ResetSettings();
    EdgeInputTest::TearDown();
  }
  DictHandle* paper() { return ch_ChartDictionary(chart->featureTable, DraskEditorDoc::FindPCDictionary(chart)); }
  // The order of refs is the order along the line; the low byte of a reference carries flags such
  // as 0x40 for hidden.
  std::int32_t lineOf(std::vector<ChElementRef> refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(active(), &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  }
  std::int32_t feature(int classCode, std::int32_t line) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(classCode), chart->featureTable, paper());
    EXPECT_NE(record, nullptr);
    const ChElementRef geometry = chMakeRef(line, kChKindLine);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }
  void setReal(std::int32_t row, std::int16_t code, double value) {
    // A failing ASSERT in a helper leaves just the helper, so the calling test runs on with the
    // attribute unset.
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), code, &value, paper(), chart->featureTable,
                             kChSetReplace),
              0);
  }
  // The line's references as "first-last" x of each edge, "h" when hidden.
  std::string pieces(std::int32_t row) {
    const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
    if (!(f->flags & kChFeatureGeomKindMask)) return "none";
    std::ostringstream out;
    // A reference holds the row above its low flag byte, and chRefIndex() takes the row out of it.
    const ChLineRecord& l = tables()->lines.records[chRefIndex(f->geomRef)];
    for (std::int32_t i = 0; i < l.refCount; ++i) {
      const ChEdgeRecord& e = tables()->edges.records[chRefIndex(l.refs[i])];
      // Coordinates come in the edge's stored direction, and y is that of the first vertex, which
      // is enough for level contours. The lower contour starts as "1000-4000@5000 4000-4300@5000h
      // 4300-9000@5000".
      out << (i ? " " : "") << e.vertices[0].x << '-' << e.vertices[e.vertexCount - 1].x << '@' << e.vertices[0].y
          << ((l.refs[i] & 0x40) ? "h" : "");
    }
    return out.str();
  }
  // A contour along y = 5000 written with a figure between x = 4000 and
  // 4300, and a bare contour along y = 7000.
  void contours() {
    const std::int32_t a = node(1000, 5000), m1 = node(4000, 5000), m2 = node(4300, 5000), b = node(9000, 5000);
    const std::int32_t e1 = edge(a, m1), e2 = edge(m1, m2), e3 = edge(m2, b);
    // e2 is the shared edge: hidden here in the contour, and visible below in the figure's own
    // line.
    lower = feature(1652, lineOf({chMakeRef(e1, 0), chMakeRef(e2, 0x40), chMakeRef(e3, 0)}));
    upper = feature(1652, lineOf({chMakeRef(edge(node(1000, 7000), node(9000, 7000)), 0)}));
    figure = feature(1655, lineOf({chMakeRef(e2, 0)}));
    setReal(figure, 1669, 12);
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    sounding->under = {figure};
  }
  // Finds the first feature of the drag chart that carries attribute 102 and returns its text; an
  // empty string means there is no drag or no such attribute. In "w300 1 0" the 300 is the
  // measured width and the last number the position of the picked run in the figure's line.
  std::string dragStart() {
    std::uint8_t type = 0;
    _chart_* drag = doc->GetDragChart();
    for (std::int32_t row = 0; drag && row < drag->featureTable->rowCount; ++row) {
      if (ch_IsRowFree(drag->featureTable, row)) continue;
      const ChFeature* f = ch_FeatureAt(drag->featureTable, row);
      const std::uint8_t* v = f->block ? ch_FindAttrValue(f->block->list, 102, &type) : nullptr;
      if (v) return reinterpret_cast<const char*>(v);
    }
    return "";
  }
  // The copy's two ends after the move, as "x1,y1 x2,y2".
  std::string copyEnds() {
    // Needs a running drag, since the drag chart is used without a null check.
    const ChTopology* t = &doc->GetDragChart()->topology;
    // Row 0 of the edge table is skipped, and rows without the live flag are passed over; the
    // first live edge gives the answer.
    for (std::int32_t e = 1; e < t->tables->edges.count; ++e) {
      const ChEdgeRecord& r = t->tables->edges.records[e];
      if (!(r.flags & kChElemLive)) continue;
      const ChNodeRecord& b = t->tables->nodes.records[r.beginNode];
      const ChNodeRecord& n = t->tables->nodes.records[r.endNode];
      return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(n.x) + "," + std::to_string(n.y);
    }
    return "";
  }
  SoundingDoc* sounding = nullptr;
  std::int32_t lower = 0, upper = 0, figure = 0;
};

TEST_F(CurveAnnotationTest, AFigureDraggedOntoAnotherContourMovesItsGap) {
  contours();
  // View columns 405 to 425 are chart 4050 to 4250, well inside the hidden piece from 4000 to
  // 4300, so line ends cannot colour the probe.
  EXPECT_EQ(RedPixels(DrawnLine(chart, lower), 405, 425, 500), 0);  // the gap under the figure
  EXPECT_GT(RedPixels(DrawnLine(chart, upper), 490, 510, 700), 0);
  command(587);
  leftClick(415, 500);
  ASSERT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(dragStart(), "w300 1 0");
  ASSERT_EQ(sounding->measured.size(), 1u);
  EXPECT_EQ(sounding->measured[0], "12 Arial 7");  // no font given: Arial at 7 points
  moveTo(500, 700);
  // The cursor at chart x = 5000 is the middle and the width of 300 gives 150 to either side.
  EXPECT_EQ(copyEnds(), "4850,7000 5150,7000");
  // The drop splits one contour, mends the other and moves the figure, yet it must come back with
  // a single undo.
  const std::size_t undo = doc->UndoCount();
  leftClick(500, 700);
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_EQ(pieces(upper), "1000-4850@7000 4850-5150@7000h 5150-9000@7000");
  EXPECT_EQ(pieces(figure), "4850-5150@7000");
  EXPECT_EQ(pieces(lower), "1000-9000@5000");  // shown again and merged back
  EXPECT_EQ(doc->UndoCount(), undo + 1);
  EXPECT_EQ(active()->xmin, 0);  // the extent widened for the cut rectangle is back
  EXPECT_EQ(active()->xmax, 10000);
  EXPECT_EQ(active()->ymax, 10000);
  EXPECT_EQ(tables()->areas.live, 0);  // the rectangle is gone
  // As drawn: the old place shows the contour again, the new one has the gap.
  EXPECT_GT(RedPixels(DrawnLine(chart, lower), 405, 425, 500), 0);
  const QImage upperDrawn = DrawnLine(chart, upper);
  // The probe from 4900 to 5100 lies inside the new gap, which runs from 4850 to 5150; the two
  // probes below lie on either side of it.
  EXPECT_EQ(RedPixels(upperDrawn, 490, 510, 700), 0);
  EXPECT_GT(RedPixels(upperDrawn, 400, 480, 700), 0);
  EXPECT_GT(RedPixels(upperDrawn, 520, 600, 700), 0);
}

TEST_F(CurveAnnotationTest, OnlyTheRunUnderThePickingClickMoves) {
  contours();
  // A second run of the figure on the upper contour, apart from the first.
  const ChFeature* f = ch_FeatureAt(chart->featureTable, figure);
  const std::int32_t figureLine = chRefIndex(f->geomRef);
  const ChFeature* up = ch_FeatureAt(chart->featureTable, upper);
  const std::int32_t upperEdge = chRefIndex(tables()->lines.records[chRefIndex(up->geomRef)].refs[0]);
  // The original run stays first, so a pick on the lower contour must still find position 0.
  std::vector<ChElementRef> refs{tables()->lines.records[figureLine].refs[0], chMakeRef(upperEdge, 0)};
  ASSERT_EQ(ch_EditLine(active(), figureLine, 2, refs.data()), CH_OK);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(587);
  leftClick(415, 500);
  EXPECT_EQ(dragStart(), "w300 1 0");
  moveTo(700, 500);  // along the same contour
  leftClick(700, 500);
  // The untouched run on the upper contour comes first and the moved one is added at the end. The
  // old gap in the lower contour closes while a new one opens at 7000 ± 150.
  EXPECT_EQ(pieces(figure), "1000-9000@7000 6850-7150@5000");
  EXPECT_EQ(pieces(lower), "1000-6850@5000 6850-7150@5000h 7150-9000@5000");
}

TEST_F(CurveAnnotationTest, HalfLengthsComeFromTheWidthOrTheDigitsAndTheGap) {
  struct Case {
    const char* what;
    // Given to the probe document as its measured width; a negative one makes the length come from
    // the digits, 75 units for each.
    double width;  // < 0: no measure
    double value;  // NaN: no value
    // Added to the half length, so to both ends: three digits give 3 * 75 = 225, and a gap of 100
    // makes it 325.
    int gap;
    int half;
  } cases[] = {
      {"measured", 300, 12, 0, 150},
      {"three digits", -1, 123, 0, 225},
      {"gap of 1 mm", -1, 123, 100, 325},
      {"zero", -1, 0, 0, 75},
      {"negative", -1, -5.5, 0, 75},
      {"no value", -1, std::numeric_limits<double>::quiet_NaN(), 0, 75},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    contours();
    // Set after SetUp(), which makes a new document, and after TearDown() has reset the settings.
    sounding->figureWidth = c.width;
    editor::Settings().sndgCurveGap = c.gap;
    if (std::isnan(c.value)) {
      // A missing value is made by deleting the attribute, not by storing NaN; it must then count
      // as one digit.
      ASSERT_EQ(ch_EditDeleteAttr(ch_FeatureAt(chart->featureTable, figure), 1669, paper(), chart->featureTable), 0);
    } else {
      setReal(figure, 1669, c.value);
    }
    command(587);
    leftClick(415, 500);
    moveTo(500, 700);
    EXPECT_EQ(copyEnds(), std::to_string(5000 - c.half) + ",7000 " + std::to_string(5000 + c.half) + ",7000") << c.what;
  }
}

TEST_F(CurveAnnotationTest, WithoutAContourUnderTheCursorTheCopyCollapsesAndTheAcceptWaits) {
  contours();
  command(587);
  leftClick(415, 500);
  // View y = 900 is chart 9000, away from both contours at 5000 and 7000, so the copy shrinks to
  // the cursor point.
  moveTo(500, 900);
  EXPECT_EQ(copyEnds(), "5000,9000 5000,9000");
  EXPECT_EQ(doc->GetPrompt(), "L - Select edge to set sounding;  R - Cancel;");
  leftClick(500, 900);
  // The left click changes nothing: the drag goes on and the figure keeps its place.
  EXPECT_NE(doc->GetDragChart(), nullptr);
  EXPECT_EQ(pieces(figure), "4000-4300@5000");
  // Right clicks step back one level at a time: this one drops the copy but keeps mode 587, the
  // next one leaves the mode.
  rightClick(500, 900);  // cancels the drag
  EXPECT_EQ(doc->GetDragChart(), nullptr);
  EXPECT_EQ(doc->GetEditMode(), 587);
  rightClick(500, 900);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

TEST_F(CurveAnnotationTest, APositionOutsideTheSoundingsLineEndsTheAcceptWithAnError) {
  contours();
  command(587);
  leftClick(415, 500);
  moveTo(500, 700);
  _chart_* drag = doc->GetDragChart();
  ASSERT_NE(drag, nullptr);
  for (std::int32_t row = 0; row < drag->featureTable->rowCount; ++row) {
    if (ch_IsRowFree(drag->featureTable, row)) continue;
    ChFeature* f = ch_FeatureAt(drag->featureTable, row);
    std::uint8_t type = 0;
    if (f->block && ch_FindAttrValue(f->block->list, 102, &type)) {
      // Just the last number changes, from 0 to 7, while the figure's line has a single reference,
      // so no run matches it.
      ASSERT_EQ(ch_EditSetAttr(f, 102, "w300 1 7", paper(), drag->featureTable, kChSetReplace), 0);
    }
  }
  // Taken after the pick and the move, so the comparison covers the accept alone.
  const std::string before = pieces(upper) + " / " + pieces(figure) + " / " + pieces(lower);
  leftClick(500, 700);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.back(), "Wrong object number");
  EXPECT_EQ(pieces(upper) + " / " + pieces(figure) + " / " + pieces(lower), before);
  // The failed accept must leave no entries in the change log either.
  EXPECT_EQ(tables()->changeLogCount, 0);
}

// Sign and fraction don't count: -45.7 has 2 digits and 0.4 has 1, for its zero. Infinity and NaN,
// which have no integer part to count, give 1.
TEST_F(CurveAnnotationTest, FigureDigitsCountTheIntegerPartAndNeverFail) {
  const struct {
    double value;
    int digits;
  } table[] = {{0, 1}, {7, 1}, {12, 2}, {123, 3}, {-45.7, 2}, {0.4, 1}, {-0.0, 1}, {1e6, 7},
               {std::numeric_limits<double>::infinity(), 1}, {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& c : table) EXPECT_EQ(editor::paper::FigureDigits(c.value), c.digits) << c.value;
}

}  // namespace
}  // namespace editor_test
