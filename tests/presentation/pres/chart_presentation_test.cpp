// Charts presented in a view: the build of one item per feature with words,
// its order, the draw at each paint with its filters, the chart handlers and
// the library's start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_library.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "presentation/pres/chart_presentation.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/name_list.h"
#include "support/tool/tool_heap.h"
#include "support/tool/tool_library.h"
#include "tests/formats/s57/s57_dictionary.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;

constexpr std::uint16_t kLandArea = 71;     // LNDARE
// SQUARE has no procedure of its own: every geometry of it is drawn as an
// unknown object.
constexpr std::uint16_t kUnknownClass = 131;
constexpr std::uint16_t kLight = 75;        // LIGHTS
constexpr std::int16_t kScaleMinimum = 133;  // SCAMIN, type 6

// A dictionary of an even version, never presented.
constexpr const char* kEvenDictionary = R"(
int4 version 2;
string title "even";
idcode ListOfAllObjects { WRECKS };
idcode ListOfAllAttributes { OBJNAM };
WRECKS { uint2 dx90code 159; string geo; }
OBJNAM { uint2 dx90code 116; byte type 8; }
)";

// The handler before the presentation: its result is the presentation's
// mask.
int maskHandler(void*, void* mask, int message, int, int*) {
  // Any other message gets 0, so a mask left set cannot hold back a build or a rebuild.
  return message == DRAW_MESSAGE_DRAW ? *static_cast<int*>(mask) : 0;
}

// Sets up a view and an empty chart that knows the S-57 dictionary. A test adds features, calls
// present() once to build the items and then paint() to see what comes out. Features added after
// present() need a rebuild before the chart is painted again.
class ChartPresentationTest : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override {
    // The libraries are started with the tool library first and the presentation last; TearDown
    // stops them in the opposite order.
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_EQ(Draw_Init(), 1);
    ASSERT_EQ(Pres_Init(), 1);
    m_view = Draw_OpenView("presentation view", nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(m_view, nullptr);
    m_chart = Load_OpenChart("presented chart", &m_view->projection, 0, nullptr);
    ASSERT_NE(m_chart, nullptr);
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
    m_chart->featureTable = ch_CreateFeatureTable();
    // The dictionary is shared with other tests and comes back const, while the feature table
    // takes a plain pointer. The fixture therefore never closes it.
    m_dictionary = const_cast<DictHandle*>(s57_test::s57Dictionary());
    ASSERT_NE(m_dictionary, nullptr);
    ASSERT_EQ(ch_AddChartDictionary(m_chart->featureTable, m_dictionary), 0);
    m_library = Draw_OpenChartPresentation(m_chart);
    ASSERT_NE(m_library, nullptr);
  }

