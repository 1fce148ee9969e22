// All-or-nothing edits of element-user lists: changes queued for several
// lists, interleaved, are played per list in the order they were queued.

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/user_lists.h"
#include "platform/win/heap.h"
#include "tests/chart/limited_heap_topology.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::model::detail::kMatchWhole;
using chart::model::detail::UserListEdit;
using Users = std::vector<std::uint32_t>;

Users usersOf(const ChCrossRef& target) {
  return Users(target.elementUsers, target.elementUsers + target.elementUserCount);
}

// Appends the values to the target's list, as the chart lists its users.
void listUsers(ChTopology* topology, ChCrossRef& target, const Users& values) {
  for (const std::uint32_t value : values)
    chart::model::detail::appendToList(topology->elementHeap, target.elementUsers, target.elementUserCount, value);
}

TEST(UserListEdit, InterleavedChangesOfSeveralListsKeepTheirQueueOrderPerList) {
  chart::test::TopologyBuilder builder;
  ChTopology* topology = builder.get();
  ChCrossRef targets[3] = {};
  listUsers(topology, targets[0], {1, 2});
  listUsers(topology, targets[2], {5});
  {
    UserListEdit edit(topology);
    ASSERT_TRUE(edit.start(10));
    // Queued from the last list to the first and back, so that neither the
    // lists' addresses nor their first appearance orders the work.
    edit.add(&targets[2], 6, kChKindEdge, 3);
    edit.add(&targets[0], 3, kChKindEdge, 1);
    edit.remove(&targets[2], kMatchWhole, 5, kChKindEdge, 3);
    edit.add(&targets[1], 7, kChKindEdge, 2);
    edit.remove(&targets[0], kMatchWhole, 1, kChKindEdge, 1);
    edit.add(&targets[2], 5, kChKindEdge, 3);
    edit.add(&targets[0], 1, kChKindEdge, 1);
    edit.remove(&targets[1], kMatchWhole, 7, kChKindEdge, 2);
    edit.remove(&targets[1], kMatchWhole, 9, kChKindEdge, 2);  // not listed: nothing
    edit.remove(&targets[2], kMatchWhole, 6, kChKindEdge, 3);  // played before the addition, it would miss
    edit.remove(nullptr, kMatchWhole, 9, kChKindEdge, 2);      // no list: ignored
    ASSERT_TRUE(edit.prepare());
    edit.commit();
  }
  EXPECT_EQ(usersOf(targets[0]), (Users{2, 3, 1}));
  EXPECT_EQ(usersOf(targets[1]), Users{});
  EXPECT_EQ(targets[1].elementUsers, nullptr);  // an emptied list is freed
  EXPECT_EQ(usersOf(targets[2]), Users{5});
  for (ChCrossRef& target : targets) chart::model::detail::freeBlock(topology->elementHeap, target.elementUsers);
}

// Short queues and short lists are worked on the stack, long ones on the
// scratch heap: every mix gives the list the changes played in order give.
TEST(UserListEdit, ShortAndLongQueuesOnShortAndLongListsGiveTheSameLists) {
  chart::test::TopologyBuilder builder;
  ChTopology* topology = builder.get();
  for (const std::uint32_t listed : {3u, 100u}) {
    for (const std::int32_t capacity : {4, 40}) {
      ChCrossRef target{};
      Users expected;
      for (std::uint32_t value = 1; value <= listed; ++value) {
        chart::model::detail::appendToList(topology->elementHeap, target.elementUsers, target.elementUserCount, value);
        expected.push_back(value);
      }
      {
        UserListEdit edit(topology);
        ASSERT_TRUE(edit.start(capacity));
        for (std::int32_t k = 0; k < capacity; ++k) {
          // Alternately drop the second entry and append a new one.
          if (k % 2 == 0) {
            const std::uint32_t dropped = expected[1];
            edit.remove(&target, kMatchWhole, dropped, kChKindEdge, 1);
            expected.erase(expected.begin() + 1);
          } else {
            edit.add(&target, 1000u + static_cast<std::uint32_t>(k), kChKindEdge, 1);
            expected.push_back(1000u + static_cast<std::uint32_t>(k));
          }
        }
        ASSERT_TRUE(edit.prepare());
        edit.commit();
      }
      EXPECT_EQ(usersOf(target), expected) << listed << " listed, " << capacity << " changes";
      chart::model::detail::freeBlock(topology->elementHeap, target.elementUsers);
    }
  }
}

