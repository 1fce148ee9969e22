/*
 * Paints the chart editor's picture in layers and turns mouse and key input into pans, zooms, edit
 * clicks and selections. A paint first hides the edit chart's features, lets the base class show
 * its buffered picture, then paints the edit chart alone and the overlays on top. The mouse
 * handlers share the press flags, the press position and the pan shift: a press sets them, moves
 * read or raise them and the release clears the flags. While web tiles are panned, painting
 * depends on that state too, as the old picture is only shown shifted.
 */
#include "editor/widgets/drask_editor_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "editor/edit_copies.h"
#include "editor/edit_modes.h"
#include "editor/editor_settings.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/ui/qt_support.h"
#include "presentation/draw/draw_paint.h"
#include "support/geodesy/projection.h"
#include "workspace/chart_raster_extent.h"

namespace gdi = platform::gdi;

namespace {

// Used for the base view's painting and for the separate pass over the edit chart, so both run
// with the same flags.
constexpr std::uint32_t kEditorPaintFlags = 0x6000;
constexpr gdi::COLORREF kTransparentChartColour = 0xFEFEFE;
// In milliseconds. A drawing that took this long or longer makes the next one show the wait
// cursor.
constexpr long long kSlowDrawing = 1000;
constexpr int kLabelDx = 4;
constexpr int kLabelDy = 2;
constexpr int kGridSpacing = 4;  // pixels between grid lines at the least
// Shared by all editor views, so a slow drawing in one view brings up the wait cursor in another.
// It stays 0 until a first full drawing ends.
std::atomic<long long> g_lastDrawMilliseconds{0};

// The edit chart when the foreground context holds it (the workbench
// registers it there; a bare editor document never does).
_chart_* editChartInView(DraskEditorDoc* document) {
  // A null document gives null here, so callers may pass GetEditorDocument() on without testing
  // it.
  _chart_* edit = document ? document->GetEditChart() : nullptr;
  ZizEdovive* context = document ? document->GetForegroundContext() : nullptr;
  return edit && edit->featureTable && context && Draw_FindViewChartEntry(context, edit) ? edit : nullptr;
}

// Shows or hides every feature of the edit chart and presents the dragged
// copies again when any mark changed.
void showEditChart(DraskEditorDoc* document, _chart_* edit, bool show) {
  bool changed = false;
  // The |= still makes the call once changed is true, so the loop marks every feature and doesn't
  // stop at the first difference.
  for (ChFeature* f = ch_NextFeature(edit->featureTable, nullptr); f; f = ch_NextFeature(edit->featureTable, f))
    changed |= editor::SetFeatureHiddenMark(ch_FeatureRow(edit->featureTable, f), !show, edit) != 0;
  if (changed) document->PresentEditChart();
}

// The object in edit's drawing style per mode: none while an inset moves,
// nodes only on a curve annotation, thin while copies are dragged.
int objectStyleOf(int mode) {
  switch (mode) {
    // A negative style tells DrawEditOverlays to skip the object altogether.
    case 582: return -1;
    case 585:
    case 586: return 2;
    case 587: return 0;
    default: return 3;
  }
}

}  // namespace

DraskEditorView::DraskEditorView(QWidget* parent) : CtxSheetView(parent) {
  SetPaintFlags(kEditorPaintFlags);
  // Without tracking, Qt sends moves only while a button is held, and neither the distance label
  // nor the edit modes could follow a free cursor.
  setMouseTracking(true);
}

DraskEditorDoc* DraskEditorView::GetEditorDocument() const {
  // Gives null when no document is attached or when it isn't an editor document, which is why the
  // callers test the result.
  return dynamic_cast<DraskEditorDoc*>(CtxSheetView::GetDocument());
}

long long DraskEditorView::LastDrawMilliseconds() { return g_lastDrawMilliseconds.load(); }

// ---- Drawing ------------------------------------------------------------------------------

void DraskEditorView::BeforeDraw(gdi::HDC dc) {
  CtxSheetView::BeforeDraw(dc);
  FillBackground(dc);
}

