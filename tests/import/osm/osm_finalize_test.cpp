// The finalisation of loaded OpenStreetMap charts on small files and on the
// sample extract.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_finalize.h"
#include "platform/win/codepage.h"
#include "tests/import/common/sample_data.h"
#include "tests/import/osm/osm_file_fixture.h"

namespace {

using osm_test::node;
using osm_test::osmFile;
using osm_test::OsmFileTest;
using osm_test::tag;
using osm_test::way;

// The bits sum to 0x7E04, the same set as osm_test::kAllLoaded. Tests pass it explicitly because
// load() uses kOsmDefaultOptions when no options are given.
constexpr std::uint32_t kEverything = 0x4 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000;
// With these four town levels and a region level of zero, FinalizeOSM makes no settlement points,
// so tests of labels, duplicates or the amount of work see no rows of class 18108.
constexpr int kNoTowns[4] = {0, 0, 0, 0};

// Lookups by class, attribute code and source on top of the file fixture. A test loads a text,
// runs a finalising step on m_chart and then reads the result through them. Rows are looked up
// after that step, because finalising both adds rows (street labels) and removes some (duplicate
// addresses).
class FinalizeTest : public OsmFileTest {
 protected:
  // Walks the whole feature table from its start and keeps table order, so element 0 is the
  // earliest row of the class. No match gives an empty vector.
  std::vector<std::int32_t> rowsOf(int objectClass) const {
    std::vector<std::int32_t> rows;
    for (ChFeature* f = ch_NextFeature(m_chart->featureTable, nullptr); f; f = ch_NextFeature(m_chart->featureTable, f))
      if (ch_GetFeatureCode(f) == objectClass) rows.push_back(ch_FeatureRow(m_chart->featureTable, f));
    return rows;
  }
  // Null means that the row lacks the attribute, which is how the tests check that a mark or a
  // name is absent. The type is dropped here, so numbers are read through integer() instead.
  const std::uint8_t* value(std::int32_t row, int code) const {
    std::uint8_t type = 0;
    return ch_FindAttrValue(ch_GetRowAttrList(row, m_chart->featureTable), static_cast<std::int16_t>(code), &type);
  }
  // Stored text is in code page 1252 and goes through UTF-16 to UTF-8 to compare with the literals
  // in the tests. A missing attribute and an empty text both give an empty string; value() tells
  // them apart.
  std::string text(std::int32_t row, int code) const {
    const std::uint8_t* d = value(row, code);
    return d ? platform::win::utf16ToUtf8(ConvNationalToUtf16(reinterpret_cast<const char*>(d), 1252)) : std::string();
  }
  // Returns -1 for a missing attribute. A stored number can't be mistaken for that, since the
  // bytes are put together unsigned and give 0 to 65535.
  int integer(std::int32_t row, int code) const {
    std::uint8_t type = 0;
    const std::uint8_t* d = ch_FindAttrValue(ch_GetRowAttrList(row, m_chart->featureTable), static_cast<std::int16_t>(code), &type);
    if (!d) return -1;
    // Types 4 and 1 are read as one byte, the others as two with the low byte first: a priority of
    // 910 is stored as 142, 3, and 142 + 3 * 256 = 910.
    return type == 4 || type == 1 ? d[0] : static_cast<int>(d[0] | (d[1] << 8));
  }
  // Attribute 129 names the OSM object a row came from, such as "nod=2" or "way=20". This ties a
  // row to the test's input whatever its position in the table; the first match wins, and -1 means
  // that the class has no such row.
  std::int32_t rowWithSource(int objectClass, const std::string& source) const {
    for (const std::int32_t row : rowsOf(objectClass))
      if (text(row, 129) == source) return row;
    return -1;
  }
};

// A square region boundary around everything (admin_level 4), as a closed way.
std::string regionNodes() {
  // The square runs from 46.9 to 47.1 and from 8.9 to 9.1, so places near 47.0, 9.0 lie well
  // inside. Ids from 901 up stay clear of the small ids the tests give their own nodes.
  return node(901, 46.9, 8.9) + node(902, 46.9, 9.1) + node(903, 47.1, 9.1) + node(904, 47.1, 8.9);
}
// Repeating node 901 at the end closes the ring. The way only refers to its corners, so the file
// must also contain regionNodes().
std::string regionWay() {
  return way(990, {901, 902, 903, 904, 901}, tag("boundary", "administrative") + tag("admin_level", "4") + tag("name", "Oberland"));
}

TEST_F(FinalizeTest, SettlementPointsFromPlaceLabels) {
  // Both labels stand on the same point, so the test also shows that a city and a suburb in one
  // place still give two settlements.
  const std::string labels = node(1, 47.0, 9.0, tag("place", "city") + tag("name", "Vaduz")) +
                             node(2, 47.0, 9.0, tag("place", "suburb") + tag("name", "Ebenholz"));
  ASSERT_EQ(load(osmFile(labels + regionNodes() + regionWay()), kEverything), 1);
  // Level 8 is asked for as a town level although the file has no boundary of that level; the
  // settlements come from the place labels. The 4 in the call below is the region level, which
  // matches regionWay().
  const int towns[4] = {8, 0, 0, 0};
  ASSERT_EQ(FinalizeOSM(m_job, m_chart, towns, 4, 0, 0), 0);
  const auto settlements = rowsOf(18108);
  ASSERT_EQ(settlements.size(), 2u);
  EXPECT_EQ(text(settlements[0], 61068), "settlement");
  EXPECT_EQ(text(settlements[0], 17501), "Vaduz");
  EXPECT_EQ(text(settlements[0], 61065), "Oberland");
  EXPECT_EQ(text(settlements[1], 17501), "Ebenholz");
  // Finalising keeps the label rows beside the new settlements. The suburb's label gains attribute
  // 1675 and the city's stays without it.
  const std::int32_t suburb = rowWithSource(1667, "nod=2");
  ASSERT_GE(suburb, 0);
  EXPECT_NE(value(suburb, 1675), nullptr);
  EXPECT_EQ(value(rowWithSource(1667, "nod=1"), 1675), nullptr);
}

// A small country whose only commune (level 8) is the whole extract and
// whose own boundary (level 2) the extract lacks: its city and suburbs still
// become settlement points, named but without a region; so they do when the
// region level is none.
TEST_F(FinalizeTest, SettlementPointsWithoutBoundariesOfTheRegionLevel) {
  // All four places lie within 0.01 degrees of the centre and so inside the commune's square,
  // which reuses the corner nodes of the region with a level 8 way.
  const std::string places = node(1, 47.0, 9.0, tag("place", "city") + tag("name", "Monte")) +
                             node(2, 47.01, 9.01, tag("place", "suburb") + tag("name", "Larvotto")) +
                             node(3, 46.99, 9.01, tag("place", "suburb") + tag("name", "Fontvieille")) +
                             node(4, 46.99, 8.99, tag("place", "suburb") + tag("name", "La Condamine"));
  const std::string commune =
      way(990, {901, 902, 903, 904, 901}, tag("boundary", "administrative") + tag("admin_level", "8") + tag("name", "Monte"));
  const struct {
    const char* name;
    int regionLevel;
  } cases[] = {{"region level without its boundary", 2}, {"no region level", 0}};
  // Each case loads the file anew. load() closes the previous chart first, so the second
  // finalisation doesn't start from the settlements of the first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(load(osmFile(places + regionNodes() + commune), kEverything), 1);
    const int towns[4] = {8, 0, 0, 0};
    ASSERT_EQ(FinalizeOSM(m_job, m_chart, towns, c.regionLevel, 0, 0), 0);
    std::vector<std::string> names;
    for (const std::int32_t row : rowsOf(18108)) {
      names.push_back(text(row, 17501));
      EXPECT_EQ(text(row, 61068), "settlement");
      EXPECT_EQ(value(row, 61065), nullptr) << "no region boundary, no region name";
    }
    // Sorted because the test is about which settlements exist and not about their order in the
    // table.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Fontvieille", "La Condamine", "Larvotto", "Monte"}));
  }
}

