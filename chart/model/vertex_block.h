#pragma once
// A full vertex list of an edge in a scratch block, and the part of it an
// edge operation takes as inner points.

#include <cstdint>

#include "chart/model/topology.h"

namespace chart::model::detail {

// The vertices an edit passes as inner points: all but the vertex at each
// end that has a node (a free end is an ordinary vertex).
struct InnerVertices {
  const _xy_* points;
  std::int32_t count;
};

inline InnerVertices innerVertices(std::int32_t beginNode, std::int32_t endNode, const _xy_* points, std::int32_t n) {
  const std::int32_t first = beginNode != 0 ? 1 : 0;
  const std::int32_t count = n - first - (endNode != 0 ? 1 : 0);
  return {points + first, count > 0 ? count : 0};
}

// Room for n points and, for a 3D edge, n z values, from the scratch cache.
class VertexBlock {
 public:
  VertexBlock(ChTopology* topology, std::int32_t n, bool withDepths);
  ~VertexBlock();
  VertexBlock(const VertexBlock&) = delete;
  VertexBlock& operator=(const VertexBlock&) = delete;

  bool ok() const { return m_block != nullptr; }
  _xy_* points() const { return static_cast<_xy_*>(m_block); }
  // Null without depths.
  std::int32_t* depths() const {
    return m_withDepths ? reinterpret_cast<std::int32_t*>(points() + m_count) : nullptr;
  }

 private:
  ChTopology* m_topology;
  void* m_block = nullptr;
  std::int32_t m_count;
  bool m_withDepths;
};

}  // namespace chart::model::detail
