/*
 * Turns a path into an open chart. The file kind chosen for the path either refuses it, hands it
 * to the installed picture opener, or gives the loader bits from which Load_OpenChartByKindEx
 * builds a handler chain. Load_OpenChart then runs that chain: a loader reads the file or memory
 * image at the first open message and frees topology and feature table at the last close. Only a
 * chart whose lastError is 0 afterwards gets its border and wrap longitude.
 */
#include "formats/opener/chart_opener.h"

#include <string>

#include "chart/model/feature_table.h"
#include "formats/dcf/dcf_file.h"
#include "formats/load_errors.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_loader.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace {

// Null until an opener is installed; while it is null, Load_OpenChartFileEx returns null for
// pictures.
LoadPictureOpener g_pictureOpener = nullptr;

// Index of each side in the border array; the west side also serves as the wrap longitude in
// setBorderAndWrap.
enum BorderSide { kNorth = 0, kWest = 1, kSouth = 2, kEast = 3 };

// A chart that loaded: its border, and where its projection wraps.
void setBorderAndWrap(_chart_* chart) {
  GeodProjection& record = *chart->projection;
  // The wrap mode is switched off in the record before the border is asked for, so the border is
  // worked out with the mode already settled.
  if (record.code == kGeodCodeRm && Geod_IsWrapDisabled()) {
    record.params.setU32(geod_slot::kMercatorWrapMode, kGeodWrapNone);
  }
  double border[4] = {};
  Load_GetChartGeoBorder(chart, border);
  for (int side = 0; side < 4; ++side) record.geoBounds[static_cast<std::size_t>(side)] = border[side];
  // A chart reaching west of its origin wraps at its west border.
  const double wrapLongitude = chart->topology.xmin < 0 ? border[kWest] : record.centreLon;
  Geod_SetWrapLongitude(0, &wrapLongitude, &record);
  GeodGeoPoint centre;
  // The centre is read back and set again because the wrap longitude has just changed; this puts
  // it through Geod_SetCentre with the new wrap in force.
  Geod_GetCentre(&centre, record);
  Geod_SetCentre(centre, &record);
}

// Used by both loaders at last close. The pointer is cleared so that nothing later finds a
// destroyed table on the chart.
void releaseLoaded(_chart_* chart) {
  ch_FreeTopology(&chart->topology);
  if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = nullptr;
}

}  // namespace

// Handing back the previous opener lets a caller restore it later; passing null turns picture
// opening off.
LoadPictureOpener Load_SetPictureOpener(LoadPictureOpener opener) {
  const LoadPictureOpener previous = g_pictureOpener;
  g_pictureOpener = opener;
  return previous;
}

int Load_DcfLoaderHandler(void* context, void* data, int message, int previousResult, int*) {
  auto* chart = static_cast<_chart_*>(context);
  switch (message) {
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    case kChMessageFirstOpen: {
      const auto* request = static_cast<const LoadOpenRequest*>(data);
      // The image size alone decides the source: 0, or no request at all, reads the file the chart
      // is named after.
      const int result = request && request->imageSize != 0
                             ? Load_ReadDcfMemory(chart, request->imageAddress,
                                                  static_cast<std::uint32_t>(request->imageSize))
                             : Load_ReadDcfFile(chart);
      if (result != LOAD_OK) return -1;
      chart->projectionFuncs = Load_CreateProjectionFuncs(chart->heap, chart->projection);
      // Success passes on the result of the handlers before it in the chain, so an earlier error
      // is not overwritten by 0.
      return previousResult;
    }
    case kChMessageLastClose:
      releaseLoaded(chart);
      return 0;
    default: return -1;
  }
}

int Load_Dx90LoaderHandler(void* context, void* data, int message, int previousResult, int*) {
  auto* chart = static_cast<_chart_*>(context);
  switch (message) {
    case TOOL_CHAIN_JOIN:
    case TOOL_CHAIN_LEAVE: return 0;
    case kChMessageFirstOpen: {
      const auto* request = static_cast<const LoadOpenRequest*>(data);
      // S57_LoadCell fills a topology that must already exist, so an empty one, with cross
      // references and id attributes enabled, is set up first.
      if (ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs) != 0) {
        chart->lastError = LOAD_ERR_LOADER;
        return LOAD_ERR_LOADER;
      }
      // The block type takes a non-const address, hence the cast. It reaches the loader only for a
      // memory image; for a file the loader gets null instead.
      Iso8211Block image{const_cast<void*>(request ? request->imageAddress : nullptr), request ? request->imageSize : 0};
      const bool fromMemory = request && request->imageSize != 0;
      // The chart pointer goes in by address, so the lines after the call work on whatever pointer
      // the loader leaves in it.
      const int result = S57_LoadCell(chart->name, &chart, request ? request->messageList : nullptr,
                                      fromMemory ? ISO8211_STREAM_MEMORY : ISO8211_STREAM_FILE, fromMemory ? &image : nullptr);
      if (result != 0) {
        chart->lastError = LOAD_ERR_LOADER;
        return LOAD_ERR_LOADER;
      }
      chart->projectionFuncs = Load_CreateProjectionFuncs(chart->heap, chart->projection);
      return previousResult;
    }
    case kChMessageLastClose:
      releaseLoaded(chart);
      return 0;
    default: return LOAD_ERR_LOADER;
  }
}

_chart_* Load_OpenChartByKindEx(const char* path, unsigned kindBits, void* messageList, std::int32_t imageSize,
                                const void* imageAddress) {
  if (!path) return nullptr;
  // Lives on this stack frame while the chain keeps its address. That works because both loaders
  // read it only at first open, which happens inside Load_OpenChart, and not at last close.
  LoadOpenRequest request{path, imageSize, imageAddress, messageList};
  const std::string resolved = formats::registry::resolveChartPath(path);
  ToolHandlerChain* chain = Load_CreateHandlerChain(0);
  if (!chain) return nullptr;
  // With both bits set, both loaders join the chain at the same priority and share one request.
  if (kindBits & LOAD_KIND_DCF) Tool_ChainAdd(chain, "DCF", Load_DcfLoaderHandler, &request, LOAD_LOADER_PRIORITY);
  if (kindBits & LOAD_KIND_S57) Tool_ChainAdd(chain, "DX90", Load_Dx90LoaderHandler, &request, LOAD_LOADER_PRIORITY);
  _chart_* chart = Load_OpenChart(resolved.c_str(), nullptr, 0, chain);
  if (!chart) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  // A failed chart may have no usable extent or projection, so it is returned as it is for the
  // caller to test and close.
  if (chart->lastError == 0) setBorderAndWrap(chart);
  return chart;
}

_chart_* Load_OpenChartByKind(const char* path, unsigned kindBits, void* messageList) {
  return Load_OpenChartByKindEx(path, kindBits, messageList, 0, nullptr);
}

_chart_* Load_OpenChartFileEx(const char* path, void* messageList) {
  if (!path) return nullptr;
  const formats::registry::ChartFileKind kind = formats::registry::chooseFileKind(path);
  switch (kind.route) {
    case formats::registry::ChartFileKind::kRefused: return nullptr;
    case formats::registry::ChartFileKind::kPicture: return g_pictureOpener ? g_pictureOpener(path) : nullptr;
    case formats::registry::ChartFileKind::kChart: break;
  }
  // Opens kind.path rather than the path passed in, so the name settled on by chooseFileKind is
  // the one that counts.
  return Load_OpenChartByKind(kind.path.c_str(), kind.kindBits, messageList);
}

_chart_* Load_OpenChartFile(const char* path) { return Load_OpenChartFileEx(path, nullptr); }
