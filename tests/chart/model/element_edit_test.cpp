// Creating, editing and deleting elements: records, vertex arrays, user lists
// and status flags.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"

#include <gtest/gtest.h>

#include "chart/model/cross_refs.h"
#include "chart/model/ring_status.h"
#include "tests/chart/model/edit_fixture.h"
#include "tests/chart/user_lists_snapshot.h"

namespace {

using chart::test::EditFixture;

using Points = std::vector<_xy_>;

class EditTest : public EditFixture {};

TEST_F(EditTest, EdgeFromANodeBackToItselfIsARing) {
  const std::int32_t k = node(0, 0);
  const std::int32_t ring = edge(k, k, {{10, 0}, {10, 10}, {0, 10}});
  EXPECT_EQ(users(kChKindNode, k), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(ring),
                                                               static_cast<std::uint32_t>(ring)}));
  EXPECT_EQ(vertices(ring), (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  EXPECT_TRUE(t().nodes.records[k].flags & kChNodeConnected);
  // Counter-clockwise: a closed ring of positive orientation.
  EXPECT_EQ(t().edges.records[ring].flags & ~0x300u, kChElemLive | kChEdgeConnected);
  EXPECT_EQ(t().edges.records[ring].flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing | kChElemOrientation);
  EXPECT_EQ((ChExtent{0, 0, 10, 10}), t().edges.records[ring].box);
  // With the other convention the same ring is negative.
  topo.flags |= kChTopoRingConvention;
  const std::int32_t again = edge(k, k, {{10, 0}, {10, 10}, {0, 10}});
  EXPECT_EQ(t().edges.records[again].flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing);
}

TEST_F(EditTest, FreeEndedEdgeKeepsExactlyItsPoints) {
  const std::int32_t e = edge(0, 0, {{1, 1}, {2, 2}, {3, 1}});
  EXPECT_EQ(vertices(e), (Points{{1, 1}, {2, 2}, {3, 1}}));
  EXPECT_TRUE(t().edges.records[e].flags & kChEdgeConnected);
  EXPECT_FALSE(t().edges.records[e].flags & kChElemClosedRing);  // its points do not close
  // Points that close make it a ring even without nodes.
  const std::int32_t closed = edge(0, 0, {{0, 0}, {4, 0}, {4, 4}, {0, 0}});
  EXPECT_EQ(t().edges.records[closed].flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing | kChElemOrientation);
}

TEST_F(EditTest, DeletingANodeWaitsForItsEdges) {
  const std::int32_t a = node(0, 0), b = node(5, 0);
  const std::int32_t e = edge(a, b);
  EXPECT_EQ(ch_DeleteNode(&topo, a), CH_IN_USE);
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKindEdge, e, 3), CH_OK);
  EXPECT_EQ(ch_DeleteEdge(&topo, e), CH_IN_USE);
  ASSERT_EQ(ch_RemoveFeatureUser(&topo, kChKindEdge, e, 3), CH_OK);
  ASSERT_EQ(ch_DeleteEdge(&topo, e), CH_OK);
  EXPECT_FALSE(t().nodes.records[a].flags & kChNodeConnected);
  EXPECT_TRUE(users(kChKindNode, a).empty());
  EXPECT_EQ(ch_DeleteNode(&topo, a), CH_OK);
  EXPECT_EQ(t().nodes.live, 1);
  EXPECT_EQ(t().edges.live, 0);
  // The lowest free slot is taken again, unless the topology only appends.
  EXPECT_EQ(node(9, 9), a);
  topo.flags |= kChTopoAppendOnly;
  EXPECT_EQ(node(8, 8), 3);
}

// Creations keep taking the lowest free slot however deletions and creations
// interleave, and a slot freed behind the engine's back is still found.
TEST_F(EditTest, CreationsTakeTheLowestFreeSlotAsDeletionsInterleave) {
  std::vector<std::int32_t> made;
  for (int i = 0; i < 6; ++i) made.push_back(node(i, i));
  ASSERT_EQ(ch_DeleteNode(&topo, made[4]), CH_OK);
  EXPECT_EQ(node(20, 20), made[4]);
  ASSERT_EQ(ch_DeleteNode(&topo, made[3]), CH_OK);
  ASSERT_EQ(ch_DeleteNode(&topo, made[1]), CH_OK);
  EXPECT_EQ(node(21, 21), made[1]);
  EXPECT_EQ(node(22, 22), made[3]);
  EXPECT_EQ(node(23, 23), made[5] + 1);
  // Freed without a deletion: below where the last search stopped.
  t().nodes.records[made[0]].flags = 0;
  --t().nodes.live;
  EXPECT_EQ(node(24, 24), made[0]);
}

