// The map tool's triangulation and clipping against reference libraries, in
// one process.
//
// Triangulation: seeded star-shaped polygons with star-shaped holes of 10^3 to
// 10^6 vertices, triangulated by the polygon job (TinPolygon) and by CGAL's
// constrained Delaunay triangulation of the same rings with the interior
// marked by nesting level. Both must give the same number of triangles; the
// program prints triangles per second of both and the ratio (ours / CGAL's
// time).
//
// Clipping: a cell of 1000 overlapping areas with a frame, cut by
// KwClipper::Execute and by the same sequence of polyclipping jobs called
// directly (ratio ours / direct); one polyclipping union of the same areas is
// printed for scale.
//
// Usage: triangulate_vs_cgal [largest vertex count [area count]]

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <random>
#include <vector>

#include "kwlib/maptool/geometry/kw_clipper.h"
#include "kwlib/maptool/geometry/tin_polygon.h"

namespace {

using Ring = std::vector<IntPoint>;

struct Area {
  Ring outer;
  std::vector<Ring> holes;
  std::size_t vertexCount() const {
    std::size_t n = outer.size() - 1;
    for (const Ring& hole : holes) n += hole.size() - 1;
    return n;
  }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A closed star ring around (cx, cy): `points` corners at even angles with
// seeded radii, counter-clockwise or clockwise.
Ring starRing(std::mt19937& random, double cx, double cy, int points, double minRadius, double maxRadius,
              bool counterClockwise) {
  std::uniform_real_distribution<double> radius(minRadius, maxRadius);
  Ring ring;
  for (int k = 0; k < points; ++k) {
    const double angle = 2 * M_PI * k / points * (counterClockwise ? 1 : -1);
    const double r = radius(random);
    const IntPoint p{static_cast<std::int32_t>(std::lround(cx + r * std::cos(angle))),
                     static_cast<std::int32_t>(std::lround(cy + r * std::sin(angle)))};
    if (ring.empty() || ring.back().x != p.x || ring.back().y != p.y) ring.push_back(p);
  }
  ring.push_back(ring.front());
  return ring;
}

// About n vertices: four fifths on the outline, the rest on eight holes set
// on a ring well inside the outline's smallest radius.
Area starArea(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  const double scale = std::max(20000.0, 40.0 * static_cast<double>(n));
  Area area;
  area.outer = starRing(random, 0, 0, static_cast<int>(n * 4 / 5), 0.75 * scale, scale, true);
  const int holePoints = std::max(3, static_cast<int>(n / 5 / 8));
  for (int h = 0; h < 8; ++h) {
    const double angle = 2 * M_PI * h / 8;
    area.holes.push_back(starRing(random, 0.45 * scale * std::cos(angle), 0.45 * scale * std::sin(angle), holePoints,
                                  0.08 * scale, 0.12 * scale, false));
  }
  return area;
}

std::size_t triangulateWithJob(TinPolygon* job, const Area& area) {
  IntRect frame;
  for (const IntPoint& p : area.outer) Rect_AddPoint(p.x, p.y, &frame);
  if (!TinPolygon_Begin(job, &frame)) return 0;
  std::int32_t value = 0;
  job->state = kTinPolygonOuterRing;
  for (const IntPoint& p : area.outer) TinPolygon_AddPoint(job, &p, 0, value++);
  for (const Ring& hole : area.holes) {
    if (!TinPolygon_CloseRing(job)) return 0;
    job->state = kTinPolygonHole;
    for (const IntPoint& p : hole) TinPolygon_AddPoint(job, &p, 0, value++);
  }
  if (!TinPolygon_CloseRing(job)) return 0;
  TinPolygonCorner corners[3];
  std::int32_t values[3];
  std::size_t count = 0;
  for (bool more = TinPolygon_Finish(job, corners, values, true); more; more = TinPolygon_Next(job, corners, values))
    ++count;
  return count;
}

// --- CGAL ----------------------------------------------------------------------

struct FaceInfo {
  int nestingLevel = -1;
  bool inDomain() const { return nestingLevel % 2 == 1; }
};
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_2<Kernel>;
using FaceBaseInfo = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceBaseInfo>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure>;

// Floods faces of one nesting level from `start`, collecting the constrained
// edges that lead to the next level.
void markLevel(Cdt& cdt, Cdt::Face_handle start, int level, std::list<Cdt::Edge>& border) {
  if (start->info().nestingLevel != -1) return;
  std::list<Cdt::Face_handle> queue{start};
  while (!queue.empty()) {
    Cdt::Face_handle face = queue.front();
    queue.pop_front();
    if (face->info().nestingLevel != -1) continue;
    face->info().nestingLevel = level;
    for (int i = 0; i < 3; ++i) {
      Cdt::Face_handle neighbour = face->neighbor(i);
      if (neighbour->info().nestingLevel != -1) continue;
      if (cdt.is_constrained(Cdt::Edge(face, i))) border.push_back(Cdt::Edge(face, i));
      else queue.push_back(neighbour);
    }
  }
}

std::size_t triangulateWithCgal(const Area& area) {
  Cdt cdt;
  auto addRing = [&](const Ring& ring) {
    std::vector<Kernel::Point_2> points;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) points.emplace_back(ring[i].x, ring[i].y);
    cdt.insert_constraint(points.begin(), points.end(), true);
  };
  addRing(area.outer);
  for (const Ring& hole : area.holes) addRing(hole);
  for (Cdt::Face_handle face : cdt.all_face_handles()) face->info().nestingLevel = -1;
  std::list<Cdt::Edge> border;
  markLevel(cdt, cdt.infinite_face(), 0, border);
  while (!border.empty()) {
    const Cdt::Edge edge = border.front();
    border.pop_front();
    Cdt::Face_handle inner = edge.first->neighbor(edge.second);
    if (inner->info().nestingLevel == -1) markLevel(cdt, inner, edge.first->info().nestingLevel + 1, border);
  }
  std::size_t count = 0;
  for (Cdt::Face_handle face : cdt.finite_face_handles()) count += face->info().inDomain();
  return count;
}

bool compareTriangulation(std::size_t largest) {
  bool ok = true;
  TinPolygon job;
  std::printf("%-10s %-10s %14s %14s %8s\n", "vertices", "triangles", "ours tri/s", "CGAL tri/s", "ratio");
  for (std::size_t n = 1000; n <= largest; n *= 10) {
    const Area area = starArea(n, static_cast<unsigned>(n));
    const int repeats = static_cast<int>(std::max<std::size_t>(1, 100000 / n));
    std::size_t ours = 0, theirs = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) ours = triangulateWithJob(&job, area);
    const double ourTime = secondsSince(start) / repeats;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) theirs = triangulateWithCgal(area);
    const double cgalTime = secondsSince(start) / repeats;
    const std::size_t expected = area.vertexCount() + 2 * area.holes.size() - 2;
    std::printf("%-10zu %-10zu %14.0f %14.0f %8.2f%s\n", area.vertexCount(), ours, ours / ourTime, theirs / cgalTime,
                ourTime / cgalTime, ours == theirs && ours == expected ? "" : "  COUNTS DIFFER");
    if (ours != theirs || ours != expected) {
      std::printf("  ours %zu, CGAL %zu, expected %zu\n", ours, theirs, expected);
      ok = false;
    }
  }
  return ok;
}

