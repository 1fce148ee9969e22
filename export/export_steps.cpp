#include "export/export_steps.h"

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

namespace {

ExportSteps& currentSteps() {
  static ExportSteps steps = BuiltExportSteps();
  return steps;
}

}  // namespace

ExportSteps BuiltExportSteps() {
  ExportSteps steps;
  steps.saveBuildingCells = SaveBuildingCells;
  steps.saveBackgroundAndCoverage = SaveBackgroundAndCoverage;
  steps.saveDistricts = SaveDistricts;
  steps.saveRouter = SaveRouter;
  steps.saveLayer = SaveLayer;
  steps.removeFeaturesAndReload = RemoveFeaturesAndReload;
  steps.saveHeightMarks = SaveHeightMarks;
  steps.scaleLevels = QNMScaleLevels;
  steps.saveSingleCell = SaveQNMEnc;
  steps.mapUniqueId = MapUniqueId;
  steps.displayLevel = GetDisplayLevel;
  steps.savePois = SavePoisForExport;
  steps.saveCatalogue = SaveCatalogueForExport;
  return steps;
}

const ExportSteps& CurrentExportSteps() { return currentSteps(); }

ExportSteps SetExportSteps(const ExportSteps& steps) {
  const ExportSteps previous = currentSteps();
  currentSteps() = steps;
  return previous;
}