TEST_F(EditTest, MovingANodeDragsEdgeEndsAndRefreshesUsers) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(10, 10);
  const std::int32_t ab = edge(a, b), bc = edge(b, c), ca = edge(c, a);
  const std::int32_t l = line({chMakeRef(ab, 0), chMakeRef(bc, 0), chMakeRef(ca, 0)});
  const std::int32_t ar = area({chMakeRef(l, 0)});
  t().lines.records[l].flags |= kChElemChecked;
  t().areas.records[ar].flags |= kChElemChecked;
  ASSERT_EQ(ch_MoveNode(&topo, b, {20, -5}), CH_OK);
  EXPECT_EQ(vertices(ab), (Points{{0, 0}, {20, -5}}));
  EXPECT_EQ(vertices(bc), (Points{{20, -5}, {10, 10}}));
  EXPECT_EQ((ChExtent{0, -5, 20, 10}), t().lines.records[l].box);
  EXPECT_FALSE(t().lines.records[l].flags & kChElemChecked);
  EXPECT_FALSE(t().areas.records[ar].flags & kChElemChecked);
}

TEST_F(EditTest, SetEdgeGeometryRelinksEndsAndReplacesPoints) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(20, 0);
  const std::int32_t e = edge(a, b, {{5, 5}});
  // The end moves from b to c; the inner points grow.
  const Points inner{{4, 4}, {8, 8}, {12, 4}};
  ASSERT_EQ(ch_SetEdgeGeometry(&topo, e, -1, c, 3, inner.data(), nullptr), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {4, 4}, {8, 8}, {12, 4}, {20, 0}}));
  EXPECT_EQ(t().edges.records[e].endNode, c);
  EXPECT_TRUE(users(kChKindNode, b).empty());
  EXPECT_FALSE(t().nodes.records[b].flags & kChNodeConnected);
  EXPECT_EQ(users(kChKindNode, c), std::vector<std::uint32_t>{static_cast<std::uint32_t>(e)});
  EXPECT_TRUE(t().nodes.records[c].flags & kChNodeConnected);
  // Shrinking writes in place; a free begin keeps the first point as an ordinary vertex.
  const Points fewer{{1, 1}, {2, 2}};
  ASSERT_EQ(ch_SetEdgeGeometry(&topo, e, 0, -1, 2, fewer.data(), nullptr), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{1, 1}, {2, 2}, {20, 0}}));
  EXPECT_TRUE(users(kChKindNode, a).empty());
  // A negative count keeps the points and only relinks.
  ASSERT_EQ(ch_SetEdgeGeometry(&topo, e, b, -1, -1, nullptr, nullptr), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{10, 0}, {2, 2}, {20, 0}}));
  EXPECT_EQ(ch_SetEdgeGeometry(&topo, e, 77, -1, -1, nullptr, nullptr), CH_BAD_INDEX);
}

// A split in one step. The journal, the change log and the element events
// must see the general edits, so under any of them the one step is refused
// with nothing changed; unwatched it is made.
class SplitStepTest : public EditFixture {
 public:
  void TestBody() override {}
  using EditFixture::restartLog;
  using EditFixture::t;
  using EditFixture::track;
  using EditFixture::users;
  using EditFixture::vertices;

  bool split() {
    const Points first{{10, 0}}, second{{20, 0}};
    return chart::model::splitEdgeInTwo(&topo, e, c, 1, first.data(), 1, second.data(), &part);
  }
  std::vector<std::vector<std::int64_t>> snapshot() {
    std::vector<std::vector<std::int64_t>> all = chart_test::RecordsSnapshot(t());
    for (const std::vector<std::uint32_t>& list : chart_test::UserListsSnapshot(t()))
      all.emplace_back(list.begin(), list.end());
    return all;
  }

  const std::int32_t a = node(0, 0), b = node(30, 0), c = node(15, 0);
  const std::int32_t e = edge(a, b, {{10, 0}, {20, 0}});
  const std::int32_t l = line({chMakeRef(e, 0)});
  std::int32_t part = 0;
};

