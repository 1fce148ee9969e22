// The relief model against CGAL, in one process: 1000 seeded contours of 100
// points (ten rings around each of 100 hills) and 10^4 spot heights are
// triangulated (KwHeightAnalyzer::build; CGAL's constrained Delaunay
// triangulation of the same constraints) and asked for 10^6 heights
// (heightAt; CGAL's point location and the plane of the face found). Both must
// give the same heights; the program prints both times and the ratio (ours /
// CGAL's). It also times KwElevationTools::setVertex for 10^5 vertices.
//
// Usage: relief_vs_cgal [queries]

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "kwlib/maptool/relief/elevation_surface.h"
#include "kwlib/maptool/relief/height_analyzer.h"
#include "kwlib/maptool/relief/plane_height.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<float, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure>;

// A closed height line: hillContours repeats the first point at the end, so 100 ring points are
// stored as 101.
struct Contour {
  std::vector<ReliefPoint> points;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kHillsPerSide = 10;
constexpr int kRingsPerHill = 10;
constexpr int kPointsPerRing = 100;
constexpr double kHillSpacing = 100000;

// Puts ten nested rings around the centre of each square of a 10 by 10 grid, 1000 contours in all.
std::vector<Contour> hillContours(std::mt19937& random) {
  // Neighbouring rings may not cross, as they become constraints. At 3 % wobble, ring 9 reaches at
  // most 40500 * 1.03 = 41715, while ring 10 stays beyond 45000 * 0.97 = 43650. A larger wobble or
  // more rings can break this.
  std::uniform_real_distribution<double> wobble(0.97, 1.03);
  std::vector<Contour> contours;
  for (int hx = 0; hx < kHillsPerSide; ++hx)
    for (int hy = 0; hy < kHillsPerSide; ++hy) {
      const double cx = (hx + 0.5) * kHillSpacing, cy = (hy + 0.5) * kHillSpacing;
      for (int ring = 1; ring <= kRingsPerHill; ++ring) {
        Contour contour;
        // The outermost ring reaches at most 46350, less than half the hill spacing of 100000, so
        // hills stay apart and coordinates stay positive.
        const double radius = ring * kHillSpacing * 0.045;
        for (int k = 0; k < kPointsPerRing; ++k) {
          const double angle = 2 * M_PI * k / kPointsPerRing, r = radius * wobble(random);
          // Heights fall outward from 100 on ring 1 to 10 on ring 10, so no contour has the height
          // 0 of the frame corners.
          contour.points.push_back({static_cast<std::int32_t>(std::lround(cx + r * std::cos(angle))),
                                    static_cast<std::int32_t>(std::lround(cy + r * std::sin(angle))),
                                    static_cast<float>(10 * (kRingsPerHill + 1 - ring))});
        }
        contour.points.push_back(contour.points.front());
        contours.push_back(contour);
      }
    }
  return contours;
}

// Answers one query as the model is asked to: finds the triangle around the point and evaluates
// its plane there.
float cgalHeight(const Cdt& cdt, std::int32_t x, std::int32_t y) {
  const Cdt::Face_handle face = cdt.locate(Kernel::Point_2(x, y));
  // An infinite face means that the point lies outside the triangulated area.
  if (face == nullptr || cdt.is_infinite(face)) return 0;
  double xs[3], ys[3], zs[3];
  for (int i = 0; i < 3; ++i) {
    xs[i] = face->vertex(i)->point().x();
    ys[i] = face->vertex(i)->point().y();
    zs[i] = face->vertex(i)->info();
  }
  // A triangle with three zero heights is answered directly, without computing a plane.
  if (zs[0] == 0 && zs[1] == 0 && zs[2] == 0) return 0;
  return PlaneHeight(xs, ys, zs, x, y);
}

}  // namespace

