#include "app/torvane_view.h"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWheelEvent>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/meas_dialog.h"
#include "appcore/app_paths.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/ui/print_dialog.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection_ops.h"

namespace gdi = platform::gdi;

namespace app {

namespace {
constexpr int kNotch = 120;
constexpr double kZoomOutFactor = 1.25;
constexpr double kZoomInFactor = 0.8;
// The mode cursor keeps this far from the client edges.
constexpr int kCursorEdge = 10;
constexpr int kMarkerRadius = 10;
constexpr int kMarkerReach = 100;
// The palette pages are printed in.
constexpr int kPrintPalette = 8;

// A cursor image of our own: a cross, framed for the rectangle cursor, with
// arrow heads for the pan cursor, and a small code mark for each mode.
QCursor drawnCursor(int id) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  for (const auto& [colour, width] : {std::pair{Qt::white, 3}, std::pair{Qt::black, 1}}) {
    painter.setPen(QPen(colour, width));
    painter.drawLine(16, 2, 16, 30);
    painter.drawLine(2, 16, 30, 16);
    if (id == TorvaneView::kRectangleCursor) painter.drawRect(20, 20, 9, 7);
    if (id == TorvaneView::kPanCursor) {
      painter.drawLine(16, 2, 12, 6);
      painter.drawLine(16, 2, 20, 6);
      painter.drawLine(16, 30, 12, 26);
      painter.drawLine(16, 30, 20, 26);
      painter.drawLine(2, 16, 6, 12);
      painter.drawLine(2, 16, 6, 20);
      painter.drawLine(30, 16, 26, 12);
      painter.drawLine(30, 16, 26, 20);
    }
  }
  if (id >= TorvaneView::kFirstModeCursor && id <= TorvaneView::kLastModeCursor) {
    const int code = id - TorvaneView::kFirstModeCursor + 1;
    for (int bit = 0; bit < 6; ++bit)
      if (code & (1 << bit)) painter.fillRect(19 + (bit % 3) * 4, 19 + (bit / 3) * 4, 3, 3, Qt::black);
  }
  return QCursor(pixmap, 16, 16);
}

bool shiftHeld() { return QApplication::keyboardModifiers() & Qt::ShiftModifier; }
}  // namespace

TorvaneView::TorvaneView(QWidget* parent) : DraskEditorView(parent) {
  setObjectName("MapView");
  setFocusPolicy(Qt::WheelFocus);
  setMouseTracking(true);
}

TorvaneView::~TorvaneView() {
  // The measuring tool is a child of the view: it goes first, while the view is whole.
  TorvaneDoc* document = GetDocument();
  if (CDialogMeas* tool = document ? document->GetMeasuringTool() : nullptr) {
    document->SetMeasuringTool(nullptr);
    delete tool;
  }
}

void TorvaneView::OnUpdate(platform::ui::View*, std::int64_t hint, void*) {
  if (hint == kHintHairCrossChanged) update();
}

// --- Drawing over the charts ---------------------------------------------------------------

void TorvaneView::BeforeDraw(gdi::HDC dc) {
  DraskEditorView::BeforeDraw(dc);
  TorvaneDoc* document = GetDocument();
  if (!document || document->UserDrawScript().empty()) return;
  const std::string& name = document->UserDrawScript();
  const bool hasFolder = name.find('\\') != std::string::npos || name.find('/') != std::string::npos;
  const std::string path = hasFolder ? name : appcore::GetProgramFolder() + name;
  ApplicationProc& host = document->DrawingHost();
  if (appcore::EndsWithNoCase(path, ".da")) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      host.WriteMessage("canot read file " + path);
      return;
    }
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (host.LoadCode(code, path) != 0) host.WriteMessage(host.Message());
    return;
  }
  // Compiling does nothing while the file is the one compiled last and unchanged.
  if (host.CompileFile(path) != 0) host.WriteMessage(host.Message());
}

void TorvaneView::AfterDraw(gdi::HDC dc) {
  DraskEditorView::AfterDraw(dc);
  DrawCrosshair(dc);
  // The rebuilt picture lost the hair-cross: it goes back where the mouse is.
  TorvaneDoc* document = GetDocument();
  if (document && document->GetHairCross().enable) {
    DrawHairCross(dc, m_hairCross.x(), m_hairCross.y());
  } else {
    m_hairCross = {-1, -1};
  }
}

void TorvaneView::OnDraw(gdi::HDC dc) {
  TorvaneDoc* document = GetDocument();
  CDialogMeas* tool = document ? document->GetMeasuringTool() : nullptr;
  // A rebuilt picture has none of the rubber bands drawn into the one before.
  if (tool && IsDirty()) tool->OnViewRepaint();
  DraskEditorView::OnDraw(dc);
  DrawMarker(dc);
  if (tool) {
    const int saved = gdi::SaveDC(dc);
    tool->DrawLegs(dc, {0, 0, width(), height()});
    gdi::RestoreDC(dc, saved);
  }
}