void DraskEditorView::FillBackground(gdi::HDC dc) {
  DraskEditorDoc* document = GetEditorDocument();
  if (!document) return;
  const gdi::COLORREF colour = document->GetTileProvider() != 0
                                   ? kTransparentChartColour
                                   : document->GetDocColour(DraskEditorDoc::DocColour::Back);
  // FillRect leaves out the right and bottom edges, so width() and height() cover the client area
  // exactly.
  const gdi::RECT client{0, 0, width(), height()};
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);
  gdi::FillRect(dc, &client, brush);
  gdi::DeleteObject(brush);
}

void DraskEditorView::AfterDraw(gdi::HDC dc) {
  CtxSheetView::AfterDraw(dc);
  // Later layers cover earlier ones: the paper grid lies lowest, then the topology overlay, then
  // the chart grids and borders.
  DrawPaperGrid(dc);
  if (DraskEditorDoc* document = GetEditorDocument()) document->DrawTopologyOverlay(dc, nullptr);
  DrawChartFrames(dc);
}

void DraskEditorView::DrawChartFrames(gdi::HDC dc) {
  DraskEditorDoc* document = GetEditorDocument();
  if (!document) return;
  const double scale = document->GetScale();
  for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart)) {
    if (chart == document->GetEditChart()) continue;
    if (editor::Settings().mapGrid) DrawChartGrid(dc, chart);
    if (editor::Settings().mapBorder || !document->IsChartShownAt(chart, scale)) DrawChartBorder(dc, chart);
  }
}

// Converts the paper step to chart units at the centre of the view, tests how far apart the lines
// would fall on screen, then draws them at multiples of that step in chart coordinates. After
// PushChartTransform each way out must pop the transform again.
void DraskEditorView::DrawPaperGrid(gdi::HDC dc) {
  DraskEditorDoc* document = GetEditorDocument();
  _chart_* chart = document ? document->GetActiveChart() : nullptr;
  const int step = document ? document->GetGridStep() : 0;
  if (!chart || step <= 0) return;
  document->PushChartTransform(chart);
  const _xy_ viewCorners[2] = {{0, 0}, {width(), height()}};
  _xy_ corners[2];
  ViewToChart(viewCorners, corners, 2);
  // Added in 64 bits because two large coordinates can overflow 32: 2,000,000,000 + 1,000,000,000
  // doesn't fit, though its half, 1,500,000,000, does.
  const _xy_ centre{static_cast<std::int32_t>((std::int64_t{corners[0].x} + corners[1].x) / 2),
                    static_cast<std::int32_t>((std::int64_t{corners[0].y} + corners[1].y) / 2)};
  std::int32_t dx = step, dy = step;
  document->PaperToChartOffset(centre, &dx, &dy);
  // Only the size of the step counts: the loops below walk upwards and would not end with a
  // negative one.
  dx = std::abs(dx);
  dy = std::abs(dy);
  _xy_ probe[2] = {centre, {centre.x + dx, centre.y + dy}};
  _xy_ probeView[2];
  ChartToView(probe, probeView, 2);
  const bool tooDense = std::abs(probeView[1].x - probeView[0].x) < kGridSpacing ||
                        std::abs(probeView[1].y - probeView[0].y) < kGridSpacing;
  // A zero step has to leave here, since the loops below divide by dx and dy.
  if (dx <= 0 || dy <= 0 || tooDense) {
    document->PopChartTransform();
    return;
  }
  // The view's corners may map to chart coordinates in either order, so they are sorted before the
  // loops use them as bounds.
  const std::int32_t x0 = std::min(corners[0].x, corners[1].x), x1 = std::max(corners[0].x, corners[1].x);
  const std::int32_t y0 = std::min(corners[0].y, corners[1].y), y1 = std::max(corners[0].y, corners[1].y);
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, document->GetDocColour(DraskEditorDoc::DocColour::Grid));
  const gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen);
  const auto line = [&](_xy_ a, _xy_ b) {
    const _xy_ ends[2] = {a, b};
    _xy_ view[2];
    ChartToView(ends, view, 2);
    const gdi::POINT points[2] = {{view[0].x, view[0].y}, {view[1].x, view[1].y}};
    gdi::Polyline(dc, points, 2);
  };
  // Division truncates towards zero: with dx 100, x0 = 1050 starts at 1000, just outside the view,
  // and x0 = -1050 starts at -1000, the first line inside. The 64-bit counter can step past the
  // largest 32-bit coordinate and still end the loop.
  for (std::int64_t x = std::int64_t{x0} / dx * dx; x <= x1; x += dx) {
    const auto at = static_cast<std::int32_t>(x);
    line({at, y0}, {at, y1});
  }
  for (std::int64_t y = std::int64_t{y0} / dy * dy; y <= y1; y += dy) {
    const auto at = static_cast<std::int32_t>(y);
    line({x0, at}, {x1, at});
  }
  // The pen must be out of the device context before it is deleted, so the old one goes back
  // first.
  gdi::SelectObject(dc, oldPen);
  gdi::DeleteObject(pen);
  document->PopChartTransform();
}