TEST(SplitStep, IsMadeInOneStepOnlyWhereNoEditIsWatched) {
  using Watch = void (*)(SplitStepTest&);
  const std::pair<const char*, Watch> watchers[] = {
      {"element events", [](SplitStepTest&) {}},  // the fixture's
      {"journal",
       [](SplitStepTest& s) {
         ch_SetTopologyCallback(nullptr);
         s.track();
       }},
      {"change log",
       [](SplitStepTest& s) {
         ch_SetTopologyCallback(nullptr);
         s.restartLog();
       }},
  };
  for (const auto& [name, watch] : watchers) {
    SplitStepTest scene;
    watch(scene);
    const std::vector<std::vector<std::int64_t>> before = scene.snapshot();
    EXPECT_FALSE(scene.split()) << name;
    EXPECT_EQ(scene.snapshot(), before) << name;
  }
  SplitStepTest scene;
  ch_SetTopologyCallback(nullptr);
  ASSERT_TRUE(scene.split());
  EXPECT_EQ(scene.vertices(scene.e), (Points{{0, 0}, {10, 0}, {15, 0}}));
  EXPECT_EQ(scene.vertices(scene.part), (Points{{15, 0}, {20, 0}, {30, 0}}));
  const auto index = [](std::int32_t i) { return static_cast<std::uint32_t>(i); };
  EXPECT_EQ(scene.users(kChKindNode, scene.c), (std::vector<std::uint32_t>{index(scene.part), index(scene.e)}));
  EXPECT_EQ(scene.users(kChKindNode, scene.b), std::vector<std::uint32_t>{index(scene.part)});
  EXPECT_EQ(scene.users(kChKindEdge, scene.part), std::vector<std::uint32_t>{chMakeRef(scene.l, kChKindLine)});
  const ChLineRecord& road = scene.t().lines.records[scene.l];
  EXPECT_EQ(std::vector<ChElementRef>(road.refs, road.refs + road.refCount),
            (std::vector<ChElementRef>{chMakeRef(scene.e, 0), chMakeRef(scene.part, 0)}));
}

// A road cut in two, in one step or by the general edits (the new line from
// the tail's references, then the road's references up to the cut).
class LineCutTest : public EditFixture {
 public:
  void TestBody() override {}
  using EditFixture::area;
  using EditFixture::line;
  using EditFixture::t;
  using EditFixture::topo;

  struct Shape {
    const char* name;
    // Builds the shape; returns the road to cut after its second reference.
    std::int32_t (*build)(LineCutTest& scene);
    bool oneStep;
  };

  std::int32_t road(std::int32_t y) { return edge(node(0, y), node(10, y)); }
  std::int32_t roadOf(std::int32_t edges) {
    std::vector<ChElementRef> refs;
    for (std::int32_t i = 0; i < edges; ++i) refs.push_back(chMakeRef(road(i), i % 2 ? kChRefReversed : 0));
    return line(refs);
  }

  std::vector<std::vector<std::int64_t>> snapshot() {
    std::vector<std::vector<std::int64_t>> all = chart_test::RecordsSnapshot(t());
    for (const std::vector<std::uint32_t>& list : chart_test::UserListsSnapshot(t()))
      all.emplace_back(list.begin(), list.end());
    return all;
  }
  void cutByTheGeneralEdits(std::int32_t road) {
    const ChLineRecord& record = t().lines.records[road];
    const std::vector<ChElementRef> refs(record.refs, record.refs + record.refCount);
    std::int32_t tailLine = 0;
    ASSERT_EQ(ch_CreateLine(&topo, &tailLine, static_cast<std::int32_t>(refs.size()) - 2, refs.data() + 2), CH_OK);
    ASSERT_EQ(ch_EditLine(&topo, road, 2, refs.data()), CH_OK);
  }
};

