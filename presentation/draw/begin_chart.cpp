// Setting a chart up for drawing in a paint: its visible box, the transform
// from the view plane to the chart plane, the view's wrap longitude moved to
// the chart, fonts for the chart's scale and the default styles.

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "chart/model/chart_digests.h"
#include "chart/model/element_view.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/feature_geometry.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_extents.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_transform.h"

namespace {

constexpr std::size_t kChartHeapBytes = 10240;
constexpr std::size_t kGeometryEntries = 100;
constexpr double kScaledChartLimit = 1.01;
constexpr double kSmallestFontRatio = 0.6;
constexpr double kUnbounded = std::numeric_limits<double>::max();
// Wider strips of a Mercator view are mapped in three parts (0.9 π of longitude).
constexpr double kWideStripRadians = 2.827433388230814;
constexpr int kWideStrips = 3;
// One plane unit of a projection that is not Mercator, in radians.
constexpr double kOtherPlaneUnitRadians = 1.5706706532800922e-12;
constexpr std::uint32_t kDefaultStyleColour = 200;

bool isCode(const GeodProjection& record, std::uint32_t code) { return record.code == code; }

// Radians of longitude per plane unit of the view.
double planeUnitRadians(const GeodProjection& record) {
  // Takes the reciprocal of plane units per radian. A product that is not positive falls back to
  // the constant, which also avoids a division by zero.
  if (!isCode(record, kGeodCodeRm)) return kOtherPlaneUnitRadians;
  const double perRadian = record.params.f64(geod_slot::kMercatorUnitsPerRadian) * record.unitsPerMm;
  return perRadian > 0 ? 1.0 / perRadian : kOtherPlaneUnitRadians;
}

// The longitude a bound pair offers as a cut: the centre when it lies before
// the west bound (or east of 0 with a west bound west of 0), else the west bound.
double pickCut(double west, double east, double centre) {
  // Bounds in normal order: -1 to 1 with centre 0.5 gives 0.5, while 1 to 2 with centre 1.5 gives
  // the west bound 1. The line below handles bounds that cross ±π: west 3, east -3 and centre 2
  // give 2, but centre 3.1 gives 3.
  if (west < east) return (centre < west || (west < 0 && centre > 0)) ? centre : west;
  return (centre > 0 && centre < west) ? centre : west;
}

// Moves the view's wrap longitude to the chart (Mercator views); the chart's
// chosen longitude, or nothing.
std::optional<double> wrapViewForChart(GeodProjection& view, const _chart_& chart) {
  if (!isCode(view, kGeodCodeRm) || !chart.projection) return std::nullopt;
  const GeodProjection& record = *chart.projection;
  GeodGeoBox bounds{record.geoBounds[0], record.geoBounds[1], record.geoBounds[2], record.geoBounds[3]};
  GeodGeoBox inViewDatum = bounds;
  // Longitudes are compared below with the view's own, so the chart's bounds must first be in the
  // view's datum. With equal datums the copy is used as it is.
  if (geodDatumText(record) != geodDatumText(view))
    Geod_ShiftGeoRect(bounds, &inViewDatum, record, std::string(geodDatumText(view)).c_str());
  const double chartWest = inViewDatum.lon1;
  const double chartEast = inViewDatum.lon2;
  const double viewWest = view.geoBounds[1];
  const double viewEast = view.geoBounds[3];
  const double r = pickCut(chartWest, chartEast, record.centreLon);
  const double s = pickCut(viewWest, viewEast, view.centreLon);
  // The view's cut s is the default. If both cuts lie west of their own east bounds, the smaller
  // wins: r = 0.5 and s = 0.2 give 0.2. The remaining cases, where a cut lies at or beyond its
  // east bound, switch to r only under the conditions listed.
  double chosen = s;
  if (r < chartEast && s < viewEast)
    chosen = std::min(r, s);
  else if ((r <= chartEast && chartEast > 0 && r < s) || (r > chartEast && s <= viewEast && (viewEast <= 0 || s >= r)) ||
           (r > chartEast && s > viewEast && s > r))
    chosen = r;
  // Half a plane unit further west keeps the cut off the chosen longitude itself. The limit of -π
  // applies before the angle is normalised, so a cut near -π does not jump to the eastern side
  // here.
  chosen = std::max(chosen - planeUnitRadians(view) / 2, -std::numbers::pi);
  Geod_NormalizeAnglePi(&chosen);
  GeodGeoPoint centre;
  // The centre is read before the wrap longitude changes and set again afterwards, so that the
  // view stays centred on the same place.
  Geod_GetCentre(&centre, view);
  const std::uint32_t mode = view.params.u32(geod_slot::kMercatorWrapMode);
  const double before = view.params.f64(geod_slot::kMercatorWrapLongitude);
  view.params.setF64(geod_slot::kMercatorWrapLongitude, chosen);
  bool changed = before != chosen;
  // The view's former wrap longitude falls inside the chart, so the wrap is placed at the chart's
  // west bound instead. The function still returns chosen, not this bound.
  if (mode != kGeodWrapNone && Geod_LongitudeInRange(before, chartWest, chartEast)) {
    double west = chartWest;
    Geod_NormalizeAnglePi(&west);
    view.params.setF64(geod_slot::kMercatorWrapLongitude, west);
    changed = true;
  }
  if (changed) Geod_SetCentre(centre, &view);
  return chosen;
}

struct PlaneBox {
  // Starts inside out, so the first add or unite sets all four edges and uniting with an untouched
  // box changes nothing.
  double x0 = kUnbounded, y0 = kUnbounded, x1 = -kUnbounded, y1 = -kUnbounded;
  void add(const GeodPlaneRect& r) {
    x0 = std::min(x0, std::min(r.x1, r.x2));
    y0 = std::min(y0, std::min(r.y1, r.y2));
    x1 = std::max(x1, std::max(r.x1, r.x2));
    y1 = std::max(y1, std::max(r.y1, r.y2));
  }
  void unite(const PlaneBox& other) {
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
  }
  // The comparison is strict: a box shrunk to a line or a point is not empty.
  bool empty() const { return x0 > x1 || y0 > y1; }
};

bool longitudeRangeOf(const _chart_& chart, double* west, double* east) {
  double bounds[4];
  // On failure west and east keep their values, so callers must test the result before they use
  // them.
  if (ch_GetGeoBounds(&chart, bounds) != 0) return false;
  *west = bounds[1];
  *east = bounds[3];
  return true;
}

// One strip of the paint box in the chart's plane, widened where the chart
// wraps around the strip or the view's pole lies in it.
PlaneBox stripInChartPlane(double x0, double x1, double y0, double y1, const GeodProjection& view,
                           const GeodProjection& chartRecord, const _chart_& chart) {
  const GeodXY corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  PlaneBox box;
  bool sideLost = false;
  // Each side is mapped separately, from one corner to the next and back to the first, because a
  // straight side in one projection can bulge beyond its corners in the other. A side that cannot
  // be mapped adds nothing to the box.
  for (int side = 0; side < 4; ++side) {
    GeodPlaneRect sideBox;
    if (Geod_TransformRectBounds(corners[side], corners[(side + 1) % 4], view, chartRecord, &sideBox) == 0)
      box.add(sideBox);
    else
      sideLost = true;
  }
  // A side of an azimuthal view that leaves the hemisphere's disc has no
  // image: the strip shows the disc's edge, so any part of the chart may be
  // in it.
  if (sideLost && isCode(view, kGeodCodeSl)) return PlaneBox{-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
  const bool wrappingChart = isCode(chartRecord, kGeodCodeRm) || isCode(chartRecord, kGeodCodeSd) ||
                             isCode(chartRecord, kGeodCode2d);
  double west = 0;
  double east = 0;
  if (wrappingChart && longitudeRangeOf(chart, &west, &east)) {
    // If all four corners lie within the chart's longitudes, the chart may continue on the other
    // side of its cut, where the mapped sides do not show it. The box is then opened over the full
    // width, and visibleBox cuts it back to the chart's extent. One corner without a position is
    // enough to prevent this.
    bool containsAll = true;
    for (const GeodXY& corner : corners) {
      GeodGeoPoint geo;
      containsAll = containsAll && Geod_PlaneToGeo(corner, &geo, view) == 0 && Geod_LongitudeInRange(geo.lon, west, east);
    }
    if (containsAll) {
      box.x0 = -kUnbounded;
      box.x1 = kUnbounded;
    }
  }
  GeodXY pole;
  int hemisphere = 0;
  // A pole inside the strip is not on any of its sides, so the mapped sides alone would miss the
  // chart area towards it.
  if (Geod_PoleInside(&pole, view, &hemisphere, 2) && pole.x >= x0 && pole.x <= x1 && pole.y >= y0 && pole.y <= y1) {
    GeodXY north;
    GeodXY south;
    // Two points on the central meridian, 18 degrees north and south of the equator, show which
    // way y runs in the chart's plane.
    Geod_GeoToPlane({0.1 * std::numbers::pi, chartRecord.centreLon}, &north, chartRecord);
    Geod_GeoToPlane({-0.1 * std::numbers::pi, chartRecord.centreLon}, &south, chartRecord);
    const bool northUp = north.y < south.y;
    // Hemisphere 1 is treated as north. With north at y = -100 and south at y = 100, north has the
    // smaller y, so hemisphere 1 opens the box towards small y and the other hemisphere towards
    // large y. If y runs the other way, the two swap.
    if ((hemisphere == 1) == northUp)
      box.y0 = -kUnbounded;
    else
      box.y1 = kUnbounded;
  }
  return box;
}

// The part of the chart's extent the paint box shows, in chart plane units;
// nothing when the chart is not visible.
std::optional<PlaneBox> visibleBox(const DrawClipBox& clip, const GeodProjection& view, const _chart_& chart,
                                   std::optional<double> cut) {
  // Works on a copy, so moving the wrap longitude for this view leaves the chart's own projection
  // as it was.
  GeodProjection chartRecord = *chart.projection;
  if (cut && isCode(chartRecord, kGeodCodeRm)) Geod_SetWrapLongitude(static_cast<int>(kGeodWrapEastFixed), &*cut, &chartRecord);
  const ChTopology& topology = chart.topology;
  PlaneBox box;
  const double width = clip.right - clip.left;
  const double wide = kWideStripRadians * chartRecord.params.f64(geod_slot::kMercatorUnitsPerRadian) * chartRecord.unitsPerMm;
  // A clip box from 0 to 300 that is too wide becomes the strips 0 to 100, 100 to 200 and 200 to
  // 300, each with its own test for wrapping and poles. Other views, or a limit that is not
  // positive, use one strip.
  const int strips = isCode(view, kGeodCodeRm) && wide > 0 && width > wide ? kWideStrips : 1;
  for (int i = 0; i < strips; ++i) {
    const double x0 = clip.left + width * i / strips;
    const double x1 = clip.left + width * (i + 1) / strips;
    box.unite(stripInChartPlane(x0, x1, clip.top, clip.bottom, view, chartRecord, chart));
  }
  const PlaneBox extent{double(topology.xmin), double(topology.ymin), double(topology.xmax), double(topology.ymax)};
  // The intersection also brings edges opened to kUnbounded back to the chart's extent, so the
  // result is finite. A chart that only touches the box still counts as visible.
  PlaneBox common{std::max(box.x0, extent.x0), std::max(box.y0, extent.y0), std::min(box.x1, extent.x1),
                  std::min(box.y1, extent.y1)};
  if (common.empty()) return std::nullopt;
  return common;
}

void remakeFontsForScale(DrawContext& context, double ratio) {
  DrawDevice& device = *context.device;
  const ZizEdovive* view = context.view;
  if (!device.dc || !view || !(view->drawSettings.flags & DRAW_VIEW_SCALE_SYMBOL_FONTS)) return;
  // The earlier font is selected again first, because a font must not be deleted while it is
  // selected into the device context.
  Draw_SelectFont(context.fonts.prior, &context);
  Draw_DeleteDeviceFonts(&device);
  // The limit stops fonts from growing without end: size 12 becomes 6 at ratio 2, but at ratio 0.3
  // the divisor stays 0.6 and gives 20. Sizes never drop below 1.
  const double divisor = std::max(ratio, kSmallestFontRatio);
  const auto scaled = [divisor](int size) { return std::max(1, Draw_Round(size / divisor)); };
  Draw_CreateSymbolFonts(&device, device.dc, scaled(view->drawSettings.digitsSize),
                         scaled(view->drawSettings.smallDigitsSize), scaled(view->drawSettings.symbolSize));
}

void applyDefaultStyles(DrawContext& context) {
  const DrawLineStyle line{kDefaultStyleColour, 200, 200};
  const DrawAreaStyle area{kDefaultStyleColour, 200};
  const DrawSymbolStyle symbol{kDefaultStyleColour, 0x1900C8};
  int character = 0;
  Draw_ApplyLineStyle(&line, &context);
  Draw_ApplyAreaStyle(&area, &context);
  // The call needs somewhere to put a character, which is not used here.
  Draw_ApplySymbolStyle(&symbol, &context, &character);
  Draw_SetTextColour(kDefaultStyleColour, &context);
}

}  // namespace

int Draw_BeginChart(DrawContext* context, _chart_* chart, ViewChartPresentation* presentation) {
  if (!context || !context->state || !context->device || !chart || !chart->projection) return DRAW_ERR_NULL;
  // Drops the previous chart's record, heap and edge cache first, so a failure below leaves the
  // context without a current chart.
  Draw_EndChart(context);
  ToolHeap* paintHeap = context->state->heap;
  void* block = paintHeap ? Tool_HeapAlloc(paintHeap, sizeof(ChartDrawRecord)) : nullptr;
  if (!block) return DRAW_ERR_NO_MEMORY;
  // Built in place in the paint heap's memory, so it is ended by an explicit destructor call and
  // never by delete.
  auto* record = new (block) ChartDrawRecord;
  // Ends the record again on every failure below.
  struct Unfinished {
    ChartDrawRecord* record;
    ~Unfinished() {
      if (record) record->~ChartDrawRecord();
    }
  } unfinished{record};
  context->chartHeap = Tool_HeapCreate(kChartHeapBytes, 0);
  if (!context->chartHeap) return DRAW_ERR_NO_MEMORY;
  context->edgeCount = chart::model::Elements(&chart->topology).edges().count();
  context->edgeCache = nullptr;
  if (context->edgeCount > 0) {
    void* entries = Tool_HeapAlloc(context->chartHeap,
                                   sizeof(DrawEdgeCacheEntry) * static_cast<std::size_t>(context->edgeCount));
    if (!entries) return DRAW_ERR_NO_MEMORY;
    // The entries live in the chart heap and go with it; a chart without edges keeps a null cache.
    context->edgeCache = new (entries) DrawEdgeCacheEntry[static_cast<std::size_t>(context->edgeCount)];
  }
  // A projection set in the context takes precedence over the view's own. Whichever is used is
  // changed in place by wrapViewForChart.
  GeodProjection* view = context->viewProjection ? context->viewProjection
                         : context->view         ? &context->view->projection
                                                 : nullptr;
  if (!view) return DRAW_ERR_NULL;
  const std::optional<double> cut = wrapViewForChart(*view, *chart);
  const std::optional<PlaneBox> box = visibleBox(context->device->clipBox, *view, *chart, cut);
  if (!box) return DRAW_ERR_NOT_VISIBLE;
  // Must follow wrapViewForChart, so that the transform is made from the view with its new wrap
  // longitude.
  if (Geod_MakeTransform(*chart->projection, *view, &record->transformFunction, &record->transform) != 0)
    return DRAW_ERR_NO_TRANSFORM;
  record->visibleBox[0] = Draw_Round(box->x0);
  record->visibleBox[1] = Draw_Round(box->y0);
  record->visibleBox[2] = Draw_Round(box->x1);
  record->visibleBox[3] = Draw_Round(box->y1);
  record->chart = chart;
  record->densifyStep = context->view ? context->view->drawSettings.densifyStep : 0;
  // The call receives nothing but the record, so the chart, box, transform and step are filled in
  // beforehand. Running out of memory here does not end the set-up: both lists are emptied, so no
  // half-filled result remains.
  try {
    Draw_ProjectEdgesAhead(record);
  } catch (const std::bad_alloc&) {
    record->projectedStart.clear();
    record->projectedPoints.clear();
  }
  try {
    record->geometry.points.reserve(kGeometryEntries);
  } catch (const std::bad_alloc&) {
    return DRAW_ERR_NO_MEMORY;
  }
  // Ownership passes to the context here: Draw_EndChart now ends the record, and the guard must
  // let go of it or it would be destroyed twice. No error return follows this point.
  context->chart = record;
  unfinished.record = nullptr;
  // The point the view projection cannot show, taken from the paint's own
  // copy of it rather than kept in the shared view.
  GeodGeoPoint singular;
  if (Geod_FarPoint(&singular, *view)) {
    GeodXY plane;
    // The plane position is read only after the conversion succeeds, and the point is kept only if
    // it lies in the visible box, edges included.
    if (Geod_GeoToPlane(singular, &plane, *chart->projection) == 0 &&
        plane.x >= record->visibleBox[0] && plane.x <= record->visibleBox[2] && plane.y >= record->visibleBox[1] &&
        plane.y <= record->visibleBox[3]) {
      record->hasSingularPoint = true;
      record->singularPoint = {Draw_Round(plane.x), Draw_Round(plane.y)};
    }
  }
  const double chartScale = Geod_GetScale(*chart->projection);
  // A chart at 50000 in a view at 100000 gives 2, which halves the fonts below. Scales up to the
  // limit count as unscaled and give 1, which also keeps zero out of the division.
  record->scaleRatio = chartScale > kScaledChartLimit ? Geod_GetScale(*view) / chartScale : 1.0;
  record->presentation = presentation;
  remakeFontsForScale(*context, record->scaleRatio);
  applyDefaultStyles(*context);
  return DRAW_OK;
}

void Draw_EndChart(DrawContext* context) {
  if (!context) return;
  // The record's memory belongs to the paint heap, so only its destructor runs here, and that heap
  // must still exist. With the pointers cleared below, a second call does nothing more.
  if (context->chart) context->chart->~ChartDrawRecord();
  context->chart = nullptr;
  if (context->chartHeap) Tool_HeapDestroy(context->chartHeap);
  context->chartHeap = nullptr;
  context->edgeCache = nullptr;
  context->edgeCount = 0;
}

int Draw_GetChartViewBox(ZizEdovive* view, _chart_* chart, double box[4], int samples) {
  if (!view || !chart || !chart->projection || !box) return 0;
  // With one sample or fewer, the box comes in as view plane units and goes out as chart plane
  // units. With more, it stays in view plane units throughout. A result of 0 leaves it unchanged
  // in both cases.
  if (samples <= 1) {
    const DrawClipBox clip{box[0], box[1], box[2], box[3]};
    const std::optional<PlaneBox> visible = visibleBox(clip, view->projection, *chart, std::nullopt);
    if (!visible) return 0;
    box[0] = visible->x0;
    box[1] = visible->y0;
    box[2] = visible->x1;
    box[3] = visible->y1;
    return 1;
  }
  GeodTransformFunction function = nullptr;
  GeodTransform transform;
  if (Geod_MakeTransform(*chart->projection, view->projection, &function, &transform) != 0) return 0;
  const ChTopology& extent = chart->topology;
  // Converting to double before subtracting keeps a very wide extent from overflowing. An extent
  // of 0 to 400 with 4 samples gives steps of 100.
  const double dx = (double(extent.xmax) - extent.xmin) / samples;
  const double dy = (double(extent.ymax) - extent.ymin) / samples;
  // Maxima start below every coordinate: charts wholly west of or above the
  // origin end where they end, not at -1.
  double x0 = kUnbounded, y0 = kUnbounded, x1 = -kUnbounded, y1 = -kUnbounded;
  const auto sample = [&](double x, double y) {
    GeodXY out;
    // Border points the view cannot show are skipped. If none can be mapped, the bounds stay
    // inside out and the test at the end returns 0.
    if (function({x, y}, &out, &transform) != 0) return;
    x0 = std::min(x0, out.x);
    y0 = std::min(y0, out.y);
    x1 = std::max(x1, out.x);
    y1 = std::max(y1, out.y);
  };
  // Runs to samples inclusive, so 4 samples give five points on each side and both corners are
  // covered.
  for (int i = 0; i <= samples; ++i) {
    sample(extent.xmin + i * dx, extent.ymin);
    sample(extent.xmin + i * dx, extent.ymax);
    sample(extent.xmin, extent.ymin + i * dy);
    sample(extent.xmax, extent.ymin + i * dy);
  }
  const double common[4] = {std::max(box[0], x0), std::max(box[1], y0), std::min(box[2], x1), std::min(box[3], y1)};
  if (common[0] > common[2] || common[1] > common[3]) return 0;
  std::copy(common, common + 4, box);
  return 1;
}
