// Router graph preparation: shared edges, orphaned No Passage lines,
// duplicate references, chains of equal roads, street names and the streets
// made for addresses.

#include "chart/model/detail/feature_rows.h"
#include "export/router/router_graph.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "chart/model/attr_list.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "export/addresses/address_streets.h"
#include "export/route_index/feature_attrs.h"
#include "export/route_index/router_codes.h"
#include "export/router/road_chains.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

// Builds small road charts by hand, runs the router's graph preparation steps on them and checks
// which roads survive, which edges they use and which way they run. RouterGraph opens a work chart
// before each test; road() and chain() write features, nodes and edges into it, and live(),
// edgesOf() and the element views read the same chart back after the call under test. All of them
// go through the shared router pointer, so SetUp has to come first. AddressStreets adds a second
// chart for the addresses, while their streets are looked up and made in the router. The decision
// table needs no chart at all.
class RouterGraph : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    router = workChart(export_kit::kPaperChartId, "router.dcf");
  }

  // Each call gives a new builder over the same chart, so what was built lives in the chart and
  // not in the builder. chain() relies on this and takes a new one for every node and edge.
  ChartBuilder build() { return ChartBuilder(router, paperChart()); }

  // A road over signed edges with direction, type and an optional name.
  std::int32_t road(const std::vector<std::int32_t>& edges, int direction = 1, int type = -1,
                    const std::u16string& name = {}) {
    ChartBuilder b = build();
    const std::int32_t row = b.lineFeature(1652, b.line(edges));
    // The direction is written for every road, so a test that passes nothing gets 1.
    b.setByte(row, 1651, static_cast<std::uint8_t>(direction));
    // The default of -1 leaves the type off altogether, while 0 is written as a real value; the
    // test of chains by type zero depends on that difference.
    if (type >= 0) b.setByte(row, 17508, static_cast<std::uint8_t>(type));
    // A named road gets 102 and the "#" in 148 together, an unnamed one neither.
    if (!name.empty()) {
      b.setWideText(row, 102, name);
      b.setText(row, 148, "#");
    }
    return row;
  }

  // Nodes on the x axis at 0, 1000, ... and the edges between them.
  std::vector<std::int32_t> chain(int edges, std::int32_t y = 0) {
    std::vector<std::int32_t> out;
    std::int32_t previous = build().node(0, y);
    for (int k = 1; k <= edges; ++k) {
      const std::int32_t next = build().node(1000 * k, y);
      out.push_back(build().edge(previous, next));
      // The end of one edge is the begin node of the next, so roads over neighbouring edges really
      // meet. chain(2, 4000) gives nodes at x 0, 1000 and 2000 on y 4000 and two edges that share
      // the middle one.
      previous = next;
    }
    return out;
  }

  // Tests keep row numbers from before a call and ask here afterwards whether the call freed them.
  bool live(std::int32_t row) { return !ch_IsRowFree(router->featureTable, row); }
  chart::model::FeatureRows rows() const { return chart::model::FeatureRows(router->featureTable); }
  chart::model::Elements elements() const { return chart::model::Elements(&router->topology); }
  std::vector<ChElementRef> refsOf(std::int32_t row) {
    const std::span<const ChElementRef> refs = elements().lines()[rows()[row].geometryIndex()].refs();
    // The references are copied out of the chart, so the result does not depend on the chart's own
    // storage staying as it is.
    return {refs.begin(), refs.end()};
  }
  std::vector<std::int32_t> edgesOf(std::int32_t row) {
    std::vector<std::int32_t> edges;
    // The sign carries the direction, as in the lists road() takes: a reversed reference to edge 7
    // becomes -7. Expected lists can thus be written in the same form as the input.
    for (const ChElementRef ref : refsOf(row)) edges.push_back((ref & kChRefReversed) ? -chRefIndex(ref) : chRefIndex(ref));
    return edges;
  }

  _chart_* router = nullptr;
};

