// CtxSheetDoc's scale and position: SetScale with its clamping, tile lock and
// history, centring, zooming and fitting, the three view histories and the
// document's view, palette, crosshair and display-flag commands.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>

#include "presentation/draw/views.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/scale_fitting.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/sheet_dialogs.h"

namespace {

constexpr double kScaleTolerance = 0.00001;
constexpr int kMercatorRefits = 20;
constexpr double kMainLatitudeTolerance = 1e-6;
constexpr double kHalfTurn = std::numbers::pi;
// The overview of a document without charts: the world between 89° south and north.
constexpr CtxGeoRect kWorld{1.5533430342749535, -kHalfTurn, -1.5533430342749535, kHalfTurn};

bool isMercatorDisplay(const GeodProjection& projection) {
  return projection.code == kGeodCodeRm || projection.code == kGeodCode2m;
}

double normalisedLongitude(double lon) {
  while (lon >= kHalfTurn) lon -= 2 * kHalfTurn;
  while (lon < -kHalfTurn) lon += 2 * kHalfTurn;
  return lon;
}

// The centre pixel of a view rectangle.
_xy_ centreOf(const platform::ui::Rect& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

}  // namespace

bool CtxSheetDoc::ViewOrigin(GeodGeoPoint& origin) { return ViewToGeo({0, 0}, origin) != 0; }

bool CtxSheetDoc::ViewMoved(const GeodGeoPoint& before, const GeodGeoPoint& now) {
  GeodGeoPoint first;
  GeodGeoPoint second;
  if (!ViewToGeo({0, 0}, first) || !ViewToGeo({1, 1}, second)) return true;
  const double pixelLat = std::fabs(second.lat - first.lat);
  const double pixelLon = std::fabs(normalisedLongitude(second.lon - first.lon));
  return std::fabs(now.lat - before.lat) >= pixelLat / 2 ||
         std::fabs(normalisedLongitude(now.lon - before.lon)) >= pixelLon / 2;
}

void CtxSheetDoc::PushStepBack(const CtxViewRecord& record) {
  std::move_backward(m_stepBack.begin(), m_stepBack.end() - 1, m_stepBack.end());
  m_stepBack.front() = record;
}

int CtxSheetDoc::SetScaleAndOrigin(double scale, const GeodGeoPoint& point) { return SetScale(scale, &point, 0, 0); }

int CtxSheetDoc::SetScaleAtCenter(double scale) {
  const _xy_ centre = centreOf(GetViewRect());
  return SetScale(scale, nullptr, centre.x, centre.y);
}

// Mercator displays are made true to scale at the latitude in the middle of
// the view; the anchor point stays on its pixel.
void CtxSheetDoc::RefineMercatorScale(double scale, const GeodGeoPoint& anchor, int x, int y) {
  GeodProjection& projection = m_foreground->projection;
  const platform::ui::Rect rect = GetViewRect();
  const _xy_ middle = centreOf(rect);
  GeodGeoPoint centre;
  if (!ViewToGeo(middle, centre)) return;
  double mainLatitude = 0;
  if (Geod_FindMainLatitude(centre, {static_cast<double>(middle.x), static_cast<double>(middle.y)}, rect.width(),
                            rect.height(), scale, projection, &mainLatitude) != 0)
    return;
  // A main latitude that hardly changes leaves the record alone, so repeated
  // changes at one place do not creep.
  if (std::fabs(mainLatitude - projection.params.f64(geod_slot::kMercatorMainLatitude)) < kMainLatitudeTolerance) return;
  GeodProjection refined;
  if (Geod_InitMercator(anchor.lat, anchor.lon, mainLatitude, scale, projection.unitsPerMm,
                        std::string(geodDatumText(projection)).c_str(), 0, 0, &refined) != 0)
    return;
  refined.code = projection.code;
  refined.params.setU32(geod_slot::kMercatorWrapMode, projection.params.u32(geod_slot::kMercatorWrapMode));
  refined.params.setF64(geod_slot::kMercatorWrapLongitude, projection.params.f64(geod_slot::kMercatorWrapLongitude));
  if ((x != 0 || y != 0) &&
      Geod_MoveCentreTo(anchor, {static_cast<double>(x), static_cast<double>(y)}, &refined) != 0)
    return;
  projection = refined;
}

int CtxSheetDoc::SetScale(double scale, const GeodGeoPoint* point, int x, int y) {
  if (!m_foreground) return 0;
  if (scale != 0) scale = std::clamp(scale, m_minimumScale, m_maximumScale);
  if (scale == 0 && !point) return 0;
  std::lock_guard tileLock(m_tileLock);
  // A pixel's own point kept on that pixel at the same scale changes nothing;
  // converting there and back would only add rounding.
  if (!point && std::fabs(scale - GetScale()) <= kScaleTolerance) return 0;

  GeodGeoPoint oldOrigin;
  ViewOrigin(oldOrigin);
  const double oldScale = GetScale();
  GeodGeoPoint anchor;
  if (point) {
    anchor = *point;
  } else if (!ViewToGeo({x, y}, anchor)) {
    return 0;
  }
  if (scale == 0) {
    scale = oldScale;
  } else {
    Draw_SetViewScale(m_foreground, scale);
  }

  GeodProjection& projection = m_foreground->projection;
  if (x != 0 || y != 0) {
    GeodProjection shifted = projection;
    if (Geod_MoveCentreTo(anchor, {static_cast<double>(x), static_cast<double>(y)}, &shifted) != 0) {
      // Geographic displays cannot be shifted.
      Draw_SetViewScale(m_foreground, oldScale);
      SyncBackgroundContext();
      return 0;
    }
    Draw_LockView(m_foreground, DRAW_LOCK_EXCLUSIVE, DRAW_VIEW_LOCK_TIMEOUT_MS);
    projection = shifted;
    Draw_UnlockView(m_foreground, DRAW_LOCK_EXCLUSIVE);
  } else {
    Draw_SetViewExtent(m_foreground, {anchor.lat, anchor.lon, anchor.lat, anchor.lon}, &anchor);
  }
  if (m_mercatorRefinement && isMercatorDisplay(projection)) {
    Draw_LockView(m_foreground, DRAW_LOCK_EXCLUSIVE, DRAW_VIEW_LOCK_TIMEOUT_MS);
    RefineMercatorScale(scale, anchor, x, y);
    Draw_UnlockView(m_foreground, DRAW_LOCK_EXCLUSIVE);
  }
  UpdateViewWindow();
  SetTransformChart(m_activeChart);
  SyncBackgroundContext();

  m_overview = 0;
  GeodGeoPoint newOrigin;
  ViewOrigin(newOrigin);
  const bool moved = ViewMoved(oldOrigin, newOrigin);
  const bool rescaled = std::fabs(scale - oldScale) > kScaleTolerance;
  if (!moved && !rescaled) return 0;
  SetViewsDirty();
  if (m_recordHistory) {
    const CtxViewRecord old{oldScale, oldOrigin.lat, oldOrigin.lon};
    if (rescaled) {
      m_forward.clear();
      m_scaleBack.push_back(old);
    }
    if (moved) PushStepBack(old);
  }
  RequestTiles();
  return 1;
}

// The record's reference centre follows the view, and its window holds the
// geographic corners of the view, the west one first, from which view
// conversions take their longitudes.
void CtxSheetDoc::UpdateViewWindow() {
  GeodProjection& projection = m_foreground->projection;
  GeodGeoPoint centre;
  Geod_GetCentre(&centre, projection);
  projection.initCentreLat = centre.lat;
  projection.initCentreLon = centre.lon;
  const platform::ui::Rect rect = GetViewRect();
  GeodGeoPoint upperLeft;
  GeodGeoPoint lowerRight;
  if (Geod_PlaneToGeo({0, 0}, &upperLeft, projection) != 0) return;
  if (Geod_PlaneToGeo({static_cast<double>(rect.width()), static_cast<double>(rect.height())}, &lowerRight,
                      projection) != 0)
    lowerRight = upperLeft;
  projection.geoBounds = {upperLeft.lat, normalisedLongitude(upperLeft.lon), lowerRight.lat,
                          normalisedLongitude(lowerRight.lon)};
}

int CtxSheetDoc::CentreOnViewPoint(int x, int y) {
  GeodGeoPoint point;
  if (!ViewToGeo({x, y}, point)) return 0;
  return CentreOnGeoPoint(point);
}

int CtxSheetDoc::CentreOnChartPoint(const _xy_& point, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !m_foreground) return 0;
  GeodGeoPoint own;
  GeodGeoPoint display;
  if (ChartToGeo(point, own, chart) != 0) return 0;
  if (!TransformGeoPoint(*chart->projection, own, m_foreground->projection, display)) return 0;
  return CentreOnGeoPoint(display);
}