  // The view goes first, since it still refers to the chart and to the presentation library. The
  // feature table pointer is cleared once the table is destroyed, so that Load_CloseChart does not
  // meet a stale one. Disabled acronyms belong to no chart or view and would otherwise carry over
  // into the next test.
  void TearDown() override {
    Draw_CloseView(m_view);
    Draw_ClosePresentationLibrary(m_library->name.c_str());
    ch_DestroyFeatureTable(m_chart->featureTable);
    m_chart->featureTable = nullptr;
    ch_FreeTopology(&m_chart->topology);
    Load_CloseChart(m_chart);
    DisabledAcronyms::clear();
    Pres_Exit();
    Draw_Exit();
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // Like the two helpers below it, adds geometry to the chart's topology and returns its index
  // packed together with its kind, the form feature() expects.
  ChElementRef nodeRef(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&m_chart->topology, &index, {x, y}), 0);
    return chMakeRef(index, kChKindNode);
  }
  // All points go into a single edge, and the line is made of that one edge.
  ChElementRef lineRef(const std::vector<_xy_>& points) {
    std::int32_t edge = 0;
    EXPECT_EQ(ch_CreateEdge(&m_chart->topology, &edge, 0, 0, static_cast<std::int32_t>(points.size()), points.data(),
                            nullptr),
              0);
    const ChElementRef edgeRef = chMakeRef(edge, 0);
    std::int32_t line = 0;
    EXPECT_EQ(ch_CreateLine(&m_chart->topology, &line, 1, &edgeRef), 0);
    return chMakeRef(line, kChKindLine);
  }
  // The ring lists five points for four corners, because the first is repeated at the end to close
  // it.
  ChElementRef areaRef(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const std::vector<_xy_> ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    std::int32_t edge = 0;
    EXPECT_EQ(ch_CreateEdge(&m_chart->topology, &edge, 0, 0, 5, ring.data(), nullptr), 0);
    const ChElementRef ringRef = chMakeRef(edge, kChKindEdge);
    std::int32_t area = 0;
    EXPECT_EQ(ch_CreateArea(&m_chart->topology, &area, 1, &ringRef), 0);
    return chMakeRef(area, kChKindArea);
  }
  // A feature of the class on the geometry in the dictionary (S-57 when null).
  ChFeature* feature(std::uint16_t code, ChElementRef geometry, DictHandle* dictionary = nullptr) {
    ChFeature* record = ch_CreateFeature(code, m_chart->featureTable, dictionary ? dictionary : m_dictionary);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, m_chart), 0);
    return record;
  }
  void setScaleMinimum(ChFeature* record, std::uint32_t scale) {
    // Builds the attribute list byte by byte: a 4-byte size, a 1, a 0, the attribute code with its
    // low byte first, the type 6 and the scale with its low byte first. For scale 22000 the part
    // after the first six bytes is 85 00 06 F0 55 00 00 in hexadecimal.
    std::vector<std::uint8_t> list(6, 0);
    list.push_back(static_cast<std::uint8_t>(kScaleMinimum));
    list.push_back(static_cast<std::uint8_t>(kScaleMinimum >> 8));
    list.push_back(6);
    for (int i = 0; i < 4; ++i) list.push_back(static_cast<std::uint8_t>(scale >> (8 * i)));
    const auto size = static_cast<std::uint32_t>(list.size());
    // Written last because the size counts the whole list, its own four bytes included: 13 for
    // this single attribute.
    std::memcpy(list.data(), &size, 4);
    list[4] = 1;
    // The copy comes from the table's heap, since the vector is gone when the function returns. It
    // replaces the feature's list outright, so attributes set earlier would be lost.
    record->block->list =
        static_cast<ChAttrList*>(Tool_HeapMemDup(m_chart->featureTable->heap, list.data(), list.size()));
  }

  // The chart added to the view with the presentation handler: the build.
  void present() {
    // The handler has to be in place before the chart joins the view, because joining is what
    // triggers the build. Without it the chart is added with no items, as HandlersAndEditions
    // shows.
    ASSERT_EQ(Draw_AddChartHandler(m_chart, PRES_CHART_HANDLER_PRIORITY, m_chart, Pres_ChartOutputEngine,
                                   PRES_CHART_HANDLER_NAME),
              0);
    ASSERT_EQ(Draw_AddChartToView(m_view, m_chart, 0, 0, 1, m_library), DRAW_OK);
  }
  // Dereferences the lookup at once, so it may only be called after the chart has been added to
  // the view.
  ViewChartPresentation& presentation() { return *Draw_FindViewChart(m_view, m_chart); }

  // A paint without background into a fresh recording: what it drew.
  std::vector<kwtest::gdi::RecordedPrimitive> paint() {
    // The recording is emptied first, so the result holds this paint alone. A test that expects
    // the paint to fail sets m_expectedPaintResult beforehand and puts it back afterwards.
    m_recording.clear();
    const gdi::RECT rect{0, 0, 256, 256};
    EXPECT_EQ(Draw_PaintView(m_view, &rect, m_recording.dc(), 0, DRAW_PAINT_NO_BACKGROUND), m_expectedPaintResult);
    return m_recording.primitives();
  }
  static std::size_t count(const std::vector<kwtest::gdi::RecordedPrimitive>& drawn, const char* name) {
    std::size_t n = 0;
    for (const auto& primitive : drawn) n += primitive.name == name;
    return n;
  }

  // What the unknown-object words of an area, a line at y 200 and a point
  // at (100, 100) drew: pattern-fill rows, outline polylines, line glyphs
  // and point symbols.
  struct Drawn {
    std::size_t fillRows = 0, outlines = 0, lineGlyphs = 0, symbols = 0;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  // The order of the checks matters. Text in the pattern font is an area fill, other text starting
  // at exactly (100, 100) is the point symbol, and whatever text remains counts as line glyphs. A
  // point placed elsewhere would be counted with the line.
  static Drawn classify(const std::vector<kwtest::gdi::RecordedPrimitive>& drawn) {
    Drawn counts;
    for (const auto& primitive : drawn) {
      if (primitive.name == "Polyline") ++counts.outlines;
      if (primitive.name != "TextOutA") continue;
      if (std::string(primitive.font.lfFaceName) == "tVEditor Patterns")
        ++counts.fillRows;
      else if (primitive.points[0].x == 100 && primitive.points[0].y == 100)
        ++counts.symbols;
      else
        ++counts.lineGlyphs;
    }
    return counts;
  }

  ZizEdovive* m_view = nullptr;
  _chart_* m_chart = nullptr;
  DictHandle* m_dictionary = nullptr;
  PresentationLibrary* m_library = nullptr;
  kwtest::gdi::RecordingDC m_recording;
  int m_expectedPaintResult = DRAW_OK;
};

