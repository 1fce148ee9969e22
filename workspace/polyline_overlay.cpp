#include "workspace/polyline_overlay.h"

#include <cmath>

#include "platform/gdi/objects.h"

namespace {

// The path is drawn in magenta, 3 pixels wide.
constexpr platform::gdi::COLORREF kPathColour = 0xFF00FF;
constexpr int kPathWidth = 3;
// The points grow by this many entries at a time.
constexpr std::size_t kGrowth = 512;

}  // namespace

void PolylineOverlay::SetActive(int value) {
  m_active = value;
  if ((value & 0xFF) != 0) return;
  m_points.clear();
  m_target = -1;
}

void PolylineOverlay::AddPoint(std::int32_t x, std::int32_t y) {
  if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.capacity() + kGrowth);
  m_points.push_back({x, y});
}

void PolylineOverlay::Draw(platform::gdi::HDC dc) const {
  namespace pg = platform::gdi;
  if (!IsActive() || m_points.size() < 2) return;
  const pg::HPEN pen = pg::CreatePen(pg::PS_SOLID, kPathWidth, kPathColour);
  const pg::HPEN previous = pg::SelectObject(dc, pen);
  pg::Polyline(dc, m_points.data(), static_cast<int>(m_points.size()));
  pg::SelectObject(dc, previous);
  pg::DeleteObject(pen);
}

double PolylineOverlay::Length() const {
  double length = 0;
  for (std::size_t k = 1; k < m_points.size(); ++k)
    length += std::hypot(static_cast<double>(m_points[k].x) - m_points[k - 1].x,
                         static_cast<double>(m_points[k].y) - m_points[k - 1].y);
  return length;
}
