/*
 * Answers lookups of nodes, edges and features, and counts the rows that use an attribute block,
 * without walking the chart's tables. Callbacks and noteFeature only queue changed slots and rows;
 * the next lookup enters them through catchUp and then tests its candidates against the current
 * tables, which is why outdated entries may stay in the maps. The static callbacks reach the
 * active index through one file-wide pointer. Separately, rows changed since the last settleMarks
 * are collected as possibly marked.
 */
#include "chart/updates/update_run_index.h"

#include <algorithm>

#include "chart/model/chart_handle.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"

namespace chart::updates {

namespace {

RunIndex* g_active = nullptr;

// The lowest candidate that fits, 0 (or -1 for rows) when none does.
template <typename Map, typename Key, typename Fits>
std::int32_t lowestFitting(const Map& map, const Key& key, Fits fits, std::int32_t none) {
  // Unlike operator[], find adds no entry for a key that was never seen.
  const auto found = map.find(key);
  if (found == map.end()) return none;
  std::int32_t best = none;
  auto consider = [&](std::int32_t slot) {
    // Candidates come in the order they were seen, so the lowest must be picked here: with 9, 4
    // and 7, where 4 does not fit, 9 is taken first and 7 replaces it.
    if ((best == none || slot < best) && fits(slot)) best = slot;
  };
  if (found->second.first >= 0) consider(found->second.first);
  for (const std::int32_t slot : found->second.more) consider(slot);
  return best;
}

}  // namespace

void RunIndex::Slots::add(std::int32_t slot) {
  // A slot is entered once per key however often it is reported: 3, 3, 8, 8 leaves first = 3 and
  // more = {8}. Without this, blockUsers would count a row twice.
  if (first < 0) first = slot;
  else if (slot != first && std::find(more.begin(), more.end(), slot) == more.end()) more.push_back(slot);
}

std::size_t RunIndex::IdHash::operator()(const ChFeatureId& id) const {
  // Number 5, agency 2, subdivision 1 and extra 0 give 0x500020001 before hashing. Overlapping
  // fields can only cause collisions, which the map settles by comparing the full identifiers.
  return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.number) << 32 ^
                                    static_cast<std::uint64_t>(id.agency) << 16 ^ id.subdivision ^
                                    static_cast<std::uint64_t>(id.extra) << 48);
}

RunIndex::RunIndex(_chart_* chart) {
  // An index that returns here keeps m_active false, so its destructor leaves the installed
  // callbacks alone.
  if (g_active || !chart || !chart->topology.tables || !chart->featureTable) return;
  m_chart = chart;
  m_topology = &chart->topology;
  m_tables = chart->topology.tables;
  m_table = chart->featureTable;
  m_active = true;
  g_active = this;
  // The replaced callbacks are kept both to pass events on while this index is active and to be
  // put back by the destructor.
  m_previousElementCallback = ch_SetTopologyCallback(&RunIndex::elementChanged);
  m_previousFeatureCallback = ch_SetFeatureCallback(&RunIndex::featureChanged);
  m_previousBlockCounter = ch_SetBlockUsersCounter(&RunIndex::countBlockUsers);
}

RunIndex::~RunIndex() {
  if (!m_active) return;
  ch_SetTopologyCallback(m_previousElementCallback);
  ch_SetFeatureCallback(m_previousFeatureCallback);
  ch_SetBlockUsersCounter(m_previousBlockCounter);
  g_active = nullptr;
}

RunIndex* RunIndex::serving(const ChTopology* topology) {
  // The tables pointer must match too, because lookups read through the one saved at construction.
  return g_active && topology == g_active->m_topology && topology->tables == g_active->m_tables ? g_active : nullptr;
}

RunIndex* RunIndex::serving(const ChFeatureTable* table) {
  // A chart that was given another table meanwhile is no longer served.
  RunIndex* self = g_active;
  return self && table && table == self->m_table && table == self->m_chart->featureTable ? self : nullptr;
}

void RunIndex::elementChanged(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event) {
  RunIndex* self = g_active;
  if (self && topology == self->m_topology) {
    // The event is not examined: queuing a slot that has just died does no harm, since the lookup
    // tests it again.
    const std::uint32_t table = chart::model::tableKind(kind);
    if (table == kChKindNode) self->m_changedNodes.push_back(index);
    else if (table == kChKindEdge) self->m_changedEdges.push_back(index);
  }
  // Outside the check above, so the earlier callback also hears about topologies this index does
  // not serve.
  if (self && self->m_previousElementCallback) self->m_previousElementCallback(topology, kind, index, event);
}

