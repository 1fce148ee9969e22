#pragma once
// UndoSnapshot: one whole state of a chart, as the editor's undo and redo
// lists keep it: the stored form of the topology with its identifier and
// attribute block, a private copy of the feature table (or, once compacted,
// a delta against the newer neighbour), the topology change counter and what
// the chart handle holds beside them. Restoring puts it all back; the
// chart's live output-engine and script objects are never replaced.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle_state.h"
#include "chart/model/feature_types.h"

struct _chart_;
struct ChTopology;

namespace editor {

class UndoSnapshot {
 public:
  UndoSnapshot() = default;
  ~UndoSnapshot();
  UndoSnapshot(const UndoSnapshot&) = delete;
  UndoSnapshot& operator=(const UndoSnapshot&) = delete;

  // Takes the chart's state; false (nothing kept) when a part cannot be had.
  bool Capture(_chart_* chart);
  // Puts the state back into the chart; false when the delta or the stored
  // topology cannot be read (the chart is then damaged and says so).
  bool Restore(_chart_* chart);
  void Release();

  bool valid() const { return m_valid; }
  bool HasTopology() const { return !m_topologyBlock.empty(); }
  bool HasFeatureTable() const { return m_featureTable != nullptr; }
  const std::vector<std::uint8_t>& FeatureDelta() const { return m_featureDelta; }
  // The stored topology, writable so that a test can damage it and see the
  // restore fail as a damaged dataset does.
  std::vector<std::uint8_t>& StoredTopology() { return m_topologyBlock; }

  // Same topology and attribute blocks, and FeatureTableMatches of the other's table.
  bool Equals(const UndoSnapshot& other) const;
  bool TopologyMatches(ChTopology* topology) const;
  bool FeatureTableMatches(const ChFeatureTable* table) const;
  // TopologyMatches, then the feature tables once the chart's run-time
  // drawing objects are released.
  bool MatchesChart(_chart_* chart) const;

  // Compaction against the newer neighbour: drops equal topology blocks and
  // turns the full table into a delta (none when equal; the full copy stays
  // when no delta can be made); drops a delta equal to the newer one's.
  void CompactAgainst(const UndoSnapshot& newer);
  // Drops the topology blocks when the chart's topology equals them.
  void DropTopologyMatching(ChTopology* topology);

 private:
  bool applyDelta(_chart_* chart, bool* geometryChanged);

  bool m_valid = false;
  ChFeatureTable* m_featureTable = nullptr;
  std::vector<std::uint8_t> m_topologyBlock;
  std::vector<std::uint8_t> m_elementAttrBlock;
  std::vector<std::uint8_t> m_featureDelta;
  std::uint32_t m_topologyChangeCounter = 0;
  ChHandleState m_handle;
};

}  // namespace editor
