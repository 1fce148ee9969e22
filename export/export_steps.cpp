#include "export/export_steps.h"

#include "convert/conversion_job.h"
#include "export/building_cells.h"
#include "export/catalogue_writer.h"
#include "export/chart_reduction.h"
#include "export/layer_writer.h"
#include "export/map_unique_id.h"
#include "export/poi_export.h"
#include "export/router_writer.h"
#include "export/scale_levels.h"
#include "export/single_cell_export.h"
#include "export/special_layers.h"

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

const ExportSteps& CurrentExportSteps(const ConversionJob& job) {
  if (job.exportSteps) return *job.exportSteps;
  static const ExportSteps built = BuiltExportSteps();
  return built;
}
