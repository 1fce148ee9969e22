#pragma once
// Views of charts: one projection with its scale and centre, one palette,
// charts ordered by priority with per-view copies of their display groups
// and presentation, a handler chain of the view's own and a reader/writer
// lock. Views are shared by name through the store folder
// "__$ZizEdovive_@@" and live until their last user closes them.
//
// Every function returns 0 or a code (DRAW_ERR_NULL for a null view) unless
// said otherwise. Changes of the chart list, the scale and the centre take
// the view's exclusive lock (5000 ms); painting takes it shared.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "formats/registry/display_groups.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/pres_records.h"
#include "presentation/draw/view_settings.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"
#include "support/tool/handler_chain.h"
#include "support/tool/rw_lock.h"
#include "support/tool/tool_heap.h"

inline constexpr const char* DRAW_GLOBAL_VIEW_NAME = "Global ZizEdovive";
inline constexpr int DRAW_VIEW_ENTRY_TYPE = 100002;
inline constexpr int DRAW_VIEW_LOCK_TIMEOUT_MS = 5000;
inline constexpr int DRAW_LOCK_SHARED = 0;
inline constexpr int DRAW_LOCK_EXCLUSIVE = 1;
// Scales a chart entry takes for the 0 it was given.
inline constexpr double DRAW_NO_MAXIMUM_SCALE = 1e32;
inline constexpr double DRAW_NO_MINIMUM_SCALE = 1.0;

// One chart of a view.
struct ViewChartEntry {
  _chart_* chart = nullptr;
  double maximumScale = DRAW_NO_MAXIMUM_SCALE;  // drawn while the view scale is at most this
  double minimumScale = DRAW_NO_MINIMUM_SCALE;  // and at least this
  std::int32_t priority = 0;
  // The chart's display groups as this view sees them: the chart table's
  // names with values of their own, linked under the view's table.
  DisplayGroupTable groups{};
  ViewChartPresentation presentation;
};

struct ZizEdovive {
  ZizEdovive() = default;
  ZizEdovive(const ZizEdovive&) = delete;
  ZizEdovive& operator=(const ZizEdovive&) = delete;

  bool ownsHeap = false;
  ToolHeap* heap = nullptr;
  std::string name;
  GeodProjection projection;
  std::array<double, 4> worldLimits{};  // west, north, east, south (radians)
  std::vector<std::unique_ptr<ViewChartEntry>> charts;  // highest priority first
  ToolHandlerChain* handlers = nullptr;  // the view's own, called after the charts on every paint
  GeodGeoPoint centre;
  ChProjectionFuncs* projectionFuncs = nullptr;
  platform::gdi::HPALETTE palette;
  const platform::gdi::PALETTEENTRY* paletteEntries = nullptr;  // 201 entries once a palette is chosen
  DisplayGroupTable* displayGroups = nullptr;
  ViewDepthSettings depthSettings;
  std::vector<ViewDepthZone> depthZones;  // what depthSettings.zones points at
  PresTables* presentationTables = nullptr;
  ViewDrawSettings drawSettings;
  void* customData = nullptr;      // user data of a presentation build replacing the hook; never set
  void* customFunction = nullptr;
  RwLock lock{};
  std::int32_t lastError = 0;
  std::int32_t useCount = 0;
  // The Mercator wrap state saved by the first wrap longitude set, put back
  // when it is cleared: kept per view, so views do not restore each other's.
  struct SavedWrap {
    std::uint32_t mode;
    double longitude;
  };
  std::optional<SavedWrap> savedWrap;
};

// The view of that name (null: "Global ZizEdovive"), built on first use with
// the heap (null: its own), the projection (null: the default Mercator
// record), the world limits (null: -179, 80, 179, -80 degrees), a scale
// (applied when above 1) and a centre (applied when given); counts one use.
// Null without the view folder or when the view cannot be made.
ZizEdovive* Draw_OpenView(const char* name, ToolHeap* heap, const GeodProjection* projection,
                          const double* worldLimits, double scale, const GeodGeoPoint* centre);
// The last close releases every chart (each told 1004), the palette, the
// tables and the name: DRAW_ERR_NO_FOLDER without the folder,
// DRAW_ERR_NOT_IN_VIEW when the name cannot be removed.
int Draw_CloseView(ZizEdovive* view);

