/*
 * Provides the path arithmetic behind line-like drawing: stepping through the segments of a chart
 * line, and offsetting, intersecting, dash-rotating, trimming and placing runs. An EdgeWalker
 * needs a successful Init, then Start to get past leading passed-over edges, then Next or
 * NextNonEmpty until kWalkEnd. It keeps pointers into the topology, which must stay alive and
 * unchanged during the walk. The free functions hold no state and write to arrays of the caller,
 * who has to supply the room they need.
 */
#include "output/geometry/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace output {

namespace {

// Set on a reference whose edge is walked from its last vertex to its first.
constexpr std::uint32_t kReversedReference = 0x10;
// Node numbers are compared by their low 24 bits; higher bits don't make two nodes different.
constexpr std::int32_t kNodeIndexMask = 0xFFFFFF;

// At least two vertices are needed for a segment, and select and next() rely on this without
// checking again.
bool usableEdge(const ChTopology* topology, std::int32_t index) {
  const auto edge = chart::model::Elements(topology).edges().liveRow(index);
  return edge && edge->vertexCount() >= 2 && !edge->vertices().empty();
}

double segmentLength(PointD a, PointD b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The normal at +90 degrees: travelling from (0, 0) to (1, 0) with distance 2 gives (0, 2).
PointD offsetOf(PointD a, PointD b, double distance) {
  const double angle = std::atan2(b.y - a.y, b.x - a.x);
  return {-std::sin(angle) * distance, std::cos(angle) * distance};
}

PointD plus(PointD p, PointD offset) { return {p.x + offset.x, p.y + offset.y}; }

}  // namespace

bool EdgeWalker::Init(const ChTopology* topology, std::int32_t index, std::uint32_t flags) {
  *this = EdgeWalker();
  if (!chart::model::Elements(topology).present()) return false;
  m_topology = topology;
  if (flags & kWalkSingleEdge) {
    if (!usableEdge(topology, index)) return false;
    m_singleRef = chMakeRef(index, 0);
    // m_refs points into this object here, so the walker must stay in place while it is in use.
    m_refs = &m_singleRef;
    m_refCount = 1;
  } else {
    const auto line = chart::model::Elements(topology).lines().liveRow(index);
    if (!line || line->refs().empty()) return false;
    m_refs = line->refs().data();
    m_refCount = line->refCount();
    // Passed-over edges are checked as well, since Start and Next read their lengths without a
    // test of their own.
    for (std::int32_t i = 0; i < m_refCount; ++i) {
      if (!usableEdge(topology, chRefIndex(m_refs[i]))) return false;
    }
  }
  select(0);
  return true;
}

// Positions on the edge's first segment in walking direction. The skipped length is left alone,
// because it belongs to the whole walk.
void EdgeWalker::select(std::int32_t reference) {
  m_reference = reference;
  const ChElementRef ref = m_refs[reference];
  m_edge = chart::model::Elements(m_topology).edges()[chRefIndex(ref)];
  m_vertices = m_edge.vertices().data();
  m_segments = m_edge.vertexCount() - 1;
  m_segment = 0;
  const bool reversed = (ref & kReversedReference) != 0;
  m_step = reversed ? -1 : 1;
  m_position = reversed ? m_edge.vertexCount() - 1 : 0;
}

std::int32_t EdgeWalker::beginNode() const {
  return (m_refs[m_reference] & kReversedReference) ? m_edge.endNode() : m_edge.beginNode();
}

std::int32_t EdgeWalker::endNode() const {
  return (m_refs[m_reference] & kReversedReference) ? m_edge.beginNode() : m_edge.endNode();
}

// Returns either kWalkSameEdge or kWalkEnd, even when empty segments lead it on to a later edge.
// It adds to m_skipped without resetting it; Init does that.
int EdgeWalker::Start() {
  for (std::int32_t r = 0; r < m_refCount; ++r) {
    if (m_refs[r] & kPassedOverEdge) {
      m_skipped += EdgeLength(chart::model::Elements(m_topology).edges()[chRefIndex(m_refs[r])]);
      continue;
    }
    select(r);
    if (!segmentEmpty()) return kWalkSameEdge;
    return NextNonEmpty() == kWalkEnd ? kWalkEnd : kWalkSameEdge;
  }
  select(0);
  return kWalkEnd;
}

int EdgeWalker::Next() {
  if (m_segment + 1 < m_segments) {
    ++m_segment;
    m_position += m_step;
    return kWalkSameEdge;
  }
  // Must be read before select replaces the current edge.
  const std::int32_t remembered = endNode();
  bool passed = false;
  for (std::int32_t r = m_reference + 1; r < m_refCount; ++r) {
    if (m_refs[r] & kPassedOverEdge) {
      m_skipped += EdgeLength(chart::model::Elements(m_topology).edges()[chRefIndex(m_refs[r])]);
      passed = true;
      continue;
    }
    select(r);
    // Passed-over edges take precedence over the node comparison, so the caller learns that the
    // skipped length has changed.
    if (passed) return kWalkAfterPassed;
    return (beginNode() & kNodeIndexMask) != (remembered & kNodeIndexMask) ? kWalkNewEdge : kWalkSameEdge;
  }
  select(0);
  return kWalkEnd;
}

// Stops at a new edge even if its first segment is empty; skipping on would lose the report that
// the line is interrupted there.
int EdgeWalker::NextNonEmpty() {
  int result;
  do {
    result = Next();
  } while (result == kWalkSameEdge && segmentEmpty());
  return result;
}

double EdgeLength(chart::model::EdgeRow edge) {
  const std::span<const _xy_> vertices = edge.vertices();
  double length = 0;
  // Written as i + 1 < size because size - 1 would wrap around for an empty edge.
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    length += std::hypot(static_cast<double>(vertices[i + 1].x) - vertices[i].x,
                         static_cast<double>(vertices[i + 1].y) - vertices[i].y);
  }
  return length;
}

