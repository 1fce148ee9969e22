#include <algorithm>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "chart/algorithms/detail/crossing_index.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/box_grid.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/overlay_support.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_tables.h"
#include "chart/model/index_build.h"
#include "chart/model/nodes_by_position.h"
#include "chart/model/topology_edit.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"

namespace gd = chart::geometry::detail;
using chart::algorithms::detail::EdgeList;
using chart::algorithms::detail::ListIndex;
using chart::algorithms::detail::QuietPairs;
using chart::model::isLiveElement;

namespace {

// Up to this many edges in the first list of ch_SplitEdgesAtCrossings, the
// nodes near them alone are filed for the split points; a look-up beyond
// them (a rounded crossing point off the edge by more than the margin) scans
// every node, and finds what the full index would.
constexpr std::int32_t kFewEdgesToFileNear = 16;
constexpr std::int32_t kRoundingMargin = 2;

std::int32_t vertexCountOf(const ChTopology* topology, std::int32_t edge) {
  return isLiveElement(topology, kChKindEdge, edge) ? topology->tables->edges.records[edge].vertexCount : 0;
}

bool edgeBoxesOverlap(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  if (!isLiveElement(topology, kChKindEdge, a) || !isLiveElement(topology, kChKindEdge, b)) return false;
  const ChEdgeRecord* edges = topology->tables->edges.records;
  return gd::extentsOverlap(edges[a].box, edges[b].box);
}

bool edgesCross(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  std::int32_t p1 = 0, p2 = 0;
  _xy_ t1{}, t2{};
  return ch_FindEdgeCrossing(topology, a, b, &p1, &p2, &t1, &t2) != 0;
}

bool copyInto(EdgeList& list, std::int32_t count, const std::int32_t* values) {
  for (std::int32_t i = 0; i < count; ++i) list.push(values[i]);
  return list.ok();
}

void sortUnique(EdgeList& list) { list.resize(ch_SortUnique(list.size(), list.data())); }

bool contains(const EdgeList& sorted, std::int32_t value) {
  return std::binary_search(sorted.data(), sorted.data() + sorted.size(), value);
}

// What a run of crossing splits counts, and what ends it early. A
// whole-chart split reports its passes through the host's progress hooks (a
// window shows how far it got and stays painted), ends when the user asks it
// to stop, and gives up where the element tables end or when its splits do
// not settle; the splits of a few edges run without those limits.
class SplitRun {
 public:
  SplitRun(ChTopology* topology, ChSplitWork* work) : m_topology(topology), m_work(work ? work : &m_ownWork) {}
  SplitRun(const SplitRun&) = delete;
  SplitRun& operator=(const SplitRun&) = delete;
  ~SplitRun() {
    if (m_reports) Tool_ProgressEnd();
  }

  // A whole-chart split: progress, the user's stop, and at most
  // kMostSplitsPerVertex splits for each vertex the edges had at the start.
  void watchWholeChart(std::int64_t vertices) {
    m_reports = true;
    m_mostSplits = kMostSplitsPerVertex * std::max<std::int64_t>(vertices, 1) + kFewestSplitsAllowed;
    if (m_work->mostSplits > 0) m_mostSplits = std::min(m_mostSplits, m_work->splits + m_work->mostSplits);
  }

  void begin(const char* what, std::int32_t edges) {
    if (!m_reports) return;
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s %d edges", what, edges);
    Tool_ProgressBegin(caption, edges);
  }
  // False once the run must end: the user asked to stop.
  bool step() {
    if (!m_reports) return true;
    Tool_ProgressStep();
    if (Tool_StopRequested()) m_outcome = kChSplitStopped;
    return m_outcome == kChSplitDone;
  }
  void candidate() { ++m_work->candidatePairs; }
  void searchedSelf() { ++m_work->selfSearches; }
  // Room for one more split (its node and its new edge); false sets the outcome.
  bool roomForSplit() {
    if (m_outcome != kChSplitDone) return false;
    const ChElementTables* tables = m_topology->tables;
    if (tables->edges.count >= kChMaxElementIndex || tables->nodes.count >= kChMaxElementIndex ||
        (m_mostSplits > 0 && m_work->splits >= m_mostSplits))
      m_outcome = kChSplitLimit;
    return m_outcome == kChSplitDone;
  }
  void split() { ++m_work->splits; }
  void outOfMemory() {
    if (m_outcome == kChSplitDone) m_outcome = kChSplitNoMemory;
  }
  // A whole-chart split repeats until no crossing is left, so it places a
  // crossing beside a vertex at that vertex; a split of a few edges (an
  // export's cut) keeps the rounded crossing point.
  ChCrossingPlacement placement() const { return m_reports ? kChCrossingAtNearEnd : kChCrossingAtPoint; }
  int outcome() const { return m_outcome; }
  bool going() const { return m_outcome == kChSplitDone; }