void DraskEditorView::OnDraw(gdi::HDC dc) {
  const bool slow = g_lastDrawMilliseconds.load() >= kSlowDrawing;
  std::unique_ptr<platform::ui::WaitCursor> wait;
  if (slow) wait = std::make_unique<platform::ui::WaitCursor>();
  // During a pan over tiles a successful shift is the whole paint: no overlays are drawn and the
  // stored duration keeps its value. If the shift fails, the full drawing below runs instead.
  if (m_tilePan && ShowPictureShifted(dc, m_panShift.x(), m_panShift.y())) return;
  const auto start = std::chrono::steady_clock::now();
  // The copies never go into the buffered picture.
  if (_chart_* edit = editChartInView(GetEditorDocument())) showEditChart(GetEditorDocument(), edit, false);
  CtxSheetView::OnDraw(dc);
  PaintEditChart(dc);
  DrawEditOverlays(dc);
  // The time includes the edit chart and the overlays, not just the base picture.
  g_lastDrawMilliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void DraskEditorView::PaintEditChart(gdi::HDC dc) {
  DraskEditorDoc* document = GetEditorDocument();
  _chart_* edit = editChartInView(document);
  if (!edit) return;
  // Lives until the function returns, so showing, painting and hiding again all happen inside the
  // scope.
  SoleChartScope sole(document->GetForegroundContext(), edit, false);
  showEditChart(document, edit, true);
  const gdi::RECT client{0, 0, width(), height()};
  Draw_PaintView(document->GetForegroundContext(), &client, dc, 0, kEditorPaintFlags);
  showEditChart(document, edit, false);
}

void DraskEditorView::DrawEditOverlays(gdi::HDC dc) {
  DraskEditorDoc* document = GetEditorDocument();
  if (!document) return;
  if (_chart_* edit = document->GetEditChart()) {
    const int style = objectStyleOf(document->GetEditMode());
    if (style >= 0) document->DrawObjectInEdit(dc, edit, style);
  }
  // Highlights go over the object in edit, while the band and the sign track come last and stay on
  // top. Entries without a chart have no topology to draw from and are skipped.
  for (const CtxSelectionSet::Entry& entry : document->Selection().Entries())
    if (entry.chart) document->DrawElement(dc, entry.kind, entry.index, entry.subIndex, &entry.chart->topology, entry.chart);
  if (document->GetEditMode() == 544) drawDistanceLabel(dc, document);
  document->Selection().DrawBand(dc);
  document->SignTrack().Draw(dc);
}

// Writes the ground distance from the node of the edit chart's first feature to the cursor. It
// draws nothing until the mouse has moved over the view once, or when row 0 is free or its
// geometry isn't a node.
void DraskEditorView::drawDistanceLabel(gdi::HDC dc, DraskEditorDoc* document) {
  _chart_* edit = document->GetEditChart();
  ChFeatureTable* table = edit ? edit->featureTable : nullptr;
  if (!m_cursorKnown || !table || ch_IsRowFree(table, 0) || !edit->projection) return;
  const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(table, 0));
  // The low four bits of the reference hold the element kind; chRefIndex gives the index.
  if (!ref || (*ref & 0x0F) != kChKindNode) return;
  const std::int32_t node = chRefIndex(*ref);
  const ChElementTables* t = edit->topology.tables;
  // Index 0 is refused along with those past the end of the table.
  if (!t || node <= 0 || node >= t->nodes.count) return;
  _xy_ cursor{};
  const _xy_ view{m_cursor.x(), m_cursor.y()};
  ViewToChart(&view, &cursor, 1);
  const ChNodeRecord& n = t->nodes.records[node];
  const double d = std::hypot(static_cast<double>(cursor.x) - n.x, static_cast<double>(cursor.y) - n.y);
  const double units = edit->projection->unitsPerMm;
  if (units <= 0) return;
  char text[32];
  // Chart units become paper millimetres, then ground millimetres, then metres: 500 units at 100
  // units per mm and scale 50000 give 5 mm, 250000 mm and so "250 m".
  const int length =
      std::snprintf(text, sizeof text, "%d m", static_cast<int>(std::lround(d * edit->projection->scale / (units * 1000))));
  const gdi::HFONT font = gdi::CreateFontA(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, font);
  const gdi::COLORREF oldColour = gdi::SetTextColor(dc, 0x000000);
  const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  // The given point becomes the text's bottom left corner, which puts the label to the right of
  // the cursor and just above it.
  const gdi::UINT oldAlign = gdi::SetTextAlign(dc, gdi::TA_LEFT | gdi::TA_BOTTOM);
  gdi::TextOutA(dc, m_cursor.x() + kLabelDx, m_cursor.y() - kLabelDy, text, length);
  gdi::SetTextAlign(dc, oldAlign);
  gdi::SetBkMode(dc, oldMode);
  gdi::SetTextColor(dc, oldColour);
  gdi::SelectObject(dc, oldFont);
  gdi::DeleteObject(font);
}

