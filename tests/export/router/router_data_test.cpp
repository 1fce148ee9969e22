// The router's attributes from the working chart's roads, No Passage lines
// and road-like lines, and the No Passage lines that lose their roads.

#include "export/router/router_data.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "appcore/export_options.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "export/layers/chart_reduction.h"
#include "export/route_index/feature_attrs.h"
#include "tests/export/route_index/router_chart_kit.h"

namespace {

using export_kit::ChartBuilder;
using router_kit::RoadAttrs;

// Pairs a city-plan source chart with a router chart and converts one source row at a time between
// them. The router chart is registered in the kit's list by routerChart, so the base TearDown
// closes it and this fixture must not close it again.
class RouterDataTest : public router_kit::RouterKit {
 protected:
  void SetUp() override {
    RouterKit::SetUp();
    source = workChart(export_kit::kCityPlanId, "source.dcf");
    router = routerChart();
  }

  ChartBuilder sourceBuilder() { return ChartBuilder(source, cityPlan()); }
  // A source line object of the class over a new edge, starting at x.
  std::int32_t sourceLine(std::uint16_t objectClass, std::int32_t x = 0) {
    ChartBuilder b = sourceBuilder();
    const std::int32_t from = b.node(x, 0), to = b.node(x + 100, 0);
    // starts and ends are indexed by the order of the sourceLine calls, not by feature row:
    // starts[1] belongs to the second line made in a test. Lines are 100 units long, so callers
    // step x by 1000 to keep them from touching.
    starts.push_back(from);
    ends.push_back(to);
    return b.lineFeature(objectClass, b.line({b.edge(from, to)}));
  }
  // The router object made from the source row.
  std::map<std::int16_t, std::int64_t> routerValues(std::int32_t sourceRow, std::uint32_t options) {
    // Each call adds a fresh router object, so the same source row can be converted again with
    // other options without values left over from the earlier run.
    ChFeature* made = ch_CreateFeature(1652, router->featureTable, ch_ChartDictionary(router->featureTable, 0));
    SetRouterAttributes(source, ch_FeatureAt(source->featureTable, sourceRow), router, made, 1252, options,
                        RoadEndNodes(source));
    std::map<std::int16_t, std::int64_t> values;
    // A code the object lacks gets no entry in the map. Comparing whole maps therefore also checks
    // that none of the other listed codes was set.
    for (const std::int16_t code : {1651, 1653, 1697, 17534, 17526, 133, 17508, 17510})
      if (std::int64_t value = 0; export_route::FeatureAttrInt(made, code, &value)) values[code] = value;
    rowOfLast = ch_FeatureRow(router->featureTable, made);
    lastMade = made;
    return values;
  }