 private:
  // Settled splits make a few parts of each crossing edge; far more than
  // this many for each vertex means that they feed themselves.
  static constexpr std::int64_t kMostSplitsPerVertex = 16;
  static constexpr std::int64_t kFewestSplitsAllowed = 1 << 16;

  ChTopology* m_topology;
  ChSplitWork m_ownWork;
  ChSplitWork* m_work;
  bool m_reports = false;
  std::int64_t m_mostSplits = 0;
  int m_outcome = kChSplitDone;
};

// Splits two edges at their crossings until none is left, handing the new
// parts of each to its sink (false: no room, the part is left unlisted).
// The splits at new points, or -1 when the run ends before the pair is done.
// Each counted split shortens both edges, so (vertex count of e1 x of e2)
// passes bound the repetition whatever the sinks hold.
template <typename Sink1, typename Sink2>
std::int32_t splitPairCore(_chart_* chart, std::int32_t e1, std::int32_t e2, Sink1 sink1, Sink2 sink2,
                           chart::model::NodesByPosition* nodes, SplitRun* run) {
  ChTopology* topology = &chart->topology;
  std::int32_t splits = 0;
  const std::int64_t passes = static_cast<std::int64_t>(vertexCountOf(topology, e1)) * vertexCountOf(topology, e2);
  for (std::int64_t pass = 0; pass < passes; ++pass) {
    std::int32_t pos1 = -1, pos2 = -1;
    _xy_ pt1{}, pt2{};
    const ChCrossingPlacement placement = run ? run->placement() : kChCrossingAtPoint;
    if (!ch_FindEdgeCrossing(topology, e1, e2, &pos1, &pos2, &pt1, &pt2, placement)) break;
    std::int32_t counted = 0;
    bool ended = false;
    const auto splitSide = [&](std::int32_t edge, std::int32_t pos, const _xy_& pt, auto& sink) {
      const bool atPoint = !ch_IsNullPoint(pt);
      if (!atPoint && (pos <= 0 || pos >= vertexCountOf(topology, edge) - 1)) return;
      if (run && !run->roomForSplit()) {
        ended = true;
        return;
      }
      const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, edge, pos, atPoint ? &pt : nullptr, nodes);
      if (part == 0) return;
      if (run) run->split();
      if (!sink(part)) return;
      if (atPoint) ++counted;
    };
    splitSide(e1, pos1, pt1, sink1);
    splitSide(e2, pos2, pt2, sink2);
    if (ended) return -1;
    splits += counted;
    if (counted == 0) break;
  }
  return splits;
}

// A pair split whose new parts go to the ends of the lists (the same list
// may take both); -1 when memory or the run ends it.
std::int32_t splitPair(_chart_* chart, std::int32_t a, std::int32_t b, EdgeList& outA, EdgeList& outB,
                       chart::model::NodesByPosition* nodes, SplitRun& run) {
  const auto into = [](EdgeList& list) {
    return [&list](std::int32_t part) {
      list.push(part);
      return list.ok();
    };
  };
  const std::int32_t counted = splitPairCore(chart, a, b, into(outA), into(outB), nodes, &run);
  if (!outA.ok() || !outB.ok()) run.outOfMemory();
  return run.going() ? counted : -1;
}

