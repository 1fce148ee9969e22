#pragma once
// A feature's geometry made ready for drawing, once per feature and paint:
// the device points of its nodes, the points and depths of its soundings,
// or the clipped pieces of its lines and areas, with the window rectangle
// standing in for an area that covers the whole window. Edges are
// transformed and clipped at most once per paint of a chart (the edge
// cache); features sharing an edge share its pieces, turned round when
// they walk it the other way.

#include <cstdint>
#include <vector>

#include "chart/model/chart_types.h"
#include "chart/model/element_view.h"
#include "presentation/draw/draw_paint.h"


// What the gathering left (the device's geometry tag).
inline constexpr std::uint8_t DRAW_GEOMETRY_NONE = 0;
inline constexpr std::uint8_t DRAW_GEOMETRY_POINTS = 160;     // geometry.points
inline constexpr std::uint8_t DRAW_GEOMETRY_SOUNDINGS = 161;  // geometry.points with geometry.depths
inline constexpr std::uint8_t DRAW_GEOMETRY_PIECES = 162;     // geometry.head ...

// Device units by which the window is widened for nodes and soundings, and
// for nodes of items whose words hang texts, lines or arcs on their points.
inline constexpr int DRAW_WINDOW_MARGIN = 48;
inline constexpr int DRAW_ANCHORED_WINDOW_MARGIN = 384;

// The current object of the drawing state, copied into every piece.
inline constexpr std::uint8_t DRAW_OBJECT_EDGE = 0;
inline constexpr std::uint8_t DRAW_OBJECT_MARKED_EDGE = 1;  // reference bits 0x20 or 0x40; sectioned area parts
inline constexpr std::uint8_t DRAW_OBJECT_WINDOW = 255;
inline constexpr std::int32_t DRAW_WINDOW_ROW = 100;
inline constexpr std::uint32_t DRAW_REF_MARKS = 0x60;

// Transform modes: densifying allowed where the view asks for it, or not.
inline constexpr int DRAW_CHAIN_MAY_DENSIFY = 0;
inline constexpr int DRAW_CHAIN_NO_DENSIFY = -1;

// The geometry tag, or null: no context, device or chart record, no
// references or chart tables, nothing gathered. A nonzero flag is refused
// with DRAW_ERR_NOT_SUPPORTED; references of a kind other than node, edge,
// line and area give DRAW_ERR_BAD_ELEMENT. Every reference is taken to be
// of the first one's kind.
const std::uint8_t* Draw_DrawFeature(DrawContext* context, const ChElementRef* refs, std::int32_t count, int flag);

// The gatherers behind Draw_DrawFeature, each starting a new geometry; the
// context's last error. Lines and edges are walked in the direction (+1 or
// -1); invalid references give DRAW_ERR_BAD_ELEMENT and are skipped.
int Draw_GatherNodes(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     const chart::model::Elements& tables);
int Draw_GatherSoundings(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                         const chart::model::Elements& tables);
int Draw_GatherEdges(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     int direction, const chart::model::Elements& tables);
int Draw_GatherLines(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     int direction, const chart::model::Elements& tables);
int Draw_GatherAreas(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     const chart::model::Elements& tables);

// The device points of edges and lines (expanded into their edges) joined
// end to end, in the device's scratch buffer; null without points. A line
// that would overrun the scratch buffer stops there with
// DRAW_ERR_SEGMENT_TOO_LONG.
const DrawPoint* Draw_LinePoints(DrawContext* context, const ChElementRef* refs, std::int32_t refCount,
                                 std::int32_t* count);

// 1 when the chart point lies inside the area (even-odd over its rings, the
// outer ring only for items drawing their outer ring only or with a nonzero
// flag), else 0.
int Draw_PointInArea(DrawContext* context, const _xy_& point, ChElementRef area, int flag);

// The device points of a chart point chain, in out (thinned, plainly or
// densified as the record and mode say); their number, or -1 when a
// transform fails.
std::int32_t Draw_TransformChain(const _xy_* points, std::int32_t count, std::vector<DrawRealPoint>* out, int mode,
                                 const ChartDrawRecord* record);

// Projects every vertex of the chart's live plane edges that overlap the
// record's window into the record (projectedStart, projectedPoints) on a few
// threads, for a projection through geographic coordinates (a logarithm and
// a tangent a point) of many points: the same device points the paint would
// work out edge by edge on its own thread. An edge with a point that does
// not project is left to the paint, which meets the failure as before.
void Draw_ProjectEdgesAhead(ChartDrawRecord* record);

// The device window as a closed five-point piece at the head of the pieces.
int Draw_AddWindowRect(DrawContext* context, std::uint8_t* tag);

// Tests against the chart window (the record's visible box) and rectangles,
// all inclusive. Draw_RectInWindow: 0 when the rectangle's horizontal range
// misses the window's, 2 when both its corners lie in the window, else 1.
int Draw_PointInWindow(const ChartDrawRecord* record, const _xy_& point);
int Draw_PointInRect(const _xy_& point, const ChExtent& rect);
int Draw_RectsOverlap(const ChExtent& a, const ChExtent& b);
int Draw_RectInWindow(const ChartDrawRecord* record, const ChExtent& rect);
