#include "chart/algorithms/compaction.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"
#include "platform/win/parallel_jobs.h"
#include "support/tool/tool_heap.h"

namespace {

// Old index to new: for elements the new index (0: unchanged), for feature
// rows the new row + 1 (0: unchanged).
using RenumberMap = std::vector<std::uint32_t>;

struct CompactionMaps {
  RenumberMap nodes, edges, lines, areas, features;
  bool elementsMoved = false;
  bool featuresMoved = false;
};

template <class T>
void moveEntry(T* table, std::int32_t from, std::int32_t to) {
  if (!table) return;
  // Zero over zero stays unwritten (see entryIsZero).
  if (chart::model::entryIsZero(table[from]) && chart::model::entryIsZero(table[to])) return;
  table[to] = table[from];
  table[from] = T{};
}

void moveProblemPoint(_xy_* points, std::int32_t from, std::int32_t to) {
  if (!points) return;
  points[to] = points[from];
  points[from] = kChNullPoint;
}

void moveRow(ChNodeGroup& g, std::int32_t from, std::int32_t to) {
  moveEntry(g.records, from, to);
  moveEntry(g.crossRefs, from, to);
  moveEntry(g.idAttrs, from, to);
  moveEntry(g.extra, from, to);
}

void moveRow(ChEdgeGroup& g, std::int32_t from, std::int32_t to) {
  moveEntry(g.records, from, to);
  moveEntry(g.crossRefs, from, to);
  moveEntry(g.idAttrs, from, to);
  moveProblemPoint(g.problemPoints, from, to);
}

template <class Group>
void moveRefRow(Group& g, std::int32_t from, std::int32_t to) {
  moveEntry(g.records, from, to);
  moveEntry(g.crossRefs, from, to);
  moveEntry(g.side, from, to);
  moveProblemPoint(g.problemPoints, from, to);
}
void moveRow(ChLineGroup& g, std::int32_t from, std::int32_t to) { moveRefRow(g, from, to); }
void moveRow(ChAreaGroup& g, std::int32_t from, std::int32_t to) { moveRefRow(g, from, to); }

bool liveRecord(const ChNodeRecord& r) { return r.flags & kChNodeLive; }
bool liveRecord(const ChEdgeRecord& r) { return r.flags & kChElemLive; }
bool liveRecord(const ChLineRecord& r) { return r.flags & kChElemLive; }
bool liveRecord(const ChAreaRecord& r) { return r.flags & kChElemLive; }

// The last live row below end, 0 when there is none.
template <class Group>
std::int32_t lastLiveBelow(const Group& g, std::int32_t end) {
  for (std::int32_t i = end - 1; i >= 1; --i) {
    if (liveRecord(g.records[i])) return i;
  }
  return 0;
}

template <class Group>
std::int32_t lastLive(const Group& g) {
  return lastLiveBelow(g, g.count);
}

// Each hole takes the last live row of the table. Rows behind the one just
// moved are all free, so the search for the next goes on from there rather
// than from the end (which made a table with many holes quadratic).
template <class Group>
bool fillElementHoles(Group& g, RenumberMap& map) {
  bool moved = false;
  std::int32_t last = lastLive(g);
  for (std::int32_t hole = 1; hole < last; ++hole) {
    if (liveRecord(g.records[hole])) continue;
    moveRow(g, last, hole);
    map[static_cast<std::size_t>(last)] = static_cast<std::uint32_t>(hole);
    moved = true;
    last = lastLiveBelow(g, last);
  }
  return moved;
}

// The live rows slide down over the holes and keep their order.
template <class Group>
bool slideElementRows(Group& g, RenumberMap& map) {
  bool moved = false;
  std::int32_t next = 1;
  for (std::int32_t i = 1; i < g.count; ++i) {
    if (!liveRecord(g.records[i])) continue;
    if (i != next) {
      moveRow(g, i, next);
      map[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(next);
      moved = true;
    }
    ++next;
  }
  return moved;
}

// ---- Features -----------------------------------------------------------------------------

bool liveRow(const ChFeatureTable& table, std::int32_t row) { return table.records[row].flags & kChFeatureLive; }

// A deleted row may still hold the block of its emptied link list.
void freeLinkList(ChFeatureTable& table, std::int32_t row) {
  if (!table.linkLists || !table.linkLists[row]) return;
  Tool_HeapFree(table.heap, table.linkLists[row]);
  table.linkLists[row] = nullptr;
}

void moveFeatureRow(ChFeatureTable& table, std::int32_t from, std::int32_t to) {
  freeLinkList(table, to);
  moveEntry(table.records, from, to);
  moveEntry(table.ids, from, to);
  moveEntry(table.userValues, from, to);
  chart::model::forgetLargestUserValue(&table);
  moveEntry(table.linkLists, from, to);
}

bool compactFeatureRows(ChFeatureTable& table, RenumberMap& map, bool keepOrder) {
  bool moved = false;
  if (keepOrder) {
    std::int32_t next = 0;
    for (std::int32_t i = 0; i < table.rowCount; ++i) {
      if (!liveRow(table, i)) continue;
      if (i != next) {
        moveFeatureRow(table, i, next);
        map[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(next + 1);
        moved = true;
      }
      ++next;
    }
    return moved;
  }
  std::int32_t last = table.rowCount - 1;
  while (last >= 0 && !liveRow(table, last)) --last;
  for (std::int32_t hole = 0; hole < last; ++hole) {
    if (liveRow(table, hole)) continue;
    moveFeatureRow(table, last, hole);
    map[static_cast<std::size_t>(last)] = static_cast<std::uint32_t>(hole + 1);
    moved = true;
    while (last > hole && !liveRow(table, last)) --last;
  }
  return moved;
}

// ---- Renumbering ----------------------------------------------------------------------------

std::int32_t renumberedIndex(const RenumberMap& map, std::int32_t index) {
  if (index <= 0 || static_cast<std::size_t>(index) >= map.size() || map[static_cast<std::size_t>(index)] == 0)
    return index;
  return static_cast<std::int32_t>(map[static_cast<std::size_t>(index)]);
}

std::uint32_t renumberedRow(const RenumberMap& map, std::uint32_t row) {
  if (row >= map.size() || map[row] == 0) return row;
  return map[row] - 1;
}

ChElementRef renumberedRef(const RenumberMap& map, ChElementRef ref) {
  return chMakeRef(renumberedIndex(map, chRefIndex(ref)), chRefBits(ref));
}

void renumberFeatureUsers(std::uint32_t* users, std::int32_t count, const RenumberMap& features) {
  for (std::int32_t i = 0; i < count; ++i) users[i] = renumberedRow(features, users[i]);
}

// Containers held as plain indexes (edges of a node, areas of a line).
void renumberPlainUsers(ChCrossRef& users, const RenumberMap& containers, const RenumberMap& features) {
  for (std::int32_t u = 0; u < users.elementUserCount; ++u)
    users.elementUsers[u] = static_cast<std::uint32_t>(renumberedIndex(containers, static_cast<std::int32_t>(users.elementUsers[u])));
  renumberFeatureUsers(users.featureUsers, users.featureUserCount, features);
}

void renumberNodes(ChElementTables& t, const CompactionMaps& maps) {
  for (std::int32_t i = t.nodes.count - 1; i >= 1; --i) {
    if (liveRecord(t.nodes.records[i]) && t.nodes.crossRefs) renumberPlainUsers(t.nodes.crossRefs[i], maps.edges, maps.features);
  }
}

void renumberEdges(ChElementTables& t, const CompactionMaps& maps) {
  for (std::int32_t i = t.edges.count - 1; i >= 1; --i) {
    ChEdgeRecord& edge = t.edges.records[i];
    if (!liveRecord(edge)) continue;
    edge.beginNode = renumberedIndex(maps.nodes, edge.beginNode);
    edge.endNode = renumberedIndex(maps.nodes, edge.endNode);
    if (!t.edges.crossRefs) continue;
    ChCrossRef& users = t.edges.crossRefs[i];
    for (std::int32_t u = 0; u < users.elementUserCount; ++u) {
      const ChElementRef user = users.elementUsers[u];
      users.elementUsers[u] = renumberedRef((user & kChKindArea) ? maps.areas : maps.lines, user);
    }
    renumberFeatureUsers(users.featureUsers, users.featureUserCount, maps.features);
  }
}

void renumberLines(ChElementTables& t, const CompactionMaps& maps) {
  for (std::int32_t i = t.lines.count - 1; i >= 1; --i) {
    ChLineRecord& line = t.lines.records[i];
    if (!liveRecord(line)) continue;
    for (std::int32_t r = 0; r < line.refCount; ++r) line.refs[r] = renumberedRef(maps.edges, line.refs[r]);
    if (t.lines.crossRefs) renumberPlainUsers(t.lines.crossRefs[i], maps.areas, maps.features);
  }
}

void renumberAreas(ChElementTables& t, const CompactionMaps& maps) {
  for (std::int32_t i = t.areas.count - 1; i >= 1; --i) {
    ChAreaRecord& area = t.areas.records[i];
    if (!liveRecord(area)) continue;
    for (std::int32_t r = 0; r < area.refCount; ++r)
      area.refs[r] = renumberedRef((area.refs[r] & kChKindEdge) ? maps.edges : maps.lines, area.refs[r]);
    if (t.areas.crossRefs)
      renumberFeatureUsers(t.areas.crossRefs[i].featureUsers, t.areas.crossRefs[i].featureUserCount, maps.features);
  }
}

const RenumberMap* mapOfKind(const CompactionMaps& maps, std::uint32_t kind) {
  switch (chart::model::tableKind(kind)) {
    case kChKindNode: return &maps.nodes;
    case kChKindEdge: return &maps.edges;
    case kChKindLine: return &maps.lines;
    case kChKindArea: return &maps.areas;
    default: return nullptr;
  }
}

void renumberFeatures(ChFeatureTable& table, const CompactionMaps& maps) {
  for (std::int32_t row = table.rowCount - 1; row >= 0; --row) {
    ChFeature& record = table.records[row];
    if (!(record.flags & kChFeatureLive)) continue;
    if (ch_FeatureHasGeometry(&record)) {
      if (const RenumberMap* map = mapOfKind(maps, record.geomRef)) record.geomRef = renumberedRef(*map, record.geomRef);
    }
    std::uint32_t* links = table.linkLists ? table.linkLists[row] : nullptr;
    for (std::uint32_t i = 0; links && i < record.linkCount; ++i)
      links[i] = renumberedRow(maps.features, links[i] >> 8) << 8 | (links[i] & 0xFF);
  }
}

// Every reference renumbered: each of the four element tables and the
// feature table writes only its own rows and lists, so they are done at
// once on the threads.
void renumberChart(ChElementTables* t, ChFeatureTable* table, const CompactionMaps& maps, unsigned threads) {
  void (*const elementParts[])(ChElementTables&, const CompactionMaps&) = {renumberNodes, renumberEdges,
                                                                           renumberLines, renumberAreas};
  ParallelJobs_Run(std::size(elementParts) + 1, threads, [&](std::size_t part) {
    if (part < std::size(elementParts)) {
      if (t) elementParts[part](*t, maps);
    } else if (table) {
      renumberFeatures(*table, maps);
    }
  });
}

// ---- Attribute blocks ----------------------------------------------------------------------------

const DictHandle* blockDictionary(const ChFeatureTable& table, const ChAttrBlock& block) {
  return block.dictIndex < table.dictionaryCount ? table.dictionaries[block.dictIndex] : nullptr;
}

bool blockLess(const ChAttrBlock& a, const ChAttrBlock& b) { return ch_CompareAttrBlocks(&a, &b) < 0; }

// The order of ch_CompareAttrBlocks up to the list's first eight value bytes,
// held beside the block's position: most blocks differ there, so sorting
// rarely reads the lists (spread over the heap, a cache miss each).
struct KeyedBlock {
  std::uint16_t classCode;
  std::uint8_t dictIndex;
  bool hasList;
  std::int32_t size;
  std::uint64_t firstBytes;  // bytes 4 to 11 of the list (those of its size), big-endian
  std::size_t position;
};

KeyedBlock keyedBlock(const ChAttrBlock& block, std::size_t position) {
  KeyedBlock key{block.classCode, block.dictIndex, block.list != nullptr, 0, 0, position};
  if (!block.list) return key;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.list);
  key.size = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
  for (std::int32_t at = 4; at < 12; ++at)
    key.firstBytes = key.firstBytes << 8 | (at < key.size ? bytes[at] : 0u);
  return key;
}

// The order of ch_CompareAttrBlocks: below, equal to or above zero.
int compareKeyedBlocks(const KeyedBlock& a, const KeyedBlock& b, const std::vector<ChAttrBlock>& blocks) {
  if (a.classCode != b.classCode) return a.classCode < b.classCode ? -1 : 1;
  if (a.dictIndex != b.dictIndex) return a.dictIndex < b.dictIndex ? -1 : 1;
  if (a.hasList != b.hasList) return b.hasList ? -1 : 1;
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  if (a.firstBytes != b.firstBytes) return a.firstBytes < b.firstBytes ? -1 : 1;
  return ch_CompareAttrBlocks(&blocks[a.position], &blocks[b.position]);
}

// The order of ch_CompareAttrBlocks with equal blocks told apart by their
// old positions: the order a stable sort of keys in position order gives.
bool keyedBlockLess(const KeyedBlock& a, const KeyedBlock& b, const std::vector<ChAttrBlock>& blocks) {
  const int order = compareKeyedBlocks(a, b, blocks);
  return order != 0 ? order < 0 : a.position < b.position;
}

// A chart cut out of a compacted one keeps its blocks in their merged order
// but for the few its edits made, and a sort of all its blocks at every
// halving compared each about log n times. Keys still in order (each not
// below the last taken nor above the next) stay as they are; the others are
// sorted and merged in. False, with the keys as they were, when more than an
// eighth are out of order.
bool mergeStrayKeys(std::vector<KeyedBlock>& keys, const std::vector<ChAttrBlock>& blocks) {
  const auto less = [&](const KeyedBlock& a, const KeyedBlock& b) { return keyedBlockLess(a, b, blocks); };
  std::vector<KeyedBlock> inOrder, strays;
  inOrder.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const bool fits = (inOrder.empty() || !less(keys[k], inOrder.back())) &&
                      (k + 1 == keys.size() || !less(keys[k + 1], keys[k]));
    (fits ? inOrder : strays).push_back(keys[k]);
    if (strays.size() > keys.size() / 8) return false;
  }
  if (strays.empty()) return true;
  std::sort(strays.begin(), strays.end(), less);
  std::merge(inOrder.begin(), inOrder.end(), strays.begin(), strays.end(), keys.begin(), less);
  return true;
}

// Sorts the keys (in the order of their old positions) as one stable sort
// would. Slices sorted on threads and merged need a total order: equal
// blocks are told apart by their old positions. One slice is stable-sorted
// without that tie-break, which makes fewer comparisons than a sort under it.
void sortBlockKeys(std::vector<KeyedBlock>& keys, const std::vector<ChAttrBlock>& blocks, std::size_t slices,
                   unsigned threads) {
  if (mergeStrayKeys(keys, blocks)) return;
  if (slices <= 1) {
    std::stable_sort(keys.begin(), keys.end(), [&](const KeyedBlock& a, const KeyedBlock& b) {
      return compareKeyedBlocks(a, b, blocks) < 0;
    });
    return;
  }
  ParallelJobs_Sort(keys.begin(), keys.end(), slices, threads,
                    [&](const KeyedBlock& a, const KeyedBlock& b) { return keyedBlockLess(a, b, blocks); });
}

constexpr std::size_t kBlocksPerJob = 8192;

// The positions of the blocks live features use. Blocks no live feature uses
// go anyway (a chart cut in two has freed or orphaned about half of its
// blocks), so they are neither put in order nor sorted. A live feature whose
// block lies outside the array is matched by content against every block:
// then all positions are taken.
std::vector<std::size_t> usedBlockPositions(const ChFeatureTable& table, std::size_t blockCount) {
  std::vector<char> used(blockCount, 0);
  bool outside = false;
  for (std::int32_t row = 0; row < table.rowCount && !outside; ++row) {
    const ChFeature& record = table.records[row];
    if (!(record.flags & kChFeatureLive) || !record.block) continue;
    outside = record.block < table.blocks || record.block >= table.blocks + blockCount;
    if (!outside) used[static_cast<std::size_t>(record.block - table.blocks)] = 1;
  }
  std::vector<std::size_t> positions;
  for (std::size_t k = 0; k < blockCount; ++k)
    if (outside || used[k]) positions.push_back(k);
  return positions;
}

// The lists of the blocks at the positions put in their class's order, and
// those blocks' keys; the lists are sorted on the threads, each job its own
// blocks, with the orders (one per class and dictionary: a chart has few
// classes and many blocks) made beforehand.
std::vector<KeyedBlock> sortedListKeys(const ChFeatureTable& table, const std::vector<ChAttrBlock>& blocks,
                                       const std::vector<std::size_t>& positions, unsigned threads) {
  std::map<std::pair<std::uint16_t, std::uint32_t>, ChAttrOrder> orders;
  std::vector<const ChAttrOrder*> orderOf(positions.size(), nullptr);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const ChAttrBlock& block = blocks[positions[k]];
    if (!block.list || block.classCode == 0) continue;
    const auto key = std::make_pair(block.classCode, static_cast<std::uint32_t>(block.dictIndex));
    auto order = orders.find(key);
    if (order == orders.end())
      order = orders.emplace(key, ChAttrOrder(block.classCode, blockDictionary(table, block))).first;
    orderOf[k] = &order->second;
  }
  std::vector<KeyedBlock> keys(positions.size());
  ParallelJobs_Run((positions.size() + kBlocksPerJob - 1) / kBlocksPerJob, threads, [&](std::size_t job) {
    const std::size_t end = std::min(positions.size(), (job + 1) * kBlocksPerJob);
    for (std::size_t k = job * kBlocksPerJob; k < end; ++k) {
      if (orderOf[k]) ch_SortAttrListInOrder(blocks[positions[k]].list, *orderOf[k]);
      keys[k] = keyedBlock(blocks[positions[k]], positions[k]);
    }
  });
  return keys;
}

