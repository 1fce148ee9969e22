#pragma once
// The triangulation work area every coded cell carries: pools of edge and
// triangle records grown in blocks of 1024 (each block linked to the one
// before it), their free lists, a 256 KiB scratch buffer, a point array and
// a record array, and the exact predicates a triangulation needs. Nothing in
// the workbench triangulates with it yet; it is kept as small as that
// allows (the scratch buffer is made on first use).

#include <cstdint>
#include <memory>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/geometry/exact_predicates.h"

namespace kwlib::workbench {

struct TriangleRecord;

struct TriangleEdge {
  TriangleEdge* nextFree = nullptr;
  std::uint32_t from = 0, to = 0;
  TriangleRecord* left = nullptr;
  TriangleRecord* right = nullptr;
};

struct TriangleRecord {
  TriangleRecord* nextFree = nullptr;
  std::uint32_t corners[3] = {};
  TriangleEdge* edges[3] = {};
  TriangleRecord* neighbours[3] = {};
};

inline constexpr std::uint32_t kTrianglePoolBlock = 1024;
inline constexpr std::uint32_t kTriangleScratchBytes = 256 * 1024;
inline constexpr std::uint32_t kTriangleArrayStep = 512;

// The point location code of p in the triangle a, b, c: 0x77 minus, for the
// lines b -> c (weight 1), c -> a (2) and a -> b (4), the weight times 0x11
// when p lies right of the line and times 0x10 when it lies on it; 0x77
// strictly inside.
int locatePointInTriangle(exact::Point a, exact::Point b, exact::Point c, exact::Point p);

class TriangulationArea {
 public:
  TriangulationArea();
  ~TriangulationArea();
  TriangulationArea(const TriangulationArea&) = delete;
  TriangulationArea& operator=(const TriangulationArea&) = delete;

  TriangleEdge* NewEdge();
  TriangleRecord* NewTriangle();
  // Gives the triangle's three edges back, clears its neighbours'
  // references to it and puts it on the free list.
  void DeleteTriangle(TriangleRecord* triangle);

  std::uint8_t* Scratch();
  cArray& Points() { return m_points; }
  cArray& Records() { return m_records; }
  std::size_t EdgeBlocks() const { return m_edgeBlocks.size(); }
  std::size_t TriangleBlocks() const { return m_triangleBlocks.size(); }

  // The predicates of the area.
  int (*const locate)(exact::Point, exact::Point, exact::Point, exact::Point) = &locatePointInTriangle;
  int (*const orientVectors)(exact::Point, exact::Point, exact::Point, exact::Point) = &exact::orientVectors;
  int (*const orientPoint)(exact::Point, exact::Point, exact::Point) = &exact::orientPoint;
  int (*const inCircle)(exact::Point, exact::Point, exact::Point, exact::Point) = &exact::inCircle;

 private:
  template <class Record>
  struct Block {
    std::unique_ptr<Record[]> records;
    std::uint32_t used = 0;
  };
  std::vector<Block<TriangleEdge>> m_edgeBlocks;
  std::vector<Block<TriangleRecord>> m_triangleBlocks;
  TriangleEdge* m_freeEdges = nullptr;
  TriangleRecord* m_freeTriangles = nullptr;
  std::unique_ptr<std::uint8_t[]> m_scratch;
  cArray m_points;
  cArray m_records;
};

}  // namespace kwlib::workbench