// kind DRAW_LOCK_EXCLUSIVE or DRAW_LOCK_SHARED: 0, DRAW_ERR_TIMEOUT (also
// stored as the view's last error), DRAW_ERR_BAD_ARGUMENT for another kind.
int Draw_LockView(ZizEdovive* view, int kind, int timeoutMs);
int Draw_UnlockView(ZizEdovive* view, int kind);

// Adds the chart at the priority (charts at or above it move up by one),
// holding one chart reference, and tells it 1003. Scales of 0 mean none.
// DRAW_ERR_CHART_IN_VIEW when it is there already.
int Draw_AddChartToView(ZizEdovive* view, _chart_* chart, double maximumScale, double minimumScale,
                        std::int32_t priority, PresentationLibrary* library);
// Tells the chart 1004, destroys its presentation and releases it;
// DRAW_ERR_NOT_FOUND when it is not in the view.
int Draw_RemoveChartFromView(ZizEdovive* view, _chart_* chart);
// Moves the chart: lowering gives it the new priority and moves the charts
// between up by one; raising puts it above the charts between, one below
// the new value. DRAW_ERR_NOT_FOUND when absent.
int Draw_SetChartPriority(ZizEdovive* view, _chart_* chart, std::int32_t priority);
// The chart's presentation in the view, or null. Takes no lock.
ViewChartPresentation* Draw_FindViewChart(ZizEdovive* view, const _chart_* chart);
// The chart's entry in the view, or null. Takes no lock.
ViewChartEntry* Draw_FindViewChartEntry(ZizEdovive* view, const _chart_* chart);

int Draw_SetViewScale(ZizEdovive* view, double scale);
double Draw_GetViewScale(const ZizEdovive* view);  // 0 for a null view
// The centre becomes the point; with a rectangle (left, top, right, bottom)
// it moves by half the rectangle (integer halves) so that the point lands
// on its upper-left corner.
int Draw_SetViewCentre(ZizEdovive* view, const GeodGeoPoint& point, const platform::gdi::RECT* rect);
int Draw_GetViewCentre(const ZizEdovive* view, GeodGeoPoint* centre);
// Mercator views: every longitude east of the given one (or of the view's
// west bound when that is nearer); null puts back the wrap state saved by
// the first call. DRAW_ERR_BAD_ARGUMENT for another projection; 0 without
// effect while wrapping is disabled.
int Draw_SetViewWrapLongitude(ZizEdovive* view, const double* longitude);

// The area the view shows (the north-west corner first, then the south-east
// one); with a point, the point goes to the view's upper-left plane corner.
int Draw_SetViewExtent(ZizEdovive* view, const GeodGeoBox& area, const GeodGeoPoint* upperLeft);
// Scales and centres the view so that the geographic box (a corner, then
// the opposite one) fills a picture of width × height device units, widened
// by the margin factor (1.05: 5 % around it); middle gets the plane point
// of the box's centre, which the picture's middle is to show.
// DRAW_ERR_BAD_ARGUMENT for an empty picture or a box that does not convert.
int Draw_FitViewToArea(ZizEdovive* view, const GeodGeoBox& area, int width, int height, double margin,
                       GeodXY* middle);
int Draw_GetViewExtent(const ZizEdovive* view, GeodGeoBox* area);
// Sets (a window: its west longitude, the second value, becomes the wrap
// reference) or clears the reference the view's conversions work from.
int Draw_SetViewReference(ZizEdovive* view, const double* window);

// A display group in the view's table and every chart copy; 0, or
// DRAW_ERR_NOT_FOUND when the view has no such group. Takes no lock.
int Draw_SetViewGroup(ZizEdovive* view, const char* name, std::int32_t value);
struct ViewGroupList {
  std::vector<std::string> names;
  std::vector<std::int32_t> values;
};
ViewGroupList* Draw_GetViewGroups(const ZizEdovive* view);  // null for a null view
int Draw_FreeViewGroups(ViewGroupList* list);

// Switches the view to built-in palette 0 to 8 (takes no lock).
// DRAW_ERR_BAD_ARGUMENT for another number, DRAW_ERR_NO_MEMORY.
int Draw_SetViewPalette(ZizEdovive* view, int n);

// Drawing code attached to a chart's own handler chain.
int Draw_AddChartHandler(_chart_* chart, int priority, void* data, ToolChainHandler handler, const char* name);
int Draw_RemoveChartHandler(_chart_* chart, const char* name);
