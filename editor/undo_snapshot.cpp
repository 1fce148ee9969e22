#include "editor/undo_snapshot.h"

#include <cstring>

#include "chart/model/chart_handle.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_delta.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_table_copy.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_form.h"
#include "chart/updates/change_tracking.h"
#include "output/engine/pc_output.h"

namespace editor {

namespace {

// A block the engine makes on the process heap, taken into a vector (the
// length is known only once the block is made).
template <class Save>
std::vector<std::uint8_t> takeBlock(Save save, ChTopology* topology) {
  std::size_t length = 0;
  std::uint8_t* block = save(topology, &length);
  std::vector<std::uint8_t> bytes;
  if (!block) return bytes;
  bytes.assign(block, block + length);
  Tool_HeapFree(Tool_ProcessHeap(), block);
  return bytes;
}

// Compares what the serialiser writes with a stored block piece by piece,
// without building a second block.
struct BlockCompareSink {
  const std::vector<std::uint8_t>* stored;
  std::size_t consumed = 0;

  static int write(void* context, const std::uint8_t* bytes, std::size_t length) {
    auto* sink = static_cast<BlockCompareSink*>(context);
    if (sink->consumed + length > sink->stored->size()) return 1;
    if (length > 0 && std::memcmp(sink->stored->data() + sink->consumed, bytes, length) != 0) return 1;
    sink->consumed += length;
    return 0;
  }
};

bool hasIdAttrs(const ChTopology* topology) { return chart::model::Elements(topology).hasIdentifiers(); }

}  // namespace

UndoSnapshot::~UndoSnapshot() { Release(); }

void UndoSnapshot::Release() {
  if (m_featureTable) ch_DestroyFeatureTable(m_featureTable);
  m_featureTable = nullptr;
  m_topologyBlock.clear();
  m_elementAttrBlock.clear();
  m_featureDelta.clear();
  m_valid = false;
}

bool UndoSnapshot::Capture(_chart_* chart) {
  Release();
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present()) return false;
  m_featureTable = CopyFeatureTable(chart->featureTable);
  if (!m_featureTable) return false;
  m_topologyBlock = takeBlock(ch_SaveTopology, &chart->topology);
  bool complete = !m_topologyBlock.empty();
  m_topologyChangeCounter = chart::model::Elements(&chart->topology).modifications();
  if (complete && hasIdAttrs(&chart->topology)) {
    m_elementAttrBlock = takeBlock(ch_SaveElementAttrs, &chart->topology);
    complete = !m_elementAttrBlock.empty();
  }
  complete = complete && ch_CaptureHandleState(chart, &m_handle) == 0;
  if (!complete) {
    Release();
    return false;
  }
  m_valid = true;
  return true;
}

bool UndoSnapshot::TopologyMatches(ChTopology* topology) const {
  if (m_topologyBlock.empty()) return false;
  BlockCompareSink sink{&m_topologyBlock};
  if (ch_WriteTopology(topology, BlockCompareSink::write, &sink) != 0 || sink.consumed != m_topologyBlock.size()) {
    return false;
  }
  if (!hasIdAttrs(topology)) return m_elementAttrBlock.empty();
  BlockCompareSink attrs{&m_elementAttrBlock};
  return ch_WriteElementAttrs(topology, BlockCompareSink::write, &attrs) == 0 &&
         attrs.consumed == m_elementAttrBlock.size();
}

bool UndoSnapshot::FeatureTableMatches(const ChFeatureTable* table) const {
  return ::FeatureTableMatches(m_featureTable, table);
}

bool UndoSnapshot::Equals(const UndoSnapshot& other) const {
  return m_topologyBlock == other.m_topologyBlock && m_elementAttrBlock == other.m_elementAttrBlock &&
         FeatureTableMatches(other.m_featureTable);
}

bool UndoSnapshot::MatchesChart(_chart_* chart) const {
  if (!chart || !TopologyMatches(&chart->topology)) return false;
  output::ReleaseFeatureObjects(chart);
  return FeatureTableMatches(chart->featureTable);
}

void UndoSnapshot::CompactAgainst(const UndoSnapshot& newer) {
  if (!m_topologyBlock.empty() && !m_elementAttrBlock.empty() && m_topologyBlock == newer.m_topologyBlock &&
      m_elementAttrBlock == newer.m_elementAttrBlock) {
    m_topologyBlock.clear();
    m_elementAttrBlock.clear();
  }
  if (m_featureTable && newer.m_featureTable) {
    std::vector<std::uint8_t> delta;
    if (EncodeFeatureDelta(m_featureTable, newer.m_featureTable, &delta)) {
      m_featureDelta = std::move(delta);
      ch_DestroyFeatureTable(m_featureTable);
      m_featureTable = nullptr;
    }
  }
  if (!m_featureDelta.empty() && m_featureDelta == newer.m_featureDelta) m_featureDelta.clear();
}

void UndoSnapshot::DropTopologyMatching(ChTopology* topology) {
  if (!m_topologyBlock.empty() && !m_elementAttrBlock.empty() && TopologyMatches(topology)) {
    m_topologyBlock.clear();
    m_elementAttrBlock.clear();
  }
}

bool UndoSnapshot::applyDelta(_chart_* chart, bool* geometryChanged) {
  m_featureTable = ApplyFeatureDelta(chart->featureTable, m_featureDelta, geometryChanged);
  m_featureDelta.clear();
  return m_featureTable != nullptr;
}

bool UndoSnapshot::Restore(_chart_* chart) {
  if (!chart) return false;
  // Everything that can fail is read first, beside the chart: a damaged
  // record leaves the chart as it was instead of without its topology.
  const bool hasTopology = !m_topologyBlock.empty() || !m_elementAttrBlock.empty();
  ChTopology loaded{};
  if (hasTopology && ch_LoadTopology(&loaded, m_topologyBlock.data(), m_topologyBlock.size(),
                                     m_elementAttrBlock.empty() ? nullptr : m_elementAttrBlock.data(),
                                     m_elementAttrBlock.size()) != 0) {
    Release();
    return false;
  }
  bool geometryChanged = false;
  if (!m_featureTable && !m_featureDelta.empty() && !applyDelta(chart, &geometryChanged)) {
    if (hasTopology) ch_FreeTopology(&loaded);
    Release();
    return false;
  }
  const bool tableReplaced = m_featureTable != nullptr;
  if (m_featureTable) {
    output::ReleaseFeatureObjects(chart);
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = m_featureTable;
    m_featureTable = nullptr;
  }
  if (hasTopology) {
    // A tracked chart stays tracked: its record and applied updates move to
    // the reloaded topology's heap (its recorded edits are held updates of
    // the feature table, restored above with the table).
    ChTrackingCarry tracking;
    ch_DetachTracking(chart, tracking);
    ch_FreeTopology(&chart->topology);
    chart->topology = loaded;
    ch_ReattachTracking(chart, tracking);
    m_topologyBlock.clear();
    m_elementAttrBlock.clear();
    if (chart::model::Elements(&chart->topology).present()) ch_BuildIndexes(chart);
  } else if ((tableReplaced || geometryChanged) && chart::model::Elements(&chart->topology).present()) {
    ch_DropIndexTables(&chart->topology, 1);
    ch_BuildIndexes(chart);
  }
  chart::model::setModifications(&chart->topology, m_topologyChangeCounter);

  ch_RestoreHandleState(chart, m_handle);
  return true;
}

}  // namespace editor