TEST_F(FinalizeTest, AllLevelsZeroMakeNoSettlementsButLabelsStillRun) {
  // The address names the street "Nowhere", which no way in the file carries, while the only road
  // is called "Aeule". That makes it the one address without a street in the message checked at
  // the end.
  const std::string nodes = node(1, 47.0, 9.0, tag("place", "city") + tag("name", "Vaduz")) + node(3, 47.0, 9.001) +
                            node(4, 47.0, 9.002) + node(5, 47.0005, 9.001, tag("addr:housenumber", "7") + tag("addr:street", "Nowhere"));
  ASSERT_EQ(load(osmFile(nodes + regionNodes() + way(10, {3, 4}, tag("highway", "residential") + tag("name", "Aeule")) + regionWay()),
                 kEverything),
            1);
  // Clears what the load printed, so the message found below must come from the finalisation.
  m_log.lines.clear();
  ASSERT_EQ(FinalizeOSM(m_job, m_chart, kNoTowns, 0, 0, 0), 0);
  // The file has both a city and a region boundary, so it is the zero levels that keep settlements
  // away.
  EXPECT_TRUE(rowsOf(18108).empty());
  const auto labels = rowsOf(504);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(text(labels[0], 1668), "Aeule");
  EXPECT_EQ(integer(labels[0], 1653), 910);
  EXPECT_EQ(text(labels[0], 102), "#");
  EXPECT_EQ(integer(labels[0], 1666), 3);
  EXPECT_EQ(integer(labels[0], 1667), 4);
  const auto addresses = rowsOf(60020);
  ASSERT_EQ(addresses.size(), 1u);
  // An address without its street stays in the table, marked by "!" in attribute 102, and keeps
  // its house number as label text.
  EXPECT_EQ(text(addresses[0], 102), "!");
  EXPECT_EQ(text(addresses[0], 1656), "#000000");
  EXPECT_EQ(text(addresses[0], 1668), "7");
  EXPECT_TRUE(m_log.printed("* 1 addresses without street - marked as Information=!"));
}

