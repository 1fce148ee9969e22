#include "output/geometry/polyline_cutter.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Cutter::point;
using output::CutPiece;
using output::PolylineCutter;

PolylineCutter cutterOf(const std::vector<std::vector<point>>& polygons) {
  PolylineCutter cutter;
  for (const auto& polygon : polygons) cutter.AddPolygon(static_cast<int>(polygon.size()), polygon.data());
  return cutter;
}

std::vector<point> square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(PolylineCutter, CutsAndKeepsWhatLiesOutside) {
  struct Piece {
    std::vector<point> points;
    double start;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<point>> polygons;
    std::vector<point> line;
    std::vector<Piece> expected;
  };
  const double diagonal = std::sqrt(200.0);
  const Case cases[] = {
      {"far from every polygon: whole", {square(50, 50, 60, 60)}, {{0, 5}, {20, 5}}, {{{{0, 5}, {20, 5}}, 0}}},
      {"one point far away: whole", {square(50, 50, 60, 60)}, {{1, 1}}, {{{{1, 1}}, 0}}},
      {"one point near a polygon: nothing", {square(0, 0, 10, 10)}, {{1, 1}}, {}},
      {"through a square: two pieces", {square(5, 0, 10, 10)}, {{0, 5}, {20, 5}},
       {{{{0, 5}, {5, 5}}, 0}, {{{10, 5}, {20, 5}}, 10}}},
      {"a segment inside is dropped and ends the run", {square(5, 0, 10, 10)}, {{0, 5}, {6, 5}, {8, 5}, {20, 5}},
       {{{{0, 5}, {5, 5}}, 0}, {{{10, 5}, {20, 5}}, 10}}},
      {"a vertex outside continues the run", {square(5, 0, 10, 10)}, {{0, 20}, {20, 20}, {20, 5}},
       {{{{0, 20}, {20, 20}, {20, 5}}, 0}}},
      {"touching a corner: decided by the corner", {square(0, 0, 10, 10)}, {{0, -10}, {20, 10}},
       {{{{0, -10}, {10, 0}}, 0}, {{{10, 0}, {10, 0}}, diagonal}, {{{10, 0}, {20, 10}}, diagonal}}},
      {"two overlapping polygons", {square(5, 0, 15, 10), square(10, 0, 20, 10)}, {{0, 5}, {30, 5}},
       {{{{0, 5}, {5, 5}}, 0}, {{{20, 5}, {30, 5}}, 20}}},
      {"a two-point polygon cuts but contains nothing", {{{10, 0}, {10, 10}}}, {{0, 5}, {20, 5}},
       {{{{0, 5}, {10, 5}}, 0}, {{{10, 5}, {10, 5}}, 10}, {{{10, 5}, {20, 5}}, 10}}},
  };
  for (const Case& c : cases) {
    const std::vector<CutPiece> pieces = cutterOf(c.polygons).Cut(static_cast<int>(c.line.size()), c.line.data());
    ASSERT_EQ(pieces.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].points, c.expected[i].points) << c.name << " piece " << i;
      EXPECT_NEAR(pieces[i].startDistance, c.expected[i].start, 1e-12) << c.name << " piece " << i;
    }
  }
}

TEST(PolylineCutter, ContainsFollowsTheEvenOddRule) {
  const PolylineCutter cutter = cutterOf({square(0, 0, 10, 10), {{20, 0}, {30, 0}, {25, 10}}, {{40, 0}, {40, 10}}});
  EXPECT_TRUE(cutter.Contains({5, 5}));
  EXPECT_TRUE(cutter.Contains({25, 4}));
  EXPECT_FALSE(cutter.Contains({21, 9}));
  EXPECT_FALSE(cutter.Contains({15, 5}));
  EXPECT_FALSE(cutter.Contains({40, 5})) << "a polygon of two points contains nothing";
  EXPECT_EQ(cutter.polygonCount(), 3u);
  // Segment helpers on their own.
  EXPECT_FALSE(Cutter::line_intersection(Cutter::segment({0, 0}, {1, 1}), Cutter::segment({0, 1}, {1, 2})));
  EXPECT_TRUE(Cutter::segments_intersect(Cutter::segment({0, 0}, {10, 10}), Cutter::segment({0, 10}, {10, 0})));
  EXPECT_FALSE(Cutter::segments_intersect(Cutter::segment({0, 0}, {4, 4}), Cutter::segment({0, 10}, {10, 0})));
}

// An independent reference: Boost.Geometry's difference and within.
namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BLine = bg::model::linestring<BPoint>;

// A random simple polygon: corners around a centre at jittered, evenly spread
// angles (no gap of 180 degrees or more, so the ring cannot cross itself).
std::vector<point> randomPolygon(std::mt19937& random) {
  std::uniform_real_distribution<double> centre(10, 90), radius(2, 12), jitter(0, 1);
  std::uniform_int_distribution<int> corners(3, 7);
  const double cx = centre(random), cy = centre(random);
  const int n = corners(random);
  std::vector<point> points;
  for (int i = 0; i < n; ++i) {
    const double a = (i + jitter(random) / 2) * 2 * M_PI / n;
    const double r = radius(random);
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return points;
}

BPolygon boostPolygon(const std::vector<point>& points) {
  BPolygon polygon;
  for (const point& p : points) bg::append(polygon.outer(), BPoint(p.x, p.y));
  bg::correct(polygon);
  EXPECT_TRUE(bg::is_valid(polygon));
  return polygon;
}

TEST(PolylineCutter, AgreesWithBoostGeometry) {
  std::mt19937 random(20240601);
  std::uniform_real_distribution<double> coordinate(0, 100);
  std::uniform_int_distribution<int> vertices(2, 12), polygons(1, 12);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::vector<point>> shapes(static_cast<std::size_t>(polygons(random)));
    for (auto& shape : shapes) shape = randomPolygon(random);
    const PolylineCutter cutter = cutterOf(shapes);
    std::vector<point> line(static_cast<std::size_t>(vertices(random)));
    for (point& p : line) p = {coordinate(random), coordinate(random)};

    double ours = 0;
    for (const CutPiece& piece : cutter.Cut(static_cast<int>(line.size()), line.data())) {
      for (std::size_t i = 0; i + 1 < piece.points.size(); ++i) {
        ours += std::hypot(piece.points[i + 1].x - piece.points[i].x, piece.points[i + 1].y - piece.points[i].y);
      }
    }
    // Segment by segment: the same length, and Boost needs no self-crossing linestrings.
    std::vector<BLine> remaining;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      remaining.push_back({BPoint(line[i].x, line[i].y), BPoint(line[i + 1].x, line[i + 1].y)});
    }
    for (const auto& shape : shapes) {
      std::vector<BLine> next;
      for (const BLine& part : remaining) {
        std::vector<BLine> cut;
        bg::difference(part, boostPolygon(shape), cut);
        next.insert(next.end(), cut.begin(), cut.end());
      }
      remaining = std::move(next);
    }
    double reference = 0;
    for (const BLine& part : remaining) reference += bg::length(part);
    EXPECT_NEAR(ours, reference, 1e-9 * std::max(1.0, reference)) << "round " << round;

    for (int probe = 0; probe < 50; ++probe) {
      const point p{coordinate(random), coordinate(random)};
      bool within = false;
      for (const auto& shape : shapes) within = within || bg::within(BPoint(p.x, p.y), boostPolygon(shape));
      EXPECT_EQ(cutter.Contains(p), within) << "round " << round << " point " << p.x << "," << p.y;
    }
  }
}

}  // namespace
