// Relations, turn restrictions and the topology clean-up on small files.

#include <gtest/gtest.h>

#include <algorithm>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "platform/win/codepage.h"
#include "tests/import/osm/osm_file_fixture.h"

namespace {

using osm_test::node;
using osm_test::osmFile;
using osm_test::OsmFileTest;
using osm_test::tag;
using osm_test::way;

// Writes small OSM texts, loads them through the fixture and inspects the chart and the log that
// result. One group of helpers composes relations, restrictions and a four-armed crossing as XML;
// the other picks features out of the chart by class and decodes their attributes. The tests join
// the two: restrictions and barriers are checked by their 1666 objects and the counts in the
// report, multipolygons by their contours, and layered roads by heights and drawing priority.
// Features are looked up again after a load, because they belong to the chart it filled. The flag
// set below serves the street name test, which needs more than the default load.
constexpr std::uint32_t kFamilies = 0x4 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000;

// Holds bare pointers, which is enough because the tests fill them from string literals.
struct Member {
  const char* type;
  std::uint64_t ref;
  const char* role;
};

// Members keep the order given and come before the tags. Nothing is escaped, so types, roles and
// tags have to be valid XML as passed.
std::string relation(std::uint64_t id, const std::vector<Member>& members, const std::string& tags) {
  std::string text = "<relation id=\"" + std::to_string(id) + "\">";
  for (const Member& m : members)
    text += std::string("<member type=\"") + m.type + "\" ref=\"" + std::to_string(m.ref) + "\" role=\"" + m.role + "\"/>";
  return text + tags + "</relation>\n";
}

std::string restriction(std::uint64_t id, const char* value, const std::vector<Member>& members) {
  return relation(id, members, tag("type", "restriction") + tag("restriction", value));
}

std::string road() { return tag("highway", "residential"); }

// An attribute that is absent gives an empty string, just like one with empty text, so a
// comparison with "" cannot tell the two apart. The stored bytes are converted with code page 1252
// and handed back as UTF-8, so they can be compared with literals.
std::string textOf(_chart_* chart, const ChFeature* f, int code) {
  std::uint8_t type = 0;
  const std::uint8_t* d = ch_FindAttrValue(ch_GetFeatureAttrList(f), static_cast<std::int16_t>(code), &type);
  (void)chart;
  return d ? platform::win::utf16ToUtf8(ConvNationalToUtf16(reinterpret_cast<const char*>(d), 1252)) : std::string();
}

// Walks the table from its start (a null predecessor) until no feature follows, so the result is
// in table order. The pointers lead into the chart and must not be used once it is gone.
std::vector<const ChFeature*> objects(_chart_* chart, int objectClass) {
  std::vector<const ChFeature*> out;
  for (ChFeature* f = ch_NextFeature(chart->featureTable, nullptr); f; f = ch_NextFeature(chart->featureTable, f))
    if (ch_GetFeatureCode(f) == objectClass) out.push_back(f);
  return out;
}

// A crossing at node 1 with arms to the west (2), east (3), north (4) and
// south (5), each arm a road way of its own (ids 12 to 15).
std::string crossingNodes() {
  return node(1, 47.0, 9.0) + node(2, 47.0, 8.99) + node(3, 47.0, 9.01) + node(4, 47.01, 9.0) + node(5, 46.99, 9.0);
}
// Way 12 ends at node 1 and the other three start there, so the four arms share that node as an
// end point.
std::string crossingWays() {
  return way(12, {2, 1}, road()) + way(13, {1, 3}, road()) + way(14, {1, 4}, road()) + way(15, {1, 5}, road());
}
// Nodes and ways are also available separately, so a test can put further nodes between them and
// still keep all nodes ahead of the ways.
std::string crossing() { return crossingNodes() + crossingWays(); }

// Coming from the west on way 12 with only way 13 allowed, the exits left over are ways 14 and 15.
// One relation therefore yields two no-turn lines.
TEST_F(OsmFileTest, StraightOnlyAtACrossingForbidsBothSideExits) {
  ASSERT_EQ(load(osmFile(crossing() + restriction(100, "only_straight_on",
                                                   {{"way", 12, "from"}, {"node", 1, "via"}, {"way", 13, "to"}}))),
            1);
  // The figure counts the lines drawn, not the relations read: one relation, "Applied - 2".
  EXPECT_TRUE(m_log.printed("Restrictions:\r\nApplied - 2")) << m_log.lines.size();
  int lines = 0;
  // Geometry kind 2 is the line form; the comparison adds 0 or 1 per object.
  for (const ChFeature* f : objects(m_chart, 1666)) lines += ch_GetFeatureGeomKind(f) == 2;
  EXPECT_EQ(lines, 2);
}

// Each restriction that needs a second no-turn line copies its object; the
// copies take the next user values, one each, after every other row's.
TEST_F(OsmFileTest, RestrictionCopiesTakeTheNextUserValues) {
  // The second restriction runs from north to south, so its side exits are ways 12 and 13. Two
  // lines for each restriction make four.
  ASSERT_EQ(load(osmFile(crossing() +
                         restriction(100, "only_straight_on", {{"way", 12, "from"}, {"node", 1, "via"}, {"way", 13, "to"}}) +
                         restriction(101, "only_straight_on", {{"way", 14, "from"}, {"node", 1, "via"}, {"way", 15, "to"}}))),
            1);
  ChFeatureTable* table = m_chart->featureTable;
  std::vector<std::uint32_t> values, copies;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    const std::uint32_t value = ch_GetFeatureUserValue(table, ch_FeatureRow(table, f));
    values.push_back(value);
    if (ch_GetFeatureCode(f) == 1666 && ch_GetFeatureGeomKind(f) == 2) copies.push_back(value);
  }
  ASSERT_EQ(copies.size(), 4u);  // two lines per restriction: the object and its copy
  std::sort(values.begin(), values.end());
  // Sorting puts equal values side by side, so finding no equal neighbours proves that all are
  // distinct.
  EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end()) << "user values repeat";
  std::sort(copies.begin(), copies.end());
  // Of the four sorted values the upper two belong to the copies. They must be the two highest in
  // the whole table and directly follow one another.
  EXPECT_EQ(copies[3], values.back());
  EXPECT_EQ(copies[2], values.back() - 1);
}

