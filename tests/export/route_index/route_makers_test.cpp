// The export's route-index makers over router charts: what each builder is
// told about edges, turns and yard words, and the messages they print.

#include "export/route_index/route_makers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "chart/model/element_view.h"
#include "export/route_index/road_lookup.h"
#include "tests/export/route_index/router_chart_kit.h"

namespace {

using export_route::kDirectionAgainst;
using export_route::kDirectionAlong;
using router_kit::RoadAttrs;

constexpr double kDegree = std::numbers::pi / 180;

// Gives the tests a small crossing with known edge directions and a turn query that checks itself.
class RouteMakers : public router_kit::RouterKit {
 protected:
  // A cross of four roads at node C(0, 0): west W(-1000, 0), east E(1000, 0),
  // north N(0, 1000), south S(0, -1000); edges 1 W->C, 2 C->E, 3 C->N, 4 S->C.
  void cross(_chart_* chart) {
    c = node(chart, 0, 0);
    w = node(chart, -1000, 0);
    e = node(chart, 1000, 0);
    n = node(chart, 0, 1000);
    s = node(chart, 0, -1000);
    // West and south are drawn into C, east and north out of it. Leaving C by the south road
    // therefore means travelling against its edge, and such a turn is reported as -south.
    west = edge(chart, w, c);
    east = edge(chart, c, e);
    north = edge(chart, c, n);
    south = edge(chart, s, c);
  }

  // A positive edge arrives at the edge's end node and a negative one at its start node; the items
  // are the ways on from there.
  std::vector<jRgNdxTurnItem> turnsOf(RgNdxDataXiMaker& maker, std::int32_t signedEdge) {
    std::vector<jRgNdxTurnItem> items;
    const std::uint32_t count = maker.turns(signedEdge, &items);
    EXPECT_EQ(count, items.size());
    // The count alone (the index's first pass) agrees with the items.
    std::vector<jRgNdxTurnItem> scratch;
    // The two passes must agree for each edge, or space counted in the first would not fit the
    // items of the second.
    EXPECT_EQ(maker.turnCount(signedEdge, &scratch), count) << signedEdge;
    return items;
  }

