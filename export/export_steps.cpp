/*
 * Binds the export's function pointers to the real writers and chooses the set a job uses. A step
 * added to the struct must be entered both in BuiltExportSteps and in ExportStepsComplete, or it
 * stays null without the check noticing.
 */
#include "export/export_steps.h"

#include "convert/conversion_job.h"
#include "export/buildings/building_cells.h"
#include "export/catalogue/catalogue_writer.h"
#include "export/catalogue/map_unique_id.h"
#include "export/layers/chart_reduction.h"
#include "export/layers/layer_writer.h"
#include "export/layers/special_layers.h"
#include "export/pois/poi_export.h"
#include "export/router/router_writer.h"
#include "export/scale_levels/scale_levels.h"
#include "export/single_cell_export.h"

ExportSteps BuiltExportSteps() {
  ExportSteps steps;
  steps.saveSingleCell = SaveQNMEnc;
  steps.mapUniqueId = MapUniqueId;
  steps.displayLevel = GetDisplayLevel;
  steps.scaleLevels = QNMScaleLevels;
  steps.removeFeaturesAndReload = RemoveFeaturesAndReload;
  steps.saveHeightMarks = SaveHeightMarks;
  steps.saveBuildingCells = SaveBuildingCells;
  steps.saveBackgroundAndCoverage = SaveBackgroundAndCoverage;
  steps.saveDistricts = SaveDistricts;
  steps.saveRouter = SaveRouter;
  steps.saveLayer = SaveLayer;
  steps.savePois = SavePoisAndLists;
  steps.saveCatalogue = SaveCatalogue;
  return steps;
}

bool ExportStepsComplete(const ExportSteps& s) {
  return s.saveSingleCell && s.mapUniqueId && s.displayLevel && s.removeFeaturesAndReload && s.saveBuildingCells &&
         s.saveHeightMarks && s.scaleLevels && s.saveBackgroundAndCoverage && s.saveDistricts && s.saveRouter &&
         s.saveLayer && s.savePois && s.saveCatalogue;
}

// A job's own set is used as a whole: a null step in it is not filled from the built one. The
// result is a reference, so a job's set must outlive its use.
const ExportSteps& CurrentExportSteps(const ConversionJob& job) {
  if (job.exportSteps) return *job.exportSteps;
  // Made on the first call that needs it and then shared by all jobs without a set of their own.
  static const ExportSteps built = BuiltExportSteps();
  return built;
}
