// Links between features, kept in both link lists.

#include "chart/model/feature_links.h"

#include <cstring>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"

namespace {

// Accepts a null table, so the public functions can use it as their only test of table and row.
bool rowExists(const ChFeatureTable* table, std::int32_t row) {
  return table && row >= 0 && row < table->rowCount;
}

// Row 5 with role 2 gives 0x502. The row must fit into 24 bits, or its upper bits would be lost;
// insertFeatureLink checks this.
std::uint32_t linkEntry(std::int32_t target, std::uint8_t role) {
  return static_cast<std::uint32_t>(target) << 8 | role;
}

// Makes room for one more entry in the row's list; the list keeps its
// entries and count. False when out of memory.
bool reserveLinkSlot(ChFeatureTable* table, std::int32_t row) {
  // The block grows by exactly one entry and may move, so a list pointer read before this call
  // must not be used afterwards.
  const std::size_t bytes = (table->records[row].linkCount + 1) * sizeof(std::uint32_t);
  void* grown = Tool_HeapRealloc(table->heap, table->linkLists[row], bytes);
  if (!grown) return false;
  table->linkLists[row] = static_cast<std::uint32_t*>(grown);
  return true;
}

// Inserts an entry at position of the row's list (room reserved).
void insertLinkEntry(ChFeatureTable* table, std::int32_t row, std::uint32_t position, std::uint32_t entry) {
  std::uint32_t* list = table->linkLists[row];
  const std::uint32_t count = table->records[row].linkCount;
  // Moves the tail up by one: at position 1 of 3 entries, two are moved. At the end of the list
  // nothing is.
  std::memmove(list + position + 1, list + position, (count - position) * sizeof(std::uint32_t));
  list[position] = entry;
  ++table->records[row].linkCount;
}

// Removes the entry at position, keeping the order of the rest; an emptied
// list is freed.
void removeLinkEntryAt(ChFeatureTable* table, std::int32_t row, std::uint32_t position) {
  // The position must be below linkCount; otherwise the unsigned length of the move would wrap
  // around.
  ChFeature& record = table->records[row];
  std::uint32_t* list = table->linkLists[row];
  std::memmove(list + position, list + position + 1, (record.linkCount - position - 1) * sizeof(std::uint32_t));
  if (--record.linkCount == 0) {
    Tool_HeapFree(table->heap, list);
    // The pointer is cleared together with the block, as other code takes a null list to mean no
    // links.
    table->linkLists[row] = nullptr;
  }
}

// The position of the first entry equal to entry in the row's list, or -1.
std::int64_t findLinkEntry(const ChFeatureTable* table, std::int32_t row, std::uint32_t entry) {
  const std::uint32_t* list = table->linkLists[row];
  const std::uint32_t count = list ? table->records[row].linkCount : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (list[i] == entry) return i;
  }
  return -1;
}

}  // namespace

