// Switching change tracking on and off, and releasing held updates.

#include "chart/updates/change_tracking.h"

#include <cstring>
#include <new>

#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/updates/change_recorders.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"
#include "support/geodesy/projection.h"

namespace {

// Chart coordinates are plain scaled degrees when the projection is Sd with
// both multipliers equal to the dataset's COMF and both divisors 1.
std::int32_t trackingFactor(const _chart_& chart, std::uint32_t comf) {
  const GeodProjection& record = *chart.projection;
  const double factor = static_cast<double>(comf);
  // The doubles are compared exactly, so a scale that is off by the smallest fraction gives -1.
  // With a comf of 100, originA and initScale must both be 100 and the two divisors 1 for the
  // result to be 100.
  const bool scaledDegrees = record.code == kGeodCodeSd && record.originA == factor && record.initScale == factor &&
                             record.originB == 1.0 && record.unitsPerMm == 1.0;
  return scaledDegrees ? static_cast<std::int32_t>(comf) : -1;
}

void freeOnHeap(ToolHeap* heap, void* block) {
  if (block) Tool_HeapFree(heap, block);
}

// Closes the baseline, or frees it when it was kept unopened.
void dropBaseline(ChTrackingRecord& record) {
  if (record.duplicate) ch_CloseChart(record.duplicate);
  record.duplicate = nullptr;
  ch_FreeSavedDuplicate(record.savedDuplicate);
  record.savedDuplicate = nullptr;
}

}  // namespace

// Replaces any baseline with a saved copy of the chart as it is now. No duplicate is opened until
// ch_TrackingBaseline is asked for one.
void ch_KeepBaselineSaved(_chart_* chart) {
  ChTrackingRecord* tracking = chart ? chart->topology.tracking : nullptr;
  if (!tracking) return;
  dropBaseline(*tracking);
  tracking->savedDuplicate = ch_SaveDuplicate(chart);
}

// Opens a saved baseline on first request and returns the same duplicate afterwards. The tracking
// record keeps ownership: dropBaseline closes it, so callers must not.
_chart_* ch_TrackingBaseline(_chart_* chart) {
  ChTrackingRecord* tracking = chart ? chart->topology.tracking : nullptr;
  if (!tracking) return nullptr;
  if (!tracking->duplicate && tracking->savedDuplicate) {
    tracking->duplicate = ch_OpenSavedDuplicate(tracking->savedDuplicate);
    ch_FreeSavedDuplicate(tracking->savedDuplicate);
    tracking->savedDuplicate = nullptr;
  }
  return tracking->duplicate;
}

ChTrackingRecord* ch_StartChangeTracking(_chart_* chart) {
  ChTrackingRecord* tracking = ch_StartChangeTrackingWithoutDuplicate(chart);
  // The duplicate is made last because the start drops any baseline the record already had. If it
  // can't be made, tracking still runs and duplicate is null.
  if (tracking) tracking->duplicate = ch_CreateDuplicate(nullptr, chart);
  return tracking;
}

// Can be called again on a tracked chart: the record, its journal and its applied updates stay,
// while factor, state and baseline are set afresh.
ChTrackingRecord* ch_StartChangeTrackingWithoutDuplicate(_chart_* chart) {
  if (!chart || !chart->featureTable || !chart->topology.elementHeap) return nullptr;
  ChFeatureTable* table = chart->featureTable;
  // A chart without dataset parameters is tracked too; its coordinates are
  // then never taken for scaled degrees.
  const ChDatasetParams* params = table->datasetParams;
  ChTopology& topology = chart->topology;
  // The recorders get only the topology and reach the feature table through owner; without it,
  // pointer changes would not be recorded.
  topology.owner = chart;
  if (!topology.tracking) {
    void* block = Tool_HeapAllocFlags(topology.elementHeap, sizeof(ChTrackingRecord), TOOL_HEAP_ZERO_MEMORY);
    if (!block) return nullptr;
    topology.tracking = new (block) ChTrackingRecord{};
  }
  ch_SetTrackingFactor(chart, params ? trackingFactor(*chart, params->comf) : -1);
  topology.flags |= kChTopoRecordUpdates;
  topology.tracking->state = kChTrackingStarted;
  // An edit callback that is already set stays in place.
  if (!ch_GetEditCallback(table, 1)) ch_SetEditCallback(table, 1, ch_RecordFeatureEdit);
  chart::updates::installChangeRecorders();
  dropBaseline(*topology.tracking);
  return topology.tracking;
}

