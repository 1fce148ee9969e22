#pragma once
// Saving a chart by the extension of its path: DCF files, or S-57 base
// cells for ".000".

#include "chart/model/chart_handle.h"

// 0 or an error code: 4001 for a null chart; no extension, one of more than
// four characters or "dcf" saves as DCF; "000" exports an S-57 cell with the
// usage band from the file name's third character and the agency of its
// first two letters in force (both options restored afterwards); any other
// extension 10009. A null path means the chart's name. A chart whose load
// was incomplete does not replace an existing file (10050, nothing written),
// nor does a cell that leaves out cartographic objects (10051).
int Load_SaveChart(_chart_* chart, const char* path);

// The guard of every save, 0 unless file names an existing file that the
// save would put less in the place of: LOAD_ERR_INCOMPLETE_CHART when the
// chart's load was incomplete; LOAD_ERR_OBJECTS_LEFT_OUT when file is an
// S-57 cell (".000") and the save leaves out cartographic objects of the
// chart (option 12 off, S57_CartographicLeftOut). Only the user's explicit
// choice may go past it (the workbench asks first; option 12 writes them).
int Load_RefuseReplacing(const _chart_* chart, const char* file);
