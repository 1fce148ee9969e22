#pragma once
// CtxSheetDoc: the base document of the workbench. It owns two chart
// contexts of the drawing library: the foreground context, where charts are
// drawn, and the background context, blended over it; it keeps the active
// chart and the charts' drawing priorities, converts between chart
// coordinates, geographic coordinates and view pixels (with a stack of
// prepared chart transforms), sets the display scale and position with a
// history of views, and handles the view, palette, crosshair and display
// commands. Nearly every operation is virtual so the derived documents can
// refine it; a null chart argument means the active chart, and an operation
// that needs a chart and finds none returns 0 or null.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/script_document.h"
#include "chart/model/chart_handle.h"
#include "chart/model/chart_types.h"
#include "chart/model/topology.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "platform/ui/doc_view.h"
#include "platform/win/sync.h"
#include "support/geodesy/projection_transform.h"
#include "workspace/resource.h"
#include "workspace/web_tile.h"
#include "workspace/web_tile_grid.h"

struct ZizEdovive;
struct PresentationLibrary;
struct DictHandle;
struct ViewChartEntry;
struct ViewChartPresentation;
struct PaintTarget;
class SheetView;
class QObject;
class QThread;

// Priority one above every chart a document gives (the first chart gets one less).
inline constexpr std::int32_t kTopChartPriority = 0x3FFFFFFF;

// A geographic rectangle in radians; west exceeds east when it crosses the 180° meridian.
struct CtxGeoRect {
  double north = 0;
  double west = 0;
  double south = 0;
  double east = 0;
};

// A chart rectangle in chart coordinates (corners included).
struct CtxChartRect {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
};

// What a view shows: the scale and the geographic point at its upper-left pixel.
struct CtxViewRecord {
  double scale = 0;  // 0: an empty record
  double lat = 0;
  double lon = 0;
};

// One entry of the selection: an element of a chart's topology.
struct CtxObjSelection {
  int type = 0;  // the element kinds of workspace/resource.h, low 16 bits
  int index = 0;
  int subIndex = 0;  // the vertex of an edge
  _chart_* chart = nullptr;
  ChTopology* topology = nullptr;  // whose element tables are used; the chart's own unless given
  bool operator==(const CtxObjSelection&) const = default;
};

// A chart lent out of the document's contexts to a borrower that may close it
// (the packaged-map export): where it stood, so that it comes back to its
// place when the borrower gives it back still open.
struct CtxChartLoan {
  _chart_* chart = nullptr;  // null: nothing lent
  ZizEdovive* context = nullptr;  // the context it left; null: it was in neither
  double maximumScale = 0;
  double minimumScale = 0;
  std::int32_t priority = 0;
  PresentationLibrary* presentation = nullptr;
  std::int16_t edition2 = 1;
  std::int16_t edition3 = 1;
  bool active = false;
  bool transform = false;
  std::vector<CtxObjSelection> selection;
};

// One saved chart transform.
struct TransFuncContainer {
  GeodTransformFunction forward = nullptr;
  GeodTransformFunction inverse = nullptr;
  _chart_* chart = nullptr;
  double referenceLongitude = 0;
  GeodTransform forwardRecord;
  GeodTransform inverseRecord;
};