// A list that only loses entries keeps its block and is rewritten at the
// commit: until then, or when the edit ends uncommitted, it stays as it was.
TEST(UserListEdit, ListsThatOnlyLoseEntriesChangeAtTheCommitAlone) {
  using chart::model::detail::kMatchLineAtEdge;
  struct Removal {
    std::uint32_t mask, value;
  };
  const struct {
    const char* label;
    Users listed;
    std::vector<Removal> removals;
    Users left;
  } cases[] = {
      {"the middle entry", {1, 2, 3}, {{kMatchWhole, 2}}, {1, 3}},
      {"the first of two equal entries", {4, 7, 4, 9}, {{kMatchWhole, 4}}, {7, 4, 9}},
      {"two in turn", {1, 2, 3, 4}, {{kMatchWhole, 4}, {kMatchWhole, 1}}, {2, 3}},
      {"a line whatever its closing bit", {0x305, 0x214, 0x204}, {{kMatchLineAtEdge, 0x200}}, {0x305, 0x204}},
      {"nothing listed", {1, 2}, {{kMatchWhole, 9}}, {1, 2}},
      {"every entry", {5, 6}, {{kMatchWhole, 6}, {kMatchWhole, 5}}, {}},
  };
  chart::test::TopologyBuilder builder;
  ChTopology* topology = builder.get();
  for (const auto& c : cases) {
    for (const bool committed : {false, true}) {
      ChCrossRef target{};
      ChCrossRef gaining{};
      listUsers(topology, target, c.listed);
      {
        UserListEdit edit(topology);
        ASSERT_TRUE(edit.start(static_cast<std::int32_t>(c.removals.size()) + 1));
        for (const Removal& removal : c.removals) edit.remove(&target, removal.mask, removal.value, kChKindEdge, 1);
        edit.add(&gaining, 8, kChKindEdge, 2);
        ASSERT_TRUE(edit.prepare());
        EXPECT_EQ(usersOf(target), c.listed) << c.label << ": changed before the commit";
        if (committed) edit.commit();
      }
      EXPECT_EQ(usersOf(target), committed ? c.left : c.listed) << c.label << (committed ? "" : ", uncommitted");
      if (committed && c.left.empty()) {
        EXPECT_EQ(target.elementUsers, nullptr) << c.label;
      }
      EXPECT_EQ(usersOf(gaining), committed ? Users{8} : Users{}) << c.label;
      chart::model::detail::freeBlock(topology->elementHeap, target.elementUsers);
      chart::model::detail::freeBlock(topology->elementHeap, gaining.elementUsers);
    }
  }
}

// A list that only gains entries is made at once at its new size, the old
// entries first and the new ones in queue order; until the commit, or when
// the edit ends uncommitted, it stays as it was.
TEST(UserListEdit, ListsThatOnlyGainEntriesAreMadeAtTheirNewSize) {
  Users longList;
  for (std::uint32_t value = 1; value <= 100; ++value) longList.push_back(value);
  Users longGained = longList;
  longGained.insert(longGained.end(), {501, 502});
  const struct {
    const char* label;
    Users listed;
    Users added;
    Users gained;
  } cases[] = {
      {"an empty list, one entry", {}, {7}, {7}},
      {"a short list, one entry", {1, 2}, {3}, {1, 2, 3}},
      {"a short list, several entries", {1, 2}, {9, 3, 9}, {1, 2, 9, 3, 9}},
      {"a long list", longList, {501, 502}, longGained},
  };
  chart::test::TopologyBuilder builder;
  ChTopology* topology = builder.get();
  for (const auto& c : cases) {
    for (const bool committed : {false, true}) {
      ChCrossRef target{};
      ChCrossRef other{};
      listUsers(topology, target, c.listed);
      listUsers(topology, other, {4});
      {
        UserListEdit edit(topology);
        ASSERT_TRUE(edit.start(static_cast<std::int32_t>(c.added.size()) + 1));
        // Another list's change amid the additions, so that the list's
        // entries are gathered from the queue.
        for (std::size_t k = 0; k < c.added.size(); ++k) {
          edit.add(&target, c.added[k], kChKindEdge, 1);
          if (k == 0) edit.remove(&other, kMatchWhole, 4, kChKindEdge, 2);
        }
        ASSERT_TRUE(edit.prepare());
        EXPECT_EQ(usersOf(target), c.listed) << c.label << ": changed before the commit";
        if (committed) edit.commit();
      }
      EXPECT_EQ(usersOf(target), committed ? c.gained : c.listed) << c.label << (committed ? "" : ", uncommitted");
      EXPECT_EQ(usersOf(other), committed ? Users{} : Users{4}) << c.label;
      if (committed) {
        EXPECT_EQ(platform::win::heapSize(topology->elementHeap, target.elementUsers),
                  c.gained.size() * sizeof(std::uint32_t))
            << c.label;
      }
      chart::model::detail::freeBlock(topology->elementHeap, target.elementUsers);
      chart::model::detail::freeBlock(topology->elementHeap, other.elementUsers);
    }
  }
}

// Without the memory for a gaining list, prepare fails and no list changes.
TEST(UserListEdit, GainingListsWithoutMemoryLeaveEveryListAsItWas) {
  chart::test::LimitedHeapTopology limited(1 << 16, kChHasCrossRefs);
  ChTopology* topology = &limited.topology;
  ChCrossRef gaining{};
  ChCrossRef losing{};
  listUsers(topology, gaining, {1, 2});
  listUsers(topology, losing, {1, 2});
  void* ballast = limited.ballast(0);
  ASSERT_NE(ballast, nullptr);
  {
    UserListEdit edit(topology);
    ASSERT_TRUE(edit.start(2));
    edit.remove(&losing, kMatchWhole, 1, kChKindEdge, 2);
    edit.add(&gaining, 3, kChKindEdge, 1);
    EXPECT_FALSE(edit.prepare());
  }
  EXPECT_EQ(usersOf(gaining), (Users{1, 2}));
  EXPECT_EQ(usersOf(losing), (Users{1, 2}));
  Tool_HeapFree(topology->elementHeap, ballast);
  chart::model::detail::freeBlock(topology->elementHeap, gaining.elementUsers);
  chart::model::detail::freeBlock(topology->elementHeap, losing.elementUsers);
}

}  // namespace
