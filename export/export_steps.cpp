#include "export/export_steps.h"

namespace {

ExportSteps& currentSteps() {
  static ExportSteps steps = BuiltExportSteps();
  return steps;
}

}  // namespace

ExportSteps BuiltExportSteps() {
  ExportSteps steps;
  return steps;
}

const ExportSteps& CurrentExportSteps() { return currentSteps(); }

ExportSteps SetExportSteps(const ExportSteps& steps) {
  const ExportSteps previous = currentSteps();
  currentSteps() = steps;
  return previous;
}