int CtxSheetDoc::CentreOnGeoPoint(const GeodGeoPoint& point) {
  const _xy_ centre = centreOf(GetViewRect());
  return SetScale(0, &point, centre.x, centre.y);
}

int CtxSheetDoc::CentreIfNear(int x, int y) {
  const platform::ui::Rect rect = GetViewRect();
  constexpr int kMargin = 5;
  if (x > rect.left + kMargin && x < rect.right - kMargin && y > rect.top + kMargin && y < rect.bottom - kMargin)
    return 0;
  return CentreOnViewPoint(x, y);
}

// The point of the display plane halfway between the rectangle's sides: its
// middle longitude (across the 180° meridian when west exceeds east) and the
// latitude halfway up the plane, which on a Mercator display lies nearer the
// pole than the mean of north and south.
bool CtxSheetDoc::GeoRectMiddle(const CtxGeoRect& rect, GeodGeoPoint& middle) {
  const GeodProjection& projection = m_foreground->projection;
  double width = rect.east - rect.west;
  if (width < 0) width += 2 * kHalfTurn;
  const double longitude = normalisedLongitude(rect.west + width / 2);
  GeodXY top;
  GeodXY bottom;
  if (Geod_GeoToPlane({rect.north, longitude}, &top, projection) != 0 ||
      Geod_GeoToPlane({rect.south, longitude}, &bottom, projection) != 0 ||
      Geod_PlaneToGeo({(top.x + bottom.x) / 2, (top.y + bottom.y) / 2}, &middle, projection) != 0)
    return false;
  middle.lon = longitude;
  return true;
}