// The size of an answer names the road that loses the shared edge, 2 for a and 3 for b. It is
// negative where the loser has no other edge, so that the whole road goes.
TEST(SharedEdgeOwner, TheDecisionTable) {
  // A null name means an unnamed road: the flag is false and the text empty, because a string must
  // not be built from a null pointer.
  auto road = [](std::int32_t row, bool major, const char* name, std::int32_t edges, bool inside) {
    return SharedEdgeRoad{row, major, name != nullptr, name ? name : "", edges, inside};
  };
  struct Case {
    const char* label;
    SharedEdgeRoad a, b;
    std::int32_t answer;
  } cases[] = {
      {"A major, B minor of one edge", road(1, true, nullptr, 2, false), road(2, false, nullptr, 1, false), -3},
      {"A major, B minor of two", road(1, true, nullptr, 2, false), road(2, false, nullptr, 2, false), 3},
      {"A minor, B major", road(1, false, nullptr, 1, false), road(2, true, nullptr, 3, false), -2},
      {"only A named", road(1, false, "x", 2, false), road(2, false, nullptr, 2, false), 3},
      {"only B named", road(1, false, nullptr, 2, false), road(2, false, "x", 2, false), 2},
      {"names differ, A of one edge", road(1, false, "x", 1, false), road(2, false, "y", 1, false), -3},
      {"names differ, B of one edge", road(1, false, "x", 3, false), road(2, false, "y", 1, false), 2},
      {"same names, A of one edge", road(1, false, "x", 1, false), road(2, false, "x", 3, false), -2},
      {"unnamed, B of one edge", road(1, false, nullptr, 2, false), road(2, false, nullptr, 1, false), -3},
      {"inside A only", road(1, false, "x", 3, true), road(2, false, "x", 3, false), 3},
      {"inside both, B shorter", road(1, false, "x", 4, true), road(2, false, "x", 3, true), 3},
      {"inside both, same length", road(1, false, "x", 3, true), road(2, false, "x", 3, true), 2},
      {"at the ends, B shorter", road(1, false, "x", 4, false), road(2, false, "x", 3, false), 3},
      {"inside B only", road(1, false, "x", 3, false), road(2, false, "x", 2, true), 2},
  };
  // The label tells which case failed, and the loop goes on to the remaining ones.
  for (const Case& c : cases) EXPECT_EQ(ChooseSharedEdgeOwner(c.a, c.b), c.answer) << c.label;
}

TEST_F(RouterGraph, SharedEdgesAndOrphanedNoPassages) {
  const std::vector<std::int32_t> e = chain(4);
  const std::int32_t major = road({e[0], e[1]}, 1, 3);
  // This road shares e[1] with the major road and has nothing else, so losing the edge leaves it
  // empty.
  const std::int32_t minor = road({e[1]}, 1, 14);
  const std::vector<std::int32_t> far = chain(3, 5000);
  const std::int32_t first = road({far[0], far[1], far[2]}, 1, 6, u"Lane");
  const std::int32_t second = road({far[0] + 0, far[1], far[2]}, 1, 6, u"Lane");
  // Direction 4 makes a No Passage line. No road runs over e[2] or e[3], so this one is orphaned;
  // the next lies on the two edges of the major road and stays.
  const std::int32_t orphan = road({e[2], e[3]}, 4);
  const std::int32_t kept = road({e[0], e[1]}, 4);
  EXPECT_EQ(CheckRouterGraph(m_job, router, true), 1);
  EXPECT_TRUE(live(major));
  EXPECT_FALSE(live(minor)) << "the minor road of one edge is deleted";
  EXPECT_FALSE(live(orphan));
  EXPECT_TRUE(live(kept));
  // Two equal roads of the same three edges: the first of each pair gives the
  // edge up until one road is left with all three.
  EXPECT_NE(live(first), live(second)) << "one of the two is left";
  EXPECT_TRUE(m_record.printed("* warning: router graph contained 1 orphaned 'No Passage's"));
  EXPECT_TRUE(m_record.printedPrefix("* warning: router graph contained "));
}

// The shared edge lies inside both roads, which have the same name and three edges each. That is
// the table's case "inside both, same length" with answer 2, so a gives way and keeps two edges
// that no longer touch.
TEST_F(RouterGraph, TheFirstOfTwoSameNamedRoadsGivesUpTheirMiddleEdge) {
  const std::vector<std::int32_t> top = chain(3), bottom = chain(2, 3000);
  // A: top edges 0, shared, 2; B: bottom 0, shared, bottom 1.
  const std::int32_t shared = top[1];
  const std::int32_t a = road({top[0], shared, top[2]}, 1, 6, u"Lane");
  const std::int32_t b = road({bottom[0], shared, bottom[1]}, 1, 6, u"Lane");
  EXPECT_EQ(CheckRouterGraph(m_job, router, false), 1);
  EXPECT_EQ(edgesOf(a), (std::vector<std::int32_t>{top[0], top[2]}));
  EXPECT_EQ(edgesOf(b), (std::vector<std::int32_t>{bottom[0], shared, bottom[1]}));
  EXPECT_TRUE(m_record.lines.empty()) << "no report asked for";
}

