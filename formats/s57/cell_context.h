#pragma once
// What the record readers of one S-57 cell share: the chart's topology, the
// cell's catalogue entry and factors, and the DSSI counters of what was made.

#include <array>
#include <cstdint>
#include <string>

#include "chart/model/topology.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/s57_catalog.h"

class DictHandle;

namespace formats::s57 {

// Indices of the eight DSSI record counts.
enum DssiCount : int { kNomr, kNocr, kNogr, kNolr, kNoin, kNocn, kNoed, kNofa, kDssiCountSize };

struct CellContext {
  ChTopology* topology = nullptr;
  const DictHandle* dictionary = nullptr;  // types the attributes; null reads none
  std::string fileName;                    // names the file in messages
  const S57CatalogEntry* entry = nullptr;  // the cell's catalogue entry, or null
  std::uint32_t comf = 1;                  // coordinate multiplication factor
  std::uint32_t somf = 10;                 // sounding multiplication factor
  std::array<std::uint32_t, kDssiCountSize> counts{};
};

// Reports a message at a record of the cell (its place and kind and id) and clears it.
void reportAtRecord(const CellContext& cell, const Iso8211Record& record, int recordKind, std::uint32_t recordId,
                    int code, const std::string& text, int checkNumber);

}  // namespace formats::s57
