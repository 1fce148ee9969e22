// Deep copies of a feature table and their comparison.

#include "chart/model/feature_table_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_stored_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/held_updates.h"
#include "chart/model/left_out.h"

using chart::model::detail::attrListBytes;
using chart::model::detail::attrListSize;

namespace {

// A copy of a block of the source heap on the target heap, taking the size
// the source heap knows: held-update arrays carry counts that need not match
// what was allocated, so their own sizes are the only safe length.
template <class T>
bool duplicateBlock(ToolHeap* from, ToolHeap* to, T*& block) {
  // Null stays null and counts as success, so an array the source lacks is lacking in the copy as
  // well.
  if (!block) return true;
  const std::size_t bytes = platform::win::heapSize(from, block);
  if (bytes == SIZE_MAX) return false;
  // An empty block still gets an allocation of its own, so a null result can only mean that the
  // heap failed, and an array that was present but empty stays present.
  void* copy = bytes ? Tool_HeapMemDup(to, block, bytes) : Tool_HeapAlloc(to, 0);
  block = static_cast<T*>(copy);
  return copy != nullptr;
}

// Entries that fit in what was really allocated: 50 bytes of 16-byte entries give 3, the rest
// being dropped. Null, or a block whose size the heap cannot tell, counts as 0. The heap passed
// must be the one the block lives on.
template <class T>
std::size_t entriesOf(ToolHeap* heap, const T* block) {
  if (!block) return 0;
  const std::size_t bytes = platform::win::heapSize(heap, block);
  return bytes == SIZE_MAX ? 0 : bytes / sizeof(T);
}

// The arrays of one parsed update instruction, already copied as the
// record's bytes, now made the copy's own.
bool duplicateUpdateRecord(ToolHeap* from, ToolHeap* to, ChUpdateRecord& record) {
  // Kept because duplicateBlock overwrites record.attrs with the copy, while the size below has to
  // be asked of the source heap about the source's block.
  const ChUpdateAttr* sourceAttrs = record.attrs;
  if (!duplicateBlock(from, to, record.attrs)) return false;
  // The smaller of the stated count and the allocated entries: a count of 10 over room for 4 walks
  // 4, so the loop stays inside the array.
  const std::size_t attrs = std::min<std::size_t>(record.attrCount, entriesOf(from, sourceAttrs));
  for (std::size_t i = 0; i < attrs; ++i) {
    // The array was copied as bytes, so each data pointer in it still leads to the source heap
    // until it is replaced here.
    if (!duplicateBlock(from, to, record.attrs[i].data)) return false;
  }
  return duplicateBlock(from, to, record.pointers) && duplicateBlock(from, to, record.links) &&
         duplicateBlock(from, to, record.coords) && duplicateBlock(from, to, record.depths);
}

// Held updates live on the table heap: a shallow copy would dangle once the
// source table goes.
bool copyHeldUpdates(const ChFeatureTable& source, ChFeatureTable& copy) {
  if (!source.heldUpdates) return true;
  // duplicateBlock takes the source pointer in and puts the copy's pointer in its place, hence the
  // assignment just before it.
  copy.heldUpdates = source.heldUpdates;
  if (!duplicateBlock(source.heap, copy.heap, copy.heldUpdates)) return false;
  // The count follows only once the copy has an array of its own to go with it.
  copy.heldUpdateCount = source.heldUpdateCount;
  for (std::int32_t u = 0; u < source.heldUpdateCount; ++u) {
    ChUpdateFile& update = copy.heldUpdates[u];
    const ChUpdateRecord* sourceRecords = update.updateRecords;
    if (!duplicateBlock(source.heap, copy.heap, update.updateRecords)) {
      update.updateRecords = nullptr;
      return false;
    }
    // Bounded the same way as the attributes in duplicateUpdateRecord, with the size read from the
    // source's array rather than from the copy.
    const std::size_t records = std::min<std::size_t>(update.recordCount, entriesOf(source.heap, sourceRecords));
    for (std::size_t r = 0; r < records; ++r) {
      if (!duplicateUpdateRecord(source.heap, copy.heap, update.updateRecords[r])) return false;
    }
  }
  return true;
}

// A block the table only points to belongs to someone else, who did not say
// how to duplicate it: copies leave it out, and comparisons too.
bool isCarried(const ChNamedBlock& entry) {
  // A copy callback carries the entry whatever its size or owner. Without one, the table has to
  // own at least one byte of data.
  return entry.copy || ((entry.flags & kChBlockOwned) && entry.size > 0 && entry.data);
}

// Pointers into the table's own array, in table order. They hold only while that array stays in
// place, and sameNamedBlocks relies on the order to pair entries by position.
std::vector<ChNamedBlock*> carriedBlocks(const ChFeatureTable& table) {
  std::vector<ChNamedBlock*> carried;
  for (std::int32_t i = 0; i < table.namedBlockCount; ++i) {
    if (isCarried(table.namedBlocks[i])) carried.push_back(&table.namedBlocks[i]);
  }
  return carried;
}

// Gives each carried entry to its callback, or else enters its bytes in the copy through
// ch_SetBlock. The callback returns nothing, so only ch_SetBlock can make this function fail.
bool copyNamedBlocks(const ChFeatureTable& source, ChFeatureTable& copy) {
  for (ChNamedBlock* entry : carriedBlocks(source)) {
    if (entry->copy) {
      entry->copy(const_cast<ChFeatureTable*>(&source), entry, &copy);
      continue;
    }
    // The stored name is three characters without a terminator, so a terminated string is built
    // for the call.
    const char name[4] = {entry->name[0], entry->name[1], entry->name[2], 0};
    if (!ch_SetBlock(&copy, name, entry->data, entry->size, entry->copy, entry->release)) return false;
    // ch_SetBlock has no parameter for the compare callback, so it is set separately, once the
    // entry exists to receive it.
    ch_SetBlockCompare(&copy, name, entry->compare);
  }
  return true;
}

// A list is one packed run of bytes without pointers, so a flat copy of its total size is already
// a deep one.
ChAttrList* duplicateList(ToolHeap* heap, const ChAttrList* list) {
  return static_cast<ChAttrList*>(Tool_HeapMemDup(heap, list, attrListSize(list)));
}

// Callers skip rows without links, so count is above zero here. It is widened before multiplying
// to keep the product in size_t: 3 links make 12 bytes.
std::uint32_t* duplicateLinks(ToolHeap* heap, const std::uint32_t* links, std::uint32_t count) {
  return static_cast<std::uint32_t*>(Tool_HeapMemDup(heap, links, static_cast<std::size_t>(count) * sizeof(std::uint32_t)));
}

// Every block keeps its index, free ones included. copyRows depends on this when it moves the
// records' block pointers over to the copy.
bool copyAttrBlocks(const ChFeatureTable& source, ChFeatureTable& copy) {
  if (source.blockCount == 0) return true;
  // Zeroed, so if a list cannot be duplicated the blocks not yet reached hold null lists.
  copy.blocks = static_cast<ChAttrBlock*>(Tool_HeapCalloc(copy.heap, source.blockCount, sizeof(ChAttrBlock)));
  if (!copy.blocks) return false;
  copy.blockCount = source.blockCount;
  for (std::int32_t i = 0; i < source.blockCount; ++i) {
    const ChAttrBlock& block = source.blocks[i];
    copy.blocks[i] = block;
    // The struct assignment also brought the source's list pointer, which the copy must not keep.
    copy.blocks[i].list = nullptr;
    if (!block.list) continue;
    copy.blocks[i].list = duplicateList(copy.heap, block.list);
    if (!copy.blocks[i].list) return false;
  }
  return true;
}

// A missing source array leaves the target as it was and is no failure, so a table without user
// values gets a copy without them.
template <class T>
bool copyRowArray(ToolHeap* heap, const T* from, T*& to, std::int32_t rows) {
  if (!from || rows == 0) return true;
  to = static_cast<T*>(Tool_HeapMemDup(heap, from, static_cast<std::size_t>(rows) * sizeof(T)));
  return to != nullptr;
}

// Needs copy.blocks in place, so it runs after copyAttrBlocks. The row count is set only when the
// per-row arrays exist; links are then duplicated row by row.
bool copyRows(const ChFeatureTable& source, ChFeatureTable& copy) {
  const std::int32_t rows = source.rowCount;
  if (!copyRowArray(copy.heap, source.records, copy.records, rows) ||
      !copyRowArray(copy.heap, source.ids, copy.ids, rows) ||
      !copyRowArray(copy.heap, source.userValues, copy.userValues, rows)) {
    return false;
  }
  if (source.linkLists && rows > 0) {
    // Zeroed, so rows without links read as null and need no further work.
    copy.linkLists = static_cast<std::uint32_t**>(Tool_HeapCalloc(copy.heap, rows, sizeof(std::uint32_t*)));
    if (!copy.linkLists) return false;
  }
  copy.rowCount = rows;
  for (std::int32_t row = 0; row < rows; ++row) {
    ChFeature& record = copy.records[row];
    // The pointer is turned into an index and back: a record at source.blocks + 5 comes to point
    // at copy.blocks + 5.
    if (record.block) record.block = copy.blocks + (record.block - source.blocks);
    const std::uint32_t* links = source.linkLists ? source.linkLists[row] : nullptr;
    if (!links || record.linkCount == 0) continue;
    copy.linkLists[row] = duplicateLinks(copy.heap, links, record.linkCount);
    if (!copy.linkLists[row]) return false;
  }
  return true;
}

// Plain fields only. The counts of rows, blocks, dictionaries, held updates and named blocks are
// left out, as they must agree with arrays made later. Both free hints stay right because rows and
// blocks keep their indexes.
void copyHeader(const ChFeatureTable& source, ChFeatureTable& copy) {
  copy.reservedWord = source.reservedWord;
  copy.changeCounter = source.changeCounter;
  std::memcpy(copy.title, source.title, sizeof copy.title);
  copy.headerByte = source.headerByte;
  copy.titleGiven = source.titleGiven;
  copy.liveCount = source.liveCount;
  copy.headerFlagsByte = source.headerFlagsByte;
  copy.headerReservedByte = source.headerReservedByte;
  copy.headerWord = source.headerWord;
  copy.flags = source.flags;
  copy.editCallback = source.editCallback;
  copy.freeRowHint = source.freeRowHint;
  copy.freeBlockHint = source.freeBlockHint;
}

bool copyContents(const ChFeatureTable& source, ChFeatureTable& copy) {
  copyHeader(source, copy);
  if (source.dictionaryCount > 0 && source.dictionaries) {
    // Only the array of handles is duplicated; the dictionaries behind them are shared by both
    // tables.
    copy.dictionaries = static_cast<DictHandle**>(
        Tool_HeapMemDup(copy.heap, source.dictionaries, static_cast<std::size_t>(source.dictionaryCount) * sizeof(DictHandle*)));
    if (!copy.dictionaries) return false;
    copy.dictionaryCount = source.dictionaryCount;
  }
  if (source.datasetParams) {
    // This record lives on the process heap, not on the table's, so no heap is passed.
    copy.datasetParams = chart::model::duplicateDatasetParams(source.datasetParams);
    if (!copy.datasetParams) return false;
  }
  // Stops at the first failure, leaving the partial copy for CopyFeatureTable to destroy.
  // Attribute blocks come before rows, whose records point into them.
  return copyHeldUpdates(source, copy) && copyNamedBlocks(source, copy) && copyAttrBlocks(source, copy) &&
         copyRows(source, copy);
}

// A file's reader makes every per-row array, so the copy has them all.
bool copyStoredRows(const ChFeatureTable& from, ChFeatureTable& to, const chart::model::LeftOut* leftOut) {
  // Makes the arrays at full size up front, so the loops below only fill slots.
  if (!chart::model::FeatureTableFiller(&to).allocate(static_cast<std::size_t>(from.rowCount),
                                                       static_cast<std::size_t>(from.blockCount))) {
    return false;
  }
  for (std::int32_t i = 0; i < from.blockCount; ++i) {
    // Brings the source's list pointer along; the lines below clear it or replace it with a
    // duplicate.
    to.blocks[i] = from.blocks[i];
    // A left-out block keeps its slot and class; its list is never read.
    if (leftOut && leftOut->block(i)) {
      to.blocks[i].list = nullptr;
      continue;
    }
    if (const ChAttrList* list = from.blocks[i].list) {
      to.blocks[i].list = duplicateList(to.heap, list);
      if (!to.blocks[i].list) return false;
    }
  }
  for (std::int32_t row = 0; row < from.rowCount; ++row) {
    to.records[row] = from.records[row];
    // The same index is kept, so a record whose block was left out still has its class.
    if (from.records[row].block) to.records[row].block = to.blocks + (from.records[row].block - from.blocks);
    // Where the source has no such array, the slots keep the zeros they were made with.
    if (from.ids) to.ids[row] = from.ids[row];
    if (from.userValues) to.userValues[row] = from.userValues[row];
    const std::uint32_t links = from.records[row].linkCount;
    if (links && from.linkLists && from.linkLists[row]) {
      to.linkLists[row] = duplicateLinks(to.heap, from.linkLists[row], links);
      if (!to.linkLists[row]) return false;
    }
  }
  return true;
}

// ---- Comparison ----------------------------------------------------------------

bool sameList(const ChAttrList* a, const ChAttrList* b) {
  // Two missing lists are equal; a missing and a present one are not.
  if (!a || !b) return a == b;
  const std::uint32_t size = attrListSize(a);
  // Sizes first, so the byte comparison stays inside both lists. The same attributes packed in
  // another order count as different.
  return size == attrListSize(b) && std::memcmp(attrListBytes(a), attrListBytes(b), size) == 0;
}

bool sameBlocks(const ChFeatureTable& a, const ChFeatureTable& b) {
  if (a.blockCount != b.blockCount) return false;
  for (std::int32_t i = 0; i < a.blockCount; ++i) {
    if (!chart::model::sameAttrBlock(a, b, i)) return false;
  }
  return true;
}

// Records of two tables point into different arrays, so they are compared by block index, with -1
// for a record without a block.
std::int64_t blockIndex(const ChFeatureTable& table, const ChFeature& record) {
  return record.block ? record.block - table.blocks : -1;
}

// A missing array reads as zeros, so a table that never needed user values equals one where all of
// them are 0.
std::uint32_t userValue(const ChFeatureTable& table, std::int32_t row) {
  return table.userValues ? table.userValues[row] : 0;
}

const std::uint32_t* linksOf(const ChFeatureTable& table, std::int32_t row) {
  return table.linkLists ? table.linkLists[row] : nullptr;
}

}  // namespace

