// Cuts street-like polylines (thousands of vertices in all) by a set of about
// a thousand small polygons, as the text masks of a chart, with the output
// engine's cutter and with Boost.Geometry's difference; checks that both keep
// the same length and prints the time ratio (goal: at most 2).

#include <boost/geometry.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "output/geometry/polyline_cutter.h"

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BMultiPolygon = bg::model::multi_polygon<BPolygon>;
using BLine = bg::model::linestring<BPoint>;
using BMultiLine = bg::model::multi_linestring<BLine>;

constexpr double kField = 10000;
constexpr int kStreets = 150;
constexpr int kStreetVertices = 40;
// A cell is 10000 / 32 = 312.5 wide. The largest half sides are 0.4 and 0.15 of that, so a corner
// lies at most 0.43 of a cell, about 134, from the centre. That is less than half a cell, so masks
// stay apart at any rotation.
constexpr int kMasksPerSide = 32;  // 1024 masks on a grid, none overlapping

struct Scene {
  std::vector<std::vector<Cutter::point>> streets;
  std::vector<std::vector<Cutter::point>> masks;
};

Scene makeScene() {
  // The fixed seed repeats the same scene on each run, which keeps timings comparable. Masks are
  // drawn before streets, so a change to the mask loop also changes the streets.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  Scene scene;
  // Masks: small rotated rectangles (text boxes), one per grid cell.
  const double cell = kField / kMasksPerSide;
  for (int i = 0; i < kMasksPerSide; ++i) {
    for (int j = 0; j < kMasksPerSide; ++j) {
      const double cx = (i + 0.5) * cell, cy = (j + 0.5) * cell;
      const double w = cell * (0.2 + 0.2 * unit(random)), h = cell * (0.05 + 0.1 * unit(random));
      const double a = unit(random) * M_PI;
      std::vector<Cutter::point> box;
      // The corners follow the outline in order and are turned by a around the centre. The first
      // corner is not repeated at the end.
      for (auto [dx, dy] : {std::pair{-w, -h}, {w, -h}, {w, h}, {-w, h}}) {
        box.push_back({cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)});
      }
      scene.masks.push_back(box);
    }
  }
  // Streets: random walks with gentle turns.
  for (int s = 0; s < kStreets; ++s) {
    std::vector<Cutter::point> street;
    double x = unit(random) * kField, y = unit(random) * kField, heading = unit(random) * 2 * M_PI;
    for (int v = 0; v < kStreetVertices; ++v) {
      street.push_back({x, y});
      // A turn is at most 0.4 radians either way and a step is 50 to 200 long. Clamping holds the
      // walk inside the field, so a street that reaches the border runs along it.
      heading += (unit(random) - 0.5) * 0.8;
      const double step = 50 + 150 * unit(random);
      x = std::clamp(x + step * std::cos(heading), 0.0, kField);
      y = std::clamp(y + step * std::sin(heading), 0.0, kField);
    }
    scene.streets.push_back(street);
  }
  return scene;
}

double lengthOf(const std::vector<Cutter::point>& points) {
  double length = 0;
  // Written as i + 1 < size because size() - 1 would wrap for an empty piece; zero or one point
  // gives length 0.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    length += std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
  }
  return length;
}

template <typename Work>
double secondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const Scene scene = makeScene();
  output::PolylineCutter cutter;
  // Masks are added, and the Boost copies made, before either timer starts.
  for (const auto& mask : scene.masks) cutter.AddPolygon(static_cast<int>(mask.size()), mask.data());
  BMultiPolygon masks;
  for (const auto& mask : scene.masks) {
    BPolygon polygon;
    for (const auto& p : mask) bg::append(polygon.outer(), BPoint(p.x, p.y));
    // Boost expects a closed ring in its own orientation; correct() closes the four-corner box and
    // reverses it where needed.
    bg::correct(polygon);
    masks.push_back(polygon);
  }
  std::vector<BLine> streets;
  for (const auto& street : scene.streets) {
    BLine line;
    for (const auto& p : street) bg::append(line, BPoint(p.x, p.y));
    streets.push_back(line);
  }

  // Both sums are built inside the timed work and printed later, so the results are really used;
  // measuring the pieces therefore counts in both times.
  double ours = 0, reference = 0;
  const double ourSeconds = secondsOf([&] {
    for (const auto& street : scene.streets) {
      for (const auto& piece : cutter.Cut(static_cast<int>(street.size()), street.data())) ours += lengthOf(piece.points);
    }
  });
  const double boostSeconds = secondsOf([&] {
    for (const auto& street : streets) {
      // Declared per street, so that each length covers the pieces of that street alone.
      BMultiLine kept;
      bg::difference(street, masks, kept);
      reference += bg::length(kept);
    }
  });
  std::printf("polylines %d (%d vertices), masks %zu\n", kStreets, kStreets * kStreetVertices, scene.masks.size());
  std::printf("kept length: cutter %.6f, Boost.Geometry %.6f\n", ours, reference);
  std::printf("time: cutter %.4f s, Boost.Geometry %.4f s, ratio %.2f\n", ourSeconds, boostSeconds,
              ourSeconds / boostSeconds);
  // The tolerance is relative: a kept length of 600000 allows a difference of 0.0006. The ratio
  // does not affect the exit code.
  const bool same = std::abs(ours - reference) <= 1e-9 * reference;
  if (!same) std::printf("kept lengths differ\n");
  return same ? 0 : 1;
}
