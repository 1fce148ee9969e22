/*
 * Removes the parts of a polyline that lie inside a set of polygons and returns the remaining
 * runs, with the distance along the line at which each starts. PolylineCutter stores the polygons
 * with their bounding boxes, and Cut hands the line to cut_polyline. That cuts segment by segment,
 * keeps the parts whose midpoint is outside, and joins parts that meet at a vertex. Within a
 * segment the order matters: cut_points first records which polygons are involved, and keep_point
 * then tests against that record.
 */
#include "output/geometry/polyline_cutter.h"

#include <algorithm>
#include <cmath>

namespace Cutter {

namespace {

// Boxes that merely touch count as overlapping, so a crossing on a shared edge is not ruled out
// early.
bool boxes_overlap(const box& a, const box& b) {
  return !(b.xmin > a.xmax || b.xmax < a.xmin || b.ymin > a.ymax || b.ymax < a.ymin);
}

struct cut_point {
  point p;
  double t;
};

// Gives 0 at p1 and 1 at p2, measured on the axis with the larger extent to avoid dividing by a
// tiny difference. A segment without length gives 0.
double parameter_along(const segment& s, point p) {
  if (std::abs(s.p2.y - s.p1.y) >= std::abs(s.p2.x - s.p1.x)) {
    return s.p2.y == s.p1.y ? 0.0 : (p.y - s.p1.y) / (s.p2.y - s.p1.y);
  }
  return (p.x - s.p1.x) / (s.p2.x - s.p1.x);
}

}  // namespace

// Points and bounds have to change together, since segments_intersect rejects by the bounds before
// it computes anything.
void segment::set(point a, point b) {
  p1 = a;
  p2 = b;
  bounds = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

double segment::length() const { return std::hypot(p2.x - p1.x, p2.y - p1.y); }

box bounds_of(const std::vector<point>& points) {
  if (points.empty()) return {};
  box b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const point& p : points) {
    b.xmin = std::min(b.xmin, p.x);
    b.ymin = std::min(b.ymin, p.y);
    b.xmax = std::max(b.xmax, p.x);
    b.ymax = std::max(b.ymax, p.y);
  }
  return b;
}

// Solves the two line equations a·x + b·y + c = 0 by determinants. The lines are unbounded here;
// segments_intersect limits the result to the segments.
std::optional<point> line_intersection(const segment& s, const segment& t) {
  const double a1 = s.a(), b1 = s.b(), c1 = s.c();
  const double a2 = t.a(), b2 = t.b(), c2 = t.c();
  const double g = c2 * b1 - b2 * c1;
  const double h = b2 * a1 - a2 * b1;
  const double m = a2 * c1 - c2 * a1;
  // Parallel or nearly so (h = 0 always ends here).
  if (std::abs(g) >= std::abs(h) * 1e20 || std::abs(m) >= std::abs(h) * 1e20) return std::nullopt;
  return point{g / h, m / h};
}

// Expects p to lie on the segment's line, so the longer axis is enough. A test on the other axis
// could fail by rounding, for example on a horizontal segment, whose y range has no extent.
bool within_segment(const segment& s, point p) {
  const double xmin = std::min(s.p1.x, s.p2.x), xmax = std::max(s.p1.x, s.p2.x);
  const double ymin = std::min(s.p1.y, s.p2.y), ymax = std::max(s.p1.y, s.p2.y);
  if (ymax - ymin < xmax - xmin) return xmin <= p.x && p.x <= xmax;
  return ymin <= p.y && p.y <= ymax;
}

// Parallel segments give no point, even where they overlap.
std::optional<point> segments_intersect(const segment& s, const segment& t) {
  if (!boxes_overlap(s.bounds, t.bounds)) return std::nullopt;
  const auto p = line_intersection(s, t);
  if (!p || !within_segment(s, *p) || !within_segment(t, *p)) return std::nullopt;
  return p;
}

// Tells whether a ray from p towards larger x meets the edge.
bool ray_crosses(point e1, point e2, point p) {
  // The lower end is excluded and the upper included, so a vertex between two rising edges counts
  // once. For edges from y 0 to 10 and 10 to 20, a ray at y = 10 meets just the first. Horizontal
  // edges drop out here.
  if (!(std::min(e1.y, e2.y) < p.y && p.y <= std::max(e1.y, e2.y))) return false;
  if (std::min(e1.x, e2.x) >= p.x) return true;
  if (std::max(e1.x, e2.x) < p.x || e1.y == e2.y) return false;
  const segment edge(e1, e2);
  const double x = -(edge.b() * p.y + edge.c()) / edge.a();
  return x > p.x;
}

// An odd number of crossings means inside. The index modulo n joins the last point to the first,
// so the polygon need not repeat its first point.
bool point_in_polygon(point p, const polygon& polygon) {
  const box& b = polygon.bounds;
  if (p.x < b.xmin || p.x > b.xmax || p.y < b.ymin || p.y > b.ymax) return false;
  const std::size_t n = polygon.points.size();
  unsigned crossings = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (ray_crosses(polygon.points[i], polygon.points[(i + 1) % n], p)) ++crossings;
  }
  return (crossings & 1u) != 0;
}

