#pragma once
// The records of a chart's feature table. Chart files store the 23-byte
// feature record, the 7-byte attribute block and the 26-byte table header;
// in memory they are plain structs with every stored field (reserved ones
// included, copied unchanged), and the chart file readers and writers
// serialise them field by field.

#include <cstddef>
#include <cstdint>

#include "chart/model/chart_types.h"
#include "support/tool/tool_heap.h"

class DictHandle;
struct ChDatasetParams;
struct ChUpdateFile;
struct ChFeatureTable;
struct _chart_;

// A packed attribute list: u32 total size, u16 count, then the values, each
// i16 code, u8 type and the data (little-endian bytes on the table heap).
struct ChAttrList;

// Flag word of a feature record.
inline constexpr std::uint32_t kChFeatureGeomKindMask = 0x7;  // 0 none, 1 point, 2 line, 3 area
inline constexpr std::uint32_t kChFeatureGroupMask = 0xFF00;  // the group byte TG
inline constexpr std::uint32_t kChFeatureLive = 0x40000000;
inline constexpr std::uint32_t kChFeatureWriterMark = 0x80000000;

inline constexpr std::uint32_t kChGeomNone = 0;
inline constexpr std::uint32_t kChGeomPoint = 1;
inline constexpr std::uint32_t kChGeomLine = 2;
inline constexpr std::uint32_t kChGeomArea = 3;

// Table flags: the low byte is the chart format type.
inline constexpr std::uint32_t kChFormatTypeMask = 0xFF;
inline constexpr std::uint32_t kChFormatS57 = 3;
inline constexpr std::uint32_t kChFormatOwn = 10;  // editions are fingerprints
inline constexpr std::uint32_t kChFormatHeaderRecord = 11;
inline constexpr std::uint32_t kChTableNoUserValues = 0x40000000;  // new rows get no user value
inline constexpr std::uint32_t kChTableNoRowReuse = 0x80000000;    // rows of deleted features stay free

inline constexpr std::uint32_t kChFeatureTableTag = 0x5361426C;  // "lBaS"
inline constexpr std::int32_t kChFeatureRowStep = 256;
inline constexpr std::size_t kChFeatureTableHeapBytes = 10240;
inline constexpr std::size_t kChTableTitleSize = 12;
inline constexpr std::int32_t kChMaxLinkTargetRow = 0xFFFFFF;

// Operations passed to the feature callback besides the codes it builds.
inline constexpr std::uint32_t kChFeatureCreated = 1;
inline constexpr std::uint32_t kChFeatureDeleting = 2;
inline constexpr std::uint32_t kChFeatureGeometryChanged = 32;
inline constexpr std::uint32_t kChFeatureAttrChanged = 8;    // code << 8 | 8
inline constexpr std::uint32_t kChFeatureLinkAdded = 17;     // other row << 8 | 17
inline constexpr std::uint32_t kChFeatureLinkRemoved = 18;   // other row << 8 | 18
// Host notices of Tool_AskObjectChange / Tool_NotifyObjectCreated.
inline constexpr int kChObjectFeature = 64;

// The 10-byte feature identifier; all zero means none.
struct ChFeatureId {
  std::uint16_t agency;     // producing agency (S-57 AGEN)
  std::uint32_t number;     // feature identification number (FIDN)
  std::uint16_t subdivision;  // FIDS
  std::uint16_t extra;      // kept as given
};

inline constexpr bool operator==(const ChFeatureId& a, const ChFeatureId& b) {
  return a.agency == b.agency && a.number == b.number && a.subdivision == b.subdivision && a.extra == b.extra;
}

// The feature records and attribute blocks of the table.
#include "chart/model/detail/feature_rows.h"

// Named data blocks that other parts attach to a table.
struct ChNamedBlock;
using ChBlockCopyCallback = void (*)(ChFeatureTable* table, ChNamedBlock* entry, ChFeatureTable* newTable);
using ChBlockReleaseCallback = void (*)(ChFeatureTable* table, ChNamedBlock* entry);
using ChBlockCompareCallback = int (*)(ChFeatureTable* table, ChNamedBlock* entry, ChFeatureTable* other);

inline constexpr std::uint8_t kChBlockOwned = 0x01;  // the table owns a copy of the data

struct ChNamedBlock {
  char name[3];  // compared exactly, all three characters
  std::uint8_t flags;
  void* data;
  std::uint32_t size;  // of the owned copy
  ChBlockCopyCallback copy;        // called instead of copying when the table is duplicated
  ChBlockReleaseCallback release;  // called when the entry is replaced, removed or destroyed
  ChBlockCompareCallback compare;  // 0 for equal; set by ch_SetBlockCompare
};

// The feature callback: (table, row, operation) after changes of real rows.
using ChFeatureCallback = void (*)(ChFeatureTable* table, std::int32_t row, std::uint32_t operation);
// The table's edit callback, called in three shapes: (2, identifier, chart)
// before a deletion; (flags, edit, null) for a created feature being
// committed; (flags | 4, edit, pre-edit copy) for a modification.
using ChEditCallback = int (*)(std::uint32_t operation, void* first, void* second);

// The feature table of one chart, zero-filled on its own heap. The fields
// from title to headerWord are the 26-byte header that chart files store.
struct ChFeatureTable {
  std::uint32_t tag;  // kChFeatureTableTag
  ToolHeap* heap;
  std::int16_t reservedWord;      // kept and copied, not interpreted
  std::uint32_t changeCounter;    // raised by every change; 1 after creation
  char title[kChTableTitleSize];
  std::uint8_t headerByte;        // stored with the header
  std::uint8_t titleGiven;        // set to 1 by chart readers that give the title
  std::int32_t liveCount;
  std::int32_t dictionaryCount;
  std::uint8_t headerFlagsByte;   // stored with the header, not interpreted
  std::uint8_t headerReservedByte;
  std::int16_t headerWord;
  std::uint32_t flags;            // format type, kChTable... bits
  std::int32_t rowCount;          // allocated rows, live and free
  std::int32_t blockCount;        // allocated attribute blocks
  ChAttrBlock* blocks;
  ChFeature* records;
  ChFeatureId* ids;
  std::uint32_t* userValues;      // null until first needed
  std::uint32_t** linkLists;      // per row: target row << 8 | role byte entries
  DictHandle** dictionaries;
  ChDatasetParams* datasetParams; // process heap, or null
  std::int32_t heldUpdateCount;
  ChUpdateFile* heldUpdates;
  ChEditCallback editCallback;
  std::int32_t namedBlockCount;
  ChNamedBlock* namedBlocks;
  std::int32_t freeRowHint;       // no row below it is free
  std::int32_t freeBlockHint;     // no attribute block below it is free
  // The largest user value of any row, live or free, while
  // largestUserValueKnown: each creation numbers its row after it, and a
  // walk of every row per creation made filling a big table quadratic.
  // Code that writes userValues other than through the table's functions
  // forgets it (chart::model::forgetLargestUserValue).
  mutable std::uint32_t largestUserValue;
  mutable bool largestUserValueKnown;
  // Rows visited by the walks of creations, deletions and use counts: a
  // count of work done, which tests compare across input sizes.
  mutable std::uint64_t rowsVisited;
  // Its changes reach no feature callback (ch_SetChartObserved).
  bool unobserved;
};
