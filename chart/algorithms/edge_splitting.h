#pragma once
// Splitting edges at a vertex or a point, and whole sets of edges at every
// place where they cross each other or themselves, so that crossings become
// nodes. A split keeps the old edge's index for its first part; the new
// second part follows it in every line that holds the edge, an area ring of
// the edge becomes a line of both parts, and features on the edge move to
// that line.

#include <cstdint>

#include "chart/model/chart_handle.h"

namespace chart::model {
class NodesByPosition;
}

// Which node a split takes at its position.
inline constexpr int kChSplitNewNode = 0;      // always a new connected node
inline constexpr int kChSplitUsedNode = 1;     // a live node there that has edges, else a new one
inline constexpr int kChSplitAnyNode = 2;      // the first there with edges, else the last without, else a new one

// Splits at vertex k (an inner vertex), or with a point at that point inside
// segment k. A null topology means the chart's; a null chart leaves the
// features alone. The new edge's index, or 0 when nothing was split. A run
// of splits may pass an index of the nodes by position that it keeps over
// the run, which finds the node at the split point without a scan of every
// node (null: the scan).
std::int32_t ch_SplitEdgeCore(_chart_* chart, ChTopology* topology, std::int32_t edge, std::int32_t k,
                              const _xy_* point, int nodeMode, chart::model::NodesByPosition* nodes = nullptr);
std::int32_t ch_SplitEdgeAt(_chart_* chart, ChTopology* topology, std::int32_t edge, std::int32_t k,
                            const _xy_* point, chart::model::NodesByPosition* nodes = nullptr);

// Splits two edges at their crossings until none is left; the new parts of
// e1 go to out1 and of e2 to out2 (room for vertex count of e1 x of e2
// each), their numbers to *added1 and *added2. Returns the number of splits
// at new points (splits on existing vertices are made but not counted).
std::int32_t ch_SplitEdgePairAtCrossings(_chart_* chart, std::int32_t* added2, std::int32_t* added1, std::int32_t e1,
                                         std::int32_t e2, std::int32_t* out1, std::int32_t* out2,
                                         chart::model::NodesByPosition* nodes = nullptr);

// Every edge of the first list against every edge of the second, new parts
// included, until a pass splits nothing at a new point.
void ch_SplitEdgesAtCrossings(_chart_* chart, std::int32_t count1, const std::int32_t* list1, std::int32_t count2,
                              const std::int32_t* list2);
// The crossing edges of two sets split against each other, and again with
// their new parts until none is made. 0, or 1 for memory.
int ch_SplitEdgeSetsAtCrossings(_chart_* chart, std::int32_t count1, const std::int32_t* list1, std::int32_t count2,
                                const std::int32_t* list2);
namespace chart::algorithms {
// The pairs of one edge of each set this thread's set splits have looked at:
// a test can tell work that grows with the pairs whose boxes meet from work
// that grows with every pair.
std::uint64_t edgeSetPairsMet();
}  // namespace chart::algorithms
// The same within one list. 0, or 1 for memory.
int ch_SplitEdgeListAtCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list);
// The list within itself, then with every edge made meanwhile, until the
// number of live edges stays. 0, or 1 for memory.
int ch_SplitEdgesWithNew(_chart_* chart, std::int32_t count, const std::int32_t* list,
                         chart::model::NodesByPosition* nodes = nullptr);
// Splits every listed edge where it crosses or touches itself, and its parts
// again; returns the number of splits.
std::int32_t ch_SplitSelfCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list,
                                   chart::model::NodesByPosition* nodes = nullptr);
// (Both may be given an index of the nodes by position that a run of them
// keeps, as ch_SplitEdgeAt may: a run of repairs over a chart would
// otherwise file or scan every node of the chart for each of them.)
// How a whole-chart split ended.
inline constexpr int kChSplitDone = 0;
inline constexpr int kChSplitNoMemory = 1;
// The element tables are full, or the splits feed themselves instead of
// settling (far more of them than the chart has vertices).
inline constexpr int kChSplitLimit = 2;
// The user asked the work to stop (Tool_StopRequested).
inline constexpr int kChSplitStopped = 3;

// The work a whole-chart split did: what grows with the chart. A caller may
// set a tighter limit on the splits than the one the chart's size gives.
struct ChSplitWork {
  std::int64_t candidatePairs = 0;  // edge pairs a pass looked at as possibly crossing
  std::int64_t selfSearches = 0;    // edges searched for self-crossings
  std::int64_t splits = 0;
  std::int64_t mostSplits = 0;      // 0: the limit the chart's size gives
};

// Self-crossings of every connected edge, then all edges against each other,
// until neither is left: a crossing within the coordinate resolution of a
// vertex is split at that vertex, so the splits settle. The outcome; a split
// that ends early leaves the splits made so far (a caller that must leave
// the chart as it was keeps a copy). It reports its passes through the
// host's progress hooks.
int ch_FullSplit(_chart_* chart);
// The same, adding its work to *work (may be null).
int ch_FullSplitCounted(_chart_* chart, ChSplitWork* work);
// What a whole-chart split that did not finish tells the user ("" when done).
const char* ch_SplitOutcomeText(int outcome);
// The edges of two areas (cleaned of repeated vertices) split at their mutual
// crossings. 0, or 1 for memory.
int ch_SplitAreaEdges(_chart_* chart, std::int32_t area1, std::int32_t area2);
// Splits every 2D edge of more than n vertices at its middle vertex until
// none is left; the number of splits, -1 for memory or a limit below 2.
std::int32_t ch_SplitLongEdges(_chart_* chart, std::int32_t n);