// Whether the display, at the scale, can show the point at the pixel.
bool CtxSheetDoc::MiddleFits(double scale, const GeodGeoPoint& point, const _xy_& pixel) {
  GeodProjection trial = m_foreground->projection;
  const GeodXY target{static_cast<double>(pixel.x), static_cast<double>(pixel.y)};
  GeodXY at;
  if (Geod_SetScale(scale, &trial) != 0 || Geod_MoveCentreTo(point, target, &trial) != 0 ||
      Geod_GeoToPlane(point, &at, trial) != 0)
    return false;
  return std::fabs(at.x - target.x) <= 1 && std::fabs(at.y - target.y) <= 1;
}

// The rectangle is fitted into the view with its middle on the view's
// middle, so a chart opens in the middle of the window whatever its shape.
// Where the display cannot place the middle there (a display that is not
// shifted, 'Sd' or 'Ca', or a view whose upper left would lie beyond the
// Mercator limit, as the world's does) the north-west corner goes to the
// upper left instead.
int CtxSheetDoc::ZoomToGeoRect(const CtxGeoRect& rect) {
  if (!m_foreground) return 0;
  const platform::ui::Rect view = GetViewRect();
  if (view.width() == 0 || view.height() == 0) return 0;
  const GeodGeoBox box{rect.north, rect.west, rect.south, rect.east};
  const _xy_ viewMiddle = centreOf(view);
  GeodGeoPoint middle;
  const bool hasMiddle = GeoRectMiddle(rect, middle);
  const auto fit = [&] {
    double scale = 0;
    double mainLatitude = 0;
    if (Geod_FitScaleToWindow(box, view.width(), view.height(), m_foreground->projection, &scale, &mainLatitude) != 0)
      return 0;
    if (hasMiddle && MiddleFits(scale, middle, viewMiddle)) return SetScale(scale, &middle, viewMiddle.x, viewMiddle.y);
    return SetScaleAndOrigin(scale, {rect.north, rect.west});
  };
  if (!fit()) return 0;
  if (m_mercatorRefinement && isMercatorDisplay(m_foreground->projection)) {
    // Each fit changes the main latitude the next one starts from.
    const int recording = m_recordHistory;
    m_recordHistory = 0;
    for (int pass = 0; pass < kMercatorRefits && fit(); ++pass) {
    }
    m_recordHistory = recording;
  }
  return 1;
}

