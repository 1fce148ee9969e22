// One edge split off a road object, and attributes checked against classes.

#include <gtest/gtest.h>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "convert/object_services.h"
#include "convert/work_chart.h"
#include "tests/import/common/import_fixture.h"

namespace {

using import_test::ImportTest;
using import_test::WorkChartImportTest;

// Tests splitting one edge of a road's line off into an object of its own, and checking attributes
// against dictionary classes before they are set. The fixture opens a chart and supplies a chain
// of numbered edges and roads laid on chosen edges; lineEdges reads back what a line holds after a
// split. Edges must exist before a road can use them, so makeEdges comes first. Objects are named
// by their row in the feature table, so a pointer is turned into a row with ch_FeatureRow.
class ObjectServicesTest : public WorkChartImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    openWorkChart(47, 9, 47, 10000, 20, 20, 0, "split.dcf");
  }

  // Edges 1..n along x, each between its own two nodes.
  void makeEdges(int n) {
    ChTopology& t = m_chart->topology;
    std::int32_t previous = 0;
    ASSERT_EQ(ch_CreateNode(&t, &previous, {0, 0}), 0);
    // The end node of one edge is the start node of the next: edge 3 runs from x = 200 to x = 300.
    for (int i = 1; i <= n; ++i) {
      std::int32_t next = 0, edge = 0;
      ASSERT_EQ(ch_CreateNode(&t, &next, {i * 100, 0}), 0);
      ASSERT_EQ(ch_CreateEdge(&t, &edge, previous, next, 0, nullptr, nullptr), 0);
      // The tests name edges by plain numbers, so the numbering from 1 is made sure of here.
      ASSERT_EQ(edge, i);
      previous = next;
    }
  }

  // A road on a line of the given edges with two attributes.
  std::int32_t road(const std::vector<std::int32_t>& edges) {
    std::vector<ChElementRef> refs;
    for (std::int32_t e : edges) refs.push_back(chMakeRef(e, 0));
    std::int32_t line = 0;
    EXPECT_EQ(ch_CreateLine(&m_chart->topology, &line, static_cast<std::int32_t>(refs.size()), refs.data()), 0);
    return roadOn(line);
  }

  // Lays a new road on an existing line and returns its row. It is separate from road() so that
  // two objects can be put on the same line.
  std::int32_t roadOn(std::int32_t line) {
    ChFeature* feature = ConvNewObject(m_chart->featureTable, 60160);
    // Attribute values go in by pointer: to a 32-bit integer for 60407, to the characters for 102.
    const std::int32_t speed = 50;
    ch_EditSetAttr(feature, 60407, &speed, m_dictionary, m_chart->featureTable, kChSetAppend);
    ch_EditSetAttr(feature, 102, "info", m_dictionary, m_chart->featureTable, kChSetAppend);
    const ChElementRef ref = chMakeRef(line, kChKindLine);
    EXPECT_EQ(ch_SetFeatureGeometry(feature, 1, &ref, m_chart), 0);
    return ch_FeatureRow(m_chart->featureTable, feature);
  }

  // Goes from the object's geometry reference to its line record and lists the edge numbers in
  // stored order. The object must have a line as its geometry, since the reference is followed
  // without a test.
  std::vector<std::int32_t> lineEdges(std::int32_t row) {
    ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(m_chart->featureTable, row));
    const ChLineRecord& line = m_chart->topology.tables->lines.records[chRefIndex(*ref)];
    std::vector<std::int32_t> edges;
    for (std::int32_t i = 0; i < line.refCount; ++i) edges.push_back(chRefIndex(line.refs[i]));
    return edges;
  }

};

TEST_F(ObjectServicesTest, SplitsOneEdgeOffARoad) {
  makeEdges(12);
  const std::int32_t row = road({5, 9, 12});
  // Edge 9 is in the middle: the road keeps 5 and 12 in their order, and the returned row is that
  // of a new object holding 9, with the road's class and both attributes.
  const std::int32_t clone = ObjSplitOffEdge(m_chart, row, 9);
  ASSERT_GE(clone, 0);
  EXPECT_NE(clone, row);
  EXPECT_EQ(lineEdges(row), (std::vector<std::int32_t>{5, 12}));
  EXPECT_EQ(lineEdges(clone), (std::vector<std::int32_t>{9}));
  ChFeature* copy = ch_FeatureAt(m_chart->featureTable, clone);
  EXPECT_EQ(ch_GetFeatureCode(copy), 60160);
  EXPECT_EQ(ch_GetFeatureAttrCount(copy), 2);
  // A line of the one edge is the object itself.
  EXPECT_EQ(ObjSplitOffEdge(m_chart, clone, 9), clone);
}

