#include "chart/model/element_tables.h"

#include <algorithm>
#include <cstring>

#include "chart/model/detail/heap_arrays.h"
#include "platform/win/parallel_jobs.h"

using chart::model::detail::freeBlock;

namespace {

std::int64_t roundUpToStep(std::int64_t n) {
  return (n + kChTableStep - 1) / kChTableStep * kChTableStep;
}

// One table resized in place where the heap can (a large table shrinks where
// it lies and may grow into the pages after it), so the old and the new table
// need not both be held; entries from `used` on are zero, as in a new table.
// The heap zeroes the grown part, leaving pages new from the system
// untouched: a table kept all zero (identifiers of a work chart) then costs
// no resident memory. Null when out of memory, the old table then untouched.
template <class T>
T* resizedTable(ToolHeap* heap, T* table, std::int32_t used, std::int32_t oldCapacity, std::int32_t capacity) {
  const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(T);
  auto* resized = static_cast<T*>(table ? Tool_HeapResize(heap, table, bytes, TOOL_HEAP_ZERO_MEMORY)
                                        : Tool_HeapCalloc(heap, 1, bytes));
  // Entries past the rows that the old table held may be stale.
  const std::int32_t kept = table ? std::min(oldCapacity, capacity) : 0;
  if (resized && used < kept)
    std::memset(static_cast<void*>(resized + used), 0, static_cast<std::size_t>(kept - used) * sizeof(T));
  return resized;
}

// Resizes the tables of one group that exist to newCapacity entries. When one
// fails the others keep their new size, which is safe either way: the
// capacity becomes the smaller of old and new, which every table holds.
// Member pointers name the group's four tables.
template <auto Records, auto CrossRefs, auto Side, auto Fourth, class Group>
int growTables(ToolHeap* heap, Group& group, std::int32_t newCapacity) {
  bool failed = false;
  auto resize = [&](auto*& table, bool always) {
    if (!table && !always) return;
    if (auto* resized = resizedTable(heap, table, group.count, group.capacity, newCapacity)) table = resized;
    else failed = true;
  };
  resize(group.*Records, true);
  resize(group.*CrossRefs, false);
  resize(group.*Side, false);
  resize(group.*Fourth, false);
  if (failed) {
    group.capacity = std::min(group.capacity, newCapacity);
    return CH_NO_MEMORY;
  }
  group.capacity = newCapacity;
  return CH_OK;
}

std::int32_t kindLimit(std::uint32_t tableKind) {
  switch (tableKind) {
    case kChKindNode: return kChMaxNodes;
    case kChKindEdge: return kChMaxEdges;
    case kChKindLine: return kChMaxLines;
    case kChKindArea: return kChMaxAreas;
    default: return 0;
  }
}

// count and capacity of a kind's group, or null for an unknown kind.
struct GroupCounts {
  std::int32_t* live;
  std::int32_t* count;
  std::int32_t* capacity;
};

GroupCounts groupCounts(ChElementTables* tables, std::uint32_t tableKind) {
  switch (tableKind) {
    case kChKindNode: return {&tables->nodes.live, &tables->nodes.count, &tables->nodes.capacity};
    case kChKindEdge: return {&tables->edges.live, &tables->edges.count, &tables->edges.capacity};
    case kChKindLine: return {&tables->lines.live, &tables->lines.count, &tables->lines.capacity};
    case kChKindArea: return {&tables->areas.live, &tables->areas.count, &tables->areas.capacity};
    default: return {nullptr, nullptr, nullptr};
  }
}

// The lowest slot from 1 whose record is not live, or 0: one tight loop per
// kind of record rather than a switch per slot.
template <class Record>
std::int32_t firstFreeIn(const Record* records, std::int32_t from, std::int32_t count, std::uint32_t liveFlag) {
  for (std::int32_t slot = from; slot < count; ++slot) {
    if (!(records[slot].flags & liveFlag)) return slot;
  }
  return 0;
}

std::int32_t firstFreeFrom(const ChElementTables* tables, std::uint32_t tableKind, std::int32_t from, std::int32_t count) {
  switch (tableKind) {
    case kChKindNode: return firstFreeIn(tables->nodes.records, from, count, kChNodeLive);
    case kChKindEdge: return firstFreeIn(tables->edges.records, from, count, kChElemLive);
    case kChKindLine: return firstFreeIn(tables->lines.records, from, count, kChElemLive);
    case kChKindArea: return firstFreeIn(tables->areas.records, from, count, kChElemLive);
    default: return 0;
  }
}

std::int32_t* freeSlotsFrom(ChElementTables* tables, std::uint32_t tableKind) {
  switch (tableKind) {
    case kChKindNode: return &tables->freeSlotsFrom[0];
    case kChKindEdge: return &tables->freeSlotsFrom[1];
    case kChKindLine: return &tables->freeSlotsFrom[2];
    case kChKindArea: return &tables->freeSlotsFrom[3];
    default: return nullptr;
  }
}

// The lowest free slot below count, 0 when there is none. The search starts
// at the table's mark; should it find nothing there while the counts say a
// slot is free, the whole table is searched, so a slot freed without
// lowering the mark is still found.
std::int32_t firstFreeSlot(ChElementTables* tables, std::uint32_t tableKind, std::int32_t count) {
  std::int32_t* from = freeSlotsFrom(tables, tableKind);
  const std::int32_t start = std::clamp(*from, 1, std::max(count, 1));
  std::int32_t slot = firstFreeFrom(tables, tableKind, start, count);
  if (slot == 0 && start > 1) slot = firstFreeFrom(tables, tableKind, 1, start);
  // The slot is still free until its element is made: it stays the mark.
  if (slot > 0) *from = slot;
  return slot;
}

int reserve(ChTopology* topology, std::uint32_t tableKind, std::int32_t n) {
  if (!topology || !topology->tables) return CH_NO_MEMORY;
  const GroupCounts counts = groupCounts(topology->tables, tableKind);
  const std::int64_t wanted = n > 0 ? n : 0;
  if (*counts.count + wanted < *counts.capacity) return CH_OK;
  return chart::model::growGroup(topology, tableKind, roundUpToStep(*counts.capacity + wanted));
}

// Allocates one zero-filled table of capacity entries, or records the failure.
template <class T>
void allocTable(ToolHeap* heap, T*& table, std::int32_t capacity, bool& failed) {
  table = static_cast<T*>(Tool_HeapCalloc(heap, static_cast<std::size_t>(capacity), sizeof(T)));
  if (!table) failed = true;
}

template <class Group>
void freeGroupTables(ToolHeap* heap, Group& group) {
  freeBlock(heap, group.records);
  freeBlock(heap, group.crossRefs);
  group.records = nullptr;
  group.crossRefs = nullptr;
}

// Frees both user lists of every cross-reference record of a group.
void freeUserLists(ToolHeap* heap, ChCrossRef* crossRefs, std::int32_t count) {
  if (!crossRefs) return;
  for (std::int32_t i = 0; i < count; ++i) {
    freeBlock(heap, crossRefs[i].elementUsers);
    freeBlock(heap, crossRefs[i].featureUsers);
  }
}

void freeAttrLists(ToolHeap* heap, ChIdAttrRecord* records, std::int32_t count) {
  if (!records) return;
  for (std::int32_t i = 0; i < count; ++i) freeBlock(heap, records[i].attrs);
}

}  // namespace

