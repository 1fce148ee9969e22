// Drawing symbols, line styles, glyph lines, fills, lines from points and
// arcs, checked on what they output; anchors and runs of pieces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "chart/model/element_attrs.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "presentation/draw/draw_words.h"
#include "presentation/draw/piece_runs.h"
#include "tests/formats/s57/s57_dictionary.h"
#include "tests/presentation/draw/feature_drawing_fixture.h"

namespace {

namespace gdi = platform::gdi;
using kwtest::draw::FeatureDrawingTest;
using kwtest::gdi::RecordedPrimitive;
using Points = std::vector<DrawPoint>;

// Draws symbols, lines, fills, vectors and arcs through the Draw_ calls and compares the recorded
// primitives with the expected kind, place, pen, brush or font. A drawing test builds its
// geometry, calls begin(), and passes the tag from gather() to the call under test, clearing the
// recording between cases. View flags, the scale ratio and the presentation item then change how
// the same geometry is drawn. The later tests work without a view: they join clipped pieces into
// runs through plain point lists.
class DrawWordsTest : public FeatureDrawingTest {
 protected:
  // Gathers the feature and returns its tag.
  const std::uint8_t* gather(ChElementRef ref) {
    const std::uint8_t* tag = Draw_DrawFeature(&m_context, &ref, 1, 0);
    // A fatal ASSERT returns without a value and cannot be used in a function that returns one, so
    // a missing tag is only noted here.
    EXPECT_NE(tag, nullptr);
    return tag;
  }
  std::vector<RecordedPrimitive> drawn(const char* name) { return m_recording.named(name); }
};

TEST_F(DrawWordsTest, SymbolsPassTheDeclutterLimitByTheScaleRatio) {
  makeTopology();
  const ChElementRef point = node(50, 60);
  begin();
  const std::uint8_t* tag = gather(point);
  const DrawSymbolStyle symbol{5, 146};  // font 3, character 33
  struct Case {
    std::int16_t limit;
    double ratio;
    bool drawn;
  };
  // The limit acts as tenths of the scale ratio, and 0 turns it off. With limit 100 a symbol is
  // drawn up to ratio 10 and no longer at 10.1; with limit 9 it is already left out at ratio 1.
  const Case cases[] = {{0, 50, true}, {100, 10, true}, {100, 10.1, false}, {100, 0.5, true}, {9, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " at " << c.ratio);
    m_view->drawSettings.declutterLimits[DRAW_DECLUTTER_SYMBOLS] = c.limit;
    record().scaleRatio = c.ratio;
    m_recording.clear();
    EXPECT_EQ(Draw_Symbol(&m_context, &symbol, tag, 1, nullptr), DRAW_OK);
    const auto outputs = drawn("TextOutA");
    ASSERT_EQ(outputs.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    // Symbol 146 = 2 * 73 + 0 is the first character, 33 or "!", of the third symbol font.
    EXPECT_EQ(outputs[0].text, u"!");
    EXPECT_EQ(outputs[0].points.at(0).x, 50);
    EXPECT_EQ(outputs[0].points.at(0).y, 60);
    EXPECT_EQ(std::string(outputs[0].font.lfFaceName), "DX90-3");
    EXPECT_EQ(outputs[0].textAlign, gdi::TA_BASELINE);
  }
}

TEST_F(DrawWordsTest, SymbolsTurnedOrNotDrawn) {
  makeTopology();
  const ChElementRef point = node(50, 60);
  begin();
  const std::uint8_t* tag = gather(point);
  struct Case {
    std::uint32_t word;
    double viewRotation;
    const char* primitive;  // what is output, null for nothing
    int escapement;
  };
  // Rotation is given in degrees and escapement in tenths of a degree. With the view turned by pi
  // / 6, which is 30 degrees, a symbol of 90 that turns with the view ends at 600, and one of 30
  // ends at 0. Only a symbol that is really turned goes through TextOutW.
  const Case cases[] = {
      {1 | 90u << DRAW_SYMBOL_ROTATION_SHIFT, 0, "TextOutW", 900},
      {1 | 90u << DRAW_SYMBOL_ROTATION_SHIFT | DRAW_SYMBOL_TURNS_WITH_VIEW, std::numbers::pi / 6, "TextOutW", 600},
      {1 | 30u << DRAW_SYMBOL_ROTATION_SHIFT | DRAW_SYMBOL_TURNS_WITH_VIEW, std::numbers::pi / 6, "TextOutA", 0},
      {1 | DRAW_SYMBOL_NOT_DRAWN, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    m_view->projection.rotation = c.viewRotation;
    m_recording.clear();
    const DrawSymbolStyle symbol{7, c.word};
    EXPECT_EQ(Draw_Symbol(&m_context, &symbol, tag, 1, nullptr), DRAW_OK);
    // Both primitives are counted together, so a symbol drawn twice, once by each call, would fail
    // as well.
    const std::size_t outputs = drawn("TextOutA").size() + drawn("TextOutW").size();
    ASSERT_EQ(outputs, c.primitive ? 1u : 0u);
    if (!c.primitive) continue;
    const auto output = drawn(c.primitive);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].font.lfEscapement, c.escapement);
  }
  // The view goes back to its unturned state after the last case.
  m_view->projection.rotation = 0;
}

TEST_F(DrawWordsTest, SymbolAnchorsOnLinesAndAreas) {
  makeTopology();
  const ChElementRef road = line({chMakeRef(edge({{10, 100}, {110, 100}}), 0)});
  const ChElementRef park = area({square(20, 20, 120, 140)});
  // This area is 229 - 150 = 79 units wide, one short of the 80 needed for a symbol at its centre.
  const ChElementRef narrow = area({square(150, 150, 229, 250)});
  const ChElementRef dot = node(5, 5);
  begin();
  const DrawSymbolStyle symbol{7, 2};
  PresItem item;
  struct Case {
    const char* what;
    ChElementRef ref;
    std::uint32_t kind;
    bool centreLabels;
    int result;
    Points anchors;
  };
  const Case cases[] = {
      {"line middle", road, kChGeomLine, false, DRAW_OK, {{60, 100}}},
      {"area centre", park, kChGeomArea, true, DRAW_OK, {{70, 80}}},
      {"area without the view's centre labels", park, kChGeomArea, false, DRAW_ERR_NOT_FOUND, {}},
      {"area narrower than 80", narrow, kChGeomArea, true, DRAW_ERR_NOT_FOUND, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases that find no anchor leave an error in the context, which must not carry over to
    // the next case.
    Draw_SetError(DRAW_OK, &m_context);
    m_view->drawSettings.flags = c.centreLabels ? DRAW_VIEW_CENTRE_LABELS : 0;
    // The kind in the item's flags must agree with the gathered geometry: it tells Draw_Symbol
    // whether to look for a line's middle or an area's centre.
    item.flags = c.kind << PRES_ITEM_GEOMETRY_KIND_SHIFT;
    const std::uint8_t* tag = gather(c.ref);
    m_recording.clear();
    EXPECT_EQ(Draw_Symbol(&m_context, &symbol, tag, 1, &item), c.result);
    Points at;
    for (const RecordedPrimitive& output : drawn("TextOutA")) at.push_back({output.points[0].x, output.points[0].y});
    EXPECT_EQ(at, c.anchors);
  }
  // Pieces need the item; points of another kind are refused.
  Draw_SetError(DRAW_OK, &m_context);
  const std::uint8_t* tag = gather(road);
  EXPECT_EQ(Draw_Symbol(&m_context, &symbol, tag, 1, nullptr), DRAW_ERR_NOT_FOUND);
  item.flags = kChGeomPoint << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  // A line gathered as pieces while the item claims points gives an error of its own, different
  // from the one for a missing item.
  EXPECT_EQ(Draw_Symbol(&m_context, &symbol, tag, 1, &item), DRAW_ERR_UNDEFINED_STYLE);
  EXPECT_EQ(Draw_Symbol(&m_context, &symbol, nullptr, 1, &item), DRAW_ERR_BAD_ARGUMENT);
  // A valid tag does not help when the feature count is 0; that is a bad argument, just like the
  // null tag above.
  EXPECT_EQ(Draw_Symbol(&m_context, &symbol, gather(dot), 0, &item), DRAW_ERR_BAD_ARGUMENT);
}

TEST(DrawCentroid, RingsPointsAndBoxes) {
  // An L whose area lies mostly on its left, walked so that its area counts
  // positive, then the other way round.
  const Points ell{{0, 0}, {0, 100}, {100, 100}, {100, 80}, {20, 80}, {20, 0}, {0, 0}};
  const Points reversedEll(ell.rbegin(), ell.rend());
  Points smallEll;
  // Multiplying before dividing keeps the whole-number result: 100 * 2 / 5 = 40, where 2 / 5 alone
  // would be 0.
  for (const DrawPoint& p : ell) smallEll.push_back({p.x * 2 / 5, p.y * 2 / 5});
  struct Case {
    const char* what;
    Points ring;
    std::int32_t minSize;
    int found;
    DrawPoint centre;
  };
  // The L has an area of 2000 + 1600 = 3600. Its centroid is x = (2000 * 10 + 1600 * 60) / 3600 =
  // 32.2 and y = 67.8, rounded to (32, 68). Walked the other way, or shrunk to 576 square units,
  // it gets the centre of its box. Single points and pairs ignore the minimum size, while a ring
  // exactly at the minimum passes.
  const Case cases[] = {
      {"one point", {{7, 9}}, 100, 1, {7, 9}},
      {"two points: the midpoint rounded up", {{0, 0}, {3, 5}}, 100, 1, {2, 3}},
      {"area centroid", ell, 80, 1, {32, 68}},
      {"the other way round: the box centre", reversedEll, 80, 1, {50, 50}},
      {"576 square units: the box centre", smallEll, 0, 1, {20, 20}},
      {"79 wide for 80", {{0, 0}, {0, 100}, {79, 100}, {79, 0}, {0, 0}}, 80, 0, {}},
      {"80 wide for 80", {{0, 0}, {0, 100}, {80, 100}, {80, 0}, {0, 0}}, 80, 1, {40, 50}},
  };
  for (const Case& c : cases) {
    DrawPoint centre;
    EXPECT_EQ(Draw_PolygonCentroid(c.ring.data(), static_cast<std::int32_t>(c.ring.size()), &centre, c.minSize),
              c.found)
        << c.what;
    // The centre is compared only when one was found; the case of 79 units leaves its expected
    // point at the default.
    if (c.found) {
      EXPECT_EQ(centre, c.centre) << c.what;
    }
  }
}

TEST_F(DrawWordsTest, LineStylesAsPensOrGlyphs) {
  makeTopology();
  const ChElementRef road = line({chMakeRef(edge({{10, 100}, {210, 100}}), 0)});
  begin();
  const std::uint8_t* tag = gather(road);
  struct Case {
    DrawLineStyle style;
    bool scaled;
    const char* primitive;
    int penWidth;
  };
  // Only the solid pen shrinks with the ratio, from 4 / 2 = 2 down to a least width of 1. The
  // dashed pen keeps its 3. Style 52 is above 0 and so is drawn as characters, with penWidth 0
  // marking that case in the table.
  const Case cases[] = {
      {{0x02FF0000, 0, 4}, false, "Polyline", 4},
      {{0x02FF0000, 0, 4}, true, "Polyline", 2},   // ratio 2 halves it
      {{0x02FF0000, 0, 1}, true, "Polyline", 1},   // never below 1
      {{0x02FF0000, -1, 3}, true, "Polyline", 3},  // dashed: not scaled
      {{0x02FF0000, 52, 6}, false, "TextOutA", 0},
  };
  // The ratio is 2 for all cases but counts only when the view's scale flag is set, which is why
  // the first pen keeps its width of 4.
  record().scaleRatio = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style.style << "/" << c.style.width << (c.scaled ? " scaled" : ""));
    m_view->drawSettings.flags = c.scaled ? DRAW_VIEW_SCALE_SYMBOL_FONTS : 0;
    m_recording.clear();
    EXPECT_EQ(Draw_LineStyle(&m_context, &c.style, tag, 1, nullptr), DRAW_OK);
    const auto outputs = drawn(c.primitive);
    ASSERT_FALSE(outputs.empty());
    if (c.penWidth) {
      ASSERT_EQ(outputs.size(), 1u);
      EXPECT_EQ(outputs[0].points.size(), 2u);
      EXPECT_EQ(outputs[0].pen.lopnWidth.x, c.penWidth);
      EXPECT_EQ(outputs[0].pen.lopnColor, 0xFF0000u);
    } else {
      // Character 52 is "4", taken from the first symbol font and repeated along the line.
      EXPECT_EQ(outputs[0].text, u"4");
      EXPECT_EQ(std::string(outputs[0].font.lfFaceName), "DX90-1");
      EXPECT_EQ(outputs[0].textColour, 0xFF0000u);
      EXPECT_GT(outputs.size(), 3u);
    }
  }
}

