#pragma once
// The area, scale and coordinate factor of DX90 data sets: from the names of
// their cell files (a letter for the cell size and scale, then the south-west
// corner in quarter degrees), from their coordinates, and from the number of
// decimals their first edges are written with.

#include <cstdint>

#include "chart/model/dataset_params.h"
#include "formats/s57/cell_area.h"
#include "formats/s57catalog/s57_catalog.h"

// The scale the first letter of a cell file's name stands for; 1 for a
// letter without one.
std::int32_t S57_Dx90NameScale(const char* fileName);
// The area of a cell file's name: 0, or 1 when the name gives none.
int S57_Dx90NameArea(const char* fileName, formats::s57::GeoArea* area);
// The area of a data set from its file names: 1 (single cell) or 2 (the
// union of the "SE" entries), 0 when none gives one.
int S57_Dx90Area(const S57Catalog* catalog, formats::s57::GeoArea* area);
// The smallest and largest coordinates of the "SE" and "SN" records of the
// data file: 0, 1 none found, 10 the file cannot be opened.
int S57_Dx90Extent(const S57Catalog* catalog, formats::s57::GeoArea* area);
// A zeroed parameter record (made when missing) whose CSCL comes from the
// single cell's file name; 0.
int S57_Dx90SingleCellParams(const S57Catalog* catalog, ChDatasetParams** params);
// COMF from the decimals of the first edges' coordinates (10 to their
// largest count, 6 when none or more than 6) and, with option 8 for a single
// cell, CSCL from the "M_CSCL" feature's CSCALE. Changes nothing for an
// edition 3 catalogue.
void S57_CellScaleAndFactor(const S57Catalog* catalog, ChDatasetParams* params);