TEST_F(ChartPresentationTest, UnknownObjectsBuildSortAndPaint) {
  // The features are created as point, line, area, the reverse of the order the items must have,
  // so an unsorted build would fail.
  feature(kUnknownClass, nodeRef(100, 100));
  feature(kUnknownClass, lineRef({{10, 200}, {240, 200}}));
  feature(kUnknownClass, areaRef(20, 20, 180, 150));
  present();
  const ViewChartPresentation& built = presentation();
  ASSERT_EQ(built.itemCount, 3);
  EXPECT_EQ(built.stamp, Pres_ChartStamp(m_chart));
  // Areas, then lines, then points, whatever the feature order.
  for (std::int32_t i = 0; i < 3; ++i) {
    // Buckets rise 0, 1, 2 while the geometry kind in the flags falls 3, 2, 1 for area, line and
    // point.
    EXPECT_EQ(built.items[i].displayBucket, i);
    EXPECT_EQ((built.items[i].flags & PRES_ITEM_GEOMETRY_KIND_MASK) >> PRES_ITEM_GEOMETRY_KIND_SHIFT,
              static_cast<std::uint32_t>(3 - i));
  }
  EXPECT_NE(built.items[0].groupAndMarks & PRES_ITEM_AREA_MARK, 0u);
  const Drawn drawn = classify(paint());
  EXPECT_GT(drawn.fillRows, 0u);    // the area's pattern
  EXPECT_EQ(drawn.outlines, 1u);    // its outline
  EXPECT_GT(drawn.lineGlyphs, 3u);  // the line's glyphs
  EXPECT_EQ(drawn.symbols, 1u);
  EXPECT_EQ(m_view->lastError, DRAW_OK);
}

// An empty chart builds successfully with no items. Errors are kept for a null chart and for a
// view that the chart was never added to.
TEST_F(ChartPresentationTest, AChartWithoutFeaturesBuildsNothing) {
  present();
  EXPECT_EQ(presentation().itemCount, 0);
  EXPECT_EQ(Pres_BuildChart(m_chart, m_view), DRAW_OK);
  EXPECT_TRUE(paint().empty());
  EXPECT_EQ(Pres_BuildChart(nullptr, m_view), DRAW_ERR_NULL);
  ZizEdovive* other = Draw_OpenView("another view", nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Pres_BuildChart(m_chart, other), DRAW_ERR_NOT_IN_VIEW);
  Draw_CloseView(other);
}