TEST_F(DrawWordsTest, OutlinesSharedWithCoastlinesAreLeftToThem) {
  makeTopology();
  const std::int32_t shore = edge({{20, 20}, {200, 20}});
  // This edge closes the ring from the end of the shore back to its start, so the area has exactly
  // two edges and the shore is the only shared one.
  const std::int32_t inland = edge({{200, 20}, {200, 200}, {20, 200}, {20, 20}});
  std::int32_t areaIndex = 0;
  const ChElementRef ring[] = {chMakeRef(shore, kChKindEdge), chMakeRef(inland, kChKindEdge)};
  ASSERT_EQ(ch_CreateArea(topology(), &areaIndex, 2, ring), 0);
  // A land area and a coastline on the same edge.
  m_chart->featureTable = ch_CreateFeatureTable();
  auto* dictionary = const_cast<DictHandle*>(s57_test::s57Dictionary());
  ASSERT_NE(dictionary, nullptr);
  ChFeature* land = ch_CreateFeature(71, m_chart->featureTable, dictionary);
  ChFeature* coast = ch_CreateFeature(30, m_chart->featureTable, dictionary);
  const ChElementRef landRef = chMakeRef(areaIndex, kChKindArea);
  const ChElementRef coastRef = chMakeRef(shore, kChKindEdge);
  ASSERT_EQ(ch_SetFeatureGeometry(land, 1, &landRef, m_chart), 0);
  ASSERT_EQ(ch_SetFeatureGeometry(coast, 1, &coastRef, m_chart), 0);
  begin();
  PresItem item;
  // The row leads from the item back to the land feature in the chart's table, so that drawing can
  // tell what else uses its edges.
  item.row = ch_FeatureRow(m_chart->featureTable, land);
  const DrawLineStyle style{0x02000000, 0, 1};
  const std::uint8_t* tag = gather(landRef);
  struct Case {
    const char* what;
    std::int16_t areaFlag;
    std::size_t lines;
  };
  // With the area flag set, the shore edge is left out and only the inland edge gives a Polyline.
  // With the flag at 0 both edges are drawn.
  for (const Case& c : {Case{"as an area", -1, 1}, Case{"as a line", 0, 2}}) {
    SCOPED_TRACE(c.what);
    m_context.device->areaFlag = c.areaFlag;
    m_recording.clear();
    EXPECT_EQ(Draw_LineStyle(&m_context, &style, tag, 1, &item), DRAW_OK);
    EXPECT_EQ(drawn("Polyline").size(), c.lines);
  }
  m_context.device->areaFlag = 0;
  // The table is destroyed by the test that made it, and the chart's pointer is cleared so that
  // nothing reaches the freed table.
  ch_DestroyFeatureTable(m_chart->featureTable);
  m_chart->featureTable = nullptr;
}

