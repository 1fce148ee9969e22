/*
 * Edits, reads and compares the packed attribute list of a node or edge, a single heap block of
 * entries with a count and a byte total beside it. A set checks the target, looks the code up,
 * then overwrites, replaces, inserts or removes, and each completed change ends in afterChange.
 * Searching before inserting keeps a code from being added twice, and new entries go in by
 * ascending code. Resizing may move the block, so entry pointers and cursors taken earlier must
 * not be used after a change.
 */
#include "chart/model/element_attrs.h"

#include <cstring>

#include "chart/model/change_log.h"
#include "chart/model/detail/attr_entries.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/element_tables.h"

namespace detail = chart::model::detail;

namespace {

// Shared by all topologies; afterChange decides per topology whether it is called.
chart::model::AttrChangeRecorder g_attrRecorder = nullptr;

// The attribute operations take the low four bits of the kind.
std::uint32_t attrTable(std::uint32_t kind) {
  const std::uint32_t low = kind & 0x0Fu;
  return low == kChKindNode || low == kChKindEdge ? low : 0;
}

// Presence, kind and index checks in the order the operations report them.
int checkAttrTarget(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  // Tested before the kind, so a wrong kind on a topology without these tables reports
  // CH_BAD_TABLES.
  if (!topology || !topology->tables || !(topology->tables->presence & kChHasIdAttrs)) return CH_BAD_TABLES;
  const std::uint32_t table = attrTable(kind);
  if (table == 0) return CH_WRONG_KIND;
  // Passes the reduced table number rather than the caller's kind, so 34 is checked as 2.
  return chart::model::checkElementIndex(topology, table, index);
}

const std::uint8_t* listEnd(const ChIdAttrRecord& record) { return record.attrs + record.attrBytes; }

// What every completed change does after it.
int afterChange(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code,
                const void* data, std::size_t length) {
  int status = CH_OK;
  // Three conditions must hold: a recorder installed, tracking on and the update flag set.
  if (g_attrRecorder && topology->tracking && (topology->flags & kChTopoRecordUpdates)) {
    std::uint32_t variant = 0;
    // Eight bits are compared here, not four: kind 17 addresses the node table but leaves variant
    // at 0 and is not recorded.
    if ((kind & 0xFFu) == kChKindNode) {
      variant = kChKindNode;
    } else if (kind & kChKindEdge) {
      // The edge's own flag picks the variant, so a caller passing plain kind 2 for a 3D edge
      // still records 34.
      const bool is3D = topology->tables->edges.records[index].flags & kChEdge3D;
      variant = is3D ? kChKind3DEdge : kChKindEdge;
    }
    if (variant != 0) status = g_attrRecorder(topology, variant, index, code, data, length);
  }
  // Runs even when the recorder returned an error, because the list has already changed; the error
  // is only passed back.
  ++topology->tables->modifications;
  ch_LogChange(topology, kind & 0xFFu, index);
  chart::model::notifyElementChange(topology, kind & 0xFFu, index, 0);
  return status;
}

// Takes an entry out of the list; the emptied list is freed unless keepBlock
// (an entry is about to take its place).
void removeEntry(ChTopology* topology, ChIdAttrRecord& record, std::uint8_t* entry, bool keepBlock) {
  // Read before the move below overwrites the entry's length field.
  const std::uint32_t bytes = detail::entryBytes(entry);
  if (record.attrCount <= 1 && !keepBlock) {
    detail::freeBlock(topology->elementHeap, record.attrs);
    // Pointer, count and size are cleared together, since list walks rely on the pointer and size,
    // and the count is reported on its own.
    record.attrs = nullptr;
    record.attrCount = 0;
    record.attrBytes = 0;
    return;
  }
  const std::uint8_t* end = listEnd(record);
  // The ranges may overlap, hence memmove. In a 20-byte list, removing 5 bytes at offset 7 moves
  // the last 8 bytes down.
  std::memmove(entry, entry + bytes, static_cast<std::size_t>(end - (entry + bytes)));
  record.attrBytes -= bytes;
  --record.attrCount;
  // Leaves the block at its present size for the insertion that follows.
  if (keepBlock) return;
  // Giving back the tail is only an economy; the list is whole without it.
  if (void* shrunk = Tool_HeapRealloc(topology->elementHeap, record.attrs, record.attrBytes)) {
    record.attrs = static_cast<std::uint8_t*>(shrunk);
  }
}

// Inserts a new entry before the first entry with a greater code.
bool insertEntry(ChTopology* topology, ChIdAttrRecord& record, std::uint16_t code, const void* data,
                 std::uint16_t length) {
  // Keeps the count from wrapping to 0.
  if (record.attrCount == UINT16_MAX) return false;
  const std::uint32_t bytes = detail::kAttrEntryHead + length;
  // Written as a subtraction so that the test itself cannot overflow.
  if (record.attrBytes > UINT32_MAX - bytes) return false;
  // Until this succeeds the record is untouched, so a failure leaves the old list and sizes valid.
  void* grown = Tool_HeapRealloc(topology->elementHeap, record.attrs, record.attrBytes + bytes);
  if (!grown) return false;
  record.attrs = static_cast<std::uint8_t*>(grown);
  std::uint8_t* position = record.attrs;
  // attrBytes is still the old total here, so this is the end of the existing entries, not of the
  // grown block.
  const std::uint8_t* end = listEnd(record);
  while (position < end && detail::entryCode(position) < code) position += detail::entryBytes(position);
  // Opens the gap by shifting the tail up. Adding 401 to a list of 400 and 402 stops at 402 and
  // moves only that entry.
  std::memmove(position + bytes, position, static_cast<std::size_t>(end - position));
  detail::writeU16(position, code);
  detail::writeU16(position + 2, length);
  // data must lie outside this list, which has been resized and shifted by now.
  if (length > 0) std::memcpy(position + detail::kAttrEntryHead, data, length);
  record.attrBytes += bytes;
  ++record.attrCount;
  return true;
}

std::uint8_t* findEntry(std::uint16_t code, ChIdAttrRecord& record) {
  return const_cast<std::uint8_t*>(ch_FindAttrEntry(code, &record));
}

// An entry of another length: a removal and an addition, each a complete
// change. The list is grown before anything changes, so running out of memory
// leaves the old value in place instead of losing it between the two steps.
int replaceEntry(ChTopology* topology, std::uint32_t kind, std::int32_t index, ChIdAttrRecord& record,
                 std::uint16_t code, const void* data, std::uint16_t length) {
  // The caller must have found the code already; the result is used without a null test.
  const std::uint32_t oldLength = detail::entryLength(ch_FindAttrEntry(code, &record));
  // With 20 bytes in the list and data going from 2 to 6, the block grows to 24. Removal leaves 14
  // in use, and the insertion asks for 14 + 10 = 24 again, the size already obtained.
  if (length > oldLength) {
    if (record.attrBytes > UINT32_MAX - (length - oldLength)) return CH_NO_MEMORY;
    void* grown = Tool_HeapRealloc(topology->elementHeap, record.attrs, record.attrBytes + (length - oldLength));
    if (!grown) return CH_NO_MEMORY;
    record.attrs = static_cast<std::uint8_t*>(grown);
  }
  // Looked up again because the growth may have moved the block.
  removeEntry(topology, record, findEntry(code, record), true);
  // Listeners see the element without the attribute at this point, and the modification counter
  // rises twice for one replacement.
  const int removed = afterChange(topology, kind, index, code, nullptr, 0);
  if (!insertEntry(topology, record, code, data, length)) return CH_NO_MEMORY;
  const int added = afterChange(topology, kind, index, code, data, length);
  // The addition goes ahead even if the recorder refused the removal; the earlier error is the one
  // returned.
  return removed != CH_OK ? removed : added;
}

// 0 marks a code without a compact form, which ch_SetCompactAttr turns into an error.
int compactLength(std::uint16_t code) {
  switch (code) {
    case kChCompactAttr400:
    case kChCompactAttr402: return 1;
    case kChCompactAttr401: return 8;
    default: return 0;
  }
}

// Every entry of a found in b by code with the same length and data.
bool entriesContained(const ChIdAttrRecord& a, const ChIdAttrRecord& b) {
  for (const std::uint8_t* p = a.attrs; p && p < listEnd(a); p += detail::entryBytes(p)) {
    const std::uint8_t* other = ch_FindAttrEntry(detail::entryCode(p), &b);
    if (!other || detail::entryLength(other) != detail::entryLength(p)) return false;
    if (std::memcmp(detail::entryData(other), detail::entryData(p), detail::entryLength(p)) != 0) return false;
  }
  return true;
}

}  // namespace