namespace chart::model {

int insertFeatureLink(ChFeatureTable* table, std::int32_t row, std::uint32_t position, std::int32_t other,
                      std::uint8_t role) {
  if (!rowExists(table, row) || !rowExists(table, other) || role == 0) return 1;
  // A link to itself would put both sides into one list, and rows beyond 24
  // bits cannot be named by a link entry.
  if (row == other || row > kChMaxLinkTargetRow || other > kChMaxLinkTargetRow) return 1;
  if (position > table->records[row].linkCount) return 1;
  // Room is made on both sides before either list is touched. If the second reservation fails,
  // both lists keep their entries and counts, and the link never exists on one side alone.
  if (!reserveLinkSlot(table, row) || !reserveLinkSlot(table, other)) return 1;
  insertLinkEntry(table, row, position, linkEntry(other, role));
  // The caller's position applies to the row's own list only.
  insertLinkEntry(table, other, table->records[other].linkCount, linkEntry(row, mirrorLinkRole(role)));
  ++table->changeCounter;
  // Notices go out once both lists hold the link. Their low byte carries the kind of change in
  // place of a role.
  notifyFeatureChange(table, row, linkEntry(other, kChFeatureLinkAdded));
  notifyFeatureChange(table, other, linkEntry(row, kChFeatureLinkAdded));
  return 0;
}

// The position is not checked: the row must have a list and the position must lie within it.
int removeFeatureLinkAt(ChFeatureTable* table, std::int32_t row, std::uint32_t position) {
  // The entry is read first, since the removal overwrites or frees the place where it stands.
  const std::uint32_t entry = table->linkLists[row][position];
  const auto other = static_cast<std::int32_t>(entry >> 8);
  const auto role = static_cast<std::uint8_t>(entry & 0xFF);
  removeLinkEntryAt(table, row, position);
  int result = 0;
  // The mirror is looked up by value because its position in the other list is not stored. Of
  // several equal entries the first is removed.
  const std::int64_t mirror = rowExists(table, other) ? findLinkEntry(table, other, linkEntry(row, mirrorLinkRole(role))) : -1;
  if (mirror < 0) {
    result = 2;
  } else {
    removeLinkEntryAt(table, other, static_cast<std::uint32_t>(mirror));
  }
  ++table->changeCounter;
  notifyFeatureChange(table, row, linkEntry(other, kChFeatureLinkRemoved));
  notifyFeatureChange(table, other, linkEntry(row, kChFeatureLinkRemoved));
  return result;
}

// Works on the bits one by one, so combined roles are mirrored too: 0x03 becomes 0x05, and 0x06
// stays 0x06. Changing this mapping would keep removeFeatureLinkAt from finding mirrors that were
// stored under the old one.
std::uint8_t mirrorLinkRole(std::uint8_t role) {
  std::uint8_t mirrored = role & (kChLinkPeer | 0x08 | 0x10);
  if (role & kChLinkSlave) mirrored |= kChLinkMaster;
  if (role & kChLinkMaster) mirrored |= kChLinkSlave;
  return mirrored;
}

}  // namespace chart::model

std::uint32_t* ch_GetFeatureLinks(const ChFeature* record, ChFeatureTable* table) {
  // The count decides, not the pointer, so a record with no links gives null whatever its list
  // holds.
  if (!record || !table || record->linkCount == 0) return nullptr;
  return chart::model::recordLinkList(table, record);
}

int ch_AddFeatureLink(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table) {
  if (!rowExists(table, row)) return 1;
  // The current count as position means the end of the list.
  return chart::model::insertFeatureLink(table, row, table->records[row].linkCount, other, role);
}

int ch_RemoveFeatureLink(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table) {
  if (!rowExists(table, row) || !rowExists(table, other) || role == 0) return -1;
  const std::int64_t position = findLinkEntry(table, row, linkEntry(other, role));
  // A link that was not found still raises the change counter and sends both notices, although
  // neither list changes.
  if (position < 0) {
    ++table->changeCounter;
    chart::model::notifyFeatureChange(table, row, linkEntry(other, kChFeatureLinkRemoved));
    chart::model::notifyFeatureChange(table, other, linkEntry(row, kChFeatureLinkRemoved));
    return 1;
  }
  return chart::model::removeFeatureLinkAt(table, row, static_cast<std::uint32_t>(position));
}

int ch_GetLinkRole(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table) {
  if (!rowExists(table, row) || !table->linkLists[row]) return 0;
  const std::uint32_t* list = table->linkLists[row];
  for (std::uint32_t i = 0; i < table->records[row].linkCount; ++i) {
    if (static_cast<std::int32_t>(list[i] >> 8) != other) continue;
    const auto entryRole = static_cast<std::uint8_t>(list[i] & 0xFF);
    if (role == 0) return entryRole;
    // The byte has to match as a whole: a link stored with 0x03 is not found by asking for role 2.
    // The search then goes on, as a row may hold several links to the same feature.
    if (entryRole == role) return role;
  }
  return 0;
}