// ---- Mouse and keys --------------------------------------------------------------------------

bool DraskEditorView::insideBorder(const QPoint& at) const {
  // The comparisons are strict: in a view 800 pixels wide, x from 11 to 789 counts as inside.
  return at.x() > kClickSlack && at.y() > kClickSlack && at.x() < width() - kClickSlack &&
         at.y() < height() - kClickSlack;
}

void DraskEditorView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    m_leftPressed = 1;
    DraskEditorDoc* document = GetEditorDocument();
    // While the sign track is armed the base class never sees the press; leftRelease then handles
    // the click by itself.
    if (!document || !document->IsSignTrackArmed()) CtxSheetView::mousePressEvent(event);
    return;
  }
  if (event->button() != Qt::RightButton) {
    CtxSheetView::mousePressEvent(event);
    return;
  }
  // Returns before m_rightPressed is set, so the matching release goes to the base class and isn't
  // taken for an edit click.
  if (DraskEditorDoc* document = GetEditorDocument(); document && document->HasSignFeature()) {
    document->FinishSignDistance();
    return;
  }
  // Keeps moves and the release coming when the pointer leaves the view during a pan; the release
  // handler gives the mouse back.
  grabMouse();
  m_pressPoint = at;
  m_rightPressed = 1;
  m_panned = 0;
  if (CtxSheetDoc* document = GetDocument()) {
    // The geographic point under the press is the pan's anchor: SetScale later puts it under the
    // cursor.
    document->ViewToGeo({at.x(), at.y()}, m_pressGeo);
    document->EndViewChange();
  }
}

// Offers the release in a fixed order: armed sign track, rectangle selection, zoom drag, edit
// click, and last centring the view. Ctrl skips the selection and the edit click, so it still
// zooms or centres in those modes.
void DraskEditorView::leftRelease(const QPoint& at, bool ctrl) {
  // A release without a press in this view may end a drag but never counts as a click.
  const bool pressedHere = m_leftPressed != 0;
  m_leftPressed = 0;
  DraskEditorDoc* editorDocument = GetEditorDocument();
  if (editorDocument && editorDocument->IsSignTrackArmed()) {
    EndZoomDrag(at.x(), at.y());
    if (pressedHere) editorDocument->OnSignDistanceClick({at.x(), at.y()});
    return;
  }
  // In the queried-set and batch modes the left drag selects instead of zooming.
  const int mode = editorDocument ? editorDocument->GetEditMode() : 0;
  if (IsZoomDragActive() && !ctrl && (mode == editor::kModeQueried || mode == editor::kModeBatchUserEdit)) {
    _xy_ start{}, end{};
    if (TakeZoomRect(at.x(), at.y(), start, end)) {
      editorDocument->OnSelectRect(start, end);
      return;
    }
  }
  if (EndZoomDrag(at.x(), at.y()) || !pressedHere) return;
  DraskEditorDoc* document = GetEditorDocument();
  // A click near the edge fails this test and centres the view, even in an active edit mode.
  if (document && insideBorder(at) && document->IsEditModeActive() && !ctrl) {
    document->OnEditLButtonUp({at.x(), at.y()});
    return;
  }
  if (CentreOnViewPoint(at.x(), at.y()) && GetDocument()) GetDocument()->UpdateViews(0);
}

