#pragma once
// CtxSheetView: the base of every chart view of the workbench. It shows the
// two chart contexts of its CtxSheetDoc through screen-sized off-screen
// surfaces, so that a repaint without a change is one copy: the foreground
// picture, with the background picture blended over it. Derived views draw
// before and after the charts (BeforeDraw, AfterDraw); the left button drags
// a zoom rectangle, a click centres the view.

#include <QWidget>

#include <cstdint>

#include "platform/gdi/device_context.h"
#include "platform/gdi/handles.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/sheet_view.h"

class CtxSheetView : public QWidget, public SheetView {
 public:
  // The background fill and the key colour of the blend (COLORREF).
  static constexpr std::uint32_t kKeyColour = 0xC8B8D0;

  explicit CtxSheetView(QWidget* parent = nullptr);
  ~CtxSheetView() override;

  CtxSheetDoc* GetDocument() const { return static_cast<CtxSheetDoc*>(SheetView::GetDocument()); }
  // The framework's first update: the document's text font, then a full update.
  virtual void OnInitialUpdate();

  // --- Hooks and forwarders -------------------------------------------------------------
  // 1., 2. After the contexts are painted and before the foreground is painted.
  virtual void AfterDraw(platform::gdi::HDC dc);
  virtual void BeforeDraw(platform::gdi::HDC dc);
  // 3.
  bool IsDirty() const override { return m_dirty != 0; }
  // 4. to 13. The document's conversions and centring.
  virtual int ProjectPointInt(const _xy_& in, _xy_& out);
  virtual void ChartToView(const _xy_* points, _xy_* out, int count);
  virtual int UnprojectPointInt(const _xy_& in, _xy_& out);
  virtual void ViewToChart(const _xy_* points, _xy_* out, int count);
  virtual int ViewToGeo(const _xy_& view, GeodGeoPoint& geo);
  virtual int GeoToView(const GeodGeoPoint& geo, _xy_& view);
  virtual int GeoToChart(const GeodGeoPoint& geo, _xy_& point, _chart_* chart);
  virtual int CentreOnViewPoint(int x, int y);
  virtual int CentreOnChartPoint(const _xy_& point, _chart_* chart);
  virtual int CentreOnGeoPoint(const GeodGeoPoint& point);
  // 14. to 16. Web-map tiles: a tile added or finished is drawn into the
  // tile surface and shown; a tile of the current provider and level is
  // drawn with its picture, or grey with the text of its state.
  virtual void OnTileReady(std::intptr_t tile);
  virtual void DrawTile(platform::gdi::HDC dc, WebTile* tile, int width, int height);
  virtual void DrawAllTiles(platform::gdi::HDC dc);
  // 17. Ends the zoom rectangle at the pixel: 1 when a zoom was made.
  virtual int EndZoomDrag(int x, int y);

  // --- Drawing ---------------------------------------------------------------------------
  // Builds the picture when the view is dirty and, with copy, copies it to the target.
  void Render(platform::gdi::HDC target, bool copy);
  void DrawCrosshair(platform::gdi::HDC dc);
  void DrawChartBorder(platform::gdi::HDC dc, _chart_* chart);
  void DrawChartGrid(platform::gdi::HDC dc, _chart_* chart);

  // --- The document's side ----------------------------------------------------------------
  platform::ui::Rect GetClientRect() const override { return {0, 0, width(), height()}; }
  void SetDirty() override {
    m_dirty = 1;
    m_tilesCurrent = false;
  }
  void RepaintNow() override { repaint(); }
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;
  // Draws over the view's picture; the release shows it.
  platform::gdi::HDC GetClientDC() override;
  void ReleaseClientDC(platform::gdi::HDC dc) override;

  // The tile thread's report, queued to the view's thread: the state in
  // wparam when lparam is 0, else a finished tile.
  void PostTileMessage(std::intptr_t wparam, std::intptr_t lparam);
  void OnTileMessage(std::intptr_t wparam, std::intptr_t lparam) override;
  std::uint32_t PaintFlags() const { return m_paintFlags; }
  void SetPaintFlags(std::uint32_t flags) { m_paintFlags = flags; }
  // How often the contexts were painted into the surfaces.
  int ContextPaints() const { return m_contextPaints; }
  // While the left button drags a zoom rectangle.
  bool IsZoomDragActive() const { return m_zoom.active; }
  // Ends the left-button drag without zooming (the band erased): true with
  // its corners (view pixels) when it spans a rectangle, as a zoom needs.
  bool TakeZoomRect(int x, int y, _xy_& start, _xy_& end);

 protected:
  // The framework's draw: the picture, then the document's selection.
  virtual void OnDraw(platform::gdi::HDC dc);
  // The last picture moved by (dx, dy) over grey 0xA0A0A0 (a pan under way
  // shows it instead of drawing anew); false when there is no picture.
  bool ShowPictureShifted(platform::gdi::HDC target, int dx, int dy);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A memory context with a screen-sized bitmap.
  struct Surface {
    platform::gdi::HDC dc = nullptr;
    platform::gdi::HBITMAP bitmap;
    platform::gdi::HGDIOBJ replaced;
  };
  bool MakeSurface(Surface& surface, platform::gdi::HDC reference);
  void FreeSurface(Surface& surface);
  void PaintDirectly(platform::gdi::HDC target);
  void BlendBackground(platform::gdi::HDC reference, const platform::gdi::RECT& client);
  // With a provider selected: the tile surface (its tiles drawn when the
  // view changed) copied under the charts of the main surface. The paint
  // flags the charts need over it.
  std::uint32_t PutTilesUnder(platform::gdi::HDC reference, const platform::gdi::RECT& client);
  // The zoom rectangle as an inverted band on the picture.
  void DrawZoomBand();
  _xy_ ClampToClient(int x, int y) const;

  std::uint32_t m_paintFlags = 0;
  int m_lastWidth = 0;
  int m_lastHeight = 0;
  int m_dirty = 1;
  Surface m_main;
  Surface m_background;
  Surface m_tiles;
  struct ZoomDrag {
    bool active = false;
    bool captured = false;
    _xy_ start{};
    _xy_ current{};
  } m_zoom;
  int m_contextPaints = 0;
  // Whether the tile surface holds the tiles of the current view.
  bool m_tilesCurrent = false;
};