TEST_F(ObjectServicesTest, AnEdgeOutsideTheRoadChangesNothing) {
  makeEdges(12);
  const std::int32_t row = road({5, 9, 12});
  const std::int32_t live = ch_FeatureCount(m_chart->featureTable);
  // Edge 7 exists in the chart but is not part of this road, so the refusal comes from the road's
  // own line.
  EXPECT_EQ(ObjSplitOffEdge(m_chart, row, 7), -1);
  EXPECT_EQ(lineEdges(row), (std::vector<std::int32_t>{5, 9, 12}));
  // An unchanged count shows that the refusal leaves no half-made copy in the table.
  EXPECT_EQ(ch_FeatureCount(m_chart->featureTable), live);
  // This object never gets a geometry, and the split answers -1 for it as well.
  ChFeature* point = ConvNewObject(m_chart->featureTable, 18000);
  EXPECT_EQ(ObjSplitOffEdge(m_chart, ch_FeatureRow(m_chart->featureTable, point), 5), -1);
}

TEST_F(ObjectServicesTest, ALineTwoObjectsShareIsCopiedFirst) {
  makeEdges(3);
  ASSERT_EQ(ch_BuildIndexes(m_chart), 0);
  const ChElementRef refs[] = {chMakeRef(1, 0), chMakeRef(2, 0), chMakeRef(3, 0)};
  std::int32_t line = 0;
  ASSERT_EQ(ch_CreateLine(&m_chart->topology, &line, 3, refs), 0);
  const std::int32_t first = roadOn(line);
  const std::int32_t second = roadOn(line);
  // Taking edge 2 out of the shared record would shorten the second road too. The first road
  // therefore ends on a line with 1 and 3, while the second still has all three edges.
  const std::int32_t clone = ObjSplitOffEdge(m_chart, first, 2);
  ASSERT_GE(clone, 0);
  EXPECT_EQ(lineEdges(first), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(lineEdges(second), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(lineEdges(clone), (std::vector<std::int32_t>{2}));
}

TEST_F(ObjectServicesTest, AttributesOutsideTheClassAreDroppedOnRequest) {
  ChFeatureTable* table = m_chart->featureTable;
  ChFeature* road = ConvNewObject(table, 60160);
  const std::int32_t speed = 30;
  // 60407 is a road attribute, 1653 a common one ("group_S"), 17502 a point's.
  EXPECT_EQ(ConvAttrInClass(60407, m_dictionary, 60160), 1);
  // ConvAttrInClass counts only the attributes of the class itself, while ConvAttrAllowed also
  // accepts the common ones, so 1653 gives 0 here and 1 below.
  EXPECT_EQ(ConvAttrInClass(1653, m_dictionary, 60160), 0);
  EXPECT_EQ(ConvAttrAllowed(1653, m_dictionary, 60160), 1);
  EXPECT_EQ(ConvAttrAllowed(17502, m_dictionary, 60160), 0);
  // An unknown attribute or class code gives 0, the same answer as an attribute that is not in the
  // class.
  EXPECT_EQ(ConvAttrInClass(9999, m_dictionary, 60160), 0);
  EXPECT_EQ(ConvAttrInClass(60407, m_dictionary, 9999), 0);
  // With 0x20 an attribute the class does not allow is refused: the call returns 1 and stores
  // nothing. The literal is in two pieces because a hex escape takes in all hex digits that
  // follow, so the digit 1 would become part of \x02.
  EXPECT_EQ(ConvSetObjAttr(m_dictionary, road, 17502, "\x1b\x02" "1\0\0", table, 0x20), 1);
  EXPECT_EQ(ch_GetFeatureAttrCount(road), 0);
  EXPECT_EQ(ConvSetObjAttr(m_dictionary, road, 60407, &speed, table, 0x20), 0);
  EXPECT_EQ(ConvSetObjAttr(m_dictionary, road, 1653, &speed, table, 0x20), 0);
  // The same attribute as above, but without 0x20 it is stored, which brings the count to 3.
  EXPECT_EQ(ConvSetObjAttr(m_dictionary, road, 17502, "\x1b\x02" "1\0\0", table, 0), 0);
  EXPECT_EQ(ch_GetFeatureAttrCount(road), 3);
}

TEST(ConvTextLineTest, KeepsTheLineWithoutItsLineFeed) {
  EXPECT_EQ(ConvTextLine("F12 L7\n").text, "F12 L7");
  EXPECT_EQ(ConvTextLine("").text, "");
  EXPECT_EQ(ConvTextLine("x").value, 0u);
}

}  // namespace