namespace chart::model {

int growGroup(ChTopology* topology, std::uint32_t kind, std::int64_t newCapacity) {
  if (!topology || !topology->tables) return CH_NO_MEMORY;
  const std::uint32_t table = tableKind(kind);
  if (table == 0) return CH_WRONG_KIND;
  if (newCapacity <= *groupCounts(topology->tables, table).capacity) return CH_OK;
  return resizeGroup(topology, kind, newCapacity);
}

int resizeGroup(ChTopology* topology, std::uint32_t kind, std::int64_t newCapacity) {
  if (!topology || !topology->tables) return CH_NO_MEMORY;
  const std::uint32_t table = tableKind(kind);
  if (table == 0) return CH_WRONG_KIND;
  ChElementTables* tables = topology->tables;
  const GroupCounts counts = groupCounts(tables, table);
  if (newCapacity == *counts.capacity) return CH_OK;
  if (newCapacity > kindLimit(table) || newCapacity < *counts.count) return CH_NO_MEMORY;
  const auto capacity = static_cast<std::int32_t>(newCapacity);
  ToolHeap* heap = topology->elementHeap;
  switch (table) {
    case kChKindNode:
      return growTables<&ChNodeGroup::records, &ChNodeGroup::crossRefs, &ChNodeGroup::idAttrs, &ChNodeGroup::extra>(
          heap, tables->nodes, capacity);
    case kChKindEdge:
      return growTables<&ChEdgeGroup::records, &ChEdgeGroup::crossRefs, &ChEdgeGroup::idAttrs,
                        &ChEdgeGroup::problemPoints>(heap, tables->edges, capacity);
    case kChKindLine:
      return growTables<&ChLineGroup::records, &ChLineGroup::crossRefs, &ChLineGroup::side,
                        &ChLineGroup::problemPoints>(heap, tables->lines, capacity);
    default:
      return growTables<&ChAreaGroup::records, &ChAreaGroup::crossRefs, &ChAreaGroup::side,
                        &ChAreaGroup::problemPoints>(heap, tables->areas, capacity);
  }
}

void noteFreedSlot(ChElementTables* tables, std::uint32_t kind, std::int32_t index) {
  std::int32_t* from = tables ? freeSlotsFrom(tables, tableKind(kind)) : nullptr;
  if (from && index > 0 && index < *from) *from = index;
}

int takeCreationSlot(ChTopology* topology, std::uint32_t kind, std::int32_t* index) {
  if (!topology || !topology->tables) return CH_NO_MEMORY;
  const std::uint32_t table = tableKind(kind);
  if (table == 0) return CH_WRONG_KIND;
  ChElementTables* tables = topology->tables;
  const GroupCounts counts = groupCounts(tables, table);
  // Slot 0 is never used, so with every other slot live there is no free one
  // to look for: a table that only grows is not scanned at every creation.
  const bool anyFree = *counts.live < *counts.count - 1;
  if (!(topology->flags & kChTopoAppendOnly) && anyFree) {
    if (const std::int32_t slot = firstFreeSlot(tables, table, *counts.count); slot > 0) {
      *index = slot;
      return CH_OK;
    }
  }
  // An element reference carries 24 bits of index: a slot above that could
  // never be named by a line, an area, a selection or an update hint.
  if (*counts.count > kChMaxElementIndex) return CH_NO_MEMORY;
  if (*counts.count + 1 > *counts.capacity) {
    // By half again (in whole steps), as a table filled one element at a
    // time would otherwise copy all of its tables at every step; one step
    // when that much cannot be had.
    const std::int64_t capacity = *counts.capacity;
    const std::int64_t byHalf = std::max(capacity + kChTableStep, roundUpToStep(capacity + capacity / 2));
    int grown = growGroup(topology, table, byHalf);
    if (grown != CH_OK) grown = growGroup(topology, table, capacity + kChTableStep);
    if (grown != CH_OK) return grown;
    if (*counts.count + 1 > *counts.capacity) return CH_NO_MEMORY;
  }
  *index = (*counts.count)++;
  return CH_OK;
}

}  // namespace chart::model

