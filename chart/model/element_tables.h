#pragma once
// The element table block: creation, growth, release of optional tables, and
// the slot choice and index check every element operation shares.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/topology.h"

// A zero-filled table block on the topology's element heap: layout 2, the
// given presence, count 1 per kind, capacity rounded up to a multiple of 4096
// (at least 4096, so slot 0 always exists). Records, cross-references
// (presence 1) and id/attr and side records (presence 2) are allocated.
// Null, with everything made freed, on failure or a count beyond its kind's limit.
ChElementTables* ch_CreateElementTables(ChTopology* topology, std::uint32_t presence, std::int32_t nodeCount,
                                        std::int32_t edgeCount, std::int32_t lineCount, std::int32_t areaCount);

// Frees every optional table, vertex and reference array, the record tables,
// the change log and the block itself; the topology is left without tables.
void ch_FreeElementTables(ChTopology* topology);

// Frees optional tables by mask: 2 attribute lists, id/attr and side tables;
// 8 the node group's fourth table; 1 every user list, the cross-reference
// tables and the edge and line problem points. -1 drops everything.
void ch_DropIndexTables(ChTopology* topology, std::uint32_t mask);

// Make room for n more elements; 0, or 1 (old tables kept) when memory or the
// kind's capacity limit fails.
int ch_ReserveNodes(ChTopology* topology, std::int32_t n);
int ch_ReserveEdges(ChTopology* topology, std::int32_t n);
int ch_ReserveLines(ChTopology* topology, std::int32_t n);
int ch_ReserveAreas(ChTopology* topology, std::int32_t n);

// Writes the record pages of the next nodes, edges, lines and areas (as many
// as asked for, within the capacity) once, zero as they are, on up to threads
// threads: for one thread about to fill reserved tables, whose every fresh
// page would otherwise wait for the system on its first write. Ask only for
// records that will be filled: pages written stay resident.
void ch_WriteRecordsAhead(ChTopology* topology, std::int32_t nodes, std::int32_t edges, std::int32_t lines,
                          std::int32_t areas, unsigned threads);

namespace chart::model {

// True when every byte of a table entry is zero. A work chart's identifier
// and side tables stay all zero: whoever clears or moves entries leaves zero
// ones unwritten, so those tables' pages never become resident.
template <class T>
bool entryIsZero(const T& entry) {
  // One comparison of fixed size: the compiler turns it into a few word
  // compares, where a byte loop with an early exit stays a byte loop.
  static constexpr unsigned char kZero[sizeof(T)] = {};
  return std::memcmp(&entry, kZero, sizeof(T)) == 0;
}

// The table kind a kind selector addresses (1, 2, 4 or 8), from its low byte:
// 1 node; 2, 18, 34 edge; 4 line; 8 area; 0 for anything else.
inline std::uint32_t tableKind(std::uint32_t kind) {
  switch (kind & 0xFFu) {
    case kChKindNode: return kChKindNode;
    case kChKindEdge:
    case kChKindConnectedEdge:
    case kChKind3DEdge: return kChKindEdge;
    case kChKindLine: return kChKindLine;
    case kChKindArea: return kChKindArea;
    default: return 0;
  }
}

// 1 when index names a live record of the kind's table, else 0. Inline:
// every element operation and walk asks it, most of them per element.
inline bool isLiveElement(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (!topology || !topology->tables || index < 1) return false;
  const ChElementTables& t = *topology->tables;
  switch (tableKind(kind)) {
    case kChKindNode: return index < t.nodes.count && (t.nodes.records[index].flags & kChNodeLive);
    case kChKindEdge: return index < t.edges.count && (t.edges.records[index].flags & kChElemLive);
    case kChKindLine: return index < t.lines.count && (t.lines.records[index].flags & kChElemLive);
    case kChKindArea: return index < t.areas.count && (t.areas.records[index].flags & kChElemLive);
    default: return false;
  }
}

// The index check of every element operation: CH_OK, or CH_BAD_INDEX when the
// index is not above 0, not below count or names a dead record (also for a
// topology without tables or an unknown kind).
inline int checkElementIndex(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  return isLiveElement(topology, kind, index) ? CH_OK : CH_BAD_INDEX;
}

// The live connected edges of more than `vertices` vertices, the last slot
// first (the order of the backward walk over connected edges): one pass over
// the records that keeps only those, for work that wants the few long edges
// of a large chart.
std::vector<std::int32_t> connectedEdgesLongerThan(const ChTopology* topology, std::int32_t vertices);

// Creation slot choice: with topology flag 1 slot count, otherwise the first
// dead slot from 1 up, else slot count. Taking slot count grows the tables by
// one step when full and raises count. Refuses (CH_NO_MEMORY) a slot an
// element reference could not name, or growth beyond the kind's limit. The
// slot's records are left as they are (zero for a fresh or deleted slot).
int takeCreationSlot(ChTopology* topology, std::uint32_t kind, std::int32_t* index);

// After the slot of the kind's table was freed: the next search for a free
// creation slot starts no higher than the slot.
void noteFreedSlot(ChElementTables* tables, std::uint32_t kind, std::int32_t index);

// Grows every present table of the kind's group to newCapacity entries
// (zero-filled, the first count entries copied). CH_OK when nothing is to do.
int growGroup(ChTopology* topology, std::uint32_t kind, std::int64_t newCapacity);
// Gives every present table of the kind's group exactly newCapacity entries
// (not below count; the first count entries copied): all tables or none.
int resizeGroup(ChTopology* topology, std::uint32_t kind, std::int64_t newCapacity);

}  // namespace chart::model
