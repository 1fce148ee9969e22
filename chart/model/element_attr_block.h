#pragma once
// The stored identifier and attribute block of nodes and edges (chunk "MS57"
// of the chart files). It belongs to the topology block it was written with:
// it carries no indices, only one entry per live node and live edge in slot
// order.
//
// Layout, little-endian:
//   0   u32  version 1
//   4   u32  live nodes
//   8   u32  live edges
//   12  u32  identifier form: 1 long (10 bytes), 0 short (7 bytes)
//   16  48 zero bytes
//   64  section 1, per live node: identifier; element byte (the record's flag
//       byte, plus 1 attribute 401, 2 attribute 400, 4 attribute 402 in their
//       compact lengths 8, 1, 1, and 0x10 other attributes); the 8 data bytes
//       of 401, the byte of 400, the byte of 402 as announced.
//       section 2: the same per live edge.
//       section 3, per node with 0x10: u16 count and u32 total bytes of its
//       other attributes, then those entries {u16 code, u16 length, data}.
//       section 4: the same per edge with 0x10.
// The long form is used when every live node and edge has a non-zero
// identifier byte 6. An attribute 400, 401 or 402 of another length is
// stored with the other attributes, so it comes back as it was.

#include <cstddef>
#include <cstdint>

#include "chart/model/topology.h"
#include "chart/model/topology_form.h"

// Streams the block: the header as one 64-byte piece, then the fields. 3
// without identifier/attribute tables; a writer's non-zero result is returned.
int ch_WriteElementAttrs(ChTopology* topology, ChBlockWriter writer, void* context);

// The block on the process heap (measured, then written); the caller frees it
// with Tool_HeapFree(Tool_ProcessHeap(), block). Null on failure.
std::uint8_t* ch_SaveElementAttrs(ChTopology* topology, std::size_t* length);

// Reads a stored block into the tables ch_LoadElementAttrs has just made.
// 3, with nothing changed, when the version is not 1, the live counts differ
// from the topology's, or the block is damaged (lengths, counts or entries
// that do not fit it). Compact attributes are set through ch_SetElementAttr
// (each a logged attribute change). 1 when memory fails part way.
int ch_ReadElementAttrs(const std::uint8_t* block, std::size_t blockLength, ChTopology* topology);

// ch_ReadElementAttrs of the block ch_WriteElementAttrs writes of source (same
// live slots as the topology), taken from source's tables: identifiers (the
// short form's seven bytes unless every live element's byte 6 is set), flag
// bytes, the other attributes as one list and the compact ones set through
// ch_SetElementAttr, in the reader's order. The topology's identifier tables
// are fresh ones, all zero (ch_CopyElementAttrs makes them): what is zero in
// source is not written. 3, with nothing changed, where the reader would find
// that block damaged (other attributes out of code order). The nodes and
// edges leftOut names are left unwritten (see left_out.h).
namespace chart::model {
struct LeftOut;
}
int ch_ReadElementAttrsOf(const ChTopology* source, ChTopology* topology,
                          const chart::model::LeftOut* leftOut = nullptr);
