// Classes of features and the walks over masters, slaves and collections.

#include <algorithm>
#include <cstring>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/tool/tool_heap.h"

namespace {

// Keys of the category children of an object class item, in test order.
struct CategoryKey {
  std::uint32_t key;
  int category;
};
constexpr CategoryKey kCategoryKeys[] = {
    {0x0557B061, 1},  // geo
    {0xD30DDB09, 5},  // meta
    {0xD98F4E62, 4},  // cartographic
    {0xA245CCC7, 2},  // composite
    {0x8BEBF9CB, 3},  // collection
};
constexpr std::uint32_t kKeyAreaGroupOne = 0x8DA1199F;

// Set while a hierarchy listing runs: collections then list their members.
bool g_listingHierarchy = false;

// The table must not be null here; callers test it first or hold one already.
bool validRow(const ChFeatureTable* table, std::int32_t row) { return row >= 0 && row < table->rowCount; }

// The row must be valid, as nothing is checked here. The dictionary comes from the record's own
// index, so each feature is classed by the dictionary it names itself.
int featureCategory(ChFeatureTable* table, std::int32_t row) {
  const ChFeature* record = &table->records[row];
  return ch_ObjClassCategory(static_cast<std::uint16_t>(ch_GetFeatureCode(record)),
                             ch_ChartDictionary(table, ch_GetFeatureDictIndex(record)));
}

// The row's links as a copy (the walks call operations that may change lists).
std::vector<std::uint32_t> linksOf(const ChFeatureTable* table, std::int32_t row) {
  const std::uint32_t* list = table->linkLists[row];
  // A row without a list gives an empty copy, so the loops over it simply do nothing.
  if (!list) return {};
  return std::vector<std::uint32_t>(list, list + table->records[row].linkCount);
}

// An entry holds the target row in its upper 24 bits and the role byte below: 0x502 is row 5 with
// role 2. The shift is unsigned, so the result lies between 0 and 0xFFFFFF and still has to be
// tested against rowCount.
std::int32_t linkTarget(std::uint32_t entry) { return static_cast<std::int32_t>(entry >> 8); }

// Climbs recursively from the row and appends the features at which the climb ends. onPath marks
// only the features between the start and the current row, so a root reached by two ways is
// appended twice: row 7 with masters 3 and 4, both below row 1, gives row 1 two times and adds 2
// to added.
void collectRoots(ChFeatureTable* table, std::int32_t row, std::vector<ChFeature*>& out, std::vector<bool>& onPath,
                  int& added) {
  ChFeature* record = &table->records[row];
  int contributed = 0;
  // A feature whose slave links run in a cycle is not climbed from; it falls through to the end
  // and counts as its own root.
  if (record->linkCount != 0 && ch_HasLinkCycle(row, record, table) == 0) {
    onPath[static_cast<std::size_t>(row)] = true;
    const bool collection = featureCategory(table, row) == kChCategoryCollection;
    for (const std::uint32_t entry : linksOf(table, row)) {
      const std::int32_t target = linkTarget(entry);
      // A master chain that leads back along other links is cut where it
      // would repeat a feature of the current path.
      if (!validRow(table, target) || onPath[static_cast<std::size_t>(target)]) continue;
      const bool master = (entry & kChLinkMaster) != 0;
      // Seen from a member, a peer link to a collection leads upward. Seen from a collection, peer
      // links lead down to members, so they are not followed here.
      const bool inCollection =
          !collection && (entry & kChLinkPeer) && featureCategory(table, target) == kChCategoryCollection;
      if (master || inCollection) {
        int found = 0;
        collectRoots(table, target, out, onPath, found);
        contributed += found;
      }
    }
    // Unmarked on the way back, so that another branch of the climb may still pass through this
    // feature.
    onPath[static_cast<std::size_t>(row)] = false;
  }
  // Nothing above yielded a root: there are no links, none of them leads up, or the path cut them
  // all. The feature is then the top itself, so each call appends at least one record.
  if (contributed == 0) {
    out.push_back(record);
    contributed = 1;
  }
  added += contributed;
}

// Gives the direct children in list order. Slaves always count; peers count only for a collection
// while g_listingHierarchy is set, so ch_LinkChildren outside a listing returns slaves alone.
std::vector<std::int32_t> childRows(ChFeatureTable* table, std::int32_t row) {
  std::vector<std::int32_t> children;
  // A feature on a slave cycle gets no children at all, which ends a listing at this point.
  if (ch_HasLinkCycle(row, &table->records[row], table)) return children;
  const bool listMembers = g_listingHierarchy && featureCategory(table, row) == kChCategoryCollection;
  for (const std::uint32_t entry : linksOf(table, row)) {
    const std::int32_t target = linkTarget(entry);
    if (!validRow(table, target)) continue;
    // The slave bit is tested first, so an entry with both the slave and peer bits adds its target
    // once.
    if (entry & kChLinkSlave) {
      children.push_back(target);
    } else if (listMembers && (entry & kChLinkPeer) && featureCategory(table, target) != kChCategoryCollection) {
      children.push_back(target);
    }
  }
  return children;
}

// Appends the row and its subtree depth first; a feature already on the
// path is not listed again below itself.
void listSubtree(ChFeatureTable* table, std::int32_t row, std::int32_t level, std::vector<ChFeature*>& records,
                 std::vector<std::int32_t>& levels, std::vector<bool>& onPath) {
  // Both vectors grow together, so entry i of levels is the depth of entry i of records.
  records.push_back(&table->records[row]);
  levels.push_back(level);
  onPath[static_cast<std::size_t>(row)] = true;
  for (const std::int32_t child : childRows(table, row)) {
    if (!onPath[static_cast<std::size_t>(child)]) listSubtree(table, child, level + 1, records, levels, onPath);
  }
  onPath[static_cast<std::size_t>(row)] = false;
}

// T must be trivially copyable because the values are moved as raw bytes. The result is null when
// the allocation fails; otherwise the block belongs to whoever receives it.
template <class T>
T* processHeapCopy(const std::vector<T>& values) {
  auto* copy = static_cast<T*>(Tool_HeapAlloc(Tool_ProcessHeap(), values.size() * sizeof(T)));
  if (copy && !values.empty()) std::memcpy(copy, values.data(), values.size() * sizeof(T));
  return copy;
}

}  // namespace