void RunIndex::featureChanged(ChFeatureTable* table, std::int32_t row, std::uint32_t operation) {
  RunIndex* self = g_active;
  if (self && table == self->m_table) {
    self->m_changedRows.push_back(row);
    // Before the first settleMarks there is no need to log, as rowsThatMayBeMarked then reports
    // that it cannot tell.
    if (self->m_marksSettled) self->m_mayBeMarked.push_back(row);
  }
  if (self && self->m_previousFeatureCallback) self->m_previousFeatureCallback(table, row, operation);
}

std::int32_t RunIndex::countBlockUsers(const ChFeatureTable* table, const ChAttrBlock* block) {
  RunIndex* self = g_active;
  // A table that is not served goes to the earlier counter, or gives -1 when there was none.
  if (self && serving(table)) return self->blockUsers(block);
  return self && self->m_previousBlockCounter ? self->m_previousBlockCounter(table, block) : -1;
}

void RunIndex::noteFeature(std::int32_t row) {
  m_changedRows.push_back(row);
  if (m_marksSettled) m_mayBeMarked.push_back(row);
}

bool RunIndex::rowsThatMayBeMarked(std::vector<std::int32_t>& rows) const {
  if (!m_marksSettled) return false;
  rows = m_mayBeMarked;
  // A row changed several times is logged each time; sorting lets unique drop the repeats, so {7,
  // 2, 7} becomes {2, 7}.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return true;
}

void RunIndex::settleMarks(std::vector<std::int32_t> stillMarked) {
  m_marksSettled = true;
  // Replaces the log instead of adding to it, so this must follow the deletion: rows logged while
  // it ran are discarded unless they are still marked.
  m_mayBeMarked = std::move(stillMarked);
}

void RunIndex::indexNode(std::int32_t index) {
  const ChElementTables* t = m_tables;
  // Slot 0 is skipped because node and edge return 0 for "not found".
  if (index <= 0 || index >= t->nodes.count || !t->nodes.idAttrs) return;
  // Identifier bytes 2, 5, 0, 0, 0 give kind 2 and number 5, hence the key 0x200000005. A key of 0
  // counts as unnamed and is not entered.
  const std::uint64_t key = elementNameKey(t->nodes.idAttrs[index]);
  if (key != 0) m_nodes[key].add(index);
}

void RunIndex::indexEdge(std::int32_t index) {
  const ChElementTables* t = m_tables;
  if (index <= 0 || index >= t->edges.count || !t->edges.idAttrs) return;
  const std::uint64_t key = elementNameKey(t->edges.idAttrs[index]);
  if (key != 0) m_edges[key].add(index);
}

void RunIndex::indexFeature(std::int32_t row) {
  if (row < 0 || row >= m_table->rowCount) return;
  // The entry under a former value is not removed: a row changed from 10 to 12 is listed under
  // both, and byUserValue(10) rejects it on comparing.
  if (m_table->userValues && m_table->userValues[row] != 0) m_byUserValue[m_table->userValues[row]].add(row);
  if (m_table->ids && !(m_table->ids[row] == ChFeatureId{})) m_byId[m_table->ids[row]].add(row);
  const ChAttrBlock* block = m_table->records[row].block;
  if (block && m_table->blocks && block >= m_table->blocks && block < m_table->blocks + m_table->blockCount) {
    // Users are listed by the block's position, which does not depend on where the array lies in
    // memory.
    const auto place = static_cast<std::size_t>(block - m_table->blocks);
    if (place >= m_blockUsers.size()) m_blockUsers.resize(place + 1);
    m_blockUsers[place].add(row);
  }
}

