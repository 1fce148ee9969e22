// The working chart: sizes, marks, rows handed out in order, failures, and
// bounds settled after loading.

#include <gtest/gtest.h>

#include <cmath>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "convert/object_services.h"
#include "convert/work_chart.h"
#include "support/geodesy/geographic_grid.h"
#include "tests/import/common/import_fixture.h"

namespace {

using import_test::ImportTest;

// Covers the chart that the converters fill: ConvCreateWorkChart reserves room from the expected
// numbers of elements, ConvNewObject and ConvCopyObject hand out rows, and ConvUpdateChartBounds
// settles the bounds once the elements are in. Charts made through make() are kept by the fixture
// and closed in TearDown before the base class cleans up, so a test must not close them itself.
// The last two tests check small helpers on hand-made data.
constexpr std::int32_t kCityPlan = 64003;
constexpr double kRad = 0.017453292519943295;

class WorkChartTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the
    // dictionary without a check of their own.
    ASSERT_NE(cityPlan(), nullptr);
  }
  void TearDown() override {
    for (_chart_* chart : m_charts) Load_CloseChart(chart);
    ImportTest::TearDown();
  }

  _chart_* make(std::int64_t p, std::int64_t l, std::int64_t a, std::int64_t r, double originLat = 47.2,
                const char* path = "work.dcf") {
    std::string error;
    _chart_* chart = ConvCreateWorkChart(originLat, 9.5, 47.0, 10000, 1000, kCityPlan, p, l, a, r, path, error);
    // This only records the failure and lets the caller go on, so a null chart can be returned; it
    // is not put on the list of charts to close.
    EXPECT_NE(chart, nullptr) << error;
    if (chart) m_charts.push_back(chart);
    return chart;
  }

  std::vector<_chart_*> m_charts;
};

TEST_F(WorkChartTest, RowsComeInStepsOf256) {
  EXPECT_EQ(ConvWorkChartRows(10, 20, 5, 0), 256);
  // An exact multiple still moves on to the next step, so 256 gives 512, and a sum of 0 gives one
  // full step.
  EXPECT_EQ(ConvWorkChartRows(100, 71, 0, 0), 512);  // 171 * 3 / 2 = 256
  EXPECT_EQ(ConvWorkChartRows(0, 0, 0, 0), 256);
  EXPECT_EQ(ConvWorkChartRows(0, 0, 0, 256), 512);
}

TEST_F(WorkChartTest, ReservesElementsAndMarksTheChartAsLoading) {
  _chart_* chart = make(10, 20, 5, 3);
  ASSERT_NE(chart, nullptr);
  ChFeatureTable* table = chart->featureTable;
  // All 256 rows exist from the start, but a reserved row does not count as an object until it is
  // handed out, hence the 0 below.
  EXPECT_EQ(table->rowCount, 256);
  EXPECT_EQ(ch_FeatureCount(table), 0);
  EXPECT_EQ(table->flags & kChFormatTypeMask, 13u);
  EXPECT_NE(table->flags & 0x40000000u, 0u);
  EXPECT_NE(chart->topology.flags & 1u, 0u);
  EXPECT_NE(table->datasetParams, nullptr);
  const ChElementTables& t = *chart->topology.tables;
  // These are lower limits, so a larger reserve passes. The sum here is 56: an element of the
  // second count needs two nodes, one of the first or third needs one. The extra one allows for
  // record 0, as areas and edges are numbered from 1.
  EXPECT_GE(t.nodes.capacity, 10 + 2 * 20 + 5 + 1);
  EXPECT_GE(t.edges.capacity, 25 + 1);
  EXPECT_GE(t.lines.capacity, 28 + 1);
  EXPECT_GE(t.areas.capacity, 5 + 1);
  // Until the bounds are settled they span nearly the whole 32-bit range, stopping ten units short
  // of each end.
  EXPECT_EQ(chart->topology.xmin, -2147483638);
  EXPECT_EQ(chart->topology.ymin, -2147483638);
  EXPECT_EQ(chart->topology.xmax, 2147483637);
  EXPECT_EQ(chart->topology.ymax, 2147483637);
  EXPECT_EQ(chart->projection->code, kGeodCodeRm);
  EXPECT_NEAR(chart->projection->scale, 10000, 1e-9);
}

