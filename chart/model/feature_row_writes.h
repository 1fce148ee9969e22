#pragma once
// Named writes of a feature row's record, for the readers, converters and
// writers above the engine that set a row's flags, geometry or class
// themselves (feature_view.h reads them). A row's attribute entries, links
// and identifier change through the table's functions (feature_table.h,
// feature_edit.h), which also count the change; these do not.
//
//   chart::model::FeatureRowWriter(record).setGeometryKind(kChGeomPoint);

#include <cstdint>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_types.h"

namespace chart::model {

// The geometry kind a code gives a record: its low three bits, as
// FeatureRowWriter::setGeometryKind keeps them (an S-57 primitive 1, 2 or 3
// is the kind itself).
inline constexpr std::uint32_t geometryKindBits(std::uint32_t code) { return code & kChFeatureGeomKindMask; }

class FeatureRowWriter {
 public:
  explicit FeatureRowWriter(ChFeature* record) : m_record(record) {}

  // Clears the live bit only: the row keeps its block and geometry, so a
  // loader that drops it before the table is in use leaves nothing behind
  // that a walk of live rows would see.
  void dropLive() { m_record->flags &= ~kChFeatureLive; }
  // kChGeomNone, kChGeomPoint, kChGeomLine or kChGeomArea; the other flag bits stay.
  void setGeometryKind(std::uint32_t kind) {
    m_record->flags = (m_record->flags & ~kChFeatureGeomKindMask) | geometryKindBits(kind);
  }
  // The writers' visited mark; ch_ClearWriterMarks clears it for a whole table.
  bool hasWriterMark() const { return (m_record->flags & kChFeatureWriterMark) != 0; }
  void setWriterMark() { m_record->flags |= kChFeatureWriterMark; }
  // The spare byte FeatureRow::drawMark reads; the engine neither counts nor
  // notifies the change, as the mark is the drawers' own.
  void setDrawMark(std::uint8_t mark) { m_record->reserved4 = mark; }

 private:
  ChFeature* m_record;
};

// Brings a free row of a preallocated table to life on the attribute block
// of its own number, with class classCode and no attributes, and counts it.
// False, and nothing changed, when the row is live or outside the table, or
// its block is outside the table or taken.
inline bool ReviveRowOnOwnBlock(ChFeatureTable* table, std::int32_t row, std::uint16_t classCode) {
  if (!table || row < 0 || row >= table->rowCount || row >= table->blockCount) return false;
  ChFeature& record = table->records[row];
  ChAttrBlock& block = table->blocks[row];
  if ((record.flags & kChFeatureLive) || block.classCode != 0) return false;
  record.flags |= kChFeatureLive;
  record.block = &block;
  block.classCode = classCode;
  block.dictIndex = 0;
  block.list = nullptr;
  ++table->liveCount;
  return true;
}

}  // namespace chart::model
