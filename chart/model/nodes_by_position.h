#pragma once
// Live nodes filed by their position, for a run of many look-ups of "the
// node at this point" (each split of a crossing pass asks once), which a scan
// of every node would make quadratic in the chart's size.

#include <cstdint>
#include <utility>
#include <vector>

#include "chart/model/chart_types.h"
#include "chart/model/topology.h"

namespace chart::model {

// The answers are those of ch_FindUsedNodeAtStrict and ch_FindUsedNodeAt at
// the moment of asking: liveness and users are read from the tables then,
// only the nodes at each position are remembered. Nodes are filed at the
// first look-up, nodes appended to the table meanwhile at the next; a node
// made in a freed slot below the table's end, or moved, must be told with
// refile(). Positions must not change otherwise while the index is in use.
// The node records this thread has read to find a node at a position, by a
// scan of the table (ch_FindUsedNodeAt) or through an index (each node filed
// and each one met in its bucket): the work of placing split points, which a
// test can watch grow with the splits rather than with the chart.
std::uint64_t nodePositionReads();
namespace detail {
extern thread_local std::uint64_t t_nodePositionReads;
}

class NodesByPosition {
 public:
  explicit NodesByPosition(const ChTopology* topology) : m_topology(topology) {}
  // Only the nodes inside the boxes are filed, and a point outside them is
  // answered by a scan of every node: for a run whose look-ups all lie on a
  // few edges (a cut along a line), which would otherwise file every node of
  // the chart to look up a few.
  NodesByPosition(const ChTopology* topology, std::vector<ChExtent> region);

  // The first live node at the point that has element users, else 0.
  std::int32_t usedAt(_xy_ point);
  // That node, failing it the last live node there without users, else 0.
  std::int32_t anyAt(_xy_ point);
  // Files a node anew under its present position.
  void refile(std::int32_t node);

 private:
  struct Found {
    std::int32_t firstUsed = 0, lastLive = 0;
  };
  Found find(_xy_ point);
  Found scan(_xy_ point) const;
  bool inRegion(_xy_ point) const;
  void fileAppended();
  void file(std::int32_t node);
  void unfile(std::int32_t node);
  void rehash(std::size_t buckets);
  std::size_t bucketOf(_xy_ point) const;

  const ChTopology* m_topology;
  std::vector<std::int32_t> m_heads;     // the first node of each bucket, 0 for none
  std::vector<std::int32_t> m_next;      // by node: the next node of its bucket
  std::vector<std::int64_t> m_bucketOf;  // by node: its bucket, -1 while not filed
  std::int32_t m_filedUpTo = 1;          // nodes below this have been looked at
  std::size_t m_filed = 0;
  int m_shift = 64;
  std::vector<ChExtent> m_region;
  bool m_limited = false;
  // A coarse grid over the region's extent marking the cells its boxes meet:
  // filing the region reads every node of the chart, and most lie in no box
  // of a few long thin ones (a cut line and the chart's borders), which the
  // grid tells without testing each box.
  static constexpr int kRegionCells = 64;
  ChExtent m_regionExtent{0, 0, -1, -1};
  double m_cellsPerUnitX = 0, m_cellsPerUnitY = 0;
  std::vector<bool> m_regionCells;
  int cellColumn(std::int32_t x) const;
  int cellRow(std::int32_t y) const;
};

}  // namespace chart::model
