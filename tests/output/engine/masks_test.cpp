/*
 * Checks the way of masks in both directions. Measured borders are merged into polygons and stored
 * as text on a feature; stored polygons are gathered into pools by colour and kind, then turned
 * into cut masks or clip regions that drawing leaves out. In the pass tests PrepareDrawList fills
 * the pools first, and BuildMaskAreas afterwards picks from them by window and scale; ClipToMask
 * and DrawMaskBorders work on its result. The tests steer the engine through plain fields such as
 * borders, viewScale and raster, which have to be set before the call that reads them.
 */
#include <gtest/gtest.h>

#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/masks.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "support/geodesy/projection_ops.h"
#include "tests/common/test_paths.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::CutterAreaPool;
using output::MaskPolygon;
using output::PointD;
using output::StringBorder;
using output::StringBorders;
using output::test::LibraryEngineTest;
using output::test::PassEngine;

// The text gives the number of polygons, then for each its number of points and the offsets from
// the anchor. Here that is 2 polygons: 3 points (0, 0), (40, 0), (40, 30), and 4 points from (-5,
// -5) to (-5, 5). The first point is not repeated at the end.
const char kTriangleAndSquare[] = "2 3 0 0 40 0 40 30 4 -5 -5 5 -5 5 5 -5 5 ";

// Unlike the mask text, a border is closed: the fifth point repeats the first.
StringBorder rectangle(double x1, double y1, double x2, double y2) {
  return StringBorder{{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}};
}

class MaskTest : public LibraryEngineTest {
 protected:

  // A masking feature at (x, y) with mask kind and polygons, and a colour
  // text when one is given.
  std::int32_t masking(int objectClass, std::int32_t x, std::int32_t y, int kind, const char* colour,
                       const char* polygons = kTriangleAndSquare) {
    // Kind 0 and null texts leave their attributes unset. Null polygons give a feature that still
    // has its mask to be computed.
    auto build = builder();
    const std::int32_t row = build.pointFeature(static_cast<std::uint16_t>(objectClass), build.node(x, y));
    if (kind) build.setByte(row, output::kAttrMaskKind, static_cast<std::uint8_t>(kind));
    if (polygons) build.setText(row, output::kAttrMaskPolygons, polygons);
    if (colour) build.setText(row, output::kAttrColour, colour);
    return row;
  }
  // Joining name and kind, as in "red/1", lets one comparison check the colours, the kinds and the
  // order of the pools.
  std::vector<std::string> poolNames(const std::vector<CutterAreaPool>& pools) {
    std::vector<std::string> names;
    for (const CutterAreaPool& pool : pools) names.push_back(pool.name + "/" + std::to_string(pool.kind));
    return names;
  }

};

TEST_F(MaskTest, StoredPolygonsArePlacedAtTheAnchorInPoolsByColour) {
  const std::int32_t row = masking(output::kClassSymbol, 100, 200, output::kMaskCut, "red");
  PassEngine engine(m_chart);
  std::vector<CutterAreaPool> pools;
  // The result counts polygons, not pools: both share colour and kind and so land in a single
  // pool.
  EXPECT_EQ(output::CollectFeatureMasks(engine, m_chart, row, pools), 2);
  ASSERT_EQ(poolNames(pools), (std::vector<std::string>{"red/1"}));
  const CutterAreaPool& pool = pools[0];
  ASSERT_EQ(pool.areas.size(), 2u);
  // Three points of the triangle and four of the square.
  EXPECT_EQ(pool.pointTotal, 7);
  // Each offset is added to the anchor: (40, 30) at (100, 200) becomes (140, 230). The square's
  // offsets of 5 either way give the 95 and 205 below.
  EXPECT_EQ(pool.areas[0].points, (std::vector<PointD>{{100, 200}, {140, 200}, {140, 230}}));
  EXPECT_EQ(pool.areas[0].anchor, (_xy_{100, 200}));
  EXPECT_EQ(pool.areas[1].xmin, 95);
  EXPECT_EQ(pool.areas[1].ymax, 205);
}

