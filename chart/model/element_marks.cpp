#include "chart/model/element_marks.h"

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"

namespace chart::model {

namespace {

template <class Group>
void clearFlags(Group& group, std::int32_t index, std::uint16_t bits) {
  using Flags = decltype(group.records[0].flags);
  if (index >= 1 && index < group.count) group.records[index].flags &= static_cast<Flags>(~bits);
}

}  // namespace

void clearElementFlags(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t bits) {
  if (!topology || !topology->tables) return;
  ChElementTables& tables = *topology->tables;
  switch (tableKind(kind)) {
    case kChKindNode: clearFlags(tables.nodes, index, bits); break;
    case kChKindEdge: clearFlags(tables.edges, index, bits); break;
    case kChKindLine: clearFlags(tables.lines, index, bits); break;
    case kChKindArea: clearFlags(tables.areas, index, bits); break;
    default: break;
  }
}

void clearFlagsOfAll(ChTopology* topology, std::uint32_t kind, std::uint16_t bits) {
  const std::int32_t count = topology && topology->tables ? Elements(topology).count(kind) : 0;
  for (std::int32_t index = 1; index < count; ++index) clearElementFlags(topology, kind, index, bits);
}

void setVertexDepth(ChTopology* topology, std::int32_t edge, std::int32_t vertex, std::int32_t depth) {
  if (!topology || !topology->tables || edge < 1 || edge >= topology->tables->edges.count) return;
  ChEdgeRecord& record = topology->tables->edges.records[edge];
  if (!(record.flags & kChEdge3D) || !record.vertices || vertex < 0 || vertex >= record.vertexCount) return;
  chEdgeDepths(record)[vertex] = depth;
}

void setModifications(ChTopology* topology, std::uint32_t value) {
  if (topology && topology->tables) topology->tables->modifications = value;
}

void setTablesEdition(ChTopology* topology, std::int32_t edition) {
  if (topology && topology->tables) topology->tables->edition = edition;
}

}  // namespace chart::model
