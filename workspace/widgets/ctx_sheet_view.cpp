/*
 * Builds a chart picture in off-screen bitmaps, copies it to the widget, and turns left-button
 * drags into zooms. A paint event reaches Render, which rebuilds the main surface when it is
 * dirty, in a fixed order: BeforeDraw, web-map tiles, foreground charts, blended background
 * charts, AfterDraw, selection. The picture and the tile surface have separate flags, so an
 * arriving tile brings a new picture without a redraw of the other tiles. The zoom band and
 * whatever is drawn through GetClientDC go onto the main surface, and a later paint shows them.
 * The document's tile lock is held here while tiles are looked up, walked or requested.
 */
#include "workspace/widgets/ctx_sheet_view.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pen_scope.h"
#include "platform/gdi/text.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/screen_metrics.h"
#include "presentation/draw/bitmap_blend.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"

namespace gdi = platform::gdi;

namespace {

// A drag of this many pixels or less in either direction is a click.
constexpr int kClickSlack = 10;
constexpr gdi::COLORREF kBorderColour = 0x7F7F7F;
// A COLORREF keeps red in its low byte and blue in its third, so 0x7FFFFF is a light yellow and
// 0xFFFF7F a light cyan.
constexpr gdi::COLORREF kActiveGridColour = 0x7FFFFF;
constexpr gdi::COLORREF kOtherGridColour = 0xFFFF7F;
constexpr gdi::COLORREF kPanStripColour = 0xA0A0A0;  // what a pan uncovers

// As in GDI, LineTo leaves out the end pixel. Callers that want it pass one more, as the grid does
// with clipBottom + 1.
void line(gdi::HDC dc, int x0, int y0, int x1, int y1) {
  gdi::MoveToEx(dc, x0, y0, nullptr);
  gdi::LineTo(dc, x1, y1);
}

// Both coordinates must be -2147483648, the smallest 32-bit value; one alone still counts as a
// real position.
bool unreachable(const _xy_& point) {
  return point.x == static_cast<std::int32_t>(0x80000000) && point.y == static_cast<std::int32_t>(0x80000000);
}

}  // namespace

