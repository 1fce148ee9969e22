// Draping lines over the elevation surface: every crossing of a triangle edge
// becomes a 3D point. The walk goes from the triangle of a segment's start
// through the triangles it crosses, found through the triangle lists of the
// crossed edge's corners, to the triangle of its end.

#include <algorithm>
#include <cmath>
#include <new>

#include "kwlib/maptool/relief/elevation_surface.h"

namespace {

struct EdgeCrossing {
  long double along = -1;  // parameter on the segment, 0 .. 1
  long double onEdge = 0;  // parameter on the edge from its first corner, 0 .. 1
  int edge = -1;
};

__int128 exactCross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return __int128(ax) * by - __int128(ay) * bx;
}

// Where the segment a-b meets the edge p-q, or nothing. Segments on one line
// that overlap meet at p (edge parameter 0).
bool segmentMeetsEdge(const IntPoint& a, const IntPoint& b, const SurfaceVertex& p, const SurfaceVertex& q,
                      long double* along, long double* onEdge) {
  const std::int64_t sx = std::int64_t(b.x) - a.x, sy = std::int64_t(b.y) - a.y;
  const std::int64_t ex = std::int64_t(q.x) - p.x, ey = std::int64_t(q.y) - p.y;
  const std::int64_t wx = std::int64_t(p.x) - a.x, wy = std::int64_t(p.y) - a.y;
  const __int128 d = exactCross(sx, sy, ex, ey);
  if (d == 0) {
    if (exactCross(wx, wy, sx, sy) != 0) return false;  // parallel, apart
    const long double length = static_cast<long double>(sx) * sx + static_cast<long double>(sy) * sy;
    if (length == 0) return false;
    const long double atP = (static_cast<long double>(wx) * sx + static_cast<long double>(wy) * sy) / length;
    const long double atQ = ((static_cast<long double>(wx) + ex) * sx + (static_cast<long double>(wy) + ey) * sy) / length;
    if (std::max(atP, atQ) < 0 || std::min(atP, atQ) > 1) return false;
    *along = std::clamp<long double>(atP, 0, 1);
    *onEdge = 0;
    return true;
  }
  const long double u = static_cast<long double>(exactCross(wx, wy, ex, ey)) / static_cast<long double>(d);
  const long double t = static_cast<long double>(exactCross(wx, wy, sx, sy)) / static_cast<long double>(d);
  if (u < 0 || u > 1 || t < 0 || t > 1) return false;
  *along = u;
  *onEdge = t;
  return true;
}

std::int32_t roundHalfAway(long double value) { return static_cast<std::int32_t>(std::llround(value)); }

}  // namespace

float KwElevationTools::drapedHeight(std::int32_t triangle, std::int32_t x, std::int32_t y) const {
  if (triangle < 0) return 0;
  return heightAt(triangle, x, y) + (m_triangles[triangle].flag == 0 ? kDrapeLift : 0.0f);
}