TEST_F(MaskTest, MaskedColoursComeFromTheFeatureOrItsSymbolAndStandForTheirMembers) {
  PassEngine engine(m_chart);
  // A colour name that stands for several, as "chart_blue" does for blue and sea, opens a pool for
  // each member. Without a colour of its own a symbol falls back on those of its drawing, while a
  // text then masks nothing. An unknown name is kept as the pool's name. The damaged text promises
  // two polygons of three points but ends after one point, and nothing of it is used.
  const struct {
    int objectClass;
    const char* colour;
    const char* symbol;
    int kind;
    const char* polygons;
    std::vector<std::string> pools;
  } cases[] = {
      {output::kClassTextObject, "chart_blue", nullptr, 2, kTriangleAndSquare, {"blue/2", "sea/2"}},
      {output::kClassTextObject, "no such colour", nullptr, 1, kTriangleAndSquare, {"no such colour/1"}},
      {output::kClassTextObject, nullptr, nullptr, 1, kTriangleAndSquare, {}},  // a string without colour
      {output::kClassSymbol, nullptr, "pair", 1, kTriangleAndSquare, {"blue/1", "red/1"}},
      {output::kClassSounding, "red", nullptr, 1, nullptr, {}},               // no polygons
      {output::kClassSounding, "red", nullptr, 0, kTriangleAndSquare, {}},    // no mask kind
      {output::kClassLineObject, "red", nullptr, 1, kTriangleAndSquare, {}},  // lines do not mask
      {output::kClassSounding, "red", nullptr, 1, "2 3 0 0 ", {}},            // damaged polygons
  };
  for (const auto& c : cases) {
    const std::int32_t row = masking(c.objectClass, 10, 10, c.kind, c.colour, c.polygons);
    if (c.symbol) builder().setText(row, output::kAttrDrawingStyle, c.symbol);
    // Features of earlier cases stay in the chart; the empty list and the single row keep their
    // pools out of this comparison.
    std::vector<CutterAreaPool> pools;
    output::CollectFeatureMasks(engine, m_chart, row, pools);
    EXPECT_EQ(poolNames(pools), c.pools) << c.objectClass << " " << (c.colour ? c.colour : "-");
  }
}

TEST_F(MaskTest, HiddenFeaturesContributeNoMask) {
  masking(output::kClassSymbol, 10, 10, output::kMaskCut, "red");
  const std::int32_t hidden = masking(output::kClassSymbol, 20, 10, output::kMaskCut, "green");
  builder().setByte(hidden, output::kAttrHiddenMark, 1);
  PassEngine engine(m_chart);
  engine.PrepareDrawList(nullptr, 2000);
  EXPECT_EQ(poolNames(engine.featureMaskPools()), (std::vector<std::string>{"red/1"}));
  // With masks off the earlier pools stay as they were, so a filled list does not show that masks
  // are on.
  engine.masks = 0;
  engine.PrepareDrawList(nullptr, 2000);
  EXPECT_EQ(engine.featureMaskPools().size(), 1u) << "without masks the pools are not rebuilt";
}

TEST_F(MaskTest, BorderOutlinesBecomePolygonsMergedWhereTheyOverlap) {
  const _xy_ anchor{1000, 1000};
  // More than 10 units in one direction is enough: 11 × 1 gives a mask, 10 × 10 does not. The
  // boxes of the third case share x 1030 to 1040 and y 1010 to 1020 and become one polygon; those
  // of the fourth lie 60 apart and stay two.
  const struct {
    StringBorders borders;
    std::size_t polygons;
  } cases[] = {
      {{rectangle(1000, 1000, 1010, 1010)}, 0},  // 10 × 10 masks nothing
      {{rectangle(1000, 1000, 1011, 1001)}, 1},  // 11 × 1
      {{rectangle(1000, 1000, 1040, 1020), rectangle(1030, 1010, 1070, 1030)}, 1},
      {{rectangle(1000, 1000, 1040, 1020), rectangle(1100, 1000, 1140, 1020)}, 2},
      {{StringBorder{}}, 0},
  };
  ChTopology& topology = m_chart->topology;
  // Extents recomputed from borders near 1000 would replace these values, so they show whether the
  // call touched them.
  topology.xmin = -500;
  topology.xmax = 5000;
  for (const auto& c : cases) {
    // The call is given the chart itself and must leave its topology as found: live rows,
    // modification count, flags and extents are noted here and compared afterwards.
    const std::int32_t nodes = topology.tables->nodes.live;
    const std::int32_t edges = topology.tables->edges.live;
    const std::int32_t areas = topology.tables->areas.live;
    const std::uint32_t modifications = topology.tables->modifications;
    const std::uint32_t flags = topology.flags;
    const std::vector<MaskPolygon> polygons = output::MaskPolygonsOfBorders(m_chart, anchor, c.borders);
    EXPECT_EQ(polygons.size(), c.polygons);
    EXPECT_EQ(topology.tables->nodes.live, nodes);
    EXPECT_EQ(topology.tables->edges.live, edges);
    EXPECT_EQ(topology.tables->areas.live, areas);
    EXPECT_EQ(topology.tables->modifications, modifications);
    EXPECT_EQ(topology.flags, flags);
    EXPECT_EQ(topology.xmin, -500);
    EXPECT_EQ(topology.xmax, 5000);
  }
  // Offsets are relative to the anchor; a merged outline holds both boxes.
  const std::vector<MaskPolygon> merged = output::MaskPolygonsOfBorders(
      m_chart, anchor, {rectangle(1000, 1000, 1040, 1020), rectangle(1030, 1010, 1070, 1030)});
  ASSERT_EQ(merged.size(), 1u);
  std::int32_t right = 0, top = 0;
  for (const auto& offset : merged[0]) {
    right = std::max(right, offset.dx);
    top = std::max(top, offset.dy);
  }
  // The far corner of the second box, (1070, 1030), less the anchor (1000, 1000).
  EXPECT_EQ(right, 70);
  EXPECT_EQ(top, 30);
}

