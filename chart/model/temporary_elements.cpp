/*
 * Keeps a topology's counters, change log, extent and table ends in a caller-held scope, then puts
 * the state back after deleting what lies past those ends. The scope must be closed on the
 * topology it was opened on, and nested scopes must close in reverse order, since each holds plain
 * copies. Lasting edits do not belong inside: records they add are deleted and the modification
 * count is set back.
 */
#include "chart/model/temporary_elements.h"

#include <climits>

#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"

namespace {

// Walks down from the last record: with from 50 and to 53 it visits 52, 51 and 50.
template <typename Delete>
void deleteLiveFrom(ChTopology* topology, std::uint32_t kind, std::int32_t from, std::int32_t to, Delete remove) {
  for (std::int32_t index = to - 1; index >= from && index >= 1; --index) {
    if (chart::model::isLiveElement(topology, kind, index)) remove(topology, index);
  }
}

}  // namespace

bool ch_BeginTemporaryElements(ChTopology* topology, ChTemporaryScope* scope) {
  if (!topology || !topology->tables || !scope) return false;
  ChElementTables& tables = *topology->tables;
  *scope = ChTemporaryScope{};
  scope->modifications = tables.modifications;
  scope->changeLogCount = tables.changeLogCount;
  scope->changeLog = tables.changeLog;
  scope->width = topology->width;
  scope->height = topology->height;
  scope->xmin = topology->xmin;
  scope->ymin = topology->ymin;
  scope->xmax = topology->xmax;
  scope->ymax = topology->ymax;
  scope->appendOnly = (topology->flags & kChTopoAppendOnly) != 0;
  scope->nodeEnd = tables.nodes.count;
  scope->edgeEnd = tables.edges.count;
  scope->lineEnd = tables.lines.count;
  scope->areaEnd = tables.areas.count;
  // With the log's pointer held in the scope, scratch edits cannot reach the entries already
  // written.
  tables.changeLogCount = 0;
  tables.changeLog = nullptr;
  topology->width = 0;
  topology->height = 0;
  topology->xmin = INT_MIN;
  topology->ymin = INT_MIN;
  topology->xmax = INT_MAX;
  topology->ymax = INT_MAX;
  topology->flags |= kChTopoAppendOnly;
  return true;
}

void ch_EndTemporaryElements(ChTopology* topology, const ChTemporaryScope& scope) {
  if (!topology || !topology->tables) return;
  ChElementTables& tables = *topology->tables;
  // Users go before what they use: areas refer to lines and edges, lines to edges, edges to nodes.
  deleteLiveFrom(topology, kChKindArea, scope.areaEnd, tables.areas.count, ch_DeleteArea);
  deleteLiveFrom(topology, kChKindLine, scope.lineEnd, tables.lines.count, ch_DeleteLine);
  deleteLiveFrom(topology, kChKindEdge, scope.edgeEnd, tables.edges.count, ch_DeleteEdge);
  deleteLiveFrom(topology, kChKindNode, scope.nodeEnd, tables.nodes.count, ch_DeleteNode);
  topology->width = scope.width;
  topology->height = scope.height;
  topology->xmin = scope.xmin;
  topology->ymin = scope.ymin;
  topology->xmax = scope.xmax;
  topology->ymax = scope.ymax;
  tables.changeLogCount = scope.changeLogCount;
  tables.changeLog = scope.changeLog;
  // Restored after the deletes, so that nothing they count remains.
  tables.modifications = scope.modifications;
  // Append mode stays on if it was on before, as inside an outer scope.
  if (!scope.appendOnly) topology->flags &= ~kChTopoAppendOnly;
}
