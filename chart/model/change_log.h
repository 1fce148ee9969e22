#pragma once
// The element change log (what changed, for the editor's views) and the edit
// journal entries (what was done, for change tracking).

#include <cstddef>
#include <cstdint>

#include "chart/model/topology.h"

// Entries a log block holds; the log grows by this many.
inline constexpr std::int32_t kChChangeLogStep = 4096;

// Frees any log and arms it: the next change starts a new log.
void ch_StartChangeLog(ChTopology* topology);
// Frees the log and switches it off. Accepts a null topology or one without tables.
void ch_StopChangeLog(ChTopology* topology);
// Appends index << 8 | kind while the log is armed or recording; nothing when
// off. Every change is appended, repeats included. An entry that finds no
// memory is dropped.
void ch_LogChange(ChTopology* topology, std::uint32_t kind, std::int32_t index);

// Journal entry operations.
inline constexpr std::uint8_t kChJournalCreate = 1;
inline constexpr std::uint8_t kChJournalDelete = 2;
inline constexpr std::uint8_t kChJournalModify = 3;

// Begins a journal entry of size payload bytes: a new buffer on the element
// heap holding the operation and kind bytes (and, in update-recording mode,
// the payload size as u16 little-endian) and room for the payload. Returns
// the buffer and sets *payload to where the caller writes its payload; null
// when there is no tracking record, no memory, or (in update-recording mode)
// the payload does not fit its 16-bit size. The journal itself changes only
// at commit; a caller that gives up frees the buffer with Tool_HeapFree on
// the element heap.
std::uint8_t* ch_BeginJournalEntry(ChTopology* topology, std::size_t size, std::uint8_t operation,
                                   std::uint8_t kind, std::uint8_t** payload);

// Appends the begun entry to the journal, frees its buffer and accounts for
// the entry (without memory for the journal the entry is left out).
void ch_CommitJournalEntry(ChTopology* topology, std::uint8_t* entry, std::size_t size);