TEST(LineCut, InOneStepLeavesTheChartTheGeneralEditsLeave) {
  const LineCutTest::Shape shapes[] = {
      {"a road of its own edges", [](LineCutTest& s) { return s.roadOf(4); }, true},
      {"a road whose tail takes a freed line slot",
       [](LineCutTest& s) {
         const std::int32_t freed = s.roadOf(1);
         const std::int32_t road = s.roadOf(3);
         EXPECT_EQ(ch_DeleteLine(&s.topo, freed), CH_OK);
         return road;
       },
       true},
      {"a road with an edge on another road",
       [](LineCutTest& s) {
         const std::int32_t road = s.roadOf(4);
         s.line({s.t().lines.records[road].refs[3]});
         return road;
       },
       false},
      {"a road that passes an edge twice",
       [](LineCutTest& s) {
         const std::int32_t e = s.road(0);
         return s.line({chMakeRef(e, 0), chMakeRef(s.road(1), 0), chMakeRef(e, kChRefReversed)});
       },
       false},
      {"a road around an area",
       [](LineCutTest& s) {
         const std::int32_t road = s.roadOf(3);
         s.area({chMakeRef(road, 0)});
         return road;
       },
       false},
  };
  for (const LineCutTest::Shape& shape : shapes) {
    LineCutTest general, unwatched;
    general.cutByTheGeneralEdits(shape.build(general));
    const std::int32_t road = shape.build(unwatched);
    const std::vector<std::vector<std::int64_t>> before = unwatched.snapshot();
    const ChTopologyCallback events = ch_SetTopologyCallback(nullptr);
    std::int32_t tailLine = 0;
    const bool cut = chart::model::cutLineTail(&unwatched.topo, road, 2, &tailLine);
    ch_SetTopologyCallback(events);
    EXPECT_EQ(cut, shape.oneStep) << shape.name;
    if (cut) EXPECT_EQ(unwatched.snapshot(), general.snapshot()) << shape.name;
    else EXPECT_EQ(unwatched.snapshot(), before) << shape.name;
  }
  // Watched by the fixture's element events.
  LineCutTest watched;
  const std::int32_t road = watched.roadOf(4);
  std::int32_t tailLine = 0;
  EXPECT_FALSE(chart::model::cutLineTail(&watched.topo, road, 2, &tailLine));
}

// Lines and rings that share their edges or lines with others, edited with
// a reference inserted, repeated or dropped. Unwatched, the references left
// in place have their users' entries moved where they are; with the change
// log recording, every user list is rewritten. Both leave the same chart.
class SharedRefsTest : public EditFixture {
 public:
  void TestBody() override {}
  using EditFixture::area;
  using EditFixture::edge;
  using EditFixture::line;
  using EditFixture::node;
  using EditFixture::t;
  using EditFixture::topo;

  struct Edit {
    bool isArea;
    std::int32_t index;
    std::vector<ChElementRef> refs;
  };
  struct Scene {
    const char* name;
    Edit (*build)(SharedRefsTest& scene);
  };

  std::int32_t road(std::int32_t y) { return edge(node(0, y), node(10, y)); }
  std::vector<std::vector<std::int64_t>> snapshot() {
    std::vector<std::vector<std::int64_t>> all = chart_test::RecordsSnapshot(t());
    for (const std::vector<std::uint32_t>& list : chart_test::UserListsSnapshot(t()))
      all.emplace_back(list.begin(), list.end());
    return all;
  }
  int apply(const Edit& edit) {
    const auto n = static_cast<std::int32_t>(edit.refs.size());
    return edit.isArea ? ch_EditArea(&topo, edit.index, n, edit.refs.data())
                       : ch_EditLine(&topo, edit.index, n, edit.refs.data());
  }
};

