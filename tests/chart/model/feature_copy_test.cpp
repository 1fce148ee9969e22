// Feature identifiers, clones, geometry of edit copies and the copy of
// features with their geometry into another chart.

#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/index_build.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_transform.h"
#include "support/tool/options.h"
#include "tests/chart/feature_fixture.h"

namespace {

using chart::test::text;

// 12:34:56 is 45,296 seconds into the day. An identifier made at that moment carries the digits
// 123456 at the front of its number, which makes the expected values below predictable.
std::time_t noonish() { return 12 * 3600 + 34 * 60 + 56; }  // 12:34:56 UTC

// The clock, the counter and the identifier hook are settings that outlive one test. The fixture
// puts known values in place, keeps the earlier clock and counter in its members and gives them
// back when it ends.
class FeatureIdTest : public chart::test::FeatureFixture {
 protected:
  FeatureIdTest() {
    m_clock = chart::model::setIdClock(noonish);
    m_counter = chart::model::setFeatureIdCounter(0);
  }
  // The hook is cleared here too, so a test that stops at a failed assertion cannot leave its hook
  // behind for the tests that follow.
  ~FeatureIdTest() override {
    chart::model::setIdClock(m_clock);
    chart::model::setFeatureIdCounter(m_counter);
    ch_SetIdHook(nullptr);
  }
  // The three fields that the library fills start at 0 and the last one at 77, so a caller can
  // tell a written field from an untouched one.
  ChFeatureId make() {
    ChFeatureId id{0, 0, 0, 77};
    ch_NewFeatureId(chart, &id, chart::test::kBuoy, dictionary);
    return id;
  }
  chart::model::IdClock m_clock;
  std::uint32_t m_counter;
};

TEST_F(FeatureIdTest, TimeOfDayAndCounter) {
  ChFeatureId first = make();
  EXPECT_EQ(first.agency, 0);  // no dataset parameters
  // The number is the time of day as six digits, times 1000, plus the bits of the counter above
  // its low 16. The counter is raised before use, so a start of 0 gives counter 1: number
  // 123456000 and subdivision 1.
  EXPECT_EQ(first.number, 123456000u);
  EXPECT_EQ(first.subdivision, 1);
  EXPECT_EQ(first.extra, 77);  // left as it was
  // From here on the agency comes from the dataset parameters. Within one second the number stays
  // the same, so the subdivision is what keeps two identifiers apart.
  table->datasetParams = chart::model::newDatasetParams();
  table->datasetParams->agen = 550;
  const ChFeatureId second = make();
  EXPECT_EQ(second.agency, 550);
  EXPECT_EQ(second.number, first.number);  // the same second
  EXPECT_NE(second.subdivision, first.subdivision);

  // The step from 0xFFFF to 0x10000 carries into the number: the low 16 bits give subdivision 0
  // and the upper part adds 1 to 123456000.
  chart::model::setFeatureIdCounter(0xFFFF);
  const ChFeatureId after65536 = make();
  EXPECT_EQ(after65536.number, 123456001u);
  EXPECT_EQ(after65536.subdivision, 0);

  // At the top of its range the counter starts again. The identifier that follows 0xFFFFFE is the
  // one for counter 1, not the one that 0xFFFFFF would give (subdivision 0xFFFF, number
  // 123456255).
  chart::model::setFeatureIdCounter(0xFFFFFE);
  const ChFeatureId wrapped = make();
  EXPECT_EQ(wrapped.subdivision, 1);
  EXPECT_EQ(wrapped.number, 123456000u);
}

// Putting the class code into the number lets the test see that the hook received the caller's
// class, not just that it was called.
ChFeatureId* fixedId(_chart_*, ChFeatureId* id, std::uint16_t classCode, DictHandle*) {
  *id = ChFeatureId{9, classCode, 9, 9};
  return id;
}

// ch_SetIdHook returns the hook it replaces: null the first time, fixedId when it is taken out
// again. While a hook is set, neither the clock nor the counter shows in the result.
TEST_F(FeatureIdTest, HookMakesEveryIdentifier) {
  EXPECT_EQ(ch_SetIdHook(fixedId), nullptr);
  EXPECT_EQ(make(), (ChFeatureId{9, chart::test::kBuoy, 9, 9}));
  EXPECT_EQ(ch_SetIdHook(nullptr), fixedId);
}

// The source is given an identifier, a node and a link first. Without them the checks that a plain
// clone has no geometry, no links and a fresh number would pass for any clone.
TEST_F(FeatureIdTest, ClonesCopyAttributesOnly) {
  const std::int32_t n = node(1, 1);
  const std::int32_t source = feature(chart::test::kBuoy, {{116, 8, text("Mole")}});
  const std::int32_t slave = feature(chart::test::kBuoy);
  *ch_FeatureIdSlot(table, source) = ChFeatureId{550, 42, 1, 0};
  const ChElementRef ref = chMakeRef(n, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(at(source), 1, &ref, chart), 0);
  ASSERT_EQ(ch_AddFeatureLink(source, slave, kChLinkSlave, table), 0);

  const std::int32_t clone = ch_CloneFeature(chart, source);
  ASSERT_GE(clone, 0);
  EXPECT_EQ(ch_SameAttributes(at(clone), at(source)), 1);
  // Equal attributes but different blocks: the clone does not share the source's block, so a later
  // change to one block leaves the other feature as it was.
  EXPECT_NE(at(clone)->block, at(source)->block);
  EXPECT_EQ(ch_GetFeatureGeomKind(at(clone)), 0);
  EXPECT_EQ(ch_GetFeatureLinkCount(at(clone)), 0);
  EXPECT_EQ(ch_GetFeatureId(table, clone)->number, 123456000u);
  // Row 200 holds no feature in this table, and the refusal is told by -1 instead of a row number.
  EXPECT_EQ(ch_CloneFeature(chart, 200), -1);

  // With geometry: the source's links; the identifier by option 28.
  const int previous = Tool_SetOption(kChOptionCloneKeepsNewId, 0);
  // With the option at 0 the clone takes over the source's identifier, so two live rows carry
  // {550, 42, 1, 0} afterwards.
  const std::int32_t withGeometry = ch_CloneFeatureWithGeometry(chart, source, &ref);
  ASSERT_GE(withGeometry, 0);
  EXPECT_EQ(*ch_GetFeatureId(table, withGeometry), (ChFeatureId{550, 42, 1, 0}));
  EXPECT_EQ(ch_GetLinkRole(withGeometry, slave, 0, table), kChLinkSlave);
  // The two users of the node are the source and this clone. The plain clone made earlier has no
  // geometry and is not counted.
  EXPECT_EQ(chart->topology.tables->nodes.crossRefs[n].featureUserCount, 2);
  Tool_SetOption(kChOptionCloneKeepsNewId, 1);
  const std::int32_t ownId = ch_CloneFeatureWithGeometry(chart, source, &ref);
  EXPECT_NE(ch_GetFeatureId(table, ownId)->number, 42u);
  // Tool_SetOption returned the earlier value, and it goes back because the option is not tied to
  // this fixture.
  Tool_SetOption(kChOptionCloneKeepsNewId, previous);
}

TEST_F(FeatureIdTest, RowsUniqueAndDeleteRow) {
  // The values are sorted and reduced in place: 5 1 5 3 1 9 becomes 1 3 5 9 and the result is the
  // new length, 4. The test reads nothing beyond that length.
  std::uint32_t values[] = {5, 1, 5, 3, 1, 9};
  ASSERT_EQ(ch_FeatureRowsUnique(6, values), 4);
  EXPECT_EQ(std::vector<std::uint32_t>(values, values + 4), (std::vector<std::uint32_t>{1, 3, 5, 9}));
  EXPECT_EQ(ch_FeatureRowsUnique(0, values), 0);
  const std::int32_t row = feature(chart::test::kBuoy);
  EXPECT_EQ(ch_DeleteFeatureRow(row, chart), 0);
  EXPECT_EQ(ch_IsRowFree(table, row), 1);
}

// The second argument chooses the action: 1 puts the reference into the edit copy, 0 takes it out.
// A copy holds one reference, so putting in a different one replaces the first.
TEST_F(FeatureIdTest, EditSetGeometry) {
  const std::int32_t a = node(1, 1);
  const std::int32_t b = node(2, 2);
  ChEdgeGroup& edges = chart->topology.tables->edges;
  // The edge row is taken by hand by raising the count. It gets flags and no vertices, which is
  // enough here because the test needs just its 3D flag.
  const std::int32_t deep = edges.count++;
  edges.records[deep].flags = kChElemLive | kChEdge3D;
  const std::int32_t row = feature(chart::test::kBuoy);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  const ChElementRef first = chMakeRef(a, kChKindNode);
  EXPECT_EQ(ch_EditSetGeometry(edit, 0, &first), -1);  // nothing to remove
  ASSERT_EQ(ch_EditSetGeometry(edit, 1, &first), 0);
  EXPECT_EQ(ch_EditSetGeometry(edit, 1, &first), -1);  // already there
  // Only the extra bit 0x40 differs from the reference already held. Kind and index are the same,
  // so it counts as the same node and is refused like an exact repeat.
  const ChElementRef sameNodeOtherBits = chMakeRef(a, kChKindNode | 0x40);
  EXPECT_EQ(ch_EditSetGeometry(edit, 1, &sameNodeOtherBits), -1);
  const ChElementRef second = chMakeRef(b, kChKindNode);
  ASSERT_EQ(ch_EditSetGeometry(edit, 1, &second), 0);
  EXPECT_EQ(edit->record.geomRef, second);
  EXPECT_EQ(ch_GetFeatureTG(&edit->record), 2);
  // An edge reference gets 0x20 when its record is 3D.
  const ChElementRef edge = chMakeRef(deep, kChKindEdge | kChRefReversed);
  ASSERT_EQ(ch_EditSetGeometry(edit, 1, &edge), 0);
  // The plain edge kind has turned into the 3D kind, while the reversed bit came through
  // unchanged.
  EXPECT_EQ(edit->record.geomRef, chMakeRef(deep, kChKind3DEdge | kChRefReversed));
  // The caller passes the reference without 0x20, though the copy stores it with that bit. Removal
  // has to treat the two as equal, or a caller could not take out what it put in.
  EXPECT_EQ(ch_EditSetGeometry(edit, 0, &edge), 0);  // removed, nothing put in
  EXPECT_EQ(ch_GetFeatureGeomKind(&edit->record), 0);
  ch_CancelFeatureEdit(&edit);
  EXPECT_EQ(ch_AuxDictionary(dictionary), dictionary);  // no auxiliary listed
}

// ---- Chart copy ------------------------------------------------------------------------

GeodProjection gaussKruger(double scale) {
  GeodProjection record;
  EXPECT_EQ(Geod_InitGaussKruger(0.95, 0.52, nullptr, nullptr, nullptr, scale, 10, "W84", 0, 0, &record), 0);
  return record;
}

// Holds the chart that receives a copy and takes it down with the test, including when an
// assertion ends the test early.
struct OwnedChart {
  explicit OwnedChart(const GeodProjection& record) {
    chart = ch_CreateChart("copy", &record, 0);
    // Cross references are requested because the tests read from them how many features stand on
    // an element.
    EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
    chart->featureTable = ch_CreateFeatureTable();
  }
  // The heap goes last, because the two steps before it still read the chart and free what hangs
  // on it.
  ~OwnedChart() {
    ch_DestroyFeatureTable(chart->featureTable);
    ch_FreeTopology(&chart->topology);
    Tool_HeapDestroy(chart->heap);
  }
  _chart_* chart;
};

// Builds a source chart with features on a node, an edge, a line, an area and a 3D edge, and one
// without geometry. Constructors cannot use ASSERT, hence EXPECT throughout.
class ChartCopyTest : public chart::test::FeatureFixture {
 protected:
  ChartCopyTest() {
    *chart->projection = gaussKruger(25000);
    ChTopology* t = &chart->topology;
    // The first three nodes are the corners of a triangle that e1, e2 and e3 close. The fourth is
    // used by no edge, so a copy reaches it through its feature alone.
    EXPECT_EQ(ch_CreateNode(t, &n1, _xy_{0, 0}), CH_OK);
    EXPECT_EQ(ch_CreateNode(t, &n2, _xy_{1000, 0}), CH_OK);
    EXPECT_EQ(ch_CreateNode(t, &n3, _xy_{1000, 1000}), CH_OK);
    EXPECT_EQ(ch_CreateNode(t, &lonely, _xy_{-50, -60}), CH_OK);
    // One inner vertex between the two end nodes makes e1 an edge of three vertices, which the
    // copy is later checked for.
    const _xy_ inner[] = {{500, -10}};
    EXPECT_EQ(ch_CreateEdge(t, &e1, n1, n2, 1, inner, nullptr), CH_OK);
    EXPECT_EQ(ch_CreateEdge(t, &e2, n2, n3, 0, nullptr, nullptr), CH_OK);
    EXPECT_EQ(ch_CreateEdge(t, &e3, n3, n1, 0, nullptr, nullptr), CH_OK);
    // The 3D edge has its own points and depths and is given no nodes, so it adds nothing to the
    // node count of a copy.
    const _xy_ sounding[] = {{7, 8}, {9, 10}};
    const std::int32_t depths[] = {120, -30};
    EXPECT_EQ(ch_CreateEdge3D(t, &e4, 2, sounding, depths), CH_OK);
    // The line runs over e1 and e2, and the ring below uses both again. With the feature on e1
    // that makes three ways to reach one edge, which a copy must still create once.
    const ChElementRef lineRefs[] = {chMakeRef(e1, 0), chMakeRef(e2, 0)};
    EXPECT_EQ(ch_CreateLine(t, &line, 2, lineRefs), CH_OK);
    const ChElementRef ring[] = {chMakeRef(e1, kChKindEdge), chMakeRef(e2, kChKindEdge), chMakeRef(e3, kChKindEdge)};
    EXPECT_EQ(ch_CreateArea(t, &area, 3, ring), CH_OK);

    onNode = placed(chMakeRef(lonely, kChKindNode), {{116, 8, text("light")}});
    onEdge = placed(chMakeRef(e1, kChKindEdge), {});
    onLine = placed(chMakeRef(line, kChKindLine), {});
    onArea = placed(chMakeRef(area, kChKindArea), {{75, 2, {1, 4}}});
    onPoints = placed(chMakeRef(e4, kChKind3DEdge), {});
    aggregate = feature(chart::test::kAggregate);
    *ch_FeatureIdSlot(table, onNode) = ChFeatureId{550, 1001, 1, 0};
    // Three pairs take in all six features, each in exactly one of them, so a copied feature
    // should show a link count of 1.
    EXPECT_EQ(ch_AddFeatureLink(onNode, onEdge, kChLinkSlave, table), 0);
    EXPECT_EQ(ch_AddFeatureLink(onLine, onArea, kChLinkPeer, table), 0);
    EXPECT_EQ(ch_AddFeatureLink(onPoints, aggregate, kChLinkPeer, table), 0);
  }