TEST_F(FinalizeTest, RoadsAcrossDistrictsAreSplit) {
  // Two squares side by side: West from 9.00 to 9.01 and East from 9.01 to 9.02, with nodes 102
  // and 103 as their common border.
  const std::string districts = node(101, 47.00, 9.00) + node(102, 47.00, 9.01) + node(103, 47.01, 9.01) + node(104, 47.01, 9.00) +
                                node(105, 47.00, 9.02) + node(106, 47.01, 9.02);
  // Node 2 lies just past the border at 9.01. The stretch from node 1 to node 2 is therefore
  // almost wholly in West (0.0050 of 0.0051 degrees), and the one from node 2 to node 3 wholly in
  // East.
  const std::string roads = node(1, 47.005, 9.005) + node(2, 47.005, 9.0101) + node(3, 47.005, 9.015) + node(4, 47.006, 9.0101);
  // The service way meets Landstrasse at node 2 and makes a junction there, so the road has more
  // than one edge. SingleEdgeRoadsGetNoNames shows the other case, where no name is given.
  const std::string ways = way(20, {101, 102, 103, 104, 101}, tag("boundary", "administrative") + tag("admin_level", "6") + tag("name", "West")) +
                           way(21, {102, 105, 106, 103, 102}, tag("boundary", "administrative") + tag("admin_level", "6") + tag("name", "East")) +
                           way(10, {1, 2, 3}, tag("highway", "residential") + tag("name", "Landstrasse")) +
                           way(11, {2, 4}, tag("highway", "service"));
  ASSERT_EQ(load(osmFile(districts + roads + ways), kEverything), 1);
  // Called directly and not through FinalizeOSM, to test this step alone: names of level 6
  // boundaries go into attribute 61062, and 0 means success.
  ASSERT_EQ(AssignAdminNames(m_job, m_chart, 61062, 6), 0);
  std::vector<std::string> names;
  for (const std::int32_t row : rowsOf(60160))
    if (text(row, 60030) == "Landstrasse") names.push_back(text(row, 61062));
  std::sort(names.begin(), names.end());
  // One way of the file ends up as two rows with the same street name, one for each district.
  EXPECT_EQ(names, (std::vector<std::string>{"East", "West"}));
}