// --- Clipping -----------------------------------------------------------------------

std::vector<Ring> overlappingAreas(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> centre(0, 100000);
  std::uniform_int_distribution<int> corners(6, 40);
  std::vector<Ring> areas;
  for (int i = 0; i < count; ++i) {
    Ring ring = starRing(random, centre(random), centre(random), corners(random), 2000, 9000, true);
    ring.pop_back();
    areas.push_back(ring);
  }
  return areas;
}

ClipperLib::Path pathOf(const Ring& ring) {
  ClipperLib::Path path;
  for (const IntPoint& p : ring) path.emplace_back(p.x, p.y);
  return path;
}

bool runJob(ClipperLib::ClipType type, const ClipperLib::Paths& subject, const ClipperLib::Paths& clip,
            ClipperLib::Paths* solution) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clip, ClipperLib::ptClip, true);
  return clipper.Execute(type, *solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
}

// The jobs KwClipper::Execute runs, called directly.
std::size_t clipDirectly(const std::vector<Ring>& areas, const Ring& frameRing) {
  const ClipperLib::Paths frame{pathOf(frameRing)};
  std::vector<ClipperLib::Paths> polygons;
  std::vector<ClipperLib::Paths> outsides;
  for (const Ring& ring : areas) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(frame, ClipperLib::ptClip, true);
    clipper.AddPath(pathOf(ring), ClipperLib::ptSubject, true);
    ClipperLib::Paths outside, inside;
    clipper.Execute(ClipperLib::ctDifference, outside, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    clipper.Execute(ClipperLib::ctIntersection, inside, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    outsides.push_back(outside);
    polygons.push_back(inside);
  }
  std::size_t rings = 0;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    ClipperLib::Paths copy = polygons[i];
    for (std::size_t j = i + 1; j < polygons.size() && !copy.empty(); ++j) {
      if (polygons[j].empty()) continue;
      ClipperLib::Paths solution;
      runJob(ClipperLib::ctDifference, copy, polygons[j], &solution);
      copy.swap(solution);
    }
    rings += copy.size();
  }
  return rings;
}

void compareClipping(int count) {
  const std::vector<Ring> areas = overlappingAreas(count, 77);
  const Ring frame{{5000, 5000}, {95000, 5000}, {95000, 95000}, {5000, 95000}};
  auto start = std::chrono::steady_clock::now();
  KwClipper clipper;
  clipper.SetFrame(frame.data(), static_cast<std::uint32_t>(frame.size()));
  for (int i = 0; i < count; ++i) {
    clipper.BeginPolygon(i);
    for (const IntPoint& p : areas[i]) clipper.AddPoint(p);
  }
  const int polygons = clipper.Execute();
  const double ourTime = secondsSince(start);
  start = std::chrono::steady_clock::now();
  const std::size_t directRings = clipDirectly(areas, frame);
  const double directTime = secondsSince(start);
  start = std::chrono::steady_clock::now();
  ClipperLib::Paths all, united;
  for (const Ring& ring : areas) all.push_back(pathOf(ring));
  runJob(ClipperLib::ctUnion, all, {}, &united);
  const double unionTime = secondsSince(start);
  std::printf("\nclipping %d areas: KwClipper %.3f s (%d polygons), direct jobs %.3f s (%zu rings), ratio %.2f\n", count,
              ourTime, polygons, directTime, directRings, ourTime / directTime);
  std::printf("one polyclipping union of the same areas: %.4f s\n", unionTime);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const int areas = argc > 2 ? std::atoi(argv[2]) : 1000;
  const bool ok = compareTriangulation(largest);
  compareClipping(areas);
  return ok ? 0 : 1;
}