// Returns the factor that was set before, so a caller can put it back. It also returns 0 when the
// chart has no tracking.
std::int32_t ch_SetTrackingFactor(_chart_* chart, std::int32_t value) {
  if (!chart || !chart->topology.tracking) return 0;
  const std::int32_t previous = chart->topology.tracking->coordinateFactor;
  chart->topology.tracking->coordinateFactor = value;
  return previous;
}

void ch_DropTracking(_chart_* chart) {
  if (!chart) return;
  ChTopology& topology = chart->topology;
  if (ChTrackingRecord* record = topology.tracking) {
    dropBaseline(*record);
    for (ChAppliedUpdate* node = record->appliedUpdates; node;) {
      // The link is read before its node is freed. The payload isn't freed separately;
      // restoreAppliedUpdates, for one, puts it in the node's own block.
      ChAppliedUpdate* next = node->next;
      freeOnHeap(topology.elementHeap, node);
      node = next;
    }
    freeOnHeap(topology.elementHeap, record->journal);
    freeOnHeap(topology.elementHeap, record);
    topology.tracking = nullptr;
  }
  // From here on the work is done even without a tracking record, so a chart that only holds
  // updates is cleared too.
  topology.flags &= ~kChTopoRecordUpdates;
  ChFeatureTable* table = chart->featureTable;
  if (!table) return;
  for (std::int32_t i = table->heldUpdateCount - 1; i >= 0; --i) ch_FreeHeldUpdate(table, &table->heldUpdates[i]);
  chart::updates::dropHeldUpdates(chart);
}

// Empties one held update but leaves the entry itself in the table. The null updateRecords makes a
// second call return at once.
void ch_FreeHeldUpdate(ChFeatureTable* table, ChUpdateFile* update) {
  if (!table || !update || !update->updateRecords) return;
  ToolHeap* heap = table->heap;
  for (std::uint32_t i = 0; i < update->recordCount; ++i) {
    ChUpdateRecord& record = update->updateRecords[i];
    // The values go first, because the array about to be freed holds the only pointers to them
    // here.
    for (std::uint16_t a = 0; record.attrs && a < record.attrCount; ++a) freeOnHeap(heap, record.attrs[a].data);
    freeOnHeap(heap, record.attrs);
    freeOnHeap(heap, record.pointers);
    freeOnHeap(heap, record.links);
    freeOnHeap(heap, record.coords);
    freeOnHeap(heap, record.depths);
    record = ChUpdateRecord{};
  }
  Tool_HeapFree(heap, update->updateRecords);
  update->updateRecords = nullptr;
  update->recordCount = 0;
}

// Copies the tracking state out of the element heap so that it outlives the topology, until
// ch_ReattachTracking puts it into a new one. The baseline moves along inside carry.record, so the
// carry owns it meanwhile. The journal and update pointers in that copy belong to the old heap and
// must not be followed.
void ch_DetachTracking(_chart_* chart, ChTrackingCarry& carry) {
  carry = ChTrackingCarry{};
  if (!chart || !chart->topology.tracking) return;
  ChTopology& topology = chart->topology;
  const ChTrackingRecord& record = *topology.tracking;
  carry.present = true;
  carry.recording = (topology.flags & kChTopoRecordUpdates) != 0;
  carry.owner = topology.owner;
  carry.record = record;
  if (record.journal && record.journalLength > 0)
    carry.journal.assign(record.journal, record.journal + record.journalLength);
  for (const ChAppliedUpdate* node = record.appliedUpdates; node; node = node->next) {
    const auto* head = reinterpret_cast<const std::uint8_t*>(node);
    // Each update becomes one run of bytes, the struct followed by its payload: 20 payload bytes
    // give sizeof(ChAppliedUpdate) + 20.
    std::vector<std::uint8_t> bytes(head, head + sizeof(ChAppliedUpdate));
    if (node->payload && node->payloadLength > 0) bytes.insert(bytes.end(), node->payload, node->payload + node->payloadLength);
    carry.appliedUpdates.push_back(std::move(bytes));
  }
  // The old heap goes with the topology; only the duplicate must outlive it.
  topology.tracking = nullptr;
}