std::uint32_t KwElevationTools::drape(const IntPoint* points, std::uint32_t n) {
  if (n < 2) return 0;
  m_drapeOut.clear();
  try {
    for (std::uint32_t i = 0; i + 1 < n; ++i)
      if (!drapeSegment(points[i], points[i + 1], i == 0, &m_drapeOut)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (m_drapeOut.size() < n) return 0;
  bool anyHeight = false;
  for (const ReliefPoint& point : m_drapeOut) anyHeight = anyHeight || point.z != 0;
  return anyHeight ? static_cast<std::uint32_t>(m_drapeOut.size()) : 0;
}

bool KwElevationTools::drapeSegment(const IntPoint& a, const IntPoint& b, bool emitStart,
                                    ReliefVector<ReliefPoint>* out) const {
  const std::int32_t ta = locate(a.x, a.y), tb = locate(b.x, b.y);
  auto emit = [&](std::int32_t x, std::int32_t y, float z) { out->push_back({x, y, z}); };
  auto isLastEmitted = [&](std::int32_t x, std::int32_t y) {
    return !out->empty() && out->back().x == x && out->back().y == y;
  };
  if (ta < 0) {
    if (emitStart) emit(a.x, a.y, 0);
    if (tb < 0) {
      emit(b.x, b.y, 0);
      return true;
    }
    // From outside in: walk the other way and take its points back, without
    // its last one (the start, emitted already).
    ReliefVector<ReliefPoint> scratch;
    if (!drapeSegment(b, a, true, &scratch) || scratch.size() < 2) return false;
    for (std::size_t k = scratch.size() - 1; k-- > 0;) out->push_back(scratch[k]);
    return true;
  }
  if (emitStart) emit(a.x, a.y, drapedHeight(ta, a.x, a.y));
  if (ta == tb) {
    emit(b.x, b.y, drapedHeight(ta, b.x, b.y));
    return true;
  }
  std::int32_t current = ta, previous = -1;
  for (std::size_t step = 0; step <= m_triangles.size(); ++step) {
    const SurfaceTriangle& triangle = m_triangles[current];
    EdgeCrossing exit;
    for (int k = 0; k < 3; ++k) {
      long double along = 0, onEdge = 0;
      if (segmentMeetsEdge(a, b, m_vertices[triangle.v[k]], m_vertices[triangle.v[(k + 1) % 3]], &along, &onEdge) &&
          along > exit.along)
        exit = {along, onEdge, k};
    }
    if (exit.edge < 0) return false;
    const SurfaceVertex& p = m_vertices[triangle.v[exit.edge]];
    const SurfaceVertex& q = m_vertices[triangle.v[(exit.edge + 1) % 3]];
    const std::int32_t x = roundHalfAway(a.x + exit.along * (static_cast<long double>(b.x) - a.x));
    const std::int32_t y = roundHalfAway(a.y + exit.along * (static_cast<long double>(b.y) - a.y));
    if (!isLastEmitted(x, y)) {
      const float lift = triangle.flag == 0 ? kDrapeLift : 0.0f;
      emit(x, y, static_cast<float>(p.z + exit.onEdge * (static_cast<long double>(q.z) - p.z)) + lift);
    }
    const std::int32_t next = nextTriangle(a, b, current, previous, triangle.v[exit.edge],
                                           triangle.v[(exit.edge + 1) % 3], exit.onEdge, tb);
    if (next < 0) {
      if (tb < 0) break;  // the segment leaves the surface
      return false;
    }
    previous = current;
    current = next;
    if (current == tb) break;
  }
  if (current != tb && tb >= 0) return false;
  if (!isLastEmitted(b.x, b.y)) emit(b.x, b.y, drapedHeight(tb, b.x, b.y));
  return true;
}

// The triangle the segment enters after leaving `current` across the edge
// p-q: through a corner (edge parameter 0 or 1) the one around that corner
// whose far edge the segment crosses (or the end's triangle), else the one
// sharing both corners.
std::int32_t KwElevationTools::nextTriangle(const IntPoint& a, const IntPoint& b, std::int32_t current,
                                            std::int32_t previous, std::uint32_t p, std::uint32_t q,
                                            long double onEdge, std::int32_t end) const {
  auto candidate = [&](std::uint32_t t) {
    return static_cast<std::int32_t>(t) != current && static_cast<std::int32_t>(t) != previous;
  };
  if (onEdge == 0 || onEdge == 1) {
    const std::uint32_t corner = onEdge == 0 ? p : q;
    const SurfaceVertex& vertex = m_vertices[corner];
    for (std::uint32_t k = 0; k < vertex.count; ++k) {
      const std::uint32_t t = m_indexList[vertex.offset + k];
      if (!candidate(t)) continue;
      if (static_cast<std::int32_t>(t) == end) return end;
      const SurfaceTriangle& around = m_triangles[t];
      int at = 0;
      while (around.v[at] != corner) ++at;
      long double along = 0, edge = 0;
      if (segmentMeetsEdge(a, b, m_vertices[around.v[(at + 1) % 3]], m_vertices[around.v[(at + 2) % 3]], &along,
                           &edge))
        return static_cast<std::int32_t>(t);
    }
    return -1;
  }
  const SurfaceVertex& first = m_vertices[p];
  for (std::uint32_t k = 0; k < first.count; ++k) {
    const std::uint32_t t = m_indexList[first.offset + k];
    if (!candidate(t)) continue;
    const SurfaceTriangle& other = m_triangles[t];
    if (other.v[0] == q || other.v[1] == q || other.v[2] == q) return static_cast<std::int32_t>(t);
  }
  return -1;
}
