// Feature geometry, links on both sides, the S-57 pointer update, the class
// categories and default group, and the hierarchy walks.

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/element_tables.h"
#include "tests/chart/feature_fixture.h"

namespace {

using Links = std::vector<std::uint32_t>;

// Tests feature links, geometry and hierarchy walks on rows of the fixture's table. Link tests
// compare whole lists: links() copies what a row stores and entry() builds the expected words, so
// order and role bits are checked together. For geometry, edge() and area() put bare records
// straight into the topology tables, and references to them are then given to features.
class FeatureLinksTest : public chart::test::FeatureFixture {
 protected:
  // The list pointer is null for a row without links, which becomes an empty vector here; the
  // length is kept apart from the list, in the record's linkCount.
  Links links(std::int32_t row) {
    const std::uint32_t* list = ch_GetFeatureLinks(at(row), table);
    return list ? Links(list, list + at(row)->linkCount) : Links{};
  }
  // The target row sits above eight role bits: row 3 with role 2 is 3 << 8 | 2 = 0x302.
  static std::uint32_t entry(std::int32_t row, std::uint32_t role) { return static_cast<std::uint32_t>(row) << 8 | role; }

  // Takes the next record without growing the array, so the table must already have room. count
  // and live go up together, as the new edge is live at once.
  std::int32_t edge(bool threeD) {
    ChEdgeGroup& edges = chart->topology.tables->edges;
    const std::int32_t index = edges.count++;
    edges.records[index].flags = static_cast<std::uint16_t>(kChElemLive | (threeD ? kChEdge3D : 0));
    ++edges.live;
    return index;
  }
  std::int32_t area() {
    ChAreaGroup& areas = chart->topology.tables->areas;
    const std::int32_t index = areas.count++;
    areas.records[index].flags = kChElemLive;
    ++areas.live;
    return index;
  }
};

TEST_F(FeatureLinksTest, GeometryKindFollowsTheElement) {
  const std::int32_t flat = edge(false);
  const std::int32_t deep = edge(true);
  const std::int32_t n = node(1, 2);
  const std::int32_t a = area();
  struct Case {
    ChElementRef ref;
    int result;
    int kind;
  };
  // The deep edge gives kind 1 even when the reference says plain edge, so the record's 3D flag
  // decides; the reversed bit changes nothing. The last two references are refused and leave the
  // row without geometry.
  const Case cases[] = {
      {chMakeRef(flat, kChKindEdge), 0, 2},
      {chMakeRef(flat, kChKindEdge | kChRefReversed), 0, 2},
      {chMakeRef(deep, kChKind3DEdge), 0, 1},
      {chMakeRef(deep, kChKindEdge), 0, 1},
      {chMakeRef(n, kChKindNode), 0, 1},
      {chMakeRef(a, kChKindArea), 0, 3},
      {chMakeRef(n, 16), -1, 0},
      {chMakeRef(99, kChKindNode), CH_BAD_INDEX, 0},
  };
  for (const Case& c : cases) {
    const std::int32_t row = feature(chart::test::kBuoy);
    EXPECT_EQ(ch_SetFeatureGeometry(at(row), 1, &c.ref, chart), c.result) << std::hex << c.ref;
    EXPECT_EQ(ch_GetFeatureGeomKind(at(row)), c.kind) << std::hex << c.ref;
    if (c.result == 0) {
      EXPECT_EQ(*ch_GetFeatureGeomRef(at(row)), c.ref);
    }
  }
  EXPECT_EQ(chart->topology.tables->edges.crossRefs[flat].featureUserCount, 2);
  const ChElementRef ref = chMakeRef(n, kChKindNode);
  EXPECT_EQ(ch_SetFeatureGeometry(at(0), 2, &ref, chart), 1);
  EXPECT_EQ(ch_SetFeatureGeometry(at(0), 1, &ref, nullptr), 1);
}

TEST_F(FeatureLinksTest, UnlinkGeometry) {
  const std::int32_t n = node(1, 2);
  const std::int32_t row = feature(chart::test::kBuoy);
  const ChElementRef ref = chMakeRef(n, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(at(row), 1, &ref, chart), 0);
  int found = 0;
  EXPECT_EQ(ch_GetRowGeomRef(row, table, &found), &at(row)->geomRef);
  EXPECT_EQ(found, 1);
  // The wrong reference is tried first: the success that follows shows that the refusal, 2, left
  // the stored one in place.
  const ChElementRef other = chMakeRef(n + 1, kChKindNode);
  EXPECT_EQ(ch_UnlinkFeatureGeometry(at(row), &other, chart), 2);
  EXPECT_EQ(ch_UnlinkFeatureGeometry(at(row), &ref, chart), 0);
  EXPECT_EQ(ch_GetFeatureGeomKind(at(row)), 0);
  EXPECT_EQ(at(row)->geomRef, 0u);
  EXPECT_EQ(chart->topology.tables->nodes.crossRefs[n].featureUserCount, 0);
  // found still holds 1 from the earlier call, so the 0 below proves it is written even when the
  // result is null.
  EXPECT_EQ(ch_GetRowGeomRef(row, table, &found), nullptr);
  EXPECT_EQ(found, 0);
}

TEST_F(FeatureLinksTest, LinksLiveOnBothSides) {
  const std::int32_t a = feature(chart::test::kBuoy);
  const std::int32_t b = feature(chart::test::kBuoy);
  // One call writes both lists: role 2 in a's entry marks b as the slave, and its mirror in b's
  // list is role 4.
  ASSERT_EQ(ch_AddFeatureLink(a, b, kChLinkSlave, table), 0);
  EXPECT_EQ(links(a), Links{entry(b, 2)});
  EXPECT_EQ(links(b), Links{entry(a, 4)});
  // A role argument of 0 accepts whichever role the link has; otherwise the role must match, and 0
  // is returned if it does not.
  EXPECT_EQ(ch_GetLinkRole(b, a, 0, table), 4);
  EXPECT_EQ(ch_GetLinkRole(b, a, 4, table), 4);
  EXPECT_EQ(ch_GetLinkRole(b, a, 2, table), 0);
  EXPECT_EQ(ch_RemoveFeatureLink(a, b, 4, table), 1);  // a holds role 2
  EXPECT_EQ(ch_RemoveFeatureLink(a, b, 2, table), 0);
  EXPECT_TRUE(links(a).empty());
  EXPECT_TRUE(links(b).empty());
  EXPECT_EQ(table->linkLists[a], nullptr);
}

TEST_F(FeatureLinksTest, RoleBitsOnTheMirrorSide) {
  const std::int32_t a = feature(chart::test::kBuoy);
  const std::int32_t b = feature(chart::test::kBuoy);
  // The mirror keeps bits 1, 8 and 0x10 and loses 0x20 to 0x80, so 0xF9 becomes 0x19. Roles 2 and
  // 4 change places instead, as the second link shows.
  ASSERT_EQ(ch_AddFeatureLink(a, b, 0xF9, table), 0);  // peer, 8, 0x10 and the holder-only bits
  EXPECT_EQ(links(a), Links{entry(b, 0xF9)});
  EXPECT_EQ(links(b), Links{entry(a, 0x19)});
  ASSERT_EQ(ch_AddFeatureLink(a, b, kChLinkMaster, table), 0);
  EXPECT_EQ(links(b).back(), entry(a, 2));
}

TEST_F(FeatureLinksTest, RefusedLinks) {
  const std::int32_t a = feature(chart::test::kBuoy);
  const std::int32_t b = feature(chart::test::kBuoy);
  EXPECT_EQ(ch_AddFeatureLink(a, a, kChLinkSlave, table), 1);  // to itself
  EXPECT_EQ(ch_AddFeatureLink(a, b, 0, table), 1);
  EXPECT_EQ(ch_AddFeatureLink(a, 300, kChLinkSlave, table), 1);
  EXPECT_EQ(ch_RemoveFeatureLink(a, 300, kChLinkSlave, table), -1);
  EXPECT_EQ(ch_RemoveFeatureLink(a, b, 0, table), -1);
  EXPECT_TRUE(links(a).empty());
  // Only one side holds an entry: it goes, and the missing mirror is reported.
  table->linkLists[a] = static_cast<std::uint32_t*>(Tool_HeapAlloc(table->heap, sizeof(std::uint32_t)));
  table->linkLists[a][0] = entry(b, 2);
  // linkCount is the list's only length, so it has to be set with the entry. b gets nothing, which
  // makes this link one-sided.
  at(a)->linkCount = 1;
  EXPECT_EQ(ch_RemoveFeatureLink(a, b, 2, table), 2);
  EXPECT_TRUE(links(a).empty());
}

// S-57 pointer updates: rows, instruction, index, count, targets.
TEST_F(FeatureLinksTest, PointerUpdatesOnSlaveLinks) {
  const std::int32_t master = feature(chart::test::kBuoy);
  std::vector<std::int32_t> s;
  for (int i = 0; i < 5; ++i) s.push_back(feature(chart::test::kBuoy));
  const std::int32_t peer = s[4];
  // The peer link goes in first so that the list starts as peer, s0, s1 and the first update has
  // to move it behind the slaves.
  ASSERT_EQ(ch_AddFeatureLink(master, peer, kChLinkPeer, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(master, s[0], kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(master, s[1], kChLinkSlave, table), 0);

  // Insert at 1 before the slaves s0, s1: the peer link goes behind them.
  ASSERT_EQ(ch_UpdateFeatureLinks(master, 1, 1, 1, &s[2], table), 0);
  EXPECT_EQ(links(master), (Links{entry(s[2], 2), entry(s[0], 2), entry(s[1], 2), entry(peer, 1)}));
  EXPECT_EQ(links(s[2]), Links{entry(master, 4)});

  // Modify position 2 (s0) into s3.
  ASSERT_EQ(ch_UpdateFeatureLinks(master, 3, 2, 1, &s[3], table), 0);
  EXPECT_EQ(links(master), (Links{entry(s[2], 2), entry(s[3], 2), entry(s[1], 2), entry(peer, 1)}));
  // The replaced target loses its mirror entry as well; left there, it would still name a master
  // that no longer lists it.
  EXPECT_TRUE(links(s[0]).empty());

  // Delete positions 1 and 2.
  ASSERT_EQ(ch_UpdateFeatureLinks(master, 2, 1, 2, nullptr, table), 0);
  EXPECT_EQ(links(master), (Links{entry(s[1], 2), entry(peer, 1)}));
  EXPECT_TRUE(links(s[2]).empty());
  EXPECT_TRUE(links(s[3]).empty());

  // Positions count among the slave links only.
  EXPECT_EQ(ch_UpdateFeatureLinks(master, 2, 2, 1, nullptr, table), -1);
  // One slave is left, so an insertion may go to position 1 or 2. Position 3 would leave a gap,
  // and a deletion at 2 does not reach the peer link stored there.
  EXPECT_EQ(ch_UpdateFeatureLinks(master, 1, 3, 1, &s[0], table), -1);
  EXPECT_EQ(ch_UpdateFeatureLinks(master, 1, 2, 1, &s[0], table), 0);  // appending after the last
  EXPECT_EQ(links(master), (Links{entry(s[1], 2), entry(s[0], 2), entry(peer, 1)}));
  EXPECT_EQ(ch_UpdateFeatureLinks(master, 1, 0, 1, &s[0], table), -1);
  EXPECT_EQ(ch_UpdateFeatureLinks(master, 1, 1, 0, &s[0], table), -1);
  EXPECT_EQ(ch_UpdateFeatureLinks(900, 1, 1, 1, &s[0], table), -1);
}

TEST_F(FeatureLinksTest, PointerUpdatesOfACollectionArePeerLinks) {
  const std::int32_t collection = feature(chart::test::kAggregate);
  const std::int32_t member = feature(chart::test::kBuoy);
  // The call names no role. The class of the holding row picks it: a buoy row gets slave links as
  // above, a collection gets peer links, whose mirror is again role 1.
  ASSERT_EQ(ch_UpdateFeatureLinks(collection, 1, 1, 1, &member, table), 0);
  EXPECT_EQ(links(collection), Links{entry(member, 1)});
  EXPECT_EQ(links(member), Links{entry(collection, 1)});
}

TEST_F(FeatureLinksTest, CategoriesAndDefaultGroup) {
  EXPECT_EQ(ch_ObjClassCategory(chart::test::kBuoy, dictionary), 1);
  EXPECT_EQ(ch_ObjClassCategory(chart::test::kAggregate, dictionary), 3);
  EXPECT_EQ(ch_ObjClassCategory(999, dictionary), 0);
  EXPECT_EQ(ch_ObjClassCategory(chart::test::kBuoy, nullptr), 0);

  DictHandle* aux = chart::test::openDictionaryText(chart::test::kMiniAuxSource, "miniaux");
  const std::int32_t land = feature(chart::test::kLand);
  const std::int32_t buoy = feature(chart::test::kBuoy);
  EXPECT_EQ(ch_DefaultFeatureGroup(at(land), aux, table), 2);  // not an area yet
  // The flag is set by hand, as the group depends on it and not on a real area element. Group 1
  // needs the land class, the area flag and the auxiliary dictionary together; with one missing
  // the result is 2.
  at(land)->flags |= kChGeomArea;
  at(buoy)->flags |= kChGeomArea;
  EXPECT_EQ(ch_DefaultFeatureGroup(at(land), aux, table), 1);
  EXPECT_EQ(ch_DefaultFeatureGroup(at(buoy), aux, table), 2);
  EXPECT_EQ(ch_DefaultFeatureGroup(at(land), nullptr, table), 2);
  Dict_Close(aux);

  // Edition 2 dictionaries default to 255; a single default value wins over all.
  DictHandle* edition2 = chart::test::openDictionaryText(
      "int4 version 2; string title \"e2\"; idcode ListOfAllObjects { X }; idcode ListOfAllAttributes { Y };"
      "X { uint2 dx90code 5; } Y { uint2 dx90code 6; byte type 1; }",
      "e2");
  ChFeature* old = ch_CreateFeature(5, table, edition2);
  // No dictionary is passed here, so the 255 comes by way of the one the feature was created with.
  EXPECT_EQ(ch_DefaultFeatureGroup(old, nullptr, table), 255);
  DictHandle* fixed = chart::test::openDictionaryText(
      "int4 version 2; string title \"fixed\"; int4 +700505606 { 7 }; idcode ListOfAllObjects { X };"
      "idcode ListOfAllAttributes { Y }; X { uint2 dx90code 5; } Y { uint2 dx90code 6; byte type 1; }",
      "fixed");
  ChFeature* preset = ch_CreateFeature(5, table, fixed);
  EXPECT_EQ(ch_DefaultFeatureGroup(preset, nullptr, table), 7);
  Dict_Close(edition2);
  Dict_Close(fixed);
}

TEST_F(FeatureLinksTest, HierarchyOfMastersAndSlaves) {
  const std::int32_t master = feature(chart::test::kBuoy);
  const std::int32_t s1 = feature(chart::test::kBuoy);
  const std::int32_t s2 = feature(chart::test::kBuoy);
  const std::int32_t grandchild = feature(chart::test::kBuoy);
  const std::int32_t alone = feature(chart::test::kBuoy);
  ASSERT_EQ(ch_AddFeatureLink(master, s1, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(master, s2, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(s1, grandchild, kChLinkSlave, table), 0);

  std::vector<ChFeature*> roots;
  // The walk climbs from grandchild over s1 to the master, the first row without a master of its
  // own.
  EXPECT_EQ(ch_LinkRoots(grandchild, &roots, table), 1);
  EXPECT_EQ(roots, std::vector<ChFeature*>{at(master)});
  roots.clear();
  EXPECT_EQ(ch_LinkRoots(alone, &roots, table), 1);
  EXPECT_EQ(roots, std::vector<ChFeature*>{at(alone)});

  std::int32_t count = 0;
  ChFeature** children = ch_LinkChildren(at(master), &count, table);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(children[0], at(s1));
  EXPECT_EQ(children[1], at(s2));
  // The array comes from the process heap, not the table's, and is the caller's to free.
  Tool_HeapFree(Tool_ProcessHeap(), children);
  EXPECT_EQ(ch_LinkChildren(at(alone), &count, table), nullptr);
  EXPECT_EQ(count, 0);

  const std::int32_t rows[] = {s2, grandchild, alone};
  count = 3;
  std::int32_t* levels = nullptr;
  // count goes in as the number of rows asked for and comes back as the length of the listing. s2
  // and grandchild share one root, whose tree is listed once and depth first, with s1 although
  // nobody asked for it: levels 0, 1, 2, 1, then alone at 0.
  ChFeature** listing = ch_LinkHierarchy(rows, &count, &levels, table);
  ASSERT_NE(listing, nullptr);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(std::vector<ChFeature*>(listing, listing + 5),
            (std::vector<ChFeature*>{at(master), at(s1), at(grandchild), at(s2), at(alone)}));
  EXPECT_EQ(std::vector<std::int32_t>(levels, levels + 5), (std::vector<std::int32_t>{0, 1, 2, 1, 0}));
  Tool_HeapFree(Tool_ProcessHeap(), listing);
  Tool_HeapFree(Tool_ProcessHeap(), levels);
  count = 0;
  EXPECT_EQ(ch_LinkHierarchy(rows, &count, &levels, table), nullptr);
}

TEST_F(FeatureLinksTest, CollectionsListTheirMembersOnlyInTheHierarchy) {
  const std::int32_t collection = feature(chart::test::kAggregate);
  const std::int32_t member = feature(chart::test::kBuoy);
  // Seen from the member, the collection is its root. Seen from the collection, the member is a
  // child only while ch_LinkHierarchy runs; a plain ch_LinkChildren call finds none.
  ASSERT_EQ(ch_AddFeatureLink(collection, member, kChLinkPeer, table), 0);
  std::vector<ChFeature*> roots;
  EXPECT_EQ(ch_LinkRoots(member, &roots, table), 1);
  EXPECT_EQ(roots, std::vector<ChFeature*>{at(collection)});
  std::int32_t count = 0;
  EXPECT_EQ(ch_LinkChildren(at(collection), &count, table), nullptr);  // no listing running

  count = 1;
  std::int32_t* levels = nullptr;
  ChFeature** listing = ch_LinkHierarchy(&member, &count, &levels, table);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(listing[0], at(collection));
  EXPECT_EQ(listing[1], at(member));
  EXPECT_EQ(levels[1], 1);
  Tool_HeapFree(Tool_ProcessHeap(), listing);
  Tool_HeapFree(Tool_ProcessHeap(), levels);
}

// Slave links that run in a circle end every walk.
TEST_F(FeatureLinksTest, CyclesEndTheWalks) {
  const std::int32_t a = feature(chart::test::kBuoy);
  const std::int32_t b = feature(chart::test::kBuoy);
  const std::int32_t c = feature(chart::test::kBuoy);
  const std::int32_t top = feature(chart::test::kBuoy);
  ASSERT_EQ(ch_AddFeatureLink(a, b, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(b, c, kChLinkSlave, table), 0);
  ASSERT_EQ(ch_AddFeatureLink(c, b, kChLinkSlave, table), 0);  // b and c: a cycle below a
  ASSERT_EQ(ch_AddFeatureLink(top, a, kChLinkSlave, table), 0);
  // A cycle counts for a row that lies on it: top and a lead into the circle but are never met
  // again, so both give 0.
  EXPECT_EQ(ch_HasLinkCycle(top, at(top), table), 0);
  EXPECT_EQ(ch_HasLinkCycle(b, at(b), table), 1);
  EXPECT_EQ(ch_HasLinkCycle(a, at(a), table), 0);

  std::vector<ChFeature*> roots;
  ch_LinkRoots(c, &roots, table);
  EXPECT_EQ(roots, std::vector<ChFeature*>{at(c)});  // its cycle keeps it its own root

  std::int32_t count = 1;
  std::int32_t* levels = nullptr;
  ChFeature** listing = ch_LinkHierarchy(&top, &count, &levels, table);
  ASSERT_NE(listing, nullptr);
  // The listing stops at b, the first row on the circle, so the walk ends and c does not appear.
  EXPECT_EQ(std::vector<ChFeature*>(listing, listing + count), (std::vector<ChFeature*>{at(top), at(a), at(b)}));
  Tool_HeapFree(Tool_ProcessHeap(), listing);
  Tool_HeapFree(Tool_ProcessHeap(), levels);
}

}  // namespace
