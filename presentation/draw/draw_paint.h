#pragma once
// Painting a view: the device context prepared (palette, background, clip,
// the repeat east of the antimeridian, the disc of azimuthal views), each
// chart set up (visible box, transform, scaled symbol fonts, default styles)
// and sent the drawing message on its own handler chain, then the view's
// own handlers. The pieces (state, device, chart set-up) also serve drawing
// outside a full paint, as the chart editor's highlights do.

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/clipping.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/pres_records.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection_transform.h"
#include "support/tool/tool_heap.h"

// Paint flags.
inline constexpr std::uint32_t DRAW_PAINT_REPEAT_EAST = 0x1000;    // Mercator: repeat east of the antimeridian
inline constexpr std::uint32_t DRAW_PAINT_NO_BACKGROUND = 0x2000;  // leave the background as it is
inline constexpr std::uint32_t DRAW_PAINT_CLIP = 0x4000;           // clip to the paint rectangle

inline constexpr std::size_t DRAW_SCRATCH_BYTES = 0x600000;

struct PaintTarget {
  platform::gdi::HDC dc = nullptr;  // null: nothing is drawn, the charts still get the message
  const platform::gdi::RECT* rect = nullptr;  // logical coordinates
  platform::gdi::HRGN clip;
  std::uint32_t flags = 0;
  std::int32_t argument = 0;
  std::int32_t extra = 0;
};

// The geometry a drawing gathers for one feature: the points of nodes, the
// points and depths of soundings, or the clipped pieces of lines and areas
// (a list on the per-chart heap, shared with the edge cache).
struct DrawGeomBuffer {
  std::vector<DrawPoint> points;
  std::vector<std::int32_t> depths;  // one per point for soundings
  ClipPiece* head = nullptr;
  ClipPiece* tail = nullptr;
  std::vector<DrawRealPoint> chain;  // device points of the chain being transformed
};

// One chart's set-up for a paint, on the paint heap; Draw_EndChart ends it.
struct ChartDrawRecord {
  std::int32_t visibleBox[4] = {};  // x0, y0, x1, y1 in chart plane units: the chart window
  bool hasSingularPoint = false;
  DrawPoint singularPoint;  // the view's singular point in the chart plane
  GeodTransformFunction transformFunction = nullptr;  // chart plane to view plane (device units)
  GeodTransform transform;
  _chart_* chart = nullptr;
  std::int32_t thinningDistance = 1;
  std::int32_t densifyStep = 0;
  DrawGeomBuffer geometry;
  double scaleRatio = 1.0;  // view scale / chart scale, 1 for charts without a scale
  ViewChartPresentation* presentation = nullptr;
  const PresItem* currentItem = nullptr;
  std::int32_t minimumDrawnSize = 0;  // chart units
  std::int32_t areaFlag = 0;          // 1 while nothing of the current area was gathered in the window
  // The device points of the plane edges in the window, projected ahead on
  // a few threads where the projection is costly (Draw_ProjectEdgesAhead):
  // an edge's first point's place in projectedPoints, or -1 for an edge
  // projected where it is drawn. Empty when nothing was projected ahead.
  std::vector<std::int64_t> projectedStart;
  std::vector<GeodXY> projectedPoints;
};

// The paint state on a heap: the heap itself, the target's argument and flags.
DrawState* Draw_CreateState(ToolHeap* heap, std::int32_t argument, std::uint32_t flags);
// A device over the context (null: no fonts are made) and rectangle, with a
// scratch buffer and the fonts of the draw settings (null: sizes 7, 5, 12).
DrawDevice* Draw_CreateDevice(ToolHeap* heap, platform::gdi::HDC dc, const platform::gdi::RECT* rect,
                              std::size_t scratchBytes, const ViewDrawSettings* settings);
// Frees the polyline buffer and deletes the device's fonts; 0 or DRAW_ERR_NULL.
int Draw_FreeDevice(DrawDevice* device);
// Deletes the device's digit, pattern and symbol fonts (none may be selected).
void Draw_DeleteDeviceFonts(DrawDevice* device);
// The two "Digits" fonts and the seven symbol fonts at three point sizes,
// and the pattern fonts at 64, 32 and 24 pixels.
void Draw_CreateSymbolFonts(DrawDevice* device, platform::gdi::HDC dc, int size1, int size2, int size3);

// Sets the chart up in the context (ending the one set up before): 0,
// DRAW_ERR_NO_MEMORY, DRAW_ERR_NOT_VISIBLE, DRAW_ERR_NO_TRANSFORM.
int Draw_BeginChart(DrawContext* context, _chart_* chart, ViewChartPresentation* presentation);
// Ends the chart's set-up: its record's buffers, the per-chart heap with the
// edge cache and every piece on it.
void Draw_EndChart(DrawContext* context);

// 1 when the chart's extent meets the box (view plane units), which is then
// narrowed to the common part; with samples above 1 the chart's extent is
// mapped into the view plane through that many points per side.
int Draw_GetChartViewBox(ZizEdovive* view, _chart_* chart, double box[4], int samples);

// The paint of a view onto a context (null: the charts get the message only).
int Draw_PaintView(ZizEdovive* view, const platform::gdi::RECT* rect, platform::gdi::HDC dc, std::int32_t argument,
                   std::uint32_t flags);
// Draws the view with a message (1000 draw, 2000 rebuild); the last error of
// the drawing context, or DRAW_ERR_NULL, the lock's error, DRAW_ERR_PAINT_SETUP.
int Draw_DrawView(ZizEdovive* view, const PaintTarget* target, int message);
// The same pass for one chart of the view (its handlers, then the view's),
// the presentation pass an edit asks for: DRAW_ERR_BAD_ARGUMENT, kept as the
// view's last error, when the view does not hold the chart.
int RunChartPresentation(_chart_* chart, ZizEdovive* view, const PaintTarget* target, int operation);