int CtxSheetDoc::ZoomToChartRect(const CtxChartRect& rect, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !m_foreground) return 0;
  CtxGeoRect geo;
  if (!GetChartGeoRect(rect, geo, chart)) return 0;
  GeodGeoPoint northWest;
  GeodGeoPoint southEast;
  if (!TransformGeoPoint(*chart->projection, {geo.north, geo.west}, m_foreground->projection, northWest) ||
      !TransformGeoPoint(*chart->projection, {geo.south, geo.east}, m_foreground->projection, southEast))
    return 0;
  return ZoomToGeoRect({northWest.lat, northWest.lon, southEast.lat, southEast.lon});
}

bool CtxSheetDoc::ZoomToChart(_chart_* chart) {
  bool found = false;
  CtxGeoRect all;
  const auto take = [&](_chart_* one) {
    CtxGeoRect extent;
    if (!DisplayExtent(one, 0.01, extent)) return;
    if (!found) {
      all = extent;
    } else {
      all.north = std::max(all.north, extent.north);
      all.east = std::max(all.east, extent.east);
      all.west = std::min(all.west, extent.west);
      all.south = std::min(all.south, extent.south);
    }
    found = true;
  };
  if (chart) {
    take(chart);
  } else {
    for (_chart_* one = GetNextChart(nullptr); one; one = GetNextChart(one)) take(one);
    if (!GetNextChart(nullptr)) {
      all = kWorld;
      found = true;
    }
  }
  const bool zoomed = found && ZoomToGeoRect(all) != 0;
  m_overview = 1;
  return zoomed;
}

// The scale about the view's middle while the middle shows the chart; a view
// beside the chart moves to the chart's middle, so that the chart is seen at
// its scale rather than the empty sea next to it.
int CtxSheetDoc::SetScaleOnChart(double scale, _chart_* chart) {
  const _xy_ centre = centreOf(GetViewRect());
  GeodGeoPoint middle;
  if (!ViewPointOnChart(centre, chart) && ChartMiddle(chart, middle) && SetScale(scale, &middle, centre.x, centre.y))
    return 1;
  return SetScale(scale, nullptr, centre.x, centre.y);
}

bool CtxSheetDoc::ViewPointOnChart(const _xy_& pixel, _chart_* chart) {
  GeodGeoPoint display;
  _xy_ point;
  if (!ViewToGeo(pixel, display) || !DisplayGeoToChart(display, point, chart)) return false;
  const ChTopology& extent = chart->topology;
  return point.x >= extent.xmin && point.x < extent.xmax && point.y >= extent.ymin && point.y < extent.ymax;
}

bool CtxSheetDoc::ChartMiddle(_chart_* chart, GeodGeoPoint& middle) {
  CtxGeoRect extent;
  return DisplayExtent(chart, 0, extent) && GeoRectMiddle(extent, middle);
}

