/*
 * Deletes chart elements together with the elements that use them and the parts they are made of,
 * and sweeps the tables for unused or marked elements. ch_DeleteElement lets the users named by
 * the mask go first, then the element's own record, then the parts the mask names, calling itself
 * for each with this kind's bits taken out of the mask. Both lists are copied beforehand, because
 * the deletions change the originals. The sweeps take areas, lines, edges and nodes in that order,
 * so users go before what they refer to.
 */
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/list_copy.h"
#include "chart/model/topology_edit.h"

namespace detail = chart::model::detail;
using chart::model::isLiveElement;

namespace {

std::int32_t featureUserCount(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  const ChElementTables* t = topology->tables;
  switch (kind) {
    case kChKindNode: return t->nodes.crossRefs ? t->nodes.crossRefs[index].featureUserCount : 0;
    case kChKindEdge: return t->edges.crossRefs ? t->edges.crossRefs[index].featureUserCount : 0;
    case kChKindLine: return t->lines.crossRefs ? t->lines.crossRefs[index].featureUserCount : 0;
    default: return t->areas.crossRefs ? t->areas.crossRefs[index].featureUserCount : 0;
  }
}

bool stillUsed(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  return featureUserCount(topology, kind, index) > 0 || detail::elementUsers(topology, kind, index).count > 0;
}

// A live element some feature or element uses: deleting it without cascading
// refuses at once. Most elements of a chart are in use, so the purge passes
// over them here.
bool inUse(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (featureUserCount(topology, kind, index) > 0) return true;
  return kind != kChKindArea && detail::elementUsers(topology, kind, index).count > 0;
}

// Whether the mask lets the element's users go first.
bool usersMayGo(std::uint32_t kind, std::uint32_t mask) {
  switch (kind) {
    case kChKindNode: return mask & kChCascadeEdges;
    // Either bit is enough to try, but users of the kind not named stay. With only
    // kChCascadeLines, an edge used by a line and an area can lose the line and still end in
    // CH_IN_USE because of the area.
    case kChKindEdge: return mask & (kChCascadeLines | kChCascadeAreas);
    case kChKindLine: return mask & kChCascadeAreas;
    default: return true;
  }
}

// Deletes the users the mask names, last first; their refusals do not matter.
void deleteUsers(ChTopology* topology, std::uint32_t kind, const detail::ListCopy& users, std::uint32_t mask,
                 std::uint32_t nestedMask) {
  for (std::int32_t i = users.count() - 1; i >= 0; --i) {
    const std::uint32_t user = users[i];
    switch (kind) {
      case kChKindNode: ch_DeleteElement(topology, kChKindEdge, static_cast<std::int32_t>(user), nestedMask); break;
      case kChKindEdge:
        // An edge's user list mixes lines and areas, so the kind bit in each entry picks the call
        // and the mask is checked entry by entry.
        if ((user & kChKindLine) && (mask & kChCascadeLines))
          ch_DeleteElement(topology, kChKindLine, chRefIndex(user), nestedMask);
        else if ((user & kChKindArea) && (mask & kChCascadeAreas))
          ch_DeleteElement(topology, kChKindArea, chRefIndex(user), nestedMask);
        break;
      default: ch_DeleteElement(topology, kChKindArea, static_cast<std::int32_t>(user), nestedMask); break;
    }
  }
}

// The parts of an element that may follow it: an edge's end nodes, a line's
// edges, an area's rings.
struct Parts {
  std::uint32_t ends[2] = {0, 0};
  const std::uint32_t* list = nullptr;
  std::int32_t count = 0;
};

Parts partsOf(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  const ChElementTables* t = topology->tables;
  Parts parts;
  switch (kind) {
    case kChKindEdge:
      parts.ends[0] = static_cast<std::uint32_t>(t->edges.records[index].beginNode);
      parts.ends[1] = static_cast<std::uint32_t>(t->edges.records[index].endNode);
      parts.list = parts.ends;
      parts.count = 2;
      break;
    case kChKindLine:
      parts.list = t->lines.records[index].refs;
      parts.count = t->lines.records[index].refCount;
      break;
    case kChKindArea:
      parts.list = t->areas.records[index].refs;
      parts.count = t->areas.records[index].refCount;
      break;
    default: break;
  }
  return parts;
}

// Deletes the parts the mask names, last first. Results are ignored: a part that something else
// still uses may be refused, and then it simply stays.
void deleteParts(ChTopology* topology, std::uint32_t kind, const detail::ListCopy& parts, std::uint32_t mask,
                 std::uint32_t nestedMask) {
  for (std::int32_t i = parts.count() - 1; i >= 0; --i) {
    const std::uint32_t part = parts[i];
    switch (kind) {
      case kChKindEdge:
        if ((mask & kChCascadeNodes) && part != 0)
          ch_DeleteElement(topology, kChKindNode, static_cast<std::int32_t>(part), nestedMask);
        break;
      case kChKindLine:
        if (mask & kChCascadeEdges) ch_DeleteElement(topology, kChKindEdge, chRefIndex(part), nestedMask);
        break;
      default:
        // An area's rings mix edges and lines; an entry without the edge bit is taken as a line.
        if ((part & kChKindEdge) && (mask & kChCascadeEdges))
          ch_DeleteElement(topology, kChKindEdge, chRefIndex(part), nestedMask);
        else if (!(part & kChKindEdge) && (mask & kChCascadeLines))
          ch_DeleteElement(topology, kChKindLine, chRefIndex(part), nestedMask);
        break;
    }
  }
}

int deleteRecord(ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  switch (kind) {
    case kChKindNode: return ch_DeleteNode(topology, index);
    case kChKindEdge: return ch_DeleteEdge(topology, index);
    case kChKindLine: return ch_DeleteLine(topology, index);
    default: return ch_DeleteArea(topology, index);
  }
}

bool isElementKind(std::uint32_t kind) {
  return kind == kChKindNode || kind == kChKindEdge || kind == kChKindLine || kind == kChKindArea;
}

bool markedForRemoval(const ChElementTables* t, std::uint32_t kind, std::int32_t index) {
  switch (kind) {
    case kChKindNode: return t->nodes.records[index].flags & kChNodeMarked;
    case kChKindEdge: return t->edges.records[index].flags & kChElemMarked;
    case kChKindLine: return t->lines.records[index].flags & kChElemMarked;
    default: return t->areas.records[index].flags & kChElemMarked;
  }
}

std::int32_t slotCount(const ChElementTables* t, std::uint32_t kind) {
  switch (kind) {
    case kChKindNode: return t->nodes.count;
    case kChKindEdge: return t->edges.count;
    case kChKindLine: return t->lines.count;
    default: return t->areas.count;
  }
}

// Users come before what they use. Once an unused area is gone, a line only it referred to has no
// users left when the lines are swept, and so on down to the nodes.
constexpr std::uint32_t kPurgeOrder[] = {kChKindArea, kChKindLine, kChKindEdge, kChKindNode};

}  // namespace

