// The outline conversion of source features through a work chart: what is
// added to the source, what is only rewritten and what is left alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/outline_run.h"
#include "support/tool/host_callbacks.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/output/engine/fake_document.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

// Runs the whole conversion on features of m_chart, with m_target as the scratch chart.
// MakeOutlineFeatures takes feature numbers, which are row + 1, works in the scratch chart and
// brings the results back as new rows of m_chart; it returns how many were added. Tests therefore
// note the row count first and treat the rows from that index on as the results, tied to their
// source by a "~number" tag. Masks are checked through OutlineOutput itself, and progress through
// callbacks that write to a shared log.
class OutlineRunTest : public output::test::MeasuredLibraryEngineTest {
 protected:
  void SetUp() override {
    MeasuredLibraryEngineTest::SetUp();
    m_target = workChart(export_kit::kPaperChartId, "outline_work");
    ASSERT_NE(m_target, nullptr);
  }
  std::int32_t lineFeature(std::int32_t x0, std::int32_t x1) {
    auto build = builder();
    return build.lineFeature(output::kClassLineObject, build.line({build.edge(build.node(x0, 0), build.node(x1, 0))}));
  }
  std::string textOf(std::int32_t row, std::int16_t code) {
    char buffer[256];
    const char* value = output::GetAttrTextAnsi(code, featureAt(row), buffer, sizeof buffer);
    return value ? value : "(none)";
  }
  // Walks the feature table from null to null. The callers depend on added features coming after
  // those already there, so that rows()[before] is the first new one.
  std::vector<std::int32_t> rows() {
    std::vector<std::int32_t> all;
    for (ChFeature* f = ch_NextFeature(m_chart->featureTable, nullptr); f; f = ch_NextFeature(m_chart->featureTable, f)) {
      all.push_back(ch_FeatureRow(m_chart->featureTable, f));
    }
    return all;
  }

  // The union of the boxes of an area's rings (edges or lines).
  ChExtent areaBox(std::int32_t index) {
    const ChElementTables& tables = *m_chart->topology.tables;
    const ChAreaRecord& area = tables.areas.records[index];
    ChExtent box{};
    for (std::int32_t i = 0; i < area.refCount; ++i) {
      const ChElementRef ring = area.refs[i];
      // A ring is a single edge or a line, and its box sits in the table of that kind; the kind
      // bit in the reference decides which table to index.
      const ChExtent& part = (ring & kChKindEdge) ? tables.edges.records[chRefIndex(ring)].box
                                                  : tables.lines.records[chRefIndex(ring)].box;
      // The first ring is assigned, not united with the zeroed box: a union could pull in (0, 0),
      // and the square at 200000 would then fail its lower bound.
      if (i == 0) {
        box = part;
      } else {
        ch_ExtentUnion(&box, &part);
      }
    }
    return box;
  }

  output::test::FakeDocument m_document;
  _chart_* m_target = nullptr;
};

TEST_F(OutlineRunTest, StyledLinesAreAddedAndPlainColouredOnesRewritten) {
  const std::int32_t styled = lineFeature(0, 1000);
  builder().setText(styled, output::kAttrDrawingStyle, "dashed");
  builder().setInt(styled, output::kAttrPriority, 7);
  // Lines without a named style are plain geometry already: nothing is added.
  const std::int32_t unstyled = lineFeature(0, 800);
  const std::int32_t described = lineFeature(0, 800);
  builder().setText(described, output::kAttrDrawingStyle, "#w5");
  const std::int32_t coloured = lineFeature(0, 500);
  builder().setText(coloured, output::kAttrColour, "green");
  const std::int32_t image = builder().feature(output::kClassImage, 0);
  const std::size_t before = rows().size();
  // The run widens these extents while it works, so they are saved here to check that they are put
  // back.
  const ChExtent extent{m_chart->topology.xmin, m_chart->topology.ymin, m_chart->topology.xmax, m_chart->topology.ymax};

  // Five sources go in: the dashed line is to be outlined, the green one has just its colour
  // rewritten, and the image, unstyled and described lines add nothing. Flags 2 and 16 ask for RGB
  // colours and numbering.
  const int added = output::MakeOutlineFeatures(&m_document, m_chart, m_target, {styled + 1, coloured + 1, image + 1, unstyled + 1, described + 1},
                                                2 | 16, nullptr);
  // The extents widened for the work come back; the work chart is left empty.
  EXPECT_EQ(m_chart->topology.xmin, extent.xmin);
  EXPECT_EQ(m_chart->topology.xmax, extent.xmax);
  EXPECT_EQ(m_chart->topology.ymin, extent.ymin);
  EXPECT_EQ(m_chart->topology.ymax, extent.ymax);
  EXPECT_EQ(ch_NextFeature(m_target->featureTable, nullptr), nullptr);
  ASSERT_GE(added, 1);
  EXPECT_EQ(rows().size(), before + static_cast<std::size_t>(added));
  EXPECT_EQ(textOf(coloured, output::kAttrColour), "#00a000");
  EXPECT_EQ(textOf(styled, output::kAttrColour), "(none)") << "the source stays as it was";
  const std::int32_t first = rows()[before];
  EXPECT_EQ(featureAt(first)->block->classCode, output::kClassLineObject);
  for (std::size_t i = before; i < rows().size(); ++i) {
    // Every new row points back to the dashed line, which shows that no other source gave a copy.
    EXPECT_EQ(textOf(rows()[i], output::kAttrSourceTags), "~" + std::to_string(styled + 1));
    EXPECT_EQ(textOf(rows()[i], output::kAttrDrawingStyle).rfind("#w", 0), 0u);
  }
  EXPECT_EQ(textOf(first, output::kAttrSourceTags), "~" + std::to_string(styled + 1));
  // Numbering starts one above the source priority: 7 gives 8.
  EXPECT_EQ(output::AttrNumber(output::FindFeatureAttr(featureAt(first), output::kAttrPriority)), 8.0);
  // Back at the source's resolution: the copy runs along the original line.
  const ChElementRef* geometry = ch_GetFeatureGeomRef(featureAt(first));
  ASSERT_NE(geometry, nullptr);
  // The bounds 0 and 1000 are the source's own; a copy still at the work scale could run past
  // them.
  EXPECT_LE(m_chart->topology.tables->lines.records[chRefIndex(*geometry)].box.xmax, 1000);
  EXPECT_GE(m_chart->topology.tables->lines.records[chRefIndex(*geometry)].box.xmin, 0);

  EXPECT_EQ(output::MakeOutlineFeatures(&m_document, m_chart, m_target, {}, 0, nullptr), 0);
}