namespace chart::model {

// Returning the old recorder lets a caller install one temporarily and restore the previous one.
AttrChangeRecorder setAttrChangeRecorder(AttrChangeRecorder recorder) {
  const AttrChangeRecorder previous = g_attrRecorder;
  g_attrRecorder = recorder;
  return previous;
}

ChIdAttrRecord* idAttrRecord(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (checkAttrTarget(topology, kind, index) != CH_OK) return nullptr;
  ChElementTables* t = topology->tables;
  return attrTable(kind) == kChKindNode ? &t->nodes.idAttrs[index] : &t->edges.idAttrs[index];
}

}  // namespace chart::model

int ch_SetElementAttr(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code,
                      const void* data, std::size_t length) {
  const int status = checkAttrTarget(topology, kind, index);
  if (status != CH_OK) return status;
  // An entry states its data length in 16 bits.
  if (data && length > UINT16_MAX) return CH_NO_MEMORY;
  // Cannot be null here: idAttrRecord repeats the check that has just passed with the same
  // arguments.
  ChIdAttrRecord& record = *chart::model::idAttrRecord(topology, kind, index);
  std::uint8_t* entry = findEntry(code, record);
  // Null data means removal whatever length says; an attribute with empty data needs a non-null
  // pointer and length 0.
  if (!data) {
    if (!entry) return CH_OK;
    removeEntry(topology, record, entry, false);
    return afterChange(topology, kind, index, code, nullptr, 0);
  }
  // Equal length needs no heap work and keeps the entry's position. It counts as a change even if
  // the bytes are identical.
  if (entry && detail::entryLength(entry) == length) {
    if (length > 0) std::memcpy(entry + detail::kAttrEntryHead, data, length);
    return afterChange(topology, kind, index, code, data, length);
  }
  if (entry) return replaceEntry(topology, kind, index, record, code, data, static_cast<std::uint16_t>(length));
  if (!insertEntry(topology, record, code, data, static_cast<std::uint16_t>(length))) return CH_NO_MEMORY;
  return afterChange(topology, kind, index, code, data, length);
}

