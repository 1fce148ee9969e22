// Drawing a view: the paint context, the walk over the view's charts and
// the view's own handlers.

#include <new>

#include "formats/registry/display_groups.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/draw_words.h"
#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"

namespace gdi = platform::gdi;

namespace {

constexpr std::size_t kPaintHeapBytes = 10240;

// What the device context had before the paint, put back at its end.
struct SavedDeviceState {
  int backgroundMode = 0;
  gdi::UINT textAlign = 0;
  gdi::COLORREF textColour = 0;
};

SavedDeviceState prepareDevice(DrawContext& context, const PaintTarget& target) {
  SavedDeviceState saved;
  const gdi::HDC dc = target.dc;
  saved.backgroundMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  saved.textAlign = gdi::SetTextAlign(dc, gdi::TA_BASELINE | gdi::TA_CENTER);
  Draw_SelectStockObjects(&context);
  saved.textColour = gdi::GetTextColor(dc);
  return saved;
}

template <typename Handle>
void deleteMadeObjects(DrawObjectSlots<Handle>& objects) {
  if (objects.made) gdi::DeleteObject(objects.made);
  objects.made = nullptr;
  for (Handle waiting : objects.toDelete) gdi::DeleteObject(waiting);
  objects.toDelete.clear();
}

void restoreDevice(DrawContext& context, const PaintTarget& target, const SavedDeviceState& saved) {
  const gdi::HDC dc = target.dc;
  gdi::SetTextColor(dc, saved.textColour);
  Draw_SelectFont(context.fonts.prior, &context);
  Draw_SelectBrush(context.brushes.prior, &context);
  Draw_SelectPen(context.pens.prior, &context);
  gdi::SetTextAlign(dc, saved.textAlign);
  gdi::SetBkMode(dc, saved.backgroundMode);
  deleteMadeObjects(context.fonts);
  deleteMadeObjects(context.brushes);
  deleteMadeObjects(context.pens);
}

// After a rebuild the view's table learns every chart's group names; the
// view's own values win and go back to the chart's copy.
void mergeGroups(ZizEdovive& view, DisplayGroupTable& copy) {
  for (int i = 1; i <= copy.count; ++i) {
    const char* name = Tool_NameListGet(copy.names, i);
    if (!name) continue;
    Load_GroupAdd(view.displayGroups, name, copy.values ? copy.values[i] : 0);
    Load_GroupSet(&copy, name, Load_GroupGet(view.displayGroups, name));
  }
}

// Every chart of the view, or only the one given.
int walkCharts(ZizEdovive& view, DrawContext& context, const PaintTarget& target, int message, const _chart_* only) {
  const double scale = Geod_GetScale(*context.viewProjection);
  for (auto& entry : view.charts) {
    if (!entry->chart || !context.device) return DRAW_ERR_NULL;
    if (only && entry->chart != only) continue;
    if (target.dc) {
      if (scale < entry->minimumScale || scale > entry->maximumScale) continue;
      if (Draw_BeginChart(&context, entry->chart, &entry->presentation) != DRAW_OK) continue;
    }
    context.state->groups = &entry->groups;
    if (entry->presentation.library) context.device->library = entry->presentation.library;
    if (entry->chart->ownChain) Tool_ChainCall(entry->chart->ownChain, &context, message);
    Draw_EndChart(&context);
    if (message == DRAW_MESSAGE_REBUILD && entry->groups.heap) mergeGroups(view, entry->groups);
  }
  return DRAW_OK;
}

int drawView(ZizEdovive* view, const PaintTarget* target, int message, const _chart_* only) {
  if (!view) return DRAW_ERR_NULL;
  const PaintTarget none;
  if (!target) target = &none;
  const int locked = RwLock_LockRead(&view->lock, DRAW_VIEW_LOCK_TIMEOUT_MS);
  if (locked != DRAW_OK) return view->lastError = locked;
  ToolHeap* heap = Tool_HeapCreate(kPaintHeapBytes, 0);
  DrawContext context;
  context.view = view;
  context.state = heap ? Draw_CreateState(heap, target->argument, target->flags) : nullptr;
  context.device = context.state ? Draw_CreateDevice(heap, target->dc, target->rect, DRAW_SCRATCH_BYTES,
                                                     &view->drawSettings)
                                 : nullptr;
  void* projectionBlock = context.device ? Tool_HeapAlloc(heap, sizeof(GeodProjection)) : nullptr;
  if (!projectionBlock) {
    if (context.device) Draw_FreeDevice(context.device);
    if (heap) Tool_HeapDestroy(heap);
    RwLock_UnlockRead(&view->lock);
    return view->lastError = DRAW_ERR_PAINT_SETUP;
  }
  context.viewProjection = new (projectionBlock) GeodProjection(view->projection);
  SavedDeviceState saved;
  if (target->dc) {
    saved = prepareDevice(context, *target);
    if (target->rect) {
      GeodGeoBox bounds;
      if (Geod_PlaneExtentToGeo({double(target->rect->right), double(target->rect->bottom)}, &bounds,
                                *context.viewProjection) == 0)
        context.viewProjection->geoBounds = {bounds.lat1, bounds.lon1, bounds.lat2, bounds.lon2};
    }
    context.device->extra = target->extra;
  }
  int result = walkCharts(*view, context, *target, message, only);
  if (result != DRAW_OK) Draw_SetError(result, &context);
  context.device->library = nullptr;
  context.state->groups = view->displayGroups;
  if (view->handlers && Tool_ChainCall(view->handlers, &context, message) != 0)
    Draw_SetError(view->handlers->lastError, &context);
  Draw_EndChart(&context);
  if (target->dc) restoreDevice(context, *target, saved);
  view->lastError = Draw_GetError(&context);
  // An area part refused as too long is told once, after the paint, not in
  // the middle of it.
  const bool segmentTooLong = context.state->segmentTooLong;
  Draw_FreeDevice(context.device);
  Tool_HeapDestroy(heap);
  RwLock_UnlockRead(&view->lock);
  if (segmentTooLong) platform::ui::messageBox(DRAW_SEGMENT_TOO_LONG_TEXT);
  return view->lastError;
}

}  // namespace

int Draw_DrawView(ZizEdovive* view, const PaintTarget* target, int message) {
  return drawView(view, target, message, nullptr);
}

int RunChartPresentation(_chart_* chart, ZizEdovive* view, const PaintTarget* target, int operation) {
  if (!view) return DRAW_ERR_NULL;
  if (!chart || !Draw_FindViewChartEntry(view, chart)) return view->lastError = DRAW_ERR_BAD_ARGUMENT;
  return drawView(view, target, operation, chart);
}