ChElementTables* ch_CreateElementTables(ChTopology* topology, std::uint32_t presence, std::int32_t nodeCount,
                                        std::int32_t edgeCount, std::int32_t lineCount, std::int32_t areaCount) {
  if (!topology || !topology->elementHeap) return nullptr;
  const std::int32_t requested[4] = {nodeCount, edgeCount, lineCount, areaCount};
  const std::uint32_t kinds[4] = {kChKindNode, kChKindEdge, kChKindLine, kChKindArea};
  std::int32_t capacity[4];
  for (int k = 0; k < 4; ++k) {
    // At least one step: slot 0 must exist even when nothing was asked for.
    const std::int64_t rounded = roundUpToStep(requested[k] > 1 ? requested[k] : 1);
    if (rounded > kindLimit(kinds[k])) return nullptr;
    capacity[k] = static_cast<std::int32_t>(rounded);
  }
  ToolHeap* heap = topology->elementHeap;
  auto* tables = static_cast<ChElementTables*>(Tool_HeapCalloc(heap, 1, sizeof(ChElementTables)));
  if (!tables) return nullptr;
  tables->layout = kChTablesLayout;
  tables->presence = presence;
  bool failed = false;
  const bool crossRefs = presence & kChHasCrossRefs;
  const bool side = presence & kChHasIdAttrs;
  allocTable(heap, tables->nodes.records, capacity[0], failed);
  allocTable(heap, tables->edges.records, capacity[1], failed);
  allocTable(heap, tables->lines.records, capacity[2], failed);
  allocTable(heap, tables->areas.records, capacity[3], failed);
  if (crossRefs) {
    allocTable(heap, tables->nodes.crossRefs, capacity[0], failed);
    allocTable(heap, tables->edges.crossRefs, capacity[1], failed);
    allocTable(heap, tables->lines.crossRefs, capacity[2], failed);
    allocTable(heap, tables->areas.crossRefs, capacity[3], failed);
  }
  if (side) {
    allocTable(heap, tables->nodes.idAttrs, capacity[0], failed);
    allocTable(heap, tables->edges.idAttrs, capacity[1], failed);
    allocTable(heap, tables->lines.side, capacity[2], failed);
    allocTable(heap, tables->areas.side, capacity[3], failed);
  }
  if (failed) {
    freeBlock(heap, tables->nodes.idAttrs);
    freeBlock(heap, tables->edges.idAttrs);
    freeBlock(heap, tables->lines.side);
    freeBlock(heap, tables->areas.side);
    freeGroupTables(heap, tables->nodes);
    freeGroupTables(heap, tables->edges);
    freeGroupTables(heap, tables->lines);
    freeGroupTables(heap, tables->areas);
    freeBlock(heap, tables);
    return nullptr;
  }
  ChNodeGroup& nodes = tables->nodes;
  ChEdgeGroup& edges = tables->edges;
  ChLineGroup& lines = tables->lines;
  ChAreaGroup& areas = tables->areas;
  nodes.count = edges.count = lines.count = areas.count = 1;
  nodes.capacity = capacity[0];
  edges.capacity = capacity[1];
  lines.capacity = capacity[2];
  areas.capacity = capacity[3];
  return tables;
}