// The chart's extent (widened by the margin) on the display's datum; a
// corner whose datum step fails keeps its value.
bool CtxSheetDoc::DisplayExtent(_chart_* chart, double margin, CtxGeoRect& extent) {
  if (!m_foreground || !chart || !GetChartGeoExtent(extent, margin, chart)) return false;
  GeodGeoPoint corner;
  if (TransformGeoPoint(*chart->projection, {extent.north, extent.west}, m_foreground->projection, corner))
    extent.north = corner.lat, extent.west = corner.lon;
  if (TransformGeoPoint(*chart->projection, {extent.south, extent.east}, m_foreground->projection, corner))
    extent.south = corner.lat, extent.east = corner.lon;
  return true;
}

int CtxSheetDoc::SetChartScale(_chart_* chart, int command) {
  chart = ChartOrActive(chart);
  if (!chart) return 0;
  const int factor = command == kCmdOriginalScale ? 1 : command == kCmdHalfScale ? 2 : command == kCmdQuarterScale ? 4 : 0;
  if (factor == 0) return 0;
  CtxGeoRect extent;
  if (!GetChartGeoExtent(extent, 0.01, chart)) return 0;
  return SetScaleAndOrigin(Geod_GetScale(*chart->projection) * factor, {extent.north, extent.west});
}

CtxViewRecord CtxSheetDoc::CurrentView() {
  GeodGeoPoint origin;
  if (!ViewOrigin(origin)) return {};
  return {GetScale(), origin.lat, origin.lon};
}

int CtxSheetDoc::TakeBackViewChange(const CtxViewRecord& before) {
  if (before.scale == 0) return 0;
  const int recording = m_recordHistory;
  m_recordHistory = 0;
  // Straight to the view as it was: a derived document's rules refused the
  // change, and would refuse going back to a view that they refuse too (a
  // view the window grew wide under), over and over.
  const GeodGeoPoint origin{before.lat, before.lon};
  const int result = CtxSheetDoc::SetScale(before.scale, &origin, 0, 0);
  m_recordHistory = recording;
  if (!result) return 0;
  const auto same = [&before](const CtxViewRecord& record) {
    return record.scale == before.scale && record.lat == before.lat && record.lon == before.lon;
  };
  if (!m_scaleBack.empty() && same(m_scaleBack.back())) m_scaleBack.pop_back();
  if (same(m_stepBack.front())) {
    std::move(m_stepBack.begin() + 1, m_stepBack.end(), m_stepBack.begin());
    m_stepBack.back() = CtxViewRecord{};
  }
  return 1;
}

void CtxSheetDoc::EndViewChange() {
  if (!m_recordHistory) return;
  GeodGeoPoint origin;
  if (ViewOrigin(origin)) m_recordedOrigin = origin;
  m_recordedScale = GetScale();
  m_recordHistory = 0;
}

void CtxSheetDoc::BeginViewChange() {
  if (m_recordHistory) return;
  m_recordHistory = 1;
  GeodGeoPoint origin;
  if (ViewOrigin(origin) && ViewMoved(m_recordedOrigin, origin))
    PushStepBack({m_recordedScale, m_recordedOrigin.lat, m_recordedOrigin.lon});
}

int CtxSheetDoc::StepBack() {
  const CtxViewRecord top = m_stepBack.front();
  if (top.scale == 0) return 0;
  if (!SetScaleAndOrigin(top.scale, {top.lat, top.lon})) return 0;
  // The change pushed the view it left on top of the one it went to: both go.
  std::move(m_stepBack.begin() + 2, m_stepBack.end(), m_stepBack.begin());
  m_stepBack[kStepBackDepth - 2] = CtxViewRecord{};
  m_stepBack[kStepBackDepth - 1] = CtxViewRecord{};
  return 1;
}

