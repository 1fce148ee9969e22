#include "chart/model/change_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/heap_arrays.h"

using chart::model::detail::freeBlock;

namespace {

// The least the journal's block grows by.
constexpr std::size_t kJournalStep = 4096;

// Bytes of an entry's head: operation and kind, plus the u16 size in
// update-recording mode.
std::size_t entryHeadBytes(const ChTopology* topology) {
  return (topology->flags & kChTopoRecordUpdates) ? 4 : 2;
}

}  // namespace

void ch_StartChangeLog(ChTopology* topology) {
  if (!topology || !topology->tables) return;
  ChElementTables* t = topology->tables;
  freeBlock(topology->elementHeap, t->changeLog);
  t->changeLog = nullptr;
  t->changeLogCount = -1;
}

void ch_StopChangeLog(ChTopology* topology) {
  if (!topology || !topology->tables) return;
  ChElementTables* t = topology->tables;
  freeBlock(topology->elementHeap, t->changeLog);
  t->changeLog = nullptr;
  t->changeLogCount = 0;
}

void ch_LogChange(ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (!topology || !topology->tables) return;
  ChElementTables* t = topology->tables;
  const std::uint32_t entry = chMakeRef(index, kind);
  if (t->changeLogCount == 0) return;
  if (t->changeLogCount < 0) {
    auto* log = static_cast<std::uint32_t*>(
        Tool_HeapAlloc(topology->elementHeap, kChChangeLogStep * sizeof(std::uint32_t)));
    if (!log) return;  // stays armed
    log[0] = entry;
    t->changeLog = log;
    t->changeLogCount = 1;
    return;
  }
  if (t->changeLogCount == INT32_MAX) return;
  if (t->changeLogCount % kChChangeLogStep == 0) {
    const std::size_t entries = static_cast<std::size_t>(t->changeLogCount) + kChChangeLogStep;
    void* grown = Tool_HeapRealloc(topology->elementHeap, t->changeLog, entries * sizeof(std::uint32_t));
    if (!grown) return;  // the entry is dropped, the log kept
    t->changeLog = static_cast<std::uint32_t*>(grown);
  }
  t->changeLog[t->changeLogCount++] = entry;
}

std::uint8_t* ch_BeginJournalEntry(ChTopology* topology, std::size_t size, std::uint8_t operation,
                                   std::uint8_t kind, std::uint8_t** payload) {
  if (!topology || !topology->tracking) return nullptr;
  ChTrackingRecord* record = topology->tracking;
  const bool recording = topology->flags & kChTopoRecordUpdates;
  // An update instruction states its body size in 16 bits; a longer body
  // would be written with a wrong size and corrupt every entry after it.
  if (recording && size > 0xFFFF) return nullptr;
  const std::size_t head = entryHeadBytes(topology);
  if (static_cast<std::size_t>(record->journalLength) + head + size > UINT32_MAX) return nullptr;
  auto* entry = static_cast<std::uint8_t*>(Tool_HeapAlloc(topology->elementHeap, head + size));
  if (!entry) return nullptr;
  entry[0] = operation;
  entry[1] = kind;
  if (recording) {
    entry[2] = static_cast<std::uint8_t>(size & 0xFF);
    entry[3] = static_cast<std::uint8_t>(size >> 8);
  }
  if (payload) *payload = entry + head;
  return entry;
}

// The entry goes to the journal's end. The journal's block grows by half
// of itself at least, so that a long run of edits (a whole chart split on a
// tracked cell) appends in constant time instead of copying the journal for
// each entry.
void ch_CommitJournalEntry(ChTopology* topology, std::uint8_t* entry, std::size_t size) {
  if (!topology || !topology->tracking || !entry) return;
  ChTrackingRecord* record = topology->tracking;
  const std::size_t bytes = entryHeadBytes(topology) + size;
  const std::size_t length = static_cast<std::size_t>(record->journalLength) + bytes;
  if (length > record->journalCapacity || !record->journal) {
    const std::size_t grown = std::min<std::size_t>(
        std::max<std::size_t>(length, static_cast<std::size_t>(record->journalCapacity) * 3 / 2 + kJournalStep),
        UINT32_MAX);
    void* block = record->journal ? Tool_HeapRealloc(topology->elementHeap, record->journal, grown)
                                  : Tool_HeapAlloc(topology->elementHeap, grown);
    if (!block) {
      // The entry is left out, as one that finds no memory at its beginning is.
      Tool_HeapFree(topology->elementHeap, entry);
      return;
    }
    record->journal = static_cast<std::uint8_t*>(block);
    record->journalCapacity = static_cast<std::uint32_t>(grown);
  }
  std::memcpy(record->journal + record->journalLength, entry, bytes);
  Tool_HeapFree(topology->elementHeap, entry);
  record->journalLength = static_cast<std::uint32_t>(length);
  // Counted here rather than when the entry is begun, so an entry that is
  // never committed is not counted either.
  if (topology->flags & kChTopoRecordUpdates) ++record->entryCount;
}
