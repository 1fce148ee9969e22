#pragma once
// The data-set parameters an S-57 base cell is written with, derived from
// the chart and the options: usage band, agency, product edition texts,
// coordinate factor and lexical levels.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"

class DictHandle;

// The usage band of a cell name: the current one unless option 10 (default
// 4) differs from an unset one, a digit as the name's third character, then
// the dictionary's usage rules from the last to the first ('#' matches any
// character; an empty pattern matches every name).
std::uint8_t S57_UsageBand(const char* dsnm, std::uint8_t current, const DictHandle* dictionary);

// The coordinate factor of a chart: from its geographic set-up or its scale
// and paper units, halved until every bound fits 32 bits.
std::uint32_t S57_CoordinateFactor(const _chart_* chart);

// Fills the record for writing the chart: INTU, EXPP 1, AGEN (when none
// was read: from the cell name's agency letters, else option 3), PSDN, PRED
// and STED, CSCL,
// SOMF 10, COMF (when 0 or 10), AALL and NALL; absent texts become "" and
// UPDN "0".
void S57_PrepareCellParams(_chart_* chart, ChDatasetParams* params, const DictHandle* dictionary);