// Identical blocks become one; blocks no live feature uses go. Every live
// feature points at its block in the new array.
void mergeAttributeBlocks(ChFeatureTable& table, unsigned threads) {
  if (table.blockCount <= 0) return;
  const auto blockCount = static_cast<std::size_t>(table.blockCount);
  const std::vector<ChAttrBlock> blocks(table.blocks, table.blocks + blockCount);
  const std::vector<std::size_t> positions = usedBlockPositions(table, blockCount);
  std::vector<KeyedBlock> sorted = sortedListKeys(table, blocks, positions, threads);
  const std::size_t slices = std::clamp<std::size_t>(sorted.size() / kBlocksPerJob, 1, threads);
  sortBlockKeys(sorted, blocks, slices, threads);
  // Unique blocks in front, repeats behind (their lists are freed below); the
  // unique block of each old position is noted on the way.
  std::vector<ChAttrBlock> unique, dropped;
  std::vector<std::int32_t> uniqueOf(blockCount, -1);
  for (const KeyedBlock& key : sorted) {
    const ChAttrBlock& block = blocks[key.position];
    if (!unique.empty() && ch_CompareAttrBlocks(&unique.back(), &block) == 0) dropped.push_back(block);
    else unique.push_back(block);
    uniqueOf[key.position] = static_cast<std::int32_t>(unique.size()) - 1;
  }
  // The blocks left out above: used by no live feature.
  for (std::size_t k = 0, next = 0; k < blockCount; ++k) {
    if (next < positions.size() && positions[next] == k) ++next;
    else dropped.push_back(blocks[k]);
  }
  std::vector<std::int32_t> users(unique.size(), 0);
  auto find = [&](const ChAttrBlock& block) {
    if (&block >= table.blocks && &block < table.blocks + blockCount)
      return uniqueOf[static_cast<std::size_t>(&block - table.blocks)];
    const auto it = std::lower_bound(unique.begin(), unique.end(), block, blockLess);
    return it != unique.end() && ch_CompareAttrBlocks(&*it, &block) == 0 ? static_cast<std::int32_t>(it - unique.begin()) : -1;
  };
  std::vector<std::int32_t> blockOfRow(static_cast<std::size_t>(table.rowCount), -1);
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    const ChFeature& record = table.records[row];
    if (!(record.flags & kChFeatureLive) || !record.block) continue;
    const std::int32_t index = find(*record.block);
    blockOfRow[static_cast<std::size_t>(row)] = index;
    if (index >= 0) ++users[static_cast<std::size_t>(index)];
  }
  // Used blocks keep their order in front; unused ones join the dropped.
  std::vector<std::int32_t> newIndex(unique.size(), -1);
  std::vector<ChAttrBlock> kept;
  for (std::size_t i = 0; i < unique.size(); ++i) {
    if (users[i] == 0) {
      dropped.push_back(unique[i]);
      continue;
    }
    newIndex[i] = static_cast<std::int32_t>(kept.size());
    kept.push_back(unique[i]);
  }
  auto* fresh = static_cast<ChAttrBlock*>(
      Tool_HeapAllocFlags(table.heap, std::max<std::size_t>(kept.size(), 1) * sizeof(ChAttrBlock), TOOL_HEAP_ZERO_MEMORY));
  if (!fresh) return;
  std::copy(kept.begin(), kept.end(), fresh);
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    ChFeature& record = table.records[row];
    if (!(record.flags & kChFeatureLive) || !record.block) continue;
    const std::int32_t index = blockOfRow[static_cast<std::size_t>(row)];
    if (index < 0) {
      record = ChFeature{};
      continue;
    }
    record.block = fresh + newIndex[static_cast<std::size_t>(index)];
  }
  for (const ChAttrBlock& block : dropped) {
    if (block.list) Tool_HeapFree(table.heap, block.list);
  }
  Tool_HeapFree(table.heap, table.blocks);
  table.blocks = fresh;
  table.blockCount = static_cast<std::int32_t>(kept.size());
  table.freeBlockHint = 0;
  // The use counts belong to the old block positions.
  ch_DropUseCountBlock(&table);
}