TEST_F(ChartPresentationTest, FeaturesWithoutWordsOrDisabledGetNoItem) {
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(kEvenDictionary, error);
  ASSERT_NE(tree, nullptr) << error;
  int code = 0;
  DictHandle* even = Dict_OpenTree(tree, &code);
  ASSERT_NE(even, nullptr);
  // The result is the dictionary's place in the table: SetUp got 0 for the S-57 one, so the second
  // gets 1.
  ASSERT_EQ(ch_AddChartDictionary(m_chart->featureTable, even), 1);
  const ChFeature* first = feature(kUnknownClass, nodeRef(10, 10));
  feature(kUnknownClass, nodeRef(20, 20), even);
  const ChFeature* light = feature(kLight, nodeRef(30, 30));
  const ChFeature* last = feature(kLandArea, areaRef(40, 40, 90, 90));
  // Has to come before present(), as disabled classes are left out while the items are built. The
  // empty name between the two semicolons is dropped, and BUAARE has no feature here.
  DisabledAcronyms::add("LIGHTS;;BUAARE");
  EXPECT_EQ(DisabledAcronyms::text(), "BUAARE;LIGHTS;");
  present();
  const ViewChartPresentation& built = presentation();
  ASSERT_EQ(built.itemCount, 2);
  // Items are in drawing order, not table order, so the rows are sorted before comparing. The
  // feature of the even dictionary and the light are the two left out.
  std::vector<std::int32_t> rows{built.items[0].row, built.items[1].row};
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::int32_t>{ch_FeatureRow(m_chart->featureTable, first),
                                             ch_FeatureRow(m_chart->featureTable, last)}));
  (void)light;
  // The table goes before the dictionary, because its features still refer to it. TearDown
  // destroys a table as well, so it is given a new, empty one.
  ch_DestroyFeatureTable(m_chart->featureTable);
  m_chart->featureTable = nullptr;
  Dict_Close(even);
  m_chart->featureTable = ch_CreateFeatureTable();
}

TEST_F(ChartPresentationTest, MinimumScalesAgainstTheViewScale) {
  // The limits are derived from the view's own scale, rounded to a whole number, so the test does
  // not depend on its value. A feature is drawn as long as its minimum is not below the view
  // scale: equal passes, one less does not.
  const auto viewScale = static_cast<std::uint32_t>(Draw_Round(Draw_GetViewScale(m_view)));
  struct Case {
    const char* what;
    std::uint32_t scaleMinimum;  // 0: none
    bool drawn;
  };
  const Case cases[] = {
      {"none", 0, true},
      {"the view scale", viewScale, true},
      {"one below", viewScale - 1, false},
      {"far above", PRES_NO_MINIMUM_SCALE, true},
  };
  std::vector<ChFeature*> features;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The x position tells the cases apart: 20, 60, 100 and 140. The third must be missing from
    // the paint, leaving 20, 60 and 140.
    features.push_back(feature(kUnknownClass, nodeRef(20 + 40 * static_cast<int>(i), 50)));
    if (cases[i].scaleMinimum) setScaleMinimum(features.back(), cases[i].scaleMinimum);
  }
  present();
  ASSERT_EQ(presentation().itemCount, 4);
  const auto drawn = paint();
  std::vector<int> xs;
  for (const auto& primitive : drawn)
    if (primitive.name == "TextOutA") xs.push_back(primitive.points[0].x);
  std::sort(xs.begin(), xs.end());
  std::vector<int> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].drawn) expected.push_back(20 + 40 * static_cast<int>(i));
  EXPECT_EQ(xs, expected);
  for (std::int32_t i = 0; i < 4; ++i) {
    const PresItem& item = presentation().items[i];
    for (std::size_t f = 0; f < features.size(); ++f) {
      // Items are matched to features by table row, since nothing here fixes the order of four
      // equal points. A feature without the attribute carries PRES_NO_MINIMUM_SCALE in its item.
      if (ch_FeatureRow(m_chart->featureTable, features[f]) != item.row) continue;
      EXPECT_EQ(item.minimumScale, cases[f].scaleMinimum ? cases[f].scaleMinimum : PRES_NO_MINIMUM_SCALE) << f;
    }
  }
  // A view that draws every scale.
  m_view->drawSettings.flags |= PRES_VIEW_ALL_SCALES;
  // Nothing was rebuilt in between: all four items exist and the scale is checked at paint, so
  // setting the flag is enough to bring the third symbol back.
  std::size_t symbols = 0;
  for (const auto& primitive : paint()) symbols += primitive.name == "TextOutA";
  EXPECT_EQ(symbols, 4u);
}

