// Objects of Polish map files through the scheme's entries: points, lines
// over their levels, geometry by metric, buildings left out, address points
// and house numbers along roads, road attributes and speeds.

#include <gtest/gtest.h>

#include <algorithm>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "import/chart_queries.h"
#include "tests/import/polish/polish_file_fixture.h"

namespace {

using polish_test::header;

// A block's name gives the class, as in ROADS, unless objcls names it, as in "one" and "two". The
// metric decides the geometry: 8 makes an area, 1 a point, and without it a polyline stays a line.
// Polyline types 1, 2 and 6 differ in where their speed comes from: the entry itself, the
// road_speeds block or the built-in table.
const char* const kObjectsScheme = R"(
poi_2F01 { P18060 { string OBJNAM "{{Label}}"; } second { string objcls "P18000"; string OBJNAM "{{Label}}"; } }
poi_6100 { P18000 { string OBJNAM "{{Label}}"; } }
polyline_0006 { ROADS { string NAME "{{Label}}"; string STRNAM "{{StreetDesc}}"; } }
polyline_0001 { ROADS { int2 SPEED 30; } }
polyline_0002 { ROADS { } }
polyline_0050 { one { string objcls "FOREST"; int4 metric 8; } two { string objcls "GRASS"; int4 metric 8; } }
polyline_0051 { P18052 { int4 metric 1; string OBJNAM "{{Label}}"; } RIVERS { } }
polygon_0013 { BUILDG { } park { string objcls "GRASS"; } }
polygon_0050 { FOREST { string NAME "{{Label}}"; } P18052 { int4 metric 1; } }
road_speeds { road_type_0002 { speed_class_3 { int2 speed 77; } } }
)";

// load() replaces the charts of the load before it, so a test can load the same text twice with
// different flags and compare. The row helpers read chart 0 unless told otherwise.
class PolishObjectsTest : public polish_test::PolishFileTest {};

TEST_F(PolishObjectsTest, PointsOfOneSectionWithTwoEntries) {
  // One Data0= line with three pairs makes three separate points, and EndLevel=1 repeats them on
  // level 1: 3 points * 2 levels = 6 rows for each of the two blocks.
  ASSERT_EQ(load(header() + "[POI]\nType=0x2F01\nLabel=Fuel\nData0=(52.0,21.0),(52.001,21.0),(52.002,21.0)\n"
                            "EndLevel=1\n[END]\n",
                 kObjectsScheme),
            1);
  // Three points, two entries, levels 0 and 1.
  EXPECT_EQ(rowsOf(18060).size(), 6u);
  EXPECT_EQ(rowsOf(18000).size(), 6u);
  for (const std::int32_t row : rowsOf(18060)) EXPECT_EQ(text(row, 17501), u"Fuel");
}

TEST_F(PolishObjectsTest, LinesOverTheirLevels) {
  // EndLevel=2 stops the road before Level3, so 18 bits must not turn up among its rows.
  const std::string file = "[IMG ID]\nLevels=4\nLevel0=24\nLevel1=22\nLevel2=20\nLevel3=18\n[END-IMG ID]\n"
                           "[POLYLINE]\nType=0x6\nLabel=High\nData0=(52.0,21.0),(52.0,21.01)\nEndLevel=2\n[END]\n";
  ASSERT_EQ(load(file, kObjectsScheme), 1);
  std::vector<std::int32_t> roads = rowsOf(60160);
  ASSERT_EQ(roads.size(), 3u);
  std::vector<double> bits;
  for (const std::int32_t row : roads) bits.push_back(*number(row, 1703));
  // Sorted because the order of the rows is not part of what is tested.
  std::sort(bits.begin(), bits.end());
  EXPECT_EQ(bits, (std::vector<double>{20, 22, 24}));
  for (const std::int32_t row : roads) {
    const double own = *number(row, 1703);
    // Attribute 61230 tells a finer row how far the object reaches, here down to 20 bits. The row
    // of the last level itself goes without it.
    if (own == 20) EXPECT_FALSE(number(row, 61230));
    else EXPECT_EQ(number(row, 61230), 20.0);
    EXPECT_EQ(geometryIndex(row), geometryIndex(roads[0]));  // one line for all levels
  }
}

