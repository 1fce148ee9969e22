#pragma once
// Checks of an S-57 cell file against its catalogue entry, before its records
// are read: CRC, implementation, volume label and size.

#include <cstdint>
#include <string>

#include "formats/s57/cell_context.h"

namespace formats::s57 {

// Reports what it finds at the cell; 1 when the cell must not be read (its
// file cannot be read for the CRC, or the host's check slot answers the CRC
// check negatively), else 0. Each check asks the check slot with its message
// code first (0 runs it, positive skips it).
int checkCellFile(const CellContext& cell, const std::string& path, std::int64_t sizeBytes);

// Only the CRC check (option 18) of the file against the context's entry.
int checkCellCrc(const CellContext& cell, const std::string& path);

}  // namespace formats::s57