TEST_F(DrawWordsTest, SpecialContoursDrawnByTheirMark) {
  makeTopology();
  const std::int32_t marked = edge({{10, 100}, {210, 100}});
  const std::uint8_t mark = 3;
  // The mark sits on the edge itself, as compact attribute 402, so it is found through the
  // geometry and not through a feature.
  ASSERT_EQ(ch_SetCompactAttr(topology(), kChKindEdge, marked, 402, &mark), 0);
  const ChElementRef contour = line({chMakeRef(marked, 0)});
  m_chart->featureTable = ch_CreateFeatureTable();
  auto* dictionary = const_cast<DictHandle*>(s57_test::s57Dictionary());
  const std::int32_t depthArea = ch_FeatureRow(m_chart->featureTable, ch_CreateFeature(42, m_chart->featureTable, dictionary));
  const std::int32_t depthContour = ch_FeatureRow(m_chart->featureTable, ch_CreateFeature(43, m_chart->featureTable, dictionary));
  begin();
  const std::uint8_t* tag = gather(contour);
  struct Case {
    const char* what;
    std::int32_t row;
    std::uint32_t flags;
    std::int16_t width;
    const char* primitive;
    std::u16string glyph;
  };
  // Without the item's flag the mark is ignored and a pen is used. With it, the result depends on
  // the class and the width: a thin depth area and the other class give different characters,
  // while a wide depth area gives a dashed pen.
  const Case cases[] = {
      {"not special", depthArea, 0, 1, "Polyline", u""},
      {"depth area, thin", depthArea, PRES_ITEM_SPECIAL_CONTOUR, 1, "TextOutA", u"\u0091"},
      {"depth area, wide", depthArea, PRES_ITEM_SPECIAL_CONTOUR, 2, "Polyline", u""},
      {"other class", depthContour, PRES_ITEM_SPECIAL_CONTOUR, 1, "TextOutA", u"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PresItem item;
    item.row = c.row;
    item.flags = c.flags;
    const DrawLineStyle style{0x02000000, 0, c.width};
    m_recording.clear();
    EXPECT_EQ(Draw_LineStyle(&m_context, &style, tag, 1, &item), DRAW_OK);
    const auto outputs = drawn(c.primitive);
    ASSERT_FALSE(outputs.empty());
    if (!c.glyph.empty()) {
      EXPECT_EQ(outputs[0].text, c.glyph);
    } else if (c.flags) {
      EXPECT_EQ(outputs[0].pen.lopnStyle, gdi::PS_DASH);
      EXPECT_EQ(outputs[0].pen.lopnWidth.x, 1);
    }
  }
  ch_DestroyFeatureTable(m_chart->featureTable);
  m_chart->featureTable = nullptr;
}

TEST_F(DrawWordsTest, ComplexLinesRepeatTheirGlyphs) {
  makeTopology();
  const ChElementRef road = line({chMakeRef(edge({{10, 100}, {210, 100}}), 0)});
  begin();
  DrawPatternLineStyle style;
  style.colour = 3;
  style.spacing = 10;
  // The characters are used in turn and start over after the last one set, giving J, K, J along
  // the line.
  style.characters[0] = 'J';
  style.characters[1] = 'K';
  m_recording.clear();
  EXPECT_EQ(Draw_ComplexLine(&m_context, &style, gather(road), 1, nullptr), DRAW_OK);
  const auto outputs = drawn("TextOutA");
  ASSERT_GE(outputs.size(), 4u);
  EXPECT_EQ(outputs[0].text, u"J");
  EXPECT_EQ(outputs[1].text, u"K");
  EXPECT_EQ(outputs[2].text, u"J");
  // The spacing is a least distance between the starts of neighbouring characters, so they may lie
  // further apart than 10.
  EXPECT_GE(outputs[1].points[0].x - outputs[0].points[0].x, 10);
}

TEST_F(DrawWordsTest, AreaFillsAsPolygonsOrPatterns) {
  makeTopology();
  // The area reaches to x 300, beyond the window's edge at 256, so the fill has to be clipped.
  const ChElementRef field = area({square(20, 20, 300, 120)});
  begin();
  const std::uint8_t* tag = gather(field);
  const DrawAreaStyle solid{0x0200FF00, 0};
  EXPECT_EQ(Draw_AreaFill(&m_context, &solid, tag, 1, nullptr), DRAW_OK);
  auto polygons = drawn("PolyPolygon");
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0].counts.size(), 1u);
  EXPECT_EQ(polygons[0].brush.lbColor, 0x00FF00u);
  // The clipped ring is closed along the window's edge.
  int rightmost = 0;
  for (const gdi::POINT& p : polygons[0].points) rightmost = std::max(rightmost, p.x);
  // A ring cut off at the window must still be a closed polygon whose right side runs along x 256
  // and not along 300.
  EXPECT_EQ(rightmost, 256);

  m_recording.clear();
  const DrawAreaStyle pattern{0x0200FF00, 33};
  EXPECT_EQ(Draw_AreaFill(&m_context, &pattern, tag, 1, nullptr), DRAW_OK);
  EXPECT_TRUE(drawn("PolyPolygon").empty());
  // A pattern fill writes rows of the pattern character, here 33 or "!", and relies on clipping to
  // keep them inside the area.
  const auto rows = drawn("TextOutA");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].text.front(), u'!');
  EXPECT_EQ(rows[0].textColour, 0x00FF00u);
  // The clip box is optional in the recording, so its presence is asserted before it is read.
  ASSERT_TRUE(rows[0].clipBox);
  EXPECT_EQ(rows[0].clipBox->top, 20);
}

