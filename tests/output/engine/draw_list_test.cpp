/*
 * Checks how an output engine turns the features of a chart into a sorted draw list and a sorted
 * list of display levels. The key tests pin down GetFeaturePriority, whose integer result decides
 * the order: a smaller key stands nearer the front. The list tests add features to a work chart,
 * call PrepareDrawList and compare drawList() with the rows they expect. The level tests give the
 * chart a small extra dictionary, so that features can carry level numbers, and then read levels()
 * and GetLevelBand. Features and attributes have to be in place before PrepareDrawList runs,
 * because the lists are filled there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "output/core/feature_marks.h"
#include "output/core/pc_codes.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "tests/output/engine/engine_fixture.h"

namespace {

using output::PCOutputI;
using output::test::EngineTest;
using output::test::PassEngine;

// Draw-list rows (entries - 1) in order.
std::vector<std::int32_t> drawnRows(const PCOutputI& engine) {
  std::vector<std::int32_t> rows;
  for (const std::int32_t entry : engine.drawList()) rows.push_back(entry - 1);
  return rows;
}

// Adds the make helper to the engine fixture, so that a test can state a feature by class,
// geometry letter and priority alone.
class DrawListTest : public EngineTest {
 protected:
  // A feature of the class with the geometry kind and, when given, priority.
  std::int32_t make(int objectClass, char kind, std::optional<std::int32_t> priority) {
    // The letters are p for a point, l for a line, a for an area, e for a bare edge reference and
    // - for no geometry. Any other letter builds nothing and returns row 0.
    auto build = builder();
    const std::int32_t a = build.node(m_next, 0);
    const std::int32_t b = build.node(m_next + 5, 5);
    // Moving on by 10 keeps the shapes of successive features apart, as each is only 5 units wide.
    m_next += 10;
    std::int32_t row = 0;
    if (kind == 'p') {
      row = build.pointFeature(static_cast<std::uint16_t>(objectClass), a);
    } else {
      // m_next has already moved on, so m_next - 10 is the x of the first node. The first call
      // gives the triangle (0, 0), (5, 5), (0, 5), closed by the edge from c back to a.
      const std::int32_t c = build.node(m_next - 10, 5);
      const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, a)});
      if (kind == 'l') row = build.lineFeature(static_cast<std::uint16_t>(objectClass), ring);
      if (kind == 'a') row = build.areaFeature(static_cast<std::uint16_t>(objectClass), build.area({ring}));
      // The reference names edge 1 of the chart, not one of the edges just built; the key depends
      // on the kind of geometry, not on which edge it is.
      if (kind == 'e') row = build.feature(static_cast<std::uint16_t>(objectClass), chMakeRef(1, kChKindEdge));
      if (kind == '-') row = build.feature(static_cast<std::uint16_t>(objectClass), 0);
    }
    // Without a priority the attribute is left unset, which is a different case from priority 0.
    if (priority) build.setInt(row, output::kAttrPriority, *priority);
    return row;
  }
  // The x position where the next feature starts.
  std::int32_t m_next = 0;
};

// The key is (priority * 5 + geometry rank) * 10 + class digit. Ranks are 1 for areas, 2 for
// lines, 3 for edges and 4 for points. A symbol point of priority 2 gives (10 + 4) * 10 + 6 = 146.
// Priority weighs most, then geometry, and the class digit only separates features equal in both.
// With no priority, 107374182 replaces the product, which puts the feature behind those with
// ordinary priorities while the key still fits in 32 bits. A feature without geometry gets 0.
TEST_F(DrawListTest, PriorityKeysRankGeometryAndPaperChartClasses) {
  PCOutputI engine(m_chart);
  const struct {
    int objectClass;
    char kind;
    std::optional<std::int32_t> priority;
    std::int32_t key;
  } cases[] = {
      {output::kClassSymbol, 'p', 2, (10 + 4) * 10 + 6},
      {output::kClassSounding, 'p', 2, (10 + 4) * 10 + 9},
      {output::kClassImage, 'p', 2, (10 + 4) * 10 + 1},
      {output::kClassExternalObject, 'p', 2, (10 + 4) * 10 + 2},
      {output::kClassTextObject, 'l', 2, (10 + 2) * 10 + 8},
      {output::kClassLineObject, 'l', 2, (10 + 2) * 10 + 3},
      {output::kClassBearingLine, 'l', 2, (10 + 2) * 10 + 4},
      {output::kClassSector, 'l', 2, (10 + 2) * 10 + 5},
      {output::kClassParagraph, 'l', 2, (10 + 2) * 10 + 7},
      {output::kClassAreaObject, 'a', 2, (10 + 1) * 10 + 0},
      {output::kClassSounding, 'a', 2, (10 + 1) * 10 + 9},
      {output::kClassLineObject, 'e', 2, (10 + 3) * 10 + 3},
      {output::kClassLineObject, 'l', -3, (-15 + 2) * 10 + 3},
      {output::kClassSymbol, 'p', std::nullopt, (107374182 + 4) * 10 + 6},
      {output::kClassSymbol, '-', 2, 0},
  };
  // The features are added after the engine was constructed, so GetFeaturePriority has to read the
  // table as it stands at the call.
  for (const auto& c : cases) {
    const std::int32_t row = make(c.objectClass, c.kind, c.priority);
    EXPECT_EQ(engine.GetFeaturePriority(m_chart->featureTable, featureAt(row)), c.key)
        << c.objectClass << " " << c.kind;
  }
}

// On this chart the key is a geometry base plus the priority, with 10000 standing in when none is
// set. The bases are 100000 for areas, 200000 for lines and 300000 for points, while the top class
// gets 400000. A point of class 501 thus has 310000 at first and 300001 once its priority is 1, so
// a set priority moves it forward within its group. An edge reference gets 0 here, although it has
// a rank of its own on a paper chart.
TEST_F(EngineTest, RoadMapPrioritiesGoByGeometryAboveTheTopClass) {
  _chart_* roads = workChart(export_kit::kCityPlanId, "roads");
  ASSERT_NE(roads, nullptr);
  export_kit::ChartBuilder build(roads, cityPlan());
  const std::int32_t a = build.node(0, 0);
  const std::int32_t b = build.node(10, 0);
  const std::int32_t c = build.node(10, 10);
  const std::int32_t ring = build.line({build.edge(a, b), build.edge(b, c), build.edge(c, a)});
  const std::int32_t area = build.area({ring});
  // A new engine for each key rules out anything remembered from an earlier call, since attributes
  // change between the checks.
  const auto key = [&](std::int32_t row) {
    PCOutputI engine(roads);
    return engine.GetFeaturePriority(roads->featureTable, ch_FeatureAt(roads->featureTable, row));
  };
  const std::int32_t top = build.pointFeature(output::kRoadMapClassTop, a);
  EXPECT_EQ(key(top), 410000);
  build.setInt(top, output::kAttrPriority, 7);
  EXPECT_EQ(key(top), 400007);
  const std::int32_t point = build.pointFeature(501, b);
  EXPECT_EQ(key(point), 310000);
  build.setInt(point, output::kAttrPriority, 1);
  EXPECT_EQ(key(point), 300001);
  EXPECT_EQ(key(build.lineFeature(501, ring)), 210000);
  EXPECT_EQ(key(build.areaFeature(501, area)), 110000);
  EXPECT_EQ(key(build.feature(501, chMakeRef(1, kChKindEdge))), 0);
}

TEST_F(DrawListTest, DrawListOrdersByKeyLeavesOutHiddenAndUndrawnClassesAndMarksHollow) {
  const std::int32_t symbol = make(output::kClassSymbol, 'p', 5);
  const std::int32_t area = make(output::kClassAreaObject, 'a', 5);
  const std::int32_t line = make(output::kClassLineObject, 'l', 5);
  const std::int32_t unprioritised = make(output::kClassAreaObject, 'a', std::nullopt);
  const std::int32_t early = make(output::kClassSounding, 'p', -100);
  const std::int32_t image = make(output::kClassImage, 'p', 5);
  const std::int32_t undrawn = make(output::kClassFirstUndrawn, 'p', 1);
  const std::int32_t hollow = make(output::kClassTextObject, 'p', 5);
  const std::int32_t hidden = make(output::kClassSymbol, 'p', 5);
  const std::int32_t hiddenToo = make(output::kClassSymbol, 'p', 5);
  const std::int32_t shown = make(output::kClassSymbol, 'p', 6);
  auto build = builder();
  // The mark values act differently: 1 and 12 keep a feature out of the list, 2 keeps it in but
  // makes it hollow, and 3 has neither effect.
  build.setByte(hollow, output::kAttrHiddenMark, 2);
  build.setByte(hidden, output::kAttrHiddenMark, 1);
  build.setByte(hiddenToo, output::kAttrHiddenMark, 12);
  build.setByte(shown, output::kAttrHiddenMark, 3);
  // Row 0 is what make returns when it builds nothing, so this makes sure the undrawn class is
  // missing from the list because of its class.
  ASSERT_NE(undrawn, 0);

  PassEngine engine(m_chart);
  engine.PrepareDrawList(nullptr, 2000);
  EXPECT_EQ(drawnRows(engine), (std::vector<std::int32_t>{early, area, line, image, symbol, hollow, shown,
                                                          unprioritised}));
  EXPECT_TRUE(output::IsFeatureHollow(featureAt(hollow)));
  EXPECT_FALSE(output::IsFeatureHollow(featureAt(symbol)));
  EXPECT_FALSE(output::IsFeatureHollow(featureAt(shown)));
}

// An engine whose draw list a test may disturb, to see whether a prepare
// re-sorts it.
class ListEngine : public PCOutputI {
 public:
  using PCOutputI::PCOutputI;
  // Reversing the entries leaves the features and their keys alone, so only a new sort can bring
  // the old order back.
  void reverseDrawList() { std::reverse(m_drawList.begin(), m_drawList.end()); }
};

// PrepareDrawList compares the features and keys with those of the previous call and leaves the
// list alone when they match. The reversed order therefore survives the second call, even though
// its last argument differs.
TEST_F(DrawListTest, AnUnchangedFeatureSetKeepsItsOrder) {
  make(output::kClassSymbol, 'p', 1);
  make(output::kClassSymbol, 'p', 2);
  const std::int32_t third = make(output::kClassSymbol, 'p', 3);
  ListEngine engine(m_chart);
  engine.PrepareDrawList(nullptr, 2000);
  const std::vector<std::int32_t> sorted = drawnRows(engine);
  engine.reverseDrawList();
  engine.PrepareDrawList(nullptr, 2003);
  EXPECT_NE(drawnRows(engine), sorted) << "same features, same keys: the list is not rebuilt";
  // Priority 0 gives the key (0 + 4) * 10 + 6 = 46, below the 96 of the symbol with priority 1, so
  // this row has to move to the front.
  builder().setInt(third, output::kAttrPriority, 0);
  engine.PrepareDrawList(nullptr, 2004);
  EXPECT_EQ(drawnRows(engine).front(), third) << "a changed key re-sorts";
}

// The chart does hold a feature, but one of its own dictionary. Without a paper-chart dictionary
// none are collected, and PrepareDrawList has to cope with the empty result.
TEST_F(EngineTest, AChartWithoutPaperChartDictionaryHasAnEmptyDrawList) {
  _chart_* roads = workChart(export_kit::kCityPlanId, "no_paper");
  ASSERT_NE(roads, nullptr);
  export_kit::ChartBuilder build(roads, cityPlan());
  build.pointFeature(501, build.node(0, 0));
  PCOutputI engine(roads);
  std::vector<std::int32_t> rows;
  EXPECT_EQ(engine.CollectFeatures(&rows), 0);
  engine.PrepareDrawList(nullptr, 2000);
  EXPECT_TRUE(engine.drawList().empty());
}

// A paper-chart dictionary that also holds the chart-level class, added to
// the test chart as its last dictionary.
const char* const kLevelDictionary = R"(
int4 version 1650;
string title "levels";
idcode ListOfAllObjects { SYMBOL CHLEVL };
idcode ListOfAllAttributes { LEVBIT CHLVAL };
SYMBOL { uint2 dx90code 1651; string geo; idcode group_S { LEVBIT }; }
CHLEVL { uint2 dx90code 60870; string geo; idcode group_S { CHLVAL }; }
LEVBIT { uint2 dx90code 1703; byte type 6; }
CHLVAL { uint2 dx90code 61080; byte type 6; }
)";

// Gives the work chart the dictionary above, so that symbols can carry a level and a map
// descriptor can carry the level of the chart.
class LevelTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(kLevelDictionary, error);
    // A fatal failure in SetUp skips the test body, so the tests can rely on m_levels being open.
    ASSERT_NE(tree, nullptr) << error;
    std::snprintf(tree->title, sizeof tree->title, "%s", "levels");
    int code = 0;
    m_levels = Dict_OpenTree(tree, &code);
    ASSERT_NE(m_levels, nullptr) << code;
    ASSERT_GE(ch_AddChartDictionary(m_chart->featureTable, m_levels), 0);
  }
  void TearDown() override {
    // The chart was given this dictionary handle in SetUp, so the fixture takes down its own state
    // before the handle is closed.
    EngineTest::TearDown();
    Dict_Close(m_levels);
  }
  std::int32_t levelFeature(std::int32_t level) {
    // The builder gets m_levels because the level attributes are declared there.
    export_kit::ChartBuilder build(m_chart, m_levels);
    const std::int32_t row = build.pointFeature(output::kClassSymbol, build.node(0, 0));
    build.setInt(row, output::kAttrLevelBits, level);
    return row;
  }
  void chartLevel(std::int32_t level) {
    export_kit::ChartBuilder build(m_chart, m_levels);
    const std::int32_t row = build.pointFeature(city_plan::kClassMapDescriptor, build.node(1, 1));
    build.setInt(row, output::kAttrChartLevel, level);
  }
  // Opened in SetUp and closed in TearDown; the chart only has it added to its table.
  DictHandle* m_levels = nullptr;
};

// Two features share level 5, so there is one distinct level, and the lower chart level 3 goes in
// front of it. With the list {3, 5}, scale(5) is the boundary: it is the lower bound of level 5
// and the upper bound of level 3. The outer sides stay open, shown as -1. Level 4 is not in the
// list, so GetLevelBand returns 0 and gives no bounds.
TEST_F(LevelTest, ASingleLevelTakesALowerChartLevelInFront) {
  levelFeature(5);
  levelFeature(5);
  chartLevel(3);
  PCOutputI engine(m_chart);
  engine.PrepareDrawList(nullptr, 2000);
  EXPECT_EQ(engine.levels(), (std::vector<std::int32_t>{3, 5}));
  EXPECT_EQ(engine.drawList().size(), 2u) << "the chart-level feature is not drawn";
  const GraphDict_t* dict = graphLibrary();
  const std::int32_t scale5 = GraphDict_GetLevelScale(dict, 5);
  std::int32_t lower = -1, upper = -1;
  EXPECT_EQ(engine.GetLevelBand(dict, 5, &lower, &upper), scale5);
  EXPECT_EQ(lower, scale5);
  EXPECT_EQ(upper, -1);
  // Resetting both outputs keeps a bound from the previous call from passing as the result of the
  // next one.
  lower = upper = -1;
  EXPECT_EQ(engine.GetLevelBand(dict, 3, &lower, &upper), scale5);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, scale5);
  lower = upper = -1;
  EXPECT_EQ(engine.GetLevelBand(dict, 4, &lower, &upper), 0);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, -1);
}

// The duplicate 4 is dropped and the rest sorted. A level's band starts at its own scale and ends
// at the scale of the next higher level, so level 9 runs from scale(9) to scale(12). The lowest
// level has no lower bound and the highest no upper one.
TEST_F(LevelTest, BandsRunBetweenNeighbouringLevels) {
  for (const std::int32_t level : {12, 4, 9, 4}) levelFeature(level);
  chartLevel(1);  // not used with several levels
  PCOutputI engine(m_chart);
  engine.PrepareDrawList(nullptr, 2000);
  ASSERT_EQ(engine.levels(), (std::vector<std::int32_t>{4, 9, 12}));
  const GraphDict_t* dict = graphLibrary();
  const struct {
    int level;
    std::int32_t lower, upper;
  } cases[] = {
      {9, GraphDict_GetLevelScale(dict, 9), GraphDict_GetLevelScale(dict, 12)},
      {4, -1, GraphDict_GetLevelScale(dict, 9)},
      {12, GraphDict_GetLevelScale(dict, 12), -1},
  };
  for (const auto& c : cases) {
    std::int32_t lower = -1, upper = -1;
    engine.GetLevelBand(dict, c.level, &lower, &upper);
    EXPECT_EQ(lower, c.lower) << c.level;
    EXPECT_EQ(upper, c.upper) << c.level;
  }
}

TEST_F(LevelTest, MoreThanElevenLevelsAreAllKept) {
  // Levels are created from 14 down to 1, so a sorted result shows that the engine ordered them
  // itself.
  for (std::int32_t level = 1; level <= 14; ++level) levelFeature(15 - level);
  PCOutputI engine(m_chart);
  engine.PrepareDrawList(nullptr, 2000);
  ASSERT_EQ(engine.levels().size(), 14u);
  EXPECT_TRUE(std::is_sorted(engine.levels().begin(), engine.levels().end()));
}

}  // namespace