void TorvaneView::DrawMarker(gdi::HDC dc) {
  TorvaneDoc* document = GetDocument();
  if (!document || !document->IsMarkerShown()) return;
  const GeodGeoPoint& marker = document->GetMarker();
  if (marker.lat == DBL_MAX || marker.lon == DBL_MAX) return;
  _xy_ at;
  if (!document->GeoToView(marker, at)) return;
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, static_cast<gdi::COLORREF>(document->Settings().gridColor));
  const gdi::HPEN oldPen = gdi::SelectObject(dc, pen);
  const gdi::HBRUSH oldBrush = gdi::SelectObject(dc, gdi::HBRUSH(gdi::GetStockObject(gdi::NULL_BRUSH)));
  const int x = at.x, y = at.y;
  gdi::Ellipse(dc, x - kMarkerRadius, y - kMarkerRadius, x + kMarkerRadius, y + kMarkerRadius);
  const gdi::POINT strokes[4][2] = {{{x - kMarkerReach, y}, {x - kMarkerRadius, y}},
                                    {{x + kMarkerReach - 1, y}, {x + kMarkerRadius - 1, y}},
                                    {{x, y - kMarkerReach}, {x, y - kMarkerRadius}},
                                    {{x, y + kMarkerReach - 1}, {x, y + kMarkerRadius - 1}}};
  for (const auto& stroke : strokes) gdi::Polyline(dc, stroke, 2);
  gdi::SelectObject(dc, oldBrush);
  gdi::SelectObject(dc, oldPen);
  gdi::DeleteObject(pen);
}

void TorvaneView::DrawHairCross(gdi::HDC dc, int x, int y) {
  TorvaneDoc* document = GetDocument();
  if ((x == -1 && y == -1) || !document) return;
  const HairCross& hairCross = document->GetHairCross();
  const auto colour = static_cast<gdi::COLORREF>(document->Settings().backColor ^ hairCross.colour);
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, hairCross.width, colour & 0xFFFFFF);
  const gdi::HPEN oldPen = gdi::SelectObject(dc, pen);
  const int oldMode = gdi::SetROP2(dc, gdi::R2_XORPEN);
  gdi::MoveToEx(dc, x, 0, nullptr);
  gdi::LineTo(dc, x, height());
  gdi::MoveToEx(dc, 0, y, nullptr);
  gdi::LineTo(dc, width(), y);
  gdi::SetROP2(dc, oldMode);
  gdi::SelectObject(dc, oldPen);
  gdi::DeleteObject(pen);
}

void TorvaneView::MoveHairCross(QPoint to) {
  TorvaneDoc* document = GetDocument();
  if (!document) return;
  gdi::HDC dc = GetClientDC();
  if (!dc) return;
  DrawHairCross(dc, m_hairCross.x(), m_hairCross.y());
  if (document->GetHairCross().enable && to != QPoint(-1, -1)) {
    DrawHairCross(dc, to.x(), to.y());
    m_hairCross = to;
  } else {
    m_hairCross = {-1, -1};
  }
  ReleaseClientDC(dc);
}

// --- Mouse state, pan and cursors ----------------------------------------------------------------

int TorvaneView::GetMouseState() const {
  if (IsZoomDragActive()) return kMouseStateRectangle;
  return m_mouseOverride != 0 ? m_mouseOverride : m_defaultMouseState;
}

void TorvaneView::SetPanKey(int state) {
  m_mouseOverride = state;
  UpdateCursor();
}

void TorvaneView::BeginPan(QPoint at) {
  TorvaneDoc* document = GetDocument();
  if (!document || !document->ViewToGeo({at.x(), at.y()}, m_panAnchor)) return;
  grabMouse();
  document->EndViewChange();
  m_panCaptured = true;
}

bool TorvaneView::EndPan() {
  if (!m_panCaptured) return false;
  releaseMouse();
  m_panCaptured = false;
  if (GetDocument()) GetDocument()->BeginViewChange();
  return true;
}

