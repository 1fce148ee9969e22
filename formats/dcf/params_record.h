#pragma once
// A chart's data-set parameter record in its stored 184-byte layout and back.

#include "chart/model/dataset_params.h"
#include "formats/dcf/params_stream.h"

namespace formats::dcf {

StoredParams storeParams(const ChDatasetParams& params);
// Fills a zero-filled record (texts copied onto the process heap); false when
// memory fails.
bool restoreParams(const StoredParams& stored, ChDatasetParams& params);

}  // namespace formats::dcf