class CtxSheetDoc : public platform::ui::Document {
 public:
  // The size of the step-back stack.
  static constexpr int kStepBackDepth = 100;
  // Crosshair colours by index (COLORREF values).
  static constexpr std::array<std::uint32_t, 8> kCrosshairColours = {0x000000, 0x800000, 0x008000, 0xFFFF00,
                                                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

  CtxSheetDoc();
  ~CtxSheetDoc() override;

  // The framework's close: the contexts go.
  virtual void OnCloseDocument();

  // --- Contexts and charts ----------------------------------------------------------
  // 1. Takes the context as the foreground context, opens the background
  // context beside it on the same projection and display settings, selects
  // palette 0 and shows the start view. 1, or 0.
  virtual int InitContexts(ZizEdovive* context);
  // 2. Screen pixels per millimetre: the larger of the two axes.
  virtual double GetScreenPixelsPerMm();
  // 3. Closes both contexts; the active chart becomes null.
  virtual void ShutdownContexts();
  // 4. ".tif", ".tiff" and "._bp" go to the raster opener; other files to the
  // chart opener, a chart with a load error closed again. With applyUpdates
  // S-57 and DCF charts get their update files (ApplyUpdates).
  virtual _chart_* OpenChartFile(const char* path, void* messageList, int applyUpdates);
  // 5. Loads and applies the chart's update files: 1, or 0 after "Error applying update".
  virtual int ApplyUpdates(_chart_* chart, const char* folder);
  // 6. Keeps a presentation the document opened.
  virtual void KeepPresentation(PresentationLibrary* presentation);
  // 7. Adds the chart to the foreground context with its presentation and
  // takes over the caller's reference. 1, or 0.
  virtual int AddChart(_chart_* chart, const char* argument);
  // 8. Removes the chart from its context (the active chart moves on). 1, or 0.
  virtual int RemoveChart(_chart_* chart);
  // The user closes the chart: RemoveChart here; the main document makes
  // the chart that remains active and shows it.
  virtual int CloseChart(_chart_* chart) { return RemoveChart(chart); }
  // 9. Makes the chart active (adding it first when it is in neither context);
  // returns the chart that was active before.
  virtual _chart_* SetActiveChart(_chart_* chart);
  // 10. The charts in the foreground context's order, then the background's;
  // null gives the first, the last (or an unknown chart) null.
  virtual _chart_* GetNextChart(_chart_* chart);
  // 11. The foreground context's scale denominator, 0 without it.
  virtual double GetScale();

  // --- Views ------------------------------------------------------------------------
  // 12. The first chart view of the document, null without one.
  virtual SheetView* GetSheetView();
  // 13. The client rectangle of that view; 0, 0, 640, 480 without one.
  virtual platform::ui::Rect GetViewRect();
  // 14., 15. The framework's view walk: position 0 is the first view; null
  // past the last; kNoViewPosition after the last.
  virtual platform::ui::View* GetViewAt(std::size_t position);
  virtual std::size_t NextViewPosition(std::size_t position);
  static constexpr std::size_t kNoViewPosition = static_cast<std::size_t>(-1);

  // 16. Shows the charts in another display projection, the view's corner
  // point and scale kept. 1, or 0.
  virtual int SetDisplayProjection(const GeodProjection& projection);
  // 17. The chart's priority, 0 when it is in neither context.
  virtual std::int32_t GetChartPriority(_chart_* chart);
  // 18. The old priority when the foreground context accepted the change, else 0.
  virtual std::int32_t SetChartPriority(_chart_* chart, std::int32_t priority);
  // 19. The chart's file name (after the last backslash): 1, or 0 without a chart.
  virtual int GetChartFileName(_chart_* chart, std::string& name);
  // 20. Draws the background context, then the foreground context.
  virtual int DrawContexts(const PaintTarget* target, int message);

  // --- Coordinates --------------------------------------------------------------------
  // 21. The chart projection's answer: 0 on success.
  virtual int ChartToGeo(const _xy_& point, GeodGeoPoint& geo, _chart_* chart);
  // 22. 1, or 0 when a coordinate is outside the open 32-bit range; halves round away from zero.
  virtual int GeoToChart(const GeodGeoPoint& geo, _xy_& point, _chart_* chart);
  // 23., 24. Chart coordinates and geographic points of the display datum. 1/0.
  virtual int ChartToDisplayGeo(const _xy_& point, GeodGeoPoint& geo, _chart_* chart);
  virtual int DisplayGeoToChart(const GeodGeoPoint& geo, _xy_& point, _chart_* chart);
  // 25., 26. View pixels and geographic points of the display. 1/0.
  virtual int ViewToGeo(const _xy_& view, GeodGeoPoint& geo);
  virtual int GeoToView(const GeodGeoPoint& geo, _xy_& view);
  // 27., 28. Prepares the chart's transform, saving the one before; the pop
  // restores it. Every pop matches a push.
  virtual void PushChartTransform(_chart_* chart);
  virtual void PopChartTransform();
  // 29. Chart points to view pixels through the prepared transform; a point
  // it cannot reach becomes 0x80000000, 0x80000000.
  virtual void ChartToView(const _xy_* points, _xy_* out, int count);
  // 30., 31. One chart point to the view: 1, or 0.
  virtual int ProjectPointInt(const _xy_& in, _xy_& out);
  virtual int ProjectPoint(const GeodXY& in, GeodXY& out);
  // 32. View pixels to chart points, unchecked.
  virtual void ViewToChart(const _xy_* points, _xy_* out, int count);
  // 33., 34. One view point to the chart: 1, or 0.
  virtual int UnprojectPointInt(const _xy_& in, _xy_& out);
  virtual int UnprojectPoint(const GeodXY& in, GeodXY& out);
  // 35. A geographic point from one projection's datum and offsets to another's. 1/0.
  virtual int TransformGeoPoint(const GeodProjection& from, const GeodGeoPoint& point, const GeodProjection& to,
                                GeodGeoPoint& out);

  // --- Scale and position -----------------------------------------------------------
  // 36. SetScale(scale, point, 0, 0).
  virtual int SetScaleAndOrigin(double scale, const GeodGeoPoint& point);
  // 37. The new scale (0: unchanged) with the point (null: the pixel's own
  // point) at the view pixel. 1 when the view changed, else 0.
  virtual int SetScale(double scale, const GeodGeoPoint* point, int x, int y);
  // 38. to 40. The point moves to the centre of the view; the scale stays.
  virtual int CentreOnViewPoint(int x, int y);
  virtual int CentreOnChartPoint(const _xy_& point, _chart_* chart);
  virtual int CentreOnGeoPoint(const GeodGeoPoint& point);
  // 41. Brings the element into view: a point centred, a line or area zoomed
  // to (centred when it spans at most one unit). Non-zero when the view changed.
  virtual int ShowElement(int type, int index, int subIndex, _chart_* chart);
  // 42., 43. The rectangle fitted into the view, its middle on the view's. 1/0.
  virtual int ZoomToChartRect(const CtxChartRect& rect, _chart_* chart);
  virtual int ZoomToGeoRect(const CtxGeoRect& rect);
  // 44. The chart's extent (null: every chart's, none: the world) fitted
  // into the view; the overview flag is set whatever the result.
  virtual bool ZoomToChart(_chart_* chart);
  // 45. The chart's own scale (× 1 for 1601, × 2 for 1602, × 4 for 1603) at
  // the north-west corner of its extent. 1/0.
  virtual int SetChartScale(_chart_* chart, int command);
  // The scale about the view's middle, moving to the chart's middle first
  // when the view's middle lies off the chart. Non-zero when the view changed.
  int SetScaleOnChart(double scale, _chart_* chart);

  // --- Charts between the contexts ----------------------------------------------------
  // 46. True when the chart lies in the background context.
  virtual bool IsInBackground(_chart_* chart);
  // 47., 48. 1, or 0 when refused.
  virtual int MoveChartToBackground(_chart_* chart);
  virtual int MoveChartToForeground(_chart_* chart);

  // --- Charts lent out --------------------------------------------------------------
  // Takes the chart out of its context for a borrower, which gets a reference
  // of its own: from then on the chart lives as long as the borrower keeps it
  // (or its other holders, for a chart the document does not hold). It is
  // neither active, the transform chart nor selected any more. The loan's
  // chart is null when no reference could be had (a chart not registered
  // under its name).
  CtxChartLoan LendChart(_chart_* chart);
  // The borrower gives the chart back still open, with its reference: the
  // chart returns to its context and place and is active, the transform
  // chart and selected as before. 1, or 0 when the context refused it (the
  // reference is closed then).
  int ReturnChart(CtxChartLoan& loan);

  // 49. The first chart view's redraw-needed flag, 0 without a view.
  virtual int IsViewDirty();
  // 50. With invalidate, every chart view is first marked for a full redraw;
  // then every chart view is repainted at once. 0.
  virtual int UpdateViews(int invalidate);

  // --- Highlight drawing (the caller has pushed the chart's transform) ------------------
  // 51. to 57. A dead record or an index outside 1..count−1 draws nothing.
  virtual void DrawElement(platform::gdi::HDC dc, int type, int index, int subIndex, ChTopology* topology,
                           _chart_* chart);
  virtual void DrawNode(platform::gdi::HDC dc, int index, ChTopology* topology, _chart_* chart);
  virtual void DrawEdge(platform::gdi::HDC dc, int index, ChTopology* topology, _chart_* chart);
  virtual void DrawEdgeVertex(platform::gdi::HDC dc, int index, int vertex, ChTopology* topology, _chart_* chart);
  virtual void DrawContour(platform::gdi::HDC dc, int index, ChTopology* topology, _chart_* chart);
  virtual void DrawArea(platform::gdi::HDC dc, int index, ChTopology* topology, _chart_* chart);
  virtual void FillPolygons(platform::gdi::HDC dc, const platform::gdi::POINT* points, const int* counts,
                            int polygons);

  // --- Element search (chart coordinates; results appended as index << 8 | kind) ---------
  // Nodes, connected edges, 3D edges, contours and areas at the point, within
  // the pick distance; each kind's hits last found first. The number added.
  virtual int FindElementsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out);
  virtual int FindElementsInRect(_chart_* chart, const CtxChartRect& rect, int mode, std::vector<std::uint32_t>& out);
  // The feature rows using the referenced elements, each once, as row << 8.
  virtual int CollectFeatures(_chart_* chart, int count, const std::uint32_t* references,
                              std::vector<std::uint32_t>& out);
  virtual int FindObjectsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out);
  virtual int FindObjectsInRect(_chart_* chart, const CtxChartRect& rect, int mode, std::vector<std::uint32_t>& out);

  // --- The text font ------------------------------------------------------------------
  // 58. Makes the text font from "Settings"/"FontName" for the device: 0
  // when it exists or was made, 1 when it cannot be made.
  virtual int CreateTextFont(platform::gdi::HDC dc);
  // 59., 60.
  virtual void DeleteTextFont();
  virtual platform::gdi::HFONT GetTextFont();

  // 61., 62. The chart's geographic extent, widened by the margin. 1, or 0 without a chart.
  virtual int GetChartGeoExtent(CtxGeoRect& rect, _chart_* chart);
  virtual int GetChartGeoExtent(CtxGeoRect& rect, double margin, _chart_* chart);
  // 63. The dictionary of the highest version, the higher index on a tie; null without any.
  virtual DictHandle* GetNewestDictionary(_chart_* chart);

  // 69. A line for the user: nothing here; the main document prints it on its console.
  virtual void PrintMessage(const std::string& text);

  // 75. Prepares the transform between the chart (null: the active chart) and the display.
  virtual void SetTransformChart(_chart_* chart);
  // 76. The chart distance that spans the pick distance at the point, at least 1.
  virtual std::int32_t GetPickTolerance(const _xy_& point);

  // 77. to 86. The selection every chart view draws.
  virtual int GetSelectionCount();
  // i must be valid.
  virtual const CtxObjSelection& GetSelection(int i);
  // Searched from the last entry; -1 when absent.
  virtual int FindSelection(int type, int index, int subIndex, ChTopology* topology, _chart_* chart);
  // Appends the entry and draws it in every chart view; its index.
  virtual int AddSelection(int type, int index, int subIndex, ChTopology* topology, _chart_* chart);
  // Removes the entries (sorted, the largest first, indices past the end ignored).
  virtual void RemoveSelections(int count, const int* indices);
  virtual void RemoveSelection(int i);
  virtual void RemoveSelectionMatching(int type, int index, int subIndex, ChTopology* topology, _chart_* chart);
  virtual void ClearSelection(int refresh);
  // Draws the entry on the dc, or without one in every chart view.
  virtual void DrawSelectionEntry(int i, platform::gdi::HDC dc);
  virtual void DrawSelection(platform::gdi::HDC dc);

  // Whether the element is a live record of the chart's topology.
  int ElementExists(int type, int index, int subIndex, _chart_* chart);
  // Whether the element shows inside the client rectangle (3 pixels in,
  // the top 3 pixels out), under the chart's transform.
  bool IsElementVisibleIn(const platform::ui::Rect& client, int type, int index, int subIndex, _chart_* chart);
  int IsElementVisibleInAnyView(int type, int index, int subIndex, _chart_* chart);
  // Moves the view when no view shows the element and its point lies outside
  // or near an edge. Non-zero when the view changed.
  int EnsureElementVisible(int type, int index, int subIndex, _chart_* chart);
  // One edge as two-point lines, the segments outside the clip box left out.
  void DrawEdgeLine(platform::gdi::HDC dc, int edge, _chart_* chart);
  void DrawContourEdges(platform::gdi::HDC dc, int contour, _chart_* chart);

  // --- Non-virtual operations -----------------------------------------------------------
  ZizEdovive* GetForegroundContext() const { return m_foreground; }
  ZizEdovive* GetBackgroundContext() const { return m_background; }
  _chart_* GetActiveChart() const { return m_activeChart; }
  bool HasChart(_chart_* chart);
  // The lowest priority of the document's charts, kTopChartPriority when it has none.
  std::int32_t LowestChartPriority();
  // Opens a context of the name ("DefaultZizEdovive" when none) on the projection
  // and initialises the contexts with it. 1, or 0.
  int CreateViewByName(const GeodProjection& projection, const char* name);
  // A Mercator view: scale 0 → 100000, no centre → (0, 0), resolution 0 → the
  // screen's, no datum → "W84". 1, or 0.
  int CreateDefaultView(double scale = 0, const GeodGeoPoint* centre = nullptr, double mainLatitude = 0,
                        double resolution = 0, const char* datum = nullptr, const char* name = nullptr);
  // A view for the chart: its own projection (a Mercator one for geographic
  // and raster charts), the chart active, at its own scale. 1, or 0.
  int CreateViewForChart(_chart_* chart);
  ViewChartEntry* FindChartEntry(_chart_* chart);
  ViewChartPresentation* GetChartViewSettings(_chart_* chart);

  // Palettes 0..6; another number only returns the current palette.
  int SetPalette(int palette);
  int GetPalette() const { return m_palette; }
  // Display flags, the same in both contexts; nothing (and 0) without contexts.
  void SetMagnify(int on);
  int GetMagnify();
  void SetGenerateTexts(int on);
  int GetGenerateTexts();
  void SetGenerateCentreSymbol(int on);
  int GetGenerateCentreSymbol();
  void SetContextValueA(std::int16_t value);
  void SetContextValueB(std::int16_t value);
  void SetContextValuePair(std::int16_t first, std::int16_t second);
  // The value of the display group in the context (null: the foreground),
  // names compared without case; -1 when unknown.
  int FindDisplayGroup(const char* name, ZizEdovive* context = nullptr);
  // Adds the display group or sets its value in both contexts.
  void SetDisplayGroup(const char* name, int on);
  // The previous colour.
  std::uint32_t SetHighlightColour(std::uint32_t colour);
  std::uint32_t GetHighlightColour() const { return m_highlightColour; }
  int GetDictionaryCount(_chart_* chart);
  DictHandle* GetDictionary(int index, _chart_* chart);
  // Marks every chart view for a full redraw.
  void SetViewsDirty();

  // Scale operations of the views and the scale box.
  int SetScaleAtCenter(double scale);
  int CentreIfNear(int x, int y);
  int GetChartGeoRect(const CtxChartRect& rect, CtxGeoRect& geo, _chart_* chart);
  // An interactive pan records one history entry: EndViewChange when it
  // starts, BeginViewChange when it ends.
  void BeginViewChange();
  void EndViewChange();
  int DoViewCommand(int command, _chart_* chart);

  // --- Fields the views and derived documents read -------------------------------------
  int GetCrosshair() const { return m_crosshair; }
  void SetCrosshair(int index) { m_crosshair = index; }
  int GetTransparency() const { return m_transparency; }
  void SetTransparency(int percent) { m_transparency = static_cast<std::uint16_t>(percent); }
  bool IsOverview() const { return m_overview != 0; }
  bool IsRecordingHistory() const { return m_recordHistory != 0; }
  int GetInvertingHighlights() const { return m_invertingHighlights; }
  void SetInvertingHighlights(int on) { m_invertingHighlights = on; }
  int GetMercatorRefinement() const { return m_mercatorRefinement; }
  void SetMercatorRefinement(int on) { m_mercatorRefinement = on; }
  int GetScreenResolution() const { return m_screenResolution; }
  // The found list's wrap width for attribute texts (characters) and its
  // switch that adds a node's coordinates to the attribute rows.
  int GetFoundWrapWidth() const { return m_foundWrapWidth; }
  void SetFoundWrapWidth(int width) { m_foundWrapWidth = width; }
  int GetFoundNodeCoordinates() const { return m_foundNodeCoordinates; }
  void SetFoundNodeCoordinates(int on) { m_foundNodeCoordinates = on; }
  int GetPickDistance() const { return m_pickDistance; }
  int DisplaySetting(int index) const { return m_displaySettings[static_cast<std::size_t>(index)]; }
  _chart_* GetTransformChart() const { return m_transformChart; }
  double GetReferenceLongitude() const { return m_referenceLongitude; }
  const std::array<CtxViewRecord, kStepBackDepth>& StepBackStack() const { return m_stepBack; }
  const std::vector<CtxViewRecord>& ForwardList() const { return m_forward; }
  const std::vector<CtxViewRecord>& ScaleBackList() const { return m_scaleBack; }
  // Guards the tile list and the view against the tile thread; SetScale holds
  // it while it changes the view (taken before any context lock).
  std::recursive_mutex& TileLock() { return m_tileLock; }
  int TileState() const { return m_tileState.load(); }
  // The tile thread's diagnostic output (process-wide): its states and tiles
  // printed as the view hears them, and the tiles freed.
  static bool GetTileDiagnostics();
  static void SetTileDiagnostics(bool on);

  // --- The web-map tile backdrop ---------------------------------------------------
  // What one pass of the fetch thread works on, copied under the tile lock.
  struct TileRequest {
    int provider = 0;
    int zoom = 0;
    double scale = 0;
    int width = 0;
    int height = 0;
    GeodProjection projection;
    webmap::TileServers servers;
  };
  using TileList = std::list<std::unique_ptr<WebTile>>;
  // The tiles, newest first; read and changed under the tile lock.
  const TileList& Tiles() const { return m_tiles; }
  int GetTileProvider() const { return m_tileProvider; }
  int GetTileZoom() const { return m_tileZoom; }
  // Gives the tile the next id and the current time and puts it at the head
  // of the list; the first sheet view hears of it. The id.
  int AddTile(std::unique_ptr<WebTile> tile);
  WebTile* FindTileById(int id);
  // Takes the tile out of the list (the lock taken only when asked).
  std::unique_ptr<WebTile> UnlinkTile(int id, bool lock);
  // The first tile without a picture at the place; the caller holds the lock.
  WebTile* FindPendingTile(int provider, int zoom, int column, int row);
  // 1 when a tile with a picture is at the place: it is wanted again (flag
  // 8, time renewed). 0 otherwise.
  int TouchTile(int provider, int zoom, int column, int row);
  // The zoom level of the current scale and, with a provider selected, the
  // tiles freed and a new pass of the thread. The caller holds the tile lock.
  void RequestTiles();
  // Frees the tiles of other providers and levels, then the oldest while
  // the tiles hold more than four screens of pixels. The caller holds the lock.
  void FreeTiles();
  // The "WebMap*1" command: a provider's word selects it (a second time
  // switches the backdrop off), "<word> clear" and "clear" empty the cache,
  // "debug output" toggles the diagnostics, "getstate" only asks. The name
  // of the provider selected before ("" for none).
  std::string WebMapCommand(const std::string& text);
  // Deletes the cached tiles of the provider (0: all) once the user agrees.
  void ClearTileCache(int provider);
  // Stores the thread's state (-1 exit, 0 stop, 1 requested) and wakes it.
  void SetTileThreadState(int state);
  // 1 when the zoom level is below the lowest (nothing to fetch), else 0
  // with the request copied.
  int SnapshotTileRequest(TileRequest& request);
  // The cache folder, created when missing: 1, or 0 when it cannot be made.
  int GetTileCacheDir(std::string& folder);
  // Lists the names of the cached tiles.
  void ScanTileCache();
  // The cached names, searched from the end without case; the caller holds the lock.
  bool IsTileCached(const std::string& name) const;
  void ForgetCachedTile(const std::string& name);
  const std::vector<std::string>& CachedTileNames() const { return m_cachedTiles; }
  // Whether the fetch thread is running.
  bool HasTileThread() const { return m_tileThread != nullptr; }

  // --- The highlight list of the scripts: the selection under the scripts' names ------
  // The index of the entry, -1 when the element is not selected.
  int FindHighlight(const ElementMark& mark);
  void AddHighlight(const ElementMark& mark);
  void RemoveHighlight(int index);
  // True when the chart's entry in its context lets the drawing show it at
  // the scale; false for a chart in neither context.
  bool IsChartShownAt(_chart_* chart, double scale) const;
  // Empties the selection; with repaint the views are told.
  void ClearHighlights(bool repaint);
  std::vector<ElementMark> Highlights() const;

 protected:
  bool InContext(ZizEdovive* context, const _chart_* chart) const;
  // Adds the chart to the context at the priority, drawn at every scale
  // (the drawing library's code).
  static int AddChartToContext(ZizEdovive* context, _chart_* chart, std::int32_t priority,
                               PresentationLibrary* presentation);
  // The chart, or the active chart for null.
  _chart_* ChartOrActive(_chart_* chart) const { return chart ? chart : m_activeChart; }
  // The background context follows every change of the foreground's
  // projection and display settings.
  void SyncBackgroundContext();
  // The view as it stands, for taking a change back (an empty record when
  // the view has no origin).
  CtxViewRecord CurrentView();
  // Shows the recorded view again after a refused change, and takes the
  // entries that change made out of the view histories. 1, or 0 for an
  // empty record or a failed change.
  int TakeBackViewChange(const CtxViewRecord& before);
  // Command handlers of the base document.
  void OnViewCommand(int command);
  void OnUpdateViewCommand(int command, platform::ui::CommandState& state);
  void OnZoomInOut(int command);
  void OnPan(int command);
  void OnToggleDisplayFlag(int command);
  void OnSetPalette(int command);
  void OnSetCrosshair(int command);
  // 1611: the display groups of both contexts through the "Feature layers" dialog.
  void OnFeatureLayers();
  // 937: the background's transparency through the "Set transparency" dialog.
  void OnTransparency();
  // How long the feature layer command waits for the foreground context.
  static constexpr int kFeatureLayersWaitMs = 2000;

 private:
  void RegisterCommands();
  int MoveChartBetweenContexts(_chart_* chart, ZizEdovive* from, ZizEdovive* to);
  // The geographic point of view pixel (0, 0); false without it.
  bool ViewOrigin(GeodGeoPoint& origin);
  bool ViewMoved(const GeodGeoPoint& before, const GeodGeoPoint& now);
  void PushStepBack(const CtxViewRecord& record);
  void RefineMercatorScale(double scale, const GeodGeoPoint& anchor, int x, int y);
  bool GeoRectMiddle(const CtxGeoRect& rect, GeodGeoPoint& middle);
  bool MiddleFits(double scale, const GeodGeoPoint& point, const _xy_& pixel);
  bool DisplayExtent(_chart_* chart, double margin, CtxGeoRect& extent);
  bool ChartMiddle(_chart_* chart, GeodGeoPoint& middle);
  bool ViewPointOnChart(const _xy_& pixel, _chart_* chart);
  void UpdateViewWindow();
  int StepBack();
  int MoveInScaleList(std::vector<CtxViewRecord>& from, std::vector<CtxViewRecord>& to);
  void SetDisplayFlag(std::uint32_t bits, int on);

  double m_minimumScale = 1.0;
  double m_maximumScale = 1e9;
  int m_mercatorRefinement = 1;
  int m_invertingHighlights = 1;
  int m_foundWrapWidth = 48;
  int m_foundNodeCoordinates = 0;
  int m_screenResolution = 0;
  double m_referenceLongitude = 0;
  _chart_* m_transformChart = nullptr;
  platform::gdi::HFONT m_textFont;
  int m_palette = 0;
  int m_overview = 0;
  int m_recordHistory = 1;
  GeodGeoPoint m_recordedOrigin{};
  double m_recordedScale = 0;
  std::array<int, 19> m_displaySettings = {0, 0, 0, 0, 0, 2, 10, 1, 1, 1, 1, 4, 10, 0, 0, 1, 2, 3, 4};
  int m_crosshair = -1;
  std::uint32_t m_highlightColour = 0xFF00FF;
  ZizEdovive* m_foreground = nullptr;
  std::uint16_t m_transparency = 30;
  ZizEdovive* m_background = nullptr;
  // The tile thread's state (-1 exit, 0 stop, 1 requested, 2 running; read
  // by the thread without the lock), its wake-up semaphore and lock.
  std::atomic<int> m_tileState{0};
  platform::win::Semaphore m_tileSemaphore{1, 1};
  std::recursive_mutex m_tileLock;
  // The backdrop: the tiles, the provider (0 none), the zoom levels, the
  // cached names and folder, what the thread's next pass works on, the
  // thread and the object that carries its messages to the views' thread.
  TileList m_tiles;
  int m_tileProvider = 0;
  int m_tileZoom = 0;
  int m_tileLowestZoom = 6;
  int m_tileDeepestZoom = 20;
  std::vector<std::string> m_cachedTiles;
  std::string m_tileCacheDir;
  TileRequest m_tileRequest;
  std::unique_ptr<QThread> m_tileThread;
  std::unique_ptr<QObject> m_tileRelay;
  void StartTileThread();
  void StopTileThread();
  void TileThreadProc();
  void RunTilePass();
  // Message 1453 to the first sheet view, queued to the views' thread.
  void PostTileMessage(std::intptr_t wparam, std::intptr_t lparam);
  _chart_* m_activeChart = nullptr;
  std::vector<PresentationLibrary*> m_presentations;
  std::vector<CtxViewRecord> m_forward;
  std::vector<CtxViewRecord> m_scaleBack;
  std::array<CtxViewRecord, kStepBackDepth> m_stepBack{};
  GeodTransformFunction m_forwardFunction = nullptr;
  GeodTransformFunction m_inverseFunction = nullptr;
  GeodTransform m_forwardTransform;
  GeodTransform m_inverseTransform;
  std::vector<TransFuncContainer> m_transformStack;  // newest last
  int m_pickDistance = 8;
  std::vector<CtxObjSelection> m_selection;
};