int TorvaneView::CursorIdAt(QPoint at, bool shift) const {
  const TorvaneDoc* document = GetDocument();
  const int state = GetMouseState();
  const int mode = document ? document->GetCursorId() : 0;
  const bool inside = at.x() > kCursorEdge && at.y() > kCursorEdge && at.x() < width() - kCursorEdge &&
                      at.y() < height() - kCursorEdge;
  if (state != kMouseStatePan && mode != 0 && inside) {
    if (shift) return kArrowCursor;
    const bool prompt = const_cast<TorvaneDoc*>(document)->Settings().promptCursor;
    if (prompt && mode >= kFirstModeCursor && mode <= kLastModeCursor) return mode;
    return kDefaultModeCursor;
  }
  if (state == kMouseStatePan) return kPanCursor;
  if (state == kMouseStateRectangle) return kRectangleCursor;
  return kArrowCursor;
}

const QCursor& TorvaneView::CursorFor(int id) {
  auto found = m_cursors.find(id);
  if (found == m_cursors.end()) found = m_cursors.emplace(id, drawnCursor(id)).first;
  return found->second;
}

bool TorvaneView::UpdateCursor() {
  const QPoint at = mapFromGlobal(QCursor::pos());
  if (!rect().contains(at)) return false;
  m_cursorId = CursorIdAt(at, shiftHeld());
  if (m_cursorId == kArrowCursor) {
    setCursor(Qt::ArrowCursor);
  } else {
    setCursor(CursorFor(m_cursorId));
  }
  return true;
}

// --- Mouse and keys ----------------------------------------------------------------------------------

void TorvaneView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  TorvaneDoc* document = GetDocument();
  CDialogMeas* tool = document ? document->GetMeasuringTool() : nullptr;
  switch (event->button()) {
    case Qt::MiddleButton:
      SetPanKey(kMouseStatePan);
      BeginPan(at);
      return;
    case Qt::LeftButton:
      m_leftPressAt = at;
      if (GetMouseState() == kMouseStatePan) {
        BeginPan(at);
        return;
      }
      if (tool && !(event->modifiers() & Qt::ShiftModifier)) {
        GeodGeoPoint point;
        if (document->ViewToGeo({at.x(), at.y()}, point)) tool->AddPoint(point);
        update();
        return;
      }
      break;
    case Qt::RightButton:
      if (tool) return;  // the measuring tool takes no right clicks
      break;
    default:
      break;
  }
  DraskEditorView::mousePressEvent(event);
}

void TorvaneView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    SetPanKey(0);
    EndPan();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    // A plain click outside an edit mode also asks the found list what lies there.
    TorvaneDoc* document = GetDocument();
    const QPoint at = event->position().toPoint();
    GeodGeoPoint clicked{};
    const bool click = document && !document->IsEditModeActive() && !document->GetMeasuringTool() &&
                       GetMouseState() != kMouseStatePan && (at - m_leftPressAt).manhattanLength() < 4 &&
                       document->ViewToGeo({at.x(), at.y()}, clicked);
    m_leftPressAt = {-100, -100};
    EndPan();
    DraskEditorView::mouseReleaseEvent(event);
    UpdateCursor();
    if (click) document->OnMapClick(clicked);
    return;
  }
  DraskEditorView::mouseReleaseEvent(event);
}

void TorvaneView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  TorvaneDoc* document = GetDocument();
  CDialogMeas* tool = document ? document->GetMeasuringTool() : nullptr;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (m_panCaptured && document) {
    // The pan drags the map: the anchor stays under the cursor.
    if (document->SetScale(0, &m_panAnchor, at.x(), at.y())) document->UpdateViews(0);
  } else if (!shift && tool) {
    tool->TrackCursor(at);
  } else if (GetMouseState() != kMouseStatePan) {
    DraskEditorView::mouseMoveEvent(event);
  }
  MoveHairCross(at);
  UpdateCursor();
}

void TorvaneView::leaveEvent(QEvent* event) {
  MoveHairCross({-1, -1});
  DraskEditorView::leaveEvent(event);
}

void TorvaneView::enterEvent(QEnterEvent* event) {
  UpdateCursor();
  DraskEditorView::enterEvent(event);
}

void TorvaneView::focusOutEvent(QFocusEvent* event) {
  EndPan();
  SetPanKey(0);
  DraskEditorView::focusOutEvent(event);
}

void TorvaneView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) UpdateCursor();
  DraskEditorView::keyPressEvent(event);
}

void TorvaneView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) UpdateCursor();
  DraskEditorView::keyReleaseEvent(event);
}

int TorvaneView::OnMeasClosed() {
  if (GetDocument()) GetDocument()->SetMeasuringTool(nullptr);
  return 0;
}

// --- The wheel ----------------------------------------------------------------------------------------