TEST_F(DrawWordsTest, APartOverItsPointLimitIsRefusedAndToldAfterThePaint) {
  makeTopology();
  begin();
  DrawAreaCollector collector;
  collector.context = &m_context;
  std::vector<DrawPoint> points(1000);
  DrawPart part{1000, points.data()};
  // The count starts 1000 short of the limit, so one real part fills it exactly without a huge
  // point list.
  collector.collected = DRAW_MAX_PART_POINTS - 1000;
  EXPECT_EQ(Draw_CollectSegment(&part, &collector), DRAW_OK);
  EXPECT_EQ(collector.collected, DRAW_MAX_PART_POINTS);
  EXPECT_FALSE(m_context.state->segmentTooLong);
  DrawPart one{1, points.data()};
  // At the limit a single further point is refused. The count stays as it was, and the state
  // remembers that a part was too long.
  EXPECT_EQ(Draw_CollectSegment(&one, &collector), DRAW_ERR_SEGMENT_TOO_LONG);
  EXPECT_TRUE(m_context.state->segmentTooLong);
  EXPECT_EQ(collector.collected, DRAW_MAX_PART_POINTS);
}

TEST_F(DrawWordsTest, LinesFromPoints) {
  makeTopology();
  const ChElementRef points[] = {node(50, 50), node(100, 80)};
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, points, 2, 0);
  const DrawLineStyle style{0x020000FF, 0, 4};
  // Encoding the style in the library's tables gives the word by which the vector item refers to
  // it.
  const PresWord styleWord = Draw_EncodeLine(&m_library.tables, &style);
  const double unitsPerMm = m_view->projection.unitsPerMm;
  struct Case {
    const char* what;
    std::int16_t dx, dy;
    double rotation;
    bool scaled;
    int endX, endY;  // of the first line, from (50, 50)
    int width;
  };
  // Offsets are in millimetres. At ratio 2 the 10 mm line shrinks to 5 mm and the pen from 4 to 2.
  // Under a quarter turn a line to the right points up, where y gets smaller.
  const Case cases[] = {
      {"plain", 10, 0, 0, false, 50 + int(std::lround(10 * unitsPerMm)), 50, 4},
      {"scaled with the chart (ratio 2)", 10, 0, 0, true, 50 + int(std::lround(5 * unitsPerMm)), 50, 2},
      {"under a view turned a quarter", 10, 0, std::numbers::pi / 2, false, 50, 50 - int(std::lround(10 * unitsPerMm)), 4},
  };
  record().scaleRatio = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_view->projection.rotation = c.rotation;
    m_view->drawSettings.flags = c.scaled ? DRAW_VIEW_SCALE_SYMBOL_FONTS : 0;
    m_recording.clear();
    const DrawVectorItem vector{styleWord, c.dx, c.dy};
    EXPECT_EQ(Draw_PointLine(&m_context, &vector, tag, 2, nullptr), DRAW_OK);
    const auto lines = drawn("Polyline");
    // One line starts at each of the two gathered points; only the first is checked closely.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points[0], (gdi::POINT{50, 50}));
    // One unit of tolerance allows for rounding that differs between the drawing and the expected
    // value.
    EXPECT_NEAR(lines[0].points[1].x, c.endX, 1);
    EXPECT_NEAR(lines[0].points[1].y, c.endY, 1);
    EXPECT_EQ(lines[0].pen.lopnWidth.x, c.width);
  }
  m_view->projection.rotation = 0;
  // Index 99 names no line style in the tables, and the call reports that instead of falling back
  // to some pen.
  const DrawVectorItem unknown{Pres_MakeWord(99, PRES_KIND_LINE), 1, 1};
  EXPECT_EQ(Draw_PointLine(&m_context, &unknown, tag, 2, nullptr), DRAW_ERR_UNDEFINED_STYLE);
}