TEST(SharedRefs, AnEditKeepingSharedReferencesLeavesTheUsersTheFullRewriteLeaves) {
  using Edit = SharedRefsTest::Edit;
  const SharedRefsTest::Scene scenes[] = {
      {"zone lines on one cut, a part inserted after the shared edge",
       [](SharedRefsTest& s) {
         const std::int32_t cut = s.road(0), left = s.road(1), right = s.road(2), part = s.road(3);
         const std::int32_t first = s.line({chMakeRef(cut, 0), chMakeRef(left, 0)});
         s.line({chMakeRef(cut, 0), chMakeRef(right, kChRefReversed)});
         s.line({chMakeRef(cut, 0), chMakeRef(left, 0)});
         return Edit{false, first, {chMakeRef(cut, 0), chMakeRef(part, 0), chMakeRef(left, 0)}};
       }},
      {"the second of the lines edited, whose entries are not last",
       [](SharedRefsTest& s) {
         const std::int32_t cut = s.road(0), left = s.road(1), part = s.road(2);
         s.line({chMakeRef(cut, 0), chMakeRef(left, 0)});
         const std::int32_t second = s.line({chMakeRef(cut, 0), chMakeRef(left, 0)});
         s.line({chMakeRef(left, 0), chMakeRef(cut, 0)});
         return Edit{false, second, {chMakeRef(cut, 0), chMakeRef(part, 0), chMakeRef(left, 0)}};
       }},
      {"a kept edge repeated further on",
       [](SharedRefsTest& s) {
         const std::int32_t cut = s.road(0), left = s.road(1), part = s.road(2);
         const std::int32_t first = s.line({chMakeRef(cut, 0), chMakeRef(left, 0)});
         s.line({chMakeRef(cut, 0)});
         return Edit{false, first, {chMakeRef(cut, 0), chMakeRef(part, 0), chMakeRef(cut, kChRefReversed),
                                    chMakeRef(left, 0)}};
       }},
      {"a line passing a shared edge twice",
       [](SharedRefsTest& s) {
         const std::int32_t cut = s.road(0), left = s.road(1), part = s.road(2);
         const std::int32_t first =
             s.line({chMakeRef(cut, 0), chMakeRef(left, 0), chMakeRef(cut, kChRefReversed)});
         s.line({chMakeRef(cut, 0)});
         return Edit{false, first, {chMakeRef(cut, 0), chMakeRef(left, 0), chMakeRef(part, 0),
                                    chMakeRef(cut, kChRefReversed)}};
       }},
      {"a shared reference dropped from the middle",
       [](SharedRefsTest& s) {
         const std::int32_t a = s.road(0), b = s.road(1), c = s.road(2);
         const std::int32_t first = s.line({chMakeRef(a, 0), chMakeRef(b, 0), chMakeRef(c, 0)});
         s.line({chMakeRef(c, 0), chMakeRef(b, 0), chMakeRef(a, 0)});
         return Edit{false, first, {chMakeRef(a, 0), chMakeRef(c, 0)}};
       }},
      {"an area sharing its ring lines, a ring inserted",
       [](SharedRefsTest& s) {
         const std::int32_t outer = s.line({chMakeRef(s.road(0), 0)});
         const std::int32_t hole = s.line({chMakeRef(s.road(1), 0)});
         const std::int32_t added = s.line({chMakeRef(s.road(2), 0)});
         const std::int32_t first = s.area({chMakeRef(outer, 0), chMakeRef(hole, 0)});
         s.area({chMakeRef(outer, 0)});
         s.area({chMakeRef(hole, 0), chMakeRef(outer, 0)});
         return Edit{true, first, {chMakeRef(outer, 0), chMakeRef(added, 0), chMakeRef(hole, 0)}};
       }},
      {"an area sharing an edge ring",
       [](SharedRefsTest& s) {
         const std::int32_t corner = s.node(20, 20);
         const std::int32_t ring = s.edge(corner, corner, {{30, 20}, {30, 30}});
         const std::int32_t other = s.line({chMakeRef(s.road(0), 0)});
         const std::int32_t first = s.area({chMakeRef(ring, kChKindEdge)});
         s.area({chMakeRef(ring, kChKindEdge)});
         return Edit{true, first, {chMakeRef(ring, kChKindEdge), chMakeRef(other, 0)}};
       }},
  };
  for (const SharedRefsTest::Scene& scene : scenes) {
    SharedRefsTest full, kept;
    const Edit logged = scene.build(full);
    ch_StartChangeLog(&full.topo);
    ASSERT_EQ(full.apply(logged), CH_OK) << scene.name;
    const Edit edit = scene.build(kept);
    ASSERT_EQ(kept.apply(edit), CH_OK) << scene.name;
    EXPECT_EQ(kept.snapshot(), full.snapshot()) << scene.name;
  }
}

TEST_F(EditTest, SetEdgeGeometryOfA3DEdgeNeedsDepthsWhenWrittenInPlace) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  std::int32_t e = 0;
  const Points inner{{5, 5}, {6, 6}};
  const std::int32_t z[] = {1, 2, 3, 4};
  ASSERT_EQ(ch_CreateEdge(&topo, &e, a, b, 2, inner.data(), z), CH_OK);
  ASSERT_TRUE(t().edges.records[e].flags & kChEdge3D);
  const Points one{{7, 7}};
  EXPECT_EQ(ch_SetEdgeGeometry(&topo, e, -1, -1, 1, one.data(), nullptr), CH_EMPTY_LIST);
  const std::int32_t z3[] = {9, 8, 7};
  ASSERT_EQ(ch_SetEdgeGeometry(&topo, e, -1, -1, 1, one.data(), z3), CH_OK);
  EXPECT_EQ(vertices(e), (Points{{0, 0}, {7, 7}, {10, 0}}));
  const std::int32_t* depths = chEdgeDepths(t().edges.records[e]);
  EXPECT_EQ(std::vector<std::int32_t>(depths, depths + 3), (std::vector<std::int32_t>{9, 8, 7}));
}