TEST_F(ChartPresentationTest, AnEditWithoutRebuildDrawsNothingOfTheChart) {
  feature(kUnknownClass, nodeRef(100, 100));
  present();
  EXPECT_FALSE(paint().empty());
  // This feature arrives after the build. The next paint draws nothing of the chart, not even the
  // first point, whose item is still there, and reports DRAW_ERR_STALE.
  feature(kUnknownClass, nodeRef(120, 100));
  m_expectedPaintResult = DRAW_ERR_STALE;
  EXPECT_TRUE(paint().empty());
  EXPECT_EQ(m_view->lastError, DRAW_ERR_STALE);
  // The rebuild the view sends draws both.
  PaintTarget target;
  // Sent through the view, the message reaches the chart's handler, which builds the items again,
  // now for both points.
  EXPECT_EQ(Draw_DrawView(m_view, &target, DRAW_MESSAGE_REBUILD), DRAW_OK);
  EXPECT_EQ(presentation().itemCount, 2);
  m_expectedPaintResult = DRAW_OK;
  EXPECT_EQ(count(paint(), "TextOutA"), 2u);
}

TEST_F(ChartPresentationTest, MoreFeaturesThanCountedEndTheBuildWithTheItemsSoFar) {
  feature(kUnknownClass, nodeRef(100, 100));
  feature(kUnknownClass, nodeRef(120, 100));
  feature(kUnknownClass, nodeRef(140, 100));
  present();
  ASSERT_EQ(presentation().itemCount, 3);
  // The count says 2 while the table holds three features. The build stops at the third, keeps two
  // items and still returns DRAW_OK; the error is left in the chart's lastError only.
  m_chart->featureTable->liveCount = 2;  // a table that miscounts its features
  EXPECT_EQ(Pres_BuildChart(m_chart, m_view), DRAW_OK);
  EXPECT_EQ(presentation().itemCount, 2);
  EXPECT_EQ(m_chart->lastError, static_cast<std::uint32_t>(DRAW_ERR_TOO_MANY_FEATURES));
  // Puts the true count back before TearDown destroys the table.
  m_chart->featureTable->liveCount = 3;
}

TEST(PresSortItems, ByBucketRankAndSubRank) {
  PresItem items[5];
  const struct {
    std::uint8_t bucket, subRank;
    std::uint16_t rank;
  } keys[] = {{2, 1, 6}, {0, 3, 9}, {2, 0, 6}, {1, 0, 1}, {0, 1, 9}};
  // The keys list bucket, sub-rank and rank in that order. Rows 1 and 4 share bucket 0 and rank 9,
  // so sub-rank 1 puts row 4 ahead of row 1. Row 3 is alone in bucket 1, and in bucket 2 row 2
  // with sub-rank 0 precedes row 0.
  for (int i = 0; i < 5; ++i) {
    items[i].displayBucket = keys[i].bucket;
    items[i].displaySubRank = keys[i].subRank;
    items[i].displayRank = keys[i].rank;
    items[i].row = i;
  }
  Pres_SortItems(items, 5);
  std::vector<std::int32_t> rows;
  for (const PresItem& item : items) rows.push_back(item.row);
  EXPECT_EQ(rows, (std::vector<std::int32_t>{4, 1, 3, 2, 0}));
}

