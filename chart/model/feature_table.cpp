// Feature table life cycle, row access, record readers and identifiers.

#include "chart/model/feature_table.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/held_updates.h"
#include "platform/bytes/byte_io.h"

using chart::model::detail::resizeZeroed;

namespace {

bool isLiveFeature(const ChFeature& record) { return (record.flags & kChFeatureLive) != 0; }

// Fresh zero-filled arrays for n rows and n blocks; all or nothing.
struct FeatureArrays {
  ChFeature* records = nullptr;
  ChAttrBlock* blocks = nullptr;
  ChFeatureId* ids = nullptr;
  std::uint32_t* userValues = nullptr;
  std::uint32_t** linkLists = nullptr;
};

// The && chain stops at the first array that fails. The members start out null, so the cleanup
// loop can tell the arrays that were made from those never reached and frees just the former.
bool allocateFeatureArrays(ToolHeap* heap, std::int32_t n, FeatureArrays& arrays) {
  if (resizeZeroed(heap, arrays.records, n) && resizeZeroed(heap, arrays.blocks, n) &&
      resizeZeroed(heap, arrays.ids, n) && resizeZeroed(heap, arrays.userValues, n) &&
      resizeZeroed(heap, arrays.linkLists, n)) {
    return true;
  }
  for (void* block : {static_cast<void*>(arrays.records), static_cast<void*>(arrays.blocks),
                      static_cast<void*>(arrays.ids), static_cast<void*>(arrays.userValues),
                      static_cast<void*>(arrays.linkLists)}) {
    if (block) Tool_HeapFree(heap, block);
  }
  return false;
}

}  // namespace

// ---- Table lifecycle -------------------------------------------------------------

ChFeatureTable* ch_CreateFeatureTable() {
  ToolHeap* heap = Tool_HeapCreate(kChFeatureTableHeapBytes, 0);
  if (!heap) return nullptr;
  void* block = Tool_HeapAllocFlags(heap, sizeof(ChFeatureTable), TOOL_HEAP_ZERO_MEMORY);
  if (!block) {
    Tool_HeapDestroy(heap);
    return nullptr;
  }
  // The table object lives on the heap it owns, so destroying that heap also ends the table, and
  // the pointer must not be used afterwards.
  auto* table = new (block) ChFeatureTable{};
  table->tag = kChFeatureTableTag;
  table->heap = heap;
  table->changeCounter = 1;
  return table;
}

// The order matters. The dataset parameters are not on the table heap and need their own release,
// and dropping the named blocks can run release callbacks that still need the table and its heap.
// The heap goes last and takes rows, lists and the table itself with it.
int ch_DestroyFeatureTable(ChFeatureTable* table) {
  if (!table) return 0;
  chart::model::freeDatasetParams(table->datasetParams);
  table->datasetParams = nullptr;
  ch_DropAllBlocks(table);
  return Tool_HeapDestroy(table->heap);
}

int ch_AllocFeatures(std::uint16_t classCode, ChFeatureTable* table, std::int32_t n, DictHandle* dictionary) {
  if (!table || n < 1) return -1;
  const std::uint8_t dictIndex = dictionary ? static_cast<std::uint8_t>(ch_AddChartDictionary(table, dictionary)) : 0;
  FeatureArrays arrays;
  // The new arrays are complete before an old one is freed, so running out of memory leaves the
  // present rows in place.
  if (!allocateFeatureArrays(table->heap, n, arrays)) return -1;
  ToolHeap* heap = table->heap;
  for (void* old : {static_cast<void*>(table->records), static_cast<void*>(table->blocks),
                    static_cast<void*>(table->ids), static_cast<void*>(table->userValues),
                    static_cast<void*>(table->linkLists)}) {
    if (old) Tool_HeapFree(heap, old);
  }
  table->records = arrays.records;
  table->blocks = arrays.blocks;
  table->ids = arrays.ids;
  table->userValues = arrays.userValues;
  // The remembered largest value belonged to the array just replaced; the new one holds zeros.
  chart::model::forgetLargestUserValue(table);
  table->linkLists = arrays.linkLists;
  for (std::int32_t i = 0; i < n; ++i) {
    table->blocks[i].classCode = classCode;
    table->blocks[i].dictIndex = dictIndex;
    table->records[i].block = &table->blocks[i];
  }
  table->rowCount = n;
  table->blockCount = n;
  // The count runs ahead of the live bits, which the reader still has to set. For an empty table
  // and n = 3, ch_FeatureCount gives 3 at once, while ch_NextFeature finds nothing until bits are
  // set.
  if (table->liveCount == 0) table->liveCount = n;
  // The hints referred to positions in the old arrays, so the search for free entries starts again
  // from the front.
  table->freeRowHint = 0;
  table->freeBlockHint = 0;
  ++table->changeCounter;
  return 0;
}

