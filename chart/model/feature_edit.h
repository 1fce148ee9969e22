#pragma once
// Feature edit copies: a private copy of one feature (record, attribute
// block and list, identifier, user value, links) that the ordinary record
// and attribute operations change, and that a commit writes back in one
// step (splitting a shared attribute block, telling the table's edit
// callback) or a cancel drops. The row links an edit to its feature, so
// features created while an edit is open do not disturb it.

#include <cstdint>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_types.h"

// Edit flags.
inline constexpr std::uint32_t kChEditCreated = 0x01;       // the feature was created for this edit
inline constexpr std::uint32_t kChEditDelete = 0x02;        // delete the feature on commit
inline constexpr std::uint32_t kChEditModified = 0x04;      // added for the edit callback, never stored
inline constexpr std::uint32_t kChEditAttributes = 0x08;    // set by the caller after attribute changes
inline constexpr std::uint32_t kChEditLinks = 0x10;
inline constexpr std::uint32_t kChEditGeometry = 0x20;
inline constexpr std::uint32_t kChEditDeleteSlaves = 0x8000;  // with kChEditDelete

// Allocated zero-filled on the feature table's heap. The record comes first,
// so a pointer to it is accepted wherever a feature record is; its block
// pointer points to the block below.
struct ChFeatureEdit {
  ChFeature record;
  std::int32_t row;
  ChAttrBlock block;        // with a private copy of the attribute list
  std::uint32_t* links;     // private copy of the link list (record.linkCount entries)
  ChFeatureId id;
  std::uint32_t userValue;
  ChFeatureTable* table;
  _chart_* chart;
  DictHandle* dictionary;   // the table's dictionary at the block's index
  std::uint32_t flags;
};

// An edit of the live feature with that identifier, or of the record at row
// when no identifier is given (no live check); null for a null chart, no
// such feature, a feature without attribute block, or no memory.
ChFeatureEdit* ch_BeginFeatureEdit(_chart_* chart, const ChFeatureId* id, std::int32_t row);
// Creates a feature with the identifier and begins its edit (flag 1, the
// default group byte); null for a missing chart or identifier or a failure.
ChFeatureEdit* ch_NewFeatureEdit(_chart_* chart, const ChFeatureId* id, std::uint16_t classCode,
                                 DictHandle* dictionary);
// Stores a geometry reference in the copy: 0; 1 null argument; -1 unknown kind.
int ch_EditPutGeomRef(ChFeatureEdit* edit, const ChElementRef* ref);
// Clears the copy's geometry kind: 0; 1 null edit or a different reference.
int ch_EditClearGeometry(ChFeatureEdit* edit, const ChElementRef* expected);
// Adds a link to the copy only: 0; 1 null edit, a row past the end, a link to
// the feature itself or role byte 0.
int ch_EditAddLink(ChFeatureEdit* edit, std::int32_t row, std::uint8_t role);
// 0 removed; 1 null edit or no such link; -1 a row past the end or role byte 0.
int ch_EditRemoveLink(ChFeatureEdit* edit, std::int32_t row, std::uint8_t role);

// Writes the edit back and frees it (*edit becomes null): 0; 1 a missing
// pointer, edit, table or chart, or a failed step (the edit stays); -1 a
// changed class or dictionary without flag 2 (nothing written, the edit
// stays), or a deletion the host refused (the edit ends).
int ch_CommitFeatureEdit(ChFeatureEdit** edit);
// Frees the edit (deleting a feature created for it): 0, or 1 for a null pointer or edit.
int ch_CancelFeatureEdit(ChFeatureEdit** edit);
// ch_CommitFeatureEdit with ch_LogFeatureChange as the table's edit callback.
int ch_CommitFeatureEditLogged(ChFeatureEdit** edit);
// Edit callback that logs the edited row as kind 64 in its chart's change log.
int ch_LogFeatureChange(std::uint32_t operation, void* first, void* second);

namespace chart::model {

// The open edit whose record this is, or null.
ChFeatureEdit* editOfRecord(const ChFeature* record);

}  // namespace chart::model