int main(int argc, char** argv) {
  const int queries = argc > 1 ? std::atoi(argv[1]) : 1000000;
  // Contours, spots and queries draw from this one generator in that order, so another query count
  // leaves the terrain unchanged.
  std::mt19937 random(2024);
  const std::vector<Contour> contours = hillContours(random);
  const double side = kHillsPerSide * kHillSpacing;
  // The range 1 to 999999 keeps spots and queries strictly inside the frame, so no spot falls on a
  // corner.
  std::uniform_int_distribution<std::int32_t> coordinate(1, static_cast<std::int32_t>(side) - 1);
  std::uniform_real_distribution<float> spotHeight(1, 200);
  std::vector<ReliefPoint> spots(10000);
  for (ReliefPoint& spot : spots) spot = {coordinate(random), coordinate(random), spotHeight(random)};
  std::vector<std::pair<std::int32_t, std::int32_t>> asks(queries);
  for (auto& ask : asks) ask = {coordinate(random), coordinate(random)};

  // Ours.
  auto start = std::chrono::steady_clock::now();
  KwHeightAnalyzer model;
  for (const Contour& contour : contours) {
    // The point count is announced before the points, so the loop must add exactly that many, here
    // 101.
    model.startHeightLine(static_cast<std::uint32_t>(contour.points.size()));
    for (const ReliefPoint& p : contour.points) model.addHeightLinePoint(p.x, p.y, p.z);
  }
  for (const ReliefPoint& spot : spots) model.addHeightPoint(spot.x, spot.y, spot.z);
  // The box of the points is the frame; spread it to the whole area.
  model.addHeightPoint(0, 0, 0);
  // Two opposite corners are enough to stretch the bounding box; the CGAL side inserts all four.
  model.addHeightPoint(static_cast<std::int32_t>(side), static_cast<std::int32_t>(side), 0);
  if (!model.build()) {
    std::printf("build failed\n");
    return 1;
  }
  // Adding the points counts as part of the build, as it does for CGAL below.
  const double ourBuild = secondsSince(start);
  start = std::chrono::steady_clock::now();
  double ourSum = 0;
  // The sum makes the results matter, so the calls cannot be dropped, and it serves the comparison
  // at the end.
  for (auto [x, y] : asks) ourSum += model.heightAt(x, y);
  const double ourQueries = secondsSince(start);

  // CGAL, with the same frame corners of height 0.
  start = std::chrono::steady_clock::now();
  Cdt cdt;
  for (double x : {0.0, side})
    for (double y : {0.0, side}) cdt.insert(Kernel::Point_2(x, y))->info() = 0;
  for (const Contour& contour : contours) {
    Cdt::Vertex_handle previous;
    for (const ReliefPoint& p : contour.points) {
      Cdt::Vertex_handle vertex = cdt.insert(Kernel::Point_2(p.x, p.y));
      // insert returns the existing vertex for a position already present, so the closing point
      // leads back to the first vertex and its constraint closes the ring.
      vertex->info() = p.z;
      // The first point has no predecessor, and two neighbours that rounded to one position share
      // a vertex; neither case gives a segment to constrain.
      if (previous != Cdt::Vertex_handle() && previous != vertex) cdt.insert_constraint(previous, vertex);
      previous = vertex;
    }
  }
  // A spot on an existing vertex replaces the height stored there.
  for (const ReliefPoint& spot : spots) cdt.insert(Kernel::Point_2(spot.x, spot.y))->info() = spot.z;
  const double cgalBuild = secondsSince(start);
  start = std::chrono::steady_clock::now();
  double cgalSum = 0;
  for (auto [x, y] : asks) cgalSum += cgalHeight(cdt, x, y);
  const double cgalQueries = secondsSince(start);

  std::printf("contours %zu of %d points, %zu spots, %d queries\n", contours.size(), kPointsPerRing + 1, spots.size(),
              queries);
  std::printf("build:   ours %.3f s, CGAL %.3f s, ratio %.2f\n", ourBuild, cgalBuild, ourBuild / cgalBuild);
  std::printf("heights: ours %.3f s, CGAL %.3f s, ratio %.2f\n", ourQueries, cgalQueries, ourQueries / cgalQueries);
  std::printf("total ratio %.2f; mean height ours %.4f, CGAL %.4f\n",
              (ourBuild + ourQueries) / (cgalBuild + cgalQueries), ourSum / queries, cgalSum / queries);

  KwElevationTools surface;
  // Prepared with the same count as the loop below, which uses the indices 0 to 99999.
  surface.prepare(100000);
  std::uniform_int_distribution<std::int32_t> small(0, 2000);
  start = std::chrono::steady_clock::now();
  for (std::uint32_t i = 0; i < 100000; ++i) surface.setVertex(i, small(random), small(random), 1);
  std::printf("setVertex of 100000 vertices: %.3f s\n", secondsSince(start));
  // The height totals are compared with a relative tolerance of 0.1 %: a CGAL sum of 50000000
  // allows a difference of 50000. The times do not affect the exit code.
  return std::fabs(ourSum - cgalSum) <= 1e-3 * std::fabs(cgalSum) ? 0 : 1;
}
