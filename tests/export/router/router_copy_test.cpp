// The router chart copied from the working chart: which objects of which
// level it takes, the No Passage lines the options skip or that repeat,
// elements shared as in the source, and the street names with their
// road-number codes.

#include "export/router/router_copy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "appcore/export_options.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "export/route_index/feature_attrs.h"
#include "export/router/router_access.h"
#include "formats/registry/load_library.h"
#include "tests/export/route_index/router_chart_kit.h"

namespace {

using export_kit::ChartBuilder;

constexpr std::uint16_t kCopiedRoad = 60160, kCopiedTurnBan = 1666, kCopiedFerry = 60770;

class RouterCopyTest : public router_kit::RouterKit {
 protected:
  void SetUp() override {
    RouterKit::SetUp();
    source = workChart(export_kit::kCityPlanId, "source.dcf");
  }
  void TearDown() override {
    if (router) Load_CloseChart(router);
    RouterKit::TearDown();
  }

  ChartBuilder build() { return ChartBuilder(source, cityPlan()); }
  std::int32_t at(std::int32_t x, std::int32_t y) {
    const auto key = std::make_pair(x, y);
    if (!nodes.count(key)) nodes[key] = build().node(x, y);
    return nodes[key];
  }
  std::int32_t edgeBetween(std::pair<int, int> a, std::pair<int, int> b) {
    return build().edge(at(a.first, a.second), at(b.first, b.second));
  }
  std::int32_t object(std::uint16_t objectClass, const std::vector<std::int32_t>& edges, int level = 12) {
    ChartBuilder b = build();
    const std::int32_t row = b.lineFeature(objectClass, b.line(edges));
    b.setInt(row, 1703, level);
    return row;
  }
  std::int32_t namedRoad(const std::vector<std::int32_t>& edges, const char* name, int level = 12) {
    const std::int32_t row = object(kCopiedRoad, edges, level);
    build().setText(row, 60010, name);
    return row;
  }

  // Router objects by their direction (1651): 4 No Passage, else roads.
  std::map<std::int64_t, int> directions() {
    std::map<std::int64_t, int> count;
    for (ChFeature* r = ch_NextFeature(router->featureTable, nullptr); r; r = ch_NextFeature(router->featureTable, r))
      ++count[export_route::FeatureAttrIntOr(r, export_route::kRouterDirection, 0)];
    return count;
  }
  int copied(std::uint32_t options = 0) {
    if (router) Load_CloseChart(router);
    router = CopyRouterData(m_job, source, "InfRouter", 12, 1252, options);
    if (router == nullptr) return -1;
    int objects = 0;
    for (ChFeature* r = ch_NextFeature(router->featureTable, nullptr); r; r = ch_NextFeature(router->featureTable, r))
      ++objects;
    return objects;
  }