CtxSheetView::CtxSheetView(QWidget* parent) : QWidget(parent) {
  // The picture covers the whole client area: nothing is erased before a paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

// FreeSurface returns at once for a surface that was never made, so this also holds for a view
// that was never painted.
CtxSheetView::~CtxSheetView() {
  FreeSurface(m_main);
  FreeSurface(m_tiles);
  FreeSurface(m_background);
}

void CtxSheetView::OnInitialUpdate() {
  if (CtxSheetDoc* document = GetDocument()) {
    gdi::HDC screen = gdi::createScreenDC();
    document->CreateTextFont(screen);
    gdi::DeleteDC(screen);
  }
  OnUpdate(nullptr, 0, nullptr);
}

// Schedules a paint and leaves the flags alone. Without a SetDirty before it, that paint merely
// copies the existing picture.
void CtxSheetView::OnUpdate(platform::ui::View*, std::int64_t, void*) { update(); }

gdi::HDC CtxSheetView::GetClientDC() {
  // Before the first paint there is no picture to draw on: the paint draws the selection.
  if (!m_main.dc || m_dirty) return nullptr;
  // The caller draws into the picture itself, so the drawing survives clean repaints until the
  // next rebuild. The context stays the view's: ReleaseClientDC deletes nothing and just schedules
  // the paint.
  return m_main.dc;
}

void CtxSheetView::ReleaseClientDC(gdi::HDC) { update(); }

void CtxSheetView::AfterDraw(gdi::HDC) {}

void CtxSheetView::BeforeDraw(gdi::HDC) {}

// Without a document this and the other int forwarders return 0 and leave the output as it was, so
// test the result before using the point.
int CtxSheetView::ProjectPointInt(const _xy_& in, _xy_& out) {
  return GetDocument() ? GetDocument()->ProjectPointInt(in, out) : 0;
}

// There is no result to test here: without a document the output array stays unwritten.
void CtxSheetView::ChartToView(const _xy_* points, _xy_* out, int count) {
  if (GetDocument()) GetDocument()->ChartToView(points, out, count);
}

int CtxSheetView::UnprojectPointInt(const _xy_& in, _xy_& out) {
  return GetDocument() ? GetDocument()->UnprojectPointInt(in, out) : 0;
}

void CtxSheetView::ViewToChart(const _xy_* points, _xy_* out, int count) {
  if (GetDocument()) GetDocument()->ViewToChart(points, out, count);
}

int CtxSheetView::ViewToGeo(const _xy_& view, GeodGeoPoint& geo) {
  return GetDocument() ? GetDocument()->ViewToGeo(view, geo) : 0;
}

int CtxSheetView::GeoToView(const GeodGeoPoint& geo, _xy_& view) {
  return GetDocument() ? GetDocument()->GeoToView(geo, view) : 0;
}

int CtxSheetView::GeoToChart(const GeodGeoPoint& geo, _xy_& point, _chart_* chart) {
  return GetDocument() ? GetDocument()->GeoToChart(geo, point, chart) : 0;
}

int CtxSheetView::CentreOnViewPoint(int x, int y) {
  return GetDocument() ? GetDocument()->CentreOnViewPoint(x, y) : 0;
}

int CtxSheetView::CentreOnChartPoint(const _xy_& point, _chart_* chart) {
  return GetDocument() ? GetDocument()->CentreOnChartPoint(point, chart) : 0;
}

int CtxSheetView::CentreOnGeoPoint(const GeodGeoPoint& point) {
  return GetDocument() ? GetDocument()->CentreOnGeoPoint(point) : 0;
}

// --- Web-map tiles ------------------------------------------------------------------------------

namespace {

constexpr gdi::COLORREF kTilePlaceholderColour = 0xA0A0A0;
constexpr gdi::COLORREF kTileTextColour = 0xC0C0C0;
constexpr gdi::COLORREF kTileSurfaceColour = 0xFFFFFF;
constexpr int kTileTextHeight = 16;

// The mask drops the higher bits of the state, so flags kept there cannot disturb the choice of
// text.
std::string tileStateText(int state) {
  switch (state & 7) {
    case WebTile::kLoading: return "Loading...";
    case WebTile::kConnectError: return "Error connecting to URL";
    case WebTile::kLoadError: return "Error loading from Internet";
    default: {
      // The masked value is at most 7, one hex digit, so the text always fits.
      char text[40];
      std::snprintf(text, sizeof text, "Unknown error: 0x%X", static_cast<unsigned>(state & 7));
      return text;
    }
  }
}

// Where the tile came from, for the diagnostic line.
const char* tileSourceText(int state) {
  // The first match wins, so the order ranks the flags: a tile marked both kFromWeb and kWanted
  // reads "Web".
  if (state & WebTile::kFromWeb) return "Web";
  if (state & WebTile::kFromCacheFlag) return "Cache";
  if (state & WebTile::kWanted) return "Upd";
  if (state & WebTile::kHasPicture) return "";
  return "...";
}

void drawPlaceholder(gdi::HDC dc, const gdi::RECT& rect, int state) {
  const gdi::HBRUSH grey = gdi::CreateSolidBrush(kTilePlaceholderColour);
  gdi::FillRect(dc, &rect, grey);
  gdi::DeleteObject(grey);
  const gdi::HFONT font = gdi::CreateFontA(kTileTextHeight, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, gdi::HGDIOBJ(font));
  // The text is anchored at the middle of the tile: centred across it, with its baseline on the
  // middle line.
  const gdi::UINT oldAlign = gdi::SetTextAlign(dc, gdi::TA_CENTER | gdi::TA_BASELINE);
  const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const gdi::COLORREF oldColour = gdi::SetTextColor(dc, kTileTextColour);
  const std::string text = tileStateText(state);
  gdi::TextOutA(dc, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, text.c_str(),
                static_cast<int>(text.size()));
  gdi::SetTextColor(dc, oldColour);
  gdi::SetBkMode(dc, oldMode);
  gdi::SetTextAlign(dc, oldAlign);
  // The font has to leave the context before it is deleted, because GDI objects must not be
  // deleted while selected.
  gdi::SelectObject(dc, oldFont);
  gdi::DeleteObject(font);
}

// A tile corner in view pixels. The document's conversion takes longitudes
// from the view's west edge on, so a corner just west of the view would land
// a world further east; here the longitudes run on from half a turn west of
// the view, which keeps every tile near the view in its place.
bool tileCornerToView(const ZizEdovive& foreground, const GeodGeoPoint& corner, _xy_& view) {
  // Works on a copy, so that the moved wrap longitude does not affect the projection the charts
  // are painted with.
  GeodProjection projection = foreground.projection;
  // In radians. With the west edge at 10 degrees east the wrap lies at 170 west, so a corner at 9
  // east lands just left of the view and not 359 degrees to the right.
  const double wrap = projection.geoBounds[1] - 3.14159265358979323846;
  Geod_SetWrapLongitude(static_cast<int>(kGeodWrapEast), &wrap, &projection);
  GeodXY plane;
  if (Geod_GeoToPlane(corner, &plane, projection) != 0) return false;
  // Written as a negated "less than" so that NaN fails as well. The limit lies below 2147483647,
  // so the rounded values fit 32 bits.
  if (!(std::fabs(plane.x) < 2e9 && std::fabs(plane.y) < 2e9)) return false;
  view = {static_cast<std::int32_t>(std::lround(plane.x)), static_cast<std::int32_t>(std::lround(plane.y))};
  return true;
}

}  // namespace

void CtxSheetView::OnTileReady(std::intptr_t id) {
  CtxSheetDoc* document = GetDocument();
  // Until PutTilesUnder has made the tile surface there is nothing to draw on; DrawAllTiles then
  // draws the whole list.
  if (!document || !m_tiles.dc) return;
  bool found = false;
  {
    // Held for the lookup and the drawing, since the tile belongs to the document's list. The
    // block ends before repaint(), which paints at once and may reach DrawAllTiles, where the same
    // lock is taken.
    std::lock_guard lock(document->TileLock());
    WebTile* tile = document->FindTileById(static_cast<int>(id));
    found = tile != nullptr;
    if (tile) DrawTile(m_tiles.dc, tile, width(), height());
    if (CtxSheetDoc::GetTileDiagnostics()) {
      char line[160];
      constexpr double kDegrees = 180.0 / 3.14159265358979323846;
      if (tile)
        std::snprintf(line, sizeof line, "webmap[%d]: %d %d:%d %s %.4f:%.4f - %.4f:%.4f", tile->id, tile->zoom,
                      tile->column, tile->row, tileSourceText(tile->state), tile->northWest.lat * kDegrees,
                      tile->northWest.lon * kDegrees, tile->southEast.lat * kDegrees, tile->southEast.lon * kDegrees);
      else
        std::snprintf(line, sizeof line, "*** webmap[%d]: not found", static_cast<int>(id));
      document->PrintMessage(line);
    }
  }
  if (!found) return;
  // The charts go over the tile surface again; the tiles themselves are current.
  m_dirty = 1;
  repaint();
}

void CtxSheetView::DrawTile(gdi::HDC dc, WebTile* tile, int width, int height) {
  CtxSheetDoc* document = GetDocument();
  if (!document || !tile) return;
  // The list may hold tiles of another provider or level; drawing them would put mismatched
  // pictures over the current ones.
  if (tile->provider != document->GetTileProvider() || tile->zoom != document->GetTileZoom()) return;
  ZizEdovive* foreground = document->GetForegroundContext();
  if (!foreground) return;
  _xy_ northWest;
  _xy_ southEast;
  if (!tileCornerToView(*foreground, tile->northWest, northWest)) return;
  // The north-west corner is the tile's top left, so a tile beginning beyond the right or bottom
  // edge is dropped before its second corner is projected.
  if (northWest.x > width || northWest.y > height) return;
  if (!tileCornerToView(*foreground, tile->southEast, southEast)) return;
  if (southEast.x < 0 || southEast.y < 0) return;
  // One pixel more than the distance between the corners, so neighbours overlap instead of leaving
  // a seam. Corners at 100 and 356 give 257.5, cut to 257, and the next tile starts at 356 on the
  // last column of this one.
  const int w = static_cast<int>(southEast.x - northWest.x + 1.5);
  const int h = static_cast<int>(southEast.y - northWest.y + 1.5);
  const gdi::RECT rect{northWest.x, northWest.y, northWest.x + w, northWest.y + h};
  if (tile->HasPicture()) {
    // Copied, not blended: a tile's transparent pixels do not show what lay there.
    gdi::drawImage(dc, rect, tile->picture.convertToFormat(QImage::Format_RGB32));
    // Drawing changes the tile's state, which is one reason the callers hold the tile lock. A tile
    // shown as a placeholder keeps the flag.
    tile->state &= ~WebTile::kWanted;
  } else {
    drawPlaceholder(dc, rect, tile->state);
  }
}

void CtxSheetView::DrawAllTiles(gdi::HDC dc) {
  CtxSheetDoc* document = GetDocument();
  if (!document || !document->GetTileProvider() || !m_tiles.dc) return;
  // Keeps the list unchanged for the whole walk. PutTilesUnder calls this without holding the
  // lock.
  std::lock_guard lock(document->TileLock());
  for (const auto& tile : document->Tiles()) DrawTile(dc, tile.get(), width(), height());
}

// Returning 0 lets the charts paint their own background; the flag returned after the copy stops
// them from covering the tiles. Render has checked the document before the call.
std::uint32_t CtxSheetView::PutTilesUnder(gdi::HDC reference, const gdi::RECT& client) {
  CtxSheetDoc* document = GetDocument();
  if (!document->GetTileProvider() || !MakeSurface(m_tiles, reference)) return 0;
  // SetDirty clears this flag, while OnTileReady sets m_dirty alone after drawing its one tile. In
  // that case the surface is copied as it stands.
  if (!m_tilesCurrent) {
    // White shows wherever no tile covers the view, and the fill removes the tiles of the previous
    // view.
    const gdi::HBRUSH fill = gdi::CreateSolidBrush(kTileSurfaceColour);
    gdi::FillRect(m_tiles.dc, &client, fill);
    gdi::DeleteObject(fill);
    DrawAllTiles(m_tiles.dc);
    m_tilesCurrent = true;
  }
  gdi::BitBlt(m_main.dc, 0, 0, client.right, client.bottom, m_tiles.dc, 0, 0, gdi::SRCCOPY);
  return DRAW_PAINT_NO_BACKGROUND;
}

// --- Surfaces and painting -------------------------------------------------------------

bool CtxSheetView::MakeSurface(Surface& surface, gdi::HDC reference) {
  if (surface.dc) return true;
  // Screen-sized once, so resizing the window never allocates.
  const platform::ui::ScreenMetrics screen = platform::ui::screenMetrics();
  gdi::HDC dc = gdi::CreateCompatibleDC(reference);
  if (!dc) return false;
  // Made compatible with the reference and not with the new memory context, which in GDI starts
  // with a monochrome bitmap and would yield another one.
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(reference, std::max(screen.widthPixels, width()),
                                                    std::max(screen.heightPixels, height()));
  if (!bitmap) {
    gdi::DeleteDC(dc);
    return false;
  }
  // The fields are set after both allocations have succeeded, so a failed attempt leaves the
  // surface empty and the next call tries again.
  surface.dc = dc;
  surface.bitmap = bitmap;
  // The context's original bitmap is kept so that FreeSurface can select it back before deleting
  // ours.
  surface.replaced = gdi::SelectObject(dc, gdi::HGDIOBJ(bitmap));
  return true;
}

void CtxSheetView::FreeSurface(Surface& surface) {
  if (!surface.dc) return;
  // The blend may have put another bitmap into the context: that one goes too.
  const gdi::HGDIOBJ current = gdi::SelectObject(surface.dc, surface.replaced);
  gdi::DeleteObject(current);
  // The two handles differ when a blend has swapped its result in. The comparison keeps one bitmap
  // from being deleted twice.
  if (current != gdi::HGDIOBJ(surface.bitmap)) gdi::DeleteObject(surface.bitmap);
  gdi::DeleteDC(surface.dc);
  // Back to the empty state, so a second call does nothing and MakeSurface can start afresh.
  surface = Surface{};
}

// The fallback when the main surface cannot be made. It paints the foreground charts without
// tiles, background charts or selection, and leaves m_dirty set, so the next paint tries for a
// surface again.
void CtxSheetView::PaintDirectly(gdi::HDC target) {
  platform::ui::WaitCursor wait;
  const gdi::RECT client{0, 0, width(), height()};
  BeforeDraw(target);
  ++m_contextPaints;
  Draw_PaintView(GetDocument()->GetForegroundContext(), &client, target, 0, m_paintFlags);
  AfterDraw(target);
}

void CtxSheetView::BlendBackground(gdi::HDC reference, const gdi::RECT& client) {
  ZizEdovive* background = GetDocument()->GetBackgroundContext();
  if (!background || background->charts.empty()) return;
  // Without its surface the background charts are left out.
  if (!MakeSurface(m_background, reference)) return;
  // The surface still holds the background of the last build, so it is refilled each time. Pixels
  // the charts leave alone keep the key colour, by which the blend tells them from chart pixels.
  const gdi::HBRUSH key = gdi::CreateSolidBrush(kKeyColour);
  gdi::FillRect(m_background.dc, &client, key);
  gdi::DeleteObject(key);
  ++m_contextPaints;
  Draw_PaintView(background, &client, m_background.dc, 0, m_paintFlags);
  const gdi::HGDIOBJ previous = BlendDCBitmaps(reference, m_main.dc, m_background.dc, GetDocument()->GetTransparency(),
                                               m_main.dc, kKeyColour);
  // A bitmap left by an earlier blend is deleted when it comes back here. The one from MakeSurface
  // is spared, because FreeSurface still compares against it and deletes it.
  if (previous && previous != gdi::HGDIOBJ(m_main.bitmap)) gdi::DeleteObject(previous);
}

void CtxSheetView::Render(gdi::HDC target, bool copy) {
  CtxSheetDoc* document = GetDocument();
  if (!document || !document->GetForegroundContext()) return;
  if (!MakeSurface(m_main, target)) {
    PaintDirectly(target);
    return;
  }
  const gdi::RECT client{0, 0, width(), height()};
  if (m_dirty) {
    platform::ui::WaitCursor wait;
    // Cleared before the painting, so that a SetDirty from a hook during the build survives and
    // the next paint builds again.
    m_dirty = 0;
    BeforeDraw(m_main.dc);
    // The tiles must be in the surface before the charts are painted, and the flags returned have
    // to go into that same paint.
    const std::uint32_t flags = m_paintFlags | PutTilesUnder(target, client);
    ++m_contextPaints;
    Draw_PaintView(document->GetForegroundContext(), &client, m_main.dc, 0, flags);
    BlendBackground(target, client);
    AfterDraw(m_main.dc);
    // The picture carries the selection, so a clean repaint is one copy and
    // inverted highlights drawn again later come off it.
    document->DrawSelection(m_main.dc);
  }
  // Without copy the surface is brought up to date and the target is not drawn to.
  if (copy) gdi::BitBlt(target, 0, 0, width(), height(), m_main.dc, 0, 0, gdi::SRCCOPY);
}

void CtxSheetView::OnDraw(gdi::HDC dc) { Render(dc, true); }

// Changes nothing but the target: the main surface keeps its picture and is not rebuilt even when
// dirty. With dx 30 and dy 0 the 30 leftmost columns stay grey.
bool CtxSheetView::ShowPictureShifted(gdi::HDC target, int dx, int dy) {
  if (!m_main.dc) return false;
  const gdi::RECT client{0, 0, width(), height()};
  const gdi::HBRUSH grey = gdi::CreateSolidBrush(kPanStripColour);
  gdi::FillRect(target, &client, grey);
  gdi::DeleteObject(grey);
  gdi::BitBlt(target, dx, dy, width(), height(), m_main.dc, 0, 0, gdi::SRCCOPY);
  return true;
}

void CtxSheetView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  gdi::HDC dc = gdi::createPainterDC(painter);
  if (!GetDocument() || !GetDocument()->GetForegroundContext()) {
    // The widget is marked opaque, so Qt erases nothing and the empty view has to fill itself.
    painter.fillRect(rect(), Qt::white);
  } else {
    OnDraw(dc);
  }
  // The context draws through the painter, so it goes while the painter still exists.
  gdi::DeleteDC(dc);
}