TEST_F(FinalizeTest, SingleEdgeRoadsGetNoNames) {
  // Road and address both lie wholly inside West, so a missing district name can't come from their
  // position. The road has no junction and is a single edge.
  const std::string nodes = node(101, 47.00, 9.00) + node(102, 47.00, 9.01) + node(103, 47.01, 9.01) + node(104, 47.01, 9.00) +
                            node(1, 47.005, 9.002) + node(2, 47.005, 9.008) +
                            node(3, 47.006, 9.005, tag("addr:housenumber", "1") + tag("addr:street", "Gasse"));
  const std::string ways = way(20, {101, 102, 103, 104, 101}, tag("boundary", "administrative") + tag("admin_level", "6") + tag("name", "West")) +
                           way(10, {1, 2}, tag("highway", "residential") + tag("name", "Gasse"));
  ASSERT_EQ(load(osmFile(nodes + ways), kEverything), 1);
  ASSERT_EQ(AssignAdminNames(m_job, m_chart, 61062, 6), 0);
  // Neither the road nor the address that names it gets attribute 61062.
  for (const std::int32_t row : rowsOf(60160)) EXPECT_EQ(value(row, 61062), nullptr);
  for (const std::int32_t row : rowsOf(60020)) EXPECT_EQ(value(row, 61062), nullptr);
}

TEST_F(FinalizeTest, DisplayLevelsBySize) {
  // 350 m and 50 m long buildings; a lake of 80 m.
  const std::string nodes = node(1, 47.0, 9.0) + node(2, 47.0, 9.0046) + node(3, 47.0001, 9.0046) + node(4, 47.0001, 9.0) +
                            node(5, 47.01, 9.0) + node(6, 47.01, 9.00066) + node(7, 47.0101, 9.00066) + node(8, 47.0101, 9.0) +
                            node(9, 47.02, 9.0) + node(10, 47.02, 9.001) + node(11, 47.0207, 9.001) + node(12, 47.0207, 9.0);
  const std::string ways = way(20, {1, 2, 3, 4, 1}, tag("building", "yes")) + way(21, {5, 6, 7, 8, 5}, tag("building", "yes")) +
                           way(22, {9, 10, 11, 12, 9}, tag("natural", "water"));
  ASSERT_EQ(load(osmFile(nodes + ways), kEverything), 1);
  SetDisplayLevelsBySize(m_job, m_chart);
  // The larger the object, the lower its level: 21 for the 350 m building, 23 for the lake and 24
  // for the 50 m building.
  EXPECT_EQ(integer(rowWithSource(60060, "way=20"), 61230), 21);
  EXPECT_EQ(integer(rowWithSource(60060, "way=21"), 61230), 24);
  EXPECT_EQ(integer(rowWithSource(60390, "way=22"), 61230), 23);
}

