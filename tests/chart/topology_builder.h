/*
 * Builds small topologies for tests by writing node, edge, line and area records straight into the
 * element tables. The constructor initialises an empty topology and the destructor frees it. Each
 * adding method takes a slot, fills its record, raises the table's live count and returns the
 * index. Later calls use that index as an end node or in a reference, so an element is added after
 * those it refers to. The builder's own code fills no cross-reference lists.
 */
#pragma once
// Test helper: a topology filled record by record, without the element
// editing operations, so the model and the geometry can be tested on their own.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"

namespace chart::test {

class TopologyBuilder {
 public:
  explicit TopologyBuilder(std::uint32_t presence = kChHasCrossRefs | kChHasIdAttrs, std::int32_t width = 0,
                           std::int32_t height = 0) {
    // EXPECT rather than ASSERT: the ASSERT macros return from the function and cannot be used in
    // a constructor. A failure is reported, but the test runs on.
    EXPECT_EQ(ch_InitEmptyTopology(&m_topology, width, height, 0, 0, 0, 0, presence), CH_OK);
  }
  ~TopologyBuilder() { ch_FreeTopology(&m_topology); }
  // The destructor frees what m_topology holds, so a copy would free it a second time.
  TopologyBuilder(const TopologyBuilder&) = delete;
  TopologyBuilder& operator=(const TopologyBuilder&) = delete;

  ChTopology* get() { return &m_topology; }
  ChElementTables& tables() { return *m_topology.tables; }

  std::int32_t node(std::int32_t x, std::int32_t y) {
    const std::int32_t index = take(kChKindNode);
    ChNodeRecord& record = tables().nodes.records[index];
    record = ChNodeRecord{kChNodeLive, x, y};
    ++tables().nodes.live;
    return index;
  }

  // An edge over the given vertices; begin and end name its nodes (0 = free end).
  std::int32_t edge(const std::vector<_xy_>& points, std::int32_t begin = 0, std::int32_t end = 0,
                    std::uint16_t extraFlags = kChEdgeConnected) {
    const std::int32_t index = take(kChKindEdge);
    ChEdgeRecord& record = tables().edges.records[index];
    record.flags = static_cast<std::uint16_t>(kChElemLive | extraFlags);
    record.beginNode = begin;
    record.endNode = end;
    record.vertexCount = static_cast<std::int32_t>(points.size());
    // Depths share one block with the vertices: three points with kChEdge3D add 3 * 4 = 12 bytes,
    // and without that flag nothing is added.
    const std::size_t depthBytes = (extraFlags & kChEdge3D) ? points.size() * sizeof(std::int32_t) : 0;
    record.vertices = static_cast<_xy_*>(Tool_HeapAlloc(m_topology.elementHeap, points.size() * sizeof(_xy_) + depthBytes));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!points.empty()) std::memcpy(record.vertices, points.data(), points.size() * sizeof(_xy_));
    if (depthBytes) std::memset(chEdgeDepths(record), 0, depthBytes);
    ++tables().edges.live;
    // Comes last, when the flags, count and vertices of the record are in place.
    ch_UpdateEdgeExtent(&m_topology, index);
    return index;
  }

  std::int32_t line(const std::vector<ChElementRef>& refs) {
    const std::int32_t index = take(kChKindLine);
    ChLineRecord& record = tables().lines.records[index];
    record.flags = kChElemLive;
    record.refCount = static_cast<std::int32_t>(refs.size());
    record.refs = copyRefs(refs);
    ++tables().lines.live;
    ch_UpdateLineExtent(&m_topology, index);
    return index;
  }

  std::int32_t area(const std::vector<ChElementRef>& refs) {
    const std::int32_t index = take(kChKindArea);
    ChAreaRecord& record = tables().areas.records[index];
    record.flags = kChElemLive;
    record.refCount = static_cast<std::int32_t>(refs.size());
    record.refs = copyRefs(refs);
    ++tables().areas.live;
    return index;
  }

  // Deletes a node the way deletion leaves a slot: zero-filled records.
  void killNode(std::int32_t index) {
    tables().nodes.records[index] = ChNodeRecord{};
    if (tables().nodes.idAttrs) tables().nodes.idAttrs[index] = ChIdAttrRecord{};
    --tables().nodes.live;
  }

 private:
  std::int32_t take(std::uint32_t kind) {
    std::int32_t index = 0;
    EXPECT_EQ(chart::model::takeCreationSlot(&m_topology, kind, &index), CH_OK);
    return index;
  }

  ChElementRef* copyRefs(const std::vector<ChElementRef>& refs) {
    // An empty list is stored as a null pointer beside a refCount of 0.
    if (refs.empty()) return nullptr;
    auto* copy = static_cast<ChElementRef*>(Tool_HeapAlloc(m_topology.elementHeap, refs.size() * sizeof(ChElementRef)));
    std::memcpy(copy, refs.data(), refs.size() * sizeof(ChElementRef));
    return copy;
  }

  ChTopology m_topology{};
};

}  // namespace chart::test