// The feature records end at the last live row; the identifier, user-value
// and link-list arrays keep their size (their tail is cleared).
void shrinkFeatureRows(ChFeatureTable& table) {
  std::int32_t live = table.rowCount;
  while (live > 0 && !liveRow(table, live - 1)) --live;
  for (std::int32_t row = live; row < table.rowCount; ++row) freeLinkList(table, row);
  table.rowCount = live;
  // A shrink that fails leaves the longer block, which is harmless.
  chart::model::detail::resizeZeroed(table.heap, table.records, std::max(live, 1));
}

// ---- Elements --------------------------------------------------------------------------------------

template <class Group>
bool closeUpElementRows(Group& g, RenumberMap& map, bool inOrder) {
  return g.live > 0 && (inOrder ? slideElementRows(g, map) : fillElementHoles(g, map));
}

bool compactElements(ChElementTables& t, CompactionMaps& maps, bool keepOrder, bool allInOrder) {
  bool moved = closeUpElementRows(t.nodes, maps.nodes, allInOrder);
  moved = closeUpElementRows(t.edges, maps.edges, keepOrder || allInOrder) || moved;
  moved = closeUpElementRows(t.lines, maps.lines, allInOrder) || moved;
  return closeUpElementRows(t.areas, maps.areas, allInOrder) || moved;
}