TEST_F(ChartPresentationTest, TheMaskOfTheHandlerBeforeSuppressesWordsAndKinds) {
  feature(kUnknownClass, nodeRef(100, 100));
  feature(kUnknownClass, lineRef({{10, 200}, {240, 200}}));
  feature(kUnknownClass, areaRef(20, 20, 180, 150));
  present();
  // The handler receives the address of this variable, so each case changes the mask by assignment
  // and need not register anything again.
  int mask = 0;
  ASSERT_EQ(Draw_AddChartHandler(m_chart, 200, &mask, maskHandler, "mask"), 0);
  // A paint with mask 0 is the baseline, because the number of fill rows and line glyphs depends
  // on the fonts. The cases only say which of these counts must fall to 0.
  const Drawn all = classify(paint());
  ASSERT_GT(all.fillRows, 0u);
  ASSERT_GT(all.lineGlyphs, 0u);
  struct Case {
    const char* what;
    int mask;
    Drawn drawn;
  };
  // The low bits remove kinds of drawing, and the three high ones keep a single kind of geometry.
  // An area's outline goes with the lines under 0x02, yet stays under 0x100000 because it belongs
  // to an area.
  const Case cases[] = {
      {"nothing suppressed", 0, all},
      {"point work", 0x10, {all.fillRows, 1, all.lineGlyphs, 0}},
      {"fills", 0x01, {0, 1, all.lineGlyphs, 1}},
      {"lines and glyph lines", 0x02, {all.fillRows, 0, 0, 1}},
      {"texts and soundings", 0x0C, all},
      {"areas only", 0x100000, {all.fillRows, 1, 0, 0}},
      {"lines only", 0x200000, {0, 0, all.lineGlyphs, 0}},
      {"points only", 0x400000, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mask = c.mask;
    EXPECT_EQ(classify(paint()), c.drawn);
  }
  // Unlike the single bits, this result makes the presentation handler skip the whole chart.
  mask = DRAW_RESULT_SUPPRESS_ALL;
  EXPECT_TRUE(paint().empty());
}

TEST_F(ChartPresentationTest, GroupsDecideWhatIsDrawn) {
  ChFeature* wreck = feature(kUnknownClass, nodeRef(100, 100));
  present();
  // The low part of the field is the item's group number within this chart. Views switch groups by
  // name, so the number is first turned into one through the chart's name list.
  const int group = presentation().items[0].groupAndMarks & PRES_ITEM_GROUP_MASK;
  ASSERT_GT(group, 0);
  const char* name = Tool_NameListGet(m_view->charts[0]->groups.names, group);
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(Draw_SetViewGroup(m_view, name, 0), DRAW_OK);
  EXPECT_TRUE(paint().empty());
  // Features whose TG byte is 1 are drawn with the view's switch.
  m_view->drawSettings.flags |= PRES_VIEW_GROUP_ONE_SHOWN;
  // The switch alone changes nothing, since the feature's TG byte is not 1 yet.
  EXPECT_TRUE(paint().empty());
  // With the byte set, the point is drawn although its group is still off. No rebuild is needed
  // either: the paint reads the byte from the feature and is not refused as stale.
  ch_SetFeatureTG(wreck, 1);
  EXPECT_EQ(count(paint(), "TextOutA"), 1u);
}

TEST_F(ChartPresentationTest, HandlersAndEditions) {
  feature(kUnknownClass, nodeRef(100, 100));
  // Added directly instead of through present(), so no handler is registered and the calls below
  // can drive the handler function by hand.
  ASSERT_EQ(Draw_AddChartToView(m_view, m_chart, 0, 0, 1, m_library), DRAW_OK);
  ViewChartPresentation& built = presentation();
  EXPECT_EQ(built.itemCount, 0);  // no handler: nothing built
  // 8000 from the handler before: nothing done.
  EXPECT_EQ(Pres_ChartOutputEngine(m_view, m_chart, DRAW_MESSAGE_ADDED, DRAW_RESULT_SUPPRESS_ALL, nullptr),
            DRAW_RESULT_SUPPRESS_ALL);
  EXPECT_EQ(built.itemCount, 0);
  EXPECT_EQ(Pres_ChartOutputEngine(m_view, m_chart, DRAW_MESSAGE_ADDED, 0, nullptr), DRAW_OK);
  EXPECT_EQ(built.itemCount, 1);
  // A message the handler does not know hands the earlier result back unchanged.
  EXPECT_EQ(Pres_ChartOutputEngine(m_view, m_chart, 7777, 5, nullptr), 5);

  // The wrapper rebuilds on 2001 only.
  DrawContext context;
  context.view = m_view;
  // Set to 0 by hand so that the next checks can tell whether a build ran: the count only returns
  // to 1 if it did.
  built.itemCount = 0;
  EXPECT_EQ(EncOutputEngineHandler(&context, m_chart, DRAW_MESSAGE_REBUILD, 3, nullptr), 3);
  EXPECT_EQ(built.itemCount, 0);
  EXPECT_EQ(EncOutputEngineHandler(&context, m_chart, DRAW_MESSAGE_REBUILD_WRAPPED, 0, nullptr), DRAW_OK);
  EXPECT_EQ(built.itemCount, 1);

  // Editions: both cleared fail; the wanted edition's dictionary only.
  built.edition2 = built.edition3 = 0;
  // Wanting neither edition is an error, whereas wanting one that the chart's dictionary does not
  // have is a success with no items.
  EXPECT_EQ(Pres_BuildChart(m_chart, m_view), DRAW_ERR_NO_EDITION);
  built.edition3 = 1;
  EXPECT_EQ(Pres_BuildChart(m_chart, m_view), DRAW_OK);
  EXPECT_EQ(built.itemCount, 1);
  built.edition3 = 0;
  built.edition2 = 1;
  EXPECT_EQ(Pres_BuildChart(m_chart, m_view), DRAW_OK);
  EXPECT_EQ(built.itemCount, 0);  // the catalogue is of edition 3
}

// Stands in for the drawing library's version function and returns a number that Pres_Init
// refuses.
int otherVersion() { return 1002; }

TEST(PresInit, AnotherDrawingLibraryFailsEveryCall) {
  std::vector<std::string> told;
  // Catches the text of each message box and answers OK, so the test does not wait for a user.
  const auto previousPresenter = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& r) {
    told.push_back(r.text);
    return platform::ui::kIdOk;
  });
  const auto previous = pres::setDrawVersionFunction(otherVersion);
  // The second call checks again and tells again; a failure is not remembered silently.
  EXPECT_EQ(Pres_Init(), 0);
  EXPECT_EQ(Pres_Init(), 0);
  EXPECT_EQ(told, (std::vector<std::string>{"Incorrect Draw.lib", "Incorrect Draw.lib"}));
  pres::setDrawVersionFunction(previous);
  // Both calls counted: two exits bring the count down before a start works.
  EXPECT_EQ(Pres_Init(), 1);
  // Three exits for three starts, because the two refused ones were counted as well. Fewer would
  // leave the count above zero for the tests that follow.
  Pres_Exit();
  Pres_Exit();
  Pres_Exit();
  platform::ui::setMessageBoxPresenter(previousPresenter);
}

}  // namespace
