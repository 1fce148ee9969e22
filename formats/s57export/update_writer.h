#pragma once
// A held update of a chart written back as an S-57 edition 3 update file:
// its description record, then one update record per held record, vector
// records before feature records by category.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "formats/iso8211/iso8211.h"

// -1 without data-set parameters or dictionary; 1 when a given identifier
// does not fit, or the chart holds no (or an empty) update of that number;
// the pending message code when the file cannot be made; 2 when a record
// failed to write; else 0. The path's extension becomes the update number.
int S57_ExportUpdate(_chart_* chart, const char* path, int updateNumber, int dictionaryId, int streamKind,
                     Iso8211Block* block);
int S57_ExportUpdateFile(_chart_* chart, const char* path, int updateNumber);
