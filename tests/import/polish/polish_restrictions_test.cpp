// Turn restrictions of [Restrict] sections and of the companion file, road
// nodes joined by position, and duplicate address points.

#include <gtest/gtest.h>

#include <algorithm>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "import/chart_queries.h"
#include "import/polish/routing_nodes.h"
#include "tests/import/polish/polish_file_fixture.h"

namespace {

using polish_test::header;

// Each test writes a small Polish text, loads it through this scheme and checks what comes out:
// objects of class 1666 for restrictions, the signed edges under them, the shared topology and the
// log lines. The scheme binds two point types and two line types, so the types 0x6 and 0xA used
// below differ just by the metric. Restrictions reach the loader in two ways, as [Restrict]
// sections that name nodes and as a companion file that names roads by house number. The last test
// covers address points that repeat one address.
const char* const kRestrictionsScheme = R"(
poi_6100 { P18000 { } }
poi_2F01 { P18060 { } }
polyline_0006 { ROADS { string NAME "{{Label}}"; } }
polyline_000A { ROADS { int4 metric 1; } }
)";

// The extra lines are put straight before the data, so they must bring their own line ends; the
// data gets its line end here.
std::string roadSection(const std::string& data, const std::string& extra = "", const char* type = "0x6") {
  return std::string("[POLYLINE]\nType=") + type + "\n" + extra + data + "\n[END]\n";
}