std::int64_t roundUpToTableStep(std::int64_t n) { return (n + kChTableStep - 1) / kChTableStep * kChTableStep; }

template <class Group>
void trimGroup(ChTopology* topology, std::uint32_t kind, Group& g) {
  g.count = lastLive(g) + 1;
  // A table that cannot be had smaller keeps its old blocks.
  chart::model::resizeGroup(topology, kind, roundUpToTableStep(g.count));
}

void trimElementTables(ChTopology* topology) {
  ChElementTables& t = *topology->tables;
  trimGroup(topology, kChKindNode, t.nodes);
  trimGroup(topology, kChKindEdge, t.edges);
  trimGroup(topology, kChKindLine, t.lines);
  trimGroup(topology, kChKindArea, t.areas);
}

bool hasHoles(const ChTopology* topology, const ChFeatureTable* table, bool featuresOnly) {
  if (table && table->liveCount < table->rowCount) return true;
  if (featuresOnly || !topology->tables) return false;
  const ChElementTables& t = *topology->tables;
  return t.nodes.live + 1 < t.nodes.count || t.edges.live + 1 < t.edges.count || t.lines.live + 1 < t.lines.count ||
         t.areas.live + 1 < t.areas.count;
}

}  // namespace

int ch_CompareAttrBlocks(const ChAttrBlock* first, const ChAttrBlock* second) {
  if (first->classCode != second->classCode) return first->classCode < second->classCode ? -1 : 1;
  if (first->dictIndex != second->dictIndex) return first->dictIndex < second->dictIndex ? -1 : 1;
  if (!first->list || !second->list) return first->list == second->list ? 0 : (first->list ? 1 : -1);
  const auto* a = reinterpret_cast<const std::uint8_t*>(first->list);
  const auto* b = reinterpret_cast<const std::uint8_t*>(second->list);
  const auto sizeA = static_cast<std::int32_t>(a[0] | a[1] << 8 | a[2] << 16 | static_cast<std::uint32_t>(a[3]) << 24);
  const auto sizeB = static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
  if (sizeA != sizeB) return sizeA < sizeB ? -1 : 1;
  const int bytes = std::memcmp(a, b, static_cast<std::size_t>(std::max(sizeA, 0)));
  return (bytes > 0) - (bytes < 0);
}

