#pragma once
// What the readers of the three stored chart form versions share: making the
// tables for the counts of a header, the vertex arrays of edges being read,
// the final checks, and the bit layouts of versions 1 and 2.

#include <cstdint>

#include "chart/model/detail/byte_io.h"
#include "chart/model/topology.h"

namespace chart::model::detail {

// Element counts of a stored header, slot 0 included: nodes, edges, lines, areas.
struct FormCounts {
  std::uint32_t live[4];
  std::int32_t count[4];
};

// The most slots a stored table may have: an element reference carries 24
// bits of index.
inline constexpr std::uint32_t kMaxFormSlots = static_cast<std::uint32_t>(kChMaxElementIndex) + 1;

// Session-only topology flags the stored form leaves out: append only,
// update recording, ring convention.
inline constexpr std::uint32_t kUnstoredTopologyFlags =
    kChTopoAppendOnly | kChTopoRecordUpdates | kChTopoRingConvention;

// Fresh, zero-filled tables for the counts (capacities rounded up to whole
// steps, presence 0, the given form version), replacing any tables the
// topology has. CH_OK, or CH_NO_MEMORY with the topology left without tables.
int makeFormTables(ChTopology* topology, const FormCounts& counts, std::uint16_t formVersion);

// The vertex array of an edge being read: n vertices, 12 bytes each for a 3D
// edge; false when memory fails.
bool allocVertices(ChTopology* topology, ChEdgeRecord& edge, std::int32_t n);

// A reference array of n entries for a line or area being read; null when memory fails.
ChElementRef* allocRefs(ChTopology* topology, std::int32_t n);

// True when the live counts of the header agree with the live records.
bool liveCountsAgree(const ChElementTables& tables);

// CH_OK when the stored form can carry every live edge, else CH_UNSTORABLE:
// the writer then writes nothing, and a direct copy fails alike.
int checkStorable(const ChElementTables& tables);

// The end of every read: a failed read (status not CH_OK) releases the
// tables it made. Returns status.
int finishRead(ChTopology* topology, int status);

// Flags and usage bits of the version 1 and 2 layouts in today's bits.
std::uint16_t lineFlagsFromOld(std::uint16_t old);
std::uint8_t areaFlagsFromOld(std::uint8_t old);
std::uint32_t lineUsageFromOld(std::uint8_t old);
std::uint32_t areaUsageFromOld(std::uint8_t old);

}  // namespace chart::model::detail