// A restriction that cannot be applied still leaves a 1666 object, with the reason in attribute
// 102, and is counted under its kind in the report. The figures in brackets are the numbers of
// from, via and to members: two from ways, no via and one to give 2-0-1. In the third case the via
// part is split into ways and nodes, so one via way and no via node read 1-1/0-1.
TEST_F(OsmFileTest, RestrictionProblems) {
  const struct {
    const char* name;
    std::string relation;
    std::string information;
    std::string report;
  } cases[] = {
      {"two from ways", restriction(100, "no_left_turn", {{"way", 12, "from"}, {"way", 15, "from"}, {"way", 14, "to"}}),
       "multiplied (no left 2-0-1)", "Bad (multiplied) - 1"},
      {"no to member", restriction(100, "no_left_turn", {{"way", 12, "from"}, {"node", 1, "via"}}), "no 'to' (no left 1-1-0)",
       "Bad (no 'to') - 1"},
      {"straight only through a via way",
       restriction(100, "only_straight_on", {{"way", 12, "from"}, {"way", 13, "via"}, {"way", 14, "to"}}),
       "complex of 3 ways (straight only 1-1/0-1)", "Complex - 1"},
  };
  for (const auto& c : cases) {
    // Each case replaces the chart's content by a load of its own; a failed load ends the test,
    // since there would be nothing to inspect.
    ASSERT_EQ(load(osmFile(crossing() + c.relation)), 1) << c.name;
    EXPECT_TRUE(m_log.printed(c.report)) << c.name;
    bool found = false;
    for (const ChFeature* f : objects(m_chart, 1666)) found = found || textOf(m_chart, f, 102) == c.information;
    EXPECT_TRUE(found) << c.name;
  }
}

TEST_F(OsmFileTest, FromAndToThatNeverMeet) {
  // These two nodes carry way 16, which shares no node with the crossing, so ways 12 and 16 have
  // no place to meet.
  const std::string farNodes = node(6, 47.02, 9.02) + node(7, 47.03, 9.03);
  ASSERT_EQ(load(osmFile(crossingNodes() + farNodes + crossingWays() + way(16, {6, 7}, road()) + restriction(100, "no_right_turn", {{"way", 12, "from"}, {"way", 16, "to"}}))), 1);
  EXPECT_TRUE(m_log.printed("Bad (no proper connection) - 1"));
  const auto markers = objects(m_chart, 1666);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(textOf(m_chart, markers[0], 102), "no proper connection (no right)");
  // The problem is marked by geometry kind 1, not by the kind 2 line of an applied restriction.
  EXPECT_EQ(ch_GetFeatureGeomKind(markers[0]), 1);
}