int ch_Compact(_chart_* chart, int options, unsigned threads) {
  if (!chart) return CH_NO_MEMORY;
  threads = std::max(threads, 1u);
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  const bool keepOrder = options & kChCompactKeepOrder;
  const bool featuresOnly = options & kChCompactFeaturesOnly;
  const bool elementsOnly = options & kChCompactElementsInOrder;
  if (!hasHoles(topology, elementsOnly ? nullptr : table, featuresOnly)) return CH_OK;
  CompactionMaps maps;
  try {
    if (topology->tables) {
      const ChElementTables& t = *topology->tables;
      maps.nodes.assign(static_cast<std::size_t>(t.nodes.count), 0);
      maps.edges.assign(static_cast<std::size_t>(t.edges.count), 0);
      maps.lines.assign(static_cast<std::size_t>(t.lines.count), 0);
      maps.areas.assign(static_cast<std::size_t>(t.areas.count), 0);
    }
    if (table && !elementsOnly) maps.features.assign(static_cast<std::size_t>(table->rowCount), 0);
  } catch (const std::bad_alloc&) {
    return CH_NO_MEMORY;
  }
  if (table && !elementsOnly) {
    table->freeRowHint = 0;
    table->freeBlockHint = 0;
    maps.featuresMoved = compactFeatureRows(*table, maps.features, keepOrder);
  }
  if (!featuresOnly && topology->tables)
    maps.elementsMoved = compactElements(*topology->tables, maps, keepOrder, elementsOnly);
  // Rows deleted only behind the last live one move nothing: such a chart is
  // left as it is, blocks and sizes included.
  if (!maps.featuresMoved && !maps.elementsMoved) return CH_OK;
  if (maps.featuresMoved) ++table->changeCounter;
  if (maps.elementsMoved) ++topology->tables->modifications;
  renumberChart(topology->tables, table, maps, threads);
  if (table && !elementsOnly) {
    shrinkFeatureRows(*table);
    // Without memory for the merge the blocks stay as they are.
    try {
      mergeAttributeBlocks(*table, threads);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!featuresOnly && topology->tables) trimElementTables(topology);
  return CH_OK;
}

int ch_ShrinkChart(_chart_* chart) { return ch_Compact(chart, 0); }

void ch_TrimFreeTails(_chart_* chart) {
  if (!chart) return;
  if (chart->featureTable) shrinkFeatureRows(*chart->featureTable);
  if (chart->topology.tables) trimElementTables(&chart->topology);
}

namespace {

// The map of a permutation: every listed index once, live, and every live one
// listed; false otherwise. Features map to row + 1.
template <class Live>
bool permutationMap(const std::int32_t* order, std::int32_t count, std::int32_t size, std::int32_t firstNew,
                    bool plusOne, Live live, RenumberMap* map) {
  map->assign(static_cast<std::size_t>(size), 0);
  std::int32_t liveCount = 0;
  for (std::int32_t i = 0; i < size; ++i) liveCount += live(i) ? 1 : 0;
  if (count != liveCount) return false;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t old = order[k];
    if (old < 0 || old >= size || !live(old) || (*map)[static_cast<std::size_t>(old)] != 0) return false;
    (*map)[static_cast<std::size_t>(old)] = static_cast<std::uint32_t>(firstNew + k + (plusOne ? 1 : 0));
  }
  return true;
}

// Entries move to their new places through a copy of the array; the places
// left over get cleared, to zero bytes without a cleared entry. Zero is
// asked for, not read off an entry made as T{}: such an entry's padding is
// unset, and the bytewise test read it.
template <class T>
void permuteEntries(T* table, std::int32_t size, const RenumberMap& map, std::int32_t offset,
                    const T* cleared = nullptr) {
  if (!table) return;
  // An all-zero table cleared with zero stays as it is, unwritten and
  // uncopied (see entryIsZero).
  if (!cleared && std::all_of(table, table + size, [](const T& entry) { return chart::model::entryIsZero(entry); }))
    return;
  std::vector<T> old(table, table + size);
  if (cleared) std::fill(table, table + size, *cleared);
  else std::memset(static_cast<void*>(table), 0, sizeof(T) * static_cast<std::size_t>(size));
  if (offset == 0) table[0] = old[0];
  for (std::int32_t i = 0; i < size; ++i) {
    const std::uint32_t target = map[static_cast<std::size_t>(i)];
    if (target != 0) table[target - static_cast<std::uint32_t>(offset)] = old[static_cast<std::size_t>(i)];
  }
}

}  // namespace

