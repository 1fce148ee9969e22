#include "chart/model/vertex_block.h"

#include "chart/model/scratch_cache.h"

namespace chart::model::detail {

VertexBlock::VertexBlock(ChTopology* topology, std::int32_t n, bool withDepths)
    : m_topology(topology), m_count(n > 0 ? n : 0), m_withDepths(withDepths) {
  const std::size_t perVertex = sizeof(_xy_) + (withDepths ? sizeof(std::int32_t) : 0);
  // A block of at least one vertex, so an empty list is not a failure.
  m_block = ch_TempAlloc(topology, perVertex * static_cast<std::size_t>(m_count > 0 ? m_count : 1));
}

VertexBlock::~VertexBlock() {
  if (m_block) ch_TempFree(m_topology, m_block);
}

}  // namespace chart::model::detail
