#pragma once
// The polyline cutter: breaks polylines where they run through a set of
// polygons (the cut masks around symbols, texts and soundings) and keeps the
// parts outside, each with its distance from the polyline's start; the same
// set answers whether a point lies under a mask. Box tests come first at
// every level, so lines far from every mask come back whole at once.

#include <memory>
#include <optional>
#include <vector>

namespace Cutter {

struct point {
  double x = 0;
  double y = 0;
  friend bool operator==(const point&, const point&) = default;
};

struct box {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

class segment {
 public:
  segment() = default;
  segment(point a, point b) { set(a, b); }
  void set(point a, point b);

  point p1, p2;
  box bounds;

  double length() const;
  // Line equation a·x + b·y + c = 0.
  double a() const { return p1.y - p2.y; }
  double b() const { return p2.x - p1.x; }
  double c() const { return p2.y * p1.x - p2.x * p1.y; }
};

struct polygon {
  std::vector<point> points;  // closed implicitly
  box bounds;
};
using polygon_vec = std::vector<polygon>;

struct polyline {
  std::vector<point> points;
  box bounds;
  double start_distance = 0;  // along the polyline that was cut
};

box bounds_of(const std::vector<point>& points);

std::optional<point> line_intersection(const segment& s, const segment& t);
bool within_segment(const segment& s, point p);
std::optional<point> segments_intersect(const segment& s, const segment& t);
bool ray_crosses(point e1, point e2, point p);
bool point_in_polygon(point p, const polygon& polygon);
bool point_in_polygons(point p, const polygon_vec& set);
bool box_touches_polygons(const polygon_vec& set, const box& b);
std::vector<point> segment_polygon_crossings(const segment& s, const polygon& polygon);
std::vector<point> segment_crossings(const segment& s, const polygon_vec& set, std::vector<int>& touched);

// Cuts one segment at the points a subclass finds and keeps the sub-segments
// whose midpoints the subclass accepts.
class c_cut_breaker {
 public:
  virtual ~c_cut_breaker() = default;
  virtual std::vector<point> cut_points(const segment& s) = 0;
  virtual bool keep_point(point p) = 0;
  std::vector<segment> cut_segment(const segment& s);
};

// The breaker of a polygon set; after cut points were found, the midpoint
// test looks only at the polygons the segment touched.
class c_cut_breaker_by_polygon_vec : public c_cut_breaker {
 public:
  explicit c_cut_breaker_by_polygon_vec(const polygon_vec& set) : m_set(set) {}
  std::vector<point> cut_points(const segment& s) override;
  bool keep_point(point p) override;

 private:
  const polygon_vec& m_set;
  std::shared_ptr<const std::vector<int>> m_touched;
};

std::vector<polyline> cut_polyline(const polyline& line, const polygon_vec& set);

}  // namespace Cutter

namespace output {

struct CutPiece {
  std::vector<Cutter::point> points;
  double startDistance = 0;
};

// A polygon set and the cuts against it.
class PolylineCutter {
 public:
  void AddPolygon(int count, const Cutter::point* points);
  bool Contains(Cutter::point p) const;
  std::vector<CutPiece> Cut(int count, const Cutter::point* points) const;
  std::size_t polygonCount() const { return m_polygons.size(); }

 private:
  Cutter::polygon_vec m_polygons;
};

}  // namespace output
