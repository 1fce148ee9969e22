#pragma once
// Feature records (FRID) of an S-57 edition 3 cell into the chart's features:
// class, group, primitive and version, identifier (FOID), attributes,
// geometry and pending feature links.

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"

namespace formats::s57 {

void S57_FeatureRecord(CellContext& cell, const Iso8211Record& record);

}  // namespace formats::s57