void CtxSheetView::resizeEvent(QResizeEvent* event) {
  // A smaller view is already covered by the picture, so growth in one direction is what calls for
  // a rebuild: 800x600 to 900x500 does, 800x600 to 700x500 does not.
  if (width() > m_lastWidth || height() > m_lastHeight) SetDirty();
  m_lastWidth = width();
  m_lastHeight = height();
  QWidget::resizeEvent(event);
  CtxSheetDoc* document = GetDocument();
  if (document && document->GetForegroundContext() && document->IsOverview()) document->ZoomToChart(nullptr);
  if (document && document->GetTileProvider()) {
    std::lock_guard lock(document->TileLock());
    // Comes after the overview's zoom, so the request sees the view as it now stands. The lock is
    // taken here, by the caller.
    document->RequestTiles();
  }
}

// --- Crosshair, border and grid -----------------------------------------------------------

void CtxSheetView::DrawCrosshair(gdi::HDC dc) {
  const int index = GetDocument() ? GetDocument()->GetCrosshair() : -1;
  // An index outside the colour table draws nothing; -1 stands for a missing document.
  if (index < 0 || index >= static_cast<int>(CtxSheetDoc::kCrosshairColours.size())) return;
  gdi::PenScope pen(dc, gdi::PS_SOLID, 1, CtxSheetDoc::kCrosshairColours[static_cast<std::size_t>(index)]);
  const int w = width();
  const int h = height();
  const int cx = w / 2;
  const int cy = h / 2;
  constexpr int kRadius = 10;
  // The box's right and bottom edges are excluded, as are the end pixels of the lines. In a view
  // 800 wide the circle covers columns 390 to 409, the left line ends at 389 and the right one at
  // 410, so they meet without overlap.
  gdi::Ellipse(dc, cx - kRadius, cy - kRadius, cx + kRadius, cy + kRadius);
  line(dc, w / 4, cy, cx - kRadius, cy);
  line(dc, 3 * (w / 4), cy, cx + kRadius - 1, cy);
  line(dc, cx, h / 4, cx, cy - kRadius);
  line(dc, cx, 3 * (h / 4), cx, cy + kRadius - 1);
}

