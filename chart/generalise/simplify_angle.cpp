#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "chart/generalise/detail/gen_buffers.h"
#include "chart/generalise/line_generalise.h"

namespace gd = chart::generalise::detail;

namespace {

// The largest deviation of the points strictly between i and j from the
// chord i-j (from point i when the chord has no length), and the first point
// that has it.
struct Deviation {
  double value = 0.0;
  std::int32_t point = -1;
};

Deviation largestDeviation(const GenPoint* p, std::int32_t i, std::int32_t j) {
  Deviation found;
  const double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y;
  const double length = std::hypot(dx, dy);
  for (std::int32_t m = i + 1; m < j; ++m) {
    double d = 0.0;
    if (length == 0.0) {
      d = std::hypot(p[m].x - p[i].x, p[m].y - p[i].y);
    } else if (std::fabs(dy) < std::fabs(dx)) {
      // The vertical offset from the chord line, scaled to the perpendicular.
      const double lineY = p[i].y + dy * (p[m].x - p[i].x) / dx;
      d = std::fabs(p[m].y - lineY) * std::fabs(dx) / length;
    } else {
      const double lineX = p[i].x + dx * (p[m].y - p[i].y) / dy;
      d = std::fabs(p[m].x - lineX) * std::fabs(dy) / length;
    }
    if (d > found.value || found.point < 0) found = {d, m};
  }
  return found;
}

// Douglas-Peucker without recursion: spans are accepted when every point
// between lies strictly closer than the tolerance; the pending span ends wait
// on a stack.
std::vector<std::int32_t> keptIndices(const GenPoint* p, std::int32_t count, double tolerance) {
  std::vector<std::int32_t> kept{0};
  std::vector<std::int32_t> pending{count - 1};
  std::int32_t i = 0;
  while (!pending.empty()) {
    const std::int32_t j = pending.back();
    const Deviation deviation = largestDeviation(p, i, j);
    if (deviation.point < 0 || deviation.value < tolerance) {
      kept.push_back(j);
      pending.pop_back();
      i = j;
    } else {
      pending.push_back(deviation.point);
    }
  }
  return kept;
}

// The larger base angle of the triangle of the kept points i, j and the
// dropped point m; -1 for a degenerate triangle.
double largerBaseAngle(GenPoint pi, GenPoint pj, GenPoint pm) {
  const double c = std::hypot(pm.x - pi.x, pm.y - pi.y);
  const double e = std::hypot(pm.x - pj.x, pm.y - pj.y);
  const double h = std::hypot(pj.x - pi.x, pj.y - pi.y);
  if (c == 0.0 || e == 0.0 || h == 0.0) return -1.0;
  const double atI = std::acos(std::clamp((h * h + c * c - e * e) / (2 * h * c), -1.0, 1.0));
  const double atJ = std::acos(std::clamp((e * e + h * h - c * c) / (2 * e * h), -1.0, 1.0));
  return std::max(atI, atJ);
}

// Dropped points standing at a sharp angle to their kept neighbours come back.
std::vector<std::int32_t> withSharpAngles(const GenPoint* p, const std::vector<std::int32_t>& kept, double angle) {
  std::vector<std::int32_t> result{kept.front()};
  for (std::size_t k = 1; k < kept.size(); ++k) {
    std::int32_t i = kept[k - 1];
    const std::int32_t j = kept[k];
    for (std::int32_t m = kept[k - 1] + 1; m < j; ++m) {
      if (largerBaseAngle(p[i], p[j], p[m]) < angle) continue;
      result.push_back(m);
      i = m;
    }
    result.push_back(j);
  }
  return result;
}

}  // namespace

const GenPoint* Gen_SimplifyAngle(const GenPoint* points, std::int32_t count, std::int32_t* resultCount,
                                  double tolerance, double angle) {
  if (resultCount) *resultCount = 0;
  GenPoint* out = gd::outputBuffer(count > 0 ? count : 0);
  if (!out) return nullptr;
  if (!points || count <= 0) return out;
  std::int32_t n = 0;
  if (tolerance <= 0.0 || count <= 2) {
    std::copy(points, points + count, out);
    n = count;
  } else {
    try {
      for (const std::int32_t index : withSharpAngles(points, keptIndices(points, count, tolerance), angle))
        out[n++] = points[index];
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  if (resultCount) *resultCount = n;
  return out;
}
