#include "platform/gdi/detail/guard_clip.h"

#include <cmath>

namespace platform::gdi::detail {

namespace {

// One Sutherland-Hodgman pass against the half-plane side(p) >= 0.
template <typename Side>
QPolygonF clipAgainstHalfPlane(const QPolygonF& input, Side side) {
  QPolygonF output;
  const int n = static_cast<int>(input.size());
  for (int i = 0; i < n; ++i) {
    const QPointF& current = input[i];
    const QPointF& previous = input[(i + n - 1) % n];
    const double sc = side(current);
    const double sp = side(previous);
    if (sc >= 0) {
      if (sp < 0) output << previous + (current - previous) * (sp / (sp - sc));
      output << current;
    } else if (sp >= 0) {
      output << previous + (current - previous) * (sp / (sp - sc));
    }
  }
  return output;
}

// Liang-Barsky: the part of segment a-b inside the guard box, as parameters.
bool clipSegmentParameters(QPointF a, QPointF b, double& t0, double& t1) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() + kCoordinateGuard, kCoordinateGuard - a.x(), a.y() + kCoordinateGuard,
                       kCoordinateGuard - a.y()};
  t0 = 0.0;
  t1 = 1.0;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  return true;
}

}  // namespace

bool insideGuard(const QPolygonF& points) {
  for (const QPointF& p : points) {
    if (std::abs(p.x()) > kCoordinateGuard || std::abs(p.y()) > kCoordinateGuard) return false;
  }
  return true;
}

QPolygonF clipPolygonToGuard(const QPolygonF& polygon) {
  if (insideGuard(polygon)) return polygon;
  QPolygonF result = polygon;
  result = clipAgainstHalfPlane(result, [](QPointF p) { return p.x() + kCoordinateGuard; });
  result = clipAgainstHalfPlane(result, [](QPointF p) { return kCoordinateGuard - p.x(); });
  result = clipAgainstHalfPlane(result, [](QPointF p) { return p.y() + kCoordinateGuard; });
  result = clipAgainstHalfPlane(result, [](QPointF p) { return kCoordinateGuard - p.y(); });
  return result;
}

std::vector<QPolygonF> clipPolylineToGuard(const QPolygonF& polyline) {
  if (insideGuard(polyline)) return {polyline};
  std::vector<QPolygonF> runs;
  QPolygonF run;
  for (int i = 0; i + 1 < polyline.size(); ++i) {
    const QPointF a = polyline[i];
    const QPointF b = polyline[i + 1];
    double t0 = 0, t1 = 1;
    if (!clipSegmentParameters(a, b, t0, t1)) {
      if (run.size() > 1) runs.push_back(run);
      run.clear();
      continue;
    }
    const QPointF start = a + (b - a) * t0;
    const QPointF end = a + (b - a) * t1;
    if (run.isEmpty() || t0 > 0.0) {
      if (run.size() > 1) runs.push_back(run);
      run.clear();
      run << start;
    }
    run << end;
    if (t1 < 1.0) {
      runs.push_back(run);
      run.clear();
    }
  }
  if (run.size() > 1) runs.push_back(run);
  return runs;
}

}  // namespace platform::gdi::detail
