#pragma once
// The data-set description of a binary S-57 edition 3 cell: DSID and DSSI in
// its first record, DSPM in its second, into the chart's parameter record.

#include <string>

#include "chart/model/dataset_params.h"
#include "formats/iso8211/iso8211.h"

namespace formats::s57 {

// Reads the description from the start of an open cell into params (texts
// on the process heap). False with the message pending when the cell has no
// usable description: 77/81/83 a record is missing, 78 a wrong record name,
// 80/82/84 a field ends early. Findings that let reading go on (40 a bad
// RCID, 84 a scale of 0 or no units) are reported at the record.
bool S57_ReadDatasetDescription(Iso8211File& file, ChDatasetParams& params);

// The DSID field of a record (message 77, 78 or 80 pending when false) and
// its DSSI field (81 or 82 pending when false).
bool readDsidField(const Iso8211File& file, const Iso8211Record& record, ChDatasetParams& params);
bool readDssiField(const Iso8211Record& record, ChDatasetParams& params);

}  // namespace formats::s57
