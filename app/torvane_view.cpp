#include "app/torvane_view.h"

#include <QMetaObject>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace app {

namespace {
constexpr int kNotch = 120;
constexpr double kZoomOutFactor = 1.25;
constexpr double kZoomInFactor = 0.8;
}  // namespace

TorvaneView::TorvaneView(QWidget* parent) : CtxSheetView(parent) {
  setObjectName("MapView");
  setFocusPolicy(Qt::WheelFocus);
}

void TorvaneView::AfterDraw(platform::gdi::HDC dc) { DrawCrosshair(dc); }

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

}  // namespace app
