#pragma once
// All-or-nothing changes of element-user lists. An edit that touches several
// lists (an edge leaving one node for another, a line trading its edges)
// queues its removals and additions, has every new exact-size list allocated,
// and only then installs them. When memory runs out nothing has changed, so
// no operation is left half done. A list that only loses entries needs no
// memory: it is rewritten in its own block when the edit is installed (its
// readers go by its count), as a deleted line leaves the lists of all its
// edges.

#include <cstdint>

#include "chart/model/topology.h"

namespace chart::model::detail {

// The user lists this thread's UserListEdits have made anew (each list a
// change touches is made at its new size): the work of rewriting lines and
// rings, which a test can watch grow with the references changed rather
// than with the lines' lengths.
std::uint64_t userListsMade();

class UserListEdit {
 public:
  explicit UserListEdit(ChTopology* topology) : m_topology(topology) {}
  ~UserListEdit();
  UserListEdit(const UserListEdit&) = delete;
  UserListEdit& operator=(const UserListEdit&) = delete;

  // Room for capacity queued changes; false when out of memory.
  bool start(std::int32_t capacity);

  // Appends value to target's element users. The change is logged as
  // (logKind, logIndex) when committed.
  void add(ChCrossRef* target, std::uint32_t value, std::uint32_t logKind, std::int32_t logIndex);
  // Removes the first entry e of target's element users with (e & mask) == value
  // (nothing when there is none); logged the same way.
  void remove(ChCrossRef* target, std::uint32_t mask, std::uint32_t value, std::uint32_t logKind,
              std::int32_t logIndex);

  // Allocates every changed list; false, with nothing changed, when out of memory.
  bool prepare();
  // Installs the prepared lists (an emptied list is freed), frees the old
  // ones, takes the removals out of the lists that only lose entries and logs
  // every queued change in queue order.
  void commit();

 private:
  struct Change {
    ChCrossRef* target;
    std::uint32_t mask;  // 0 for an addition
    std::uint32_t value;
    std::uint32_t logKind;
    std::int32_t logIndex;
  };
  // A queued change and its target, so that grouping by target sorts these
  // by themselves rather than reaching into the queue at every comparison.
  struct Queued {
    ChCrossRef* target;
    std::int32_t change;
  };
  // A target's new list, made from its changes: n of m_order from first.
  // A list that only loses entries has none, and the count kInPlace; one
  // that only gains them has the count kOnlyGains until it is made.
  struct Prepared {
    ChCrossRef* target;
    std::uint32_t* list;
    std::int32_t count;
    std::int32_t first;
    std::int32_t n;
  };
  static constexpr std::int32_t kInPlace = -1;
  static constexpr std::int32_t kOnlyGains = -2;

  bool prepareTarget(const Queued* order, std::int32_t n, std::uint32_t* work, Prepared& prepared);

  // Most edits queue a few changes (an edge between two nodes, a line of a
  // few edges): their queue lives here, not on the scratch heap.
  static constexpr std::int32_t kInlineChanges = 8;

  ChTopology* m_topology;
  Change m_inlineChanges[kInlineChanges];
  Prepared m_inlinePrepared[kInlineChanges];
  Queued m_inlineOrder[kInlineChanges];
  Change* m_changes = nullptr;
  Prepared* m_prepared = nullptr;
  // The queued changes grouped by target, from prepare until the edit ends.
  Queued* m_order = nullptr;
  std::int32_t m_capacity = 0;
  std::int32_t m_changeCount = 0;
  std::int32_t m_preparedCount = 0;
};

// Matching masks for removals.
inline constexpr std::uint32_t kMatchWhole = 0xFFFFFFFFu;
// A line at an edge: line << 8 | 4, any entry of that index without bit 8.
inline constexpr std::uint32_t kMatchLineAtEdge = 0xFFFFFF00u | kChKindArea;
// An area at an edge: area << 8 | 8, any entry of that index without bit 4.
inline constexpr std::uint32_t kMatchAreaAtEdge = 0xFFFFFF00u | kChKindLine;

}  // namespace chart::model::detail