int ch_SetCompactAttr(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code,
                      const void* data) {
  const int length = compactLength(code);
  if (length == 0) return CH_BAD_TABLES;
  // Null data passes through unchanged, so this also removes a compact attribute.
  return ch_SetElementAttr(topology, kind, index, code, data, static_cast<std::size_t>(length));
}

int ch_GetElementAttr(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t code,
                      void* out) {
  const int status = checkAttrTarget(topology, kind, index);
  if (status != CH_OK) return status;
  const std::uint8_t* entry = ch_FindAttrEntry(code, chart::model::idAttrRecord(topology, kind, index));
  if (!entry) return CH_ABSENT;
  // With out null the call serves as a presence test, returning CH_OK or CH_ABSENT without
  // copying.
  if (out && detail::entryLength(entry) > 0) std::memcpy(out, detail::entryData(entry), detail::entryLength(entry));
  return CH_OK;
}

int ch_GetElementAttrLength(const ChTopology* topology, std::uint32_t kind, std::int32_t index,
                            std::uint16_t code) {
  // A null record passes through the search as not found. An attribute with empty data also gives
  // 0; ch_GetElementAttr tells the two apart.
  const std::uint8_t* entry = ch_FindAttrEntry(code, chart::model::idAttrRecord(topology, kind, index));
  return entry ? detail::entryLength(entry) : 0;
}

int ch_GetElementAttrCount(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  const ChIdAttrRecord* record = chart::model::idAttrRecord(topology, kind, index);
  return record ? record->attrCount : 0;
}

const std::uint8_t* ch_NextElementAttr(const ChTopology* topology, std::uint32_t kind, std::int32_t index,
                                       const std::uint8_t* cursor, std::uint32_t* code, std::uint32_t* length,
                                       void* data) {
  const ChIdAttrRecord* record = chart::model::idAttrRecord(topology, kind, index);
  if (!record || !record->attrs || record->attrCount == 0) return nullptr;
  if (!cursor) cursor = record->attrs;
  // A cursor from another element (or past the end) ends the walk.
  if (cursor < record->attrs || cursor >= listEnd(*record)) return nullptr;
  if (code) *code = detail::entryCode(cursor);
  if (length) *length = detail::entryLength(cursor);
  if (data && detail::entryLength(cursor) > 0) std::memcpy(data, detail::entryData(cursor), detail::entryLength(cursor));
  // After the last entry this is the list's end, not null; the next call then returns null and
  // leaves the outputs untouched. Entries of 7 and 5 bytes return start + 7, start + 12, then
  // null.
  return cursor + detail::entryBytes(cursor);
}

const std::uint8_t* ch_FindAttrEntry(std::uint16_t code, const ChIdAttrRecord* record) {
  if (!record || !record->attrs) return nullptr;
  // Scans the whole list instead of stopping at a greater code, so it does not depend on the
  // entries being sorted.
  for (const std::uint8_t* p = record->attrs; p < listEnd(*record); p += detail::entryBytes(p)) {
    if (detail::entryCode(p) == code) return p;
  }
  return nullptr;
}

int ch_CompareElementAttrs(std::uint32_t kindA, const ChIdAttrRecord* recordA, std::uint32_t kindB,
                           const ChIdAttrRecord* recordB) {
  // Stands in for a null record, which therefore equals one with an empty list.
  static const ChIdAttrRecord kNone{};
  const ChIdAttrRecord& a = recordA ? *recordA : kNone;
  const ChIdAttrRecord& b = recordB ? *recordB : kNone;
  // Compares reduced kinds, so 2 and 34 count as the same kind.
  if (attrTable(kindA) != attrTable(kindB)) return 1;
  if (a.attrCount != b.attrCount || a.attrBytes != b.attrBytes) return 1;
  if (a.attrBytes == 0) return 0;
  // Settles lists in the same order at once; only a byte difference needs the entry-by-entry
  // search.
  if (std::memcmp(a.attrs, b.attrs, a.attrBytes) == 0) return 0;
  return entriesContained(a, b) ? 0 : 1;
}