TEST_F(DrawWordsTest, ArcsCirclesAndTicks) {
  makeTopology();
  const ChElementRef centre = node(100, 100);
  begin();
  const std::uint8_t* tag = gather(centre);
  record().scaleRatio = 1;
  m_view->drawSettings.flags = 0;
  const double radiusUnits = 20 * m_view->projection.unitsPerMm;
  const int r = static_cast<int>(std::lround(radiusUnits));
  struct Case {
    const char* what;
    double first, second;  // the item's angles: the arc runs from second to first
    std::int16_t width;
    const char* primitive;
    std::vector<gdi::POINT> points;  // of the primitive
  };
  // Equal angles mean a full circle, but an end a hair behind the start would also sweep nearly
  // all the way round, so it is drawn as a short tick. A pen of width 1 gives a one-unit line at
  // the centre. A width of 4 gives a line of 4 units across the circle's right edge, from r - 2 to
  // r + 2.
  const Case cases[] = {
      {"an arc", std::numbers::pi / 2, 0, 1, "Arc", {}},
      {"start and end together: a circle", 0, 0, 1, "Arc", {}},
      {"the end just behind the start: a tick", -1e-9, 0, 1, "LineTo", {{100, 100}, {101, 100}}},
      {"a wide tick across the circle", -1e-9, 0, 4, "LineTo", {{100 + r - 2, 100}, {100 + r + 2, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DrawLineStyle style{0x020000FF, 0, c.width};
    const DrawArcItem arcs{Draw_EncodeLine(&m_library.tables, &style), c.first, c.second, 20};
    m_recording.clear();
    EXPECT_EQ(Draw_Arcs(&m_context, &arcs, tag, 1, nullptr), DRAW_OK);
    const auto outputs = drawn(c.primitive);
    ASSERT_EQ(outputs.size(), 1u);
    if (!c.points.empty()) {
      EXPECT_EQ(outputs[0].points, c.points);
    }
    if (std::string(c.primitive) == "Arc") {
      // The first two recorded points of an arc are the corners of its circle's bounding box, r
      // units either side of the centre.
      EXPECT_EQ(outputs[0].points.at(0), (gdi::POINT{100 - r, 100 - r}));
      EXPECT_EQ(outputs[0].points.at(1), (gdi::POINT{100 + r, 100 + r}));
    }
  }
  // Packed records read back as written.
  const DrawArcItem item{Pres_MakeWord(3, PRES_KIND_LINE), 0.25, -1.5, 42};
  // The written bytes are a temporary that lives until the end of this statement, long enough for
  // the reader to take its values out.
  const DrawArcItem back = Draw_ReadArcItem(Draw_WriteArcItem(item).data());
  EXPECT_EQ(back.lineStyle, item.lineStyle);
  // The angles are compared exactly, which works because the packing must keep every bit of the
  // doubles.
  EXPECT_EQ(back.firstAngle, item.firstAngle);
  EXPECT_EQ(back.secondAngle, item.secondAngle);
  EXPECT_EQ(back.radius, item.radius);
}

TEST_F(DrawWordsTest, KindsWithoutDrawing) {
  makeTopology();
  const ChElementRef point = node(10, 10);
  begin();
  EXPECT_EQ(Draw_NotDrawn(&m_context, gather(point), 1), DRAW_ERR_NOT_SUPPORTED);
  EXPECT_EQ(Draw_NotDrawn(&m_context, nullptr, 1), DRAW_ERR_BAD_ARGUMENT);
  // The context is checked before the tag: with both null, the answer is the code for a null
  // context.
  EXPECT_EQ(Draw_NotDrawn(nullptr, nullptr, 1), DRAW_ERR_NULL);
}

// Pieces over given points, for the run joining.
struct PieceSet {
  // The pieces point into this object's own copy of the points and are linked to each other by
  // address. The vector therefore gets its full size first, as growing it later would leave the
  // links dangling. Copying a PieceSet would leave the copy pointing into the original, and each
  // line needs at least one point.
  explicit PieceSet(const std::vector<Points>& lines) : points(lines) {
    pieces.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      pieces[i].part = {static_cast<std::int32_t>(points[i].size()), points[i].data()};
      pieces[i].startPoint = points[i].front();
      pieces[i].endPoint = points[i].back();
      if (i + 1 < lines.size()) pieces[i].next = &pieces[i + 1];
    }
  }
  std::vector<Points> points;
  std::vector<ClipPiece> pieces;
};

TEST(PieceRuns, JoiningAtEitherEnd) {
  struct Case {
    const char* what;
    Points run;
    Points piece;
    bool joined;
    Points after;
  };
  // A piece that touches the run's end is appended, turned round if needed. One that touches the
  // start makes the run itself turn round first: {0,0},{1,1} becomes {1,1},{0,0} before {5,5} is
  // reached. The shared point stays in twice, and a piece that touches neither end leaves the run
  // as it was.
  const Case cases[] = {
      {"empty run", {}, {{1, 1}, {2, 2}}, true, {{1, 1}, {2, 2}}},
      {"after the end", {{0, 0}, {1, 1}}, {{1, 1}, {2, 2}}, true, {{0, 0}, {1, 1}, {1, 1}, {2, 2}}},
      {"after the end, reversed", {{0, 0}, {1, 1}}, {{2, 2}, {1, 1}}, true, {{0, 0}, {1, 1}, {1, 1}, {2, 2}}},
      {"before the start", {{0, 0}, {1, 1}}, {{0, 0}, {5, 5}}, true, {{1, 1}, {0, 0}, {0, 0}, {5, 5}}},
      {"before the start, reversed", {{0, 0}, {1, 1}}, {{5, 5}, {0, 0}}, true, {{1, 1}, {0, 0}, {0, 0}, {5, 5}}},
      {"apart", {{0, 0}, {1, 1}}, {{3, 3}, {4, 4}}, false, {{0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    PieceSet set({c.piece});
    Points run = c.run;
    EXPECT_EQ(Draw_JoinRun(&run, set.pieces[0]), c.joined) << c.what;
    EXPECT_EQ(run, c.after) << c.what;
  }
}

TEST(PieceRuns, NextRunAndJoiningAll) {
  PieceSet set({{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{9, 9}, {8, 8}}, {{2, 0}, {3, 0}}, {{7, 7}, {6, 6}}});
  Points run;
  const ClipPiece* rest = Draw_NextRun(&set.pieces[0], &run);
  EXPECT_EQ(run, (Points{{0, 0}, {1, 0}, {1, 0}, {2, 0}}));
  // Draw_NextRun takes pieces only while each one in the list joins on. It stops at the third
  // piece, although the fourth would continue the run, and returns where to go on.
  EXPECT_EQ(rest, &set.pieces[2]);

  std::vector<const ClipPiece*> pieces;
  for (const ClipPiece& piece : set.pieces) pieces.push_back(&piece);
  // Here the whole list is searched, so the fourth piece is found past the third. Used pieces
  // leave the list, and the run's old contents are replaced, not extended.
  Draw_JoinAllRuns(&pieces, &run);
  EXPECT_EQ(run, (Points{{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(pieces, (std::vector<const ClipPiece*>{&set.pieces[2], &set.pieces[4]}));
  // Calling again with what is left starts a new run from the first remaining piece, so repeated
  // calls use up the list run by run.
  Draw_JoinAllRuns(&pieces, &run);
  EXPECT_EQ(run, (Points{{9, 9}, {8, 8}}));
  EXPECT_EQ(pieces, std::vector<const ClipPiece*>{&set.pieces[4]});

  Points backwards{{1, 2}, {3, 4}, {5, 6}};
  // With an odd number of points the middle one keeps its place.
  Draw_ReversePoints(backwards.data(), 3);
  EXPECT_EQ(backwards, (Points{{5, 6}, {3, 4}, {1, 2}}));
}

}  // namespace
