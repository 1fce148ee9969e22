#pragma once
// The per-chart topology: node, edge, line and area tables over integer
// coordinates. Records are plain structs in 1-based tables on the topology's
// element heap; slot 0 of every table is a zero record, so index 0 means none.
// A topology is used by one thread at a time and has no locks.

#include <cstddef>
#include <cstdint>

#include "chart/model/chart_types.h"
#include "support/tool/tool_heap.h"

struct _chart_;
struct ChAppliedUpdate;
struct ChSavedDuplicate;

// Node flags.
inline constexpr std::uint8_t kChNodeLive = 0x01;
inline constexpr std::uint8_t kChNodeMarked = 0x04;     // marked for removal
inline constexpr std::uint8_t kChNodeConnected = 0x10;  // at least one edge ends here

// Edge and line flags (lines use the same bits where they apply).
inline constexpr std::uint16_t kChElemLive = 0x0001;
inline constexpr std::uint16_t kChElemChecked = 0x0002;
inline constexpr std::uint16_t kChElemMarked = 0x0004;
inline constexpr std::uint16_t kChElemDegenerate = 0x0008;
inline constexpr std::uint16_t kChEdgeConnected = 0x0010;
inline constexpr std::uint16_t kChEdge3D = 0x0020;
inline constexpr std::uint16_t kChElemClosedRing = 0x0100;
inline constexpr std::uint16_t kChElemOrientation = 0x0200;  // also "broken chain" on an open line
inline constexpr std::uint16_t kChElemSelfCrossing = 0x0400;
inline constexpr std::uint16_t kChElemOverlapping = 0x0800;

// Topology flags.
inline constexpr std::uint32_t kChTopoAppendOnly = 0x01;      // never reuse a free slot
inline constexpr std::uint32_t kChTopoRecordUpdates = 0x02;   // update-recording mode
inline constexpr std::uint32_t kChTopoRingConvention = 0x04;  // flips the ring turning sign
inline constexpr std::uint32_t kChTopoReportTouches = 0x08;   // ring crossing test reports vertex touches
inline constexpr std::uint32_t kChTopoGenerateIds = 0x10;     // new nodes and edges get identifiers

// Presence flags of the element tables.
inline constexpr std::uint32_t kChHasCrossRefs = 0x01;
inline constexpr std::uint32_t kChHasIdAttrs = 0x02;  // id/attr records (nodes, edges), side records (lines, areas)
inline constexpr std::uint32_t kChHasNodeExtra = 0x08;

inline constexpr std::uint16_t kChTablesLayout = 2;

// Tables grow in steps of this many entries.
inline constexpr std::int32_t kChTableStep = 4096;
// Capacity limits per kind.
inline constexpr std::int32_t kChMaxNodes = 477218586;
inline constexpr std::int32_t kChMaxEdges = 138547331;
inline constexpr std::int32_t kChMaxLines = 171798691;
inline constexpr std::int32_t kChMaxAreas = 0x1FFFFFFD;

// The records, user lists and groups of the table block.
#include "chart/model/detail/element_rows.h"

// Change-tracking record: made by change tracking on the element heap.
// Journal entries are appended by ch_BeginJournalEntry/ch_CommitJournalEntry.
struct ChTrackingRecord {
  std::uint16_t state;
  std::uint32_t journalLength;  // bytes of entries in journal
  std::uint32_t entryCount;     // entries written in update-recording mode
  std::int32_t coordinateFactor;
  std::uint8_t* journal;
  // Bytes the journal's block holds (journal entries are appended into it,
  // doubling it when full); 0 when not known, which makes the next entry
  // take a block of its own.
  std::uint32_t journalCapacity;
  ChAppliedUpdate* appliedUpdates;
  _chart_* duplicate;
  // The baseline kept unopened instead (at most one of the two is set):
  // ch_TrackingBaseline opens it when it is asked for.
  ChSavedDuplicate* savedDuplicate;
};

inline constexpr int kChScratchSlots = 16;

