#pragma once
// Opening a chart by the type of its file: the extension chooses the loaders
// (formats/registry/file_kinds.h), the name is resolved on disk, the chart
// is opened through the registry with a chain of the chosen loaders, and a
// chart that loaded gets its geographic border and the longitude where its
// projection wraps.
//
// Every opener returns the chart even when a loader failed: the caller tests
// the chart's lastError and closes a chart whose lastError is not 0.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "formats/registry/file_kinds.h"

// What the "DCF" and "DX90" loaders get from the opener: the path as given,
// a memory image (size 0 for a file) and the message list of the S-57 log.
struct LoadOpenRequest {
  const char* path = nullptr;
  std::int32_t imageSize = 0;
  const void* imageAddress = nullptr;
  void* messageList = nullptr;
};

inline constexpr int LOAD_LOADER_PRIORITY = 40;

// The opener of picture files (".tif", ".tiff", ".jpg", ".jpeg", "._px",
// "._bp"), installed by the raster chart library that draws them; without
// one pictures are not opened. Returns the previous one.
using LoadPictureOpener = _chart_* (*)(const char* path);
LoadPictureOpener Load_SetPictureOpener(LoadPictureOpener opener);

// Null for a null path or an extension no loader takes.
_chart_* Load_OpenChartFile(const char* path);
_chart_* Load_OpenChartFileEx(const char* path, void* messageList);
_chart_* Load_OpenChartByKind(const char* path, unsigned kindBits, void* messageList);
_chart_* Load_OpenChartByKindEx(const char* path, unsigned kindBits, void* messageList, std::int32_t imageSize,
                                const void* imageAddress);

// A copy of an open chart, registered under name (when null, "~~~ duplicate
// of " and the source's name); a name already registered gives that chart
// with one more reference and copies nothing. Null when the copy fails.
// With kTakeOrdered the copy takes the source's lists, which must be in build
// order (ch_OrderIndexesAsBuilt), instead of building its own: the same lists.
enum class DuplicateLists { kBuild, kTakeOrdered };
_chart_* Load_DuplicateChart(_chart_* source, const char* name, DuplicateLists lists = DuplicateLists::kBuild);
// The copy with kTakeOrdered in which the rows and elements of leftOut keep
// their slots without their contents (chart/model/left_out.h): its user
// deletes those rows, and purges the unused elements, before reading them.
namespace chart::model {
struct LeftOut;
}
_chart_* Load_DuplicateChartLeavingOut(_chart_* source, const char* name, const chart::model::LeftOut& leftOut);
// Loader handler "ch_Double" (data: the source chart): copies projection,
// topology, feature table and parameter record at 1001; frees the copy at 1002.
int Load_DuplicateHandler(void* chart, void* source, int message, int previousResult, int* status);

// Loader handler "DCF" (data: a LoadOpenRequest): reads the DCF file the
// chart is named after, or the request's memory image, at 1001; frees the
// topology and feature table at 1002.
int Load_DcfLoaderHandler(void* chart, void* request, int message, int previousResult, int* status);
// Loader handler "DX90" (data: a LoadOpenRequest): loads the S-57 edition 3
// cell (or exchange set) the chart is named after, or the request's memory
// image, into an empty topology at 1001 (10027 when it fails); frees the
// feature table and topology at 1002.
int Load_Dx90LoaderHandler(void* chart, void* request, int message, int previousResult, int* status);
