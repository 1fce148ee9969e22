// Densifying a segment for its image in another plane.

#include "support/geodesy/curve_densify.h"

#include <cmath>

namespace {

constexpr int kPointsPerDoubling = 1000;
constexpr double kMaxStep = 1e30;
constexpr double kMinGrowth = 0.5;
constexpr double kMinEmitted = 0.1;
// Candidates tried in a row without emitting one: a projection that jumps
// (across a cut) would otherwise make the step halve and grow for ever.
constexpr int kMaxIdleCandidates = 10000;

double l1(const GeodXY& a, const GeodXY& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); }

class Walk {
 public:
  Walk(GeodDensifyProject project, void* data, GeodXY** points, int* count, int capacity, GeodDensifyGrow grow)
      : m_project(project), m_data(data), m_points(points), m_count(count), m_capacity(capacity), m_grow(grow) {}

  enum class Outcome { Done, Failed };

  Outcome run(const GeodXY& a, const GeodXY& b, const GeodXY& imageA, const GeodXY& imageB, double step);

 private:
  bool emit(const GeodXY& image) {
    const int index = *m_count;
    if (m_grow) {
      GeodXY* grown = m_grow(*m_points, index, index + 1);
      if (!grown) return false;
      *m_points = grown;
    } else if (index >= m_capacity || !*m_points) {
      return false;
    }
    (*m_points)[index] = image;
    *m_count = index + 1;
    return true;
  }

  GeodDensifyProject m_project;
  void* m_data;
  GeodXY** m_points;
  int* m_count;
  int m_capacity;
  GeodDensifyGrow m_grow;
};

// Whether the step reaches or passes b from the current point (the step is
// always parallel to the remainder).
bool reachesEnd(const GeodXY& step, const GeodXY& remainder) {
  const double rr = remainder.x * remainder.x + remainder.y * remainder.y;
  if (rr == 0.0) return true;
  return (step.x * remainder.x + step.y * remainder.y) / rr >= 1.0 - 1e-9;
}

Walk::Outcome Walk::run(const GeodXY& a, const GeodXY& b, const GeodXY& imageA, const GeodXY& imageB, double c) {
  GeodXY current = a, currentImage = imageA;
  int sinceDoubling = 0;
  while (l1(currentImage, imageB) > c) {
    const double n = std::floor(l1(currentImage, imageB) / c + 0.9);
    GeodXY step{(b.x - current.x) / n, (b.y - current.y) / n};
    bool justHalved = false;
    bool emitted = false;
    int idle = 0;
    for (;;) {
      const GeodXY remainder{b.x - current.x, b.y - current.y};
      if (reachesEnd(step, remainder)) break;
      const GeodXY candidate{current.x + step.x, current.y + step.y};
      GeodXY image;
      if (m_project(candidate, &image, m_data) != 0) return Outcome::Failed;
      if (sinceDoubling > kPointsPerDoubling) {
        c *= 2;
        sinceDoubling = 0;
        if (c > kMaxStep) return Outcome::Done;
      }
      if (++idle > kMaxIdleCandidates) return Outcome::Done;
      const double o = l1(currentImage, image);
      if (o < c / 2 && !justHalved) {
        GeodXY growth;
        growth.x = 2 * std::fabs(step.x) > std::fabs(remainder.x) ? (remainder.x - step.x) / 2 : step.x;
        growth.y = 2 * std::fabs(step.y) > std::fabs(remainder.y) ? (remainder.y - step.y) / 2 : step.y;
        if (std::fabs(growth.x) < kMinGrowth && std::fabs(growth.y) < kMinGrowth) break;
        step = {step.x + growth.x, step.y + growth.y};
      } else if (o > 2 * c) {
        step = {step.x / 2, step.y / 2};
        justHalved = true;
        continue;
      } else if (o > kMinEmitted) {
        if (!emit(image)) return Outcome::Failed;
        ++sinceDoubling;
        current = candidate;
        currentImage = image;
        emitted = true;
        idle = 0;
      }
      justHalved = false;
    }
    // A piece that could place nothing cannot get nearer either.
    if (!emitted) break;
  }
  return Outcome::Done;
}

}  // namespace

int Geod_DensifySegment(const GeodXY& a, const GeodXY& b, const GeodXY* imageA, const GeodXY* imageB,
                        GeodDensifyProject project, void* data, double step, GeodXY** points, int* count,
                        int capacity, GeodDensifyGrow grow) {
  if (!(step >= 1.0)) return 1;
  if (!project || !points || !count) return 0;
  GeodXY ia, ib;
  if (imageA) {
    ia = *imageA;
  } else if (project(a, &ia, data) != 0) {
    return 0;
  }
  if (imageB) {
    ib = *imageB;
  } else if (project(b, &ib, data) != 0) {
    return 0;
  }
  Walk walk(project, data, points, count, capacity, grow);
  return walk.run(a, b, ia, ib, step) == Walk::Outcome::Failed ? 0 : 1;
}
