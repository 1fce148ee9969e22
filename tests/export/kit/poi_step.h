#pragma once
// The export's POI step run as the export runs it, with the program folder's
// POI categories ("POICategories.shm"), for tests that need a written POI
// container rather than the step's details.

#include <optional>
#include <string>

#include "export/pois/poi_export.h"

namespace export_kit {

// Writes the POI containers and lists of the chart into the package at
// outputPath (its ".wrk" folder must exist). Returns the catalogue lines the
// step adds, or nothing (with a test failure) when the rules do not compile.
// The step reports to the job.
std::optional<std::string> runProgramPoiStep(ConversionJob& job, _chart_* chart, const std::string& outputPath,
                                             PoiDisplayLevelFn displayLevel, const std::string& title,
                                             const std::string& searchName);

}  // namespace export_kit