void CtxSheetView::DrawChartBorder(gdi::HDC dc, _chart_* chart) {
  CtxSheetDoc* document = GetDocument();
  if (!document) return;
  if (!chart) chart = document->GetActiveChart();
  if (!chart) return;
  const ChTopology& extent = chart->topology;
  // xmax and ymax lie one past the last chart unit, hence the - 1.
  const _xy_ corners[4] = {{extent.xmin, extent.ymin},
                           {extent.xmax - 1, extent.ymin},
                           {extent.xmax - 1, extent.ymax - 1},
                           {extent.xmin, extent.ymax - 1}};
  _xy_ view[4];
  // Sets the document's conversions to this chart. Each push needs its pop, so a failed corner
  // ends the loop through a flag and the return waits until after the pop.
  document->PushChartTransform(chart);
  bool converted = true;
  for (int i = 0; i < 4 && converted; ++i) converted = document->ProjectPointInt(corners[i], view[i]) != 0;
  document->PopChartTransform();
  if (!converted) return;
  // The box around all four corners. On a turned chart the border therefore encloses the chart and
  // does not follow its edges.
  int left = view[0].x, right = view[0].x, top = view[0].y, bottom = view[0].y;
  for (const _xy_& point : view) {
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
  }
  // One pixel outside the client area at most, so the lines stay short.
  left = std::clamp(left, -1, width());
  // An edge outside the view lands on -1 or on the width, neither of them a visible column, so it
  // does not appear along the rim. In a view 800 wide, 5000 becomes 800 while the last visible
  // column is 799.
  right = std::clamp(right, -1, width());
  top = std::clamp(top, -1, height());
  bottom = std::clamp(bottom, -1, height());
  gdi::PenScope pen(dc, gdi::PS_SOLID, 1, kBorderColour);
  line(dc, left, top, right, top);
  line(dc, right, top, right, bottom);
  line(dc, right, bottom, left, bottom);
  line(dc, left, bottom, left, top);
}

