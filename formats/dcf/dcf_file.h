#pragma once
// DCF chart files: a whole chart (projection, topology with element
// identifiers, features with attributes, identifiers, record ids and links,
// the dictionaries used and the data-set parameters) in one table-store file
// of named streams.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"

#include "formats/load_errors.h"

// Reads the file the chart is named after (".dcf" appended to a name longer
// than 4 characters that lacks it). 0 or the code, also stored as the
// chart's lastError. A file read moves features on a single 2D edge onto a
// line of that edge.
int Load_ReadDcfFile(_chart_* chart);
// The same from a DCF image in memory (only the current identifier).
int Load_ReadDcfMemory(_chart_* chart, const void* image, std::uint32_t sizeBytes);
// Writes the chart to path (its name when null; ".dcf" appended unless the
// extension is ".dcf"). The file is written under a temporary name beside it
// and renamed into place when complete, so a failed save keeps the old file.
int Load_SaveChartDcf(_chart_* chart, const char* path);
// ": <cause>" when the last Load_SaveChartDcf of this thread failed for a
// reason the system gave ("No space left on device"), else "": appended to
// the message that reports the failure.
std::string Load_LastSaveCause();
// The file Load_SaveChartDcf writes for path.
std::string Load_DcfSavePath(const char* path);
