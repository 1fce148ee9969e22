#pragma once
// A chart written as an S-57 edition 3 base cell: the description records,
// the vector records of its nodes, edges and sounding sets, and its feature
// records by category (meta, cartographic with option 12, geo, collection),
// slaves before their masters; the cell entered into an exchange-set
// catalogue.
//
// An ENC carries no cartographic objects ($AREAS, $LINES, $CSYMB, $COMPS,
// $TEXTS): they are written only when option 12 ("Write cartographic
// objects") is set. A save that leaves some out says how many in the S-57
// log, and the savers refuse to put such a save in the place of an existing
// file (chart_saver.h).

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "formats/iso8211/iso8211.h"

// -1 without data-set parameters or dictionary, 1 when the given identifier
// (0: the chart's own choice) does not fit the chart's dictionaries, else
// the result of S57_ExportCell written to a file.
int S57_ExportChart(_chart_* chart, const char* path, int dictionaryId);
// 0; the pending message code when the file cannot be made; 1 when a file
// cannot be entered into the catalogue; 2 when a record failed to write; the
// catalogue writer's result with option 4. Files are written under a
// temporary name and moved into place when complete.
int S57_ExportCell(const char* path, _chart_* chart, int dictionaryId, int streamKind, Iso8211Block* block);

// The cartographic objects of the chart that a save as a base cell leaves
// out under the current options: every live one of a dictionary a cell is
// written with while option 12 is off, none while it is on.
int S57_CartographicLeftOut(const _chart_* chart);