// Enters what changed since the last look: slots and rows added at the
// end, and those the callbacks or the run reported.
void RunIndex::catchUp() {
  // Built at the first lookup: a run that looks nothing up costs nothing.
  if (!m_built) {
    m_built = true;
    // Reserving avoids rehashing while the maps fill; the pool would keep every outgrown bucket
    // array until the index goes.
    m_nodes.reserve(static_cast<std::size_t>(m_tables->nodes.count));
    m_edges.reserve(static_cast<std::size_t>(m_tables->edges.count));
    m_byUserValue.reserve(static_cast<std::size_t>(m_table->rowCount));
    m_byId.reserve(static_cast<std::size_t>(m_table->rowCount));
    m_blockUsers.reserve(static_cast<std::size_t>(m_table->blockCount));
  }
  // The counters mark how far the tables have been read: going from 50 to 53 nodes enters slots
  // 50, 51 and 52.
  for (; m_nodeCount < m_tables->nodes.count; ++m_nodeCount) indexNode(m_nodeCount);
  for (; m_edgeCount < m_tables->edges.count; ++m_edgeCount) indexEdge(m_edgeCount);
  for (; m_rowCount < m_table->rowCount; ++m_rowCount) indexFeature(m_rowCount);
  // Covers slots the counters have already passed, whose name was written or changed later.
  for (const std::int32_t index : m_changedNodes) indexNode(index);
  for (const std::int32_t index : m_changedEdges) indexEdge(index);
  for (const std::int32_t row : m_changedRows) indexFeature(row);
  m_changedNodes.clear();
  m_changedEdges.clear();
  m_changedRows.clear();
}

std::int32_t RunIndex::node(const ChRecordName& name) {
  catchUp();
  const ChElementTables* t = m_tables;
  if (!t->nodes.idAttrs) return 0;
  const std::uint64_t key = elementNameKey(name.kind, name.number);
  auto fits = [&](std::int32_t i) {
    // The range test comes first, since a listed slot may lie beyond the current count and must
    // not be read.
    if (i >= t->nodes.count || elementNameKey(t->nodes.idAttrs[i]) != key) return false;
    return (t->nodes.records[i].flags & kChNodeLive) != 0;
  };
  return lowestFitting(m_nodes, key, fits, 0);
}

std::int32_t RunIndex::edge(const ChRecordName& name, bool threeD) {
  catchUp();
  const ChElementTables* t = m_tables;
  if (!t->edges.idAttrs) return 0;
  const std::uint64_t key = elementNameKey(name.kind, name.number);
  auto fits = [&](std::int32_t i) {
    if (i >= t->edges.count || elementNameKey(t->edges.idAttrs[i]) != key) return false;
    const std::uint16_t flags = t->edges.records[i].flags;
    // A 2D and a 3D edge may share a name: with slot 4 in 3D and slot 9 in 2D, asking for threeD =
    // false gives 9.
    return (flags & kChElemLive) && ((flags & kChEdge3D) != 0) == threeD;
  };
  return lowestFitting(m_edges, key, fits, 0);
}

ChFeature* RunIndex::byUserValue(std::uint32_t key) {
  // Zero means no user value; indexFeature does not enter such rows either.
  if (key == 0 || !m_table->userValues) return nullptr;
  catchUp();
  auto fits = [&](std::int32_t row) {
    return row < m_table->rowCount && m_table->userValues[row] == key && (m_table->records[row].flags & kChFeatureLive);
  };
  const std::int32_t row = lowestFitting(m_byUserValue, key, fits, -1);
  return row >= 0 ? &m_table->records[row] : nullptr;
}

std::int32_t RunIndex::blockUsers(const ChAttrBlock* block) {
  // Here -1 says the block is not in the table's array, whereas 0 says it is but has no live user.
  if (!block || !m_table->blocks || block < m_table->blocks || block >= m_table->blocks + m_table->blockCount) return -1;
  catchUp();
  const auto place = static_cast<std::size_t>(block - m_table->blocks);
  if (place >= m_blockUsers.size()) return 0;
  std::int32_t users = 0;
  auto count = [&](std::int32_t row) {
    // If rows 3, 8 and 9 are listed, but 8 has moved to another block and 9 is dead, the count is
    // 1.
    if (row < m_table->rowCount && m_table->records[row].block == block && (m_table->records[row].flags & kChFeatureLive)) {
      ++users;
    }
  };
  const Slots& slots = m_blockUsers[place];
  if (slots.first >= 0) count(slots.first);
  for (const std::int32_t row : slots.more) count(row);
  return users;
}

ChFeature* RunIndex::byId(const ChFeatureId& id) {
  if (!m_table->ids) return nullptr;
  catchUp();
  auto fits = [&](std::int32_t row) {
    return row < m_table->rowCount && m_table->ids[row] == id && (m_table->records[row].flags & kChFeatureLive);
  };
  // A default identifier finds nothing, because indexFeature leaves those rows out. The result
  // points into the records array, so it holds only while that array stays in place.
  const std::int32_t row = lowestFitting(m_byId, id, fits, -1);
  return row >= 0 ? &m_table->records[row] : nullptr;
}

}  // namespace chart::updates
