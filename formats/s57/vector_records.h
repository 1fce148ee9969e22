#pragma once
// Vector records (VRID) of an S-57 edition 3 cell into the chart's topology:
// isolated and connected nodes, edges between them and 3D point sets
// (soundings), each named by its record's identifier.

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"

namespace formats::s57 {

// Reads one vector record; every finding is reported at the record and the
// record (or the element in hand) dropped or made as the findings allow.
void S57_VectorRecord(CellContext& cell, const Iso8211Record& record);

}  // namespace formats::s57