int CtxSheetDoc::MoveInScaleList(std::vector<CtxViewRecord>& from, std::vector<CtxViewRecord>& to) {
  if (from.empty() || from.back().scale == 0 || from.back().scale == GetScale()) return 0;
  GeodGeoPoint origin;
  if (!ViewOrigin(origin)) return 0;
  const CtxViewRecord current{GetScale(), origin.lat, origin.lon};
  const CtxViewRecord target = from.back();
  from.pop_back();
  const int recording = m_recordHistory;
  m_recordHistory = 0;
  const int result = SetScaleAndOrigin(target.scale, {target.lat, target.lon});
  m_recordHistory = recording;
  if (result) to.push_back(current);
  return result;
}

int CtxSheetDoc::DoViewCommand(int command, _chart_* chart) {
  switch (command) {
    case kCmdOriginalScale:
    case kCmdHalfScale:
    case kCmdQuarterScale: {
      chart = ChartOrActive(chart);
      if (!chart) return 0;
      const double factor = command == kCmdOriginalScale ? 1 : command == kCmdHalfScale ? 2 : 4;
      return SetScaleOnChart(Geod_GetScale(*chart->projection) * factor, chart);
    }
    case kCmdOverview:
      return ZoomToChart(chart) ? 1 : 0;
    case kCmdStepBack:
      return StepBack();
    case kCmdForwardScale:
      return MoveInScaleList(m_forward, m_scaleBack);
    case kCmdPreviousScale:
      return MoveInScaleList(m_scaleBack, m_forward);
    default:
      return 0;
  }
}

void CtxSheetDoc::RegisterCommands() {
  using platform::ui::CommandState;
  AddCommandRange(
      kCmdOriginalScale, kCmdPreviousScale, [this](int command) { OnViewCommand(command); },
      [this](int command, CommandState& state) { OnUpdateViewCommand(command, state); });
  AddCommandRange(kCmdZoomIn, kCmdZoomOut, [this](int command) { OnZoomInOut(command); });
  AddCommandRange(kCmdPanLeft, kCmdPanDown, [this](int command) { OnPan(command); });
  const auto flagState = [this](int command, CommandState& state) {
    state.enabled = m_foreground != nullptr;
    state.checked = (command == kCmdMagnify         ? GetMagnify()
                     : command == kCmdGenerateTexts ? GetGenerateTexts()
                                                    : GetGenerateCentreSymbol()) != 0;
  };
  AddCommandRange(kCmdGenerateTexts, kCmdMagnify, [this](int command) { OnToggleDisplayFlag(command); }, flagState);
  AddCommandRange(
      kCmdPaletteFirst, kCmdPaletteLast, [this](int command) { OnSetPalette(command); },
      [this](int command, CommandState& state) { state.checked = command - kCmdPaletteFirst == m_palette; });
  AddCommandRange(kCmdFeatureLayers, kCmdFeatureLayers, [this](int) { OnFeatureLayers(); });
  AddCommandRange(kCmdTransparency, kCmdTransparency, [this](int) { OnTransparency(); });
  AddCommandRange(
      kCmdHideCrosshair, kCmdCrosshairLast, [this](int command) { OnSetCrosshair(command); },
      [this](int command, CommandState& state) { state.checked = command - kCmdCrosshairFirst == m_crosshair; });
}

void CtxSheetDoc::OnViewCommand(int command) {
  if (DoViewCommand(command, m_activeChart)) UpdateViews(0);
}

void CtxSheetDoc::OnUpdateViewCommand(int command, platform::ui::CommandState& state) {
  state.enabled = command == kCmdForwardScale    ? !m_forward.empty()
                  : command == kCmdPreviousScale ? !m_scaleBack.empty()
                                                 : true;
  state.checked = command == kCmdOverview && m_overview != 0;
}

void CtxSheetDoc::OnZoomInOut(int command) {
  const _xy_ centre = centreOf(GetViewRect());
  if (SetScale(GetScale() * (command == kCmdZoomIn ? 0.5 : 2), nullptr, centre.x, centre.y)) UpdateViews(1);
}