// Output goes to a separate array: a turn can write two points, which would overtake input not yet
// read. The two end points and at most two per turn come to 2 × count - 2.
int OffsetPolyline(int count, const PointD* points, double distance, PointD* out) {
  int first = 0;
  while (first + 1 < count && points[first] == points[first + 1]) ++first;
  if (first + 1 >= count) return 0;
  int written = 0;
  PointD offset = offsetOf(points[first], points[first + 1], distance);
  out[written++] = plus(points[first], offset);
  PointD previousStart = plus(points[first], offset);
  PointD previousEnd = plus(points[first + 1], offset);
  double previousAngle = std::atan2(points[first + 1].y - points[first].y, points[first + 1].x - points[first].x);
  constexpr double pi = std::numbers::pi;
  for (int i = first + 1; i + 1 < count; ++i) {
    if (points[i] == points[i + 1]) continue;
    const double angle = std::atan2(points[i + 1].y - points[i].y, points[i + 1].x - points[i].x);
    offset = offsetOf(points[i], points[i + 1], distance);
    const PointD start = plus(points[i], offset);
    const PointD end = plus(points[i + 1], offset);
    // Brought into 0 to 2π so that left and right turns fall into separate ranges.
    double turn = std::fmod(angle - previousAngle, 2 * pi);
    if (turn < 0) turn += 2 * pi;
    // Turns between 90 and 180 degrees away from the offset side are bevelled, as a miter would
    // run far out. With a positive distance, headings 0 then -135 degrees give 225 and a bevel; 0
    // then -45 give 315 and a miter.
    const bool bevel = distance >= 0 ? (turn > pi && turn < 1.5 * pi) : (turn > pi / 2 && turn < pi);
    PointD crossing;
    if (bevel || !LineIntersection(previousStart, previousEnd, start, end, &crossing)) {
      out[written++] = previousEnd;
      out[written++] = start;
    } else {
      // A crossing before the previous offset segment's start would make the line run backwards,
      // so that start is used instead.
      out[written++] = PositionOnSegment(previousStart, crossing, previousEnd) < 0 ? previousStart : crossing;
      if (PositionOnSegment(start, crossing, end) > 0) out[written++] = end;
    }
    previousStart = start;
    previousEnd = end;
    previousAngle = angle;
  }
  // Uses the offset of the last segment that has a length, so repeated points at the end do no
  // harm.
  out[written++] = plus(points[count - 1], offset);
  return written;
}

int LineIntersection(PointD a1, PointD a2, PointD b1, PointD b2, PointD* out) {
  struct Line {
    double a, b, c;
  };
  // Lines take the form a·x + b·y + c = 0. Through (0, 0) and (2, 2) this gives {0.5, -0.5, 0};
  // crossed with x = 4, which is {1, 0, -4}, d is 0.5 and the result (4, 4).
  auto lineOf = [](PointD p1, PointD p2) {
    if (p1.x == p2.x) return Line{1, 0, -p1.x};
    if (p1.y == p2.y) return Line{0, 1, -p1.y};
    return Line{1 / (p2.x - p1.x), 1 / (p1.y - p2.y), -p1.y / (p1.y - p2.y) - p1.x / (p2.x - p1.x)};
  };
  const Line l1 = lineOf(a1, a2);
  const Line l2 = lineOf(b1, b2);
  const double d = l1.a * l2.b - l2.a * l1.b;
  // `out` stays unwritten here, so callers have to test the result first.
  if (std::abs(d) < 1e-15) return 0;
  out->x = (l2.c * l1.b - l2.b * l1.c) / d;
  out->y = (l2.a * l1.c - l1.a * l2.c) / d;
  return 1;
}