// A pair's split changed both its edges and made the parts added to the lists.
void noteChanges(QuietPairs& quiet, std::initializer_list<std::int32_t> pair, const EdgeList& first,
                 std::int32_t firstFrom, const EdgeList& second, std::int32_t secondFrom) {
  for (const std::int32_t edge : pair) quiet.changed(edge);
  for (std::int32_t k = firstFrom; k < first.size(); ++k) quiet.changed(first[k]);
  for (std::int32_t k = secondFrom; k < second.size(); ++k) quiet.changed(second[k]);
}

// Splits the entries of the first list against those of the second, or
// without a second list against the first's later entries, until a pass
// splits nothing at a new point. The new parts of an edge join its own list,
// and the lists grow while they are walked, so new parts meet the rest in
// the same pass. Only the entries near an edge are met (the grid), and a
// pass after the first searches only the pairs a split has changed since
// they were found apart. False when memory or the run ended it.
bool splitAcross(_chart_* chart, EdgeList& first, EdgeList* second, SplitRun& run,
                 chart::model::NodesByPosition* shared = nullptr) {
  ChTopology* topology = &chart->topology;
  EdgeList& other = second ? *second : first;
  ListIndex index(topology, other, first.size() + (second ? second->size() : 0));
  // Nodes are only added while the lists are split, so one index of their
  // positions serves every split of the run (or the caller's, over its runs).
  chart::model::NodesByPosition own(topology);
  chart::model::NodesByPosition& nodes = shared ? *shared : own;
  std::vector<std::int32_t> near;
  QuietPairs quiet;
  bool counted = true;
  while (counted) {
    counted = false;
    quiet.startPass();
    run.begin("Crossings of", first.size());
    for (std::int32_t i = 0; i < first.size(); ++i) {
      if (!run.step()) return false;
      const std::int32_t a = first[i];
      // A deleted edge meets nothing.
      if (!isLiveElement(topology, kChKindEdge, a)) continue;
      index.fit();
      // Only the entries whose boxes meet a's can split it; they are taken in
      // list order, then the parts this edge's splits add to the list. Asked
      // with a's box before its splits, which only shrink it, while the
      // entries not met yet keep theirs: none is left out that meets a later.
      const std::int32_t known = other.size();
      index.near(topology->tables->edges.records[a].box, known, near);
      quiet.startTurn(i);
      const auto meet = [&](std::int32_t j) {
        // Within one list a pair is met in the turn of its earlier entry.
        if (!second && j <= i) return true;
        run.candidate();
        const std::int32_t b = other[j];
        if (a == b || !edgeBoxesOverlap(topology, a, b) || quiet.stillQuiet(a, j, b)) return true;
        const std::int32_t before = other.size(), firstBefore = first.size();
        // No edge made means no edge changed: a split's first step makes its new part.
        const std::int32_t liveBefore = topology->tables->edges.live;
        EdgeList partsA(topology);
        const std::int32_t splits = splitPair(chart, a, b, second ? first : partsA, other, &nodes, run);
        if (splits < 0) return false;
        const std::int32_t ownParts = partsA.size();
        if (!copyInto(first, partsA.size(), partsA.data())) {
          run.outOfMemory();
          return false;
        }
        counted = counted || splits > 0;
        if (splits == 0 && topology->tables->edges.live == liveBefore) quiet.noteQuiet(j);
        else noteChanges(quiet, {a, b}, first, firstBefore, other, before);
        if (other.size() == before && splits == 0) return true;
        // Within one list the parts of a come after b's: b's filing passes
        // only to a part of b's own.
        if (ownParts == 0) {
          index.refileSplit(j, before);
        } else {
          index.refile(j);
          index.refile(i);
          index.fileFrom(before);
        }
        return true;
      };
      for (const std::int32_t j : near)
        if (!meet(j)) return false;
      for (std::int32_t j = known; j < other.size(); ++j)
        if (!meet(j)) return false;
      quiet.endTurn(i);
    }
  }
  return true;
}

}  // namespace