// ---- Rows and records ------------------------------------------------------------

ChFeature* ch_FeatureAt(ChFeatureTable* table, std::int32_t row) {
  if (!table || row < 0 || row >= table->rowCount) return nullptr;
  return &table->records[row];
}

// Plain pointer arithmetic without a check: the record must lie in this table's array. For an edit
// copy the result is meaningless, so test with ch_IsStoredFeature first where that is possible.
std::int32_t ch_FeatureRow(const ChFeatureTable* table, const ChFeature* record) {
  return static_cast<std::int32_t>(record - table->records);
}

// A null table or a row out of range counts as free, which lets ch_GetFeatureId use this one call
// as its whole argument check.
int ch_IsRowFree(const ChFeatureTable* table, std::int32_t row) {
  if (!table || row < 0 || row >= table->rowCount) return 1;
  return isLiveFeature(table->records[row]) ? 0 : 1;
}

// The position comes from the record's address, so a walk holds no state of its own: from row 4
// the search resumes at row 5, even if row 4 is no longer live. The record must still point into
// the current array.
ChFeature* ch_NextFeature(ChFeatureTable* table, const ChFeature* record) {
  if (!table || table->liveCount == 0) return nullptr;
  std::int32_t row = record ? ch_FeatureRow(table, record) + 1 : 0;
  for (; row < table->rowCount; ++row) {
    if (isLiveFeature(table->records[row])) return &table->records[row];
  }
  return nullptr;
}

std::int32_t ch_FeatureCount(const ChFeatureTable* table) { return table ? table->liveCount : 0; }

// Compares addresses against the half-open range from the first record to the end of the last
// counted row. An address inside a record also passes, as alignment to a record's start is not
// tested.
int ch_IsStoredFeature(const ChFeatureTable* table, const void* record) {
  if (!table || !record || !table->records) return 0;
  const auto* first = reinterpret_cast<const std::uint8_t*>(table->records);
  const auto* end = reinterpret_cast<const std::uint8_t*>(table->records + table->rowCount);
  const auto* p = static_cast<const std::uint8_t*>(record);
  return p >= first && p < end ? 1 : 0;
}

int ch_GetFeatureCode(const ChFeature* record) {
  return record && record->block ? record->block->classCode : 0;
}

// Returns -1 and not 0 when there is no block, because 0 is an index a block can really hold;
// ch_AllocFeatures stores it when no dictionary is given.
int ch_GetFeatureDictIndex(const ChFeature* record) {
  return record && record->block ? record->block->dictIndex : -1;
}

int ch_GetFeatureGeomKind(const ChFeature* record) {
  return record ? static_cast<int>(record->flags & kChFeatureGeomKindMask) : 0;
}

int ch_FeatureHasGeometry(const ChFeature* record) { return ch_GetFeatureGeomKind(record) != 0 ? 1 : 0; }

// The group is bits 8 to 15 of the flags, above the geometry kind in the low three bits. Flags of
// 0x1502 give group 0x15 (21) and kind 2.
int ch_GetFeatureTG(const ChFeature* record) { return record ? static_cast<int>((record->flags >> 8) & 0xFF) : 0; }

// Takes no table, so the change counter is not raised and no callback is told; a caller that needs
// either must see to it.
void ch_SetFeatureTG(ChFeature* record, std::uint8_t group) {
  if (record) record->flags = (record->flags & ~kChFeatureGroupMask) | static_cast<std::uint32_t>(group) << 8;
}

int ch_GetFeatureAttrCount(const ChFeature* record) {
  if (!record || !record->block || !record->block->list) return 0;
  return chart::model::detail::attrListCount(record->block->list);
}

ChAttrList* ch_GetFeatureAttrList(const ChFeature* record) {
  return record && record->block ? record->block->list : nullptr;
}

std::int32_t ch_GetFeatureLinkCount(const ChFeature* record) {
  return record ? static_cast<std::int32_t>(record->linkCount) : 0;
}

