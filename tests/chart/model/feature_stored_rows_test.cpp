// Filling a fresh feature table field by field, as a chart file's reader
// does, and reading its rows back as a writer stores them.

#include "chart/model/feature_stored_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"

namespace {

using chart::model::FeatureRows;
using chart::model::FeatureTableFiller;
using chart::model::StoredAttrBlock;
using chart::model::StoredFeatureRow;

struct TableDeleter {
  void operator()(ChFeatureTable* table) const { ch_DestroyFeatureTable(table); }
};
using TablePtr = std::unique_ptr<ChFeatureTable, TableDeleter>;

// A list whose count values take valueBytes bytes 1, 2, 3, ...
ChAttrList* listOf(const FeatureTableFiller& fill, std::uint32_t valueBytes, std::uint16_t count) {
  ChAttrList* list = fill.newAttrList(chart::model::detail::kAttrListHeaderBytes + valueBytes, count);
  for (std::uint32_t i = 0; i < valueBytes; ++i) {
    chart::model::detail::attrListBytes(list)[chart::model::detail::kAttrListHeaderBytes + i] =
        static_cast<std::uint8_t>(i + 1);
  }
  return list;
}

TEST(FeatureTableFiller, FilledRowsReadBackFieldForField) {
  TablePtr table(ch_CreateFeatureTable());
  FeatureTableFiller fill(table.get());
  ASSERT_TRUE(fill.allocate(3, 2));
  fill.setAttrBlock(0, {42, 1});
  fill.setAttrBlock(1, {43, 0});
  StoredFeatureRow live;
  live.flagWord = kChFeatureLive | 0x300 | kChGeomLine;
  live.linkEntries = 2;
  live.geometry = chMakeRef(9, kChKindLine);
  live.version = 3;
  live.reservedByte = 7;
  live.reservedWord = 0xABCDEF01;
  live.attrBlock = 1;
  StoredFeatureRow free;  // a free row keeps what it stores besides its flags
  free.reservedByte = 5;
  free.version = 2;
  StoredFeatureRow sharing = live;  // a second row on the same block
  sharing.linkEntries = 0;
  fill.setRow(0, live);
  fill.setRow(1, free);
  fill.setRow(2, sharing);
  // A list replaced (as an older file joins its parts) leaves the block the newer.
  fill.replaceAttrList(1, listOf(fill, 2, 1));
  ChAttrList* list = listOf(fill, 5, 2);
  fill.replaceAttrList(1, list);
  std::uint32_t* links = fill.newLinkArray(2);
  ASSERT_NE(links, nullptr);
  links[0] = 2u << 8 | kChLinkPeer;
  links[1] = 1u << 8 | kChLinkSlave;
  fill.setLinks(0, links);
  fill.setId(2, ChFeatureId{550, 1234, 1, 0});
  fill.setUserValue(0, 17);
  fill.userValuesSet();

  const FeatureRows rows(table.get());
  ASSERT_EQ(rows.rowCount(), 3);
  ASSERT_EQ(rows.blockCount(), 2);
  EXPECT_EQ(chart::model::storedFeatureRow(table.get(), 0), live);
  EXPECT_EQ(chart::model::storedFeatureRow(table.get(), 1), free);
  EXPECT_EQ(chart::model::storedFeatureRow(table.get(), 2), sharing);
  EXPECT_EQ(chart::model::storedAttrBlock(table.get(), 0), (StoredAttrBlock{42, 1}));
  EXPECT_EQ(chart::model::storedAttrBlock(table.get(), 1), (StoredAttrBlock{43, 0}));
  EXPECT_EQ(rows[0].classCode(), 43);
  EXPECT_EQ(rows[2].attributes(), list);
  EXPECT_EQ(chart::model::detail::attrListCount(rows[0].attributes()), 2);
  EXPECT_FALSE(rows[1].hasClass());
  EXPECT_EQ(std::vector<std::uint32_t>(rows.links(0).begin(), rows.links(0).end()),
            (std::vector<std::uint32_t>{links[0], links[1]}));
  EXPECT_TRUE(rows.links(2).empty());
  EXPECT_TRUE(*rows.id(2) == (ChFeatureId{550, 1234, 1, 0}));
  EXPECT_EQ(rows.userValue(0), 17u);
  EXPECT_EQ(rows.userValue(1), 0u);
  EXPECT_EQ(table->liveCount, 0);  // the file's header gives the count, not the filler
}

TEST(FeatureTableFiller, ANewFeatureIsNumberedAfterTheFilledUserValues) {
  TablePtr table(ch_CreateFeatureTable());
  FeatureTableFiller fill(table.get());
  ASSERT_TRUE(fill.allocate(2, 2));
  EXPECT_EQ(ch_NextUserValue(table.get()), 1u);  // the table now knows a largest value
  fill.setUserValue(0, 500);
  fill.setUserValue(1, 70);
  fill.userValuesSet();
  ChFeature* made = ch_CreateFeature(42, table.get(), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ch_GetFeatureUserValue(table.get(), ch_FeatureRow(table.get(), made)), 501u);
}

TEST(FeatureTableFiller, NothingToAllocateLeavesTheTableEmpty) {
  TablePtr table(ch_CreateFeatureTable());
  ASSERT_TRUE(FeatureTableFiller(table.get()).allocate(0, 0));
  const FeatureRows rows(table.get());
  EXPECT_EQ(rows.rowCount(), 0);
  EXPECT_EQ(rows.blockCount(), 0);
  EXPECT_FALSE(rows.hasUserValues());
}

// The table's arrays shrink to nothing as they grow: emptied, an array is
// given back and left null, which is no shortage, and grows again zeroed
// from there (emptying once reported failure and kept the freed block).
TEST(FeatureArrays, AnArrayEmptiedIsFreedAndGrowsAgainZeroed) {
  TablePtr table(ch_CreateFeatureTable());
  using chart::model::detail::resizeZeroed;
  std::uint32_t* values = nullptr;
  EXPECT_TRUE(resizeZeroed(table->heap, values, 0));
  EXPECT_EQ(values, nullptr);
  ASSERT_TRUE(resizeZeroed(table->heap, values, 3));
  values[0] = values[1] = values[2] = 7;
  EXPECT_TRUE(resizeZeroed(table->heap, values, 0));
  EXPECT_EQ(values, nullptr);
  ASSERT_TRUE(resizeZeroed(table->heap, values, 2));
  EXPECT_EQ(std::vector<std::uint32_t>(values, values + 2), (std::vector<std::uint32_t>{0, 0}));
  Tool_HeapFree(table->heap, values);
}

}  // namespace
