// The "PadManager" handler: the chart's picture, its drawing and its end.

#include <cmath>
#include <cstring>
#include <string>

#include "formats/raster/georeference_files.h"
#include "formats/raster/picture_kinds.h"
#include "raster_view/raster_charts.h"
#include "chart/model/feature_table.h"
#include "formats/registry/chart_border.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"
#include "support/tool/handler_chain.h"

namespace {

namespace gdi = platform::gdi;

constexpr int kViewBoxSamples = 100;

bool isPaint(int message) {
  return message == DRAW_MESSAGE_DRAW || message == PIC_MESSAGE_PAINT_29991 || message == PIC_MESSAGE_PAINT_29992 ||
         message == PIC_MESSAGE_PAINT_29993;
}

// Draws the picture into the part of the paint's clip box that its chart
// covers in the view; 0 when none of it is in view.
int paintPicture(DrawContext& context, RasterPicture& picture) {
  if (!context.device || !context.device->dc || !context.view || !picture.owner) return 0;
  const gdi::HDC dc = context.device->dc;
  const DrawClipBox& clip = context.device->clipBox;
  gdi::POINT corners[2] = {{static_cast<std::int32_t>(std::floor(clip.left)), static_cast<std::int32_t>(std::floor(clip.top))},
                           {static_cast<std::int32_t>(std::ceil(clip.right)), static_cast<std::int32_t>(std::ceil(clip.bottom))}};
  gdi::LPtoDP(dc, corners, 2);
  double box[4] = {clip.left, clip.top, clip.right, clip.bottom};
  if (!Draw_GetChartViewBox(context.view, picture.owner, box, kViewBoxSamples)) return 0;
  const gdi::HRGN saved = gdi::CreateRectRgn(0, 0, 0, 0);
  const bool hadClip = gdi::GetClipRgn(dc, saved) == 1;
  const gdi::HRGN area = gdi::CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  gdi::ExtSelectClipRgn(dc, area, gdi::RGN_AND);
  const GeodProjection& view = context.viewProjection ? *context.viewProjection : context.view->projection;
  Pic_DrawPicture(dc, static_cast<int>(std::floor(box[0] + 0.5)), static_cast<int>(std::floor(box[1] + 0.5)),
                  static_cast<int>(std::floor(box[2] - box[0] + 0.5)), static_cast<int>(std::floor(box[3] - box[1] + 0.5)),
                  &picture, view, PIC_DRAW_STEP);
  gdi::SelectClipRgn(dc, hadClip ? saved : gdi::HRGN{});
  gdi::DeleteObject(saved);
  gdi::DeleteObject(area);
  return 1;
}

void freePicture(ToolChainNode& node) {
  auto* picture = static_cast<RasterPicture*>(node.userData);
  if (!picture) return;
  if (picture->owner && picture->owner->projection) {
    Pic_RemoveLocalDatum(std::string(geodDatumText(*picture->owner->projection)).c_str());
  }
  Pic_FreePicture(picture);
  node.userData = nullptr;
}

}  // namespace

int Pic_PadManagerHandler(void* context, void* data, int message, int previousResult, int* status) {
  if (message == TOOL_CHAIN_JOIN) {
    auto* node = static_cast<ToolChainNode*>(context);
    if (node->userData) node->userData = Pic_LoadPicture(static_cast<const char*>(node->userData), 1);
    return previousResult;
  }
  if (message == TOOL_CHAIN_LEAVE) {
    freePicture(*static_cast<ToolChainNode*>(context));
    return previousResult;
  }
  auto* picture = static_cast<RasterPicture*>(data);
  if (message == PIC_MESSAGE_GET_PICTURE) {
    if (context) *static_cast<RasterPicture**>(context) = picture;
    return previousResult;
  }
  if (!picture) return previousResult;
  if (isPaint(message)) {
    if (!context || !paintPicture(*static_cast<DrawContext*>(context), *picture)) return 0;
    return message == PIC_MESSAGE_PAINT_29993 ? 1 : previousResult;
  }
  if (message == DRAW_MESSAGE_ADDED && *status == 0 && picture->owner) {
    *status = 1;
    double border[4];
    if (Load_GetChartGeoBorder(picture->owner, border) == 0) {
      std::memcpy(picture->owner->projection->geoBounds.data(), border, sizeof border);
    }
  } else if (message == DRAW_MESSAGE_REMOVED) {
    *status = 0;
  }
  return previousResult;
}

void Pic_SetChartExtent(_chart_* chart, const RasterPicture* picture) {
  constexpr std::uint32_t presence = kChHasCrossRefs | kChHasIdAttrs;
  ch_InitEmptyTopology(&chart->topology, picture->width, picture->height, 0, 0, 0, 0, presence);
}

RasterPicture* Pic_GetChartPicture(_chart_* chart) {
  if (!chart || !chart->ownChain) return nullptr;
  RasterPicture* picture = nullptr;
  Tool_ChainCall(chart->ownChain, &picture, PIC_MESSAGE_GET_PICTURE);
  return picture;
}

int Pic_AttachPicture(_chart_* chart, RasterPicture* picture) {
  if (!chart || !picture) return 0;
  if (Pic_GetChartPicture(chart) == picture) return 1;
  if (Pic_GetChartPicture(chart)) Draw_RemoveChartHandler(chart, PIC_PAD_HANDLER);
  Draw_AddChartHandler(chart, PIC_PAD_PRIORITY, nullptr, Pic_PadManagerHandler, PIC_PAD_HANDLER);
  Tool_ChainSetData(chart->ownChain, PIC_PAD_HANDLER, picture);
  if (Pic_GetChartPicture(chart) != picture) {
    // The handler must not free a picture that stays the caller's.
    Tool_ChainSetData(chart->ownChain, PIC_PAD_HANDLER, nullptr);
    Draw_RemoveChartHandler(chart, PIC_PAD_HANDLER);
    return 0;
  }
  picture->owner = chart;
  ch_FreeTopology(&chart->topology);
  if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = nullptr;
  Pic_SetChartExtent(chart, picture);
  return 1;
}