  _chart_* source = nullptr;
  _chart_* router = nullptr;
  std::vector<std::int32_t> starts, ends;
  std::int32_t rowOfLast = -1;
  ChFeature* lastMade = nullptr;
};

TEST_F(RouterDataTest, TheAttributeTable) {
  ChartBuilder b = sourceBuilder();
  const std::int32_t full = sourceLine(60160);
  // Above the upper bound: 150 comes out as 120 in 1653, while the -5 of the second road comes out
  // as 0.
  b.setInt(full, 60407, 150);
  b.setByte(full, 1704, 1);
  b.setByte(full, 1697, 18);
  // This road has no 17534 of its own, so speed class 3 supplies 40. The second road has both, and
  // its stored 50 wins over its speed class 1.
  b.setByte(full, 61130, 3);
  b.setInt(full, 133, 5000);
  // Differs from the 5000 in 133 so that the result shows which was read: 5000 without options, 7
  // with kMultiLevel.
  b.setInt(full, 1706, 7);
  b.setByte(full, 17508, 4);
  b.setInt(full, 17510, 2);
  b.setText(full, 61190, "Vaduz");
  const std::int32_t against = sourceLine(60160, 1000);
  b.setInt(against, 60407, -5);
  b.setByte(against, 1704, 2);
  b.setByte(against, 1697, 21);
  b.setU16(against, 17534, 50);
  b.setByte(against, 61130, 1);
  const std::int32_t noClass = sourceLine(60160, 2000);
  b.setByte(noClass, 1704, 1);
  b.setByte(noClass, 61130, 9);
  b.setByte(noClass, 1697, 17);
  const std::int32_t passage = sourceLine(1666, 3000);
  const std::int32_t ferry = sourceLine(60770, 4000);
  // The expected 1653 of this line is 10, so the 3 stored here must not come through as it is.
  b.setInt(ferry, 60407, 3);
  // Road ends: at the start of the road "against", at both ends of "noClass".
  b.pointFeature(1668, starts[1]);
  // An end at the start node alone gives 17526 the value 1; ends at both nodes give 3.
  b.pointFeature(1668, starts[2]);
  b.pointFeature(1668, ends[2]);
  // The export frees the source's user lists before the router's copy.
  ReleaseUserLists(source);

  using Values = std::map<std::int16_t, std::int64_t>;
  struct Case {
    const char* label;
    std::int32_t row;
    std::uint32_t options;
    Values expected;
  } cases[] = {
      {"one way along, class clamped, speed of class 3, form 18 as 23", full, 0,
       {{1651, 2}, {1653, 120}, {1697, 23}, {17534, 40}, {133, 5000}, {17508, 4}, {17510, 2}}},
      {"several levels: 133 from 1706", full, export_options::kMultiLevel,
       {{1651, 2}, {1653, 120}, {1697, 23}, {17534, 40}, {133, 7}, {17508, 4}, {17510, 2}}},
      {"one way against, class 0, form 21 kept, its own speed, an end at its start", against, 0,
       {{1651, 3}, {1653, 0}, {1697, 21}, {17534, 50}, {17526, 1}}},
      {"no class number: no direction; speed class 9 gives none; ends at both ends", noClass, 0,
       {{1697, 22}, {17526, 3}}},
      {"No Passage", passage, 0, {{1651, 4}, {1653, -1}, {133, 1}}},
      {"road-like line", ferry, 0, {{1651, 1}, {1653, 10}, {1697, 7}, {133, 1}}},
  };
  for (const Case& c : cases) {
    Values values = routerValues(c.row, c.options);
    Values expected = c.expected;
    // -1 stands in the table for a value known only after the conversion: an object made in row 8
    // must hold 9. The count comes first because operator[] would add a 1653 entry to cases that
    // expect none.
    if (expected.count(1653) && expected[1653] == -1) expected[1653] = rowOfLast + 1;  // its own row + 1
    EXPECT_EQ(values, expected) << c.label;
  }
  // Converted again because lastMade still points at the object of the last case, the road-like
  // line.
  routerValues(full, 0);
  EXPECT_EQ(ConvObjAttrWide(lastMade, 17524, 1252), std::optional<std::u16string>(u"Vaduz")) << "61190 as wide text";
}

TEST_F(RouterDataTest, ManyCodesInOneWalkGiveWhatEachLookUpGives) {
  // A road with a code twice in its list (the first value counts), codes
  // asked twice or absent, and a road without attributes.
  ChartBuilder b = sourceBuilder();
  const std::int32_t road = sourceLine(60160);
  b.setInt(road, 60407, 150);
  b.setByte(road, 1704, 1);
  b.setText(road, 61190, "Vaduz");
  b.setInt(road, 17510, 2);
  ChFeature* record = ch_FeatureAt(source->featureTable, road);
  const std::uint8_t second[4] = {9, 0, 0, 0};
  // Appending leaves the 150 in place and puts a second 60407 entry behind it. Codes are signed
  // 16-bit, so 60407 is held as -5129 and needs the same cast when it is asked for.
  ASSERT_EQ(ch_EditSetAttr(record, static_cast<std::int16_t>(60407), second, ch_ChartDictionary(source->featureTable, 0),
                           source->featureTable, kChSetAppend),
            0);
  const std::int32_t bare = sourceLine(60160, 1000);
  const std::int16_t codes[] = {static_cast<std::int16_t>(60407), 1704, 17508, static_cast<std::int16_t>(61190),
                                17510, 1704, 133};
  // More codes than a reader holds in place, the asked ones last.
  std::vector<std::int16_t> many;
  // 40 absent codes come before the 7 real ones, 47 in all.
  for (std::int16_t absent = 3000; absent < 3040; ++absent) many.push_back(absent);
  many.insert(many.end(), std::begin(codes), std::end(codes));
  for (const std::span<const std::int16_t> asked : {std::span<const std::int16_t>(codes), std::span<const std::int16_t>(many)})
    for (const std::int32_t row : {road, bare}) {
      const ChFeature* feature = ch_FeatureAt(source->featureTable, row);
      const export_route::FeatureAttrValues values(feature, asked);
      for (const std::int16_t code : asked) {
        std::uint8_t type = 0, typeOne = 0;
        const std::uint8_t* data = values.data(code, &type);
        // Compares addresses, not values: both ways must point at the same entry in the feature's
        // list, which also settles which of the two 60407 entries is taken. For an absent code
        // both must be null, and the type is then not compared.
        EXPECT_EQ(data, export_route::FeatureAttrData(feature, code, &typeOne)) << row << " " << code << " of " << asked.size();
        if (data) {
          EXPECT_EQ(type, typeOne) << row << " " << code;
        }
      }
      EXPECT_EQ(values.data(1697, nullptr), nullptr) << "a code not asked";
    }
  EXPECT_EQ(export_route::FeatureAttrValues(nullptr, codes).data(1704, nullptr), nullptr);
  std::uint8_t type = 0;
  // Reads just the first byte of the stored integer, which is enough because 150 fits in one byte.
  EXPECT_EQ(*export_route::FeatureAttrValues(record, codes).data(static_cast<std::int16_t>(60407), &type), 150);
}

TEST_F(RouterDataTest, NoPassageLinesWithoutARoadOnEveryEdgeAreDeleted) {
  const std::int32_t a = node(router, 0, 0), b = node(router, 1000, 0), c = node(router, 2000, 0),
                     d = node(router, 3000, 0);
  const std::int32_t ab = edge(router, a, b), bc = edge(router, b, c), cd = edge(router, c, d);
  road(router, {ab}, RoadAttrs().type(3));
  road(router, {bc}, RoadAttrs().type(3));
  // Direction 4 makes this line a No Passage line, so it does not cover cd, not even for itself,
  // and is deleted too.
  road(router, {cd}, RoadAttrs().dir(4).type(3));  // a No Passage line is no road
  const std::int32_t kept = noPassage(router, ab, bc);
  // bc has a road but cd has none, and one uncovered edge is enough to lose the line.
  const std::int32_t lost = noPassage(router, bc, cd);
  EXPECT_EQ(DeleteUncoveredPassages(router), 2) << "the one on bc-cd and the one-edge line on cd";
  EXPECT_FALSE(ch_IsRowFree(router->featureTable, kept));
  EXPECT_TRUE(ch_IsRowFree(router->featureTable, lost));
  // A second run finds nothing: No Passage lines cover no edge, so deleting some cannot uncover
  // others.
  EXPECT_EQ(DeleteUncoveredPassages(router), 0);
}

}  // namespace