TEST_F(WorkChartTest, ObjectsComeFromPreallocatedRowsInOrderThenFromTheEngine) {
  _chart_* chart = make(10, 20, 5, 0);
  ChFeatureTable* table = chart->featureTable;
  for (std::int32_t i = 0; i < 256; ++i) {
    ChFeature* object = ConvNewObject(table, static_cast<std::uint16_t>(60160));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(ch_FeatureRow(table, object), i);
  }
  EXPECT_EQ(table->rowCount, 256);
  // The loop has used rows 0 to 255 without growing the table. The 257th object takes row 256, and
  // the table grows by a whole step to 512 rows.
  ChFeature* extra = ConvNewObject(table, 60160);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(ch_FeatureRow(table, extra), 256);
  EXPECT_EQ(table->rowCount, 512);
  EXPECT_EQ(ch_FeatureCount(table), 257);
  EXPECT_EQ(ch_GetFeatureCode(extra), 60160);
}

TEST_F(WorkChartTest, OriginLatitudeIsLoweredTo85AndFailuresAreReported) {
  _chart_* high = make(1, 0, 0, 0, 89.0, "high.dcf");
  ASSERT_NE(high, nullptr);
  EXPECT_NEAR(high->projection->centreLat, 85 * kRad, 1e-12);

  std::string error;
  // Only the northern side is lowered: 89 became 85 above, but -89 is used as given, fails, and
  // appears unchanged in the message.
  EXPECT_EQ(ConvCreateWorkChart(-89, 9.5, 47, 10000, 1000, kCityPlan, 1, 0, 0, 0, "low.dcf", error), nullptr);
  EXPECT_EQ(error, "***** cannot initialize Mercator in coordinates -89.000000:9.500000");
  error.clear();
  // A dictionary number that cannot be found also gives null, with a message that names only the
  // chart's path.
  EXPECT_EQ(ConvCreateWorkChart(47, 9.5, 47, 10000, 1000, 12345, 1, 0, 0, 0, "nodict.dcf", error), nullptr);
  EXPECT_EQ(error, "***** cannot create 'nodict.dcf'");
}

TEST_F(WorkChartTest, CopyKeepsTheStoredAttributeOrder) {
  _chart_* chart = make(4, 0, 0, 0);
  ChFeatureTable* table = chart->featureTable;
  DictHandle* dictionary = cityPlan();
  ChFeature* source = ConvNewObject(table, 18000);
  const std::int32_t priority = 906;
  ASSERT_EQ(ch_EditSetAttr(source, 102, "info", dictionary, table, kChSetAppend), 0);
  ASSERT_EQ(ch_EditSetAttr(source, 1653, &priority, dictionary, table, kChSetAppend), 0);
  ASSERT_EQ(ch_EditSetAttr(source, 129, "nod=1", dictionary, table, kChSetAppend), 0);
  const std::int32_t row = ch_FeatureRow(table, source);
  ChFeature* copy = ConvCopyObject(table, dictionary, row, 1);
  ASSERT_NE(copy, nullptr);
  // The copy takes the next free row, directly after its source.
  EXPECT_EQ(ch_FeatureRow(table, copy), row + 1);
  EXPECT_EQ(ch_GetFeatureCode(copy), 18000);
  std::vector<std::int16_t> codes;
  chart::model::AttrCursor cursor(ch_GetFeatureAttrList(copy));
  while (cursor.next()) codes.push_back(cursor.code());
  // The codes were added out of numeric order; a copy that sorted them would give 102, 129, 1653
  // and fail here.
  EXPECT_EQ(codes, (std::vector<std::int16_t>{102, 1653, 129}));
  EXPECT_EQ(ch_GetFeatureGeomKind(copy), 0);
}

TEST_F(WorkChartTest, BoundsFitTheElements) {
  _chart_* chart = make(2, 0, 0, 0);
  std::int32_t a = 0, b = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &a, {1000, 2000}), 0);
  ASSERT_EQ(ch_CreateNode(&chart->topology, &b, {-5000, 7000}), 0);
  ConvUpdateChartBounds(chart);
  EXPECT_EQ(chart->topology.xmin, -5000);
  EXPECT_EQ(chart->topology.ymin, 2000);
  // The upper bounds lie one past the largest coordinate, 1000 giving 1001 and 7000 giving 7001,
  // while the lower ones are the smallest coordinates themselves.
  EXPECT_EQ(chart->topology.xmax, 1001);
  EXPECT_EQ(chart->topology.ymax, 7001);
  const auto& bounds = chart->projection->geoBounds;
  EXPECT_GT(bounds[0], bounds[2]);  // north above south
  EXPECT_LT(bounds[1], bounds[3]);  // west of east
}