TEST_F(RouterGraph, DuplicateReferencesAndOneEdgeRoads) {
  const std::vector<std::int32_t> e = chain(3);
  const std::int32_t looped = road({e[0], e[1], e[0], e[2], e[1]}, 1, 5);
  RemoveDuplicateEdgeRefs(router);
  // The first reference to each edge stays in its place and later ones go, so five references
  // become three.
  EXPECT_EQ(edgesOf(looped), (std::vector<std::int32_t>{e[0], e[1], e[2]}));
  // Counted after the duplicates are gone: three edges make three roads, of which the old row
  // keeps the first and two are new.
  const std::int32_t before = ch_FeatureCount(router->featureTable);
  SplitRoadsToEdges(router);
  EXPECT_EQ(ch_FeatureCount(router->featureTable), before + 2);
  EXPECT_EQ(edgesOf(looped), std::vector<std::int32_t>{e[0]});
}

TEST_F(RouterGraph, ChainsOfEqualRoadsMergeAndOneWaysMeetingHeadOnStayApart) {
  const std::vector<std::int32_t> e = chain(2);
  road({e[0]}, 1, 5);
  road({e[1]}, 1, 5);
  const std::vector<std::int32_t> f = chain(2, 4000);
  road({f[0]}, 2, 7);
  // The minus sign draws this road from x 2000 back to 1000, so its permitted way ends at the
  // middle node just like that of the road before it.
  road({-f[1]}, 2, 7);  // both one-way, both ending at the middle node
  PrepareRoadGraph(m_job, router);
  EXPECT_EQ(ch_FeatureCount(router->featureTable), 3) << "a-b and b-c merged, the one-ways kept";
  // Type, direction and where each road starts and ends (the tidy may join
  // the merged road's edges into one).
  using Ends = std::tuple<std::int64_t, std::int64_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
  // A multiset compares the roads whatever rows they ended up in.
  std::multiset<Ends> ends;
  for (const std::int32_t row : rows().liveRows()) {
    const ChFeature* record = ch_FeatureAt(router->featureTable, row);
    // The ends are compared by position, not by node or edge index, since the preparation may
    // replace the edges between them.
    const LineEnds end = LineEndNodes(rows()[row].geometryIndex(), router->topology);
    const _xy_ start = elements().nodes()[end.start].position(), finish = elements().nodes()[end.end].position();
    ends.emplace(export_route::FeatureAttrIntOr(record, 17508, -1), export_route::FeatureAttrIntOr(record, 1651, -1),
                 start.x, start.y, finish.x, finish.y);
  }
  // The second one-way is turned round along its chain by type: reversed,
  // one way against its line.
  const std::multiset<Ends> expected = {
      {5, 1, 0, 0, 2000, 0}, {7, 2, 0, 4000, 1000, 4000}, {7, 3, 1000, 4000, 2000, 4000}};
  EXPECT_EQ(ends, expected);
}

TEST_F(RouterGraph, ARoadAgainstItsChainIsTurnedRound) {
  const std::vector<std::int32_t> e = chain(3);
  road({e[0]}, 1, 5);
  // Type 5 too, but drawn against the chain and one way: not merged (its
  // attributes differ), turned round in the ordering pass.
  const std::int32_t back = road({-e[1]}, 2, 5);
  road({e[2]}, 1, 5);
  PrepareRoadGraph(m_job, router);
  bool found = false;
  for (const std::int32_t row : rows().liveRows()) {
    // The two outer roads keep direction 1 and are passed over, which leaves the turned one.
    if (export_route::FeatureAttrIntOr(ch_FeatureAt(router->featureTable, row), 1651, 0) == 1) continue;
    EXPECT_EQ(edgesOf(row), std::vector<std::int32_t>{e[1]}) << "references reversed";
    // Turning the line swaps 2 for 3, so traffic still runs from x 2000 to x 1000 although the
    // line now runs the other way.
    EXPECT_EQ(export_route::FeatureAttrIntOr(ch_FeatureAt(router->featureTable, row), 1651, 0), 3);
    found = true;
  }
  // Without this the test would pass if no road with another direction were left to check.
  EXPECT_TRUE(found);
  (void)back;
}