int ch_ReorderChart(_chart_* chart, const std::int32_t* featureOrder, std::int32_t featureCount,
                    const std::int32_t* edgeOrder, std::int32_t edgeCount) {
  if (!chart) return CH_NO_MEMORY;
  ChFeatureTable* table = chart->featureTable;
  ChElementTables* t = chart->topology.tables;
  CompactionMaps maps;
  try {
    if (featureOrder) {
      if (!table ||
          !permutationMap(featureOrder, featureCount, table->rowCount, 0, true,
                          [table](std::int32_t row) { return liveRow(*table, row); }, &maps.features))
        return CH_BAD_INDEX;
      maps.featuresMoved = true;
    }
    if (edgeOrder) {
      if (!t || !permutationMap(edgeOrder, edgeCount, t->edges.count, 1, false,
                                [t](std::int32_t e) { return e > 0 && liveRecord(t->edges.records[e]); }, &maps.edges))
        return CH_BAD_INDEX;
      maps.elementsMoved = true;
    }
    if (maps.featuresMoved) {
      const std::int32_t rows = table->rowCount;
      for (std::int32_t row = 0; row < rows; ++row)
        if (!liveRow(*table, row)) freeLinkList(*table, row);
      permuteEntries(table->records, rows, maps.features, 1);
      permuteEntries(table->ids, rows, maps.features, 1);
      permuteEntries(table->userValues, rows, maps.features, 1);
      chart::model::forgetLargestUserValue(table);
      permuteEntries(table->linkLists, rows, maps.features, 1);
      table->freeRowHint = featureCount;
      ++table->changeCounter;
    }
    if (maps.elementsMoved) {
      ChEdgeGroup& g = t->edges;
      permuteEntries(g.records, g.count, maps.edges, 0);
      permuteEntries(g.crossRefs, g.count, maps.edges, 0);
      permuteEntries(g.idAttrs, g.count, maps.edges, 0);
      permuteEntries(g.problemPoints, g.count, maps.edges, 0, &kChNullPoint);
      g.count = edgeCount + 1;
      ++t->modifications;
    }
  } catch (const std::bad_alloc&) {
    return CH_NO_MEMORY;
  }
  renumberChart(t, table, maps, 1);
  return CH_OK;
}