namespace chart::model {

bool sameAttrBlock(const ChFeatureTable& a, const ChFeatureTable& b, std::int32_t index) {
  const ChAttrBlock& x = a.blocks[index];
  const ChAttrBlock& y = b.blocks[index];
  return x.classCode == y.classCode && x.dictIndex == y.dictIndex && sameList(x.list, y.list);
}

bool sameFeatureRow(const ChFeatureTable& a, const ChFeatureTable& b, std::int32_t row) {
  const ChFeature& x = a.records[row];
  const ChFeature& y = b.records[row];
  // Compared for free rows too, ahead of the live test.
  if (!(a.ids[row] == b.ids[row]) || userValue(a, row) != userValue(b, row)) return false;
  if ((x.flags & kChFeatureLive) != (y.flags & kChFeatureLive)) return false;
  // Both rows are free here, and whatever else their records hold does not matter.
  if (!(x.flags & kChFeatureLive)) return true;
  if (x.flags != y.flags || x.reserved4 != y.reserved4 || x.linkCount != y.linkCount || x.version != y.version ||
      x.geomRef != y.geomRef || x.reserved19 != y.reserved19 || blockIndex(a, x) != blockIndex(b, y)) {
    return false;
  }
  const std::uint32_t* xl = linksOf(a, row);
  const std::uint32_t* yl = linksOf(b, row);
  // Equal pointers also cover two missing lists; beyond this, one missing list makes the rows
  // differ.
  if (x.linkCount == 0 || xl == yl) return true;
  return xl && yl && std::memcmp(xl, yl, x.linkCount * sizeof(std::uint32_t)) == 0;
}

}  // namespace chart::model