void CtxSheetView::DrawChartGrid(gdi::HDC dc, _chart_* chart) {
  CtxSheetDoc* document = GetDocument();
  if (!document) return;
  if (!chart) chart = document->GetActiveChart();
  if (!chart) return;
  const ChTopology& extent = chart->topology;
  const int w = width();
  const int h = height();
  document->PushChartTransform(chart);
  _xy_ corners[2];
  const bool unprojected = document->UnprojectPointInt({0, 0}, corners[0]) && document->UnprojectPointInt({w, h}, corners[1]);
  const _xy_ chartCorners[2] = {{extent.xmin, extent.ymin}, {extent.xmax - 1, extent.ymax - 1}};
  _xy_ viewCorners[2];
  const bool projected = document->ProjectPointInt(chartCorners[0], viewCorners[0]) &&
                         document->ProjectPointInt(chartCorners[1], viewCorners[1]);
  // Sorted, because a chart axis may run against the view's.
  const int x0 = std::min(corners[0].x, corners[1].x);
  const int x1 = std::max(corners[0].x, corners[1].x);
  const int y0 = std::min(corners[0].y, corners[1].y);
  const int y1 = std::max(corners[0].y, corners[1].y);
  const bool overlaps = unprojected && projected && x1 >= extent.xmin && x0 <= extent.xmax - 1 && y1 >= extent.ymin &&
                        y0 <= extent.ymax - 1;
  // One chart unit must span at least 5 pixels.
  const bool fine = static_cast<std::int64_t>(x1) - x0 < w / 5 && static_cast<std::int64_t>(y1) - y0 < h / 5;
  if (overlaps && fine) {
    // Lines run over the part of the view the chart covers, not beyond its edges.
    const int clipLeft = std::max(0, std::min(viewCorners[0].x, viewCorners[1].x));
    const int clipRight = std::min(w, std::max(viewCorners[0].x, viewCorners[1].x));
    const int clipTop = std::max(0, std::min(viewCorners[0].y, viewCorners[1].y));
    const int clipBottom = std::min(h, std::max(viewCorners[0].y, viewCorners[1].y));
    gdi::PenScope pen(dc, gdi::PS_SOLID, 1, chart == document->GetActiveChart() ? kActiveGridColour : kOtherGridColour);
    // Starts and ends one unit outside the view but within the chart. One projected point on row
    // y0 places the whole line, so grid lines stay parallel to the view's edges.
    for (int x = std::max(x0 - 1, extent.xmin); x <= std::min(x1 + 1, extent.xmax - 1); ++x) {
      _xy_ at;
      if (!document->ProjectPointInt({x, y0}, at) || unreachable(at)) continue;
      line(dc, at.x, clipTop, at.x, clipBottom + 1);
    }
    for (int y = std::max(y0 - 1, extent.ymin); y <= std::min(y1 + 1, extent.ymax - 1); ++y) {
      _xy_ at;
      if (!document->ProjectPointInt({x0, y}, at) || unreachable(at)) continue;
      line(dc, clipLeft, at.y, clipRight + 1, at.y);
    }
  }
  // The loops skip a bad point with continue, never return, so this pop is reached on every path
  // after the push.
  document->PopChartTransform();
}

