#pragma once
// The simplified road network of a route cell: the roads of the cell's
// overview list taken apart into edges between junction nodes, loops,
// duplicates and short dead ends removed, edges merged through nodes where
// just two roads meet, thinned, and appended to the cell as extra lines and
// extra road objects (beyond the object and line counts of its parameters).

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kwlib/maptool/cell/bcm_cell.h"

namespace kwlib::maptool {

class RoadNetBuilder {
 public:
  struct Node {
    std::int32_t x = 0, y = 0;        // snapped
    double meanX = 0, meanY = 0;
    std::uint32_t merged = 0;
    std::uint32_t degree = 0;
    bool done = false;
  };
  struct Edge {
    std::uint32_t sourceLine = 0;
    std::uint32_t start = 0, end = 0;
    std::uint32_t road = 0;
    bool removed = false;
    std::vector<CellPoint> points;  // map coordinates
    CellBox box;
  };
  struct Road {
    std::uint32_t object = 0;
    std::uint8_t roadClass = 0;
    std::uint32_t nameLength = 0, nameOffset = 0;
    double sizeRatio = 0;
    std::vector<std::uint32_t> edges;
  };

  // The roads of the overview list: class code 1652 with a road class.
  bool Collect(CDataCellBcm& cell, std::uint32_t toleranceUnit, std::uint32_t snappingMask,
               const std::vector<std::uint32_t>& nameTable);
  bool DropLoops();
  bool DropDuplicates();
  bool DropDeadEnds(std::int32_t mapType);
  bool DropTinyEdges() { return true; }  // enabled by no command
  bool MergeThroughNodes();
  bool Rebuild();
  bool Write(const std::vector<std::uint32_t>& nameTable, const std::vector<std::uint8_t>& nameBytes);

  const std::vector<Edge>& edges() const { return m_edges; }
  const std::vector<Road>& roads() const { return m_roads; }
  std::uint32_t liveEdges() const;

 private:
  std::uint32_t nodeAt(CellPoint p);
  void recountDegrees();

  CDataCellBcm* m_cell = nullptr;
  std::uint32_t m_tolerance = 0;
  std::uint32_t m_mask = 0;
  std::vector<Node> m_nodes;
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> m_nodeIndex;
  std::vector<Edge> m_edges;
  std::vector<Road> m_roads;
};

// Road-class ranks when two roads merge (classes 0 to 20).
inline constexpr std::uint32_t kRoadClassRank[21] = {0,   270, 150, 100, 90,  80,  40,  40,  90,  290, 280,
                                                     170, 100, 40,  40,  10,  300, 260, 280, 300, 280};

}  // namespace kwlib::maptool