TEST_F(RouterGraph, AChainByTypeZeroGoesOnByEqualAttributes) {
  const std::vector<std::int32_t> e = chain(3);
  const std::int32_t first = road({e[0]}, 1, 0);
  const std::int32_t second = road({e[1]}, 1, 0);
  ChartBuilder(router, paperChart()).setInt(second, 1653, 9);  // its attributes differ
  road({e[2]}, 1, 0);
  // There is one mark for each row, so all roads must exist before the marks are sized.
  RoadMarks marks(static_cast<std::size_t>(rows().rowCount()), 0);
  // The first road also touches the node where the walk begins; its mark keeps the walk from
  // taking it again.
  marks[static_cast<std::size_t>(first)] = 1;
  std::vector<std::int32_t> chainRows;
  const LineEnds ends = LineEndNodes(rows()[first].geometryIndex(), router->topology);
  EXPECT_EQ(FollowRoadChain(router, &marks, -1, 0, ends.end, &chainRows, true), 1)
      << "the second road is found by type 0, the third not by equal attributes";
  // The list holds row numbers raised by one, hence the + 1.
  EXPECT_EQ(chainRows, std::vector<std::int32_t>{second + 1});
}

class AddressStreets : public RouterGraph {
 protected:
  void SetUp() override {
    RouterGraph::SetUp();
    source = workChart(export_kit::kCityPlanId, "source.dcf");
  }
  // An empty street or town leaves its attribute off instead of storing an empty text, so a test
  // can make an address that has only a town.
  std::int32_t address(std::int32_t x, std::int32_t y, const std::string& street, const std::string& town = {}) {
    ChartBuilder b(source, cityPlan());
    const std::int32_t row = b.pointFeature(kAddressPointClass, b.node(x, y));
    b.setText(row, 60040, "12");
    if (!street.empty()) b.setText(row, 60030, street);
    if (!town.empty()) b.setText(row, 61063, town);
    return row;
  }
  _chart_* source = nullptr;
};

TEST_F(AddressStreets, NamesOfAddressesAndOfTheRouter) {
  const std::vector<std::int32_t> e = chain(5);
  const std::int32_t bridge = road({e[0]}, 1, 5, u"Bridge Street");
  const std::int32_t main = road({e[1]}, 1, 5, u"Main/A1 (Old)");
  // The leading ~[0x05] and the surrounding blanks must be dropped, or this road would add a third
  // name to the list.
  road({e[2]}, 1, 5, u"~[0x05]  Bridge Street ");
  road({e[3]}, 1, 5, u"BRIDGE STR\u00C9ET");  // the same street once its case and accent are folded
  road({e[4]}, 1, 5, u"Main (Old)");
  const std::vector<StreetEntry> list = BuildStreetNameList(1252, router->featureTable);
  // Five roads give two names: the second and fifth become "Main (Old)" with 10 characters, the
  // other three "Bridge Street" with 13.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, u"Main (Old)") << "shorter first, the road number dropped";
  EXPECT_EQ(list[0].row, main) << "of roads of one name, the first";
  EXPECT_EQ(list[1].name, u"Bridge Street");
  EXPECT_EQ(list[1].row, bridge) << "of names folding alike, the first road's";
  std::u16string name;
  // The town goes in brackets behind the street, which gives the same form as the router's own
  // names, so the two can be compared.
  const std::int32_t row = address(10, 10, "Main", "Old");
  ASSERT_TRUE(GetAddressStreetName(&name, 1252, ch_FeatureAt(source->featureTable, row)));
  EXPECT_EQ(name, u"Main (Old)");
  const std::int32_t townOnly = address(10, 10, "", "Vaduz");
  ASSERT_TRUE(GetAddressStreetName(&name, 1252, ch_FeatureAt(source->featureTable, townOnly)));
  EXPECT_EQ(name, u"(Vaduz)") << "only the alternative names, without their leading blank";
  EXPECT_EQ(CompareStreetEntries({0, u"MAIN"}, {0, u"m\u00E4in"}), 0);
  EXPECT_LT(CompareStreetEntries({0, u"Zoo"}, {0, u"Abbey"}), 0) << "shorter names first";
  // The search finds a listed street however its case and accents go, and
  // nothing for a name that is shorter, longer or differs by a letter.
  const struct {
    std::u16string sought;
    // Null means that nothing should be found. "Bridge Streak" is as long as "Bridge Street", so
    // its length alone cannot rule it out.
    const std::u16string* found;
  } searches[] = {{u"MAIN (OLD)", &list[0].name},     {u"bridge stre\u00E9t", &list[1].name},
                  {u"Main", nullptr},                 {u"Bridge Streets", nullptr},
                  {u"Bridge Streak", nullptr},        {u"", nullptr}};
  for (std::size_t k = 0; k < std::size(searches); ++k) {
    const StreetEntry* entry = FindStreetEntry(list, searches[k].sought);
    // Stops on a mismatch, so the expected pointer below is not null whenever an entry was found.
    ASSERT_EQ(entry != nullptr, searches[k].found != nullptr) << "search " << k;
    if (entry) {
      EXPECT_EQ(entry->name, *searches[k].found) << "search " << k;
    }
  }
}

