#include "app/conversion_backends.h"

#include "import/conv/conv_callbacks.h"
#include "import/osm/osm_load.h"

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

ConversionBackends RealBackends() {
  ConversionBackends backends;
  backends.loadOsm = LoadOSM;
  // The Polish reader and the packaged-map writer join this build with their
  // libraries; until then a conversion says so and fails.
  backends.loadPolish = [](const char*, _chart_**, const DictNode*, double, std::uint32_t) {
    ConvPrint("***** the Polish map reader is not part of this build");
    return 0;
  };
  backends.saveQnm = [](const QnmWriteRequest&) {
    ConvPrint("***** the packaged-map writer is not part of this build");
    return 0;
  };
  backends.estimateChartSize = [](const _chart_*) { return std::uint32_t{0}; };
  return backends;
}

}  // namespace app