int ch_GetFeatureVersion(const ChFeature* record) { return record ? record->version : 0; }

int ch_BumpFeatureVersion(ChFeature* record) {
  if (!record) return -1;
  // The version is 16 bits wide, so the step after 65535 wraps to 0. That 0 is a normal result; -1
  // is returned for a null record alone.
  return ++record->version;
}

void ch_ClearWriterMarks(ChFeatureTable* table) {
  if (!table) return;
  // Free rows are included, so a row brought back to life later does not carry an old mark.
  for (std::int32_t row = 0; row < table->rowCount; ++row) table->records[row].flags &= ~kChFeatureWriterMark;
}

// ---- Identifiers -------------------------------------------------------------------

ChFeatureId* ch_GetFeatureId(ChFeatureTable* table, std::int32_t row) {
  return ch_IsRowFree(table, row) ? nullptr : &table->ids[row];
}

ChFeatureId* ch_FeatureIdSlot(ChFeatureTable* table, std::int32_t row) {
  if (!table || row < 0 || row >= table->rowCount) return nullptr;
  return &table->ids[row];
}

ChFeature* ch_FindFeatureById(ChFeatureTable* table, const ChFeatureId* id) {
  if (!table || !id) return nullptr;
  // The identifier number first: it rules out nearly every row without
  // touching the records.
  const ChFeatureId wanted = *id;
  // A linear walk, so each lookup costs up to the full row count. The live test comes last and
  // keeps an identifier left in a free row's slot from matching.
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    if (table->ids[row].number == wanted.number && table->ids[row] == wanted && isLiveFeature(table->records[row])) {
      return &table->records[row];
    }
  }
  return nullptr;
}

int ch_FeatureIdIsSet(const ChFeatureId* id) { return id && !(*id == ChFeatureId{}) ? 1 : 0; }

std::array<char, kChFeatureIdBytes> ch_FeatureIdBytes(const ChFeatureId& id) {
  std::array<char, kChFeatureIdBytes> bytes{};
  auto put = [&bytes](std::size_t at, std::uint32_t value, std::size_t count) {
    // Shifting takes the lowest byte first whatever the machine's byte order: a number of
    // 0x01020304 lands at offsets 2 to 5 as 04 03 02 01. Copying the struct instead would also
    // bring in any padding.
    for (std::size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, id.agency, 2);
  put(2, id.number, 4);
  put(6, id.subdivision, 2);
  put(8, id.extra, 2);
  return bytes;
}

ChFeatureId ch_FeatureIdFromBytes(const std::array<char, kChFeatureIdBytes>& bytes) {
  using platform::bytes::loadU16le;
  using platform::bytes::loadU32le;
  // The offsets 0, 2, 6 and 8 must stay in step with the put calls in ch_FeatureIdBytes, or
  // identifiers no longer survive the round trip.
  return ChFeatureId{loadU16le(&bytes[0]), loadU32le(&bytes[2]), loadU16le(&bytes[6]), loadU16le(&bytes[8])};
}

std::string ch_Edition2Name(const ChFeatureId& id) {
  const std::array<char, kChFeatureIdBytes> bytes = ch_FeatureIdBytes(id);
  // Without a zero byte all ten bytes are taken. Agency 0x4241 and number 0x43 give "ABC", since
  // the number's second byte is zero; whatever follows in subdivision and extra is dropped.
  const auto end = std::find(bytes.begin(), bytes.end(), '\0');
  return std::string(bytes.begin(), end);
}

// ---- Held updates --------------------------------------------------------------------

std::uint32_t ch_NextUpdateNumber(const ChFeatureTable* table) {
  if (!table) return 0;
  std::uint32_t highest = 0;
  // The held updates are not assumed to be sorted: numbers 3, 7 and 5 give 8.
  for (std::int32_t i = 0; i < table->heldUpdateCount; ++i) {
    if (table->heldUpdates[i].number > highest) highest = table->heldUpdates[i].number;
  }
  // A highest number of 0 is treated like having no held updates and falls through to the
  // dataset's own number.
  if (highest > 0) return highest + 1;
  if (!table->datasetParams || !table->datasetParams->updn) return 0;
  // Parsing stops at the first character that is not a digit, so "12" gives 13, and text without a
  // leading number counts as 0 and gives 1.
  return static_cast<std::uint32_t>(std::strtoul(table->datasetParams->updn, nullptr, 10)) + 1;
}