TEST_F(WorkChartTest, AChartWithoutProjectionStartsAtTheOrigin) {
  _chart_* chart = make(2, 1, 0, 0);
  GeodProjection grid;
  ASSERT_EQ(Geod_InitNoProjection(47 * kRad, 9 * kRad, 1000000, 1, 1000000, 1, 10000, 1000, "W84", &grid), 0);
  *chart->projection = grid;
  // The functions belong to the projection the chart was made with, so they are created again
  // after it is replaced.
  chart->projectionFuncs = Load_CreateProjectionFuncs(chart->heap, chart->projection);
  ChTopology& topology = chart->topology;
  std::int32_t a = 0, b = 0, edge = 0;
  ASSERT_EQ(ch_CreateNode(&topology, &a, {300, 400}), 0);
  ASSERT_EQ(ch_CreateNode(&topology, &b, {700, 900}), 0);
  const _xy_ inner{500, 450};
  ASSERT_EQ(ch_CreateEdge(&topology, &edge, a, b, 1, &inner, nullptr), 0);
  ConvUpdateChartBounds(chart);
  EXPECT_EQ(chart->projection->code, kGeodCodeSd);
  EXPECT_EQ(topology.xmin, 0);
  EXPECT_EQ(topology.ymin, 0);
  // The whole chart moves by its lowest corner (300, 400): node b goes from (700, 900) to (400,
  // 500), and the upper bounds are again one past it.
  EXPECT_EQ(topology.xmax, 401);
  EXPECT_EQ(topology.ymax, 501);
  const ChElementTables& t = *topology.tables;
  EXPECT_EQ(t.nodes.records[a].x, 0);
  EXPECT_EQ(t.nodes.records[a].y, 0);
  EXPECT_EQ(t.nodes.records[b].x, 400);
  // The single inner point is at index 1, after the start of the edge: 500 - 300 = 200 and 450 -
  // 400 = 50.
  EXPECT_EQ(t.edges.records[edge].vertices[1].x, 200);
  EXPECT_EQ(t.edges.records[edge].vertices[1].y, 50);
  // The box of the edge moves as well, but without the extra one: 700 - 300 = 400.
  EXPECT_EQ(t.edges.records[edge].box.xmax, 400);
}

TEST_F(WorkChartTest, PrevLiveAreaStopsAtTheTableStart) {
  ChAreaRecord areas[4] = {};
  ChElementTables tables{};
  tables.areas.records = areas;
  tables.areas.count = 4;
  ChTopology topology{};
  topology.tables = &tables;
  areas[1].flags = 1;
  areas[3].flags = 1;
  // The search starts below the given number and goes down: from 3 it passes record 2, whose flag
  // is not set, and stops at 1. A result of 0 means that none was found.
  EXPECT_EQ(PrevLiveArea(&topology, 3), 1);
  EXPECT_EQ(PrevLiveArea(&topology, 4), 3);  // one past the end: the last in use
  EXPECT_EQ(PrevLiveArea(&topology, 1), 0);
  areas[0].flags = 1;  // record 0 is never an area
  EXPECT_EQ(PrevLiveArea(&topology, 1), 0);
  EXPECT_EQ(PrevLiveArea(nullptr, 3), 0);
}

TEST_F(WorkChartTest, Comparators) {
  // One value is negative because an unsigned comparison would put -5 above 7.
  const std::int32_t small = -5, big = 7;
  EXPECT_LT(CompareInt32(&small, &big), 0);
  EXPECT_GT(CompareInt32(&big, &small), 0);
  EXPECT_EQ(CompareInt32(&big, &big), 0);
  // The high halves decide here, while the low halves alone, FFFFFFFF against 0, would give the
  // opposite order; a comparison cut to 32 bits fails.
  const std::uint64_t highSmall = 0x00000001FFFFFFFFull, highBig = 0x0000000200000000ull;
  EXPECT_LT(CompareId64(&highSmall, &highBig), 0);
  EXPECT_GT(CompareId64(&highBig, &highSmall), 0);
}

}  // namespace
