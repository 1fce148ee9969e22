/*
 * Holds one set of conversion calls for the whole program. The set is built from the real readers
 * and writer at its first use; SetBackends exchanges it and hands back the old one, so that a
 * caller can restore it.
 */
#include "app/conversion_backends.h"

#include "convert/conv_callbacks.h"
#include "export/cells/cell_zones.h"
#include "export/export_steps.h"
#include "export/package_export.h"
#include "export/qnm_export.h"
#include "import/osm/osm_load.h"
#include "import/polish/polish_load.h"

// An array parameter is passed as a pointer, so the compiler would not notice differing slot
// counts by itself.
static_assert(app::kPolishResultCharts == kPolishChartSlots, "the document passes the reader's own number of chart slots");

namespace app {
namespace {

ConversionBackends& currentBackends() {
  static ConversionBackends backends = RealBackends();
  return backends;
}

}  // namespace

const ConversionBackends& Backends() { return currentBackends(); }

ConversionBackends SetBackends(ConversionBackends backends) {
  // The object itself stays in place: a reference obtained from Backends() sees the new calls.
  ConversionBackends previous = std::move(currentBackends());
  currentBackends() = std::move(backends);
  return previous;
}

bool PackageWriterAvailable() { return ExportStepsComplete(BuiltExportSteps()); }

ConversionBackends RealBackends() {
  ConversionBackends backends;
  backends.loadOsm = [](ConversionJob& job, const char* path, _chart_** chart, double scale, const char* language,
                        const double* bounds, std::uint32_t options, int extra) {
    return LoadOSM(job, path, chart, scale, language, bounds, options, extra);
  };
  backends.loadPolish = [](ConversionJob& job, const char* path, _chart_** charts, const DictNode* scheme, double scale,
                           std::uint32_t flags) { return LoadPolishMap(job, path, charts, scheme, scale, flags); };
  backends.saveQnm = WritePackage;
  backends.estimateChartSize = [](const _chart_* chart) { return EstimateChartSize(chart); };
  return backends;
}

}  // namespace app
