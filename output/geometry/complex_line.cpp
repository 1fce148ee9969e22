/*
 * Turns a polyline into polygons for its dashes in three stages. Draw clips the line to the grown
 * clip rectangle, DrawDashes walks each resulting piece along the dash pattern, and DrawDash
 * passes a finished dash to the subclass, either as a thin line or as one closed band per segment.
 * The phase stored with a clip piece ties the stages together: it lets a piece that starts in
 * mid-pattern go on as if nothing before it had been cut off. Begin and End enclose one piece, not
 * the whole line, so a line cut into three pieces runs through them three times.
 */
#include "output/geometry/complex_line.h"

#include <cmath>

namespace output {

namespace {

// Separate bits, so that ANDing the codes of two points shows whether both lie beyond the same
// side.
constexpr int kOutLeft = 1, kOutBelow = 2, kOutRight = 4, kOutAbove = 8;

int outcodeOf(PointD p, PointD lo, PointD hi) {
  int code = 0;
  // The comparisons are strict, so a point exactly on an edge counts as inside. ClipSegment needs
  // this: a point moved to clipMin.x loses its left bit and the loop can end.
  if (p.x < lo.x) code |= kOutLeft;
  if (p.y < lo.y) code |= kOutBelow;
  if (p.x > hi.x) code |= kOutRight;
  if (p.y > hi.y) code |= kOutAbove;
  return code;
}

bool insideBox(PointD p, PointD lo, PointD hi) { return outcodeOf(p, lo, hi) == 0; }

double distanceOf(PointD a, PointD b) { return std::hypot(b.x - a.x, b.y - a.y); }
PointD along(PointD a, PointD b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
PointD add(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
PointD sub(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
PointD times(PointD a, double f) { return {a.x * f, a.y * f}; }

// Coincident points give the zero vector instead of a division by zero; drawSegmentBand tests a
// hint for exactly that.
PointD unitOf(PointD from, PointD to) {
  const double length = distanceOf(from, to);
  return length > 0 ? PointD{(to.x - from.x) / length, (to.y - from.y) / length} : PointD{};
}

// The direction's normal turned by +90 degrees, scaled to half the width.
PointD halfNormal(PointD unit, double width) { return {-unit.y * width / 2, unit.x * width / 2}; }

// One unit into the band along the direction's dominant axis.
PointD nudged(PointD p, PointD direction) {
  // A tie between the axes goes to x, so direction (1, 1) moves the point by +1 in x.
  if (std::abs(direction.x) >= std::abs(direction.y)) return {p.x + (direction.x >= 0 ? 1 : -1), p.y};
  return {p.x, p.y + (direction.y >= 0 ? 1 : -1)};
}

RectD circleBox(PointD centre, double width) {
  return {centre.x - width / 2, centre.y - width / 2, centre.x + width / 2, centre.y + width / 2};
}

}  // namespace

// Moves an outside end onto a side it violates until both codes are 0 or share a bit. The outputs
// keep the order of start and end, and stay unwritten when the result is 0.
int ClipSegment(PointD* outStart, PointD* outEnd, PointD start, PointD end, PointD clipMin, PointD clipMax) {
  PointD p = start, q = end;
  int cp = outcodeOf(p, clipMin, clipMax);
  int cq = outcodeOf(q, clipMin, clipMax);
  if (cp == 0 && cq == 0) {
    *outStart = start;
    *outEnd = end;
    return kClipVisible | kClipStartKept | kClipEndKept | kClipBothInside;
  }
  bool swapped = false;
  bool pMoved = false, qMoved = false;  // of the points in their current roles
  for (;;) {
    if ((cp | cq) == 0) break;
    // Both ends lie beyond the same side, so no part of the segment can be visible.
    if (cp & cq) return 0;
    // The step below moves p alone, so the outside point has to be in that role; its moved flag
    // travels with it.
    if (cp == 0) {
      std::swap(p, q);
      std::swap(cp, cq);
      std::swap(pMoved, qMoved);
      swapped = !swapped;
    }
    // Move p, which lies outside, onto the side its code names first.
    if (cp & kOutLeft) {
      // The divisor can't be 0: q is not beyond the left side too, or the shared-bit test would
      // have returned. From p (-10, 0) to q (10, 20) with clipMin.x = 0, p becomes (0, 10). The
      // other sides work alike.
      p = {clipMin.x, p.y + (q.y - p.y) * (clipMin.x - p.x) / (q.x - p.x)};
    } else if (cp & kOutBelow) {
      p = {p.x + (q.x - p.x) * (clipMin.y - p.y) / (q.y - p.y), clipMin.y};
    } else if (cp & kOutRight) {
      p = {clipMax.x, p.y + (q.y - p.y) * (clipMax.x - p.x) / (q.x - p.x)};
    } else {
      p = {p.x + (q.x - p.x) * (clipMax.y - p.y) / (q.y - p.y), clipMax.y};
    }
    pMoved = true;
    cp = outcodeOf(p, clipMin, clipMax);
  }
  // Restores the caller's direction, without which entry and exit would change places in
  // ClipPolyline.
  if (swapped) {
    std::swap(p, q);
    std::swap(pMoved, qMoved);
  }
  *outStart = p;
  *outEnd = q;
  return kClipVisible | (pMoved ? 0 : kClipStartKept) | (qMoved ? 0 : kClipEndKept);
}

// `open` tells whether the last piece is still growing: it was entered and the line has not left
// the rectangle since.
int ClipPolyline(std::vector<ClipPiece>& pieces, const PointD* points, int count, double period, PointD clipMin,
                 PointD clipMax) {
  pieces.clear();
  if (count < 1 || !points) return 3;
  bool open = insideBox(points[0], clipMin, clipMax);
  // A line that starts inside has phase 0. With count 1 this stays a piece of one point.
  if (open) pieces.push_back({{points[0]}, 0});
  double travelled = 0;
  for (int i = 1; i < count; ++i) {
    const PointD previous = points[i - 1];
    const PointD point = points[i];
    const bool inside = insideBox(point, clipMin, clipMax);
    PointD entry, exit;
    if (open) {
      if (inside) {
        pieces.back().points.push_back(point);
      } else {
        // The previous point is inside, so it is the far end that moves and `exit` is where the
        // line leaves.
        ClipSegment(&entry, &exit, previous, point, clipMin, clipMax);
        pieces.back().points.push_back(exit);
        open = false;
      }
    } else {
      const int flags = ClipSegment(&entry, &exit, previous, point, clipMin, clipMax);
      if (inside || (flags & kClipVisible)) {
        // The phase counts the clipped-off length as well: with period 10, 23 travelled and an
        // entry 4 further on, it is 27 mod 10 = 7.
        const double reach = travelled + distanceOf(previous, entry);
        pieces.push_back({{entry, exit}, period > 0 ? std::fmod(reach, period) : 0.0});
        // A segment that crosses the rectangle with both ends outside makes a complete two-point
        // piece, which must not be continued.
        open = inside;
      }
    }
    // Adds the unclipped length, also for invisible segments; otherwise later dashes would shift
    // with the clip rectangle.
    travelled += distanceOf(previous, point);
  }
  return pieces.empty() ? 3 : 2;
}

ComplexLineOut::ComplexLineOut(std::uint32_t colour, double width, int pointCount, const PointD* points, int dashCount,
                               const double* dashes, std::uint32_t flags)
    : m_width(width), m_flags(flags), m_colour(colour) {
  // Points and dashes are copied, so the caller's arrays need not outlive the constructor. A null
  // pointer or a count below 1 leaves the list empty.
  if (points && pointCount > 0) m_points.assign(points, points + pointCount);
  if (dashes && dashCount > 0) m_dashes.assign(dashes, dashes + dashCount);
}

int ComplexLineOut::Draw(platform::gdi::HDC dc, const RectD& clip) {
  double period = 0;
  // Has to be the same sum DrawDashes forms, since the piece phases are taken modulo this value.
  for (double value : m_dashes) period += value;
  // A band reaches half its width beyond its centre line, so a line just outside the clip can
  // still show. Width 5 grows each side by 3.
  const double grow = std::ceil(m_width / 2);
  const PointD lo{std::round(clip.left - grow), std::round(clip.top - grow)};
  const PointD hi{std::round(clip.right + grow), std::round(clip.bottom + grow)};
  std::vector<ClipPiece> pieces;
  ClipPolyline(pieces, m_points.data(), static_cast<int>(m_points.size()), period, lo, hi);
  for (const ClipPiece& piece : pieces) {
    DrawDashes(dc, static_cast<int>(piece.points.size()), piece.points.data(), static_cast<int>(m_dashes.size()),
               m_dashes.data(), piece.phase);
  }
  return 0;
}

// Even pattern elements are dashes, odd ones gaps. `left` holds what remains of the current
// element and carries over at a vertex, so one dash can bend around corners.
void ComplexLineOut::DrawDashes(platform::gdi::HDC dc, int count, const PointD* points, int dashCount,
                                const double* dashes, double phase) {
  if (count < 1 || !points) return;
  double period = 0;
  for (int i = 0; i < dashCount; ++i) period += dashes[i];
  // Without a usable pattern the line is one dash.
  static const double kSolid[] = {kSolidDash};
  // The replacement also keeps the walk below finite: with a zero period it would pass from
  // element to element without advancing.
  if (dashCount <= 0 || !(period > 0)) {
    dashes = kSolid;
    dashCount = 1;
  }
  // The element at the phase and what is left of it.
  int element = 0;
  double left = dashes[0];
  // With dashes {10, 5} and phase 12 the running sums are 10 and 15, so the piece starts in the
  // gap with 3 left. At phase 10 exactly, the strict comparison selects the whole gap.
  if (phase != 0) {
    double running = 0;
    const double target = std::abs(phase);
    for (int i = 0; i < dashCount; ++i) {
      running += dashes[i];
      if (running > target) {
        element = i;
        left = running - target;
        break;
      }
    }
  }
  const bool capped = (m_flags & (kComplexRoundCaps | kComplexPointedCaps)) != 0;
  std::vector<PointD> dash;
  bool dashOpen = element % 2 == 0;
  if (dashOpen) dash.push_back(points[0]);
  int dashStartSegment = 0;
  auto emit = [&](const PointD* hintStart, const PointD* hintEnd) {
    // A dash of no length is visible through its caps alone, so without caps it is dropped.
    if (dash.size() == 2 && dash[0] == dash[1] && !capped) return;
    if (dash.size() >= 2 || (dash.size() == 1 && capped)) {
      DrawDash(dc, dash.data(), static_cast<int>(dash.size()), hintStart, hintEnd);
    }
  };
  Begin(dc);
  for (int i = 0; i + 1 < count; ++i) {
    const PointD a = points[i];
    const PointD b = points[i + 1];
    const double length = distanceOf(a, b);
    double used = 0;
    // For a segment of length 10 and dashes {4, 3}, a dash ends at 4, the gap at 7, and the next
    // dash reaches the vertex with 1 left. An element ending exactly at the vertex is closed on
    // the next segment.
    while (left < length - used) {
      used += left;
      const PointD at = length > 0 ? along(a, b, used / length) : a;
      if (dashOpen) {
        dash.push_back(at);
        // The segment serves as a direction hint just for a dash that lies wholly on it.
        const bool onThisSegment = dash.size() == 2 && dashStartSegment == i;
        emit(onThisSegment ? &a : nullptr, onThisSegment ? &b : nullptr);
        dash.clear();
      }
      element = (element + 1) % dashCount;
      left = dashes[element];
      dashOpen = element % 2 == 0;
      if (dashOpen) {
        dash.push_back(at);
        dashStartSegment = i;
      }
    }
    // The unfinished part of the element goes on in the next segment, and an open dash takes the
    // vertex as a corner.
    left -= length - used;
    if (dashOpen) dash.push_back(b);
  }
  if (dashOpen && !dash.empty()) {
    // A dash still open at the piece's end takes the piece's last segment as its hint.
    const PointD& hintStart = points[count >= 2 ? count - 2 : 0];
    const PointD& hintEnd = points[count - 1];
    emit(&hintStart, &hintEnd);
  }
  End(dc);
}

void ComplexLineOut::DrawDash(platform::gdi::HDC dc, const PointD* points, int count, const PointD* hintStart,
                              const PointD* hintEnd) {
  if (count < 1 || !points) return;
  if (m_width <= m_thinLimit) {
    DrawThin(dc, points, count);
    return;
  }
  std::vector<PointD> p(points, points + count);
  // Doubling a lone point lets it go through the two-point path, where the hint supplies a
  // direction.
  if (p.size() == 1) p.push_back(p[0]);
  if (p.size() > 2) {
    const double first = distanceOf(p[0], p[1]);
    const double last = distanceOf(p[p.size() - 2], p.back());
    // An end segment no longer than half the width is too short for the band's joins and caps. At
    // width 10, lengths 3, 20 and 30 become 23 and 30, so the dash keeps its total length.
    bool dropFirst = first <= m_width / 2;
    bool dropLast = last <= m_width / 2;
    // Dropping both ends of three points would leave no segment, so just the shorter one goes; on
    // a tie it is the last.
    if (p.size() == 3 && dropFirst && dropLast) {
      if (first < last) dropLast = false;
      else dropFirst = false;
    }
    // A short end segment goes; its neighbour grows by its length.
    if (dropFirst) {
      // The direction is taken before the erase, which shifts the indices.
      const PointD u = unitOf(p[1], p[2]);
      p.erase(p.begin());
      p[0] = sub(p[0], times(u, first));
    }
    if (dropLast) {
      const PointD u = unitOf(p[p.size() - 3], p[p.size() - 2]);
      p.pop_back();
      p.back() = add(p.back(), times(u, last));
    }
  }
  PointD hint{};
  if (hintStart && hintEnd) hint = unitOf(*hintStart, *hintEnd);
  for (std::size_t k = 0; k + 1 < p.size(); ++k) drawSegmentBand(dc, p, k, hint);
}

// Builds the outline of segment k in a fixed order: the +normal corner at s, the start join or
// cap, the −normal side to e, the end join or cap, and back. Cap break indices depend on this
// order.
void ComplexLineOut::drawSegmentBand(platform::gdi::HDC dc, const std::vector<PointD>& p, std::size_t k, PointD hint) {
  const PointD s = p[k];
  PointD e = p[k + 1];
  PointD u = unitOf(s, e);
  if (s == e) {
    // Only a two-point dash gets a direction from its hint.
    if (p.size() != 2 || (hint.x == 0 && hint.y == 0)) return;
    u = hint;
    // A stub of length 0.1 gives a dot dash a direction, so that its caps have somewhere to sit.
    e = add(s, times(u, 0.1));
  }
  const double w = m_width;
  const PointD a = halfNormal(u, w);
  // Both half flags together act like neither: a side is left out when the other side's flag
  // stands alone.
  const std::uint32_t halves = m_flags & (kComplexFirstHalf | kComplexSecondHalf);
  const bool firstSide = halves != kComplexSecondHalf;   // the +normal half is drawn
  const bool secondSide = halves != kComplexFirstHalf;   // the −normal half is drawn
  const bool round = (m_flags & kComplexRoundCaps) != 0;
  const bool pointed = !round && (m_flags & kComplexPointedCaps) != 0;
  // The pointed cap narrows from w to w/2 over this length, half of a regular hexagon. At width 4
  // it reaches out about 1.73 and ends 2 wide.
  const double tip = w * std::sqrt(3.0) / 4;
  std::vector<PointD> v;
  std::vector<BandCap> caps;
  const PointD firstVertex = firstSide ? add(s, a) : s;
  v.push_back(firstVertex);
  if (k > 0) {
    const PointD up = unitOf(p[k - 1], s);
    // A positive cross product means a turn towards +normal, which opens a wedge on the −normal
    // side. Adding the neighbour's corner there fills it with a bevel; a side that is not drawn
    // gets no such vertex.
    const double cross = up.x * u.y - up.y * u.x;
    const PointD ap = halfNormal(up, w);
    if (cross > 0) {
      if (secondSide) v.push_back(sub(s, ap));
    } else if (firstSide) {
      v.push_back(add(s, ap));
    }
  } else if (round) {
    // A half band gets a quarter arc that ends on the centre line, at the cap's outermost point.
    const PointD back = sub(s, times(u, w / 2));
    const PointD from = secondSide ? sub(s, a) : back;
    const PointD to = firstSide ? add(s, a) : back;
    // The break index is taken before the next corner is pushed, so the arc stands in for the edge
    // that leads to that corner.
    caps.push_back({static_cast<int>(v.size()), from, nudged(to, u), circleBox(s, w)});
  } else if (pointed) {
    const PointD t = sub(s, times(u, tip));
    if (firstSide) v.push_back(add(t, times(a, 0.5)));
    // With one half drawn, the tip has to come back to the centre line.
    if (!(firstSide && secondSide)) v.push_back(t);
    if (secondSide) v.push_back(sub(t, times(a, 0.5)));
  }
  v.push_back(secondSide ? sub(s, a) : s);
  v.push_back(secondSide ? sub(e, a) : e);
  if (k + 2 < p.size()) {
    const PointD un = unitOf(e, p[k + 2]);
    const double cross = u.x * un.y - u.y * un.x;
    const PointD an = halfNormal(un, w);
    if (cross > 0) {
      if (secondSide) v.push_back(sub(e, an));
    } else if (firstSide) {
      v.push_back(add(e, an));
    }
  } else if (round) {
    const PointD ahead = add(e, times(u, w / 2));
    const PointD from = firstSide ? add(e, a) : ahead;
    const PointD to = secondSide ? sub(e, a) : ahead;
    caps.push_back({static_cast<int>(v.size()), from, nudged(to, times(u, -1)), circleBox(e, w)});
  } else if (pointed) {
    const PointD t = add(e, times(u, tip));
    if (secondSide) v.push_back(sub(t, times(a, 0.5)));
    if (!(firstSide && secondSide)) v.push_back(t);
    if (firstSide) v.push_back(add(t, times(a, 0.5)));
  }
  v.push_back(firstSide ? add(e, a) : e);
  // Repeating the first vertex closes the outline.
  v.push_back(firstVertex);
  DrawBand(dc, v, caps);
}

}  // namespace output