namespace {

bool sameRows(const ChFeatureTable& a, const ChFeatureTable& b) {
  if (a.rowCount != b.rowCount) return false;
  for (std::int32_t row = 0; row < a.rowCount; ++row) {
    if (!chart::model::sameFeatureRow(a, b, row)) return false;
  }
  return true;
}

// The callback of x alone decides when there is one, so swapping the tables may ask a different
// callback.
bool sameNamedBlock(const ChFeatureTable& a, ChNamedBlock& x, const ChFeatureTable& b, const ChNamedBlock& y) {
  if (std::memcmp(x.name, y.name, sizeof x.name) != 0) return false;
  if (x.compare) return x.compare(const_cast<ChFeatureTable*>(&a), &x, const_cast<ChFeatureTable*>(&b)) == 0;
  if (x.size != y.size) return false;
  // Blocks carried only for their copy callback may have size 0; they then match by name and size
  // alone.
  if (x.size == 0) return true;
  return x.data && y.data && std::memcmp(x.data, y.data, x.size) == 0;
}

}  // namespace

namespace chart::model {

bool sameTableHeader(const ChFeatureTable& a, const ChFeatureTable& b) {
  return a.reservedWord == b.reservedWord && std::memcmp(a.title, b.title, sizeof a.title) == 0 &&
         a.headerByte == b.headerByte && a.titleGiven == b.titleGiven && a.headerFlagsByte == b.headerFlagsByte &&
         a.headerReservedByte == b.headerReservedByte && a.headerWord == b.headerWord && a.flags == b.flags;
}

// Compares handles, not contents: equal dictionaries loaded twice do not match.
bool sameDictionaries(const ChFeatureTable& a, const ChFeatureTable& b) {
  if (a.dictionaryCount != b.dictionaryCount) return false;
  for (std::int32_t i = 0; i < a.dictionaryCount; ++i) {
    if (a.dictionaries[i] != b.dictionaries[i]) return false;
  }
  return true;
}

// Paired by position, so the same blocks attached in another order do not match.
bool sameNamedBlocks(const ChFeatureTable& a, const ChFeatureTable& b) {
  const std::vector<ChNamedBlock*> first = carriedBlocks(a);
  const std::vector<ChNamedBlock*> second = carriedBlocks(b);
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (!sameNamedBlock(a, *first[i], b, *second[i])) return false;
  }
  return true;
}

}  // namespace chart::model