  _chart_* source = nullptr;
  _chart_* router = nullptr;
  std::map<std::pair<int, int>, std::int32_t> nodes;
};

TEST_F(RouterCopyTest, RoadsOfTheLevelWithANameOrClassAndTheirSharedNodes) {
  const std::int32_t ab = edgeBetween({0, 0}, {1000, 0}), bc = edgeBetween({1000, 0}, {2000, 0});
  namedRoad({ab}, "Main");
  const std::int32_t classed = object(kCopiedRoad, {bc});
  build().setInt(classed, 60407, 5);
  object(kCopiedRoad, {edgeBetween({0, 500}, {900, 500})});  // no name, no class number
  namedRoad({edgeBetween({0, 900}, {900, 900})}, "Upper", 13);
  object(kCopiedFerry, {edgeBetween({0, 2000}, {900, 2000})});
  EXPECT_EQ(copied(), 3);
  const chart::model::Elements elements(&router->topology);
  EXPECT_EQ(elements.edges().count() - 1, 3);
  // The two roads meet at one node, as in the source.
  std::int32_t liveNodes = 0;
  for ([[maybe_unused]] const std::int32_t n : elements.nodes().liveIndices()) ++liveNodes;
  EXPECT_EQ(liveNodes, 5);
  ChFeature* main = ch_NextFeature(router->featureTable, nullptr);
  EXPECT_EQ(ConvObjAttrWide(main, 102, 1252), std::optional<std::u16string>(u"Main"));
  EXPECT_STREQ(export_route::FeatureAttrText(main, 148), "#");
}

TEST_F(RouterCopyTest, NoPassageLinesTheOptionsSkipAndRepeatedOnes) {
  const std::int32_t ab = edgeBetween({0, 0}, {1000, 0}), bc = edgeBetween({1000, 0}, {2000, 0}),
                     cd = edgeBetween({2000, 0}, {3000, 0});
  // Roads with a class number have a direction: the turns stand on roads.
  for (const std::int32_t e : {ab, bc, cd}) build().setInt(namedRoad({e}, "Road"), 60407, 3);
  object(kCopiedTurnBan, {ab, bc});
  object(kCopiedTurnBan, {ab, bc});      // the same line again
  object(kCopiedTurnBan, {ab, bc, cd});  // more than two edges
  object(kCopiedTurnBan, {bc, bc});      // two references to one edge
  object(kCopiedTurnBan, {ab});          // one edge: no turn
  object(kCopiedTurnBan, {ab, -bc});     // the same edges, one the other way: another line
  object(kCopiedTurnBan, {bc, ab});      // the same edges in the other order: another line
  object(kCopiedTurnBan, {ab, -bc});     // a repeat of the one the other way
  struct Case {
    std::uint32_t options;
    int passages;
  } cases[] = {{0, 5},
               {export_options::kSkipLongNoPassage, 4},
               {export_options::kSkipNoPassageOnOneEdge, 4},
               {export_options::kSkipLongNoPassage | export_options::kSkipNoPassageOnOneEdge, 3}};
  for (const Case& c : cases) {
    ASSERT_EQ(copied(c.options), 3 + c.passages) << c.options;
    EXPECT_EQ(directions()[export_route::kDirectionNoPassage], c.passages) << c.options;
  }
}

TEST_F(RouterCopyTest, NoRoadsNoRouter) {
  object(kCopiedTurnBan, {edgeBetween({0, 0}, {1000, 0}), edgeBetween({1000, 0}, {2000, 0})});
  EXPECT_EQ(copied(), -1);
  EXPECT_TRUE(m_record.printed("* warning: no router data"));
}

TEST_F(RouterCopyTest, StreetNamesAndTheirRoadNumberCodes) {
  struct Case {
    const char* stored;
    std::uint32_t options;
    std::u16string expected;
  } cases[] = {
      {"~[0x05]A1 Main Street", export_options::kRoadGraph, u"Main Street/A1"},
      {"~[0x05]A1 Main Street", 0, u"A1 Main Street"},
      {"  ~[0x05]A1  ", export_options::kRoadGraph, u"/A1"},
      {"Main ~[0x02]E45 Street  ", 0, u"Main E45 Street"},
      {"Main ~[0x02] Street", 0, u"Main Street"},
      {"Main ~[0x02E45", 0, u"Main ~[0x02E45"},
      {"   Plain   ", 0, u"Plain"},
      // The source's brackets never read as the town the search takes from them.
      {"Circuit (trac\xe9 Formule E)", 0, u"Circuit [trac\u00e9 Formule E]"},
  };
  for (const Case& c : cases) {
    const std::int32_t row = namedRoad({edgeBetween({0, 0}, {1, 1})}, c.stored);
    EXPECT_EQ(RouterStreetName(ch_FeatureAt(source->featureTable, row), 1252, c.options), c.expected) << c.stored;
  }
  const std::int32_t both = namedRoad({edgeBetween({5, 5}, {6, 6})}, "Plain");
  build().setText(both, 60030, "Street");
  EXPECT_EQ(RouterStreetName(ch_FeatureAt(source->featureTable, both), 1252, 0), u"Street") << "60030 first";
  const std::int32_t inTown = namedRoad({edgeBetween({7, 7}, {8, 8})}, "Circuit (Formule E)");
  build().setText(inTown, 61063, "Monaco (Ville)");
  EXPECT_EQ(RouterStreetName(ch_FeatureAt(source->featureTable, inTown), 1252, 0), u"Circuit [Formule E] (Monaco [Ville])")
      << "only the town appended is in brackets";
}

// What a router chart holds, row by row: class, attributes (code, type and
// bytes in list order) and line references; then every edge's points.
std::vector<std::string> routerContents(_chart_* chart) {
  std::vector<std::string> contents;
  for (ChFeature* r = ch_NextFeature(chart->featureTable, nullptr); r; r = ch_NextFeature(chart->featureTable, r)) {
    std::string row = std::to_string(ch_FeatureRow(chart->featureTable, r)) + " class " +
                      std::to_string(ch_GetFeatureCode(r)) + ":";
    chart::model::AttrCursor cursor(ch_GetFeatureAttrList(r));
    while (cursor.next()) {
      row += " " + std::to_string(cursor.code()) + "/" + std::to_string(cursor.type()) + "=";
      for (std::uint32_t k = 0; k < cursor.length(); ++k) row += std::to_string(cursor.data()[k]) + ".";
    }
    if (const std::int32_t line = export_router::LineOf(chart, r)) {
      for (const ChElementRef ref : export_router::LineRefsOf(chart, line)) row += " ref " + std::to_string(ref);
    }
    contents.push_back(row);
  }
  const chart::model::EdgeTable edges = chart::model::Elements(&chart->topology).edges();
  for (std::int32_t e = 1; e < edges.count(); ++e) {
    std::string points = "edge " + std::to_string(e);
    for (const _xy_& point : edges[e].vertices()) points += " " + std::to_string(point.x) + "," + std::to_string(point.y);
    contents.push_back(points);
  }
  return contents;
}

TEST_F(RouterCopyTest, OneThreadAndFourCopyTheSameRouter) {
  // 9,000 objects in turn (more than one batch of reads): named roads with
  // routing attributes, unnamed ones and ones of another level (left out),
  // road-like lines, No Passage lines (every other one repeating the first,
  // which only the first copy keeps), service lines, roads with a class only.
  constexpr int kObjects = 9000;
  std::vector<std::int32_t> edges;
  for (int k = 0; k <= kObjects; ++k) edges.push_back(edgeBetween({k * 10, 0}, {k * 10 + 10, 0}));
  ChartBuilder b = build();
  for (int k = 1; k <= kObjects; ++k) {
    const std::int32_t own = edges[static_cast<std::size_t>(k)];
    switch (k % 7) {
      case 0: {
        const std::int32_t row = namedRoad({own}, ("Street " + std::to_string(k % 50)).c_str());
        b.setInt(row, 60407, k % 9);
        b.setByte(row, 1704, static_cast<std::uint8_t>(k % 3));
        b.setByte(row, 17508, static_cast<std::uint8_t>(k % 5));
        break;
      }
      case 1: object(kCopiedRoad, {own}); break;
      case 2: namedRoad({own}, "Elsewhere", 11); break;
      case 3: object(kCopiedFerry, {own}); break;
      case 4: {
        const std::vector<std::int32_t> refs = k % 14 == 4 ? std::vector<std::int32_t>{edges[4], edges[5]}
                                                           : std::vector<std::int32_t>{edges[k - 1], own};
        object(kCopiedTurnBan, refs);
        break;
      }
      case 5: {
        const std::int32_t row = object(1665, {own, edges[static_cast<std::size_t>(k - 1)]});
        b.setText(row, 60010, "Service");
        b.setInt(row, 133, k);
        break;
      }
      default: b.setInt(object(kCopiedRoad, {own}), 60407, 3); break;
    }
  }
  const auto copyOn = [&](unsigned threads, const char* path) {
    m_job.exportThreads = threads;
    _chart_* copy = CopyRouterData(m_job, source, path, 12, 1252, 0);
    EXPECT_NE(copy, nullptr) << threads;
    std::vector<std::string> contents = copy ? routerContents(copy) : std::vector<std::string>{};
    if (copy) Load_CloseChart(copy);
    return contents;
  };
  const std::vector<std::string> one = copyOn(1, "InfRouterOne"), four = copyOn(4, "InfRouterFour");
  EXPECT_GT(one.size(), 9000u);
  EXPECT_EQ(four, one);
}


}  // namespace
