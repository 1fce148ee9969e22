// The output engine's base answers, its transforms between chart and view,
// the chart handler, attaching an engine to a chart and the release of the
// objects features cache.

#include "output/engine/pc_output.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/device_coords.h"
#include "output/engine/pc_drawer.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/poly_buffer.h"
#include "presentation/draw/views.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/handler_chain.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr gdi::COLORREF kBaseSpatialColour = 0x80FF;  // orange
constexpr gdi::COLORREF kBaseEditColour = 0xFF;       // red
constexpr int kBaseShowMode = 255;
constexpr int kBaseSymbolMaskMargin = 20;
constexpr int kBaseTextMaskMargin = 30;
constexpr std::size_t kGeometryHeapBytes = 10240;

// Raster renderings start every chart with a geometry buffer on a fresh
// heap of the same capacities; false (after telling the user) when it
// cannot be had.
bool renewGeometryBuffer(DrawPolyBuffer& buffer) {
  const std::int32_t points = std::max(buffer.pointCapacity, DRAW_POLY_POINT_STEP);
  const std::int32_t parts = std::max(buffer.partCapacity, DRAW_POLY_PART_STEP);
  const std::int32_t growth = buffer.growthStep;
  Draw_PolyBufferFree(&buffer);
  ToolHeap* heap = Tool_HeapCreate(kGeometryHeapBytes, 0);
  void* pointBlock = heap ? Tool_HeapAlloc(heap, static_cast<std::size_t>(points) * sizeof(DrawPoint)) : nullptr;
  void* partBlock = heap ? Tool_HeapAllocFlags(heap, static_cast<std::size_t>(parts) * sizeof(std::int32_t),
                                               TOOL_HEAP_ZERO_MEMORY)
                         : nullptr;
  if (!heap || !pointBlock || !partBlock) {
    if (heap) Tool_HeapDestroy(heap);
    platform::ui::messageBox("No memory!", {}, platform::ui::kIconError);
    return false;
  }
  buffer.heap = heap;
  buffer.growthStep = growth > 0 ? growth : DRAW_POLY_POINT_STEP;
  buffer.points = static_cast<DrawPoint*>(pointBlock);
  buffer.partSizes = static_cast<std::int32_t*>(partBlock);
  buffer.pointCapacity = points;
  buffer.partCapacity = parts;
  buffer.pointTotal = 0;
  buffer.partCount = 0;
  return true;
}

// Prepares the transform between the two projections on first use (it stays
// unprepared when none exists) and applies it; 1 on success.
int applyViewTransform(bool& ready, GeodTransformFunction& function, GeodTransform& record,
                       const GeodProjection* source, const GeodProjection* target, const PointD& in, PointD* out) {
  if (!ready) {
    if (!source || !target) return 0;
    if (Geod_MakeTransform(*source, *target, &function, &record) != 0 || !function) return 0;
    ready = true;
  }
  GeodXY result;
  if (function(GeodXY{in.x, in.y}, &result, &record) != 0) return 0;
  *out = PointD{result.x, result.y};
  return 1;
}

}  // namespace

PCOutputI::PCOutputI(_chart_* chart) : m_chart(chart) {}

PCOutputI::~PCOutputI() {
  m_cutMasks.clear();
  m_clipMasks.clear();
  m_drawList.clear();
  m_featureMaskPools.clear();
}

PCDrawer* PCOutputI::CreateDrawer() { return new (std::nothrow) PCDrawer(this); }




double PCOutputI::GetViewRotation() { return 0.0; }
int PCOutputI::IsDrawFullString() { return 0; }
int PCOutputI::IsRasterRendering() { return 0; }
int PCOutputI::IsDrawOutline() { return 0; }
int PCOutputI::UseMasks() { return 1; }
int PCOutputI::IsWysiwyg() { return 1; }
int PCOutputI::ShowMaskBorders() { return 0; }
int PCOutputI::GetShowMode() { return kBaseShowMode; }
gdi::COLORREF PCOutputI::GetSpatialColor() { return kBaseSpatialColour; }
gdi::COLORREF PCOutputI::GetEditColor() { return kBaseEditColour; }

int PCOutputI::ChartToDevice(const PointD& in, PointD* out) { return ChartToView(in, out); }

int PCOutputI::ChartToView(const PointD& in, PointD* out) {
  if (!m_chart) return 0;
  return applyViewTransform(m_chartToViewReady, m_chartToViewFunction, m_chartToView, m_chart->projection,
                            m_viewProjection, in, out);
}

int PCOutputI::ViewToChart(const PointD& in, PointD* out) {
  if (!m_chart) return 0;
  return applyViewTransform(m_viewToChartReady, m_viewToChartFunction, m_viewToChart, m_viewProjection,
                            m_chart->projection, in, out);
}