void ch_DropIndexTables(ChTopology* topology, std::uint32_t mask) {
  if (!topology || !topology->tables) return;
  ChElementTables* t = topology->tables;
  ToolHeap* heap = topology->elementHeap;
  if ((mask & kChHasIdAttrs) && (t->presence & kChHasIdAttrs)) {
    freeAttrLists(heap, t->nodes.idAttrs, t->nodes.count);
    freeAttrLists(heap, t->edges.idAttrs, t->edges.count);
    freeBlock(heap, t->nodes.idAttrs);
    freeBlock(heap, t->edges.idAttrs);
    freeBlock(heap, t->lines.side);
    freeBlock(heap, t->areas.side);
    t->nodes.idAttrs = nullptr;
    t->edges.idAttrs = nullptr;
    t->lines.side = nullptr;
    t->areas.side = nullptr;
    t->presence &= ~kChHasIdAttrs;
  }
  if ((mask & kChHasNodeExtra) && (t->presence & kChHasNodeExtra)) {
    freeBlock(heap, t->nodes.extra);
    t->nodes.extra = nullptr;
    t->presence &= ~kChHasNodeExtra;
  }
  if ((mask & kChHasCrossRefs) && (t->presence & kChHasCrossRefs)) {
    freeUserLists(heap, t->nodes.crossRefs, t->nodes.count);
    freeUserLists(heap, t->edges.crossRefs, t->edges.count);
    freeUserLists(heap, t->lines.crossRefs, t->lines.count);
    if (t->areas.crossRefs) {
      for (std::int32_t i = 0; i < t->areas.count; ++i) freeBlock(heap, t->areas.crossRefs[i].featureUsers);
    }
    freeBlock(heap, t->nodes.crossRefs);
    freeBlock(heap, t->edges.crossRefs);
    freeBlock(heap, t->lines.crossRefs);
    freeBlock(heap, t->areas.crossRefs);
    t->nodes.crossRefs = nullptr;
    t->edges.crossRefs = nullptr;
    t->lines.crossRefs = nullptr;
    t->areas.crossRefs = nullptr;
    // Area problem points belong to the area checks and stay.
    freeBlock(heap, t->edges.problemPoints);
    freeBlock(heap, t->lines.problemPoints);
    t->edges.problemPoints = nullptr;
    t->lines.problemPoints = nullptr;
    t->presence &= ~kChHasCrossRefs;
  }
}

