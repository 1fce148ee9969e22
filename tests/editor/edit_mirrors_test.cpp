// Mirrors of active-chart elements in the edit chart: source indices,
// protection, and finding them again.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "editor/edit_mirrors.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/index_build.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

class MirrorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ChTopology* topo = &chart->topology;
    a = node(1000, 1000);
    b = node(2000, 1000);
    c = node(2000, 2000);
    d = node(3000, 3000);
    ASSERT_EQ(ch_CreateEdge(topo, &guarded, a, b, 1, std::vector<_xy_>{{1500, 900}}.data(), nullptr), CH_OK);
    ASSERT_EQ(ch_CreateEdge(topo, &open, c, b, 0, nullptr, nullptr), CH_OK);
    const ChElementRef refs[] = {chMakeRef(guarded, kChKindEdge), chMakeRef(open, kChKindEdge) | kChRefReversed};
    ASSERT_EQ(ch_CreateLine(topo, &line, 2, refs), CH_OK);
    // The guarded edge is the geometry of a feature carrying 0xFFFE.
    ChFeature* record = ch_CreateFeature(1651, chart->featureTable, nullptr);
    ASSERT_NE(record, nullptr);
    guard = ch_FeatureRow(chart->featureTable, record);
    const std::uint8_t list[] = {10, 0, 0, 0, 1, 0, 0xFE, 0xFF, kChAttrEnum, 1};
    record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(chart->featureTable->heap, list, sizeof list));
    const ChElementRef geometry = chMakeRef(guarded, kChKindEdge);
    ASSERT_EQ(ch_SetFeatureGeometry(ch_FeatureAt(chart->featureTable, guard), 1, &geometry, chart), 0);
    ASSERT_EQ(ch_BuildIndexes(chart), 0);  // a loaded chart has its user lists
    ASSERT_NE(doc->PrepareEditChart(chart), nullptr);
  }

  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {x, y}), CH_OK);
    return index;
  }
  ChTopology* edit() { return &doc->GetEditChart()->topology; }
  std::uint32_t sourceOf(std::uint32_t kind, std::int32_t mirror) {
    std::uint32_t source = 0;
    EXPECT_EQ(ch_GetSourceIndex(edit(), kind, mirror, &source), CH_OK);
    return source;
  }
  int flagOf(std::uint32_t kind, std::int32_t mirror) {
    std::uint8_t flag = 0;
    EXPECT_EQ(ch_GetProtectedFlag(edit(), kind, mirror, &flag), CH_OK);
    return flag;
  }

  std::int32_t a = 0, b = 0, c = 0, d = 0, guarded = 0, open = 0, line = 0, guard = 0;
};

TEST_F(MirrorTest, ProtectionOfEveryKind) {
  const struct {
    std::uint32_t kind;
    std::int32_t* index;
    int plain;
    int deep;
  } cases[] = {
      {kChKindEdge, &guarded, 1, 1}, {kChKindEdge, &open, 0, 0}, {kChKindNode, &a, 1, 1},
      {kChKindNode, &b, 1, 1},       {kChKindNode, &c, 0, 0},    {kChKindNode, &d, 0, 0},
      {kChKindLine, &line, 0, 1},    {64, &guard, 1, 1},
  };
  for (const auto& x : cases) {
    SCOPED_TRACE(testing::Message() << x.kind << " " << *x.index);
    EXPECT_EQ(editor::IsElementProtected(chart, x.kind, *x.index), x.plain);
    EXPECT_EQ(editor::IsElementProtectedDeep(chart, x.kind, *x.index), x.deep);
  }
}

TEST_F(MirrorTest, ImportingALineMirrorsItsPartsOnce) {
  const std::int32_t mirror = doc->ImportElement(kChKindLine, line);
  ASSERT_NE(mirror, 0);
  EXPECT_EQ(sourceOf(kChKindLine, mirror), static_cast<std::uint32_t>(line));
  const std::int32_t guardedMirror = doc->FindMirror(kChKindEdge, guarded);
  const std::int32_t openMirror = doc->FindMirror(kChKindEdge, open);
  ASSERT_NE(guardedMirror, 0);
  ASSERT_NE(openMirror, 0);
  for (const std::int32_t n : {a, b, c}) EXPECT_NE(doc->FindMirror(kChKindNode, n), 0) << n;
  EXPECT_EQ(doc->FindMirror(kChKindNode, d), 0);
  EXPECT_EQ(doc->FindMirror(64, guard), 0) << "features have no mirrors";

  // The same geometry, directions and inner vertices.
  const ChElementTables& t = *edit()->tables;
  EXPECT_EQ(t.lines.records[mirror].refs[0] & kChRefReversed, 0u);
  EXPECT_EQ(t.lines.records[mirror].refs[1] & kChRefReversed, kChRefReversed);
  const ChEdgeRecord& copy = t.edges.records[guardedMirror];
  ASSERT_EQ(copy.vertexCount, 3);
  EXPECT_EQ(copy.vertices[1].y, 900);

  // The guarded edge and its end nodes are protected; the rest is not.
  EXPECT_EQ(flagOf(kChKindEdge, guardedMirror), 1);
  EXPECT_EQ(flagOf(kChKindEdge, openMirror), 0);
  EXPECT_EQ(flagOf(kChKindNode, doc->FindMirror(kChKindNode, a)), 1);
  EXPECT_EQ(flagOf(kChKindNode, doc->FindMirror(kChKindNode, b)), 1);
  EXPECT_EQ(flagOf(kChKindNode, doc->FindMirror(kChKindNode, c)), 0);

  EXPECT_EQ(doc->ImportElement(kChKindLine, line), mirror) << "an existing mirror is reused";
  EXPECT_EQ(t.edges.live, 2);
  EXPECT_EQ(doc->ImportElement(kChKindEdge, 999), 0);
}

TEST_F(MirrorTest, LinkingAnEdgeMarksItsNodes) {
  std::int32_t p = 0, q = 0, e = 0;
  ASSERT_EQ(ch_CreateNode(edit(), &p, {1000, 1000}), CH_OK);
  ASSERT_EQ(ch_CreateNode(edit(), &q, {2000, 1000}), CH_OK);
  ASSERT_EQ(ch_CreateEdge(edit(), &e, p, q, 0, nullptr, nullptr), CH_OK);
  ASSERT_EQ(editor::LinkMirrorEdge(edit(), e, &chart->topology, guarded), CH_OK);
  EXPECT_EQ(sourceOf(kChKindEdge, e), static_cast<std::uint32_t>(guarded));
  EXPECT_EQ(sourceOf(kChKindNode, p), static_cast<std::uint32_t>(a));
  EXPECT_EQ(sourceOf(kChKindNode, q), static_cast<std::uint32_t>(b));
  EXPECT_EQ(doc->FindMirror(kChKindNode, b), q);
  ASSERT_EQ(editor::SetMirrorSource(edit(), q, 77), CH_OK);
  EXPECT_EQ(doc->FindMirror(kChKindNode, 77), q);
}

}  // namespace
}  // namespace editor_test