  // The feature is created first, since the geometry is set on an existing record. The chart is
  // passed along so that the element can be told about its new user.
  std::int32_t placed(ChElementRef ref, const std::vector<chart::test::AttrValue>& values) {
    const std::int32_t row = feature(chart::test::kBuoy, values);
    EXPECT_EQ(ch_SetFeatureGeometry(at(row), 1, &ref, chart), 0);
    return row;
  }

  std::int32_t n1 = 0, n2 = 0, n3 = 0, lonely = 0, e1 = 0, e2 = 0, e3 = 0, e4 = 0, line = 0, area = 0;
  std::int32_t onNode = 0, onEdge = 0, onLine = 0, onArea = 0, onPoints = 0, aggregate = 0;
};

TEST_F(ChartCopyTest, SameProjectionReproducesTheChart) {
  OwnedChart target(*chart->projection);
  // The start value -2 is neither a row nor the error value -1, so an entry that the copy leaves
  // unwritten fails the check below.
  std::vector<std::int32_t> rows(6, -2);
  const std::int32_t listed[] = {onNode, onEdge, onLine, onArea, onPoints, aggregate};
  ASSERT_EQ(ch_CopyFeatures(target.chart, chart, 6, listed, rows.data()), 0);
  ChFeatureTable* copied = target.chart->featureTable;
  EXPECT_EQ(ch_FeatureCount(copied), 6);
  for (const std::int32_t row : rows) EXPECT_GE(row, 0);

  const ChElementTables& t = *target.chart->topology.tables;
  EXPECT_EQ(t.nodes.live, 4);  // n2, shared by two edges, once
  EXPECT_EQ(t.edges.live, 4);
  EXPECT_EQ(t.lines.live, 1);
  EXPECT_EQ(t.areas.live, 1);
  std::vector<std::pair<std::int32_t, std::int32_t>> positions;
  // The loop starts at 1, as row 0 holds no node. The positions are then sorted, because the order
  // in which the target creates its nodes is not part of what is tested.
  for (std::int32_t i = 1; i < t.nodes.count; ++i) positions.emplace_back(t.nodes.records[i].x, t.nodes.records[i].y);
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<std::pair<std::int32_t, std::int32_t>>{{-50, -60}, {0, 0}, {1000, 0}, {1000, 1000}}));
  const ChEdgeRecord& edge = t.edges.records[chRefIndex(ch_FeatureAt(copied, rows[1])->geomRef)];
  // Three vertices are the two end nodes plus the inner point, which sits at index 1.
  ASSERT_EQ(edge.vertexCount, 3);
  EXPECT_EQ(edge.vertices[1], (_xy_{500, -10}));
  const ChEdgeRecord& points = t.edges.records[chRefIndex(ch_FeatureAt(copied, rows[4])->geomRef)];
  EXPECT_NE(points.flags & kChEdge3D, 0);
  EXPECT_EQ(chEdgeDepths(points)[0], 120);

  // Identifier, attributes and geometry kinds travel.
  EXPECT_EQ(*ch_GetFeatureId(copied, rows[0]), (ChFeatureId{550, 1001, 1, 0}));
  EXPECT_STREQ(reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(copied, rows[0])), 116, nullptr)),
               "light");
  EXPECT_EQ(ch_GetFeatureGeomKind(ch_FeatureAt(copied, rows[3])), 3);
  EXPECT_EQ(ch_GetFeatureGeomKind(ch_FeatureAt(copied, rows[4])), 1);

  // Each pair of linked features is linked once, in both lists.
  EXPECT_EQ(ch_GetFeatureLinkCount(ch_FeatureAt(copied, rows[0])), 1);
  EXPECT_EQ(ch_GetLinkRole(rows[0], rows[1], 0, copied), kChLinkSlave);
  // The link was added once, from the node feature to the edge feature as slave. Seen from the
  // other side the role is master, whereas peers have the same role in both directions.
  EXPECT_EQ(ch_GetLinkRole(rows[1], rows[0], 0, copied), kChLinkMaster);
  EXPECT_EQ(ch_GetFeatureLinkCount(ch_FeatureAt(copied, rows[2])), 1);
  EXPECT_EQ(ch_GetLinkRole(rows[3], rows[2], 0, copied), kChLinkPeer);
  EXPECT_EQ(ch_GetFeatureLinkCount(ch_FeatureAt(copied, rows[5])), 1);
  EXPECT_EQ(ch_GetFeatureLinkCount(ch_FeatureAt(copied, rows[4])), 1);
  // The copied features stand on their elements.
  EXPECT_EQ(t.areas.crossRefs[chRefIndex(ch_FeatureAt(copied, rows[3])->geomRef)].featureUserCount, 1);
}

