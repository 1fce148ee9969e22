#pragma once
// Identifiers of nodes and edges: storing, finding and generating them, and
// setting up the identifier/attribute tables of a loaded chart.

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "chart/model/topology.h"

// Record names (identifier byte 0).
inline constexpr std::uint8_t kChRecordIsolatedNode = 110;
inline constexpr std::uint8_t kChRecordConnectedNode = 120;
inline constexpr std::uint8_t kChRecordEdge = 130;

// Library option (Tool_GetOption) that decides whether loaded charts get
// identifier and attribute tables: 0 never; 1 only when a stored block comes
// with the chart; 2 always (generated identifiers when no block is stored).
// The application keeps it as the setting "S57IDAttrs".
inline constexpr int kChOptionIdAttrTables = 29;

// Copies the 10-byte identifier into the element's record and sends event
// (kind, index, 0); no log entry, no counter change. 3 without tables, 6 for a
// kind other than 1, 2, 18, 34, 5 for a bad index or dead element.
int ch_SetElementId(ChTopology* topology, std::uint32_t kind, std::int32_t index, const std::uint8_t* identifier);
// Copies the element's identifier to out; on failure out is zero-filled and
// the code of ch_SetElementId returned.
int ch_GetElementId(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t* out);

// The chart editor's marks on the elements of its edit chart: the source
// index (the index of the element of the same kind in the chart it mirrors,
// 0 for none; u32 little-endian in identifier bytes 0-3) and the protected
// flag (the byte after the identifier). Lines and areas keep both at the
// same offsets of their side record. Kinds 1, 2 (18, 34), 4 and 8. 3
// without identifier tables, 6 for another kind, 5 for a bad index or dead
// element; a failed read gives 0. No log entry, no event, no counter change.
int ch_SetSourceIndex(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t source);
int ch_GetSourceIndex(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t* source);
int ch_SetProtectedFlag(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t flag);
int ch_GetProtectedFlag(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t* flag);
// The last live element of the kind whose source index is source; 0 when
// none, for source 0, another kind or a topology without identifier tables.
std::int32_t ch_FindBySourceIndex(const ChTopology* topology, std::uint32_t kind, std::uint32_t source);

// The lowest live node (edge) whose identifier matches in bytes 0-4 (record
// name and record number); 0 when none or without tables.
std::int32_t ch_FindNodeById(const ChTopology* topology, const std::uint8_t* identifier);
std::int32_t ch_FindEdgeById(const ChTopology* topology, const std::uint8_t* identifier);
// The same search comparing the first compareBytes bytes (10 when 0 is given),
// returning the record; null when none.
ChIdAttrRecord* ch_FindNodeIdRecord(const ChTopology* topology, const std::uint8_t* identifier,
                                    std::size_t compareBytes);
ChIdAttrRecord* ch_FindEdgeIdRecord(const ChTopology* topology, const std::uint8_t* identifier,
                                    std::size_t compareBytes);

namespace chart::model {
// The same search by kind (kChKindNode or kChKindEdge), returning the
// element's index; 0 when none, without tables or for another kind.
std::int32_t findElementByIdBytes(const ChTopology* topology, std::uint32_t kind, const std::uint8_t* identifier,
                                  std::size_t compareBytes);
}  // namespace chart::model

// With a non-zero index: the identifier for one new element of kindMask (bit 1
// node, else bit 0x20 3D edge, else bit 2 edge), in a process-wide buffer the
// caller copies at once; null for a mask without these bits. With index 0:
// every live node (mask bit 1) and edge (mask bit 2) gets a generated
// identifier, and null is returned.
const std::uint8_t* ch_MakeElementId(ChTopology* topology, std::uint32_t kindMask, std::int32_t index);

// Sets up the identifier/attribute tables after a chart is loaded, as option
// kChOptionIdAttrTables says (chart::model::idAttrTablesOption): 0, or 1 without a block, leaves the chart as it is. Otherwise fresh
// tables replace any present ones, then the stored block is read (its result
// is returned) or, without a block, every node and edge gets a generated
// identifier. 1 when the tables cannot be had.
int ch_LoadElementAttrs(ChTopology* topology, const std::uint8_t* block, std::size_t blockLength);

// ch_LoadElementAttrs with source's identifier/attribute tables in place of
// the block they would be stored as (ch_ReadElementAttrsOf); without such
// tables in source, as without a block. The nodes and edges leftOut names
// are left without theirs.
namespace chart::model {
struct LeftOut;
}
int ch_CopyElementAttrs(ChTopology* topology, const ChTopology* source, const chart::model::LeftOut* leftOut = nullptr);

namespace chart::model {

// The clock identifiers are generated from (UTC seconds); injectable for tests.
using IdClock = std::time_t (*)();
IdClock setIdClock(IdClock clock);  // null restores the system clock; returns the previous one
// The current time of that clock (feature identifiers use it too).
std::time_t idClockNow();

// The record name generated node identifiers get (110); a node created as
// connected puts 120 into its own copy. Returns the previous one.
std::uint8_t setNodeRecordName(std::uint8_t recordName);

// The generator's counter (raised by every generated identifier).
std::uint32_t idGeneratorCounter();

// While one is alive, charts loaded (or copied) on this thread get no
// identifier/attribute tables, whatever option kChOptionIdAttrTables says.
// For a working copy whose user reads no element identifiers: the tables, and
// an identifier generated for every node and edge, would only be dropped again.
class NoElementIdTablesScope {
 public:
  NoElementIdTablesScope();
  ~NoElementIdTablesScope();
  NoElementIdTablesScope(const NoElementIdTablesScope&) = delete;
  NoElementIdTablesScope& operator=(const NoElementIdTablesScope&) = delete;

 private:
  bool m_previous;
};

// Option kChOptionIdAttrTables as it applies to charts loaded on this thread
// now: 0 inside a NoElementIdTablesScope.
int idAttrTablesOption();

}  // namespace chart::model