TEST_F(FinalizeTest, DuplicatePoisAndAddresses) {
  // Cafés 150 m and 250 m apart (0.002° and 0.0033° of longitude at 47°).
  const std::string cafes = node(1, 47.0, 9.0, tag("amenity", "cafe") + tag("name", "Adler")) +
                            node(2, 47.0, 9.002, tag("amenity", "cafe") + tag("name", "Adler")) +
                            node(3, 47.1, 9.0, tag("amenity", "cafe") + tag("name", "Hirschen")) +
                            node(4, 47.1, 9.0033, tag("amenity", "cafe") + tag("name", "Hirschen"));
  // Both addresses below name this street, so they count as having one and differ only in the
  // distance to their twins.
  const std::string streets = node(5, 47.05, 9.0) + node(6, 47.05, 9.01);
  // One address 50 m apart from a node and from a way, another 300 m apart.
  const std::string addressNodes = node(7, 47.0502, 9.004, tag("addr:housenumber", "1") + tag("addr:street", "Haupt")) +
                                   node(8, 47.0504, 9.0046) + node(9, 47.0506, 9.0046) + node(10, 47.0506, 9.0048) +
                                   node(11, 47.0502, 9.006, tag("addr:housenumber", "2") + tag("addr:street", "Haupt")) +
                                   node(12, 47.0531, 9.006) + node(13, 47.0533, 9.006) + node(14, 47.0533, 9.0062);
  // Ways 31 and 32 are closed outlines with the same number and street as nodes 7 and 11. The
  // first lies close to its node, the second about 0.0029 degrees of latitude, or 320 m, north of
  // it.
  const std::string ways = way(30, {5, 6}, tag("highway", "residential") + tag("name", "Haupt")) +
                           way(31, {8, 9, 10, 8}, tag("addr:housenumber", "1") + tag("addr:street", "Haupt")) +
                           way(32, {12, 13, 14, 12}, tag("addr:housenumber", "2") + tag("addr:street", "Haupt"));
  ASSERT_EQ(load(osmFile(cafes + streets + addressNodes + ways), kEverything), 1);
  ASSERT_EQ(FinalizeOSM(m_job, m_chart, kNoTowns, 0, 0, 0), 0);
  // Of two equal cafés 150 m apart the later one is marked with attribute 1675 and its row stays.
  // At 250 m neither is marked.
  EXPECT_EQ(value(rowWithSource(18004, "nod=1"), 1675), nullptr);
  EXPECT_NE(value(rowWithSource(18004, "nod=2"), 1675), nullptr);
  EXPECT_EQ(value(rowWithSource(18004, "nod=3"), 1675), nullptr);
  EXPECT_EQ(value(rowWithSource(18004, "nod=4"), 1675), nullptr);
  // Addresses are treated differently from cafés: the near duplicate made from the way is removed
  // from the table, and the node's address stays. The distant pair keeps both rows.
  EXPECT_GE(rowWithSource(60020, "nod=7"), 0);
  EXPECT_EQ(rowWithSource(60020, "way=31"), -1);
  EXPECT_GE(rowWithSource(60020, "nod=11"), 0);
  EXPECT_GE(rowWithSource(60020, "way=32"), 0);
}