  std::int32_t c = 0, w = 0, e = 0, n = 0, s = 0;
  std::int32_t west = 0, east = 0, north = 0, south = 0;
};

TEST_F(RouteMakers, AnEdgeWithoutRoadIsClosedEmptyAndFlagged) {
  _chart_* chart = routerChart();
  cross(chart);
  road(chart, {west, east}, RoadAttrs().cls(5));
  // An empty edge table makes the makers search the chart's features for the road of an edge.
  RgNdxCacheMakerBase cache(chart, {});
  RgNdxDataXiMaker turns(chart, {});
  // Four edges and the unused slot 0, since edges are numbered from 1.
  ASSERT_EQ(cache.edgeCount(), 5u);
  // Filled with 9 so that the zeros below prove that the record was written.
  std::uint8_t record[3] = {9, 9, 9};
  cache.directionRecord(north, record);
  EXPECT_EQ(std::vector<std::uint8_t>(record, record + 3), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(cache.attributeWord(north), 0u);
  EXPECT_EQ(cache.accessByte(north), 0);
  EXPECT_FALSE(cache.edgeTest(north)) << "its bit in the cache's bit array is set";
  EXPECT_EQ(turns.edgeLength(north), 0u);
  EXPECT_TRUE(turns.closed(north));
  EXPECT_TRUE(turns.closed(-north));
  // The road's edges are open both ways with class 5 in bits 1-7.
  cache.directionRecord(west, record);
  // 11 is 5 << 1 | 1, the class above the open bit. The first byte stands for travel along the
  // edge and the second for travel against it.
  EXPECT_EQ(std::vector<std::uint8_t>(record, record + 3), (std::vector<std::uint8_t>{11, 11, 0}));
  EXPECT_TRUE(cache.edgeTest(west));
  EXPECT_FALSE(turns.closed(-east));
}

TEST_F(RouteMakers, OneWaysCloseTheDirectionAgainstThem) {
  _chart_* chart = routerChart();
  cross(chart);
  // Drawn against its edge (edge reversed in the line), one way along the line.
  const std::int32_t drawnBack = road(chart, {-east}, RoadAttrs().dir(kDirectionAlong).cls(3));
  // Drawn along its edge but open only against the line, so it ends up closed the same way as the
  // east road by the other route.
  road(chart, {north}, RoadAttrs().dir(kDirectionAgainst).cls(2));
  RgNdxCacheMakerBase cache(chart, {});
  RgNdxDataXiMaker turns(chart, {});
  std::uint8_t record[3];
  cache.directionRecord(east, record);
  EXPECT_EQ(record[0] & 1, 0) << "no travel along the edge";
  EXPECT_EQ(record[1] & 1, 1);
  // The class stays in the byte even where the direction is closed.
  EXPECT_EQ(record[0] >> 1, 3);
  // The line runs from E to C while the edge runs from C to E, so one way along the line is one
  // way against the edge.
  EXPECT_TRUE(turns.closed(east));
  EXPECT_FALSE(turns.closed(-east));
  EXPECT_FALSE(cache.edgeTest(east)) << "the edge runs against its road";
  // The low bits hold the row plus one, which leaves 0 free to mean that the edge has no road, as
  // the test above expects for its north edge.
  EXPECT_EQ(cache.attributeWord(east) & kNdxCacheObjectBits, static_cast<std::uint32_t>(drawnBack + 1));
  cache.directionRecord(north, record);
  EXPECT_EQ(record[0] & 1, 0);
  EXPECT_EQ(record[1] & 1, 1);
  EXPECT_TRUE(turns.closed(north));
  EXPECT_TRUE(cache.edgeTest(north)) << "direction 3 still runs along its line";
}

TEST_F(RouteMakers, TheEdgeTableAnswersBeforeTheFeatures) {
  _chart_* chart = routerChart();
  cross(chart);
  // This road covers the west edge alone, so anything the makers say about a road on the east or
  // north edge can only come from the table.
  const std::int32_t row = road(chart, {west}, RoadAttrs().cls(4).form(3).type(9));
  // Edge 2 is claimed by row `row` with direction 2, running against its line;
  // edge 3 has direction 3 and runs along.
  std::vector<std::uint32_t> table(5, 0);
  // An entry holds the feature row in its low bits and the direction from bit 24; 0x10000000 says
  // that the edge runs against its line.
  table[east] = static_cast<std::uint32_t>(row) | 2u << 24 | 0x10000000u;
  table[north] = static_cast<std::uint32_t>(row) | 3u << 24;
  RgNdxCacheMakerBase cache(chart, table);
  RgNdxDataXiMaker turns(chart, table);
  EXPECT_TRUE(turns.closed(east)) << "direction 2 against the line travels against the edge";
  EXPECT_FALSE(turns.closed(-east));
  // Direction 3 is travel against the line, and with the edge running along the line that closes
  // the edge's own direction.
  EXPECT_TRUE(turns.closed(north));
  EXPECT_FALSE(cache.edgeTest(east));
  EXPECT_TRUE(cache.edgeTest(north));
  // The expected word: row plus one at the bottom, way form 3 from bit 19 and road type 9 from bit
  // 24.
  const std::uint32_t word = static_cast<std::uint32_t>(row + 1) | 3u << 19 | 9u << 24;
  EXPECT_EQ(cache.attributeWord(east), word);
  EXPECT_EQ(cache.attributeWord(west), word) << "entry 0: the features are searched";
  EXPECT_EQ(turns.edgeLength(east), 1000u);
  // Its entry is 0, so the features are searched as for the west edge, but here none covers it and
  // the length stays 0.
  EXPECT_EQ(turns.edgeLength(south), 0u) << "no entry, no road";
}

TEST_F(RouteMakers, RecordBytesAndClassMasksFollowTheRoadAttributes) {
  struct Case {
    const char* name;
    RoadAttrs attrs;
    // The third byte of the direction record: restriction 1 gives 0x20, restriction 2 gives 0x10
    // and road mark 1 gives 0x40.
    std::uint8_t flags;
    // The access byte, fed by the road type and the other restrictions together: type 6 alone
    // gives 0x07 and with restriction 11 it gives 0x0F. Restriction 1 shows in the flags and
    // leaves this mask alone.
    std::uint8_t mask;
  } cases[] = {
      {"plain", RoadAttrs().type(3), 0, 0},
      {"type 6", RoadAttrs().type(6), 0, 0x07},
      {"type 7", RoadAttrs().type(7), 0, 0x07},
      {"type 14", RoadAttrs().type(14), 0, 0x07},
      {"type 15", RoadAttrs().type(15), 0, 0x1F},
      {"no transit", RoadAttrs().restrict({1}), 0x20, 0},
      {"toll", RoadAttrs().restrict({2}), 0x10, 0},
      {"bad road", RoadAttrs().mark({3, 1}), 0x40, 0},
      {"restrictions 3 and 9", RoadAttrs().restrict({3, 9}), 0, 0x05},
      {"restrictions 4", RoadAttrs().restrict({4}), 0, 0x1F},
      {"restrictions 5, 10", RoadAttrs().restrict({5, 10}), 0, 0x0F},
      {"restrictions 6, 11, 12", RoadAttrs().restrict({6, 11, 12}), 0, 0x1F},
      {"type 6 and restriction 11 and 1", RoadAttrs().type(6).restrict({11, 1}), 0x20, 0x0F},
      {"restriction 7 is no kind", RoadAttrs().restrict({7}), 0, 0},
  };
  for (const Case& test : cases) {
    // A fresh chart for each case, so the west edge has one road and no attributes left from the
    // case before.
    _chart_* chart = routerChart(47, 47, test.name);
    cross(chart);
    RoadAttrs attrs = test.attrs;
    // 200 & 0x7F is 72, so the first record byte is expected to be 72 << 1 | 1 = 145.
    attrs.classNumber = 200;  // only the low 7 bits are kept
    road(chart, {west}, attrs);
    RgNdxCacheMakerBase cache(chart, {});
    std::uint8_t record[3];
    cache.directionRecord(west, record);
    EXPECT_EQ(record[0], (200 & 0x7F) << 1 | 1) << test.name;
    EXPECT_EQ(record[2], test.flags) << test.name;
    EXPECT_EQ(cache.accessByte(west), test.mask) << test.name;
  }
}

// The cache maker finds each road's facts once: edges of one road answer
// alike, whichever edge of which road is asked first.
TEST_F(RouteMakers, EdgesOfOneRoadAnswerAlikeAndOtherRoadsKeepTheirOwn) {
  _chart_* chart = routerChart();
  cross(chart);
  road(chart, {west, east}, RoadAttrs().type(15).restrict({1}));
  road(chart, {north}, RoadAttrs().type(6).restrict({11}));
  RgNdxCacheMakerBase cache(chart, {});
  const struct {
    std::int32_t edge;
    std::uint8_t flags, mask;
    std::uint32_t roadType;
  } asked[] = {{west, 0x20, 0x1F, 15}, {north, 0, 0x0F, 6}, {east, 0x20, 0x1F, 15}, {north, 0, 0x0F, 6}};
  // The north road is asked between the two edges of the other road, so an answer kept from the
  // previous question and given for the wrong road would show up.
  for (const auto& a : asked) {
    std::uint8_t record[3] = {};
    cache.directionRecord(static_cast<std::uint32_t>(a.edge), record);
    EXPECT_EQ(record[2], a.flags) << a.edge;
    EXPECT_EQ(cache.accessByte(static_cast<std::uint32_t>(a.edge)), a.mask) << a.edge;
    EXPECT_EQ(cache.attributeWord(static_cast<std::uint32_t>(a.edge)) >> 24, a.roadType) << a.edge;
  }
  // The word includes the row, so equal words mean that both edges lead to the same road and not
  // merely to similar ones.
  EXPECT_EQ(cache.attributeWord(west), cache.attributeWord(east));
}

TEST_F(RouteMakers, TurnTypesComeFromTheAngleAtTheNode) {
  struct AngleCase {
    double degrees;
    // 0 is straight on, 1 left and 2 right. Positive angles turn left; 20 degrees itself still
    // counts as straight, and a full turn back counts as left.
    int type;
  } angles[] = {{0, 0}, {20, 0}, {-20, 0}, {20.1, 1}, {-20.1, 2}, {90, 1}, {-90, 2}, {179, 1}, {180, 1}};
  for (const AngleCase& a : angles) EXPECT_EQ(export_route::TurnTypeOfAngle(a.degrees * kDegree), a.type) << a.degrees;
  EXPECT_DOUBLE_EQ(export_route::TurnAngle(_xy_{0, 0}, _xy_{10, 0}, _xy_{0, 0}), std::numbers::pi) << "a U-turn";

  _chart_* chart = routerChart();
  cross(chart);
  for (const std::int32_t e : {west, east, north, south}) road(chart, {e});
  RgNdxDataXiMaker turns(chart, {});
  // Arriving from the west at C: east straight on, north to the left, south
  // to the right; in the node's list order.
  const auto items = turnsOf(turns, west);
  // Four roads meet at C but three items come back: the way back into the road just left is not
  // listed.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].target, east);
  EXPECT_EQ(items[0].type, 0);
  EXPECT_EQ(items[1].target, north);
  EXPECT_EQ(items[1].type, 1);
  EXPECT_EQ(items[2].target, -south);
  EXPECT_EQ(items[2].type, 2);
  // Arriving at W, the far end of the west road, there is nothing to turn to.
  EXPECT_TRUE(turnsOf(turns, -west).empty());
}

TEST_F(RouteMakers, TurnsBetweenStraightWayFormsAreStraightAndNoPassageForbidsOne) {
  _chart_* chart = routerChart();
  cross(chart);
  // West and north share way form 1, while the east road has none and the south road has form 2,
  // so one pair of the crossing meets the rule.
  road(chart, {west}, RoadAttrs().form(1));
  road(chart, {east});
  road(chart, {north}, RoadAttrs().form(1));
  road(chart, {south}, RoadAttrs().form(2));
  noPassage(chart, west, -south);   // from W into the south road
  noPassage(chart, -east, north);   // from E to N: the other direction
  RgNdxDataXiMaker turns(chart, {});
  const auto items = turnsOf(turns, west);
  ASSERT_EQ(items.size(), 3u);
  // The angle alone would make this a left turn, type 1, as in the test before.
  EXPECT_EQ(items[1].target, north);
  EXPECT_EQ(items[1].type, 0) << "both roads have way form 1";
  EXPECT_EQ(items[1].flag, 0);
  // Way forms 1 and 2 differ, so the angle still decides and the turn stays a right one.
  EXPECT_EQ(items[2].type, 2);
  // The flag marks a forbidden turn. The turn is still listed with its type, so the number of
  // items does not change.
  EXPECT_EQ(items[2].flag, 1);
  EXPECT_EQ(items[0].flag, 0);
  const auto fromEast = turnsOf(turns, -east);
  // Arriving from E the list holds west, north and south. The ban from the west into the south
  // road is not tied to this approach, only the one onto the north road is.
  ASSERT_EQ(fromEast.size(), 3u);
  EXPECT_EQ(fromEast[1].target, north);
  EXPECT_EQ(fromEast[1].flag, 1);
  EXPECT_EQ(turnsOf(turns, east).size(), 0u) << "nothing leaves E";
}

TEST_F(RouteMakers, ALoopIsListedInBothDirections) {
  _chart_* chart = routerChart();
  const std::int32_t a = node(chart, 0, 0), b = node(chart, 1000, 0);
  const std::int32_t in = edge(chart, a, b);
  // Starts and ends at the same node. The two inner points give its ends different directions,
  // which is what tells the two ways round apart.
  const std::int32_t loop = edge(chart, b, b, {_xy_{2000, 500}, _xy_{2000, -500}});
  road(chart, {in});
  road(chart, {loop});
  RgNdxDataXiMaker turns(chart, {});
  const auto items = turnsOf(turns, in);
  // One edge, two turns: it can be entered from either of its ends.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].target, loop);
  EXPECT_EQ(items[1].target, -loop);
  // From (1000, 0) towards (2000, 500) is about 26.6 degrees to the left, beyond the 20 degrees
  // that count as straight; the other end mirrors it.
  EXPECT_EQ(items[0].type, 1) << "leaving towards (2000, 500)";
  EXPECT_EQ(items[1].type, 2) << "leaving towards (2000, -500)";
}

// The short-edge length is 0.1 degree of latitude at the chart's centre in
// chart units x 5 / 1852, computed here from the ellipsoidal Mercator.
double shortEdgeAt(double latDeg, double mainDeg) {
  // The WGS 84 ellipsoid; e2 is the squared eccentricity that follows from its flattening.
  const double a = 6378137, f = 1 / 298.257223563, e2 = f * (2 - f), ecc = std::sqrt(e2);
  const double phi0 = mainDeg * kDegree;
  // The radius of the parallel at the main latitude, in chart units: 1000 units per millimetre
  // times 1000 millimetres per metre, divided by the scale 10000, makes 100 units per metre on the
  // ground.
  const double unitsPerRadian = 1000 * 1000 * a * std::cos(phi0) / (10000 * std::sqrt(1 - e2 * std::sin(phi0) * std::sin(phi0)));
  // The ellipsoidal Mercator ordinate for a sphere of radius 1; a difference of two values times
  // unitsPerRadian is a distance on the chart.
  auto psi = [&](double phi) {
    const double es = ecc * std::sin(phi);
    return std::log(std::tan(std::numbers::pi / 4 + phi / 2) * std::pow((1 - es) / (1 + es), ecc / 2));
  };
  const double phi = latDeg * kDegree;
  // Rounded to the nearest whole unit. At 47 degrees the result is about 3000 units, or 30 m on
  // the ground.
  return std::floor(unitsPerRadian * (psi(phi + 0.1 * kDegree) - psi(phi)) * 5 / 1852 + 0.5);
}

TEST_F(RouteMakers, TheShortEdgeLengthIsATenthOfADegreeAtTheCentre) {
  // The main latitude stays at 47 and only the centre moves, so the threshold has to grow towards
  // the pole as Mercator stretches.
  for (const double lat : {0.0, 30.0, 47.0, 60.0, 75.0}) {
    _chart_* chart = routerChart(lat, 47.0, ("lat" + std::to_string(int(lat))).c_str());
    cross(chart);
    road(chart, {west});
    RgNdxCacheMakerBase cache(chart, {});
    const double expected = shortEdgeAt(lat, 47.0);
    // One unit of leeway, as two ways of calculating can round to neighbouring whole numbers.
    EXPECT_NEAR(cache.lengthThreshold(), expected, 1) << lat;
    // Metres on the ground for one unit at the main latitude, 0.01, whatever the latitude of the
    // centre.
    EXPECT_DOUBLE_EQ(cache.unitScale(), 10000.0 / (1000 * 1000)) << lat;
  }
}

TEST_F(RouteMakers, LengthsFollowTheMercatorScaleAndArePlainOtherwise) {
  // At the main latitude a unit is a unit; 5 degrees further north the same
  // edge measures cos(52) / cos(47) of it.
  for (const double lat : {47.0, 52.0, 30.0}) {
    _chart_* chart = routerChart(lat, 47.0, ("len" + std::to_string(int(lat))).c_str());
    cross(chart);
    // The new nodes lie at y = 100, off the nodes of the cross, so this edge stays separate from
    // it.
    const std::int32_t long1 = edge(chart, node(chart, 0, 100), node(chart, 100000, 100));
    road(chart, {long1});
    RgNdxDataXiMaker turns(chart, {});
    // About 90,273 at 52 degrees and 126,984 at 30. The quotient of plain cosines is required: an
    // ellipsoidal one would differ by some 3 parts in 10,000 at 52 degrees, far more than the
    // tolerance below.
    const double expected = 100000 * std::cos(lat * kDegree) / std::cos(47 * kDegree);
    EXPECT_NEAR(turns.edgeLength(long1), expected, expected * 2e-6 + 1) << lat;
  }
  _chart_* plain = plainRouterChart();
  cross(plain);
  // Goes up 4000 units and then across 3000. The straight line between its nodes would be 5000, so
  // the sum shows that the inner point is followed.
  const std::int32_t bent = edge(plain, node(plain, 0, 100), node(plain, 3000, 4100), {_xy_{0, 4100}});
  road(plain, {bent});
  RgNdxDataXiMaker turns(plain, {});
  EXPECT_EQ(turns.edgeLength(bent), 4000u + 3000u);
}

TEST_F(RouteMakers, TheAlarmPrintsErrorsAndWarningsAsExportLines) {
  KwAlarmInst alarm(m_job);
  // The second argument is the warning flag, and it alone selects the prefix: false gives the
  // three stars, true the word warning.
  alarm.report("too many edges 0", false);
  alarm.report("too many turns (16 > 15) for edge #3 (direct)", true);
  EXPECT_EQ(printed(), (std::vector<std::string>{"*** too many edges 0",
                                                "* warning: too many turns (16 > 15) for edge #3 (direct)"}));
}

// ---- Yard graph --------------------------------------------------------------------------

class YardMakers : public RouteMakers {
 protected:
  // The main router: a road M1 from (0, 0) to (2000, 0) through (500, 0), and
  // M2, M3 leaving its end node (2000, 0).
  void mainRouter() {
    // M1 and M2 meet at (2000, 0) with M1 ending and M2 starting there, while M3 is drawn into it.
    // Both ends of an edge thus occur at one junction.
    main = routerChart(47, 47, "main.dcf");
    const std::int32_t a = node(main, 0, 0), b = node(main, 2000, 0), c2 = node(main, 2000, 1000),
                       d = node(main, 3000, 0);
    // The vertex (500, 0) lies a quarter of the way along and gives a yard road a point to join at
    // without a node.
    m1 = edge(main, a, b, {_xy_{500, 0}});
    m2 = edge(main, b, c2);
    m3 = edge(main, d, b);
    for (const std::int32_t m : {m1, m2, m3}) road(main, {m});
  }

  _chart_* main = nullptr;
  std::int32_t m1 = 0, m2 = 0, m3 = 0;
};

TEST_F(YardMakers, JunctionsNameTheMainRouterAtANodeOrAlongAnEdge) {
  mainRouter();
  _chart_* sub = routerChart(47, 47, "sub.dcf");
  // Yard road 1 from (500, -800) to (500, 0), a vertex inside M1; yard road 2
  // from (2000, -800) to (2000, 0), the node of M1, M2 and M3; yard road 3
  // without junction; road 4 from (2000, 0) away, marked only reversed.
  const std::int32_t y1 = node(sub, 500, -800), j1 = node(sub, 500, 0), y2 = node(sub, 2000, -800),
                     j2 = node(sub, 2000, 0), y3 = node(sub, 1200, -800);
  // Created in order in an empty chart, so they are edges 1 to 4; the expected entries below count
  // on that.
  const std::int32_t e1 = edge(sub, y1, j1), e2 = edge(sub, y2, j2), e3 = edge(sub, y1, y3), e4 = edge(sub, j2, y3);
  road(sub, {e1}, RoadAttrs().cls(7).junctionMark(20111101));
  // The last digit is a set of bits: 3 would mark both directions, 1 the forward and 2 the
  // reversed one.
  road(sub, {e2}, RoadAttrs().cls(3).junctionMark(20111103));
  road(sub, {e3}, RoadAttrs().cls(7));
  road(sub, {e4}, RoadAttrs().cls(3).junctionMark(20111102));
  RgYardGraphMakerTraits traits(m_job, sub, &main->topology);
  // The distinct classes in rising order. A word stores the position in this list and not the
  // class itself.
  EXPECT_EQ(traits.classValues(), (std::vector<std::uint8_t>{3, 7}));
  std::uint32_t entries[kYardEntriesPerWord] = {};

  // Travelling e1 forwards ends at (500, 0), the vertex inside M1.
  const std::uint32_t alongEdge = traits.directionWord(e1, entries);
  EXPECT_EQ(alongEdge & kYardWordJunction, kYardWordJunction);
  ASSERT_EQ(YardWord_Count(alongEdge), 1u);
  EXPECT_EQ(alongEdge >> 27 & 7, 1u) << "class 7 is the second value";
  // In a junction word an entry names an edge of the main router in its low 21 bits and a position
  // along it in the top 7.
  EXPECT_EQ(entries[0] & 0x1FFFFF, static_cast<std::uint32_t>(m1));
  // 500 / 2000 * 127 is 31.75, which rounds to 32: the position runs from 0 at the start of the
  // edge to 127 at its end.
  EXPECT_EQ(entries[0] >> 25, static_cast<std::uint32_t>(std::lround(500.0 / 2000 * 127)));

  const std::uint32_t atNode = traits.directionWord(e2, entries);
  EXPECT_EQ(atNode & kYardWordJunction, kYardWordJunction);
  // At a node of the main router each edge that meets there gets an entry of its own.
  ASSERT_EQ(YardWord_Count(atNode), 3u);
  EXPECT_EQ(atNode >> 27 & 7, 0u);
  EXPECT_EQ(entries[0], static_cast<std::uint32_t>(m1) | 127u << 25) << "M1 ends at the node";
  // No position bits are set, because position 0 is the start of the edge.
  EXPECT_EQ(entries[1], static_cast<std::uint32_t>(m2)) << "M2 starts there";
  EXPECT_EQ(entries[2], static_cast<std::uint32_t>(m3) | 127u << 25);

  // 2011110 x 10 + 1 marks only the forward direction of e1 (value bit 1),
  // 2011110 x 10 + 2 only the reversed direction of e4 (value bit 2).
  const std::uint32_t e1Back = traits.directionWord(-e1, entries);
  EXPECT_EQ(e1Back & kYardWordJunction, 0u);
  ASSERT_EQ(YardWord_Count(e1Back), 1u);
  // An ordinary entry is the slot count plus the signed edge: 5 slots plus edge 3 gives 8.
  // Backwards on e1 the way ends at (500, -800), where only e3 goes on.
  EXPECT_EQ(entries[0], static_cast<std::uint32_t>(5 + e3)) << "n + e3";
  EXPECT_EQ(traits.directionWord(e4, entries) & kYardWordJunction, 0u);
  // Reversed, e4 ends at (2000, 0), the junction node; forwards it ends at a yard node that has
  // nothing to do with the main router.
  EXPECT_EQ(traits.directionWord(-e4, entries) & kYardWordJunction, kYardWordJunction);
  // Both kinds of junction were found, so nothing was reported.
  EXPECT_TRUE(printed().empty());
}

TEST_F(YardMakers, AMissingJunctionIsReportedAndGetsOrdinaryEntries) {
  mainRouter();
  _chart_* sub = routerChart(47, 47, "sub.dcf");
  // (100, 0) lies on the straight stretch of M1 between (0, 0) and (500, 0) but is neither a node
  // nor a vertex of it, so no junction is found there.
  const std::int32_t a = node(sub, 100, -800), b = node(sub, 100, 0), c3 = node(sub, 900, 0);
  const std::int32_t e1 = edge(sub, a, b), e2 = edge(sub, b, c3);
  road(sub, {e1}, RoadAttrs().cls(7).junctionMark(20111101));
  road(sub, {e2}, RoadAttrs().cls(7));
  std::vector<int> errors;
  // The callback receives the error number, next to the line that goes to the converter's output.
  RgYardGraphMakerTraits traits(m_job, sub, &main->topology, [&](int number) { errors.push_back(number); });
  std::uint32_t entries[kYardEntriesPerWord] = {};
  const std::uint32_t word = traits.directionWord(e1, entries);
  EXPECT_EQ(word & kYardWordJunction, 0u);
  ASSERT_EQ(YardWord_Count(word), 1u);
  // The mark is ignored after the report and the word lists the way on within the yard: 3 slots
  // plus edge 2.
  EXPECT_EQ(entries[0], static_cast<std::uint32_t>(3 + e2));
  EXPECT_EQ(errors, std::vector<int>{61});
  ASSERT_EQ(printed().size(), 1u);
  // rfind with position 0 tests the beginning only, because the rest of the line holds coordinates
  // in more digits than matter here.
  EXPECT_EQ(printed()[0].rfind("*** subrouter assert on edge #1  at 47.", 0), 0u) << printed()[0];
  (void)traits.directionWord(-e2, entries);
  EXPECT_EQ(printed().size(), 1u) << "only the marked direction is a junction";
}

TEST_F(YardMakers, OrdinaryWordsCarryForbiddenTurnsClassesAndClosing) {
  _chart_* sub = routerChart(47, 47, "sub.dcf");
  const std::int32_t a = node(sub, 0, 0), b = node(sub, 1000, 0), c3 = node(sub, 2000, 0), d = node(sub, 1000, 1000);
  const std::int32_t ab = edge(sub, a, b), bc = edge(sub, b, c3), db = edge(sub, d, b);
  // Leaves b to the lower right and returns from the lower left, so it offers two ways on at b.
  const std::int32_t loop = edge(sub, b, b, {_xy_{1500, -500}, _xy_{500, -500}});
  road(sub, {ab}, RoadAttrs().dir(kDirectionAlong).cls(9));
  road(sub, {-bc}, RoadAttrs().dir(kDirectionAlong).cls(4));
  road(sub, {db}, RoadAttrs().cls(4).type(14));
  road(sub, {loop}, RoadAttrs().cls(0));
  noPassage(sub, ab, db);
  // Forbids entering the loop at its far end only; the other way round stays open.
  noPassage(sub, ab, -loop);
  // Without a main router, as no road here carries a junction mark.
  RgYardGraphMakerTraits traits(m_job, sub, nullptr);
  // Class 0 gets no place in the list.
  EXPECT_EQ(traits.classValues(), (std::vector<std::uint8_t>{4, 9}));
  const std::uint32_t edgeSlots = traits.edgeCount();
  ASSERT_EQ(edgeSlots, 5u);
  std::uint32_t entries[kYardEntriesPerWord] = {};
  const std::uint32_t word = traits.directionWord(ab, entries);
  // The ways on from b are bc, db backwards and the loop both ways; the way back over ab is not
  // among them.
  ASSERT_EQ(YardWord_Count(word), 4u);
  EXPECT_EQ(word & kYardWordClosed, 0u);
  EXPECT_EQ(word >> 27 & 7, 1u);
  EXPECT_EQ(entries[0], edgeSlots + bc);
  // Backward edges fall below the slot count: 5 - 3 is 2 for db, while bc forwards is 5 + 2 = 7.
  // The forbidden bit is added on top, so the entry still names its target.
  EXPECT_EQ(entries[1], (edgeSlots - db) | kYardEntryForbidden);
  EXPECT_EQ(entries[2], edgeSlots + loop) << "the loop along";
  EXPECT_EQ(entries[3], (edgeSlots - loop) | kYardEntryForbidden) << "and against, forbidden";
  EXPECT_EQ(traits.directionWord(-ab, entries) & kYardWordClosed, kYardWordClosed) << "against a one-way";
  EXPECT_EQ(traits.directionWord(bc, entries) & kYardWordClosed, kYardWordClosed)
      << "a one-way drawn against its edge";
  EXPECT_EQ(traits.directionWord(-bc, entries) & kYardWordClosed, 0u);
  EXPECT_EQ(traits.directionWord(db, entries) & kYardWordClosed, 0u) << "both ways, road type 14 or not";
  // Both directions of this road are open by its attributes; the class alone closes it.
  EXPECT_EQ(traits.directionWord(loop, entries) & kYardWordClosed, kYardWordClosed) << "class 0";
  EXPECT_EQ(traits.edgeLength(ab), 1000u);
}

// A town of 48 x 48 crossings (4,512 edges, more than the index hands one
// thread at once): one-way and two-way streets, straight avenues, bent
// blocks, forbidden turns. Its turn data are the same when the maker is
// asked from four threads as from one.
TEST_F(RouteMakers, TheTurnDataAreTheSameOnOneThreadAndOnFour) {
  _chart_* chart = routerChart(47.0, 47.0, "town.dcf");
  constexpr std::int32_t kSide = 48, kStep = 700;
  // Nodes go in row by row, which is what at() below relies on. The offsets of 0, 40 and 80 units
  // keep the crossings from all having the same angles.
  std::vector<std::int32_t> nodes;
  for (std::int32_t y = 0; y < kSide; ++y)
    for (std::int32_t x = 0; x < kSide; ++x) nodes.push_back(node(chart, x * kStep, y * kStep + (x % 3) * 40));
  const auto at = [&](std::int32_t x, std::int32_t y) { return nodes[static_cast<std::size_t>(y * kSide + x)]; };
  std::vector<std::vector<std::int32_t>> rows(kSide), columns(kSide);
  for (std::int32_t y = 0; y < kSide; ++y)
    for (std::int32_t x = 0; x + 1 < kSide; ++x) {
      // Where x + y is a multiple of 5 the block gets a vertex, so the direction at its node is
      // not simply that of the next node.
      const std::vector<_xy_> bend = (x + y) % 5 == 0 ? std::vector<_xy_>{{x * kStep + 350, y * kStep + 90}}
                                                      : std::vector<_xy_>{};
      rows[static_cast<std::size_t>(y)].push_back(edge(chart, at(x, y), at(x + 1, y), bend));
    }
  for (std::int32_t x = 0; x < kSide; ++x)
    for (std::int32_t y = 0; y + 1 < kSide; ++y)
      columns[static_cast<std::size_t>(x)].push_back(edge(chart, at(x, y + 1), at(x, y)));
  for (std::int32_t k = 0; k < kSide; ++k) {
    // Of four streets in a row, the second is one way along, the fourth one way against, and the
    // other two are open both ways.
    const int direction = k % 4 == 1 ? kDirectionAlong : k % 4 == 3 ? kDirectionAgainst : export_route::kDirectionBoth;
    // k % 7 also gives class 0, and k % 6 gives every sixth street way form 1, which together with
    // the avenues of that form makes turns that count as straight.
    road(chart, rows[static_cast<std::size_t>(k)], RoadAttrs().dir(direction).cls(k % 7).form(k % 6 == 0 ? 1 : 3));
    road(chart, columns[static_cast<std::size_t>(k)], RoadAttrs().cls(3 + k % 4).form(k % 2 == 0 ? 1 : 0));
  }
  // Sixteen bans, k from 1 to 46. The row edge ends at crossing (k, k) and the column edge starts
  // there, so the two really form a turn.
  for (std::int32_t k = 1; k + 1 < kSide; k += 3)
    noPassage(chart, rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(k - 1)],
              columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(k - 1)]);
  // The count includes the unused slot 0, so 48 * 47 * 2 = 4512 edges give 4513.
  const std::int32_t edgeSlots = chart::model::Elements(&chart->topology).edges().count();
  // If the town were smaller, the work might stay on one thread and the comparison would prove
  // nothing.
  ASSERT_GT(edgeSlots, 4096 + 1);

