// Links between features, kept in both link lists.

#include "chart/model/feature_links.h"

#include <cstring>

#include "chart/model/feature_table.h"

namespace {

bool rowExists(const ChFeatureTable* table, std::int32_t row) {
  return table && row >= 0 && row < table->rowCount;
}

std::uint32_t linkEntry(std::int32_t target, std::uint8_t role) {
  return static_cast<std::uint32_t>(target) << 8 | role;
}

// Makes room for one more entry in the row's list; the list keeps its
// entries and count. False when out of memory.
bool reserveLinkSlot(ChFeatureTable* table, std::int32_t row) {
  const std::size_t bytes = (table->records[row].linkCount + 1) * sizeof(std::uint32_t);
  void* grown = Tool_HeapRealloc(table->heap, table->linkLists[row], bytes);
  if (!grown) return false;
  table->linkLists[row] = static_cast<std::uint32_t*>(grown);
  return true;
}

// Removes the first entry equal to entry from the row's list, keeping the
// order of the rest; an emptied list is freed. False when there is none.
bool removeLinkEntry(ChFeatureTable* table, std::int32_t row, std::uint32_t entry) {
  ChFeature& record = table->records[row];
  std::uint32_t* list = table->linkLists[row];
  const std::uint32_t count = list ? record.linkCount : 0;
  std::uint32_t position = 0;
  while (position < count && list[position] != entry) ++position;
  if (position == count) return false;
  std::memmove(list + position, list + position + 1, (count - position - 1) * sizeof(std::uint32_t));
  if (--record.linkCount == 0) {
    Tool_HeapFree(table->heap, list);
    table->linkLists[row] = nullptr;
  }
  return true;
}

}  // namespace

namespace chart::model {

std::uint8_t mirrorLinkRole(std::uint8_t role) {
  std::uint8_t mirrored = role & (kChLinkPeer | 0x08 | 0x10);
  if (role & kChLinkSlave) mirrored |= kChLinkMaster;
  if (role & kChLinkMaster) mirrored |= kChLinkSlave;
  return mirrored;
}

}  // namespace chart::model

std::uint32_t* ch_GetFeatureLinks(const ChFeature* record, ChFeatureTable* table) {
  if (!record || !table || record->linkCount == 0) return nullptr;
  return chart::model::recordLinkList(table, record);
}

int ch_AddFeatureLink(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table) {
  if (!rowExists(table, row) || !rowExists(table, other) || role == 0) return 1;
  // A link to itself would put both sides into one list, and rows beyond 24
  // bits cannot be named by a link entry.
  if (row == other || row > kChMaxLinkTargetRow || other > kChMaxLinkTargetRow) return 1;
  if (!reserveLinkSlot(table, row) || !reserveLinkSlot(table, other)) return 1;
  table->linkLists[row][table->records[row].linkCount++] = linkEntry(other, role);
  table->linkLists[other][table->records[other].linkCount++] = linkEntry(row, chart::model::mirrorLinkRole(role));
  ++table->changeCounter;
  chart::model::notifyFeatureChange(table, row, linkEntry(other, kChFeatureLinkAdded));
  chart::model::notifyFeatureChange(table, other, linkEntry(row, kChFeatureLinkAdded));
  return 0;
}

int ch_RemoveFeatureLink(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table) {
  if (!rowExists(table, row) || !rowExists(table, other) || role == 0) return -1;
  int result = 0;
  if (!removeLinkEntry(table, row, linkEntry(other, role))) {
    result = 1;
  } else if (!removeLinkEntry(table, other, linkEntry(row, chart::model::mirrorLinkRole(role)))) {
    result = 2;
  }
  ++table->changeCounter;
  chart::model::notifyFeatureChange(table, row, linkEntry(other, kChFeatureLinkRemoved));
  chart::model::notifyFeatureChange(table, other, linkEntry(row, kChFeatureLinkRemoved));
  return result;
}

int ch_GetLinkRole(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table) {
  if (!rowExists(table, row) || !table->linkLists[row]) return 0;
  const std::uint32_t* list = table->linkLists[row];
  for (std::uint32_t i = 0; i < table->records[row].linkCount; ++i) {
    if (static_cast<std::int32_t>(list[i] >> 8) != other) continue;
    const auto entryRole = static_cast<std::uint8_t>(list[i] & 0xFF);
    if (role == 0) return entryRole;
    if (entryRole == role) return role;
  }
  return 0;
}
