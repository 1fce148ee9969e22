#pragma once
// Elements by record name and features by user value and identifier while a
// whole update applies. Each record of an update looks up its own name, its
// pointers and its features; walking the tables for each would make applying
// an update quadratic in the chart.
//
// The index keeps, for each key, every slot or row it was seen on and checks
// the candidates at lookup as the walk would (live, key still equal, the
// lowest that fits), so a slot that lost its name or died answers no more.
// Block users are kept the same way, for the counts a feature commit asks.
// It learns of new names from the engine's element and feature callbacks
// (creations, identifier writes), from `noteFeature` (user values, which
// raise no callback), and by looking at slots and rows added since it last
// looked. One index is active at a time, for one chart.

#include <cstdint>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "chart/model/held_updates.h"
#include "chart/model/topology.h"

struct _chart_;

namespace chart::updates {

// A record name (kind and number) as one number, and the name an element's
// identifier holds.
inline std::uint64_t elementNameKey(std::uint8_t kind, std::uint32_t number) {
  return static_cast<std::uint64_t>(kind) << 32 | number;
}
inline std::uint64_t elementNameKey(const ChIdAttrRecord& record) {
  std::uint32_t number = 0;
  for (int i = 0; i < 4; ++i) number |= static_cast<std::uint32_t>(record.id[1 + i]) << (8 * i);
  return elementNameKey(record.id[0], number);
}

class RunIndex {
 public:
  // Made active for the chart (built at its first lookup), unless an index
  // is active already (then this one stays idle and the active one serves).
  explicit RunIndex(_chart_* chart);
  ~RunIndex();
  RunIndex(const RunIndex&) = delete;
  RunIndex& operator=(const RunIndex&) = delete;

  // The active index when it serves that topology or table, else null.
  static RunIndex* serving(const ChTopology* topology);
  static RunIndex* serving(const ChFeatureTable* table);

  // As findNamedNode, findNamedEdge, ch_FindFeatureByUserValue and
  // ch_FindFeatureById.
  std::int32_t node(const ChRecordName& name);
  std::int32_t edge(const ChRecordName& name, bool threeD);
  ChFeature* byUserValue(std::uint32_t key);
  ChFeature* byId(const ChFeatureId& id);

  // As ch_AttrBlockUsers for a block of the table's array; -1 otherwise.
  std::int32_t blockUsers(const ChAttrBlock* block);

  // After the run set a row's user value.
  void noteFeature(std::int32_t row);

  // The rows that may carry the deletion mark since marked features were
  // last deleted (those left marked then, and every row changed since), or
  // false when the index cannot tell (before the first deletion it saw):
  // then every row may. settleMarks: after a deletion of marked features,
  // the rows still marked.
  bool rowsThatMayBeMarked(std::vector<std::int32_t>& rows) const;
  void settleMarks(std::vector<std::int32_t> stillMarked);

 private:
  // The slots or rows a key was seen on; most keys have one, kept inline.
  struct Slots {
    std::int32_t first = -1;
    std::vector<std::int32_t> more;
    void add(std::int32_t slot);
  };
  using Candidates = std::pmr::unordered_map<std::uint64_t, Slots>;
  struct IdHash {
    std::size_t operator()(const ChFeatureId& id) const;
  };

  static void elementChanged(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event);
  static void featureChanged(ChFeatureTable* table, std::int32_t row, std::uint32_t operation);
  static std::int32_t countBlockUsers(const ChFeatureTable* table, const ChAttrBlock* block);

  void catchUp();
  void indexNode(std::int32_t index);
  void indexEdge(std::int32_t index);
  void indexFeature(std::int32_t row);

  _chart_* m_chart = nullptr;
  ChTopology* m_topology = nullptr;
  ChElementTables* m_tables = nullptr;
  ChFeatureTable* m_table = nullptr;
  bool m_active = false;
  bool m_built = false;
  ChTopologyCallback m_previousElementCallback = nullptr;
  ChFeatureCallback m_previousFeatureCallback = nullptr;
  ChBlockUsersCounter m_previousBlockCounter = nullptr;

  // The maps' entries, one for every named element and feature of the
  // chart, come from one pool that goes with the index: they are made at
  // once when it is built and never freed one by one.
  std::pmr::monotonic_buffer_resource m_pool;
  Candidates m_nodes{&m_pool};
  Candidates m_edges{&m_pool};
  std::pmr::unordered_map<std::uint32_t, Slots> m_byUserValue{&m_pool};
  std::pmr::unordered_map<ChFeatureId, Slots, IdHash> m_byId{&m_pool};
  std::vector<Slots> m_blockUsers;  // by the block's place in the table's array
  std::int32_t m_nodeCount = 0;
  std::int32_t m_edgeCount = 0;
  std::int32_t m_rowCount = 0;
  std::vector<std::int32_t> m_changedNodes;
  std::vector<std::int32_t> m_changedEdges;
  std::vector<std::int32_t> m_changedRows;
  bool m_marksSettled = false;
  std::vector<std::int32_t> m_mayBeMarked;
};

}  // namespace chart::updates
