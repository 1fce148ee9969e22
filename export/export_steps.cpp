#include "export/export_steps.h"

#include "export/building_cells.h"
#include "export/layer_writer.h"
#include "export/router_writer.h"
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
  return steps;
}

const ExportSteps& CurrentExportSteps() { return currentSteps(); }

ExportSteps SetExportSteps(const ExportSteps& steps) {
  const ExportSteps previous = currentSteps();
  currentSteps() = steps;
  return previous;
}
