// The "Picture Loader" handler and the opening of raster charts.

#include <cstring>
#include <string>

#include "formats/opener/chart_opener.h"
#include "formats/raster/georeference_files.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_kinds.h"
#include "raster_view/raster_charts.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "presentation/draw/views.h"
#include "support/tool/handler_chain.h"

namespace {

constexpr int kLoaderFirstReference = 1001;
constexpr int kLoaderLastRelease = 1002;
constexpr std::uint32_t kNoPicture = 1;
constexpr std::uint32_t kNoGeoreference = 2;

// Fills the record from the raster's georeference; 0 success, 1 or -1
// failure as the loader answers. The image to load goes to image: the path
// itself, or the picture beside the own georeference file.
int georeference(const std::string& path, GeodProjection& record, std::string& image) {
  const PicFileKind* kind = Pic_FindFileKind(path.c_str());
  if (kind && kind->georeferencer) {
    image = path;
    return kind->georeferencer(path.c_str(), &record) == 0 ? 0 : -1;
  }
  char base[PIC_PATH_BUFFER];
  Pic_ReplaceExtension(path.c_str(), "", base);
  const int read = Pic_ReadPictureGeoreference(base, &record);
  if (read != 0) return read;
  for (const char* extension : {"._bp", "._px"}) {
    const std::string candidate = std::string(base) + extension;
    if (Pic_FileReadable(candidate.c_str())) image = candidate;
    if (!image.empty()) break;
  }
  return 0;
}

// Set up by a georeference but left without a picture: the datum the
// record names goes as it would with the picture (a local datum of the
// picture's own; other codes are not in the added list).
void dropPictureDatum(const GeodProjection& record) { Pic_RemoveLocalDatum(std::string(geodDatumText(record)).c_str()); }

int firstReference(_chart_* chart, const char* path) {
  GeodProjection record;
  std::string image;
  int result = georeference(path ? path : "", record, image);
  if (result == 0 && image.empty()) {
    dropPictureDatum(record);
    result = -1;
  }
  if (result != 0) {
    chart->lastError = result == -1 ? kNoGeoreference : kNoPicture;
    return result;
  }
  *chart->projection = record;
  chart->projectionFuncs = Load_CreateProjectionFuncs(chart->heap, chart->projection);
  Draw_AddChartHandler(chart, PIC_PAD_PRIORITY, const_cast<char*>(image.c_str()), Pic_PadManagerHandler,
                       PIC_PAD_HANDLER);
  RasterPicture* picture = Pic_GetChartPicture(chart);
  if (!picture) {
    Draw_RemoveChartHandler(chart, PIC_PAD_HANDLER);
    dropPictureDatum(record);
    chart->lastError = kNoPicture;
    return 1;
  }
  picture->owner = chart;
  Pic_SetChartExtent(chart, picture);
  double border[4];
  if (Load_GetChartGeoBorder(chart, border) == 0) std::memcpy(chart->projection->geoBounds.data(), border, sizeof border);
  return 0;
}

}  // namespace

int Pic_PictureLoaderHandler(void* context, void* path, int message, int, int*) {
  auto* chart = static_cast<_chart_*>(context);
  if (message == kLoaderFirstReference && chart) return firstReference(chart, static_cast<const char*>(path));
  if (message == kLoaderLastRelease && chart) ch_FreeTopology(&chart->topology);
  return 0;
}

_chart_* Pic_OpenChart(const char* path) {
  if (!path) return nullptr;
  ToolHandlerChain* chain = Load_CreateHandlerChain(0);
  if (!chain) return nullptr;
  // The path lives on the chain's heap as long as the loader does.
  char* copy = Tool_HeapStrDup(chain->heap, path);
  if (!copy) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  return Load_OpenChartWithLoader(path, chain, PIC_LOADER_HANDLER, Pic_PictureLoaderHandler, copy,
                                  PIC_LOADER_PRIORITY);
}