  RgNdxCacheMakerBase cacheMaker(chart, {});
  jRgNdxCacheExtraMakerNoExtra noExtra(static_cast<std::uint32_t>(edgeSlots));
  // The turn data take the finished cache in their constructor, so it is built first; it is shared
  // by all runs.
  const std::unique_ptr<jRgNdxCache> cache = jRgNdxCache::build(cacheMaker, noExtra);
  ASSERT_NE(cache, nullptr);
  // Maker, data and stream are new for each run, so no result can be carried over from one thread
  // count to the next.
  const auto turnData = [&](unsigned threads) {
    RgNdxDataXiMaker maker(chart, {}, threads);
    jRgNdxDataXi data(cache.get());
    KwAlarmInst alarm(m_job);
    KwIo::CBinStreamUCharVec stream;
    EXPECT_TRUE(data.Build(maker, &alarm)) << threads;
    // The identity is the same in each run, so any difference in the bytes comes from the turn
    // data.
    EXPECT_TRUE(data.save(RouteMapIdentity{7, 1, 0, data.edgeCount()}, &stream)) << threads;
    // Keeps the comparison from passing on empty or nearly empty data.
    EXPECT_GT(data.turnCount(), 4u * 4096) << threads;
    return stream.bytes();
  };
  const auto one = turnData(1);
  // A plain comparison under EXPECT_TRUE, so that a failure does not print the two long byte
  // streams.
  EXPECT_TRUE(turnData(4) == one);
  // Three threads divide the edges differently from four, which moves the borders between their
  // shares.
  EXPECT_TRUE(turnData(3) == one);
  EXPECT_TRUE(printed().empty());
}

}  // namespace
