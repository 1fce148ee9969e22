#pragma once
// Attributes of nodes and edges, kept in their identifier/attribute records
// (presence flag 2) independently of the features that use the elements.
// Kinds: the low four bits select 1 node or 2 edge (2, 18 and 34 all address
// the edge table).

#include <cstddef>
#include <cstdint>

#include "chart/model/topology.h"

// Compact attributes: codes the stored block writes in a short form.
inline constexpr std::uint16_t kChCompactAttr400 = 400;  // 1 data byte
inline constexpr std::uint16_t kChCompactAttr401 = 401;  // 8 data bytes
inline constexpr std::uint16_t kChCompactAttr402 = 402;  // 1 data byte

// Sets (data given) or removes (data null) the attribute code of an element.
// 3 without tables, 6 for another kind, 5 for a bad index or dead element,
// 1 when memory fails or the data exceed 65535 bytes (the list is then kept as
// it was). An entry of another length is replaced by a removal and an
// addition, each a complete change. Every change tells the change recorder
// (while tracked), raises the modification counter, logs (kind, index) and
// sends event (kind, index, 0). Removing an absent code returns 0 at once.
int ch_SetElementAttr(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code,
                      const void* data, std::size_t length);

// ch_SetElementAttr with the compact length of code (1 for 400 and 402, 8 for
// 401); 3 for any other code.
int ch_SetCompactAttr(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code,
                      const void* data);

// Copies the attribute's data to out (room for ch_GetElementAttrLength bytes).
// 3 no tables, 6 other kind, 5 bad index, 12 absent.
int ch_GetElementAttr(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code,
                      void* out);
// The attribute's data length; 0 when absent, no tables, other kind or bad index.
int ch_GetElementAttrLength(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code);
// The element's attribute count; 0 when no tables, other kind or bad index.
int ch_GetElementAttrCount(const ChTopology* topology, std::uint32_t kind, std::int32_t index);

// Iterates the entries: a null cursor starts at the first. Writes the entry's
// code and length and copies its data to those outputs that are given, and
// returns the cursor of the following entry; null when there are no more
// entries (or the cursor is not one of this element's).
const std::uint8_t* ch_NextElementAttr(const ChTopology* topology, std::uint32_t kind, std::int32_t index,
                                       const std::uint8_t* cursor, std::uint32_t* code, std::uint32_t* length,
                                       void* data);

// The packed entry {u16 code, u16 length, data} of code in a record, or null.
const std::uint8_t* ch_FindAttrEntry(std::uint16_t code, const ChIdAttrRecord* record);

// 0 when both records carry the same attributes (same kind, count and total
// size, entries equal whatever their order), 1 when they differ.
int ch_CompareElementAttrs(std::uint32_t kindA, const ChIdAttrRecord* recordA, std::uint32_t kindB,
                           const ChIdAttrRecord* recordB);

namespace chart::model {

// The change recorder of attribute changes while a chart is tracked. variant
// is 1 for a node (kind exactly 1), 2 for an edge, 34 for a 3D edge; data null
// means the attribute was removed. Its result is returned by the attribute
// operation (the change itself stays).
using AttrChangeRecorder = int (*)(ChTopology* topology, std::uint32_t variant, std::int32_t index,
                                   std::uint16_t code, const void* data, std::size_t length);
// Installs the recorder (null: none); returns the previous one.
AttrChangeRecorder setAttrChangeRecorder(AttrChangeRecorder recorder);

// The identifier/attribute record of a node or edge, or null when the tables,
// kind or index do not allow it.
ChIdAttrRecord* idAttrRecord(const ChTopology* topology, std::uint32_t kind, std::int32_t index);

}  // namespace chart::model