TEST_F(MaskTest, UpdatingTheMaskAttributeWritesAndRemovesIt) {
  PassEngine engine(m_chart);
  // At 40 × 30 this border is large enough for a mask.
  engine.borders = {rectangle(100, 200, 140, 230)};
  const std::int32_t row = masking(output::kClassTextObject, 100, 200, output::kMaskCut, "red", nullptr);
  const std::uint32_t modifications = m_chart->topology.tables->modifications;
  // A result of 1 means the stored attribute changed, whether written or removed; 0 means there
  // was nothing to do.
  ASSERT_EQ(output::UpdateMaskAttribute(engine, m_chart, row), 1);
  char text[256];
  ASSERT_NE(output::GetAttrTextAnsi(output::kAttrMaskPolygons, featureAt(row), text, sizeof text), nullptr);
  std::vector<MaskPolygon> polygons;
  ASSERT_TRUE(output::ParseMaskText(text, &polygons));
  ASSERT_EQ(polygons.size(), 1u);
  // Four corners are the least a rectangle needs; further points on the outline are allowed.
  EXPECT_GE(polygons[0].size(), 4u);
  // Writing the attribute does not count as a change of the topology.
  EXPECT_EQ(m_chart->topology.tables->modifications, modifications);

  // Without a mask kind the polygons go.
  ASSERT_EQ(ch_EditDeleteAttr(featureAt(row), output::kAttrMaskKind, paperChart(), m_chart->featureTable), 0);
  EXPECT_EQ(output::UpdateMaskAttribute(engine, m_chart, row), 1);
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(row), output::kAttrMaskPolygons));
  EXPECT_EQ(output::UpdateMaskAttribute(engine, m_chart, row), 0) << "nothing left to remove";

  // Borders too small for a mask remove it as well.
  builder().setByte(row, output::kAttrMaskKind, 1);
  // Polygons are stored first so that their removal can be seen; 5 × 5 then falls below the size
  // limit.
  builder().setText(row, output::kAttrMaskPolygons, kTriangleAndSquare);
  engine.borders = {rectangle(100, 200, 105, 205)};
  EXPECT_EQ(output::UpdateMaskAttribute(engine, m_chart, row), 1);
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(row), output::kAttrMaskPolygons));
}

TEST_F(MaskTest, MasksAreWrittenForSymbolsStringsAndSoundingsOfThePaperChartDictionary) {
  PassEngine engine(m_chart);
  std::vector<std::int32_t> rows;
  // The chart starts with nothing to collect, so the 3 at the end are the features made here, and
  // updating their masks added no others.
  EXPECT_EQ(engine.CollectFeatures(&rows), 0);
  for (const int objectClass : {output::kClassSymbol, output::kClassTextObject, output::kClassSounding}) {
    const std::int32_t row = masking(objectClass, 500, 500, output::kMaskClip, "red", nullptr);
    engine.borders = {rectangle(480, 490, 530, 510)};
    EXPECT_EQ(output::UpdateMaskAttribute(engine, m_chart, row), 1) << objectClass;
    EXPECT_TRUE(output::FindFeatureAttr(featureAt(row), output::kAttrMaskPolygons)) << objectClass;
  }
  rows.clear();
  EXPECT_EQ(engine.CollectFeatures(&rows), 3);
}

