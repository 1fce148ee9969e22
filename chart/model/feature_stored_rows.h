#pragma once
// A feature table's rows and attribute blocks field by field, as a chart
// file's streams hold them: read whole for a writer (storedFeatureRow,
// storedAttrBlock), and filled into a fresh table by a reader
// (FeatureTableFiller) before anyone else uses it. Both keep the fields the
// engine only stores and copies. The rest a stream needs is read through
// feature_view.h (identifiers, user values, links, attribute lists).
//
//   chart::model::FeatureTableFiller fill(table);
//   if (!fill.allocate(rows, blocks)) return kNoMemory;
//   fill.setRow(row, fields);  // fields.attrBlock below blocks, or -1

#include <cstddef>
#include <cstdint>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_types.h"

namespace chart::model {

// A row's record, as a value. Its fields are not named as the record's:
// tools/raw_index_sites looks for those names above the engine, and a
// stream's copy of a row is no reach into the table.
struct StoredFeatureRow {
  std::uint32_t flagWord = 0;     // kChFeature... bits, geometry kind, group byte
  std::uint32_t linkEntries = 0;  // entries of the row's link list
  ChElementRef geometry = 0;
  std::uint16_t version = 0;
  std::uint8_t reservedByte = 0;   // stored and copied, not interpreted
  std::uint32_t reservedWord = 0;  // the same
  std::int32_t attrBlock = -1;     // the attribute block's index, -1 for none

  bool isLive() const { return (flagWord & kChFeatureLive) != 0; }
  // The geometry kind and group bits of flagWord with the live bit: what an
  // older stored row that holds a feature keeps of its flags.
  static std::uint32_t liveFlagsOf(std::uint32_t kindAndGroup) {
    return (kindAndGroup & (kChFeatureGeomKindMask | kChFeatureGroupMask)) | kChFeatureLive;
  }
  bool hasGeometry() const { return (flagWord & kChFeatureGeomKindMask) != 0; }
  bool operator==(const StoredFeatureRow&) const = default;
};

// An attribute block without its list (FeatureRows::blockAttributes reads that).
struct StoredAttrBlock {
  std::uint16_t classCode = 0;  // 0: a free block
  std::uint8_t dictIndex = 0;
  bool operator==(const StoredAttrBlock&) const = default;
};

// Row row of the table; row below its row count.
inline StoredFeatureRow storedFeatureRow(const ChFeatureTable* table, std::int32_t row) {
  const ChFeature& record = table->records[row];
  StoredFeatureRow fields;
  fields.flagWord = record.flags;
  fields.linkEntries = record.linkCount;
  fields.geometry = record.geomRef;
  fields.version = record.version;
  fields.reservedByte = record.reserved4;
  fields.reservedWord = record.reserved19;
  fields.attrBlock = record.block ? static_cast<std::int32_t>(record.block - table->blocks) : -1;
  return fields;
}

// Attribute block block of the table; block below its block count.
inline StoredAttrBlock storedAttrBlock(const ChFeatureTable* table, std::int32_t block) {
  return {table->blocks[block].classCode, table->blocks[block].dictIndex};
}

// Fills a fresh table (no rows, no blocks) that its reader alone holds. Rows
// and blocks are given by number, each below the counts allocate made; the
// lists and link arrays it makes live on the table heap and belong to the
// table once handed to it. Nothing is counted or announced: the table is not
// in use yet.
class FeatureTableFiller {
 public:
  explicit FeatureTableFiller(ChFeatureTable* table) : m_table(table) {}

  // rows rows (with identifier, user-value and link-list slots) and blocks
  // attribute blocks, all zero; false when memory fails.
  bool allocate(std::size_t rows, std::size_t blocks);

  void setAttrBlock(std::int32_t block, const StoredAttrBlock& fields) {
    m_table->blocks[block].classCode = fields.classCode;
    m_table->blocks[block].dictIndex = fields.dictIndex;
  }
  // The block's attribute list; null without one.
  ChAttrList* attrList(std::int32_t block) const { return m_table->blocks[block].list; }
  // A list of sizeBytes bytes holding count values on the table heap, its
  // header set and its values left to the caller; null when memory fails.
  ChAttrList* newAttrList(std::uint32_t sizeBytes, std::uint16_t count) const;
  // Gives the block list (may be null), freeing the list it had.
  void replaceAttrList(std::int32_t block, ChAttrList* list);

  // Every field of the row's record; fields.attrBlock must be below the block count.
  void setRow(std::int32_t row, const StoredFeatureRow& fields) {
    ChFeature& record = m_table->records[row];
    record.flags = fields.flagWord;
    record.linkCount = fields.linkEntries;
    record.geomRef = fields.geometry;
    record.version = fields.version;
    record.reserved4 = fields.reservedByte;
    record.reserved19 = fields.reservedWord;
    record.block = fields.attrBlock >= 0 ? &m_table->blocks[fields.attrBlock] : nullptr;
  }
  // count zero link words on the table heap, for setLinks; null when memory
  // fails (and for count 0).
  std::uint32_t* newLinkArray(std::uint32_t count) const;
  // Gives the row its link list of as many entries as its record counts.
  void setLinks(std::int32_t row, std::uint32_t* links) { m_table->linkLists[row] = links; }
  void setId(std::int32_t row, const ChFeatureId& id) { m_table->ids[row] = id; }
  // Call userValuesSet() once the values are in: the table keeps a largest value.
  void setUserValue(std::int32_t row, std::uint32_t value) { m_table->userValues[row] = value; }
  void userValuesSet();

 private:
  ChFeatureTable* m_table;
};

}  // namespace chart::model