// The areas whose priorities are compared: for every box the earlier boxes,
// latest first, that hold it or lie in it, as comparing it with every earlier
// box finds them. Nested chains, equal and edge-sharing boxes, overlapping
// and far apart ones, and boxes turned inside out (an area without a ring,
// which the comparisons pair with everything), at random and as listed.
TEST(AreaPriorityPairsTest, EveryNestedPairIsFoundAndNoOther) {
  // The slow but plain reference that compares each box with all the earlier ones. In the third
  // case below, box 3 equals box 0 and holds boxes 1 and 2, so its list is 2, 1, 0; boxes 4 and 5
  // only touch others and get empty lists.
  const auto everyEarlier = [](const std::vector<ChExtent>& boxes) {
    // The comparisons include equality, so equal boxes hold each other and an inner box may share
    // an edge with the outer one.
    const auto holds = [](const ChExtent& o, const ChExtent& i) {
      return o.xmin <= i.xmin && o.ymin <= i.ymin && o.xmax >= i.xmax && o.ymax >= i.ymax;
    };
    std::vector<std::vector<std::uint32_t>> earlier(boxes.size());
    for (std::uint32_t a = 0; a < boxes.size(); ++a)
      for (std::uint32_t b = a; b-- > 0;)
        if (holds(boxes[a], boxes[b]) || holds(boxes[b], boxes[a])) earlier[a].push_back(b);
    return earlier;
  };
  // With the minimum at the largest value and the maximum at the smallest, every box passes
  // holds() as its outer box, another hollow one included.
  constexpr ChExtent kHollow{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // The fourth case ends with a band that crosses the large boxes without nesting, and the last
  // with a box inverted in y only, which still counts as lying in {3, 3, 4, 4}.
  std::vector<std::vector<ChExtent>> cases = {
      {},
      {{0, 0, 10, 10}},
      {{0, 0, 10, 10}, {2, 2, 8, 8}, {4, 4, 6, 6}, {0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 20, 10}},
      {{5, 5, 6, 6}, {0, 0, 100, 100}, {50, 50, 60, 60}, {0, 0, 100, 100}, {-5, 40, 105, 45}},
      {kHollow, {0, 0, 10, 10}, kHollow, {3, 3, 4, 4}, {3, 5, 4, 2}},
  };
  // The fixed seed gives the same boxes on each run. A spread of 20 crowds 400 boxes of at most 5
  // by 5 together, with many equal or nested; a spread of 1000 scatters them.
  std::mt19937 random(7);
  for (const int spread : {20, 1000}) {
    std::vector<ChExtent> boxes;
    for (int i = 0; i < 400; ++i) {
      const int x = static_cast<int>(random() % spread), y = static_cast<int>(random() % spread);
      const int w = static_cast<int>(random() % (spread / 4 + 1)), h = static_cast<int>(random() % (spread / 4 + 1));
      boxes.push_back(random() % 50 == 0 ? kHollow : ChExtent{x, y, x + w, y + h});
    }
    cases.push_back(boxes);
  }
  for (std::size_t c = 0; c < cases.size(); ++c) {
    // Compares whole lists, so a wrong order within a list fails as well as a missing or extra
    // pair.
    EXPECT_EQ(osm_detail::earlierNestedBoxes(cases[c]), everyEarlier(cases[c])) << "case " << c;
  }
}

// The finalisation's work (rows its table walks) grows with the map: each
// street label made once walked every row for the next user value, which
// made the main job's finalisation grow with the square of the map.
TEST_F(FinalizeTest, TheWorkGrowsWithTheStreets) {
  // Loads a map of the given number of streets and returns the rows walked since the load.
  const auto rowsVisited = [&](int streets) {
    std::string nodes, ways;
    for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(streets); ++k) {
      // Streets form columns of 40, 0.001 degrees apart in latitude, with 0.003 degrees between
      // columns. As each is 0.002 long, none touch: street 41 starts at 47.001, 9.003.
      const double lat = 47.0 + 0.001 * static_cast<double>(k % 40), lon = 9.0 + 0.003 * static_cast<double>(k / 40);
      const std::string name = "Street " + std::to_string(k);
      nodes += node(3 * k + 1, lat, lon) + node(3 * k + 2, lat, lon + 0.002) +
               node(3 * k + 3, lat + 0.0002, lon + 0.001, tag("addr:housenumber", "1") + tag("addr:street", name));
      ways += way(k + 1, {3 * k + 1, 3 * k + 2}, tag("highway", "residential") + tag("name", name));
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
    // double.
    EXPECT_EQ(load(osmFile(nodes + ways), kEverything), 1);
    // Read after the load, so that the rows the load itself walks don't count.
    const std::uint64_t before = m_chart->featureTable->rowsVisited;
    EXPECT_EQ(FinalizeOSM(m_job, m_chart, kNoTowns, 0, 0, 0), 0);
    EXPECT_EQ(rowsOf(504).size(), static_cast<std::size_t>(streets)) << "a label per street";
    return static_cast<double>(m_chart->featureTable->rowsVisited - before);
  };
  // Four times the streets, at most 6.5 times the work (a walk per label
  // makes it sixteen). The margin is wide because the table's arrays grow by
  // half again and move only when the heap cannot grow them in place: each
  // move walks the rows once, so one size may walk a third more than
  // another, from run to run.
  const double small = rowsVisited(1000), large = rowsVisited(4000);
  EXPECT_LE(large, 6.5 * small) << small << " rows walked for 1000 streets, " << large << " for 4000";
}

TEST_F(FinalizeTest, TheSampleExtractFinalises) {
  const auto& path = import_test::sampleOsm();
  // An empty path means that unpacking failed; the test stops here instead of trying to load a
  // file without a name.
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(LoadOSM(m_job, path.c_str(), &m_chart, 100000, nullptr, nullptr, kOsmDefaultOptions | 0x4000, 0), 1);
  m_log.lines.clear();
  const int towns[4] = {8, 0, 0, 0};
  ASSERT_EQ(FinalizeOSM(m_job, m_chart, towns, 0, 0, 0), 0);
  // Counts the marked addresses in the chart, to be compared with the number the finalisation
  // printed.
  int marked = 0;
  for (const std::int32_t row : rowsOf(60020)) marked += text(row, 102) == "!";
  // Stays at -1 when no log line yields a number, and the comparison is then left out.
  int reported = -1;
  for (const auto& line : m_log.lines)
    if (std::sscanf(line.c_str(), "* %d addresses without street", &reported) == 1) break;
  if (reported >= 0) {
    EXPECT_EQ(reported, marked);
  }
  EXPECT_FALSE(rowsOf(504).empty());
}

}  // namespace
