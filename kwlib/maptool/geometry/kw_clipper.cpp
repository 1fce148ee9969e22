#include "kwlib/maptool/geometry/kw_clipper.h"

#include <algorithm>
#include <exception>

namespace {

using ClipperLib::Path;
using ClipperLib::Paths;

void appendClosedRing(const Path& ring, ClipPolygon* polygon) {
  std::size_t count = ring.size();
  for (const ClipperLib::IntPoint& point : ring)
    polygon->points.push_back({static_cast<std::int32_t>(point.X), static_cast<std::int32_t>(point.Y)});
  if (ring.size() >= 2 && (ring.back().X != ring.front().X || ring.back().Y != ring.front().Y)) {
    polygon->points.push_back({static_cast<std::int32_t>(ring.front().X), static_cast<std::int32_t>(ring.front().Y)});
    ++count;
  }
  polygon->ringCounts.push_back(static_cast<std::int32_t>(count));
}

// Groups a solution: each ring of non-negative area, then every hole whose
// first point lies in or on it (a hole inside several outer rings follows each).
void appendSolution(const Paths& solution, ClipPolygon* polygon) {
  for (const Path& outer : solution) {
    if (outer.empty() || ClipperLib::Area(outer) < 0) continue;
    appendClosedRing(outer, polygon);
    for (const Path& hole : solution) {
      if (hole.empty() || ClipperLib::Area(hole) >= 0) continue;
      if (ClipperLib::PointInPolygon(hole.front(), outer) != 0) appendClosedRing(hole, polygon);
    }
  }
}

// The box of a polygon's points (left > right when it has none).
ClipperLib::IntRect boxOfPaths(const Paths& paths) {
  ClipperLib::IntRect box{1, 0, 0, 0};
  bool any = false;
  for (const Path& path : paths)
    for (const ClipperLib::IntPoint& p : path) {
      if (!any) box = {p.X, p.Y, p.X, p.Y};
      box.left = std::min(box.left, p.X);
      box.top = std::min(box.top, p.Y);
      box.right = std::max(box.right, p.X);
      box.bottom = std::max(box.bottom, p.Y);
      any = true;
    }
  return box;
}

bool boxesMeet(const ClipperLib::IntRect& a, const ClipperLib::IntRect& b) {
  return a.left <= a.right && b.left <= b.right && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
         b.top <= a.bottom;
}

bool runClipping(ClipperLib::ClipType type, const Paths& subject, const Paths& clip, Paths* solution) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clip, ClipperLib::ptClip, true);
  return clipper.Execute(type, *solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
}

}  // namespace

void KwClipper::Clear() {
  m_polygons.clear();
  m_frame.clear();
  m_results.clear();
  m_outsides.clear();
  m_keys.clear();
}

void KwClipper::SetFrame(const IntPoint* points, std::uint32_t count) {
  m_frame.assign(1, Path());
  for (std::uint32_t i = 0; i < count; ++i) m_frame[0].emplace_back(points[i].x, points[i].y);
}

void KwClipper::BeginPolygon(std::int32_t key) {
  m_keys[key] = m_polygons.size();
  m_polygons.emplace_back(1);
}

void KwClipper::BeginRing() {
  if (!m_polygons.empty()) m_polygons.back().emplace_back();
}

void KwClipper::AddPoint(const IntPoint& point) {
  if (m_polygons.empty() || m_polygons.back().empty()) return;
  m_polygons.back().back().emplace_back(point.x, point.y);
}

int KwClipper::Execute() {
  m_results.clear();
  m_outsides.clear();
  if (m_keys.size() != m_polygons.size()) return -1;
  try {
    if (!m_frame.empty() && !m_polygons.empty() && !clipToFrame()) return -1;
    if (!cutByLaterPolygons()) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  return static_cast<int>(m_results.size());
}

// Each polygon is replaced by its part inside the frame; the part outside is kept aside.
bool KwClipper::clipToFrame() {
  for (Paths& polygon : m_polygons) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(m_frame, ClipperLib::ptClip, true);
    clipper.AddPaths(polygon, ClipperLib::ptSubject, true);
    Paths outside, inside;
    if (!clipper.Execute(ClipperLib::ctDifference, outside, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)) return false;
    m_outsides.push_back(std::move(outside));
    if (!clipper.Execute(ClipperLib::ctIntersection, inside, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)) return false;
    polygon = std::move(inside);
  }
  return true;
}

// Later polygons win. A polygon that no run touched (no frame, nothing
// non-empty after it) still goes through the library once, so that every
// result has its outer rings counter-clockwise and its holes clockwise, as the
// grouping of GetResult needs; as registered, a clockwise outline would read
// as a lone hole and vanish.
//
// A later polygon whose box does not meet the earlier one's cannot cut it and
// is passed over: a cell's many areas meet only their neighbours.
bool KwClipper::cutByLaterPolygons() {
  const bool framed = !m_frame.empty();
  std::vector<ClipperLib::IntRect> boxes(m_polygons.size());
  for (std::size_t i = 0; i < m_polygons.size(); ++i) boxes[i] = boxOfPaths(m_polygons[i]);
  for (std::size_t i = 0; i < m_polygons.size(); ++i) {
    Paths copy = m_polygons[i];
    bool clipped = framed;
    for (std::size_t j = i + 1; j < m_polygons.size() && !copy.empty(); ++j) {
      if (m_polygons[j].empty() || !boxesMeet(boxes[i], boxes[j])) continue;
      Paths solution;
      if (!runClipping(ClipperLib::ctDifference, copy, m_polygons[j], &solution)) return false;
      copy = std::move(solution);
      clipped = true;
    }
    if (!clipped && boxes[i].left > boxes[i].right) {
      copy.clear();  // no points: nothing to put through the library
    } else if (!clipped) {
      Paths solution;
      if (!runClipping(ClipperLib::ctUnion, copy, Paths(), &solution)) return false;
      copy = std::move(solution);
    }
    m_results.push_back(std::move(copy));
  }
  return true;
}

bool KwClipper::GetResult(std::int32_t key, ClipPolygon* inside, ClipPolygon* outside) const {
  const auto found = m_keys.find(key);
  if (found == m_keys.end() || found->second >= m_results.size()) return false;
  for (ClipPolygon* polygon : {inside, outside}) {
    if (polygon == nullptr) continue;
    polygon->points.clear();
    polygon->ringCounts.clear();
  }
  if (inside != nullptr) appendSolution(m_results[found->second], inside);
  if (outside != nullptr && found->second < m_outsides.size()) appendSolution(m_outsides[found->second], outside);
  return true;
}
