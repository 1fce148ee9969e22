#pragma once
// Feature-to-feature pointers (FFPT): collected while the cells are read and
// made into links after the last one, when every target exists.

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"

namespace formats::s57 {

// Adds the FFPT pointers of the record to the cell's pending links; 441 a
// field too short, 89 a RIND above 3 (each ends the field).
void S57_FeatureLinks(CellContext& cell, ChFeature* feature, const Iso8211Record& record);

// Makes the links of the pending list and empties it: 90 a missing target,
// 443 a pointer to a master, 444 one feature pointing with several RIND,
// 442 a peer pointer of a collection not returned.
void S57_ResolveFeatureLinks(CellContext& cell);

}  // namespace formats::s57