void TorvaneView::wheelEvent(QWheelEvent* event) {
  // Only Shift alone or the right button alone scrolls; every other state zooms.
  const bool scrolls = (event->modifiers() == Qt::ShiftModifier && event->buttons() == Qt::NoButton) ||
                       (event->modifiers() == Qt::NoModifier && event->buttons() == Qt::RightButton);
  const QPoint delta = event->angleDelta();
  m_wheelDelta += delta.y() != 0 ? delta.y() : delta.x();
  m_wheelAt = event->position().toPoint();
  m_wheelScrolls = scrolls;
  event->accept();
  if (m_wheelPending) return;
  // The events already queued arrive before this call: one change for the burst.
  m_wheelPending = true;
  QMetaObject::invokeMethod(this, [this] { ApplyWheel(); }, Qt::QueuedConnection);
}

void TorvaneView::ApplyWheel() {
  m_wheelPending = false;
  const int total = m_wheelDelta;
  m_wheelDelta = 0;
  TorvaneDoc* document = GetDocument();
  if (!document || !document->GetForegroundContext()) return;
  const int notches = std::abs(total) / kNotch;
  int changed = 0;
  if (m_wheelScrolls) {
    GeodGeoPoint corner;
    if (!document->ViewToGeo({0, 0}, corner)) return;
    int step = notches * (width() / 10);
    if (step < 10) step = 10;
    if (total < 0) step = -step;
    changed = document->SetScale(0, &corner, step, 0);
  } else {
    const int signedTotal = document->Settings().reversedWheel ? -total : total;
    const double factor = signedTotal > 0 ? kZoomOutFactor : kZoomInFactor;
    changed = document->SetScale(document->GetScale() * std::pow(factor, notches), nullptr, m_wheelAt.x(),
                                 m_wheelAt.y());
  }
  if (changed) document->UpdateViews(0);
}

// --- Printing -------------------------------------------------------------------------------------------

std::unique_ptr<output::CPrintZizEdovive> TorvaneView::MakePrintContext(ZizEdovive* view,
                                                                       const output::PrintArea& area, double scale) {
  return std::make_unique<output::CPrintZizEdovive>(view, area, scale);
}

bool TorvaneView::OnPreparePrinting() {
  TorvaneDoc* document = GetDocument();
  if (!document || !document->GetForegroundContext()) return false;
  double rect[4] = {0, 0, 0, 0};
  if (!document->AddLinkedChartsToExtent(rect, true)) return false;
  _chart_* active = document->GetActiveChart();
  const GeodProjection& projection =
      active && active->projection ? *active->projection : document->GetForegroundContext()->projection;
  m_print = MakePrintContext(document->GetForegroundContext(), {rect[0], rect[1], rect[2], rect[3]},
                             Geod_GetScale(projection));
  return m_print != nullptr;
}

void TorvaneView::OnBeginPrinting(const output::PrintContexts& contexts, output::PrintInfo* info) {
  if (m_print) m_print->BeginPrinting(contexts, info);
}

void TorvaneView::OnPrint(const output::PrintContexts& contexts, output::PrintInfo* info) {
  TorvaneDoc* document = GetDocument();
  if (!m_print || !document) return;
  ZizEdovive* context = document->GetForegroundContext();
  Draw_SetViewPalette(context, kPrintPalette);
  m_print->PrintPage(contexts, info);
  Draw_SetViewPalette(context, document->GetPalette());
}

void TorvaneView::OnEndPrinting(const output::PrintContexts& contexts, output::PrintInfo* info) {
  if (m_print) m_print->EndPrinting(contexts, info);
  m_print.reset();
}

int TorvaneView::PrintTo(QPrinter& printer) {
  if (!OnPreparePrinting()) return 0;
  return PrintPages(printer);
}

bool TorvaneView::OnFilePrint() {
  if (!OnPreparePrinting()) return false;
  platform::ui::PrintRequest request;
  if (const TorvaneDoc* document = GetDocument()) request.title = document->GetTitle();
  int printed = 0;
  platform::ui::printDocument(request, [this, &printed](QPrinter& printer) { printed = PrintPages(printer); });
  // A cancelled dialog leaves the prepared area behind.
  m_print.reset();
  return printed > 0;
}

int TorvaneView::PrintPages(QPrinter& printer) {
  QPainter painter(&printer);
  const gdi::HDC dc = gdi::createPainterDC(painter, gdi::DT_RASPRINTER);
  gdi::setLogicalDpi(dc, printer.resolution(), printer.resolution());
  const output::PrintContexts contexts{dc, dc};
  output::PrintInfo info;
  OnBeginPrinting(contexts, &info);
  int printed = 0;
  for (int page = 1; page <= info.maxPage; ++page) {
    if (page > 1) printer.newPage();
    info.currentPage = page;
    OnPrint(contexts, &info);
    ++printed;
  }
  OnEndPrinting(contexts, &info);
  gdi::DeleteDC(dc);
  return printed;
}

}  // namespace app