std::int32_t ch_SplitEdgePairAtCrossings(_chart_* chart, std::int32_t* added2, std::int32_t* added1, std::int32_t e1,
                                         std::int32_t e2, std::int32_t* out1, std::int32_t* out2,
                                         chart::model::NodesByPosition* nodes) {
  std::int32_t n1 = 0, n2 = 0, splits = 0;
  if (chart && out1 && out2 && e1 != e2) {
    // Each counted split adds a part to each list; the room the callers give
    // (vertex count of e1 x of e2) bounds what is listed.
    const std::int64_t room =
        static_cast<std::int64_t>(vertexCountOf(&chart->topology, e1)) * vertexCountOf(&chart->topology, e2);
    const auto into = [room](std::int32_t* out, std::int32_t& n) {
      return [room, out, &n](std::int32_t part) {
        if (n >= room) return false;
        out[n++] = part;
        return true;
      };
    };
    splits = std::max(splitPairCore(chart, e1, e2, into(out1, n1), into(out2, n2), nodes, nullptr), 0);
  }
  if (added1) *added1 = n1;
  if (added2) *added2 = n2;
  return splits;
}

void ch_SplitEdgesAtCrossings(_chart_* chart, std::int32_t count1, const std::int32_t* list1, std::int32_t count2,
                              const std::int32_t* list2) {
  if (!chart || !list1 || !list2) return;
  ChTopology* topology = &chart->topology;
  EdgeList first(topology), second(topology);
  if (!copyInto(first, count1, list1) || !copyInto(second, count2, list2)) return;
  SplitRun run(topology, nullptr);
  // Every split point lies on an edge of the first list or on a part of
  // one, within that edge's box: a few edges (a chart's cut lines) file only
  // the nodes near them, where filing every node of the chart for them made
  // each cut of a chart as dear as a pass over all its nodes.
  if (count1 > kFewEdgesToFileNear) {
    splitAcross(chart, first, &second, run);
    return;
  }
  std::vector<ChExtent> region;
  for (std::int32_t i = 0; i < count1; ++i) {
    if (!isLiveElement(topology, kChKindEdge, list1[i])) continue;
    const ChExtent box = topology->tables->edges.records[list1[i]].box;
    const auto less = [](std::int32_t v) { return v < INT32_MIN + kRoundingMargin ? INT32_MIN : v - kRoundingMargin; };
    const auto more = [](std::int32_t v) { return v > INT32_MAX - kRoundingMargin ? INT32_MAX : v + kRoundingMargin; };
    region.push_back({less(box.xmin), less(box.ymin), more(box.xmax), more(box.ymax)});
  }
  chart::model::NodesByPosition nodes(topology, std::move(region));
  splitAcross(chart, first, &second, run, &nodes);
}

namespace {
thread_local std::uint64_t t_edgeSetPairsMet = 0;
constexpr std::int64_t kPairsTestedOneByOne = 4096;
}  // namespace

std::uint64_t chart::algorithms::edgeSetPairsMet() { return t_edgeSetPairsMet; }

