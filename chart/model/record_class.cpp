#include "chart/model/record_class.h"

#include "chart/model/detail/feature_rows.h"

namespace chart::model {

bool setRecordClass(ChFeature* record, std::uint16_t classCode) {
  if (!record || !record->block) return false;
  record->block->classCode = classCode;
  return true;
}

bool setRecordDictIndex(ChFeature* record, std::uint8_t dictIndex) {
  if (!record || !record->block) return false;
  record->block->dictIndex = dictIndex;
  return true;
}

}  // namespace chart::model