int PositionOnSegment(PointD start, PointD point, PointD end) {
  const bool vertical = start.x == end.x;
  const double s = vertical ? start.y : start.x;
  const double e = vertical ? end.y : end.x;
  const double p = vertical ? point.y : point.x;
  if (s == e) return 0;
  // Before and beyond follow the direction of travel: from 10 to 0, a point at 12 lies before the
  // start.
  if (s < e) return p < s ? -1 : p > e ? 1 : 0;
  return p > s ? -1 : p < e ? 1 : 0;
}

double RephaseDash(double phase, int* count, double* values) {
  if (!count || !values || *count <= 0 || *count > kMaxDashValues) return 0;
  double sum = 0;
  for (int i = 0; i < *count; ++i) sum += values[i];
  if (!(sum > 0)) return 0;
  // The remainder takes the sign of -phase and is then lifted into 0 to sum. For {10, 5}, phase 3
  // gives 12, which ends in the gap with 3 left: the list stays as it is and 3 is returned.
  double a = std::fmod(-phase, sum);
  if (a == 0) return 0;
  if (a < 0) a += sum;
  // An even count keeps dashes at even indices after a rotation.
  if (*count % 2) values[(*count)++] = 0;
  const int n = *count;
  int i = 0;
  for (; i < n; ++i) {
    a -= values[i];
    if (a < 0) break;
  }
  // Rounding in the subtractions can leave the remainder unspent; the list then keeps its order.
  if (i == n) return 0;
  if (i % 2) {
    std::rotate(values, values + (i + 1) % n, values + n);
    return -a;
  }
  // A phase inside a dash splits it: {10, 5} at phase -3 becomes {7, 5, 3, 0}. The closing gap of
  // 0 lets the 3 run on into the 7 when the pattern repeats.
  const double rest = -a;
  const double used = values[i] - rest;
  double rotated[kMaxDashValues + 2];
  int k = 0;
  rotated[k++] = rest;
  for (int j = i + 1; j < n; ++j) rotated[k++] = values[j];
  for (int j = 0; j < i; ++j) rotated[k++] = values[j];
  rotated[k++] = used;
  rotated[k++] = 0;
  std::copy(rotated, rotated + k, values);
  *count = k;
  return 0;
}

int TrimPolylineStart(int count, PointD* points, double length) {
  int first = 0;
  while (first + 1 < count) {
    const double segment = segmentLength(points[first], points[first + 1]);
    // A segment of exactly the remaining length is removed whole. If length covers the entire
    // line, its last point is left.
    if (length < segment) break;
    length -= segment;
    ++first;
  }
  const int remaining = count - first;
  // A forward copy is correct for this overlap, because the target starts no later than the
  // source.
  std::copy(points + first, points + count, points);
  if (remaining >= 2) {
    const double segment = segmentLength(points[0], points[1]);
    if (segment > 0) {
      points[0].x += (points[1].x - points[0].x) * length / segment;
      points[0].y += (points[1].y - points[0].y) * length / segment;
    }
  }
  return remaining;
}

int TrimPolylineEnd(int count, PointD* points, double length) {
  while (count >= 2 && length > 0) {
    const PointD& a = points[count - 2];
    PointD& b = points[count - 1];
    const double segment = std::hypot(b.x - a.x, b.y - a.y);
    if (length >= segment) {
      length -= segment;
      --count;
      continue;
    }
    // Here 0 < length < segment, so the division is sound. Taking 4 from a segment of 10 keeps 0.6
    // of it.
    const double keep = (segment - length) / segment;
    b = PointD{a.x + (b.x - a.x) * keep, a.y + (b.y - a.y) * keep};
    break;
  }
  return count;
}

void AlignStretch(int mode, double free, double* start, double* end) {
  // With a run from 0 to 100 and free 20, mode 2 gives 10 to 90; modes other than 1 to 3 change
  // nothing.
  if (!(free > 0)) return;
  if (mode == 1) *end -= free;
  if (mode == 2) {
    *start += free / 2;
    *end -= free / 2;
  }
  if (mode == 3) *start += free;
}

}  // namespace output