// --- The zoom rectangle ------------------------------------------------------------------------

_xy_ CtxSheetView::ClampToClient(int x, int y) const {
  // The inner max keeps the upper bound at 0 for a view without size, since std::clamp needs its
  // bounds in order. A width of 800 allows 0 to 799.
  return {std::clamp(x, 0, std::max(0, width() - 1)), std::clamp(y, 0, std::max(0, height() - 1))};
}

void CtxSheetView::DrawZoomBand() {
  if (!m_main.dc) return;
  // R2_NOT inverts the pixels whatever the pen's colour, so drawing the same band twice restores
  // the picture. The corners in m_zoom must therefore stay unchanged between drawing and erasing.
  gdi::PenScope pen(m_main.dc, gdi::PS_SOLID, 1, 0x000000, gdi::R2_NOT);
  const gdi::POINT band[5] = {{m_zoom.start.x, m_zoom.start.y},
                              {m_zoom.current.x, m_zoom.start.y},
                              {m_zoom.current.x, m_zoom.current.y},
                              {m_zoom.start.x, m_zoom.current.y},
                              {m_zoom.start.x, m_zoom.start.y}};
  gdi::Polyline(m_main.dc, band, 5);
  update();
}

void CtxSheetView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  m_zoom.active = true;
  // Stays false until the first move, and so also tells whether a band is on the picture that must
  // be erased.
  m_zoom.captured = false;
  m_zoom.start = m_zoom.current = {at.x(), at.y()};
}

