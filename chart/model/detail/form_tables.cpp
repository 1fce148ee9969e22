/*
 * Builds the element tables that a stored form is read into, and checks them at both ends. A read
 * makes tables from the header's counts, fills vertex and reference arrays taken from the
 * topology's element heap, compares live counts and ends in one place that frees the tables on
 * failure. The storability check works on finished tables, and the last functions translate old
 * flag and usage bits.
 */
#include "chart/model/detail/form_tables.h"

#include <initializer_list>
#include <utility>

#include "chart/model/detail/chart_form_codec.h"
#include "chart/model/element_tables.h"

namespace chart::model::detail {

namespace {

// Maps old bits to new ones; bits not listed are dropped.
std::uint32_t remap(std::uint32_t old, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> table) {
  std::uint32_t result = 0;
  for (const auto& [from, to] : table) {
    // Each pair is tested on its own, so the results of several old bits are combined.
    if (old & from) result |= to;
  }
  return result;
}

// A 2D edge keeps only its inner points: its end vertices are rebuilt from
// its two nodes, so it needs both.
bool edgeStorable(const ChEdgeRecord& edge, std::int32_t nodeCount) {
  // Zero vertices without an array pass this test, but the 2D rule below still asks for at least
  // two.
  if (edge.vertexCount < 0 || (edge.vertexCount > 0 && !edge.vertices)) return false;
  // Node 0 stands for no node, which only a 3D edge may have. The upper bound is exclusive because
  // the count includes slot 0.
  const auto validEnd = [&](std::int32_t node, bool required) {
    return node >= (required ? 1 : 0) && node < nodeCount;
  };
  if (edge.flags & kChEdge3D) {
    const std::int32_t* depths = edge.vertexCount > 0 ? chEdgeDepths(edge) : nullptr;
    for (std::int32_t i = 0; i < edge.vertexCount; ++i) {
      if (!depthStorable(depths[i])) return false;
    }
    // An unconnected 3D edge passes whatever its node fields hold, as they are not looked at.
    return !(edge.flags & kChEdgeConnected) || (validEnd(edge.beginNode, false) && validEnd(edge.endNode, false));
  }
  return (edge.flags & kChEdgeConnected) && validEnd(edge.beginNode, true) && validEnd(edge.endNode, true) &&
         edge.vertexCount >= 2;
}

}  // namespace

int checkStorable(const ChElementTables& t) {
  for (std::int32_t i = 1; i < t.edges.count; ++i) {
    const ChEdgeRecord& edge = t.edges.records[i];
    // Slots that are not live are skipped, so leftovers in them cannot block a write.
    if ((edge.flags & kChElemLive) && !edgeStorable(edge, t.nodes.count)) return CH_UNSTORABLE;
  }
  return CH_OK;
}

int makeFormTables(ChTopology* topology, const FormCounts& counts, std::uint16_t formVersion) {
  // The old tables go before the new ones are made, so a failed allocation does not bring them
  // back.
  if (topology->tables) ch_FreeElementTables(topology);
  ChElementTables* t = ch_CreateElementTables(topology, 0, counts.count[0], counts.count[1], counts.count[2],
                                              counts.count[3]);
  if (!t) return CH_NO_MEMORY;
  t->nodes.live = static_cast<std::int32_t>(counts.live[0]);
  t->nodes.count = counts.count[0];
  t->edges.live = static_cast<std::int32_t>(counts.live[1]);
  t->edges.count = counts.count[1];
  t->lines.live = static_cast<std::int32_t>(counts.live[2]);
  t->lines.count = counts.count[2];
  t->areas.live = static_cast<std::int32_t>(counts.live[3]);
  t->areas.count = counts.count[3];
  t->formVersion = formVersion;
  topology->tables = t;
  return CH_OK;
}

bool allocVertices(ChTopology* topology, ChEdgeRecord& edge, std::int32_t n) {
  if (n <= 0) return true;
  // Five vertices take 60 bytes in 3D and 40 in 2D. The edge's 3D flag must therefore be set
  // before this call.
  const std::size_t bytes = static_cast<std::size_t>(n) * ((edge.flags & kChEdge3D) ? 12 : 8);
  edge.vertices = static_cast<_xy_*>(Tool_HeapCalloc(topology->elementHeap, 1, bytes));
  if (!edge.vertices) return false;
  // Set only once the array exists, so a failed allocation leaves no count without vertices behind
  // it.
  edge.vertexCount = n;
  return true;
}

ChElementRef* allocRefs(ChTopology* topology, std::int32_t n) {
  // Zero-filled, so entries not yet read are zero if the read stops partway.
  return static_cast<ChElementRef*>(
      Tool_HeapCalloc(topology->elementHeap, static_cast<std::size_t>(n), sizeof(ChElementRef)));
}

bool liveCountsAgree(const ChElementTables& t) {
  // Tallies start at slot 1, matching the element loops of the readers. A single table that
  // disagrees is enough to reject the whole form.
  std::int32_t live[4] = {};
  for (std::int32_t i = 1; i < t.nodes.count; ++i) live[0] += (t.nodes.records[i].flags & kChNodeLive) ? 1 : 0;
  for (std::int32_t i = 1; i < t.edges.count; ++i) live[1] += (t.edges.records[i].flags & kChElemLive) ? 1 : 0;
  for (std::int32_t i = 1; i < t.lines.count; ++i) live[2] += (t.lines.records[i].flags & kChElemLive) ? 1 : 0;
  for (std::int32_t i = 1; i < t.areas.count; ++i) live[3] += (t.areas.records[i].flags & kChElemLive) ? 1 : 0;
  return live[0] == t.nodes.live && live[1] == t.edges.live && live[2] == t.lines.live && live[3] == t.areas.live;
}

int finishRead(ChTopology* topology, int status) {
  if (status != CH_OK && topology->tables) ch_FreeElementTables(topology);
  return status;
}

std::uint16_t lineFlagsFromOld(std::uint16_t old) {
  // For example, old 0x21 becomes kChElemLive together with kChElemClosedRing, while an old 0x02
  // vanishes.
  return static_cast<std::uint16_t>(remap(old, {{0x01, kChElemLive},
                                                {0x10, kChElemChecked},
                                                {0x20, kChElemClosedRing},
                                                {0x40, kChElemOrientation},
                                                {0x80, kChElemSelfCrossing},
                                                {0x100, kChElemOverlapping}}));
}

std::uint8_t areaFlagsFromOld(std::uint8_t old) {
  return static_cast<std::uint8_t>(remap(old, {{0x01, kChElemLive}, {0x10, kChElemChecked}}));
}

std::uint32_t lineUsageFromOld(std::uint8_t old) { return remap(old, {{0x01, kChRefReversed}, {0x02, 0x40}}); }

std::uint32_t areaUsageFromOld(std::uint8_t old) {
  // Bits 0x01, 0x04 and 0x08 keep their places and the other two move: old 0x13 gives 0x01, 0x20
  // and 0x80, together 0xA1.
  return remap(old, {{0x01, 0x01}, {0x02, 0x20}, {0x04, 0x04}, {0x08, 0x08}, {0x10, 0x80}});
}

}  // namespace chart::model::detail
