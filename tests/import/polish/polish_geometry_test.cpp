// House-number positions, line objects split in two, the edge between two
// nodes and the address order.

#include <gtest/gtest.h>

#include "chart/model/element_ids.h"
#include "convert/attr_values.h"
#include "import/chart_queries.h"
#include "import/polish/polish_geometry.h"
#include "import/polish/routing_nodes.h"
#include "tests/import/polish/polish_fixture.h"

namespace {

// Tests the geometry helpers on a few hand-placed nodes and edges, where the expected results can
// be worked out by eye. Edges are named by signed index: a negative one is walked from its end to
// its start. House numbers take two steps, positions along an edge and then texts for those
// positions, and each step is tested alone. Address order is checked on objects that carry only
// attributes.
class PolishGeometryTest : public polish_test::WorkChartTest {};

TEST_F(PolishGeometryTest, HouseNumberPositionsAlongAnEdge) {
  // Three numbers on a length of 400 are spaced 400 / 4 = 100 apart. The single segment gets two
  // positions, at 100 and 300, holding 2 and 1 numbers, which add up to the three asked for.
  const std::int32_t straight = edge(node(0, 0), node(400, 0));
  auto positions = HouseNumberPositions(straight, topology(), false, 3);
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0].x, 100);
  EXPECT_EQ(positions[0].numbers, 2);
  EXPECT_EQ(positions[1].x, 300);
  EXPECT_EQ(positions[1].numbers, 1);

  // The same length in three segments gives each segment one position with one number, at 100, 200
  // and 300.
  const std::int32_t threeSegments = edge(node(0, 1000), node(400, 1000), {{133, 1000}, {267, 1000}});
  positions = HouseNumberPositions(threeSegments, topology(), false, 3);
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[0].x, 100);
  EXPECT_EQ(positions[1].x, 200);
  EXPECT_EQ(positions[2].x, 300);
  for (const auto& p : positions) EXPECT_EQ(p.numbers, 1);

  // The walk is 300 + 300 long, so its middle is the corner itself and not the midpoint between
  // the end nodes.
  const std::int32_t bent = edge(node(0, 2000), node(300, 2300), {{0, 2300}});
  positions = HouseNumberPositions(bent, topology(), true, 1);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].x, 0);
  EXPECT_EQ(positions[0].y, 2300);  // the middle of the walk from the end
  // No numbers to place, or an edge index that does not exist, gives an empty result.
  EXPECT_TRUE(HouseNumberPositions(straight, topology(), false, 0).empty());
  EXPECT_TRUE(HouseNumberPositions(9999, topology(), false, 3).empty());
}

TEST(PolishHouseNumberValuesTest, RunsOverPositions) {
  // The counts 2, 2 and 1 use up five numbers in a row. From 1 in steps of 2 these are 1, 3, 5, 7
  // and 9; a position with two shows first and last, and one with a single number has no
  // separator.
  const std::vector<PolishHousePosition> twoTwoOne = {{0, 0, 2}, {0, 0, 2}, {0, 0, 1}};
  EXPECT_EQ(HouseNumberValues(1, 2, "->", twoTwoOne), (std::vector<std::string>{"1->3", "5->7", "9"}));
  EXPECT_EQ(HouseNumberValues(10, 1, "=>", twoTwoOne), (std::vector<std::string>{"10=>11", "12=>13", "14"}));
  EXPECT_TRUE(HouseNumberValues(1, 2, "->", {}).empty());
}

