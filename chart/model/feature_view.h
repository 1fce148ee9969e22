#pragma once
// Typed read views of a chart's feature table: its rows (FeatureRows) and
// one feature's record (FeatureRow) with its class, attributes, geometry
// reference and links. The code above the engine reads the table through
// them; the records, attribute blocks and per-row arrays are the engine's.
//
// Like a record pointer, a row view is good until a creation grows the
// table; FeatureRows reads the table's arrays on every call, so it stays
// good as long as the table lives.
//
//   chart::model::FeatureRows rows(chart->featureTable);
//   for (std::int32_t row : rows.liveRows())
//     if (rows[row].classCode() == kStreetClass) ...

#include <cstdint>
#include <span>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_types.h"

namespace chart::model {

// ---- One feature -------------------------------------------------------------------------------

// The record of a stored row or of an edit copy (whose first member is one).
class FeatureRow {
 public:
  explicit FeatureRow(const ChFeature* record) : m_record(record) {}

  bool isLive() const { return (m_record->flags & kChFeatureLive) != 0; }
  // kChGeomNone, kChGeomPoint, kChGeomLine or kChGeomArea.
  std::uint32_t geometryKind() const { return m_record->flags & kChFeatureGeomKindMask; }
  bool hasGeometry() const { return geometryKind() != kChGeomNone; }
  // The geometry reference as stored (element index << 8 | kind bits); it
  // means something only while hasGeometry().
  ChElementRef geometry() const { return m_record->geomRef; }
  // The element kind the reference names (its low four bits: 1, 2, 4 or 8).
  std::uint32_t geometryElementKind() const { return m_record->geomRef & 0x0F; }
  std::int32_t geometryIndex() const { return chRefIndex(m_record->geomRef); }
  // The group byte TG.
  std::uint8_t group() const { return static_cast<std::uint8_t>((m_record->flags & kChFeatureGroupMask) >> 8); }

  // Whether the record has an attribute block (a class) at all.
  bool hasClass() const { return m_record->block != nullptr; }
  // 0 without a block.
  std::uint16_t classCode() const { return m_record->block ? m_record->block->classCode : 0; }
  // Into the table's dictionaries; 0 without a block.
  std::uint8_t dictIndex() const { return m_record->block ? m_record->block->dictIndex : 0; }
  // The packed attribute list (attr_list.h); null without attributes.
  const ChAttrList* attributes() const { return m_record->block ? m_record->block->list : nullptr; }
  std::uint32_t linkCount() const { return m_record->linkCount; }
  std::uint16_t version() const { return m_record->version; }
  // The record's spare byte, stored and copied with the row but not
  // interpreted by the engine: the output engine keeps its draw mark there.
  std::uint8_t drawMark() const { return m_record->reserved4; }

 private:
  const ChFeature* m_record;
};

// ---- The table's rows ----------------------------------------------------------------------------

// The live rows of a table, lowest first. The row count and the records are
// read at each step, so the body may delete features or create them.
class LiveRows {
 public:
  struct End {};
  class Iterator {
   public:
    Iterator(const ChFeatureTable* table, std::int32_t row) : m_table(table), m_row(row) { skipFree(); }
    std::int32_t operator*() const { return m_row; }
    Iterator& operator++() {
      ++m_row;
      skipFree();
      return *this;
    }
    bool operator==(End) const { return m_row >= m_table->rowCount; }

   private:
    void skipFree() {
      while (m_row < m_table->rowCount && !(m_table->records[m_row].flags & kChFeatureLive)) ++m_row;
    }
    const ChFeatureTable* m_table;
    std::int32_t m_row;
  };

  LiveRows(const ChFeatureTable* table, std::int32_t from) : m_table(table), m_from(from) {}
  Iterator begin() const { return {m_table, m_from}; }
  End end() const { return {}; }

 private:
  const ChFeatureTable* m_table;
  std::int32_t m_from;
};

// Rows are numbered from 0; a deleted row stays as a free row with a zero
// record. A null table reads as one without rows.
class FeatureRows {
 public:
  explicit FeatureRows(const ChFeatureTable* table) : m_table(table ? table : &kNone) {}

  // Allocated rows, live and free.
  std::int32_t rowCount() const { return m_table->rowCount; }
  // Allocated attribute blocks, used and free.
  std::int32_t blockCount() const { return m_table->blockCount; }
  // Raised by every change of the table's rows.
  std::uint32_t changeCounter() const { return m_table->changeCounter; }
  bool contains(std::int32_t row) const { return row >= 0 && row < m_table->rowCount; }
  bool isLive(std::int32_t row) const { return contains(row) && (*this)[row].isLive(); }
  // The row's record; row must be below rowCount().
  FeatureRow operator[](std::int32_t row) const { return FeatureRow(&m_table->records[row]); }
  // The live rows from row from on.
  LiveRows liveRows(std::int32_t from = 0) const { return {m_table, from < 0 ? 0 : from}; }

  // Whether the table holds user values yet (the array is made when a row first needs one).
  bool hasUserValues() const { return m_table->userValues != nullptr; }
  // The row's user value as stored, free rows included; 0 without user values
  // or outside the table.
  std::uint32_t userValue(std::int32_t row) const {
    return m_table->userValues && contains(row) ? m_table->userValues[row] : 0;
  }
  // The identifier slot of a row; null without identifiers or outside the table.
  const ChFeatureId* id(std::int32_t row) const {
    return m_table->ids && contains(row) ? &m_table->ids[row] : nullptr;
  }
  // The row whose identifier slot id is; -1 when id is not one of the table's slots.
  std::int32_t rowOfId(const ChFeatureId* id) const {
    if (!m_table->ids || id < m_table->ids || id >= m_table->ids + m_table->rowCount) return -1;
    return static_cast<std::int32_t>(id - m_table->ids);
  }
  // The row's links (target row << 8 | role byte); empty without any.
  std::span<const std::uint32_t> links(std::int32_t row) const {
    if (!contains(row) || !m_table->linkLists || !m_table->linkLists[row]) return {};
    return {m_table->linkLists[row], m_table->records[row].linkCount};
  }
  // Whether an attribute block is free (class 0); block must be below blockCount().
  bool isBlockFree(std::int32_t block) const { return m_table->blocks[block].classCode == 0; }
  // A block's attribute list, null without one.
  const ChAttrList* blockAttributes(std::int32_t block) const { return m_table->blocks[block].list; }

 private:
  static constexpr ChFeatureTable kNone{};
  const ChFeatureTable* m_table;
};

}  // namespace chart::model