// Being inside one polygon is enough, so overlapping polygons add up and don't cancel each other.
bool point_in_polygons(point p, const polygon_vec& set) {
  return std::any_of(set.begin(), set.end(), [p](const polygon& polygon) { return point_in_polygon(p, polygon); });
}

bool box_touches_polygons(const polygon_vec& set, const box& b) {
  return std::any_of(set.begin(), set.end(), [&b](const polygon& polygon) { return boxes_overlap(polygon.bounds, b); });
}

std::vector<point> segment_polygon_crossings(const segment& s, const polygon& polygon) {
  std::vector<point> points;
  if (!boxes_overlap(polygon.bounds, s.bounds)) return points;
  const std::size_t n = polygon.points.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Segment ends are included, so a crossing at a polygon corner can be reported by both of its
    // edges.
    if (const auto p = segments_intersect(s, segment(polygon.points[i], polygon.points[(i + 1) % n]))) {
      points.push_back(*p);
    }
  }
  return points;
}

std::vector<point> segment_crossings(const segment& s, const polygon_vec& set, std::vector<int>& touched) {
  std::vector<point> points;
  for (std::size_t k = 0; k < set.size(); ++k) {
    const std::vector<point> crossings = segment_polygon_crossings(s, set[k]);
    if (!crossings.empty()) {
      points.insert(points.end(), crossings.begin(), crossings.end());
      // Records indices into the set, in ascending order.
      touched.push_back(static_cast<int>(k));
    } else if (point_in_polygon(s.p1, set[k])) {
      touched.push_back(static_cast<int>(k));
    }
  }
  return points;
}

std::vector<segment> c_cut_breaker::cut_segment(const segment& s) {
  const std::vector<point> q = cut_points(s);
  if (q.empty()) {
    // With no crossing the whole segment is on one side, so its start decides for all of it.
    if (keep_point(s.p1)) return {s};
    return {};
  }
  std::vector<cut_point> points;
  points.reserve(q.size() + 2);
  points.push_back({s.p1, parameter_along(s, s.p1)});
  points.push_back({s.p2, parameter_along(s, s.p2)});
  for (auto it = q.rbegin(); it != q.rend(); ++it) points.push_back({*it, parameter_along(s, *it)});
  // Crossings arrive polygon by polygon, not in the order of travel, and the pairing below needs
  // neighbours.
  std::stable_sort(points.begin(), points.end(), [](const cut_point& a, const cut_point& b) { return a.t < b.t; });
  std::vector<segment> kept;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const point c = points[i].p;
    const point d = points[i + 1].p;
    // No cut lies between neighbouring points, so the midpoint speaks for the whole part. From (0,
    // 0) to (10, 0) with a polygon over x 3 to 6, the midpoints 1.5, 4.5 and 8 are tested and the
    // middle part goes.
    if (keep_point({(c.x + d.x) / 2, (c.y + d.y) / 2})) kept.emplace_back(c, d);
  }
  return kept;
}

