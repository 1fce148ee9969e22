#pragma once
// Keeps geometry inside a guard box far beyond any drawing surface before it
// reaches the painter or the region code: both work in 32-bit (or float)
// arithmetic and scan every row they span, so coordinates near ±2^31 would
// overflow or take forever. Cutting at the guard changes nothing a surface
// shows.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <vector>

namespace platform::gdi::detail {

// ±2^18 device pixels: beyond any image, widget or printed page.
inline constexpr double kCoordinateGuard = 262144.0;

inline QRectF guardBox() {
  return QRectF(QPointF(-kCoordinateGuard, -kCoordinateGuard), QPointF(kCoordinateGuard, kCoordinateGuard));
}

bool insideGuard(const QPolygonF& points);
inline bool insideGuard(const QRectF& rect) { return guardBox().contains(rect); }

// A polygon cut to the guard box. Each cut moves the outside part onto the
// box's edge, which keeps the even-odd and winding fill of every point inside.
QPolygonF clipPolygonToGuard(const QPolygonF& polygon);
// The visible runs of a polyline (Liang-Barsky per segment, joined where
// consecutive segments meet).
std::vector<QPolygonF> clipPolylineToGuard(const QPolygonF& polyline);

}  // namespace platform::gdi::detail
