#include "app/conversion_backends.h"

#include "import/conv/conv_callbacks.h"
#include "import/osm/osm_load.h"
#include "import/polish/polish_load.h"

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
  ConversionBackends previous = std::move(currentBackends());
  currentBackends() = std::move(backends);
  return previous;
}

bool PackageWriterAvailable() { return false; }

ConversionBackends RealBackends() {
  ConversionBackends backends;
  backends.loadOsm = LoadOSM;
  backends.loadPolish = [](const char* path, _chart_** charts, const DictNode* scheme, double scale,
                           std::uint32_t flags) { return LoadPolishMap(path, charts, scheme, scale, flags); };
  // The packaged-map writer joins this build with its library; until then an
  // export says so and fails.
  backends.saveQnm = [](const QnmWriteRequest&) {
    ConvPrint("***** the packaged-map writer is not part of this build");
    return 0;
  };
  backends.estimateChartSize = [](const _chart_*) { return std::uint32_t{0}; };
  return backends;
}

}  // namespace app
