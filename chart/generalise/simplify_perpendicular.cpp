/*
 * Thins a polyline by splitting it at the farthest point again and again, moving a split point
 * when that lets both neighbouring spans fit. Gen_SimplifyPerpDist copies the line into shared
 * work points, and run starts the recursion over them. Each split marks one point as kept and
 * looks for the next split point in the two spans it made; adjust may move that point before the
 * recursion goes on. Later distance tests therefore see the moved coordinates, and the order of
 * the steps affects the result.
 */
#include <cmath>
#include <cstdio>

#include "chart/generalise/detail/gen_buffers.h"
#include "chart/generalise/line_generalise.h"

namespace gd = chart::generalise::detail;

double Gen_PointSegmentDistance(GenPoint p, GenPoint a, GenPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  if (lengthSquared == 0.0) return std::hypot(p.x - a.x, p.y - a.y);
  // t is the foot of the perpendicular along the segment, 0 at a and 1 at b. For a = (0, 0) and b
  // = (10, 0), the point (3, 4) has t = 0.3 and distance 4, while (13, 4) has t = 1.3 and is
  // measured to b, giving 5.
  const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared;
  if (t < 0.0) return std::hypot(p.x - a.x, p.y - a.y);
  if (t > 1.0) return std::hypot(p.x - b.x, p.y - b.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(lengthSquared);
}

namespace {

// Bounds the recursion, which on an unfavourable line goes one level deeper for each kept point.
constexpr int kMaxDepth = 32000;
constexpr int kAdjustTrials = 10;
// The span count at which the classic table ran full; the notice is kept.
constexpr std::int32_t kClassicSpanLimit = 9999;

GenPoint at(const gd::WorkPoint& w) { return {w.x, w.y}; }

// One run of the perpendicular-distance simplification.
class PerpendicularSimplifier {
 public:
  PerpendicularSimplifier(gd::WorkPoint* points, std::int32_t count, double tolerance)
      : m_points(points), m_count(count), m_tolerance(tolerance) {}

  bool run();

 private:
  // The point strictly between start and end (indices wrap) farthest from the
  // chord, when farther than the tolerance; -1 when none. Ties keep the first.
  std::int32_t farthest(std::int32_t start, std::int32_t end) const;
  bool anyFartherThanTolerance(std::int32_t start, std::int32_t end) const { return farthest(start, end) >= 0; }
  void adjust(std::int32_t p, std::int32_t start, std::int32_t end);
  bool split(std::int32_t a, std::int32_t k, std::int32_t b, std::int32_t s);

  // Borrowed from the shared work buffers; adjust changes coordinates in place.
  gd::WorkPoint* m_points;
  std::int32_t m_count;
  double m_tolerance;
  gd::Span* m_spans = nullptr;
  // The highest span index in use; entry 0 is set up by run.
  std::int32_t m_spansUsed = 0;
  int m_depth = 0;
};

std::int32_t PerpendicularSimplifier::farthest(std::int32_t start, std::int32_t end) const {
  const GenPoint a = at(m_points[start]), b = at(m_points[end]);
  // Starting from the tolerance makes one comparison serve as both threshold and maximum; a point
  // exactly at the tolerance is not reported.
  double best = m_tolerance;
  std::int32_t found = -1;
  for (std::int32_t i = (start + 1) % m_count; i != end; i = (i + 1) % m_count) {
    const double d = Gen_PointSegmentDistance(at(m_points[i]), a, b);
    if (d > best) {
      best = d;
      found = i;
    }
  }
  return found;
}

// The perpendicular offset from the line a-b to p.
GenPoint offsetFromLine(GenPoint p, GenPoint a, GenPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  // t is not limited to 0 to 1 here, so the offset is taken from the endless line and stays
  // perpendicular to it.
  const double t = lengthSquared == 0.0 ? 0.0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared;
  return {p.x - (a.x + t * dx), p.y - (a.y + t * dy)};
}

int signOf(double v) { return (v > 0.0) - (v < 0.0); }

// Both offsets are perpendicular to the same line, so they point the same way exactly when the
// signs of their components agree.
bool sameSide(GenPoint p, GenPoint q, GenPoint a, GenPoint b) {
  const GenPoint op = offsetFromLine(p, a, b), oq = offsetFromLine(q, a, b);
  return signOf(op.x) == signOf(oq.x) && signOf(op.y) == signOf(oq.y);
}

GenPoint unit(GenPoint v) {
  const double length = std::hypot(v.x, v.y);
  return length == 0.0 ? GenPoint{0.0, 0.0} : GenPoint{v.x / length, v.y / length};
}

// Shifts a kept candidate P of the span (S, E) so that both spans it makes,
// S-P and P-E, hold their points within the tolerance, when a shift along
// the direction the two farthest points pull can achieve that.
void PerpendicularSimplifier::adjust(std::int32_t p, std::int32_t start, std::int32_t end) {
  const std::int32_t q1 = farthest(start, p), q2 = farthest(p, end);
  // When either span already fits, the point stays where it is.
  if (q1 < 0 || q2 < 0) return;
  const GenPoint s = at(m_points[start]), e = at(m_points[end]), original = at(m_points[p]);
  if ((original.x == s.x && original.y == s.y) || (original.x == e.x && original.y == e.y)) return;
  double d1 = Gen_PointSegmentDistance(at(m_points[q1]), s, original);
  double d2 = Gen_PointSegmentDistance(at(m_points[q2]), original, e);
  // A distance turns negative when its point lies on the inner side of the bend, so that it pulls
  // P inwards instead of outwards.
  if (sameSide(e, at(m_points[q1]), s, original)) d1 = -d1;
  if (sameSide(s, at(m_points[q2]), original, e)) d2 = -d2;
  if (d1 == 0.0 && d2 == 0.0) return;
  const GenPoint fromE = unit({original.x - e.x, original.y - e.y});
  const GenPoint fromS = unit({original.x - s.x, original.y - s.y});
  // For S = (0, 0), P = (10, 10) and E = (20, 0), equal positive distances give the direction (0,
  // 1), away from the chord S-E; equal negative ones give (0, -1).
  const GenPoint v = unit({d1 * fromE.x + d2 * fromS.x, d1 * fromE.y + d2 * fromS.y});
  if (v.x == 0.0 && v.y == 0.0) return;
  auto tryStep = [&](double step) {
    // Each step is measured from the original position, so trials do not add up.
    m_points[p].x = original.x + step * v.x;
    m_points[p].y = original.y + step * v.y;
    return !anyFartherThanTolerance(start, p) && !anyFartherThanTolerance(p, end);
  };
  if (tryStep(m_tolerance)) return;
  double step = m_tolerance;
  bool succeeded = false;
  for (int trial = 0; trial < kAdjustTrials; ++trial) {
    // With a tolerance of 8, a failed full step is followed by 4; if that fits, 6 is tried next,
    // otherwise 2.
    step = succeeded ? step * 1.5 : step * 0.5;
    succeeded = tryStep(step);
  }
  if (!succeeded) {
    m_points[p].x = original.x;
    m_points[p].y = original.y;
  }
}

bool PerpendicularSimplifier::split(std::int32_t a, std::int32_t k, std::int32_t b, std::int32_t s) {
  // Reaching the limit is not a failure: this branch ends without marking k, and the run goes on.
  if (m_depth > kMaxDepth) return true;
  if (m_spansUsed == kClassicSpanLimit) std::printf("Line buffer is too small. Current size is %d\n", m_spansUsed + 1);
  const std::int32_t n = ++m_spansUsed;
  // The table pointer is fetched again for each new span, so entries are reached by index and no
  // reference to one may be held across a recursive call.
  m_spans = gd::spanTable(n);
  if (!m_spans) return false;
  m_points[k].kept = true;
  m_spans[n] = {k, b};
  m_spans[s] = {a, k};
  ++m_depth;
  bool ok = true;
  const std::int32_t d = farthest(m_spans[s].start, m_spans[s].end);
  if (d >= 0) {
    adjust(d, m_spans[s].start, m_spans[s].end);
    ok = split(a, d, k, s);
  }
  // The recursion above rewrites entry s and adds entries beyond n, so entry n still holds the
  // span from k to b.
  const std::int32_t e = ok ? farthest(m_spans[n].start, m_spans[n].end) : -1;
  if (e >= 0) {
    adjust(e, m_spans[n].start, m_spans[n].end);
    ok = split(k, e, b, n);
  }
  --m_depth;
  return ok;
}

bool PerpendicularSimplifier::run() {
  for (std::int32_t i = 0; i < m_count; ++i) m_points[i].kept = false;
  m_points[0].kept = true;
  m_spans = gd::spanTable(0);
  if (!m_spans) return false;
  m_spans[0] = {0, 0};
  // The line is treated as a loop split at its last point. The closing span from the last point to
  // the first has nothing between its ends, because the index wraps straight to 0.
  return split(0, m_count - 1, 0, 0);
}

}  // namespace

const GenPoint* Gen_SimplifyPerpDist(const GenPoint* points, std::int32_t count, std::int32_t* resultCount,
                                     double tolerance) {
  if (resultCount) *resultCount = 0;
  if (!points || count <= 0) return gd::outputBuffer(0);
  gd::WorkPoint* work = gd::workPoints(count);
  if (!work) return nullptr;
  for (std::int32_t i = 0; i < count; ++i) work[i] = {points[i].x, points[i].y, false};
  if (count > 1) {
    PerpendicularSimplifier simplifier(work, count, tolerance);
    if (!simplifier.run()) return nullptr;
  } else {
    work[0].kept = true;
  }
  GenPoint* out = gd::outputBuffer(count);
  if (!out) return nullptr;
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    // Split points carry their shifted coordinates. The first and last points never lie inside a
    // span, so they come out unmoved.
    if (work[i].kept) out[n++] = at(work[i]);
  }
  if (resultCount) *resultCount = n;
  return out;
}
