/*
 * Moves a node and takes the end vertices of its connected edges along. Every check and
 * reservation that can refuse the move comes before the coordinates are written. After that the
 * edges are updated, the cascade is run for their users, and the move is committed and announced.
 */
#include "chart/model/change_log.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/ring_status.h"

namespace detail = chart::model::detail;

int ch_MoveNode(ChTopology* topology, std::int32_t node, _xy_ point) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (chart::model::checkElementIndex(topology, kChKindNode, node) != CH_OK) return CH_BAD_INDEX;
  if (ch_PointOutsideExtent(topology, point)) return CH_OUTSIDE;
  ChElementTables* t = topology->tables;
  ChNodeRecord& record = t->nodes.records[node];
  // A move to the same place succeeds without a journal entry, a count or a notification.
  if (record.x == point.x && record.y == point.y) return CH_OK;
  // The edges that follow the node are found through its edge list.
  if (!detail::hasCrossRefs(topology)) return CH_BAD_TABLES;
  detail::JournalEntry entry(topology, kChJournalModify, kChKindNode, 12);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(node);
  entry.i32(point.x);
  entry.i32(point.y);
  detail::StatusCascade cascade(topology);
  if (!cascade.reserve()) return CH_NO_MEMORY;

  record.x = point.x;
  record.y = point.y;
  const detail::UserSpan edges = detail::elementUsers(topology, kChKindNode, node);
  for (std::int32_t i = 0; i < edges.count; ++i) {
    const auto edge = static_cast<std::int32_t>(edges.users[i]);
    if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) continue;
    ChEdgeRecord& edgeRecord = t->edges.records[edge];
    if (!(edgeRecord.flags & kChEdgeConnected) || edgeRecord.vertexCount < 1) continue;
    // Two separate tests, because a closed edge may begin and end at this node and then both end
    // vertices must move.
    if (edgeRecord.beginNode == node) edgeRecord.vertices[0] = point;
    if (edgeRecord.endNode == node) edgeRecord.vertices[edgeRecord.vertexCount - 1] = point;
    ch_UpdateEdgeExtent(topology, edge);
    ch_UpdateEdgeClosure(topology, edge);
    cascade.addEdgeUsers(edge);
  }
  // Run once after the loop, so that it works on edges that have all been moved.
  cascade.run(true);

  entry.commit();
  ++t->modifications;
  ch_LogChange(topology, kChKindNode, node);
  const int recorded = detail::callRecorder(topology, &chart::model::EditRecorders::nodeMoved, node);
  chart::model::notifyElementChange(topology, kChKindNode, node, 0);
  return recorded;
}