TEST_F(PolishObjectsTest, GeometryByMetric) {
  // The first line returns to its starting point, which closes the ring its two area entries need.
  // The second carries an EntryPoint= for the entry that wants a point, and the same data serves
  // its RIVERS line.
  const std::string file = header() +
                           "[POLYLINE]\nType=0x50\nData0=(52.0,21.0),(52.0,21.01),(52.01,21.01),(52.0,21.0)\n[END]\n"
                           "[POLYLINE]\nType=0x51\nLabel=Spot\nEntryPoint=(52.005,21.02)\n"
                           "Data0=(52.0,21.02),(52.01,21.03)\n[END]\n"
                           "[POLYGON]\nType=0x50\nLabel=Wood\nData0=(52.1,21.0),(52.1,21.01),(52.11,21.01)\n[END]\n";
  ASSERT_EQ(load(file, kObjectsScheme), 1);
  const auto forests = rowsOf(60450), grass = rowsOf(60420);
  // One forest comes from the closed polyline and one from the polygon.
  ASSERT_EQ(forests.size(), 2u);
  ASSERT_EQ(grass.size(), 1u);
  EXPECT_EQ(geometryKind(grass[0]), kChKindArea);
  // The comparison needs forests[0] to be the row of the polyline, which stands first in the file;
  // the polygon's forest has an area of its own anyway.
  EXPECT_NE(geometryIndex(grass[0]), geometryIndex(forests[0]));  // an area for each entry
  // One point comes from the polyline of type 0x51 and one from the polygon, both through metric
  // 1.
  const auto parks = rowsOf(18052);
  ASSERT_EQ(parks.size(), 2u);
  for (const std::int32_t park : parks) EXPECT_EQ(geometryKind(park), kChKindNode);
  EXPECT_EQ(rowsOf(60380).size(), 1u);
  EXPECT_EQ(geometryKind(rowsOf(60380)[0]), kChKindLine);
}

TEST_F(PolishObjectsTest, BuildingsLeftOutTakeTheWholeObject) {
  const std::string polygon = "[POLYGON]\nType=0x13\nData0=(52.0,21.0),(52.0,21.001),(52.001,21.001)\n[END]\n";
  // The POI gives the load something to keep, so there is a chart in which the absence of the
  // building can be checked.
  ASSERT_EQ(load(header() + polygon + "[POI]\nType=0x2F01\nData0=(52.1,21.1)\n[END]\n", kObjectsScheme,
                 kPolishFlagNoBuildings),
            1);
  EXPECT_TRUE(rowsOf(60060).empty());
  // The park block of the same polygon is no building, but it goes too: the flag drops the object
  // with all its entries.
  EXPECT_TRUE(rowsOf(60420).empty());
  // Counts live areas in the topology, so geometry left behind without a row would be noticed.
  EXPECT_EQ(m_charts[0]->topology.tables->areas.live, 0);
  ASSERT_EQ(load(header() + polygon, kObjectsScheme), 1);
  EXPECT_EQ(rowsOf(60060).size(), 1u);
  EXPECT_EQ(rowsOf(60420).size(), 1u);
}

TEST_F(PolishObjectsTest, AddressPoints) {
  // Four sections with a house number: a POI of the address type 0x6100, an ordinary POI, a road
  // and a polygon. The polygon's two Data0= lines are two rings of one object, so they must not
  // give two addresses.
  const std::string file =
      header() + "[POI]\nType=0x6100\nHouseNumber=12a\nStreetDesc=Main\nCityName=Town\nData0=(52.0,21.0)\n[END]\n" +
      "[POI]\nType=0x2F01\nHouseNumber=14\nStreetDesc=Main\nData0=(52.0,21.001)\n[END]\n" +
      "[POLYLINE]\nType=0x6\nHouseNumber=3\nStreetDesc=Side\nData0=(52.01,21.0),(52.01,21.01)\n[END]\n" +
      "[POLYGON]\nType=0x50\nHouseNumber=5\nStreetDesc=Wood Lane\nData0=(52.1,21.0),(52.1,21.01),(52.11,21.01)\n"
      "Data0=(52.2,21.0),(52.2,21.01),(52.21,21.01)\n[END]\n";
  ASSERT_EQ(load(file, kObjectsScheme), 1);
  const auto addresses = rowsOf(60020);
  ASSERT_EQ(addresses.size(), 4u);  // one per POI, the road, one for the two-ring polygon
  int withText = 0;
  for (const std::int32_t row : addresses) {
    EXPECT_EQ(geometryKind(row), kChKindNode);
    EXPECT_EQ(number(row, 1666), 3.0);
    EXPECT_EQ(number(row, 133), 10000.0);
    EXPECT_EQ(text(row, 1656), u"#7A3105");
    // The number itself is in 60040 on all four rows. The text attribute 1668 is set just for the
    // address POI and the polygon; numbers 14 and 3 take the last branch.
    if (text(row, 60040) == u"12a") {
      EXPECT_EQ(text(row, 1668), u"12a");
      EXPECT_EQ(text(row, 61063), u"Town");
      ++withText;
    } else if (text(row, 60040) == u"5") {
      EXPECT_EQ(text(row, 1668), u"5");
      ++withText;
    } else {
      EXPECT_FALSE(text(row, 1668));
    }
  }
  // Makes sure both rows with text were met; without the counter a lost "12a" or "5" would leave
  // the loop's checks unused.
  EXPECT_EQ(withText, 2);
  // With "ruleaddress" only the scheme's address entries make them: there are none.
  ASSERT_EQ(load(file, kObjectsScheme, kPolishFlagRuleAddress), 1);
  EXPECT_TRUE(rowsOf(60020).empty());
}