TEST_F(MaskTest, BordersAreMeasuredForSymbolsStringsAndSoundingsWithTheEnginesMargins) {
  const std::int32_t symbol = masking(output::kClassSymbol, 0, 0, 1, "red");
  const std::int32_t text = masking(output::kClassTextObject, 0, 0, 1, "red");
  const std::int32_t sounding = masking(output::kClassSounding, 0, 0, 1, "red");
  const std::int32_t line = masking(output::kClassLineObject, 0, 0, 1, "red");
  // The sign of the y margin picks the mode in these cases. From 0 up both margins are
  // percentages, so 30 and 50 give the factors 1.3 and 1.5, and -5 with 0 gives 0.95 and 1.0.
  // Below 0 both are negated and used as distances: -40 and -25 widen by 40 and 25, and 5 with -1
  // gives -5 and 1.
  const struct {
    std::int32_t row;
    int x, y;  // margins of that kind
    std::uint32_t mode;
    double borderX, borderY;
  } cases[] = {
      {symbol, 20, 20, output::kBorderScale, 1.2, 1.2},
      {symbol, 30, 50, output::kBorderScale, 1.3, 1.5},
      {symbol, -40, -25, output::kBorderWiden, 40, 25},
      {text, 30, 30, output::kBorderScale, 1.3, 1.3},
      {sounding, -5, 0, output::kBorderScale, 0.95, 1.0},
      {sounding, 5, -1, output::kBorderWiden, -5, 1},
  };
  for (const auto& c : cases) {
    PassEngine engine(m_chart);
    // Both pairs of margins get the same values, so a case holds whichever pair its kind reads.
    engine.symbolMarginX = engine.textMarginX = c.x;
    engine.symbolMarginY = engine.textMarginY = c.y;
    engine.borders = {rectangle(0, 0, 20, 20)};
    StringBorders borders;
    ASSERT_EQ(engine.GetStringBorder(m_chart, c.row, &borders), 1);
    EXPECT_EQ(borders.size(), 1u);
    EXPECT_EQ(engine.seenBorders.mode, c.mode) << c.x << " " << c.y;
    EXPECT_DOUBLE_EQ(engine.seenBorders.x, c.borderX) << c.x << " " << c.y;
    EXPECT_DOUBLE_EQ(engine.seenBorders.y, c.borderY) << c.x << " " << c.y;
  }
  // Without margins every kind is measured plainly, a symbol whole.
  for (const std::int32_t row : {symbol, text, sounding}) {
    PassEngine plain(m_chart);
    // These margins would otherwise select widening, so the plain mode and the factors 1.0 show
    // that the last argument switches them off.
    plain.symbolMarginX = plain.textMarginX = 30;
    plain.symbolMarginY = plain.textMarginY = -30;
    plain.borders = {rectangle(0, 0, 20, 20)};
    StringBorders borders;
    ASSERT_EQ(plain.GetStringBorder(m_chart, row, &borders, false), 1);
    EXPECT_EQ(plain.seenBorders.mode, output::kBorderNone) << row;
    EXPECT_DOUBLE_EQ(plain.seenBorders.x, 1.0) << row;
    EXPECT_DOUBLE_EQ(plain.seenBorders.y, 1.0) << row;
  }
  PassEngine engine(m_chart);
  engine.borders = {rectangle(0, 0, 20, 20)};
  StringBorders borders;
  // The engine has a border to offer, yet a line is refused and the list stays empty.
  EXPECT_EQ(engine.GetStringBorder(m_chart, line, &borders), 0);
  EXPECT_TRUE(borders.empty());
}

class MaskPassTest : public MaskTest {
 protected:
  void SetUp() override {
    // The base has to run first, because the scale is read from the projection of m_chart.
    MaskTest::SetUp();
    m_chartScale = Geod_GetScale(*m_chart->projection);
  }
  double m_chartScale = 0;
};