int ch_DeleteElement(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t mask) {
  kind &= 0x0F;
  if (!isElementKind(kind)) return CH_WRONG_KIND;
  // An element that is already gone counts as deleted, so a cascade that reaches the same element
  // twice does no harm.
  if (!isLiveElement(topology, kind, index)) return CH_OK;
  // Features are never cascaded, so a feature user refuses the deletion whatever the mask says,
  // before anything is touched.
  if (featureUserCount(topology, kind, index) > 0) return CH_IN_USE;
  const std::uint32_t nestedMask = mask & ~kind;
  if (kind != kChKindArea) {
    const detail::UserSpan users = detail::elementUsers(topology, kind, index);
    if (users.count > 0) {
      if (!usersMayGo(kind, mask)) return CH_IN_USE;
      // Each deleted user takes itself out of the element's own list, so the loop has to run over
      // a copy.
      const detail::ListCopy copy(topology, users.users, users.count);
      if (!copy.ok()) return CH_NO_MEMORY;
      deleteUsers(topology, kind, copy, mask, nestedMask);
      // The nested calls may have removed this element as a part of one of its users, and then
      // there is nothing left to do.
      if (!isLiveElement(topology, kind, index)) return CH_OK;
      // Users the mask did not name, or that refused to go, still hold the element. Users deleted
      // by then stay deleted.
      if (stillUsed(topology, kind, index)) return CH_IN_USE;
    }
  }
  const Parts parts = partsOf(topology, kind, index);
  // The parts are copied before the record goes because deleteRecord empties it. They are deleted
  // only afterwards, since until then this element still uses them.
  const detail::ListCopy copy(topology, parts.list, parts.count);
  if (!copy.ok()) return CH_NO_MEMORY;
  const int deleted = deleteRecord(topology, kind, index);
  if (deleted != CH_OK) return deleted;
  deleteParts(topology, kind, copy, mask, nestedMask);
  return CH_OK;
}

int ch_PurgeUnused(ChTopology* topology) {
  if (!detail::hasTables(topology)) return CH_OK;
  for (const std::uint32_t kind : kPurgeOrder) {
    for (std::int32_t i = slotCount(topology->tables, kind) - 1; i >= 1; --i) {
      // Mask 0 cascades neither to users nor to parts; parts left unused are found when their own
      // kind's turn comes.
      if (isLiveElement(topology, kind, i) && !inUse(topology, kind, i)) ch_DeleteElement(topology, kind, i, 0);
    }
  }
  return CH_OK;
}

int ch_DeleteMarked(ChTopology* topology) {
  if (!detail::hasTables(topology)) return CH_OK;
  for (const std::uint32_t kind : kPurgeOrder) {
    for (std::int32_t i = slotCount(topology->tables, kind) - 1; i >= 1; --i) {
      // A marked element that is still used is refused and stays, and the sweep goes on. Its parts
      // go only if they are marked themselves.
      if (isLiveElement(topology, kind, i) && markedForRemoval(topology->tables, kind, i))
        deleteRecord(topology, kind, i);
    }
  }
  return CH_OK;
}
