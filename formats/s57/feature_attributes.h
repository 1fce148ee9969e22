#pragma once
// ATTF and NATF of S-57 feature records into the features' attribute lists.

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"

namespace formats::s57 {

// One ATTF (national false) or NATF (national true) field. NATF holds UTF-16
// texts with 16-bit terminators when the data set's NALL is above 1. Findings
// are reported with the feature: 58 unknown attribute, 500 an attribute in
// the wrong field, 59 a value without end, 96 an attribute given twice (each
// ends the field), 60 a value that does not convert (the next entry follows).
void S57_FeatureAttributes(CellContext& cell, ChFeature* feature, const Iso8211Record& record,
                           const Iso8211DirEntry& field, bool national);

}  // namespace formats::s57