// The first matching key in kCategoryKeys decides, so the table's order matters for an item that
// has several of them. An unknown class and an item without any of the keys both give 0.
int ch_ObjClassCategory(std::uint16_t classCode, const DictHandle* dictionary) {
  const std::int16_t item = Dict_ObjectItemByCode(classCode, dictionary);
  if (item < 0) return 0;
  for (const CategoryKey& category : kCategoryKeys) {
    if (Dict_ItemHasKey(category.key, item, dictionary)) return category.category;
  }
  return 0;
}

int ch_DefaultFeatureGroup(const ChFeature* record, const DictHandle* auxiliary, ChFeatureTable* table) {
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  // A single default settles the group before the geometry is looked at; with none or several the
  // rules below apply.
  if (Dict_GetDefaultListCount(dictionary) == 1) return Dict_GetDefaultListValue(0, dictionary);
  if (auxiliary && ch_GetFeatureGeomKind(record) == static_cast<int>(kChGeomArea)) {
    const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(record), auxiliary);
    if (item >= 0 && Dict_ItemHasKey(kKeyAreaGroupOne, item, auxiliary)) return 1;
  }
  // Only the last digit of the version counts: 12 gives 255, while 13 gives 2. For a negative
  // version the remainder is not positive, so it gives 2 as well.
  return Dict_GetVersion(dictionary) % 10 == 2 ? 255 : 2;
}