void CtxSheetView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !m_zoom.active) return QWidget::mouseMoveEvent(event);
  // The press holds Qt's mouse grab until the release; the capture is
  // counted from the first move.
  if (m_zoom.captured) {
    DrawZoomBand();  // the band drawn last goes
  } else {
    m_zoom.captured = true;
  }
  const QPoint at = event->position().toPoint();
  // Changed after the old band is erased, as erasing needs the old corner. Clamped because the
  // grab also reports positions outside the widget.
  m_zoom.current = ClampToClient(at.x(), at.y());
  DrawZoomBand();
}

void CtxSheetView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Read first, because EndZoomDrag clears it.
  const bool wasActive = m_zoom.active;
  const QPoint at = event->position().toPoint();
  // A result of 0 covers a press without a move as well as a drag within the slack, and both
  // centre the view. wasActive keeps out a release whose drag was already ended, for instance by
  // TakeZoomRect.
  if (!EndZoomDrag(at.x(), at.y()) && wasActive && CentreOnViewPoint(at.x(), at.y()) && GetDocument())
    GetDocument()->UpdateViews(0);
}

bool CtxSheetView::TakeZoomRect(int x, int y, _xy_& start, _xy_& end) {
  if (!m_zoom.active) return false;
  m_zoom.active = false;
  if (!m_zoom.captured) return false;
  m_zoom.captured = false;
  // Erases the band at its last drawn corner; the release point may be another and is used for the
  // result alone.
  DrawZoomBand();
  end = ClampToClient(x, y);
  start = m_zoom.start;
  // Both sides must exceed the slack: 11 by 11 pixels passes, 200 by 10 does not. The corners are
  // filled in either way, unordered.
  return std::abs(end.x - start.x) > kClickSlack && std::abs(end.y - start.y) > kClickSlack;
}