TEST_F(PolishObjectsTest, HouseNumbersAlongARoad) {
  // One straight segment: the odd run 1-9 (5 numbers) gives a position for 4
  // and one for 1; the even run 2-8 (4) positions of its own for 3 and 1; the
  // consecutive run 12-10 (3, descending) its own for 2 and 1.
  const std::string file = header() +
                           "[POLYLINE]\nType=0x6\nLabel=Long Street\nData0=(52.0,21.0),(52.0,21.006)\n"
                           "Numbers1=0,O,1,9,E,2,8,N,12,10\n[END]\n";
  // The leading 0 in Numbers1= is the index of the point where the numbering starts, here the
  // first point of the only segment.
  ASSERT_EQ(load(file, kObjectsScheme, kPolishFlagLineAddress), 1);
  std::vector<std::u16string> numbers;
  for (const std::int32_t row : rowsOf(60020)) {
    numbers.push_back(*text(row, 60040));
    EXPECT_EQ(text(row, 60030), u"Long Street");
    EXPECT_FALSE(number(row, 128));  // the marker is gone
  }
  std::sort(numbers.begin(), numbers.end());
  // "->" joins numbers two apart and "=>" numbers one apart. 1, 3, 5, 7, 9 become "1->7" and "9";
  // 2, 4, 6, 8 become "2->6" and "8"; the descending 12, 11, 10 become "10=>11" and "12", written
  // from the lower number up. The list is in text order, which is why "10=>11" precedes "2->6".
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1->7", u"10=>11", u"12", u"2->6", u"8", u"9"}));
  // Without the switch, or for another start level, none.
  ASSERT_EQ(load(file, kObjectsScheme), 1);
  EXPECT_TRUE(rowsOf(60020).empty());
}

TEST_F(PolishObjectsTest, RoadAttributesAndSpeeds) {
  const std::string file = header() +
                           "[POLYLINE]\nType=0x6\nData0=(52.0,21.0),(52.0,21.01)\nDirIndicator=1\nKWRoadClass=4\n"
                           "KWRoadMarker=21\nRouteParamExt=1\nKWRoadSpeed=33\n[END]\n"
                           "[POLYLINE]\nType=0x6\nData0=(52.1,21.0),(52.1,21.01)\nRouteParam=4,1,1,0,0,0,0,0,0,0,0,0\n[END]\n"
                           "[POLYLINE]\nType=0x1\nData0=(52.2,21.0),(52.2,21.01)\nRouteParam=6,1\n[END]\n"
                           "[POLYLINE]\nType=0x2\nData0=(52.3,21.0),(52.3,21.01)\nRouteParam=3,1\n[END]\n"
                           "[POLYLINE]\nType=0x6\nData0=(52.4,21.0),(52.4,21.01)\n[END]\n";
  ASSERT_EQ(load(file, kObjectsScheme), 1);
  // The speed comes first in the tuple so that sorting orders the roads by it. The five speeds
  // differ, which fixes the place of each road in the checks below.
  std::vector<std::tuple<double, double, double, double, std::vector<std::uint16_t>>> roads;
  for (const std::int32_t row : rowsOf(60160)) {
    // A missing speed becomes -1, which no road here has as a real value, while the other
    // attributes fall back to 0.
    roads.emplace_back(number(row, 60407).value_or(-1), number(row, 1704).value_or(0), number(row, 17508).value_or(0),
                       number(row, 1697).value_or(0), ConvListAttr(feature(row), 17509));
  }
  std::sort(roads.begin(), roads.end());
  ASSERT_EQ(roads.size(), 5u);
  // Speed class 4 of type 6 from the built-in table (80 km/h by class: the
  // scheme has no entry for type 6, so the speed-class table serves).
  EXPECT_EQ(roads[0], std::make_tuple(30.0, 0.0, 0.0, 0.0, std::vector<std::uint16_t>{}));  // own 30 below 110
  // KWRoadSpeed=33 is taken as it stands, and the class 4 and marker 21 come from the KW keys of
  // the same section.
  EXPECT_EQ(roads[1], std::make_tuple(33.0, 1.0, 4.0, 21.0, std::vector<std::uint16_t>{1}));
  EXPECT_EQ(roads[2], std::make_tuple(60.0, 0.0, 0.0, 0.0, std::vector<std::uint16_t>{}));  // no class: 9999 -> 60
  EXPECT_EQ(roads[3], std::make_tuple(77.0, 0.0, 0.0, 0.0, std::vector<std::uint16_t>{}));  // the scheme's block
  // The 1 after the speed comes from the third field of RouteParam=; the first road gets the same
  // attribute from DirIndicator=1.
  EXPECT_EQ(roads[4], std::make_tuple(80.0, 1.0, 0.0, 0.0, std::vector<std::uint16_t>{}));
  ASSERT_EQ(load(file, kObjectsScheme, kPolishFlagRuleSpeed), 1);
  // has_value() adds 1 or 0. The speeds from RouteParam= classes and the default of 60 have to
  // vanish under this flag.
  int withSpeed = 0;
  for (const std::int32_t row : rowsOf(60160)) withSpeed += number(row, 60407).has_value();
  EXPECT_EQ(withSpeed, 2);  // KWRoadSpeed= and the template's own speed
}