TEST_F(OutlineRunTest, StyledPartsAndTextsGiveTheirColourByName) {
  const std::int32_t styled = lineFeature(0, 1000);
  builder().setText(styled, output::kAttrDrawingStyle, "dashed");
  auto build = builder();
  const std::int32_t text = build.pointFeature(output::kClassTextObject, build.node(100, 50));
  build.setWideText(text, output::kAttrLabelText, u"Hi");
  build.setText(text, output::kAttrFontName, "Liberation Sans");
  build.setDouble(text, output::kAttrFontSize, 10);
  build.setText(text, output::kAttrColour, "blue");
  kwtest::gdi::RecordingDC recording{100, 100};
  // The dashed line has no colour of its own: red comes from the style it names. The text brings
  // its own blue. Flags 0 keep the names, 2 turns them into RGB.
  const struct {
    std::int32_t row;
    std::uint32_t flags;
    const char* colour;
  } cases[] = {{styled, 0, "red"}, {styled, 2, "#ff0000"}, {text, 0, "blue"}, {text, 2, "#0000ff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.flags));
    // The same two sources serve both flag values, so the row count is taken anew on each pass to
    // leave out the results of earlier ones.
    const std::size_t before = rows().size();
    ASSERT_GT(output::MakeOutlineFeatures(&m_document, m_chart, m_target, {c.row + 1}, c.flags, recording.dc()), 0);
    for (std::size_t i = before; i < rows().size(); ++i) EXPECT_EQ(textOf(rows()[i], output::kAttrColour), c.colour);
  }
}

TEST_F(OutlineRunTest, HatchCharactersOfARegionAreCutToIt) {
  // The second square lies far beyond any device surface at the work scale:
  // regions are not painted, so it converts all the same.
  for (const std::int32_t origin : {0, 200000}) {
    SCOPED_TRACE(origin);
    auto build = builder();
    const std::int32_t low = origin, high = origin + 1000;
    const std::int32_t a = build.node(low, low), b = build.node(high, low), c = build.node(high, high),
                       d = build.node(low, high);
    const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)});
    // Two areas over the same ring, one with hatch characters and one with a plain fill, so the
    // tag check can tell which of them produced output.
    const std::int32_t hatched = build.areaFeature(output::kClassAreaObject, build.area({ring}));
    builder().setText(hatched, output::kAttrDrawingStyle, "##rC0C0C0#fLiberation%Sans:4 s43 dx25 dy25 r000080");
    const std::int32_t filled = build.areaFeature(output::kClassAreaObject, build.area({ring}));
    builder().setText(filled, output::kAttrDrawingStyle, "##rC0C0C0");
    const std::size_t before = rows().size();
    kwtest::gdi::RecordingDC recording{100, 100};

    const int added = output::MakeOutlineFeatures(&m_document, m_chart, m_target, {hatched + 1, filled + 1}, 2,
                                                  recording.dc());
    ASSERT_GT(added, 0);
    ASSERT_EQ(rows().size(), before + static_cast<std::size_t>(added));
    for (std::size_t i = before; i < rows().size(); ++i) {
      const std::int32_t row = rows()[i];
      EXPECT_EQ(featureAt(row)->block->classCode, output::kClassAreaObject);
      EXPECT_EQ(textOf(row, output::kAttrSourceTags), "~" + std::to_string(hatched + 1)) << "plain fills add nothing";
      const ChElementRef* geometry = ch_GetFeatureGeomRef(featureAt(row));
      ASSERT_NE(geometry, nullptr);
      // The box covers all rings of the area, so one character reaching past the square's edge is
      // enough to fail the bounds.
      const ChExtent box = areaBox(chRefIndex(*geometry));
      EXPECT_GE(box.xmin, low);
      EXPECT_GE(box.ymin, low);
      EXPECT_LE(box.xmax, high);
      EXPECT_LE(box.ymax, high);
    }
  }
}

