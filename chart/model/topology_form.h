#pragma once
// The stored chart form of a topology: the compact byte block chart files
// keep (chunk "Metr") and chart duplication copies through. Version 3 is
// written; versions 3, 2 and 1 are read. The identifier and attribute block
// that goes with it is in element_attr_block.h.
//
// Version 3, little-endian:
//   0   u16  version 3          36  i32  edition (-1 stored as 0)
//   2   u16  0                  40  u32  topology flags without bits 1, 2, 4
//   4   u32  live nodes         44  i32  xmin, 48 ymin, 52 xmax, 56 ymax
//   8   u32  node count - 1     60  u32  0
//   12, 16   edges (live, count - 1); 20, 24 lines; 28, 32 areas
//   64  body: node flags (one byte per slot); node 1 as i32 x, y and a point
//       stream of nodes 2 and up; per edge slot u16 flags and, when live, the
//       vertex count, the end nodes of a connected edge, and the points (a 3D
//       edge all of them with depth records, a 2D edge its inner points, its
//       ends coming from its nodes); per line slot u16 flags and, when live,
//       the references {u8 low byte, count index}; per area slot u8 flags and
//       the ring references alike. Counts and indices are variable-length.

#include <cstddef>
#include <cstdint>

#include "chart/model/topology.h"

namespace chart::model {
struct LeftOut;
}

// Receives the stored form piece by piece; any non-zero result stops the
// write and is returned by it.
using ChBlockWriter = int (*)(void* context, const std::uint8_t* bytes, std::size_t length);

// Streams the version 3 form: the 64-byte header as one piece, then single
// fields and whole point streams. Checks first that every element can be
// stored and writes nothing otherwise: 13 (CH_UNSTORABLE) for a 2D edge
// without the connected flag, with a free end or fewer than two vertices, an
// end node outside the node table, or a depth whose hundreds lie outside
// -32768..32766. 3 without tables; 1 when the scratch buffer cannot be had.
int ch_WriteTopology(ChTopology* topology, ChBlockWriter writer, void* context);

// The version 3 form as one block on the process heap (measured, then
// written); the caller frees it with Tool_HeapFree(Tool_ProcessHeap(), block).
// Null when the write fails or memory runs out.
std::uint8_t* ch_SaveTopology(ChTopology* topology, std::size_t* length);

// Makes a topology from a stored block: zero-fills the context, creates its
// heaps, reads the block (any version) and then hands the identifier and
// attribute block (may be null) to ch_LoadElementAttrs, whose result is
// returned. 3 for a block of unknown version or a damaged block, 1 when memory
// fails; after a failed read the topology is released again (zero-filled).
int ch_LoadTopology(ChTopology* topology, const std::uint8_t* block, std::size_t blockLength,
                    const std::uint8_t* attrBlock, std::size_t attrBlockLength);

// The topology ch_LoadTopology makes of source's stored blocks (ch_SaveTopology's
// and, with identifier tables, ch_SaveElementAttrs's), copied straight from
// its tables: the same slots, points and references, edge and line boxes and
// degenerate flags recomputed, session flags and side records left behind,
// no cross-references. Fails where saving or loading those blocks would, and
// leaves the topology as that load does (released, except when only the
// attribute block is refused).
// With leftOut, its edges are copied without their points (see left_out.h).
int ch_CopyTopology(ChTopology* topology, ChTopology* source, const chart::model::LeftOut* leftOut = nullptr);

// Read one version into the topology's element heap, replacing its tables;
// each hands any other version on to the next older reader, the version 1
// reader answers 3. Counts, lengths, group headers and indices are checked
// against the block: damage gives 3, memory failure 1, and either leaves the
// topology without tables. No cross-reference, identifier or side tables are made.
int ch_ReadTopologyV3(const std::uint8_t* block, std::size_t length, ChTopology* topology);
int ch_ReadTopologyV2(const std::uint8_t* block, std::size_t length, ChTopology* topology);
int ch_ReadTopologyV1(const std::uint8_t* block, std::size_t length, ChTopology* topology);