int CtxSheetView::EndZoomDrag(int x, int y) {
  if (!m_zoom.active) return 0;
  m_zoom.active = false;
  if (!m_zoom.captured) return 0;
  m_zoom.captured = false;
  DrawZoomBand();
  const _xy_ end = ClampToClient(x, y);
  const int dx = std::abs(end.x - m_zoom.start.x);
  const int dy = std::abs(end.y - m_zoom.start.y);
  if (dx <= kClickSlack || dy <= kClickSlack) return 0;
  CtxSheetDoc* document = GetDocument();
  // The drag did span a rectangle, so 1 is returned even though nothing can be zoomed; 0 would
  // make the release count as a click.
  if (!document || width() <= 0 || height() <= 0) return 1;
  // The larger share decides, so the whole rectangle fits. In a view of 800x600 a rectangle of
  // 200x300 gives 0.25 and 0.5; 0.5 is used, and a scale of 50000 becomes 25000.
  const double ratio = std::max(static_cast<double>(dy) / height(), static_cast<double>(dx) / width());
  GeodGeoPoint corner;
  // The rectangle's top left corner becomes the new origin, whichever way the mouse was dragged.
  // If the conversion or the new scale fails, the views are not updated.
  if (document->ViewToGeo({std::min(end.x, m_zoom.start.x), std::min(end.y, m_zoom.start.y)}, corner) &&
      document->SetScaleAndOrigin(document->GetScale() * ratio, corner))
    document->UpdateViews(0);
  return 1;
}

// --- The tile thread's message -----------------------------------------------------------------

void CtxSheetView::PostTileMessage(std::intptr_t wparam, std::intptr_t lparam) {
  // The queued call runs in the widget's own thread, where painting is allowed. With the widget as
  // context object, Qt drops calls still waiting when it is destroyed.
  QMetaObject::invokeMethod(this, [this, wparam, lparam] { OnTileMessage(wparam, lparam); }, Qt::QueuedConnection);
}

void CtxSheetView::OnTileMessage(std::intptr_t wparam, std::intptr_t lparam) {
  // Tile ids must be non-zero to arrive here as tiles. State reports have no effect beyond the
  // diagnostic text printed below.
  if (lparam != 0) {
    OnTileReady(lparam);
    return;
  }
  CtxSheetDoc* document = GetDocument();
  if (!document || !document->GetTileDiagnostics()) return;
  switch (wparam) {
    case 0: document->PrintMessage("on mebmap stop"); break;
    case 1: document->PrintMessage("on mebmap run"); break;
    case 2: document->PrintMessage("on mebmap running"); break;
    case 3: document->PrintMessage("on mebmap stopping"); break;
    case -1: document->PrintMessage("on mebmap finish"); break;
    default: document->PrintMessage("on mebmap " + std::to_string(wparam)); break;
  }
}
