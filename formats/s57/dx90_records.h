#pragma once
// The records of DX90 cell files (character-coded ISO 8211): nodes ("SN"),
// points ("SP"), edges ("SE") and features ("FE"), named by 10 characters
// that become the identifiers of the elements and features made.

#include <cstdint>

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"
#include "formats/s57catalog/s57_catalog.h"

// One spatial record ("SN", "SP", "SE") into the cell's topology; findings
// are reported at the record.
void S57_Dx90SpatialRecord(formats::s57::CellContext& cell, const Iso8211Record& record);
// One feature record ("FE") into the chart's feature table.
void S57_Dx90FeatureRecord(formats::s57::CellContext& cell, const Iso8211Record& record);
// Reads a cell file of the catalogue three times: nodes and points, edges,
// features. 0, or 1 when the file cannot be opened.
int S57_ReadDx90Cell(formats::s57::CellContext& cell, const S57Catalog& catalog, const char* fileName);
// The connected nodes made for edges without node pointers ("XX___%05u")
// since the last cell's edge pass began.
int S57_Dx90MadeNodes();
// The dictionary item's code of an object or attribute acronym, 0xFFFF when unknown.
std::uint16_t S57_ObjectCodeByAcronym(const char* acronym, const DictHandle* dictionary);
std::uint16_t S57_AttrCodeByAcronym(const char* acronym, const DictHandle* dictionary);