std::vector<point> c_cut_breaker_by_polygon_vec::cut_points(const segment& s) {
  std::vector<int> touched;
  std::vector<point> points = segment_crossings(s, m_set, touched);
  // The record is set just when there are crossings; without it keep_point tests the whole set.
  if (!points.empty()) m_touched = std::make_shared<const std::vector<int>>(std::move(touched));
  return points;
}

// Polygons outside the record neither cross the segment nor contain its start, so they can't cover
// a part of it.
bool c_cut_breaker_by_polygon_vec::keep_point(point p) {
  if (m_touched) {
    for (auto it = m_touched->rbegin(); it != m_touched->rend(); ++it) {
      if (point_in_polygon(p, m_set[static_cast<std::size_t>(*it)])) return false;
    }
    return true;
  }
  return !point_in_polygons(p, m_set);
}

std::vector<polyline> cut_polyline(const polyline& line, const polygon_vec& set) {
  // A line clear of the polygons' boxes comes back whole, even if it has fewer than two points.
  if (!box_touches_polygons(set, line.bounds)) return {line};
  std::vector<polyline> result;
  if (line.points.size() < 2) return result;
  polyline run;
  double travelled = 0;
  auto flush = [&result, &run] {
    if (!run.points.empty()) {
      run.bounds = bounds_of(run.points);
      result.push_back(std::move(run));
      // Starts the next run from a fresh object, because the old one has been moved from.
      run = polyline();
    }
  };
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    const segment s(line.points[i], line.points[i + 1]);
    // A new breaker for each segment, since the touched record of one segment must not be used for
    // the next.
    c_cut_breaker_by_polygon_vec breaker(set);
    const std::vector<segment> kept = breaker.cut_segment(s);
    std::size_t next = 0;
    if (!kept.empty()) {
      // The exact comparison works because neighbouring segments take their shared vertex from the
      // same input point. If the previous segment lost its end, the run stops at a crossing and a
      // new run begins.
      if (!run.points.empty() && run.points.back() == kept[0].p1) {
        run.points.push_back(kept[0].p2);
        next = 1;
      }
      for (; next < kept.size(); ++next) {
        flush();
        run.points = {kept[next].p1, kept[next].p2};
        // Measured along the uncut line: after a first segment of length 10, a part starting 4
        // into the second has distance 14.
        run.start_distance = travelled + std::hypot(kept[next].p1.x - s.p1.x, kept[next].p1.y - s.p1.y);
      }
    } else {
      // The segment vanished completely, so the run must not be joined to anything after it.
      flush();
    }
    travelled += s.length();
  }
  flush();
  return result;
}

}  // namespace Cutter

namespace output {

void PolylineCutter::AddPolygon(int count, const Cutter::point* points) {
  Cutter::polygon polygon;
  // A null pointer or a count below 1 adds a polygon without points, which contains nothing and
  // cuts nothing.
  if (count > 0 && points) polygon.points.assign(points, points + count);
  polygon.bounds = Cutter::bounds_of(polygon.points);
  m_polygons.push_back(std::move(polygon));
}

bool PolylineCutter::Contains(Cutter::point p) const { return Cutter::point_in_polygons(p, m_polygons); }

std::vector<CutPiece> PolylineCutter::Cut(int count, const Cutter::point* points) const {
  Cutter::polyline line;
  if (count > 0 && points) line.points.assign(points, points + count);
  // cut_polyline decides by these bounds whether to cut at all, so they must be set before the
  // call.
  line.bounds = Cutter::bounds_of(line.points);
  std::vector<CutPiece> pieces;
  for (Cutter::polyline& piece : Cutter::cut_polyline(line, m_polygons)) {
    pieces.push_back({std::move(piece.points), piece.start_distance});
  }
  return pieces;
}

}  // namespace output