void DraskEditorView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    leftRelease(at, event->modifiers() & Qt::ControlModifier);
    return;
  }
  if (event->button() != Qt::RightButton || !m_rightPressed) {
    CtxSheetView::mouseReleaseEvent(event);
    return;
  }
  releaseMouse();
  m_rightPressed = 0;
  const bool panned = m_panned != 0;
  m_panned = 0;
  CtxSheetDoc* sheet = GetDocument();
  if (sheet) sheet->BeginViewChange();
  if (m_tilePan) {
    m_tilePan = false;
    // The view itself stood still during the pan, so it moves once here, bringing the pressed
    // point to where the button was released.
    if (sheet && sheet->SetScale(0, &m_pressGeo, at.x(), at.y())) sheet->UpdateViews(1);
  }
  // A pan must not also act as a right click in the edit mode.
  if (panned) return;
  if (DraskEditorDoc* document = GetEditorDocument())
    document->OnEditRButtonUp({at.x(), at.y()}, event->modifiers() & Qt::ShiftModifier);
}

void DraskEditorView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  m_cursorKnown = true;
  m_cursor = at;
  CtxSheetDoc* sheet = GetDocument();
  if ((event->buttons() & Qt::RightButton) && m_rightPressed) {
    // Once set, the flag holds until the release, so moving back towards the press point goes on
    // panning. A move of exactly 10 pixels is still a click.
    if (std::abs(at.x() - m_pressPoint.x()) > kClickSlack || std::abs(at.y() - m_pressPoint.y()) > kClickSlack)
      m_panned = 1;
    if (!m_panned || !sheet) return;
    if (sheet->GetTileProvider() != 0) {
      // Over web tiles the picture only moves; the view follows at the release.
      if (!m_tilePan) sheet->SetTileThreadState(0);
      m_tilePan = true;
      // Measured from the press point, not the previous move, so shifts don't add up. repaint()
      // draws at once, and OnDraw reads m_tilePan and this shift, so both are set first.
      m_panShift = at - m_pressPoint;
      repaint();
    } else if (sheet->SetScale(0, &m_pressGeo, at.x(), at.y())) {
      sheet->UpdateViews(0);
    }
    return;
  }
  DraskEditorDoc* document = GetEditorDocument();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (document && document->IsEditModeActive() && shift) document->ClearPrompt();
  if (document && !IsZoomDragActive()) {
    // Near the edge or with Shift held the edit mode gets no moves, but the band below still
    // follows the cursor.
    if (insideBorder(at) && !shift) document->OnEditMouseMove(this, {at.x(), at.y()});
    document->Selection().MoveBand({at.x(), at.y()});
  }
  CtxSheetView::mouseMoveEvent(event);
}

void DraskEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt's default handler would treat this as another press; returning here keeps a double right
  // click from starting a second one.
  if (event->button() != Qt::LeftButton) return;
  DraskEditorDoc* document = GetEditorDocument();
  // The first click of the pair has already gone through the normal release path. Its press flag
  // is cleared, so the release after this event isn't a click.
  if (document && document->GetEditMode() == editor::kModeAddEdge && document->IsObjectInEdit()) {
    document->RunAlongEdges();
    return;
  }
  // Handled as a second release; the release that follows finds no press.
  m_leftPressed = 1;
  leftRelease(event->position().toPoint(), event->modifiers() & Qt::ControlModifier);
}

// Accepting the event keeps Qt from passing it on to the parent widget, so the wheel does nothing
// here.
void DraskEditorView::wheelEvent(QWheelEvent* event) { event->accept(); }

void DraskEditorView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift && !event->isAutoRepeat())
    if (DraskEditorDoc* document = GetEditorDocument()) document->ClearPrompt();
  CtxSheetView::keyPressEvent(event);
}

void DraskEditorView::keyReleaseEvent(QKeyEvent* event) {
  // A held key can send repeated releases; only the real one reaches OnShiftUp.
  if (event->key() == Qt::Key_Shift && !event->isAutoRepeat())
    if (DraskEditorDoc* document = GetEditorDocument()) document->OnShiftUp();
  CtxSheetView::keyReleaseEvent(event);
}