TEST_F(EditTest, PointSetsAndTheirDepths) {
  const Points points{{1, 2}, {3, 4}};
  const std::int32_t z[] = {100, -250};
  std::int32_t set = 0;
  EXPECT_EQ(ch_CreateEdge3D(&topo, &set, 2, points.data(), nullptr), CH_EMPTY_LIST);
  ASSERT_EQ(ch_CreateEdge3D(&topo, &set, 2, points.data(), z), CH_OK);
  EXPECT_EQ(t().edges.records[set].flags, kChElemLive | kChEdge3D);
  EXPECT_EQ(t().edges3DMade, 1u);
  restartLog();
  EXPECT_EQ(ch_SetEdgeVertices(&topo, set, 2, points.data(), z), CH_OK);  // unchanged: nothing done
  EXPECT_TRUE(changeLog().empty());
  const Points more{{1, 2}, {3, 4}, {5, 6}};
  const std::int32_t z3[] = {1, 2, 3};
  ASSERT_EQ(ch_SetEdgeVertices(&topo, set, 3, more.data(), z3), CH_OK);
  EXPECT_EQ(vertices(set), more);
  EXPECT_EQ(chEdgeDepths(t().edges.records[set])[2], 3);
  EXPECT_EQ(ch_SetEdgeVertices(&topo, set, 0, more.data(), z3), CH_EMPTY_LIST);
  EXPECT_EQ(ch_MakeEdge2D(&topo, set), CH_WRONG_KIND);  // a point set has no 2D form
  const std::int32_t a = node(0, 0), b = node(9, 9);
  const std::int32_t flat = edge(a, b);
  EXPECT_EQ(ch_SetEdgeVertices(&topo, flat, 3, more.data(), z3), CH_WRONG_KIND);
  ASSERT_EQ(ch_MakeEdge3D(&topo, flat), CH_OK);
  EXPECT_EQ(chEdgeDepths(t().edges.records[flat])[1], 0);
  ASSERT_EQ(ch_MakeEdge2D(&topo, flat), CH_OK);
  EXPECT_FALSE(t().edges.records[flat].flags & kChEdge3D);
  EXPECT_EQ(vertices(flat), (Points{{0, 0}, {9, 9}}));
}

// A single sounding is a real element however it was made; an edge of one
// position is degenerate only while it is 2D. The topology reader applies
// the same rule, so a saved and reloaded chart keeps these flags.
TEST_F(EditTest, OnePositionIsDegenerateOnlyWithout3D) {
  const Points one{{4, 4}};
  const std::int32_t z[] = {12};
  std::int32_t sounding = 0;
  ASSERT_EQ(ch_CreateEdge3D(&topo, &sounding, 1, one.data(), z), CH_OK);
  EXPECT_FALSE(t().edges.records[sounding].flags & kChElemDegenerate);
  const std::int32_t a = node(6, 6), b = node(6, 6);
  const std::int32_t flat = edge(a, b);
  EXPECT_TRUE(t().edges.records[flat].flags & kChElemDegenerate);
  ASSERT_EQ(ch_MakeEdge3D(&topo, flat), CH_OK);
  EXPECT_FALSE(t().edges.records[flat].flags & kChElemDegenerate);
  ASSERT_EQ(ch_MakeEdge2D(&topo, flat), CH_OK);
  EXPECT_TRUE(t().edges.records[flat].flags & kChElemDegenerate);
}

