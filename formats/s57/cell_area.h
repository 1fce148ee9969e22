#pragma once
// The geographic area of an S-57 edition 3 cell: its catalogue entry's
// bounds, or else the first coordinate of the cell.

#include <cstdint>

#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/s57_catalog.h"

namespace formats::s57 {

// Radians.
struct GeoArea {
  double north = 0;
  double west = 0;
  double south = 0;
  double east = 0;
};

enum CellAreaSource : int {
  kNoArea = 0,
  kAreaFromFirstPoint = 1,  // one point: the first SG2D pair of the cell
  kAreaFromCatalog = 2,
};

// The area of a cell whose coordinates are in units of 1/comf degree; the
// file is read only when the catalogue entry gives no bounds.
CellAreaSource S57_CellArea(const S57CatalogEntry* entry, Iso8211File* file, std::uint32_t comf, GeoArea& area);

}  // namespace formats::s57