int ch_SplitEdgeSetsAtCrossings(_chart_* chart, std::int32_t count1, const std::int32_t* list1, std::int32_t count2,
                                const std::int32_t* list2) {
  if (!chart) return 0;
  ChTopology* topology = &chart->topology;
  EdgeList side1(topology), side2(topology);
  if ((count1 > 0 && !copyInto(side1, count1, list1)) || (count2 > 0 && !copyInto(side2, count2, list2)))
    return CH_NO_MEMORY;
  for (;;) {
    sortUnique(side1);
    sortUnique(side2);
    // A pair of edges that are in both sets is looked at once, as (a, b) with b below a.
    auto takesPair = [&](std::int32_t a, std::int32_t b) {
      if (a == b || !edgeBoxesOverlap(topology, a, b)) return false;
      const bool shared = contains(side1, a) && contains(side2, a) && contains(side1, b) && contains(side2, b);
      return !shared || b < a;
    };
    // Only pairs whose boxes overlap can cross: the second set's boxes are
    // placed in a grid, and each edge of the first meets those near it. Both
    // lists are sorted and made unique below, so the order pairs are found in
    // does not matter; a cut's noted edges against its area's ring, each as
    // long as the crossings, made every pair's test grow with their product.
    // A box turned inside out overlaps others by the test but lies in no
    // cell: an edge with one meets every edge of the other set.
    const ChEdgeRecord* const records = topology->tables->edges.records;
    const auto inverted = [&](std::int32_t edge) {
      const ChExtent& box = records[edge].box;
      return box.xmin > box.xmax || box.ymin > box.ymax;
    };
    // A few pairs are tested one by one: the grid would cost more than they.
    std::vector<chart::geometry::BoxGrid::Entry> boxes;
    bool everyPair = std::int64_t{side1.size()} * side2.size() <= kPairsTestedOneByOne;
    for (std::int32_t j = 0; j < side2.size() && !everyPair; ++j) {
      if (!isLiveElement(topology, kChKindEdge, side2[j])) continue;
      everyPair = inverted(side2[j]);
      boxes.push_back({j, records[side2[j]].box});
    }
    const chart::geometry::BoxGrid grid(everyPair ? std::vector<chart::geometry::BoxGrid::Entry>{} : std::move(boxes));
    std::vector<std::int32_t> metBy(static_cast<std::size_t>(side2.size()), -1);
    EdgeList crossing1(topology), crossing2(topology);
    for (std::int32_t i = 0; i < side1.size(); ++i) {
      if (!isLiveElement(topology, kChKindEdge, side1[i])) continue;
      const auto meet = [&](std::int32_t j) {
        if (std::exchange(metBy[static_cast<std::size_t>(j)], i) == i) return;
        ++t_edgeSetPairsMet;
        if (!takesPair(side1[i], side2[j]) || !edgesCross(topology, side1[i], side2[j])) return;
        crossing1.push(side1[i]);
        crossing2.push(side2[j]);
      };
      if (everyPair || inverted(side1[i])) {
        for (std::int32_t j = 0; j < side2.size(); ++j) meet(j);
      } else {
        grid.forEachNear(records[side1[i]].box, meet);
      }
    }
    if (!crossing1.ok() || !crossing2.ok()) return CH_NO_MEMORY;
    if (crossing1.size() == 0) return CH_OK;
    sortUnique(crossing1);
    sortUnique(crossing2);
    EdgeList parts1(topology), parts2(topology);
    SplitRun run(topology, nullptr);
    for (std::int32_t i = 0; i < crossing1.size(); ++i) {
      for (std::int32_t j = 0; j < crossing2.size(); ++j) {
        if (!takesPair(crossing1[i], crossing2[j])) continue;
        if (splitPair(chart, crossing1[i], crossing2[j], parts1, parts2, nullptr, run) < 0) return CH_NO_MEMORY;
      }
    }
    if (parts1.size() == 0 && parts2.size() == 0) return CH_OK;
    side1.clear();
    side2.clear();
    copyInto(side1, parts1.size(), parts1.data());
    copyInto(side1, crossing1.size(), crossing1.data());
    copyInto(side2, parts2.size(), parts2.data());
    if (!copyInto(side2, crossing2.size(), crossing2.data()) || !side1.ok()) return CH_NO_MEMORY;
  }
}

namespace {

// The edges of the list against each other: CH_OK, or CH_NO_MEMORY when
// memory or the run ended it (the run tells which). The parts the splits
// make are appended to made when given: every edge a split makes joins the
// list behind its entries, and nothing else makes or deletes edges here.
int splitListAtCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list, SplitRun& run,
                         std::vector<std::int32_t>* made = nullptr, chart::model::NodesByPosition* nodes = nullptr) {
  EdgeList edges(&chart->topology);
  if (count > 0 && !copyInto(edges, count, list)) return CH_NO_MEMORY;
  sortUnique(edges);
  const std::int32_t listed = edges.size();
  if (!splitAcross(chart, edges, nullptr, run, nodes)) return CH_NO_MEMORY;
  if (made) made->insert(made->end(), edges.data() + listed, edges.data() + edges.size());
  return CH_OK;
}