void PCOutputI::GetVisibleRect(gdi::RECT* rect) {
  *rect = gdi::RECT{TruncatedDevice(m_visibleRect.left), TruncatedDevice(m_visibleRect.top),
                    TruncatedDevice(m_visibleRect.right), TruncatedDevice(m_visibleRect.bottom)};
}

double PCOutputI::GetViewScale() { return Draw_GetViewScale(m_view); }

double PCOutputI::GetViewResolution() {
  if (m_viewProjection) return m_viewProjection->unitsPerMm;
  return m_view ? m_view->projection.unitsPerMm : 0.0;
}

_chart_* PCOutputI::GetActiveChart() { return m_chart; }

int PCOutputI::BeginViewTransform() {
  m_chartToViewReady = false;
  m_viewToChartReady = false;
  return 0;
}

void PCOutputI::EndViewTransform() {}


void PCOutputI::WriteMessage(const char*) {}
int PCOutputI::GetSymbolMaskMarginX() { return kBaseSymbolMaskMargin; }
int PCOutputI::GetSymbolMaskMarginY() { return kBaseSymbolMaskMargin; }
int PCOutputI::GetTextMaskMarginX() { return kBaseTextMaskMargin; }
int PCOutputI::GetTextMaskMarginY() { return kBaseTextMaskMargin; }
int PCOutputI::IsWarnOnDraw() { return 1; }
int PCOutputI::GetHighlight(std::int32_t) { return -1; }
int PCOutputI::AcceptFeature(gdi::HDC, _chart_*, std::int32_t, int, PCDrawer*) { return 1; }
int PCOutputI::CallUserDraw(gdi::HDC, _chart_*, std::int32_t, int, PCDrawer*, const char*, char*) { return 1; }

void PCOutputI::takeViewFrom(const DrawContext* context) {
  m_view = context ? context->view : nullptr;
  m_viewProjection = context && context->viewProjection ? context->viewProjection
                     : m_view                           ? &m_view->projection
                                                        : nullptr;
  m_visibleRect = context && context->device ? context->device->clipBox : DrawClipBox{};
  // Transforms prepared for another view must not serve this one.
  m_chartToViewReady = false;
  m_viewToChartReady = false;
}

int PaperChartEngineHandler(void* context, void* data, int code, int previous, int*) {
  auto* engine = static_cast<PCOutputI*>(data);
  if (!engine) return previous;
  switch (code) {
    case DRAW_MESSAGE_DRAW: {
      auto* drawing = static_cast<DrawContext*>(context);
      if (!drawing) return previous;
      if (engine->IsRasterRendering() && drawing->device && !renewGeometryBuffer(drawing->device->polyBuffer))
        return previous;
      engine->DrawChart(drawing);
      return previous;
    }
    case DRAW_MESSAGE_REBUILD:
    case DRAW_MESSAGE_2003:
    case DRAW_MESSAGE_2004:
      engine->PrepareDrawList(static_cast<DrawContext*>(context), code);
      return previous;
    case DRAW_HANDLER_LEAVE:
      ReleaseFeatureObjects(engine->chart());
      delete engine;
      return 0;
    case DRAW_MESSAGE_ADDED:
    case DRAW_MESSAGE_REMOVED:
    case DRAW_HANDLER_JOIN:
      return 0;
    default:
      return previous;
  }
}

bool IsPaperChart(const _chart_* chart) {
  if (!chart || !chart->featureTable || chart->featureTable->dictionaryCount != 1) return false;
  return Dict_GetVersion(ch_ChartDictionary(chart->featureTable, 0)) == paper_chart::kDictionaryId;
}

int AttachOutputEngine(_chart_* chart, const char* libraryPath, std::unique_ptr<PCOutputI> engine) {
  if (!chart || !engine || !libraryPath) return kAttachNullArgument;
  if (GraphDict_t* previous = SetChartOutputObject(chart, nullptr)) GraphDict_Close(previous);
  Draw_RemoveChartHandler(chart, kPaperOutputEngineName);
  GraphDict_t* dict = GraphDict_Open(libraryPath, kPaperUnitFactor, nullptr, 0);
  if (!dict) return kAttachLibraryNotOpened;
  PCOutputI* registered = engine.release();
  int result = Draw_AddChartHandler(chart, 0, registered, PaperChartEngineHandler, kPaperOutputEngineName);
  // A handler of that name left in place would keep the new engine unused.
  const ToolChainNode* node = Tool_ChainFind(chart->ownChain, kPaperOutputEngineName);
  if (result == 0 && (!node || node->userData != registered)) result = kAttachNullArgument;
  if (result != 0) {
    delete registered;
    GraphDict_Close(dict);
    return result;
  }
  SetChartOutputObject(chart, dict);
  return 0;
}

}  // namespace output