// Walks the slave links with an explicit stack instead of recursion, so a deep hierarchy cannot
// exhaust the call stack.
int ch_HasLinkCycle(std::int32_t row, const ChFeature* record, ChFeatureTable* table) {
  if (!table || !record) return 0;
  const std::int32_t start = chart::model::recordRow(table, record);
  if (start < 0) return 0;
  // Every feature is walked once, so a cycle that does not pass through the
  // start still ends the walk.
  std::vector<bool> visited(static_cast<std::size_t>(table->rowCount), false);
  std::vector<std::int32_t> pending{start};
  visited[static_cast<std::size_t>(start)] = true;
  while (!pending.empty()) {
    const std::int32_t current = pending.back();
    pending.pop_back();
    // The start's links are read through the record that was passed in, those of the other rows
    // straight from the table.
    const std::uint32_t* list = current == start ? chart::model::recordLinkList(table, record) : table->linkLists[current];
    const std::uint32_t count = current == start ? record->linkCount : table->records[current].linkCount;
    for (std::uint32_t i = 0; list && i < count; ++i) {
      if (!(list[i] & kChLinkSlave)) continue;
      const std::int32_t target = linkTarget(list[i]);
      // This test has to come before the visited test. The start is marked as visited from the
      // beginning, so for 3 -> 5 -> 8 -> 3 the link back to row 3 would otherwise be skipped and
      // the cycle missed.
      if (target == current || target == row) return 1;
      if (!validRow(table, target) || visited[static_cast<std::size_t>(target)]) continue;
      visited[static_cast<std::size_t>(target)] = true;
      pending.push_back(target);
    }
  }
  return 0;
}

// Appends to out without clearing it, which lets ch_LinkHierarchy gather the roots of several rows
// in one vector. Repeated roots are left in.
int ch_LinkRoots(std::int32_t row, std::vector<ChFeature*>* out, ChFeatureTable* table) {
  if (!out || !table || !validRow(table, row)) return 0;
  std::vector<bool> onPath(static_cast<std::size_t>(table->rowCount), false);
  int added = 0;
  collectRoots(table, row, *out, onPath, added);
  return added;
}

// The list is a heap block of its own, but its pointers lead into table->records and are good only
// as long as the records do not move.
ChFeature** ch_LinkChildren(const ChFeature* record, std::int32_t* count, ChFeatureTable* table) {
  if (count) *count = 0;
  if (!record || !table) return nullptr;
  const std::int32_t row = chart::model::recordRow(table, record);
  if (row < 0) return nullptr;
  std::vector<ChFeature*> children;
  for (const std::int32_t child : childRows(table, row)) children.push_back(&table->records[child]);
  if (children.empty()) return nullptr;
  ChFeature** list = processHeapCopy(children);
  // The count stays 0 when the copy could not be allocated, so it always fits the returned
  // pointer.
  if (list && count) *count = static_cast<std::int32_t>(children.size());
  return list;
}

ChFeature** ch_LinkHierarchy(const std::int32_t* rows, std::int32_t* count, std::int32_t** levels,
                             ChFeatureTable* table) {
  // *count is read here as the number of rows and is overwritten with another meaning at the end,
  // so the caller has to set it before each call.
  if (!rows || !count || *count <= 0 || !levels || !table) return nullptr;
  std::vector<ChFeature*> roots;
  for (std::int32_t i = 0; i < *count; ++i) {
    if (validRow(table, rows[i])) ch_LinkRoots(rows[i], &roots, table);
  }
  std::vector<ChFeature*> unique;
  // Each root is kept at its first occurrence. Rows that share a root would otherwise list the
  // same subtree repeatedly.
  for (ChFeature* root : roots) {
    if (std::find(unique.begin(), unique.end(), root) == unique.end()) unique.push_back(root);
  }
  std::vector<ChFeature*> listing;
  std::vector<std::int32_t> depths;
  // One vector serves all roots, since listSubtree clears its marks as it returns.
  std::vector<bool> onPath(static_cast<std::size_t>(table->rowCount), false);
  // Set only around the walk: childRows reads it, and later calls of ch_LinkChildren must find it
  // off again.
  g_listingHierarchy = true;
  for (ChFeature* root : unique) listSubtree(table, ch_FeatureRow(table, root), 0, listing, depths, onPath);
  g_listingHierarchy = false;
  ChFeature** records = processHeapCopy(listing);
  std::int32_t* levelList = processHeapCopy(depths);
  // The caller gets both blocks or neither, so a block that was allocated alone is freed here.
  // *levels is not written in this case.
  if (!records || !levelList) {
    if (records) Tool_HeapFree(Tool_ProcessHeap(), records);
    if (levelList) Tool_HeapFree(Tool_ProcessHeap(), levelList);
    *count = 0;
    return nullptr;
  }
  *count = static_cast<std::int32_t>(listing.size());
  *levels = levelList;
  return records;
}