// The list split within itself, then again with every edge made meanwhile
// until the number of live edges stays. The edges made are those the splits
// handed back, not found by comparing every live edge of the chart before
// and after: the split is made for every area put together again, and a
// walk of the whole table each time made repairing a chart's areas grow
// with the square of its size.
int splitEdgesWithNew(_chart_* chart, std::int32_t count, const std::int32_t* list, SplitRun& run,
                      chart::model::NodesByPosition* nodes = nullptr) {
  if (!chart || !chart->topology.tables) return 0;
  ChTopology* topology = &chart->topology;
  std::vector<std::int32_t> made;
  std::int32_t lastLive = topology->tables->edges.live;
  if (splitListAtCrossings(chart, count, list, run, &made, nodes) != CH_OK) return CH_NO_MEMORY;
  while (topology->tables->edges.live != lastLive) {
    lastLive = topology->tables->edges.live;
    EdgeList again(topology);
    copyInto(again, count, list);
    for (const std::int32_t edge : made)
      if (isLiveElement(topology, kChKindEdge, edge)) again.push(edge);
    if (!again.ok() || splitListAtCrossings(chart, again.size(), again.data(), run, &made, nodes) != CH_OK)
      return CH_NO_MEMORY;
  }
  return CH_OK;
}

// Splits each listed edge where it first crosses or touches itself, then its
// parts again, until none does. The crossing finder gives each crossing a
// place that a split settles (a point, or the vertex within the coordinate
// resolution of it), so the parts stop crossing themselves.
std::int32_t splitSelfCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list, SplitRun& run,
                                chart::model::NodesByPosition* nodes = nullptr) {
  if (!chart || !list || count <= 0) return 0;
  ChTopology* topology = &chart->topology;
  EdgeList current(topology);
  if (!copyInto(current, count, list)) {
    run.outOfMemory();
    return 0;
  }
  std::int32_t total = 0;
  while (current.size() > 0) {
    EdgeList next(topology);
    run.begin("Self-crossings of", current.size());
    for (std::int32_t i = 0; i < current.size(); ++i) {
      if (!run.step()) return total;
      const std::int32_t edge = current[i];
      std::int32_t pos = -1;
      _xy_ pt{};
      if (!isLiveElement(topology, kChKindEdge, edge)) continue;
      run.searchedSelf();
      if (!ch_FindEdgeSelfCrossing(topology, edge, &pos, &pt, run.placement())) continue;
      const bool atPoint = !ch_IsNullPoint(pt);
      if (!atPoint && (pos <= 0 || pos >= vertexCountOf(topology, edge) - 1)) continue;
      if (!run.roomForSplit()) return total;
      const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, edge, pos, atPoint ? &pt : nullptr, nodes);
      if (part == 0) continue;
      run.split();
      ++total;
      next.push(edge);
      next.push(part);
    }
    if (!next.ok()) {
      run.outOfMemory();
      return total;
    }
    current.swap(next);
  }
  return total;
}

// The live edges that have nodes, last first.
bool listConnectedEdges(ChTopology* topology, EdgeList& edges) {
  edges.clear();
  for (const ChEdgeRecord* r = ch_LastConnectedEdge(topology); r; r = ch_PrevConnectedEdge(r, topology))
    edges.push(static_cast<std::int32_t>(r - topology->tables->edges.records));
  return edges.ok();
}

std::int64_t vertexTotal(const ChTopology* topology, const EdgeList& edges) {
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < edges.size(); ++i) total += vertexCountOf(topology, edges[i]);
  return total;
}

}  // namespace

int ch_SplitEdgeListAtCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list) {
  if (!chart) return 0;
  SplitRun run(&chart->topology, nullptr);
  return splitListAtCrossings(chart, count, list, run);
}

int ch_SplitEdgesWithNew(_chart_* chart, std::int32_t count, const std::int32_t* list,
                         chart::model::NodesByPosition* nodes) {
  if (!chart) return 0;
  SplitRun run(&chart->topology, nullptr);
  return splitEdgesWithNew(chart, count, list, run, nodes);
}

std::int32_t ch_SplitSelfCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list,
                                   chart::model::NodesByPosition* nodes) {
  if (!chart) return 0;
  SplitRun run(&chart->topology, nullptr);
  return splitSelfCrossings(chart, count, list, run, nodes);
}