TEST_F(EditTest, RefusedLineAndAreaEditsKeepTheirGeometry) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e1 = edge(a, b), e2 = edge(b, a, {{5, 5}});
  const std::int32_t l = line({chMakeRef(e1, 0), chMakeRef(e2, 0)});
  const std::int32_t ar = area({chMakeRef(e2, 2), chMakeRef(l, 0)});
  const ChElementRef withDead[] = {chMakeRef(e1, 0), chMakeRef(42, 0)};
  EXPECT_EQ(ch_EditLine(&topo, l, 2, withDead), CH_BAD_TABLES);
  ASSERT_EQ(t().lines.records[l].refCount, 2);
  EXPECT_EQ(t().lines.records[l].refs[1], chMakeRef(e2, 0));
  EXPECT_EQ(users(kChKindEdge, e2), (std::vector<std::uint32_t>{chMakeRef(l, 4), chMakeRef(ar, 8)}));
  const ChElementRef deadRing[] = {chMakeRef(42, 2)};
  EXPECT_EQ(ch_EditArea(&topo, ar, 1, deadRing), CH_BAD_INDEX);
  EXPECT_EQ(t().areas.records[ar].refCount, 2);
  EXPECT_EQ(users(kChKindLine, l), std::vector<std::uint32_t>{static_cast<std::uint32_t>(ar)});
  EXPECT_EQ(ch_EditLine(&topo, l, 0, withDead), CH_EMPTY_LIST);
  EXPECT_EQ(ch_EditArea(&topo, ar, 0, deadRing), CH_EMPTY_LIST);
}

TEST_F(EditTest, ReferencesKeepOnlyTheirUsageBits) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge(a, b);
  const std::int32_t l = line({chMakeRef(e, 0xFF)});
  EXPECT_EQ(t().lines.records[l].refs[0], chMakeRef(e, 0xF0));
  const std::int32_t ar = area({chMakeRef(e, 0xFF), chMakeRef(l, 0xF9)});
  // An edge ring keeps 2, 0x10 and 0x40; the area status then sets bit 1 for a usable ring.
  EXPECT_EQ(t().areas.records[ar].refs[0] & ~0x01u, chMakeRef(e, 0x52));
  EXPECT_EQ(t().areas.records[ar].refs[1] & ~0x01u, chMakeRef(l, 0));
}

TEST_F(EditTest, SetClosedFlagsRefreshTheAreasOnly) {
  const std::int32_t a = node(0, 0);
  const std::int32_t ring = edge(a, a, {{10, 0}, {10, 10}});
  const std::int32_t ar = area({chMakeRef(ring, 2)});
  t().areas.records[ar].flags |= kChElemChecked;
  t().edges.records[ring].flags |= kChElemChecked;
  const std::uint16_t before = t().edges.records[ring].flags;
  ASSERT_EQ(before & 0x300u, 0x300u);
  EXPECT_EQ(ch_SetEdgeClosed(&topo, ring, 1), CH_OK);  // unchanged bits: nothing done
  EXPECT_EQ(t().edges.records[ring].flags, before);
  ASSERT_EQ(ch_SetEdgeClosed(&topo, ring, 0), CH_OK);
  EXPECT_EQ(t().edges.records[ring].flags & (kChElemClosedRing | kChElemOrientation | kChElemChecked), kChElemClosedRing);
  EXPECT_FALSE(t().areas.records[ar].flags & kChElemChecked);
}

TEST_F(EditTest, OperationsThatReadTheListsRefuseWithoutThem) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge(a, b);
  const std::int32_t l = line({chMakeRef(e, 0)});
  const std::int32_t ar = area({chMakeRef(l, 0)});
  ch_DropIndexTables(&topo, kChHasCrossRefs);
  const ChElementRef refs[] = {chMakeRef(e, 0)};
  EXPECT_EQ(ch_DeleteNode(&topo, a), CH_BAD_TABLES);
  EXPECT_EQ(ch_DeleteEdge(&topo, e), CH_BAD_TABLES);
  EXPECT_EQ(ch_DeleteLine(&topo, l), CH_BAD_TABLES);
  EXPECT_EQ(ch_DeleteArea(&topo, ar), CH_BAD_TABLES);
  EXPECT_EQ(ch_MoveNode(&topo, a, {1, 1}), CH_BAD_TABLES);
  EXPECT_EQ(ch_SetEdgeGeometry(&topo, e, -1, -1, -1, nullptr, nullptr), CH_BAD_TABLES);
  EXPECT_EQ(ch_SetEdgeClosed(&topo, e, 1), CH_BAD_TABLES);
  EXPECT_EQ(ch_EditLine(&topo, l, 1, refs), CH_BAD_TABLES);
  // The others work and leave the lists alone.
  const std::int32_t c = node(20, 0);
  const std::int32_t e2 = edge(b, c);
  EXPECT_GT(e2, 0);
  EXPECT_EQ(ch_EditArea(&topo, ar, 1, refs), CH_OK);
  EXPECT_EQ(ch_SetLineClosed(&topo, l, 1), CH_OK);
  // Once built again, everything agrees with the records.
  ASSERT_EQ(ch_BuildNodeEdgeLists(&topo), CH_OK);
  ASSERT_EQ(ch_BuildEdgeUserLists(&topo), CH_OK);
  ASSERT_EQ(ch_BuildLineUserLists(&topo), CH_OK);
  t().presence |= kChHasCrossRefs;
  EXPECT_EQ(ch_DeleteArea(&topo, ar), CH_OK);
  EXPECT_EQ(ch_DeleteLine(&topo, l), CH_OK);
  EXPECT_EQ(ch_DeleteEdgeAndNodes(&topo, e2), CH_OK);
  EXPECT_EQ(t().nodes.live, 2);  // b stays with e
}