// Streets made for addresses whose street the router lacks: one edge per
// group of nearby addresses, and no edge shorter than the router's point
// spacing (the quality check refuses closer points), whether the group is
// one address or two of one house.
TEST_F(AddressStreets, OrphanAddressesGetStreets) {
  const std::vector<std::int32_t> e = chain(1);
  road({e[0]}, 1, 5, u"Main (Old)");
  address(5000, 5000, "Main", "Old");   // has its street
  address(20000, 7000, "Lonely Road");  // a street of one point
  address(30000, 9000, "Twin Lane");
  address(30500, 9020, "Twin Lane");    // 5 m on, within 10 m: one group
  address(30000 + 5000000, 9000, "Twin Lane");  // kilometres away: a group of its own
  address(40000, 9000, "House Row");
  address(40001, 9000, "House Row");    // the same house
  const std::int32_t before = ch_FeatureCount(router->featureTable);
  EXPECT_EQ(AddAddressStreets(m_job, router, 1252, source), 0);
  // Seven addresses were made and one has its street. The other six bear three names, and each
  // name becomes one road however many groups it has.
  EXPECT_EQ(ch_FeatureCount(router->featureTable), before + 3);
  EXPECT_TRUE(m_record.printed("* warning: 6 addresses have no streets - e.g. House Row"));
  const GeodProjection& projection = *router->projection;
  // One millimetre on the chart is scale * 0.001 metres on the ground. With 100 units per
  // millimetre at a scale of 10000, that is 100 / 10, or 10 units per metre.
  const double unitsPerMetre = projection.unitsPerMm / (projection.scale * 0.001);
  // A short group's edge: horizontal through the point, at least the spacing long.
  const auto expectSpacedAround = [&](std::span<const _xy_> points, std::int32_t x, std::int32_t y) {
    // Guards the indexing below; a failure leaves only this lambda, and the caller goes on.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_LT(points[0].x, x);
    EXPECT_GT(points[1].x, x);
    EXPECT_EQ(points[0].y, y);
    EXPECT_EQ(points[1].y, y);
    // Both points have the same y, so the difference in x is the whole length of the edge.
    EXPECT_GE((points[1].x - points[0].x) / unitsPerMetre, export_route::kRouterPointSpacingMetres);
  };
  const std::vector<StreetEntry> list = BuildStreetNameList(1252, router->featureTable);
  // The road that was there before and the three new ones.
  ASSERT_EQ(list.size(), 4u);
  for (const StreetEntry& entry : list) {
    const std::vector<ChElementRef> refs = refsOf(entry.row);
    // The vertices of the street's k-th edge.
    const auto edge = [&](std::size_t k) { return elements().edges()[chRefIndex(refs[k])].vertices(); };
    if (entry.name == u"Twin Lane") {
      ASSERT_EQ(refs.size(), 2u) << "two groups, one edge each";
      ASSERT_EQ(edge(0).size(), 2u);
      // The two addresses are 5 m apart, more than the spacing, so the edge runs from one to the
      // other without being widened.
      EXPECT_EQ(std::make_pair(edge(0)[0].x, edge(0)[1].x), std::make_pair(30000, 30500));
      // 30000 + 5000000 is 5030000, the address that forms a group alone and so gets a widened
      // edge.
      expectSpacedAround(edge(1), 5030000, 9000);
    } else if (entry.name == u"Lonely Road") {
      ASSERT_EQ(refs.size(), 1u);
      expectSpacedAround(edge(0), 20000, 7000);
    } else if (entry.name == u"House Row") {
      ASSERT_EQ(refs.size(), 1u);
      // The two addresses lie one unit apart, so an edge drawn just between them would be far too
      // short; it has to reach beyond x 40000 on both sides.
      expectSpacedAround(edge(0), 40000, 9000);
    }
  }
}

}  // namespace