void CtxSheetDoc::OnPan(int command) {
  const platform::ui::Rect rect = GetViewRect();
  const _xy_ centre = centreOf(rect);
  const _xy_ edge = command == kCmdPanLeft  ? _xy_{rect.left, centre.y}
                    : command == kCmdPanUp  ? _xy_{centre.x, rect.top}
                    : command == kCmdPanRight ? _xy_{rect.right, centre.y}
                                              : _xy_{centre.x, rect.bottom};
  if (CentreOnViewPoint(edge.x, edge.y)) UpdateViews(0);
}

void CtxSheetDoc::OnToggleDisplayFlag(int command) {
  if (command == kCmdMagnify) SetMagnify(!GetMagnify());
  if (command == kCmdGenerateTexts) SetGenerateTexts(GetGenerateTexts() ? 0 : 1);
  if (command == kCmdGenerateCentreSymbol) SetGenerateCentreSymbol(!GetGenerateCentreSymbol());
  constexpr int kRebuildMessage = 2000;
  DrawContexts(nullptr, kRebuildMessage);
  UpdateViews(1);
}

void CtxSheetDoc::OnSetPalette(int command) {
  SetPalette(command - kCmdPaletteFirst);
  UpdateViews(1);
}

void CtxSheetDoc::OnSetCrosshair(int command) {
  m_crosshair = command - kCmdCrosshairFirst;
  UpdateViews(1);
}

// --- The feature layer and transparency commands ----------------------------------------

namespace {
SheetDialogs g_noDialogs;
SheetDialogs* g_dialogs = &g_noDialogs;

// Every display group of from joins to's table with from's value; with
// overwrite a group already there takes it too, else it keeps its own.
void copyGroups(ZizEdovive* from, ZizEdovive* to, bool overwrite) {
  if (!from || !to || !from->displayGroups || !to->displayGroups) return;
  ViewGroupList* groups = Draw_GetViewGroups(from);
  if (!groups) return;
  for (std::size_t i = 0; i < groups->names.size(); ++i) {
    const char* name = groups->names[i].c_str();
    Load_GroupAdd(to->displayGroups, name, groups->values[i]);
    if (overwrite) Load_GroupSet(to->displayGroups, name, Load_GroupGet(from->displayGroups, name));
  }
  Draw_FreeViewGroups(groups);
}
}  // namespace

SheetDialogs& sheetDialogs() { return *g_dialogs; }
void setSheetDialogs(SheetDialogs* dialogs) { g_dialogs = dialogs ? dialogs : &g_noDialogs; }

void CtxSheetDoc::OnFeatureLayers() {
  if (!m_foreground) return;
  // Another thread holding the context long means no dialog (rather than a
  // window frozen while it waits).
  if (Draw_LockView(m_foreground, DRAW_LOCK_EXCLUSIVE, kFeatureLayersWaitMs) != 0) return;
  copyGroups(m_background, m_foreground, false);
  Draw_UnlockView(m_foreground, DRAW_LOCK_EXCLUSIVE);
  if (Draw_LockView(m_foreground, DRAW_LOCK_SHARED, kFeatureLayersWaitMs) != 0) return;
  const bool accepted = sheetDialogs().FeatureLayers(m_foreground);
  Draw_UnlockView(m_foreground, DRAW_LOCK_SHARED);
  if (!accepted) return;
  if (m_background) {
    Draw_LockView(m_background, DRAW_LOCK_EXCLUSIVE, -1);
    copyGroups(m_foreground, m_background, true);
    Draw_UnlockView(m_background, DRAW_LOCK_EXCLUSIVE);
  }
  SetViewsDirty();
  UpdateViews(0);
}

void CtxSheetDoc::OnTransparency() {
  int percent = m_transparency;
  if (!sheetDialogs().Transparency(percent)) return;
  SetTransparency(percent);
  UpdateViews(1);
}