// Both relations ban the same turn, from the west arm into the south arm, and differ only in their
// ids. One is drawn; the other stays as an object that names its twin.
TEST_F(OsmFileTest, IdenticalRestrictionsAreAppliedOnce) {
  const std::vector<Member> members = {{"way", 12, "from"}, {"node", 1, "via"}, {"way", 15, "to"}};
  ASSERT_EQ(load(osmFile(crossing() + restriction(100, "no_right_turn", members) + restriction(101, "no_right_turn", members))),
            1);
  EXPECT_TRUE(m_log.printed("Restrictions:\r\nApplied - 1"));
  EXPECT_TRUE(m_log.printed("Ignored - 1"));
  bool ignored = false;
  // rfind with position 0 matches only at the start, which leaves open what follows the prefix.
  for (const ChFeature* f : objects(m_chart, 1666)) ignored = ignored || textOf(m_chart, f, 102).rfind("ignored: identical to ", 0) == 0;
  EXPECT_TRUE(ignored);
}

TEST_F(OsmFileTest, BarriersOnRoads) {
  // A bollard in the middle of a road: two no-turn lines.
  const std::string middle = node(1, 47.0, 9.0) + node(2, 47.0, 9.001, tag("barrier", "bollard")) + node(3, 47.0, 9.002) +
                             way(10, {1, 2}, road()) + way(11, {2, 3}, road());
  // Node 2 ends way 10 and starts way 11, so the bollard stands where two roads join.
  ASSERT_EQ(load(osmFile(middle)), 1);
  EXPECT_TRUE(m_log.printed("Barriers - 2"));
  // At a road end it is deleted.
  const std::string end = node(1, 47.0, 9.0) + node(2, 47.0, 9.001, tag("barrier", "bollard")) + way(10, {1, 2}, road());
  // Here the bollard's node belongs to way 10 alone, so there is no passage to forbid.
  ASSERT_EQ(load(osmFile(end)), 1);
  EXPECT_TRUE(objects(m_chart, 1666).empty());
  // No restrictions, no report.
  for (const auto& line : m_log.lines) EXPECT_EQ(line.rfind("Restrictions:", 0), std::string::npos);
}

TEST_F(OsmFileTest, MultipolygonHoles) {
  const std::string outer = node(1, 47.00, 9.00) + node(2, 47.00, 9.01) + node(3, 47.01, 9.01) + node(4, 47.01, 9.00);
  const std::string inner = node(5, 47.002, 9.002) + node(6, 47.002, 9.008) + node(7, 47.008, 9.008) + node(8, 47.008, 9.002);
  // Only way 10 has a landuse tag, hence a single forest object. Ways 11 and 12 form the hole
  // together: 5-6-7 and 7-8-5 close into one ring.
  const std::string ways = way(10, {1, 2, 3, 4, 1}, tag("landuse", "forest")) + way(11, {5, 6, 7}) + way(12, {7, 8, 5});
  const std::string twoPieces = relation(20, {{"way", 10, "outer"}, {"way", 11, "inner"}, {"way", 12, "inner"}},
                                         tag("type", "multipolygon"));
  ASSERT_EQ(load(osmFile(outer + inner + ways + twoPieces)), 1);
  const auto forests = objects(m_chart, 60450);
  ASSERT_EQ(forests.size(), 1u);
  const ChElementRef* ref = ch_GetFeatureGeomRef(const_cast<ChFeature*>(forests[0]));
  ASSERT_NE(ref, nullptr);
  // The area record refers to its contours: the outer one and the joined hole make 2.
  EXPECT_EQ(m_chart->topology.tables->areas.records[chRefIndex(*ref)].refCount, 2);

  // Way 12 is still in the file but no longer a member. The inner piece 5-6-7 never returns to
  // node 5, so it makes no hole.
  const std::string onePiece = relation(20, {{"way", 10, "outer"}, {"way", 11, "inner"}}, tag("type", "multipolygon"));
  ASSERT_EQ(load(osmFile(outer + inner + ways + onePiece)), 1);
  const auto single = objects(m_chart, 60450);
  ASSERT_EQ(single.size(), 1u);
  ref = ch_GetFeatureGeomRef(const_cast<ChFeature*>(single[0]));
  // Only the outer contour is left; the open piece must not spoil the area itself.
  EXPECT_EQ(m_chart->topology.tables->areas.records[chRefIndex(*ref)].refCount, 1);
}

