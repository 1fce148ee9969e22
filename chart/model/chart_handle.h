#pragma once
// The chart handle: one chart in memory with its private heap, owner chain,
// projection record, topology and feature table. Charts are registered by
// name in the named-object store folder "__$Charts_@@" (entry type 100001,
// the entry's data is the handle itself), which the chart-opening library
// creates at its start-up; a chart opened through that library and one
// opened here are the same handle.
//
// The owner chain of the first opener gets message 1001 with the chart as
// context (loaders fill the topology and the feature table then) and 1002 at
// the last close (they free them again).

#include <cstddef>
#include <cstdint>

#include "chart/model/projection_funcs.h"
#include "chart/model/topology.h"
#include "support/geodesy/projection.h"
#include "support/tool/handler_chain.h"
#include "support/tool/tool_heap.h"

struct ChFeatureTable;
struct DisplayGroupTable;  // made and freed by the chart-opening library only

inline constexpr const char* kChChartFolder = "__$Charts_@@";
inline constexpr int kChChartEntryType = 100001;
inline constexpr int kChMessageFirstOpen = 1001;
inline constexpr int kChMessageLastClose = 1002;

inline constexpr int kChLibraryVersion = 3;
inline constexpr std::size_t kChChartHeapInitialBytes = 10240;

// Status codes of chart opening and closing.
inline constexpr int kChErrNullHandle = 4001;
inline constexpr int kChErrNotRegistered = 10017;
inline constexpr int kChErrLoadFailed = 10027;  // stored by loaders that could not fill the chart
inline constexpr int kChErrRegistry = 10033;

// The format header record of charts of feature-table format type 11: the
// 32-bit word at byte 4 is the edition, a non-zero 16-bit word at byte 188
// switches off the version checks of update application, and zero 32-bit
// words at bytes 48, 60 and 64 make change recording number new nodes, 3D
// edges, and edges and objects plainly. The rest is the loader's.
inline constexpr std::size_t kChFormatHeaderSize = 716;
inline constexpr std::size_t kChFormatHeaderEditionAt = 4;
inline constexpr std::size_t kChFormatHeaderNoVersionChecksAt = 188;

// Allocated zero-filled on its own heap, so destroying the heap frees the
// handle with its name, projection record and function table.
struct _chart_ {
  std::uint32_t ownerValue;         // given to the creating call; every opener passes 0
  std::int32_t useCount;            // open references; 0 right after creation
  char* name;                       // also the registry entry name; for files the path
  ToolHeap* heap;                   // initial size 10240 bytes, growable
  ToolHandlerChain* ownerChain;     // of the first opener; null when it gave none
  ToolHandlerChain* ownChain;       // an empty chain made at creation
  GeodProjection* projection;       // the 464-byte record, copied at creation
  ChTopology topology;              // zero until a loader fills it
  ChFeatureTable* featureTable;     // set by loaders
  ChProjectionFuncs* projectionFuncs;  // null for an unknown projection code
  DisplayGroupTable* displayGroups;    // null for charts the engine creates
  std::uint8_t* formatHeader;          // kChFormatHeaderSize bytes, format type 11 only
  std::uint32_t lastError;             // last failure on the chart (closing, loading)
  _chart_* creationLink;               // the chart the engine created just before
  GeodProjection* secondProjection;    // the projection of its drawing, on the chart heap; null when none
  std::uint8_t loadVerdict;            // a ChLoadVerdict (chart/model/load_verdict.h)
};

// ---- Engine start-up -----------------------------------------------------------

// 3.
int ch_LibraryVersion();
// Counted start: checks the tool, geodesy and dictionary library versions on
// every call ("Incorrect Tool.lib" and 0 on a mismatch); only the first call
// starts, later ones return its result. 1 ready, 0 failed.
int ch_InitLibrary();
void ch_ReleaseLibrary();

// ---- Charts ----------------------------------------------------------------------

// A new, unregistered chart with use count 0, or null. The projection record
// is copied (a null record gives null).
_chart_* ch_CreateChart(const char* name, const GeodProjection* projection, std::uint32_t ownerValue);

// The registered chart of that name (found case-insensitively, or created and
// registered), its use count raised; null when the registry folder is
// missing, the entry lock times out or creation or registration fails. The
// owner chain passes to the chart at its first open and is destroyed
// otherwise; when null is returned it is left to the caller. A null
// projection record means the engine's all-zero default.
_chart_* ch_OpenChart(ToolHandlerChain* ownerChain, const GeodProjection* projection, const char* name,
                      std::uint32_t ownerValue);

// 0 (the last close frees the chart), 4001 null chart, 10017 the entry is
// gone, 10033 the registry folder is unavailable (also stored in lastError).
int ch_CloseChart(_chart_* chart);

// True when the chart is open in the registry folder (a pointer that names
// no open chart is never read).
bool ch_IsOpenChart(const _chart_* chart);

// Whether the process-wide change callbacks (ch_SetFeatureCallback,
// ch_SetTopologyCallback) hear the chart's changes: every chart is heard
// from its creation. A chart one job changes alone (the packaged-map
// export's working chart) is taken out while it works, so that the job need
// not switch the callbacks off for every other chart of the process. The
// setting belongs to the chart's present feature table and topology; the
// previous one is returned (true for a null chart).
bool ch_SetChartObserved(_chart_* chart, bool observed);

namespace chart::model {

// The version functions the engine start-up checks; tests replace them to
// provoke a mismatch. Returns the previous set.
struct EngineBaseVersions {
  int (*tool)();
  int (*geod)();
  int (*dict)();
};
EngineBaseVersions setEngineBaseVersions(EngineBaseVersions versions);

}  // namespace chart::model