// state 0: empty slot; > 0: a free cached block of that many bytes;
// < 0: a block of minus that many bytes lent out.
struct ChScratchSlot {
  std::int32_t state;
  void* block;
};

// The topology context of a chart (embedded in the chart handle; zero-filled
// before use). A point is inside when xmin <= x < xmax and ymin <= y < ymax;
// an unbounded axis has min 0x80000000, max 0x7FFFFFFF and size 0.
struct ChTopology {
  std::int32_t width;
  std::int32_t height;
  std::int32_t xmin;
  std::int32_t ymin;
  std::int32_t xmax;
  std::int32_t ymax;
  ChScratchSlot scratch[kChScratchSlots];
  std::uint32_t flags;  // kChTopo... bits
  ChElementTables* tables;
  ToolHeap* elementHeap;  // every table, list and scratch block; destroyed as a whole
  ToolHeap* scratchHeap;  // transient encoding buffers
  ChTrackingRecord* tracking;
  _chart_* owner;  // the chart that embeds this topology, once tracking started
  bool unobserved;  // its changes reach no element callback (ch_SetChartObserved)
};

// ---- Life cycle and extent -------------------------------------------------

// Zero-fills the context, creates both heaps and the tables (presence flags
// as given, room for the given numbers of elements) and sets the extent: a
// size of 0 leaves that axis unbounded. 0, or 1 when a heap or block fails.
int ch_InitEmptyTopology(ChTopology* topology, std::int32_t width, std::int32_t height, std::int32_t nodes,
                         std::int32_t edges, std::int32_t lines, std::int32_t areas, std::uint32_t presence);

// Destroys both heaps (and with them everything of the topology) and clears
// the context; a tracked topology first closes its duplicate chart. A null
// topology is ignored.
void ch_FreeTopology(ChTopology* topology);

// Recomputes the extent from the live nodes and live edge boxes; without any,
// both axes become unbounded.
void ch_FitBorder(ChTopology* topology);

// 0 inside the half-open extent, 1 outside.
int ch_PointOutsideExtent(const ChTopology* topology, _xy_ point);

// ---- Lookups and walks -------------------------------------------------------

// The lowest live node exactly at point, 0 when none.
std::int32_t ch_FindNodeAt(const ChTopology* topology, _xy_ point);

// The previous live node record before record, or null at slot 0.
const ChNodeRecord* ch_PrevNodeRecord(const ChNodeRecord* record, const ChNodeRecord* tableStart);
// The previous live connected edge record before record, or null at slot 0.
const ChEdgeRecord* ch_PrevConnectedEdge(const ChEdgeRecord* record, const ChTopology* topology);
// The last live connected edge record (flag 0x10), null when there is none:
// where the backward walks over connected edges start.
const ChEdgeRecord* ch_LastConnectedEdge(const ChTopology* topology);
// The last live 3D edge record (flag 0x20), null when there is none, and the
// step back to the previous one (null at slot 0): the backward walk over 3D edges.
const ChEdgeRecord* ch_FindLast3DEdge(const ChTopology* topology);
const ChEdgeRecord* ch_Prev3DEdge(const ChEdgeRecord* record, const ChTopology* topology);

// Appends value to list (count entries, room for one more) unless present;
// 1 when appended (count raised), 0 when already there.
int ch_AddUniqueIndex(std::int32_t* count, std::int32_t value, std::int32_t* list);

// ---- Process-wide switches ---------------------------------------------------

// Ring-build switch read by ring assembly; initially 1. The setter returns the
// previous value.
int ch_GetRingBuildMode();
int ch_SetRingBuildMode(int value);

// Element callback: called after each completed change with event 1 created,
// 0 changed, -1 deleted. Returns the previous callback.
using ChTopologyCallback = void (*)(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event);
ChTopologyCallback ch_SetTopologyCallback(ChTopologyCallback callback);

namespace chart::model {

// Calls the element callback, if one is installed and the topology is
// observed (event 1 created, 0 changed, -1 deleted).
void notifyElementChange(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event);
// Whether the element callback hears the topology's changes.
bool elementChangesWatched(const ChTopology* topology);

}  // namespace chart::model