TEST_F(OutlineRunTest, EveryMaskOfAVisibleFeatureCutsInWorkUnits) {
  // Symbols at (100, 200) with a clip mask, at (300, 300) with a cut mask,
  // and a hidden one whose mask counts for nothing.
  const struct {
    std::int32_t x, y;
    std::uint8_t kind;
    const char* colour;
    bool hidden;
  } maskings[] = {{100, 200, 2, "green", false}, {300, 300, 1, "red", false}, {500, 500, 1, "blue", true}};
  for (const auto& m : maskings) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassSymbol, build.node(m.x, m.y));
    build.setByte(row, output::kAttrMaskKind, m.kind);
    build.setText(row, output::kAttrMaskPolygons, "1 4 -5 -5 5 -5 5 5 -5 5 ");
    build.setText(row, output::kAttrColour, m.colour);
    if (m.hidden) build.setByte(row, output::kAttrHiddenMark, output::kDrawMarkHidden);
  }
  const std::uint32_t changes = m_chart->featureTable->changeCounter;

  EXPECT_TRUE(output::OutlineOutput(&m_document, m_chart, 10.0).featureMaskPools().empty()) << "masks not in use";
  m_document.settings["UseMasquer"] = 1;
  // A new output is built once the setting is on; the one above, made without it, collected
  // nothing even from the visible features.
  output::OutlineOutput output(&m_document, m_chart, 10.0);
  std::vector<std::string> pools;
  for (const output::CutterAreaPool& pool : output.featureMaskPools())
    pools.push_back(pool.name + "/" + std::to_string(pool.kind));
  // The clip mask of kind 2 comes out as kind 1 like the cut mask, so here a clip mask cuts too.
  // The hidden blue one is missing.
  EXPECT_EQ(pools, (std::vector<std::string>{"green/1", "red/1"}));
  EXPECT_EQ(m_chart->featureTable->changeCounter, changes) << "collecting changes nothing";

  output.BuildMaskAreas(nullptr, nullptr);
  EXPECT_TRUE(output.clipMasks().empty());
  ASSERT_EQ(output.cutMasks().size(), 2u);
  // Placed at ten times the anchor, ten times as large: the square of
  // ±5 around (100, 200) covers ±50 around (1000, 2000).
  const output::MaskCutter* green = output.FindCutMask("green");
  ASSERT_NE(green, nullptr);
  // The square spans 950 to 1050 by 1950 to 2050, so (1040, 2040) is inside and (1060, 2000) is 10
  // past its right side. The unscaled anchor (100, 200) must miss it, which would catch a cutter
  // left in chart units.
  EXPECT_TRUE(green->cutter->Contains({1040, 2040}));
  EXPECT_FALSE(green->cutter->Contains({1060, 2000}));
  EXPECT_FALSE(green->cutter->Contains({100, 200}));
}

namespace progress_log {
// Shared at namespace level because the callbacks are plain functions with no argument to carry a
// log.
std::vector<std::string> lines;
int begin(const char* caption, int total) {
  lines.push_back(std::string(caption) + " " + std::to_string(total));
  return 1;
}
int step() {
  lines.emplace_back("step");
  return 1;
}
int end() {
  lines.emplace_back("end");
  return 1;
}
}  // namespace progress_log

TEST_F(OutlineRunTest, SeveralFeaturesShowTheirProgress) {
  // Setting a callback returns the one that was there before; the three are kept and put back at
  // the end, because the slots outlive this test. The casts are needed since the slots share one
  // function type while begin takes a caption and a total.
  const ToolCallback begin =
      Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, reinterpret_cast<ToolCallback>(progress_log::begin));
  const ToolCallback step =
      Tool_SetCallback(TOOL_SLOT_PROGRESS_STEP, reinterpret_cast<ToolCallback>(progress_log::step));
  const ToolCallback end = Tool_SetCallback(TOOL_SLOT_PROGRESS_END, reinterpret_cast<ToolCallback>(progress_log::end));
  progress_log::lines.clear();
  const std::int32_t a = lineFeature(0, 100), b = lineFeature(0, 200);
  output::MakeOutlineFeatures(&m_document, m_chart, m_target, {a + 1}, 0, nullptr);
  EXPECT_TRUE(progress_log::lines.empty()) << "one feature shows none";
  output::MakeOutlineFeatures(&m_document, m_chart, m_target, {a + 1, b + 1}, 0, nullptr);
  // One begin with the count of features, one step per feature and a closing end, in that order.
  EXPECT_EQ(progress_log::lines, (std::vector<std::string>{"Processing... 2", "step", "step", "end"}));
  Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, begin);
  Tool_SetCallback(TOOL_SLOT_PROGRESS_STEP, step);
  Tool_SetCallback(TOOL_SLOT_PROGRESS_END, end);
}

}  // namespace