TEST_F(MaskPassTest, VisibleMasksBecomeCutAndClipMasksAtTheChartsScaleOrLarger) {
  masking(output::kClassSymbol, 50, 50, output::kMaskCut, "red");
  masking(output::kClassSymbol, 60, 50, output::kMaskClip, "green");
  masking(output::kClassSymbol, 5000, 5000, output::kMaskClip, "blue");  // outside the window
  PassEngine engine(m_chart);
  engine.viewScale = m_chartScale;
  engine.PrepareDrawList(nullptr, 2000);
  // Pools are gathered regardless of the window, so blue is still among them; BuildMaskAreas is
  // what drops it.
  ASSERT_EQ(engine.featureMaskPools().size(), 3u);
  std::vector<const CutterAreaPool*> cutPools;
  engine.BuildMaskAreas(nullptr, &cutPools);
  ASSERT_EQ(engine.cutMasks().size(), 1u);
  EXPECT_EQ(engine.cutMasks()[0].name, "red");
  EXPECT_EQ(engine.cutMasks()[0].cutter->polygonCount(), 2u);
  ASSERT_EQ(cutPools.size(), 1u);
  ASSERT_EQ(engine.clipMasks().size(), 1u);
  EXPECT_EQ(engine.clipMasks()[0].name, "green");
  EXPECT_NE(engine.clipMasks()[0].region, nullptr);
  // Cut and clip masks are looked up separately, so red is found only among the cut masks.
  EXPECT_NE(engine.FindCutMask("red"), nullptr);
  EXPECT_EQ(engine.FindClipMask("red"), nullptr);

  // Shown smaller than the chart's scale: no masks.
  engine.viewScale = m_chartScale + 1;
  cutPools.clear();
  engine.BuildMaskAreas(nullptr, &cutPools);
  EXPECT_TRUE(engine.cutMasks().empty());
  EXPECT_TRUE(engine.clipMasks().empty());
  output::PCDrawer drawer(&engine);
  kwtest::gdi::RecordingDC recording(200, 100);
  EXPECT_EQ(drawer.ClipToMask(recording.dc(), "green"), nullptr);

  // Raster renderings take the whole plane.
  engine.viewScale = m_chartScale;
  engine.raster = 1;
  engine.BuildMaskAreas(nullptr, &cutPools);
  // Blue at (5000, 5000) now joins green, as the window no longer limits the choice.
  EXPECT_EQ(engine.clipMasks().size(), 2u);
}

TEST_F(MaskPassTest, OutsideWysiwygMasksArePlacedOnTheDeviceFromTheirAnchor) {
  masking(output::kClassSymbol, 50, 50, output::kMaskClip, "green");
  PassEngine engine(m_chart);
  engine.viewScale = m_chartScale;
  engine.wysiwyg = 0;
  engine.resolution = 50;  // half a device unit per hundredth of a millimetre
  engine.PrepareDrawList(nullptr, 2000);
  // The list of cut pools is optional and may be null.
  engine.BuildMaskAreas(nullptr, nullptr);
  ASSERT_EQ(engine.clipMasks().size(), 1u);
  const output::CutterArea& triangle = engine.clipMasks()[0].areas[0];
  // Only the offsets are scaled: (40, 30) becomes (20, 15), added to the anchor, which stays at
  // (50, 50).
  EXPECT_EQ(triangle.points, (std::vector<PointD>{{50, 50}, {70, 50}, {70, 65}}));
  EXPECT_EQ(triangle.anchor, (_xy_{50, 50}));
}

TEST_F(MaskPassTest, ClippingToAMaskSubtractsItsRegion) {
  // The square covers 50 to 70 in both directions, holding the first test rectangle and leaving
  // the second free. The other mask, -10 to 300, covers the whole 200 × 100 sheet.
  masking(output::kClassSymbol, 50, 50, output::kMaskClip, "green", "1 4 0 0 20 0 20 20 0 20 ");
  masking(output::kClassSymbol, 0, 0, output::kMaskClip, "sea", "1 4 -10 -10 300 -10 300 300 -10 300 ");
  PassEngine engine(m_chart);
  engine.viewScale = m_chartScale;
  engine.PrepareDrawList(nullptr, 2000);
  engine.BuildMaskAreas(nullptr, nullptr);
  output::PCDrawer drawer(&engine);
  kwtest::gdi::RecordingDC recording(200, 100);
  const gdi::HRGN region = drawer.ClipToMask(recording.dc(), "green");
  ASSERT_NE(region, nullptr);
  const gdi::RECT inside{55, 55, 60, 60};
  const gdi::RECT outside{10, 10, 20, 20};
  EXPECT_FALSE(gdi::RectVisible(recording.dc(), &inside));
  EXPECT_TRUE(gdi::RectVisible(recording.dc(), &outside));
  // A region returned by ClipToMask is handed back here, which makes the masked square drawable
  // again.
  drawer.EndClip(recording.dc(), region);
  EXPECT_TRUE(gdi::RectVisible(recording.dc(), &inside));
  // A mask over the whole surface leaves nothing: the clip is reset and no region given.
  EXPECT_EQ(drawer.ClipToMask(recording.dc(), "sea"), nullptr);
  EXPECT_TRUE(gdi::RectVisible(recording.dc(), &inside));
  EXPECT_EQ(drawer.ClipToMask(recording.dc(), "no mask"), nullptr);
}

