/*
 * Scans the node and edge tables of a topology slot by slot, without an index, so each search
 * costs time in proportion to the table. Slot 0 is never returned: index searches use 0 for no
 * match, record searches null. The four connected and 3D edge searches share one backward walk; a
 * caller starts with the last match and passes each result back to get the one before it.
 */
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"

std::int32_t ch_FindNodeAt(const ChTopology* topology, _xy_ point) {
  if (!topology || !topology->tables) return 0;
  const ChNodeGroup& nodes = topology->tables->nodes;
  for (std::int32_t i = 1; i < nodes.count; ++i) {
    const ChNodeRecord& node = nodes.records[i];
    if ((node.flags & kChNodeLive) && node.x == point.x && node.y == point.y) return i;
  }
  return 0;
}

const ChNodeRecord* ch_PrevNodeRecord(const ChNodeRecord* record, const ChNodeRecord* tableStart) {
  if (!record || !tableStart) return nullptr;
  while (record > tableStart) {
    --record;
    // Reaching slot 0 ends the walk before its flags are read.
    if (record == tableStart) return nullptr;
    if (record->flags & kChNodeLive) return record;
  }
  return nullptr;
}

namespace {

// The previous live edge record before record whose flags have all of bits,
// or null at slot 0.
const ChEdgeRecord* previousEdgeWith(const ChEdgeRecord* record, const ChTopology* topology, std::uint16_t bits) {
  if (!record || !topology || !topology->tables) return nullptr;
  const ChEdgeRecord* tableStart = topology->tables->edges.records;
  // The starting record itself is not tested, so passing back a result moves on instead of
  // repeating it.
  while (record > tableStart) {
    --record;
    if (record == tableStart) return nullptr;
    if ((record->flags & kChElemLive) && (record->flags & bits) == bits) return record;
  }
  return nullptr;
}

// The last live edge record with bits, by a walk from one past the last slot.
const ChEdgeRecord* lastEdgeWith(const ChTopology* topology, std::uint16_t bits) {
  if (!topology || !topology->tables) return nullptr;
  const ChEdgeGroup& edges = topology->tables->edges;
  // With count 5 the walk starts at slot 5, which is not read, and tests 4 down to 1.
  return previousEdgeWith(edges.records + edges.count, topology, bits);
}

}  // namespace

const ChEdgeRecord* ch_PrevConnectedEdge(const ChEdgeRecord* record, const ChTopology* topology) {
  return previousEdgeWith(record, topology, kChEdgeConnected);
}

const ChEdgeRecord* ch_LastConnectedEdge(const ChTopology* topology) { return lastEdgeWith(topology, kChEdgeConnected); }

std::vector<std::int32_t> chart::model::connectedEdgesLongerThan(const ChTopology* topology, std::int32_t vertices) {
  std::vector<std::int32_t> edges;
  if (!topology || !topology->tables) return edges;
  const ChEdgeGroup& group = topology->tables->edges;
  // Indices come out highest first, and an edge with exactly the given number of vertices is left
  // out.
  for (std::int32_t edge = group.count - 1; edge >= 1; --edge) {
    const ChEdgeRecord& record = group.records[edge];
    if ((record.flags & kChElemLive) && (record.flags & kChEdgeConnected) && record.vertexCount > vertices)
      edges.push_back(edge);
  }
  return edges;
}

const ChEdgeRecord* ch_FindLast3DEdge(const ChTopology* topology) { return lastEdgeWith(topology, kChEdge3D); }

const ChEdgeRecord* ch_Prev3DEdge(const ChEdgeRecord* record, const ChTopology* topology) {
  return previousEdgeWith(record, topology, kChEdge3D);
}

// The list must have room for one more entry. With {5, 9}, adding 9 returns 0; adding 7 writes
// list[2], makes the count 3 and returns 1.
int ch_AddUniqueIndex(std::int32_t* count, std::int32_t value, std::int32_t* list) {
  for (std::int32_t i = 0; i < *count; ++i) {
    if (list[i] == value) return 0;
  }
  list[(*count)++] = value;
  return 1;
}