// A second copy of the same feature makes a second feature, but an identifier must stay unique
// within the target, so the later one receives another.
TEST_F(ChartCopyTest, IdentifierAlreadyInTheTargetIsNotRepeated) {
  OwnedChart target(*chart->projection);
  ASSERT_EQ(ch_CopyChart(target.chart, chart, 1, &onNode), 0);
  ASSERT_EQ(ch_CopyChart(target.chart, chart, 1, &onNode), 0);
  ChFeatureTable* copied = target.chart->featureTable;
  ASSERT_EQ(ch_FeatureCount(copied), 2);
  EXPECT_EQ(*ch_GetFeatureId(copied, 0), (ChFeatureId{550, 1001, 1, 0}));
  EXPECT_NE(*ch_GetFeatureId(copied, 1), (ChFeatureId{550, 1001, 1, 0}));
  // The lonely node is found again rather than made twice.
  EXPECT_EQ(target.chart->topology.tables->nodes.live, 1);
}

// The null list with count 0 stands for all features, which is why six arrive.
TEST_F(ChartCopyTest, PointsFollowTheTransformIntoAnotherProjection) {
  OwnedChart target(gaussKruger(50000));
  // The record is taken before the copy runs, so the last two checks show that copying leaves the
  // target's own projection as it was.
  const GeodProjection targetRecord = *target.chart->projection;
  ASSERT_EQ(ch_CopyChart(target.chart, chart, 0, nullptr), 0);
  EXPECT_EQ(ch_FeatureCount(target.chart->featureTable), 6);
  GeodTransformFunction convert = nullptr;
  GeodTransform transform;
  ASSERT_EQ(Geod_MakeTransform(*chart->projection, targetRecord, &convert, &transform), 0);
  const ChElementTables& t = *target.chart->topology.tables;
  // Row 0 of the target is read as the copy of the feature on the lonely node, the first feature
  // made in the source.
  const ChElementRef copiedNode = ch_FeatureAt(target.chart->featureTable, 0)->geomRef;
  const ChNodeRecord& node = t.nodes.records[chRefIndex(copiedNode)];
  GeodXY expected;
  ASSERT_EQ(convert(GeodXY{-50, -60}, &expected, &transform), 0);
  // The transform yields fractions and nodes hold whole units, so the expected value is rounded,
  // not cut off. Here -50 at 1:25000 becomes -25 at 1:50000.
  EXPECT_EQ(node.x, static_cast<std::int32_t>(std::round(expected.x)));
  EXPECT_EQ(node.y, static_cast<std::int32_t>(std::round(expected.y)));
  EXPECT_EQ(node.x, -25);  // half the scale: half the units
  EXPECT_EQ(target.chart->projection->params, targetRecord.params);
  EXPECT_EQ(target.chart->projection->scale, targetRecord.scale);
}

}  // namespace