TEST_F(PolishGeometryTest, SplitLineObjectKeepsAttributes) {
  const std::int32_t a = node(0, 0), b = node(100, 0), c = node(200, 0), d = node(300, 0);
  const std::int32_t e1 = edge(a, b), e2 = edge(b, c), e3 = edge(c, d);
  const std::int32_t l = line({e1, e2, e3});
  ChFeature* road = ConvNewObject(table(), 60160);
  const std::int32_t row = ch_FeatureRow(table(), road);
  ConvSetObjNumber(m_dictionary, road, 60407, 50, table(), 0);
  const ChElementRef ref = chMakeRef(l, kChKindLine);
  ASSERT_EQ(ch_SetFeatureGeometry(road, 1, &ref, m_chart), 0);

  // The last argument is how many edges the object keeps. Keeping 0 or all 3 would leave one side
  // empty, so nothing is split.
  EXPECT_EQ(SplitLineObject(m_chart, row, 0), 0);
  EXPECT_EQ(SplitLineObject(m_chart, row, 3), 0);
  const std::int32_t before = ch_FeatureCount(table());
  ASSERT_EQ(SplitLineObject(m_chart, row, 1), 1);
  EXPECT_EQ(ch_FeatureCount(table()), before + 1);
  EXPECT_EQ(ConvLineObjectEdges(m_chart, row), (std::vector<std::int32_t>{e1}));
  std::int32_t other = -1;
  // Finds the new half as the other live road. This works only while there are two roads, so it
  // must run before the twin is made.
  for (std::int32_t r = 0; r < table()->rowCount; ++r)
    if (r != row && !ch_IsRowFree(table(), r) && ch_GetFeatureCode(feature(r)) == 60160) other = r;
  ASSERT_GE(other, 0);
  EXPECT_EQ(ConvLineObjectEdges(m_chart, other), (std::vector<std::int32_t>{e2, e3}));
  EXPECT_EQ(number(other, 60407), 50.0);

  // A line two objects share: the split object gets a line of its own.
  ChFeature* twin = ConvNewObject(table(), 60160);
  const std::int32_t twinRow = ch_FeatureRow(table(), twin);
  // The reference is copied by value, so it still names the shared line after the split gives the
  // other object a new one.
  const ChElementRef otherLine = *ch_GetFeatureGeomRef(feature(other));
  ASSERT_EQ(ch_SetFeatureGeometry(twin, 1, &otherLine, m_chart), 0);
  ASSERT_EQ(SplitLineObject(m_chart, other, 1), 1);
  EXPECT_EQ(ConvLineObjectEdges(m_chart, other), (std::vector<std::int32_t>{e2}));
  // Shortening the shared line in place would have taken e3 from the twin as well.
  EXPECT_EQ(ConvLineObjectEdges(m_chart, twinRow), (std::vector<std::int32_t>{e2, e3}));
}

TEST_F(PolishGeometryTest, EdgeBetweenNodesByDirectionAndRoadNumber) {
  const std::int32_t a = node(0, 0), b = node(100, 0), c = node(200, 0);
  // Two edges join a and b in opposite directions, with inner points on either side, so only sign
  // and number tell them apart.
  const std::int32_t plain = edge(a, b, {{50, 10}});
  const std::int32_t numbered = edge(b, a, {{50, -10}});
  const std::int32_t single = edge(c, b);
  PolishSetElementNumber(topology(), kChKindEdge, numbered, 17);
  // With -1 no number is asked for. The numbered edge runs from b to a, so going from a to b makes
  // it negative.
  EXPECT_EQ(EdgeBetweenNodes(m_chart, a, b, -1), -numbered);
  EXPECT_EQ(EdgeBetweenNodes(m_chart, a, b, 17), -numbered);
  // Neither of the two edges has the number 5, so there is no answer.
  EXPECT_EQ(EdgeBetweenNodes(m_chart, a, b, 5), 0);
  // A lone edge between the nodes is returned even though its number does not match.
  EXPECT_EQ(EdgeBetweenNodes(m_chart, b, c, 99), -single);
  EXPECT_EQ(EdgeBetweenNodes(m_chart, c, b, -1), single);
  // Only a direct edge counts; the way from a to c through b is not searched.
  EXPECT_EQ(EdgeBetweenNodes(m_chart, a, c, -1), 0);
  PolishSetElementNumber(topology(), kChKindEdge, plain, 3);
  EXPECT_EQ(EdgeBetweenNodes(m_chart, b, a, 3), -plain);
}

TEST_F(PolishGeometryTest, AddressOrder) {
  // A null argument leaves that attribute unset, which differs from setting an empty text.
  const auto address = [&](const char16_t* city, const char16_t* street, const char16_t* number) {
    ChFeature* f = ConvNewObject(table(), 60020);
    if (city) ConvSetObjWide(m_dictionary, f, 61063, city, table(), 0);
    if (street) ConvSetObjWide(m_dictionary, f, 60030, street, table(), 0);
    if (number) ConvSetObjWide(m_dictionary, f, 60040, number, table(), 0);
    return ch_FeatureRow(table(), f);
  };
  const std::int32_t a = address(u"Alpha", u"Main", u"5");
  const std::int32_t b = address(u"Alpha", u"Main", u"7");
  const std::int32_t c = address(u"Beta", u"Aa", u"1");
  const std::int32_t d = address(nullptr, u"Zz", u"1");
  const std::int32_t e = address(u"Alpha", u"Main", u"5");
  EXPECT_EQ(ComparePolishAddresses(m_chart, a, b), -1);
  // The city decides first: Beta follows Alpha although its street and number would sort earlier.
  EXPECT_EQ(ComparePolishAddresses(m_chart, c, a), 1);
  EXPECT_EQ(ComparePolishAddresses(m_chart, d, a), -1);  // no city sorts first
  EXPECT_EQ(ComparePolishAddresses(m_chart, a, e), 0);
  // Only the third values count: 3 is below 4, and in the next line equal thirds give 0 although
  // the others differ.
  EXPECT_EQ(CompareThirdValue({1, 2, 3}, {9, 9, 4}), -1);
  EXPECT_EQ(CompareThirdValue({1, 2, 3}, {0, 0, 3}), 0);
}

}  // namespace