TEST_F(PolishObjectsTest, RoutingNodesAndHeights) {
  // The Nod lines give a point index and then a node number. The first road has nodes on its
  // points 0, 1 and 2; the third asks for point 5 of a line with two points.
  const std::string file = header() +
                           "[POLYLINE]\nType=0x6\nRoadID=5\nData0=(52.0,21.0),(52.0,21.001),(52.0,21.002)\n"
                           "Nod1=0,10,0\nNod2=1,11,0\nNod3=2,12,0\nHLevel0=(0,100),(1,110),(2,120)\n[END]\n"
                           "[POLYLINE]\nType=0x6\nData0=(52.1,21.0),(52.1,21.001),(52.1,21.002)\n"
                           "KWHLevel0=100,200,300\n[END]\n"
                           "[POLYLINE]\nType=0x6\nData0=(52.2,21.0),(52.2,21.001)\nNod1=5,1,0\n[END]\n";
  ASSERT_EQ(load(file, kObjectsScheme), 1);
  EXPECT_TRUE(m_log.printed("*** [29] cannot accept nodes"));
  const ChTopology& t = m_charts[0]->topology;
  int threeD = 0;
  // Starts at 1, so record 0 is passed over, and entries that are not live or not 3D are skipped
  // before their depths are read.
  for (std::int32_t e = 1; e < t.tables->edges.count; ++e) {
    const ChEdgeRecord& edge = t.tables->edges.records[e];
    if (!(edge.flags & kChElemLive) || !(edge.flags & kChEdge3D)) continue;
    ++threeD;
    const std::int32_t* z = chEdgeDepths(edge);
    // HLevel0= heights are stored a hundredfold, 100 as 10000, while KWHLevel0= values are stored
    // unchanged. z[2] is read only when z[0] is 100, which is the uncut second road with its three
    // vertices; the two edges of the first road have just two.
    EXPECT_TRUE((z[0] == 10000 && z[edge.vertexCount - 1] == 11000) ||
                (z[0] == 11000 && z[edge.vertexCount - 1] == 12000) || (z[0] == 100 && z[2] == 300))
        << z[0];
  }
  // Two edges from the first road, cut at point 1, and one from the second. The third road has no
  // heights and does not count.
  EXPECT_EQ(threeD, 3);
  // The first road was cut at its inner node into two roads: the 3D split
  // gives each edge a road of its own only when they differ; here both are 3D.
  std::size_t edgesOfFirst = 0;
  // The largest edge count belongs to the first road, as the other two have no inner node to be
  // cut at. Both of its edges stay with one object.
  for (const std::int32_t row : rowsOf(60160)) edgesOfFirst = std::max(edgesOfFirst, ConvLineObjectEdges(m_charts[0], row).size());
  EXPECT_EQ(edgesOfFirst, 2u);
}

}  // namespace