// Reads restrictions back as texts and as signed edges, so that a test can compare the wording and
// the geometry apart from each other.
class PolishRestrictionsTest : public polish_test::PolishFileTest {
 protected:
  std::vector<std::u16string> restrictionTexts() {
    std::vector<std::u16string> texts;
    // A restriction without text 102 shows up as "?", so it still counts and makes the comparison
    // fail visibly.
    for (const std::int32_t row : rowsOf(1666)) texts.push_back(text(row, 102).value_or(u"?"));
    // Sorting frees the expected lists from the order of the rows.
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  // The signed edges of the only restriction.
  std::vector<std::int32_t> restrictionEdges() {
    const auto rows = rowsOf(1666);
    // With no restriction or with several the result is empty, and the size check in the test then
    // stops it before an edge is indexed.
    return rows.size() == 1 ? ConvLineObjectEdges(m_charts[0], rows[0]) : std::vector<std::int32_t>{};
  }
};

TEST_F(PolishRestrictionsTest, RestrictSectionsBetweenNumberedNodes) {
  // Nod1=0,100,0 puts node 100 on point 0 of the road. Both roads name node 101 at the same
  // position, so the chain runs 100, 101, 102.
  const std::string roads = roadSection("Data0=(52.0,21.0),(52.0,21.001)", "RoadID=10\nNod1=0,100,0\nNod2=1,101,0\n") +
                            roadSection("Data0=(52.0,21.001),(52.0,21.002)", "RoadID=11\nNod1=0,101,0\nNod2=1,102,0\n");
  // The way 100, 101, 100 turns back at node 101 onto the road it came from.
  ASSERT_EQ(load(header() + roads + "[Restrict]\nNod=101\nTraffPoints=100,101,100\n[END-Restrict]\n", kRestrictionsScheme), 1);
  EXPECT_EQ(restrictionTexts(), (std::vector<std::u16string>{u"100,101,100"}));
  const std::vector<std::int32_t> uTurn = restrictionEdges();
  ASSERT_EQ(uTurn.size(), 2u);
  // A turn back uses one edge twice, and the sign tells the direction, so the two entries differ
  // in sign alone.
  EXPECT_EQ(uTurn[0], -uTurn[1]);
  const std::int32_t restriction = rowsOf(1666)[0];
  EXPECT_EQ(number(restriction, 1675), 1.0);
  EXPECT_EQ(number(restriction, 1703), 24.0);

  ASSERT_EQ(load(header() + roads + "[Restrict]\nTraffPoints=100,101,102\nTraffRoads=10,11\n[END-Restrict]\n", kRestrictionsScheme), 1);
  // TraffRoads adds the road numbers to the text after a semicolon; without it, as above, the text
  // holds just the nodes.
  EXPECT_EQ(restrictionTexts(), (std::vector<std::u16string>{u"100,101,102; 10->11"}));
  const std::vector<std::int32_t> turn = restrictionEdges();
  ASSERT_EQ(turn.size(), 2u);
  // Both roads are drawn in the direction of travel, so neither edge is negated.
  EXPECT_GT(turn[0], 0);
  EXPECT_GT(turn[1], 0);
  EXPECT_NE(turn[0], turn[1]);

  // An unknown node, and nodes without an edge between them, fail and are counted.
  ASSERT_EQ(load(header() + roads + "[Restrict]\nTraffPoints=100,101,999\n[END-Restrict]\n[Restrict]\n"
                                    "TraffPoints=100,102,101\n[END-Restrict]\n",
                 kRestrictionsScheme),
            1);
  // Node 999 lies on no road, and 100 and 102 meet only through 101. The two failures are added up
  // in a single line.
  EXPECT_TRUE(m_log.printed("*** cannot apply 2 restricts"));
  EXPECT_TRUE(rowsOf(1666).empty());
}

TEST_F(PolishRestrictionsTest, NodesOfOneNumberApartAreReported) {
  // Number 7 stands at (52.0,21.001) on the first road and at (52.1,21.0) on the second, so the
  // way 1, 7, 3 has a gap at its middle node.
  const std::string roads = roadSection("Data0=(52.0,21.0),(52.0,21.001)", "Nod1=0,1,0\nNod2=1,7,0\n") +
                            roadSection("Data0=(52.1,21.0),(52.1,21.001)", "Nod1=0,7,0\nNod2=1,3,0\n");
  ASSERT_EQ(load(header() + roads + "[Restrict]\nTraffPoints=1,7,3\n[END-Restrict]\n", kRestrictionsScheme), 1);
  // The whole list is compared, so a further message with this prefix would fail the test too.
  EXPECT_EQ(printed("*** "), (std::vector<std::string>{"*** total separated nodes: 1", "*** separated node #7",
                                                      "*** cannot apply 1 restricts"}));
}

TEST_F(PolishRestrictionsTest, CompanionFileRestrictions) {
  // Road 7 ends where road 12 begins (by position only); road 30 lies apart;
  // road 40 has two edges; road 50 is a point.
  const std::string file = header() + roadSection("Data0=(52.0,21.0),(52.0,21.001)", "HouseNumber=7\n") +
                           roadSection("Data0=(52.0,21.001),(52.0,21.002)", "HouseNumber=12\n") +
                           roadSection("Data0=(52.5,21.5),(52.5,21.501)", "HouseNumber=30\n") +
                           roadSection("Data0=(52.6,21.0),(52.6,21.001),(52.6,21.002)", "HouseNumber=40\nNod1=1,5,0\n") +
                           roadSection("Data0=(52.7,21.0),(52.7,21.001)", "HouseNumber=50\n", "0xA");
  // The last line is longer than 254 characters: its tail must not be read
  // as a line of its own (it would restrict road 7 a third time).
  write("test.noturn", "7 F12;L12;x9;0;F0\n99 12\n7 55;F30;40;50\n40 12\n50 12\n; comment\n7\n5" +
                           std::string(253, ' ') + "7 F12\n");
  // The companion file has to be on disk before this call, because the restrictions are made
  // during the load.
  ASSERT_EQ(load(file, kRestrictionsScheme), 1);
  // Both F12 and L12 end up with the text 7->L12. The entries x9, 0 and F0 give neither an object
  // nor a message.
  EXPECT_EQ(restrictionTexts(), (std::vector<std::u16string>{u"7->L12", u"7->L12"}));
  // Within the line "7 55;F30;40;50" the target 55 comes first but is reported after 30, 40 and
  // 50. The bare "7" prints nothing, while "5", cut off from its tail, is reported because no road
  // has that number.
  EXPECT_EQ(printed("*** "),
            (std::vector<std::string>{"*** cannot restrict from 99", "*** cannot restrict from 7[edge 1] to 30[edge 3]: no connection",
                                      "*** cannot restrict from 7 to 40: multi-edge metric",
                                      "*** cannot restrict from 7 to 50: wrong metric",
                                      "*** cannot restrict from 7 to 55", "*** cannot restrict from 40: multi-edge metric",
                                      "*** cannot restrict from 50: wrong metric", "*** cannot restrict from 5"}));
  // The value is an optional, so this asks that 128 is absent, not that it is zero.
  for (const std::int32_t row : rowsOf(60160)) EXPECT_FALSE(number(row, 128)) << row;
  // The house numbers of roads are their numbers: no address points.
  EXPECT_TRUE(rowsOf(60020).empty());
  // Both restrictions enter road 7 forward and leave into road 12, which now
  // begins at road 7's end node.
  for (const std::int32_t row : rowsOf(1666)) {
    const auto edges = ConvLineObjectEdges(m_charts[0], row);
    ASSERT_EQ(edges.size(), 2u);
    const ChTopology& t = m_charts[0]->topology;
    EXPECT_GT(edges[0], 0);
    EXPECT_GT(edges[1], 0);
    // Both edges were just found positive, so they index the records directly, and end and begin
    // can be compared without swapping for direction.
    EXPECT_EQ(t.tables->edges.records[edges[0]].endNode, t.tables->edges.records[edges[1]].beginNode);
  }
}

TEST_F(PolishRestrictionsTest, RoadEndsAtOnePositionShareANode) {
  // Different names: the two roads stay two objects.
  ASSERT_EQ(load(header() + roadSection("Data0=(52.0,21.0),(52.0,21.001)", "Label=A\n") +
                     roadSection("Data0=(52.0,21.001),(52.01,21.001)", "Label=B\n"),
                 kRestrictionsScheme),
            1);
  const auto roads = rowsOf(60160);
  ASSERT_EQ(roads.size(), 2u);
  const ChTopology& t = m_charts[0]->topology;
  // An edge number may be negative for direction, and the sign has to go before it is used as an
  // index.
  const ChEdgeRecord& a = t.tables->edges.records[std::abs(ConvLineObjectEdges(m_charts[0], roads[0])[0])];
  const ChEdgeRecord& b = t.tables->edges.records[std::abs(ConvLineObjectEdges(m_charts[0], roads[1])[0])];
  // Since the sign was dropped, the shared node may be at either end of the edges, and both
  // arrangements are accepted.
  EXPECT_TRUE(a.endNode == b.beginNode || a.beginNode == b.endNode);
  // Two roads have four ends; one pair falls together, which leaves three nodes.
  EXPECT_EQ(t.tables->nodes.live, 3);
}

TEST_F(PolishRestrictionsTest, DuplicateAddressPoints) {
  // Number, street and town are the same for all these houses; just the type and the longitude
  // change.
  const auto house = [](const char* type, double lon) {
    return std::string("[POI]\nType=") + type + "\nHouseNumber=5\nStreetDesc=Main\nCityName=Town\nData0=(52.0," +
           std::to_string(lon) + ")\n[END]\n";
  };
  ASSERT_EQ(load(header() + house("0x6100", 21.0) + house("0x6100", 21.001), kRestrictionsScheme), 1);
  // Two points of type 0x6100 with one address both stay, and the pair costs one warning.
  EXPECT_EQ(rowsOf(60020).size(), 2u);
  ASSERT_EQ(printed("*warning: duplicated addresses").size(), 1u);

  // Once points of type 0x2F01 share the address with one of 0x6100, a single point remains and no
  // warning is printed.
  ASSERT_EQ(load(header() + house("0x2F01", 21.0) + house("0x6100", 21.001) + house("0x2F01", 21.002), kRestrictionsScheme), 1);
  const auto kept = rowsOf(60020);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(text(kept[0], 1668), u"5");
  EXPECT_TRUE(printed("*warning").empty());
}

}  // namespace