// The house node has a number but no street of its own. The name has to come from way 10 through
// the relation, and its slash is stored as a single backslash.
TEST_F(OsmFileTest, AssociatedStreetNames) {
  const std::string nodes = node(1, 47.0, 9.0) + node(2, 47.0, 9.001) +
                            node(3, 47.0001, 9.0005, tag("addr:housenumber", "5"));
  const std::string street = way(10, {1, 2}, road() + tag("name", "Ober/Unter"));
  const std::string related = relation(20, {{"way", 10, "street"}, {"node", 3, "house"}}, tag("type", "associatedStreet"));
  ASSERT_EQ(load(osmFile(nodes + street + related), kFamilies), 1);
  const auto addresses = objects(m_chart, 60020);
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(textOf(m_chart, addresses[0], 60030), "Ober\\Unter");
}

TEST_F(OsmFileTest, LayeredBridgesAndNestedAreas) {
  // A 1,000 m bridge between two ground roads: heights 30, ramps of 50 m.
  const std::string nodes = node(1, 47.0, 8.99) + node(2, 47.0, 9.0) + node(3, 47.0, 9.0132) + node(4, 47.0, 9.02);
  // Way 11 shares nodes 2 and 3 with the ground roads. At latitude 47 its 0.0132 degrees of
  // longitude are about 0.0132 * 111,320 * 0.682 = 1,002 m, long enough for both ramps.
  const std::string roads = way(10, {1, 2}, road()) + way(11, {2, 3}, tag("highway", "primary") + tag("layer", "1")) +
                            way(12, {3, 4}, road());
  const std::string forest = node(5, 46.99, 8.98) + node(6, 46.99, 9.03) + node(7, 46.995, 9.03) + node(8, 46.995, 8.98);
  // The park spans 46.991 to 46.994 and 8.99 to 9.0, wholly within the forest's 46.99 to 46.995
  // and 8.98 to 9.03.
  const std::string park = node(9, 46.991, 8.99) + node(50, 46.991, 9.0) + node(51, 46.994, 9.0) + node(52, 46.994, 8.99);
  const std::string areas = way(13, {5, 6, 7, 8, 5}, tag("landuse", "forest")) + way(14, {9, 50, 51, 52, 9}, tag("leisure", "park"));
  ASSERT_EQ(load(osmFile(nodes + forest + park + roads + areas)), 1);
  const ChFeature* bridge = nullptr;
  // The three roads can share a class, so the bridge is told apart by attribute 129, which names
  // the source way.
  for (const ChFeature* f : objects(m_chart, 60160))
    if (textOf(m_chart, f, 129) == "way=11") bridge = f;
  ASSERT_NE(bridge, nullptr);
  // Attribute 102 takes the problem texts in the tests above; here it must be empty or absent.
  EXPECT_EQ(textOf(m_chart, bridge, 102), "");
  std::uint8_t type = 0;
  const std::uint8_t* priority = ch_FindAttrValue(ch_GetFeatureAttrList(bridge), 1653, &type);
  // The value is stored low byte first: 157 is the bytes 157 and 0.
  EXPECT_EQ(priority[0] | (priority[1] << 8), 157);
  const ChElementRef* ref = ch_GetFeatureGeomRef(const_cast<ChFeature*>(bridge));
  const ChElementTables& t = *m_chart->topology.tables;
  // Two steps lead to the vertices: the feature's reference gives a line record, and that line's
  // first reference gives the edge.
  const ChEdgeRecord& edge = t.edges.records[chRefIndex(t.lines.records[chRefIndex(*ref)].refs[0])];
  // Asserted before the heights are read, since they are looked up only for an edge flagged as 3D.
  ASSERT_TRUE(edge.flags & kChEdge3D);
  const std::int32_t* z = chEdgeDepths(edge);
  // Both ends stay at 0 so that the bridge meets the ground roads at their height; the 30 is
  // reached only between the ramps.
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(z[edge.vertexCount - 1], 0);
  EXPECT_EQ(*std::max_element(z, z + edge.vertexCount), 30);
  EXPECT_EQ(edge.vertexCount, 4);  // two ramp points inserted
  // The park inside the forest is drawn above it.
  const auto parks = objects(m_chart, 60440), forests = objects(m_chart, 60450);
  // The sizes are asserted first because element 0 of both lists is used below.
  ASSERT_EQ(parks.size(), 1u);
  ASSERT_EQ(forests.size(), 1u);
  const std::uint8_t* parkPriority = ch_FindAttrValue(ch_GetFeatureAttrList(parks[0]), 1653, &type);
  const std::uint8_t* forestPriority = ch_FindAttrValue(ch_GetFeatureAttrList(forests[0]), 1653, &type);
  EXPECT_GT(parkPriority[0], forestPriority[0]);
}

}  // namespace
