#pragma once
// A feature record's class and dictionary index set in place, on a stored
// row's attribute block or an edit copy's own block: for a caller that made
// the block the record's alone (ch_UnshareAttrBlock, an edit copy) and keeps
// its attribute list fitting the class itself. No change counter rises and
// no callback is told, as a commit or the caller's own log does that.

#include <cstdint>

#include "chart/model/feature_types.h"

namespace chart::model {

// False (nothing changed) for a null record or one without attribute block.
bool setRecordClass(ChFeature* record, std::uint16_t classCode);
bool setRecordDictIndex(ChFeature* record, std::uint8_t dictIndex);

}  // namespace chart::model
