// Start-up and shut-down of the chart-opening library, the default
// projection and the projection functions of a chart.

#include "formats/registry/load_library.h"

#include <memory>
#include <new>

#include "platform/win/sync.h"
#include "support/geodesy/lambert_azimuthal.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_stages.h"
#include "support/tool/library_state.h"
#include "support/tool/object_store.h"
#include "support/tool/version_check.h"
#include "formats/registry/detail/chart_mutex.h"

namespace {

constexpr double kDefaultLatRad = 1.08035880698449;    // 61.9°
constexpr double kDefaultLonRad = 0.2879793265790644;  // 16.5°
constexpr double kDefaultMainLatRad = 0.7853981633974483;  // 45°
constexpr double kDefaultScale = 13000000.0;
constexpr double kDefaultUnitsPerMm = 100.0;

LibraryState g_loadState;
GeodProjection g_defaultProjection;
formats::registry::VersionFunction g_coreVersion = ch_LibraryVersion;

bool coreVersionMatches() { return libraryVersionsMatch({{"Core", g_coreVersion, kChLibraryVersion}}); }

bool startLoadLibrary() {
  if (Tool_RegCreateFolder(nullptr, kChChartFolder, nullptr) != 0) return false;
  if (Tool_RegCreateFolder(nullptr, kLoadViewFolder, nullptr) != 0) {
    Tool_RegRemoveFolder(nullptr, kChChartFolder);
    return false;
  }
  g_defaultProjection = GeodProjection{};
  Geod_InitMercator(kDefaultLatRad, kDefaultLonRad, kDefaultMainLatRad, kDefaultScale, kDefaultUnitsPerMm, "W84",
                    0.0, 0.0, &g_defaultProjection);
  formats::registry::detail::openChartMutex();
  return true;
}

void stopLoadLibrary() {
  formats::registry::detail::closeChartMutex();
  Tool_RegRemoveFolder(nullptr, kChChartFolder);
  Tool_RegRemoveFolder(nullptr, kLoadViewFolder);
}

}  // namespace

int Load_Init() { return libraryInit(g_loadState, coreVersionMatches, startLoadLibrary); }

void Load_Exit() { libraryRelease(g_loadState, stopLoadLibrary); }

int Load_LibraryVersion() { return LOAD_LIBRARY_VERSION; }

const GeodProjection& Load_DefaultProjection() { return g_defaultProjection; }

ToolHandlerChain* Load_CreateHandlerChain(int) { return Tool_ChainCreate(nullptr); }

ChProjectionFuncs* Load_CreateProjectionFuncs(ToolHeap* heap, const GeodProjection* projection) {
  if (!heap || !projection) return nullptr;
  if (projection->code != kGeodCodeSl) return ch_CreateProjectionFuncs(projection, heap);
  void* block = Tool_HeapAllocFlags(heap, sizeof(ChProjectionFuncs), TOOL_HEAP_ZERO_MEMORY);
  if (!block) return nullptr;
  return new (block) ChProjectionFuncs{Geod_AzimuthalForward, Geod_AzimuthalInverse, Geod_GeoToPlane,
                                       Geod_PlaneToGeo,       Geod_PlaneToAzimuthal, Geod_AzimuthalToPlane};
}

namespace formats::registry {

VersionFunction setCoreVersionFunction(VersionFunction function) {
  const VersionFunction previous = g_coreVersion;
  g_coreVersion = function ? function : ch_LibraryVersion;
  return previous;
}

}  // namespace formats::registry
