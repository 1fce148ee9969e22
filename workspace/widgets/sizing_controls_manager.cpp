#include "workspace/widgets/sizing_controls_manager.h"

#include <QEvent>
#include <QSizeGrip>
#include <QWidget>
#include <algorithm>

namespace {

SizingRect RectOf(const QWidget* widget) {
  const QRect geometry = widget->geometry();
  return {geometry.left(), geometry.top(), geometry.left() + geometry.width(), geometry.top() + geometry.height()};
}

void Place(QWidget* widget, const SizingRect& rect) {
  widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// a * b / c without overflow, as the platform's MulDiv rounds.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c > 0 ? c : -c) / 2;
  return static_cast<int>((product >= 0) == (c > 0) ? (product + (c > 0 ? half : -half)) / c
                                                    : (product - (c > 0 ? half : -half)) / c);
}

std::uint8_t Percent(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

SizingPercent SizingModes(int horizontal, int vertical) {
  const auto shares = [](int mode) -> std::pair<std::uint8_t, std::uint8_t> {
    switch (mode) {
      case 1: return {0, 100};
      case 2: return {100, 100};
      case 3: return {50, 50};
      default: return {0, 0};
    }
  };
  const auto [left, right] = shares(horizontal);
  const auto [top, bottom] = shares(vertical);
  return {left, right, top, bottom};
}

SizingRect LaidOutRect(const SizingRect& base, const SizingPercent& percent, int dx, int dy) {
  return {base.left + percent.left * dx / 100, base.top + percent.top * dy / 100,
          base.right + percent.right * dx / 100, base.bottom + percent.bottom * dy / 100};
}

void CSizingControlsManager::Attach(QWidget* window, bool createGrip, std::optional<QSize> baseSize) {
  m_window = window;
  m_base = baseSize ? *baseSize : window->size();
  window->installEventFilter(this);
  if (!createGrip) return;
  m_grip = new QSizeGrip(window);
  m_grip->setObjectName(QString::number(kGripId));
  const QSize size = m_grip->sizeHint();
  m_grip->setGeometry(m_base.width() - size.width(), m_base.height() - size.height(), size.width(), size.height());
  m_grip->show();
  AddControl(m_grip, 2, 2);
}

bool CSizingControlsManager::SetMinMaxSize(QSize minimum, QSize maximum, bool applyNow) {
  if (maximum.width() < minimum.width() || maximum.height() < minimum.height() || maximum.width() == 0 ||
      maximum.height() == 0)
    return false;
  m_minimum = minimum;
  m_maximum = maximum;
  if (!applyNow || !m_window) return true;
  const QRect frame = m_window->geometry();
  const auto change = [](int size, int low, int high) {
    if (size > high) return high - size;
    if (size < low) return low - size;
    return 0;
  };
  const int dw = change(frame.width(), minimum.width(), maximum.width());
  const int dh = change(frame.height(), minimum.height(), maximum.height());
  if (dw == 0 && dh == 0) return true;
  // About the centre: the left edge takes half, the right the rest, so a
  // shrinking window also ends exactly at the maximum.
  const int left = frame.left() - dw / 2;
  const int right = frame.left() + frame.width() + dw - dw / 2;
  const int top = frame.top() - dh / 2;
  const int bottom = frame.top() + frame.height() + dh - dh / 2;
  if (right > left && bottom > top) m_window->setGeometry(left, top, right - left, bottom - top);
  return true;
}

void CSizingControlsManager::AddControl(QWidget* control, int horizontal, int vertical) {
  const SizingPercent shares = SizingModes(horizontal, vertical);
  AddControlPercent(control, shares.left, shares.right, shares.top, shares.bottom);
}

void CSizingControlsManager::AddControlById(int id, int horizontal, int vertical) {
  if (!m_window) return;
  if (QWidget* control = m_window->findChild<QWidget*>(QString::number(id))) AddControl(control, horizontal, vertical);
}

CSizingControlsManager::Entry* CSizingControlsManager::FindEntry(const QWidget* control) {
  for (Entry& entry : m_entries)
    if (std::find(entry.windows.begin(), entry.windows.end(), control) != entry.windows.end()) return &entry;
  return nullptr;
}

void CSizingControlsManager::AddControlPercent(QWidget* control, int left, int right, int top, int bottom) {
  if (!control) return;
  const SizingPercent percent{Percent(left), Percent(right), Percent(top), Percent(bottom)};
  const SizingRect now = RectOf(control);
  if (Entry* entry = FindEntry(control)) {
    // Re-based where it stands, its base size scaled as the last layout scaled it.
    const int laidWidth = entry->current.right - entry->current.left;
    const int laidHeight = entry->current.bottom - entry->current.top;
    const int baseWidth = MulDiv(now.right - now.left, entry->base.right - entry->base.left, laidWidth);
    const int baseHeight = MulDiv(now.bottom - now.top, entry->base.bottom - entry->base.top, laidHeight);
    entry->percent = percent;
    entry->base = {now.left, now.top, now.left + baseWidth, now.top + baseHeight};
    entry->current = now;
    return;
  }
  m_entries.push_front(Entry{percent, now, now, {control}});
}

void CSizingControlsManager::AddWindow(QWidget* control, QWidget* other) {
  Entry* entry = FindEntry(control);
  if (!entry || !other) return;
  entry->windows.insert(entry->windows.begin() + 1, other);
  Place(other, entry->current);
}

void CSizingControlsManager::OnSize(bool minimised, int width, int height) {
  if (!m_window || minimised) return;
  // Below the minimum the controls stay as at the minimum.
  width = std::max(width, m_minimum.width());
  height = std::max(height, m_minimum.height());
  const int dx = width - m_base.width();
  const int dy = height - m_base.height();
  for (Entry& entry : m_entries) {
    entry.current = LaidOutRect(entry.base, entry.percent, dx, dy);
    // Windows gone since are passed over.
    for (const QPointer<QWidget>& window : entry.windows)
      if (window) Place(window, entry.current);
  }
  if (m_window->isVisible()) m_window->update();
}

bool CSizingControlsManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Resize)
    OnSize(m_window->isMinimized(), m_window->width(), m_window->height());
  return QObject::eventFilter(watched, event);
}

void CSizingControlsManager::Release() {
  m_entries.clear();
  if (m_window) m_window->removeEventFilter(this);
  delete m_grip;
  m_grip = nullptr;
}