int ch_FullSplitCounted(_chart_* chart, ChSplitWork* work) {
  if (!chart || !chart->topology.tables) return kChSplitDone;
  ChTopology* topology = &chart->topology;
  // Every split rewrites its edge through the user lists; a chart whose
  // lists were let go (after an export) has them built once here.
  if (ch_EnsureIndexes(chart) != CH_OK) return kChSplitNoMemory;
  EdgeList edges(topology);
  if (!listConnectedEdges(topology, edges)) return kChSplitNoMemory;
  SplitRun run(topology, work);
  run.watchWholeChart(vertexTotal(topology, edges));
  // A crossing split moves the ends of the parts onto whole points, which
  // may make a part cross itself: the self-crossings are searched again
  // after it, and the crossings again after any split there.
  for (int round = 0; run.going(); ++round) {
    const std::int32_t selfSplits = splitSelfCrossings(chart, edges.size(), edges.data(), run);
    if (!run.going() || (round > 0 && selfSplits == 0)) break;
    if (selfSplits > 0 && !listConnectedEdges(topology, edges)) return kChSplitNoMemory;
    splitEdgesWithNew(chart, edges.size(), edges.data(), run);
    if (!run.going() || !listConnectedEdges(topology, edges)) break;
  }
  return edges.ok() ? run.outcome() : kChSplitNoMemory;
}

int ch_FullSplit(_chart_* chart) { return ch_FullSplitCounted(chart, nullptr); }

const char* ch_SplitOutcomeText(int outcome) {
  switch (outcome) {
    case kChSplitDone: return "";
    case kChSplitStopped: return "The split was stopped.";
    case kChSplitLimit:
      return "The split cannot finish: the chart would pass its limit of 16.777.215 edges or nodes, or its crossings "
             "do not settle.";
    default: return "The split cannot finish: not enough memory.";
  }
}

namespace {

// The edge indices of an area's rings, cleaned of repeated vertices.
bool areaEdgeIndices(_chart_* chart, std::int32_t area, EdgeList& out) {
  std::int32_t count = 0;
  ChElementRef* refs = ch_GetEdgeRefs(&chart->topology, area, -1, nullptr, &count);
  for (std::int32_t i = 0; i < count; ++i) {
    out.push(chRefIndex(refs[i]));
    ch_CleanEdgePoints(&chart->topology, chRefIndex(refs[i]), 0);
  }
  if (refs) Tool_HeapFree(Tool_ProcessHeap(), refs);
  return out.ok();
}

}  // namespace

int ch_SplitAreaEdges(_chart_* chart, std::int32_t area1, std::int32_t area2) {
  if (!chart) return 0;
  EdgeList first(&chart->topology), second(&chart->topology);
  if (!areaEdgeIndices(chart, area1, first) || !areaEdgeIndices(chart, area2, second)) return CH_NO_MEMORY;
  return ch_SplitEdgeSetsAtCrossings(chart, first.size(), first.data(), second.size(), second.data());
}

std::int32_t ch_SplitLongEdges(_chart_* chart, std::int32_t n) {
  // Below 2 an edge to split may have no inner vertex, and splitting would never end.
  if (!chart || !chart->topology.tables || n < 2) return -1;
  ChTopology* topology = &chart->topology;
  std::int32_t splits = 0;
  for (;;) {
    EdgeList longEdges(topology);
    for (std::int32_t e = topology->tables->edges.count - 1; e >= 1; --e) {
      const ChEdgeRecord& record = topology->tables->edges.records[e];
      if ((record.flags & kChElemLive) && !(record.flags & kChEdge3D) && record.vertexCount > n) longEdges.push(e);
    }
    if (!longEdges.ok()) return -1;
    if (longEdges.size() == 0) return splits;
    std::sort(longEdges.data(), longEdges.data() + longEdges.size());
    std::int32_t passSplits = 0;
    for (std::int32_t i = 0; i < longEdges.size(); ++i) {
      const std::int32_t middle = vertexCountOf(topology, longEdges[i]) / 2;
      if (ch_SplitEdgeAt(chart, nullptr, longEdges[i], middle, nullptr) != 0) ++passSplits;
    }
    splits += passSplits;
    // An edge that cannot be split ends the work rather than repeating it forever.
    if (passSplits == 0) return splits;
  }
}
