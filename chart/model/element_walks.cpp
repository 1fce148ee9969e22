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
    if (record == tableStart) return nullptr;
    if (record->flags & kChNodeLive) return record;
  }
  return nullptr;
}

const ChEdgeRecord* ch_PrevConnectedEdge(const ChEdgeRecord* record, const ChTopology* topology) {
  if (!record || !topology || !topology->tables) return nullptr;
  const ChEdgeRecord* tableStart = topology->tables->edges.records;
  while (record > tableStart) {
    --record;
    if (record == tableStart) return nullptr;
    if ((record->flags & kChElemLive) && (record->flags & kChEdgeConnected)) return record;
  }
  return nullptr;
}

int ch_AddUniqueIndex(std::int32_t* count, std::int32_t value, std::int32_t* list) {
  for (std::int32_t i = 0; i < *count; ++i) {
    if (list[i] == value) return 0;
  }
  list[(*count)++] = value;
  return 1;
}
