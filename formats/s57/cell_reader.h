#pragma once
// Reading one S-57 edition 3 cell (binary implementation) into a chart whose
// data-set description, coordinates and dictionary are set: its vector
// records become nodes, edges and sounding sets, its feature records
// features. Findings go to the S-57 message log.

#include <string>

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"
#include "formats/s57catalog/s57_catalog.h"

namespace formats::s57 {

// cell: chart, dictionary, parameter values and pending links set. 0, or 1
// when the cell cannot be read (its file cannot be opened or read for the
// CRC, or the host refuses the CRC check).
int S57_ReadCell(CellContext& cell, const S57Catalog& catalog, const std::string& cellPath, int streamKind,
             Iso8211Block* block);

}  // namespace formats::s57