TEST_F(MaskPassTest, MaskOutlinesAreDottedForCutAndSolidForClipMasks) {
  masking(output::kClassSymbol, 40, 30, output::kMaskCut, "red", "1 3 0 0 40 0 40 30 ");
  masking(output::kClassSymbol, 120, 30, output::kMaskClip, "green", "1 4 -10 -10 30 -10 30 30 -10 30 ");
  masking(output::kClassSymbol, 100, 80, output::kMaskCut, "no colour", "1 3 0 0 10 0 10 10 ");
  PassEngine engine(m_chart);
  engine.viewScale = m_chartScale;
  engine.showBorders = 1;
  engine.PrepareDrawList(nullptr, 2000);
  std::vector<const CutterAreaPool*> cutPools;
  engine.BuildMaskAreas(nullptr, &cutPools);
  kwtest::gdi::RecordingDC recording(200, 120);
  gdi::PatBlt(recording.dc(), 0, 0, 200, 120, gdi::WHITENESS);
  // Drops the calls recorded so far, so the lines counted below come from the outlines alone.
  recording.clear();
  EXPECT_EQ(engine.DrawMaskBorders(recording.dc(), cutPools), 1);
  const auto lines = recording.named("LineTo");
  // Two triangles and a square, with the closing side of each drawn too. Cut outlines come before
  // clip outlines, which is why the first line is dotted and the last solid.
  ASSERT_EQ(lines.size(), 3u + 3u + 4u);
  EXPECT_EQ(lines.front().pen.lopnStyle, static_cast<gdi::UINT>(gdi::PS_DOT));
  EXPECT_EQ(lines.back().pen.lopnStyle, static_cast<gdi::UINT>(gdi::PS_SOLID));
  EXPECT_EQ(lines.back().pen.lopnColor, gdi::RGB(0, 160, 0));
  int black = 0;
  for (const auto& l : lines) black += l.pen.lopnColor == gdi::RGB(0, 0, 0) && l.pen.lopnStyle == gdi::PS_DOT;
  EXPECT_EQ(black, 3) << "a name that is no colour is outlined in black";
  EXPECT_TRUE(kwtest::gdi::matchesGolden(recording.image(), "output_mask_outlines"));

  // A fill under the clip mask leaves the mask's square white.
  output::PCDrawer drawer(&engine);
  const gdi::HRGN region = drawer.ClipToMask(recording.dc(), "green");
  ASSERT_NE(region, nullptr);
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(0, 0, 255));
  const gdi::RECT all{0, 0, 200, 120};
  gdi::FillRect(recording.dc(), &all, brush);
  // The brush was passed to FillRect and never selected into the context, so it can be deleted at
  // once.
  gdi::DeleteObject(brush);
  drawer.EndClip(recording.dc(), region);
  // (120, 30) is the mask's anchor, inside its square of x 110 to 150 and y 20 to 60, and keeps
  // the white laid down at the start; (5, 5) lies outside and takes the fill.
  EXPECT_EQ(recording.image().pixelColor(120, 30), QColor(255, 255, 255));
  EXPECT_EQ(recording.image().pixelColor(5, 5), QColor(0, 0, 255));
  EXPECT_TRUE(kwtest::gdi::matchesGolden(recording.image(), "output_mask_clipped_fill"));

  recording.clear();
  // Raster renderings get no outlines even though showBorders is still set.
  engine.raster = 1;
  EXPECT_EQ(engine.DrawMaskBorders(recording.dc(), cutPools), 0);
  EXPECT_TRUE(recording.named("LineTo").empty());
}

}  // namespace
