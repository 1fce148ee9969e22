#pragma once
// Test helper: a feature table with everything a whole-table copy must carry
// (shared blocks, links, user values, identifiers, dataset parameters, the
// use counts, a block with a copy callback, held updates), and a readable
// picture of its live content to compare tables by.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "chart/model/dataset_params.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/held_updates.h"
#include "tests/chart/feature_fixture.h"

namespace chart::test {

// The copy callback of block "Cpy": the new table gets its own copy of the
// eight bytes; the calls are counted.
inline int& markedBlockCopies() {
  static int copies = 0;
  return copies;
}
inline void copyMarkedBlock(ChFeatureTable*, ChNamedBlock* entry, ChFeatureTable* newTable) {
  ++markedBlockCopies();
  ch_SetBlock(newTable, "Cpy", entry->data, 8, copyMarkedBlock, nullptr);
}

struct LiveRow {
  std::int32_t row;
  std::uint16_t classCode;
  std::uint8_t dictIndex;
  std::vector<std::uint8_t> list;
  ChFeatureId id;
  std::uint32_t userValue;
  std::uint32_t flags;
  ChElementRef geomRef;
  std::uint16_t version;
  std::uint8_t reserved4;
  std::uint32_t reserved19;
  std::vector<std::uint32_t> links;
  bool operator==(const LiveRow&) const = default;
};

struct TablePicture {
  std::vector<LiveRow> rows;
  std::uint32_t changeCounter;
  std::int32_t liveCount;
  std::int32_t dictionaryCount;
  bool operator==(const TablePicture&) const = default;
};

inline TablePicture pictureOf(ChFeatureTable* table) {
  TablePicture picture{{}, table->changeCounter, table->liveCount, table->dictionaryCount};
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& r = table->records[row];
    if (!(r.flags & kChFeatureLive)) continue;
    const std::uint32_t* links = table->linkLists[row];
    picture.rows.push_back({row, r.block->classCode, r.block->dictIndex, listBytes(r.block->list), table->ids[row],
                            ch_GetFeatureUserValue(table, row), r.flags, r.geomRef, r.version, r.reserved4,
                            r.reserved19, links ? std::vector<std::uint32_t>(links, links + r.linkCount)
                                                : std::vector<std::uint32_t>{}});
  }
  return picture;
}

// Live users of every attribute block, counted.
inline std::vector<std::uint32_t> blockUsers(const ChFeatureTable* table) {
  std::vector<std::uint32_t> users(static_cast<std::size_t>(table->blockCount), 0);
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& r = table->records[row];
    if ((r.flags & kChFeatureLive) && r.block) ++users[static_cast<std::size_t>(r.block - table->blocks)];
  }
  return users;
}

class TableCopyFixture : public FeatureFixture {
 protected:
  // Rows 0-4: buoys with names, rows 1 and 2 sharing one block; a contour
  // on an edge; links 0 -> 1 (slave) and 3 <-> 4 (peers); identifiers;
  // dataset parameters; the use counts, a block copied by callback and a
  // pointed-to block; one held update with a full record.
  void fill() {
    for (int i = 0; i < 5; ++i) {
      feature(kBuoy, {{kName, 8, text("buoy " + std::to_string(i))}, {kColour, 2, {static_cast<std::uint8_t>(i)}}});
      *ch_FeatureIdSlot(table, i) = ChFeatureId{550, 1000u + static_cast<std::uint32_t>(i), 1, 0};
    }
    share(1, 2);
    ASSERT_EQ(ch_AddFeatureLink(0, 1, kChLinkSlave, table), 0);
    ASSERT_EQ(ch_AddFeatureLink(3, 4, kChLinkPeer, table), 0);
    at(3)->reserved4 = 9;
    at(4)->reserved19 = 0xABCDEF01;
    at(4)->version = 3;

    table->datasetParams = chart::model::newDatasetParams();
    table->datasetParams->dsnm = Tool_HeapStrDup(Tool_ProcessHeap(), "GB500001.000");
    table->datasetParams->dx90ThirdText = Tool_HeapStrDup(Tool_ProcessHeap(), "third");
    table->datasetParams->cscl = 22000;
    table->headerWord = 0x1234;
    table->flags = kChFormatOwn;

    ASSERT_EQ(ch_BuildUseCountBlock(table), 1);
    std::uint8_t marked[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_NE(ch_SetBlock(table, "Cpy", marked, sizeof marked, copyMarkedBlock, nullptr), nullptr);
    ASSERT_NE(ch_SetBlock(table, "Ptr", &m_foreign, 0, nullptr, nullptr), nullptr);
    addHeldUpdate();
  }

  // Points row b at row a's block and frees b's own block.
  void share(std::int32_t a, std::int32_t b) {
    ChAttrBlock* own = at(b)->block;
    if (own->list) Tool_HeapFree(table->heap, own->list);
    *own = ChAttrBlock{};
    at(b)->block = at(a)->block;
  }

  void addHeldUpdate() {
    ToolHeap* heap = table->heap;
    table->heldUpdates = static_cast<ChUpdateFile*>(Tool_HeapCalloc(heap, 1, sizeof(ChUpdateFile)));
    table->heldUpdateCount = 1;
    ChUpdateFile& update = table->heldUpdates[0];
    update.form = kChUpdateForm;
    update.number = 4;
    update.recordCount = 1;
    update.updateRecords = static_cast<ChUpdateRecord*>(Tool_HeapCalloc(heap, 1, sizeof(ChUpdateRecord)));
    ChUpdateRecord& record = update.updateRecords[0];
    record.instruction = 1;
    record.kind = 64;
    record.attrCount = 1;
    record.attrs = static_cast<ChUpdateAttr*>(Tool_HeapCalloc(heap, 1, sizeof(ChUpdateAttr)));
    record.attrs[0] = ChUpdateAttr{kName, 5, static_cast<std::uint8_t*>(Tool_HeapMemDup(heap, "light", 5))};
    record.pointerCount = 1;
    record.pointers = static_cast<ChUpdatePointer*>(Tool_HeapCalloc(heap, 1, sizeof(ChUpdatePointer)));
    record.pointers[0] = ChUpdatePointer{{110, 77}, 1};
    record.coordCount = 2;
    record.coords = static_cast<_xy_*>(Tool_HeapCalloc(heap, 2, sizeof(_xy_)));
    record.coords[1] = {5, 6};
  }

  int m_foreign = 0;
};

}  // namespace chart::test