bool chart::model::copyStoredFeatureTable(const ChFeatureTable& from, ChFeatureTable& to, const LeftOut* leftOut) {
  // Added in index order, because the attribute blocks copied later keep their dictIndex
  // unchanged.
  for (std::int32_t i = 0; i < from.dictionaryCount; ++i) ch_AddChartDictionary(&to, ch_ChartDictionary(&from, i));
  std::memcpy(to.title, from.title, kChTableTitleSize);
  to.headerByte = from.headerByte;
  to.titleGiven = from.titleGiven;
  to.liveCount = from.liveCount;
  to.headerFlagsByte = from.headerFlagsByte;
  to.headerReservedByte = from.headerReservedByte;
  to.headerWord = from.headerWord;
  if (from.datasetParams) {
    to.datasetParams = duplicateDatasetParams(from.datasetParams);
    if (!to.datasetParams) return false;
  }
  return copyStoredRows(from, to, leftOut);
}

ChFeatureTable* CopyFeatureTable(const ChFeatureTable* table) {
  if (!table) return nullptr;
  ChFeatureTable* copy = ch_CreateFeatureTable();
  if (!copy) return nullptr;
  // Any failed step discards the whole copy, so callers get a complete table or null.
  if (!copyContents(*table, *copy)) {
    ch_DestroyFeatureTable(copy);
    return nullptr;
  }
  return copy;
}

bool FeatureTableMatches(const ChFeatureTable* a, const ChFeatureTable* b) {
  if (!a || !b) return a == b;
  // Blocks are checked before rows because rows compare block indexes, which mean the same only
  // once the blocks at those indexes are equal.
  return chart::model::sameTableHeader(*a, *b) && chart::model::sameDictionaries(*a, *b) &&
         chart::model::datasetParamsEqual(a->datasetParams, b->datasetParams) && sameBlocks(*a, *b) &&
         sameRows(*a, *b) && chart::model::sameNamedBlocks(*a, *b);
}
