#pragma once
// Change tracking: a tracked chart keeps a duplicate of itself as the
// baseline of its edits, and records every edit as update instructions in
// its journal (update-recording mode, topology flag 2).

#include <cstdint>
#include <vector>

#include "chart/model/held_updates.h"
#include "chart/model/saved_chart.h"
#include "chart/model/topology.h"
#include "support/tool/handler_chain.h"

struct ChFeatureTable;

inline constexpr std::uint16_t kChTrackingStarted = 2;
inline constexpr const char* kChDuplicateHandlerName = "ch_Double";
inline constexpr int kChDuplicateHandlerPriority = 40;
inline constexpr const char* kChDuplicateNamePrefix = "~~~ duplicate2 of ";

// Starts (or renews) tracking: the tracking record (made on the element
// heap when missing), the coordinate factor, update-recording mode, the
// default change recorder as the table's edit callback (unless one is
// installed), the recorders in chart/model's hook tables and a fresh
// duplicate. Null without a feature table or when the record cannot be made.
ChTrackingRecord* ch_StartChangeTracking(_chart_* chart);

// As ch_StartChangeTracking, but the chart is left without a duplicate (any
// earlier one closed): for a caller that makes the baseline itself.
ChTrackingRecord* ch_StartChangeTrackingWithoutDuplicate(_chart_* chart);

// The baseline from the chart as it is now, kept unopened (the baseline it
// replaces is closed or freed): for a run of updates that renews it once,
// at its end, and cheaply, as nothing may ever ask for it.
void ch_KeepBaselineSaved(_chart_* chart);
// The tracked chart's baseline, opened first when it was kept unopened; null
// for an untracked chart or one without baseline.
_chart_* ch_TrackingBaseline(_chart_* chart);

// The registered duplicate of source (its default name "~~~ duplicate2 of "
// and the source's name when name is null), opened once more; null when the
// open or the fill fails (a half-filled duplicate is closed again).
_chart_* ch_CreateDuplicate(const char* name, _chart_* source);

// The owner-chain handler of a duplicate: 1001 fills the chart from the
// source (its user data), 1002 frees its feature table and topology, the
// chain's join and leave notices answer 0, any other code 10027.
int ch_DuplicateHandler(void* chart, void* source, int code, int previousResult, int* status);

// A duplicate kept unopened: the source as it is now, in the form a
// duplicate is filled from. Opened later it gives the chart
// ch_CreateDuplicate gave at the time of saving (default name), so a baseline
// that may not be wanted costs only the save. Null when the source cannot be
// copied.
ChSavedDuplicate* ch_SaveDuplicate(_chart_* source);

// The saved duplicate opened and registered; null when the open or the fill
// fails. Opened once: its feature table moves into the chart.
_chart_* ch_OpenSavedDuplicate(ChSavedDuplicate* saved);


// Stores the tracking record's coordinate factor and returns the previous
// one; 0 for an untracked chart.
std::int32_t ch_SetTrackingFactor(_chart_* chart, std::int32_t value);

// Stops tracking (closes the duplicate, frees the applied updates, the
// journal and the record, clears update-recording mode) and drops every held
// update of the feature table.
void ch_DropTracking(_chart_* chart);

// Frees every record of a held update (attribute values and arrays,
// pointers, links, coordinates, depths) and its record array.
void ch_FreeHeldUpdate(ChFeatureTable* table, ChUpdateFile* update);

// A chart's tracking record taken out of its topology while the topology is
// freed and loaded again (an undo step): the record lives on the element
// heap, so without this the reload would end tracking and lose the chain of
// applied updates. The duplicate stays open and moves with the carry.
struct ChTrackingCarry {
  bool present = false;
  bool recording = false;  // update-recording mode was on
  _chart_* owner = nullptr;
  ChTrackingRecord record{};  // journal and applied updates not valid here
  std::vector<std::uint8_t> journal;
  std::vector<std::vector<std::uint8_t>> appliedUpdates;  // node head, then its payload
};

// Copies the tracking record into carry and takes it from the topology, so
// that freeing the topology leaves the duplicate open. Nothing to carry: the
// carry stays empty.
void ch_DetachTracking(_chart_* chart, ChTrackingCarry& carry);

// Puts a detached record back on the chart's (new) element heap: 0, or
// CH_NO_MEMORY, when tracking ends as by ch_DropTracking. Without an element
// heap (the reload failed) the duplicate is closed and tracking ends.
int ch_ReattachTracking(_chart_* chart, ChTrackingCarry& carry);