namespace {

// Rebuilds the list in its old order by appending at the tail. On failure, the nodes made so far
// are already linked, so ch_DropTracking can find and free them.
bool restoreAppliedUpdates(ChTopology& topology, ChTrackingRecord& record, const ChTrackingCarry& carry) {
  ChAppliedUpdate** tail = &record.appliedUpdates;
  for (const std::vector<std::uint8_t>& bytes : carry.appliedUpdates) {
    void* block = Tool_HeapAllocFlags(topology.elementHeap, bytes.size(), TOOL_HEAP_ZERO_MEMORY);
    if (!block) return false;
    std::memcpy(block, bytes.data(), bytes.size());
    auto* node = static_cast<ChAppliedUpdate*>(block);
    // The copied bytes still hold addresses from the old heap. The payload now directly follows
    // the struct, and the link is set once the next node exists.
    node->payload = node->payloadLength > 0 ? reinterpret_cast<std::uint8_t*>(node + 1) : nullptr;
    node->next = nullptr;
    *tail = node;
    tail = &node->next;
  }
  return true;
}

}  // namespace

int ch_ReattachTracking(_chart_* chart, ChTrackingCarry& carry) {
  if (!carry.present) return CH_OK;
  // The carry can be used once. A second call would otherwise give two records the same baseline,
  // and each would close it.
  carry.present = false;
  if (!chart || !chart->topology.elementHeap) {
    // The carry is the last owner of the baseline at this point, so it has to be closed here.
    dropBaseline(carry.record);
    return CH_NO_MEMORY;
  }
  ChTopology& topology = chart->topology;
  void* block = Tool_HeapAllocFlags(topology.elementHeap, sizeof(ChTrackingRecord), TOOL_HEAP_ZERO_MEMORY);
  if (!block) {
    dropBaseline(carry.record);
    return CH_NO_MEMORY;
  }
  auto* record = new (block) ChTrackingRecord(carry.record);
  // The copy brings over the baseline, factor, state and journal length, but these pointers lead
  // into the old heap and are cleared before anything can free them.
  record->journal = nullptr;
  record->journalCapacity = 0;
  record->appliedUpdates = nullptr;
  // Attached before the lists are restored, so that the failure path below can release it through
  // the chart.
  topology.tracking = record;
  topology.owner = carry.owner;
  if (carry.recording) topology.flags |= kChTopoRecordUpdates;
  bool complete = restoreAppliedUpdates(topology, *record, carry);
  if (complete && !carry.journal.empty()) {
    record->journal = static_cast<std::uint8_t*>(Tool_HeapAllocFlags(topology.elementHeap, carry.journal.size(), 0));
    complete = record->journal != nullptr;
    if (complete) std::memcpy(record->journal, carry.journal.data(), carry.journal.size());
    // The new block fits the carried bytes exactly, so the capacity has no room to spare.
    if (complete) record->journalCapacity = static_cast<std::uint32_t>(carry.journal.size());
  }
  if (complete) return CH_OK;
  // Half a record would write wrong updates: tracking ends as a whole, and
  // ch_DropTracking frees what was made.
  ChFeatureTable* table = chart->featureTable;
  chart->featureTable = nullptr;  // the held updates belong to the restored table
  // This also closes the baseline and clears the recording flag, so the chart is left untracked.
  ch_DropTracking(chart);
  chart->featureTable = table;
  return CH_NO_MEMORY;
}
