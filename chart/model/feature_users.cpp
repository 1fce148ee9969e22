/*
 * Keeps, for each node, edge, line or area of a chart's topology, the list of feature rows that
 * use it. Adding and removing both go through one lookup, which checks the request and yields
 * pointers to the element's count and list, so the callers edit them in place. Topology without
 * cross references has nothing to maintain, and both calls then report success. A completed edit
 * raises the tables' modification counter; a failed one leaves it alone.
 */
#include "chart/model/change_log.h"
#include "chart/model/cross_refs.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/element_tables.h"

using chart::model::detail::appendToList;
using chart::model::detail::removeFromList;

namespace {

// The feature-user list fields of one element.
struct FeatureUsers {
  // Both point into the element's own entry, so changes made through them are changes to the
  // tables.
  std::int32_t* count;
  std::uint32_t** list;
};

// Checks presence, kind and index in the order the callers report them.
// CH_OK with users set; -1 when the lists are absent (nothing to do).
int findFeatureUsers(ChTopology* topology, std::uint32_t kind, std::int32_t index, FeatureUsers& users) {
  if (!topology || !topology->tables || !(topology->tables->presence & kChHasCrossRefs)) return -1;
  const std::uint32_t table = chart::model::tableKind(kind);
  if (table == 0) return CH_WRONG_KIND;
  const int status = chart::model::checkElementIndex(topology, table, index);
  if (status != CH_OK) return status;
  ChElementTables* t = topology->tables;
  ChCrossRef* crossRef = nullptr;
  switch (table) {
    case kChKindNode: crossRef = t->nodes.crossRefs ? &t->nodes.crossRefs[index] : nullptr; break;
    case kChKindEdge: crossRef = t->edges.crossRefs ? &t->edges.crossRefs[index] : nullptr; break;
    case kChKindLine: crossRef = t->lines.crossRefs ? &t->lines.crossRefs[index] : nullptr; break;
    default:
      // Areas are reached directly, not through the shared ChCrossRef pointer.
      if (!t->areas.crossRefs) return CH_BAD_TABLES;
      users = {&t->areas.crossRefs[index].featureUserCount, &t->areas.crossRefs[index].featureUsers};
      return CH_OK;
  }
  if (!crossRef) return CH_BAD_TABLES;
  users = {&crossRef->featureUserCount, &crossRef->featureUsers};
  return CH_OK;
}

}  // namespace

int ch_AddFeatureUser(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t row) {
  FeatureUsers users{};
  const int status = findFeatureUsers(topology, kind, index, users);
  // The lookup's -1 means no lists are kept, which is no error for the caller.
  if (status != CH_OK) return status < 0 ? CH_OK : status;
  if (!appendToList(topology->elementHeap, *users.list, *users.count, row)) return CH_NO_MEMORY;
  ++topology->tables->modifications;
  return CH_OK;
}

int ch_RemoveFeatureUser(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t row) {
  FeatureUsers users{};
  const int status = findFeatureUsers(topology, kind, index, users);
  if (status != CH_OK) return status < 0 ? CH_OK : status;
  // Finds the first entry equal to row; in 4, 7, 4 a removal of 4 takes position 0.
  std::int32_t position = 0;
  while (position < *users.count && (*users.list)[position] != row) ++position;
  if (position == *users.count) return CH_ABSENT;
  removeFromList(topology->elementHeap, *users.list, *users.count, position);
  ch_LogChange(topology, chart::model::tableKind(kind), index);
  ++topology->tables->modifications;
  return CH_OK;
}
