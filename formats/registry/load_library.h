#pragma once
// The chart-opening library: the process-wide registry of open charts.
// Every chart the workbench shows, edits, exports or draws is a chart handle
// (chart/model/chart_handle.h) registered here under its name, shared by use
// count and destroyed when its last user closes it. Loading is the business
// of a chain of named loaders that the opener hands over: it gets message
// 1001 at the first reference and 1002 at the last release.
//
// One process-wide chart mutex serialises every open and close by name,
// loaders included.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "support/geodesy/projection.h"
#include "support/tool/handler_chain.h"
#include "support/tool/tool_heap.h"

inline constexpr int LOAD_LIBRARY_VERSION = 3;
inline constexpr const char* kLoadViewFolder = "__$ZizEdovive_@@";

// Counted start-up: every call checks that the chart engine reports version
// 3 ("Incorrect Core.lib" and 0 otherwise); the first one creates the folders
// of charts and views, the default projection and the chart mutex. 1 ready,
// 0 failed; later calls return the first one's result.
int Load_Init();
// The last of as many calls removes both folders and closes the mutex;
// charts still open are not released.
void Load_Exit();
int Load_LibraryVersion();

// The default projection record of charts opened without one: Mercator at
// 61.9° N 16.5° E, main latitude 45°, 1:13,000,000, 100 units per mm, "W84".
const GeodProjection& Load_DefaultProjection();

// A new empty chain on a heap of its own, for an opener's loaders.
ToolHandlerChain* Load_CreateHandlerChain(int unused);

// The registered chart of the name (found without regard to case), or a new
// one made from the projection record (the default when null); its use count
// raised. The chain passes to the chart at its first reference, where it gets
// 1001; at a later reference it is destroyed unused. Null when the chart
// mutex or the registry fails, or the chart cannot be made; the chain is then
// left to the caller. A loader that failed leaves its code in the chart's
// lastError: the caller closes such a chart.
_chart_* Load_OpenChart(const char* name, const GeodProjection* projection, std::uint32_t ownerValue,
                        ToolHandlerChain* chain);
// The chart of the name opened with one loader on a fresh chain (from
// Load_CreateHandlerChain): the loader joins under its name and priority, then
// Load_OpenChart runs with the chain and no projection. Null when the loader
// cannot join, no chart can be had, or the loader failed (the chart is then
// closed); a chain that did not pass to a chart is destroyed.
_chart_* Load_OpenChartWithLoader(const char* name, ToolHandlerChain* chain, const char* loaderName,
                                  ToolChainHandler loader, void* loaderData, int priority);
// 0; 4001 null; 10017 the chart is no longer registered; 10033 the chart
// mutex or the registry folder cannot be taken (the reference is kept).
int Load_CloseChart(_chart_* chart);

// The chart's projection functions for the record's code, on the heap: the
// engine's table, and the Lambert azimuthal (Sl) one. Null for a null heap or
// record, no memory or another code.
ChProjectionFuncs* Load_CreateProjectionFuncs(ToolHeap* heap, const GeodProjection* projection);

namespace formats::registry {

// The chart engine's version function Load_Init checks; tests replace it.
// Returns the previous one.
using VersionFunction = int (*)();
VersionFunction setCoreVersionFunction(VersionFunction function);

}  // namespace formats::registry