TEST_F(EditTest, PointsOutsideTheExtentAreRefused) {
  ChTopology bounded{};
  ASSERT_EQ(ch_InitEmptyTopology(&bounded, 100, 100, 0, 0, 0, 0, kChHasCrossRefs), CH_OK);
  std::int32_t n = 0;
  EXPECT_EQ(ch_CreateNode(&bounded, &n, {100, 5}), CH_OUTSIDE);  // xmax is exclusive
  ASSERT_EQ(ch_CreateNode(&bounded, &n, {0, 99}), CH_OK);
  EXPECT_EQ(ch_MoveNode(&bounded, n, {-1, 0}), CH_OUTSIDE);
  const _xy_ far[] = {{5, 5}, {5, 500}};
  const std::int32_t z[] = {0, 0};
  EXPECT_EQ(ch_CreateEdge3D(&bounded, nullptr, 2, far, z), CH_OUTSIDE);
  EXPECT_EQ(bounded.tables->edges.count, 1);
  ch_FreeTopology(&bounded);
}

TEST_F(EditTest, TransformationMovesEveryPointAndDropsCheckResults) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge(a, b, {{5, 5}});
  const std::int32_t l = line({chMakeRef(e, 0)});
  t().lines.records[l].flags |= kChElemChecked;
  const auto shift = [](const _xy_* in, _xy_* out, void* context) {
    const int by = *static_cast<int*>(context);
    *out = {in->x + by, in->y + by};
    return 0;
  };
  int by = 10;
  EXPECT_EQ(ch_TransformCoordinates(&topo, shift, &by), 0);
  EXPECT_EQ(vertices(e), (Points{{10, 10}, {15, 15}, {20, 10}}));
  EXPECT_EQ(t().nodes.records[b].x, 20);
  EXPECT_EQ(t().edges.records[e].flags, kChElemLive | kChEdgeConnected);
  EXPECT_EQ(t().lines.records[l].flags, kChElemLive);
  EXPECT_EQ((ChExtent{10, 10, 20, 15}), t().lines.records[l].box);
  EXPECT_EQ(topo.xmin, 10);
  EXPECT_EQ(topo.xmax, 21);
  // A function that rejects everything turns every node and vertex null.
  const auto reject = [](const _xy_*, _xy_*, void*) { return 1; };
  EXPECT_EQ(ch_TransformCoordinates(&topo, reject, nullptr), 2 + 3);
  EXPECT_EQ(ch_IsNullPoint(_xy_{t().nodes.records[a].x, t().nodes.records[a].y}), 1);
  for (const _xy_& p : vertices(e)) EXPECT_EQ(ch_IsNullPoint(p), 1);
}

TEST_F(EditTest, RingOrientationOfALineFollowsReferenceDirections) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(10, 10);
  const std::int32_t ab = edge(a, b), bc = edge(b, c), ac = edge(a, c);
  // a-b-c-a counter-clockwise, the last edge walked backwards.
  const std::int32_t ccw = line({chMakeRef(ab, 0), chMakeRef(bc, 0), chMakeRef(ac, 0x10)});
  EXPECT_EQ(ch_RingOrientation(&topo, ccw, kChKindLine), 1);
  const std::int32_t cw = line({chMakeRef(ac, 0), chMakeRef(bc, 0x10), chMakeRef(ab, 0x10)});
  EXPECT_EQ(ch_RingOrientation(&topo, cw, kChKindLine), -1);
  topo.flags |= kChTopoRingConvention;
  EXPECT_EQ(ch_RingOrientation(&topo, cw, kChKindLine), 1);
  // Fewer than three segments: no ring.
  EXPECT_EQ(ch_RingOrientation(&topo, ab, kChKindEdge), 0);
}

}  // namespace