void ch_FreeElementTables(ChTopology* topology) {
  if (!topology || !topology->tables) return;
  ch_DropIndexTables(topology, 0xFFFFFFFFu);
  ChElementTables* t = topology->tables;
  ToolHeap* heap = topology->elementHeap;
  for (std::int32_t i = 0; i < t->edges.count; ++i) freeBlock(heap, t->edges.records[i].vertices);
  for (std::int32_t i = 0; i < t->lines.count; ++i) freeBlock(heap, t->lines.records[i].refs);
  for (std::int32_t i = 0; i < t->areas.count; ++i) freeBlock(heap, t->areas.records[i].refs);
  // Tables made without the matching presence flag (cross-references built
  // ahead of their flag) go too.
  freeGroupTables(heap, t->nodes);
  freeGroupTables(heap, t->edges);
  freeGroupTables(heap, t->lines);
  freeGroupTables(heap, t->areas);
  freeBlock(heap, t->nodes.idAttrs);
  freeBlock(heap, t->edges.idAttrs);
  freeBlock(heap, t->lines.side);
  freeBlock(heap, t->areas.side);
  freeBlock(heap, t->nodes.extra);
  freeBlock(heap, t->edges.problemPoints);
  freeBlock(heap, t->lines.problemPoints);
  freeBlock(heap, t->areas.problemPoints);
  freeBlock(heap, t->changeLog);
  freeBlock(heap, t);
  topology->tables = nullptr;
}

int ch_ReserveNodes(ChTopology* topology, std::int32_t n) { return reserve(topology, kChKindNode, n); }
int ch_ReserveEdges(ChTopology* topology, std::int32_t n) { return reserve(topology, kChKindEdge, n); }
int ch_ReserveLines(ChTopology* topology, std::int32_t n) { return reserve(topology, kChKindLine, n); }
int ch_ReserveAreas(ChTopology* topology, std::int32_t n) { return reserve(topology, kChKindArea, n); }

namespace {

// The bytes of a group's next n records, within its capacity.
template <class Group>
std::pair<void*, std::size_t> nextRecords(const Group& group, std::int32_t n) {
  const auto end =
      static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{group.count} + std::max(n, 0), group.capacity));
  const std::int32_t first = std::min(group.count, end);
  return {group.records + first, static_cast<std::size_t>(end - first) * sizeof(*group.records)};
}

}  // namespace

void ch_WriteRecordsAhead(ChTopology* topology, std::int32_t nodes, std::int32_t edges, std::int32_t lines,
                          std::int32_t areas, unsigned threads) {
  if (!topology || !topology->tables) return;
  const ChElementTables& t = *topology->tables;
  ParallelJobs_ZeroFill({nextRecords(t.nodes, nodes), nextRecords(t.edges, edges), nextRecords(t.lines, lines),
                         nextRecords(t.areas, areas)},
                        threads);
}
