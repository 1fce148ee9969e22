/*
 * Holds a height surface as vertices and triangles, and answers which triangle lies under a point
 * and how high the ground is there. prepare empties everything and fixes whether vertices are set
 * by index or gathered from corner points; triangles are added next, and buildIndex then sorts
 * them into a uniform grid. A triangle added later is not found until buildIndex runs again,
 * because locate reads only the grid's lists. The number locate returns goes to heightAt, which
 * works on that triangle's plane. Spot heights are a separate list that spotsInArea filters
 * without the triangles.
 */
#include "kwlib/maptool/relief/elevation_surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "kwlib/maptool/relief/plane_height.h"

namespace {

// Below this the cross product of three corners counts as 0 (collinear).
constexpr double kCollinearLimit = 2.22e-16;

// Positive when p lies to the left of the way from a to b, with y pointing up: a (0, 0), b (4, 0)
// and p (0, 4) give 4 * 4 - 0 * 0 = 16.
long double crossOfCorners(long double ax, long double ay, long double bx, long double by, long double px,
                           long double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool segmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const long double d = crossOfCorners(0, 0, bx - ax, by - ay, dx - cx, dy - cy);
  if (d == 0) {
    // On one line: they meet when they overlap.
    if (crossOfCorners(ax, ay, bx, by, cx, cy) != 0) return false;
    const bool alongX = std::fabs(bx - ax) >= std::fabs(by - ay);
    const double a0 = alongX ? ax : ay, a1 = alongX ? bx : by, c0 = alongX ? cx : cy, c1 = alongX ? dx : dy;
    return std::max(std::min(a0, a1), std::min(c0, c1)) <= std::min(std::max(a0, a1), std::max(c0, c1));
  }
  // u is the place of the crossing along a-b and t along c-d; from 0 to 1 it lies within the
  // segment, ends included. For (0, 0)-(4, 0) and (1, -1)-(1, 3), d is 16 and both are 4 / 16 =
  // 0.25, the point (1, 0).
  const long double u = crossOfCorners(0, 0, cx - ax, cy - ay, dx - cx, dy - cy) / d;
  const long double t = crossOfCorners(0, 0, cx - ax, cy - ay, bx - ax, by - ay) / d;
  return u >= 0 && u <= 1 && t >= 0 && t <= 1;
}

}  // namespace

KwElevationTools::~KwElevationTools() = default;

bool KwElevationTools::prepare(std::int32_t n) {
  m_xmin = m_ymin = INT32_MAX;
  m_xmax = m_ymax = INT32_MIN;
  m_duplicates.clear();
  m_byPosition.clear();
  m_snapMap.clear();
  m_triangles.clear();
  m_cells.clear();
  m_indexList.clear();
  m_spots.clear();
  m_drapeOut.clear();
  m_indexed = false;
  m_gridW = m_gridH = 0;
  m_vertices.clear();
  m_pointMode = n < 0;
  if (n > 0) {
    try {
      m_vertices.resize(static_cast<std::uint32_t>(n));
      // The zeroed vertices are entered under their shared position, so that storeVertex can take
      // each one out when it gets its real place. Indexes come in rising order, so the end of the
      // set is the right hint.
      std::set<std::uint32_t>& zeroed = m_byPosition[VertexKey{0, 0, 0}];
      for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) zeroed.insert(zeroed.end(), i);
    } catch (const std::bad_alloc&) {
      m_vertices.clear();
      m_byPosition.clear();
    }
  }
  return true;
}

// The height enters the key as its bits. Negative zero is first folded into positive zero, as the
// two compare equal but differ in their bits and would otherwise not be found as duplicates.
bool KwElevationTools::keyOf(float z, std::int32_t x, std::int32_t y, VertexKey* key) {
  if (std::isnan(z)) return false;  // a height that equals nothing
  *key = VertexKey{x, y, std::bit_cast<std::uint32_t>(z == 0 ? 0.0f : z)};
  return true;
}

// Stores the vertex and notes the latest earlier vertex with the same x, y
// and z as the one it duplicates.
void KwElevationTools::storeVertex(std::uint32_t i, std::int32_t x, std::int32_t y, float z) {
  SurfaceVertex& vertex = m_vertices[i];
  VertexKey key;
  // A vertex that is set again leaves its old position first; otherwise a later vertex placed
  // there would be noted as its duplicate.
  if (keyOf(vertex.z, vertex.x, vertex.y, &key)) {
    const auto old = m_byPosition.find(key);
    if (old != m_byPosition.end()) old->second.erase(i);
  }
  vertex.x = x;
  vertex.y = y;
  vertex.z = z;
  m_xmin = std::min(m_xmin, x);
  m_xmax = std::max(m_xmax, x);
  m_ymin = std::min(m_ymin, y);
  m_ymax = std::max(m_ymax, y);
  if (!keyOf(z, x, y, &key)) return;
  std::set<std::uint32_t>& same = m_byPosition[key];
  // lower_bound gives the first index not below i, so the one before it is the nearest smaller
  // index. With 2 and 5 stored, i = 7 is noted as a duplicate of 5 and i = 3 of 2, while i = 1 has
  // none.
  const auto above = same.lower_bound(i);
  if (above != same.begin()) m_duplicates[i] = *std::prev(above);
  same.insert(i);
}

bool KwElevationTools::setVertex(std::uint32_t i, std::int32_t x, std::int32_t y, float z) {
  if (m_pointMode || i >= m_vertices.size()) return false;
  try {
    storeVertex(i, x, y, z);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool KwElevationTools::appendTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
  const std::uint32_t count = static_cast<std::uint32_t>(m_vertices.size());
  if (i0 >= count || i1 >= count || i2 >= count) return false;
  SurfaceTriangle triangle;
  const std::uint32_t given[3] = {i0, i1, i2};
  for (int k = 0; k < 3; ++k) {
    const auto duplicate = m_duplicates.find(given[k]);
    triangle.v[k] = duplicate == m_duplicates.end() ? given[k] : duplicate->second;
  }
  const SurfaceVertex &a = m_vertices[triangle.v[0]], &b = m_vertices[triangle.v[1]], &c = m_vertices[triangle.v[2]];
  const double cross = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
  // Coordinates are integers, so a cross product other than 0 is at least 1 in size and passes.
  // This also refuses a triangle that has two corners on the same vertex after replacement or
  // snapping.
  if (std::fabs(cross) < kCollinearLimit) return false;
  try {
    m_triangles.push_back(triangle);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool KwElevationTools::addTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
  return !m_pointMode && appendTriangle(i0, i1, i2);
}

bool KwElevationTools::addTrianglePoints(const ReliefPoint& p0, const ReliefPoint& p1, const ReliefPoint& p2) {
  if (!m_pointMode) return false;
  std::uint32_t indexes[3];
  const ReliefPoint* corners[3] = {&p0, &p1, &p2};
  try {
    for (int k = 0; k < 3; ++k) {
      // Clearing the two low bits rounds down to a multiple of 4, for negative values too: 7
      // becomes 4 and -1 becomes -4.
      const std::int32_t x = corners[k]->x & ~3, y = corners[k]->y & ~3;
      // The slot takes the index the new vertex is about to get. Later corners that snap to the
      // same place reuse that vertex together with its height; their own height is ignored.
      const auto [slot, added] = m_snapMap.try_emplace({x, y}, static_cast<std::uint32_t>(m_vertices.size()));
      if (added) {
        m_vertices.emplace_back();
        storeVertex(slot->second, x, y, corners[k]->z);
      }
      indexes[k] = slot->second;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return appendTriangle(indexes[0], indexes[1], indexes[2]);
}

bool KwElevationTools::triangleHolds(const SurfaceTriangle& triangle, double x, double y) const {
  int negative = 0;
  for (int k = 0; k < 3; ++k) {
    const SurfaceVertex& a = m_vertices[triangle.v[k]];
    const SurfaceVertex& b = m_vertices[triangle.v[(k + 1) % 3]];
    negative += crossOfCorners(a.x, a.y, b.x, b.y, x, y) < 0;
  }
  // The three edges must see the point on one side, whichever way the corners run. For (0, 0), (4,
  // 0), (0, 4) the point (1, 1) gives 4, 8 and 4, so no negatives, and three with the corners
  // reversed; (5, 1) gives one and is outside.
  return negative == 0 || negative == 3;
}

bool KwElevationTools::triangleMeetsRect(const SurfaceTriangle& triangle, double x0, double y0, double x1,
                                         double y1) const {
  for (std::uint32_t v : triangle.v) {
    const SurfaceVertex& corner = m_vertices[v];
    if (corner.x >= x0 && corner.x <= x1 && corner.y >= y0 && corner.y <= y1) return true;
  }
  const double rect[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& corner : rect)
    if (triangleHolds(triangle, corner[0], corner[1])) return true;
  // A thin triangle can pass right through the rectangle with no corner of either inside the
  // other; then only the crossing edges show it.
  for (int k = 0; k < 3; ++k) {
    const SurfaceVertex& a = m_vertices[triangle.v[k]];
    const SurfaceVertex& b = m_vertices[triangle.v[(k + 1) % 3]];
    for (int r = 0; r < 4; ++r)
      if (segmentsMeet(a.x, a.y, b.x, b.y, rect[r][0], rect[r][1], rect[(r + 1) % 4][0], rect[(r + 1) % 4][1]))
        return true;
  }
  return false;
}

void KwElevationTools::cellOf(double x, double y, std::uint32_t* column, std::uint32_t* row) const {
  // A point on the maximum edge of the box falls one past the last cell and is clamped back: with
  // x from 0 to 100 and 10 columns, x = 100 gives 10 and becomes column 9.
  const double c = std::floor((x - m_xmin) / m_cellW), r = std::floor((y - m_ymin) / m_cellH);
  *column = static_cast<std::uint32_t>(std::clamp(c, 0.0, double(m_gridW - 1)));
  *row = static_cast<std::uint32_t>(std::clamp(r, 0.0, double(m_gridH - 1)));
}

// A grid of about sqrt(n) cells a side, stretched to the box's shape. A surface
// without vertices or whose box has no width or height stays unindexed: its
// cells could not be sized.
void KwElevationTools::buildIndex() {
  m_indexed = false;
  m_cells.clear();
  m_indexList.clear();
  const std::uint64_t n = m_vertices.size();
  const std::uint64_t width = std::uint64_t(std::int64_t(m_xmax) - m_xmin);
  const std::uint64_t height = std::uint64_t(std::int64_t(m_ymax) - m_ymin);
  // Has to come before the divisions below: an empty box is still inverted and makes width and
  // height wrap to huge unsigned values, and a flat box makes one of them 0.
  if (n == 0 || m_xmax <= m_xmin || m_ymax <= m_ymin) return;
  const std::uint64_t side = static_cast<std::uint64_t>(std::sqrt(double(n)));
  std::uint64_t columns = side, rows = side;
  // The shorter side of the box keeps sqrt(n) cells. For 100 vertices in a box 200 wide and 100
  // high, side is 10, which gives 200 * 10 / 100 = 20 columns and 10 rows.
  if (width < height) rows = height * side / width;
  else columns = width * side / height;
  m_gridW = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(columns, 1, kSurfaceGridMax));
  m_gridH = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, kSurfaceGridMax));
  m_cellW = double(width) / m_gridW;
  m_cellH = double(height) / m_gridH;
  try {
    std::vector<std::vector<std::uint32_t>> cellLists(std::size_t(m_gridW) * m_gridH);
    std::vector<std::vector<std::uint32_t>> vertexLists(m_vertices.size());
    for (std::uint32_t t = 0; t < m_triangles.size(); ++t) {
      const SurfaceTriangle& triangle = m_triangles[t];
      std::uint32_t minColumn = UINT32_MAX, maxColumn = 0, minRow = UINT32_MAX, maxRow = 0;
      for (std::uint32_t v : triangle.v) {
        std::uint32_t column = 0, row = 0;
        cellOf(m_vertices[v].x, m_vertices[v].y, &column, &row);
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        vertexLists[v].push_back(t);
      }
      for (std::uint32_t row = minRow; row <= maxRow; ++row)
        for (std::uint32_t column = minColumn; column <= maxColumn; ++column) {
          // The whole cell, its fractional edges rounded outwards, so that no
          // point that maps to the cell lies outside the rectangle tested.
          const double x0 = m_xmin + std::floor(column * m_cellW), y0 = m_ymin + std::floor(row * m_cellH);
          const double x1 = m_xmin + std::ceil((column + 1) * m_cellW), y1 = m_ymin + std::ceil((row + 1) * m_cellH);
          if (triangleMeetsRect(triangle, x0, y0, x1, y1)) cellLists[std::size_t(row) * m_gridW + column].push_back(t);
        }
    }
    m_cells.resize(cellLists.size());
    for (std::size_t c = 0; c < cellLists.size(); ++c) {
      // The start of each run is recorded before the run is appended: cells with 2, 0 and 3
      // triangles get the offsets 0, 2 and 2. The runs of the vertices follow in the same list.
      m_cells[c] = {static_cast<std::uint32_t>(m_indexList.size()), static_cast<std::uint32_t>(cellLists[c].size())};
      m_indexList.insert(m_indexList.end(), cellLists[c].begin(), cellLists[c].end());
    }
    for (std::size_t v = 0; v < vertexLists.size(); ++v) {
      m_vertices[v].offset = static_cast<std::uint32_t>(m_indexList.size());
      m_vertices[v].count = static_cast<std::uint32_t>(vertexLists[v].size());
      m_indexList.insert(m_indexList.end(), vertexLists[v].begin(), vertexLists[v].end());
    }
  } catch (const std::bad_alloc&) {
    m_cells.clear();
    m_indexList.clear();
    return;
  }
  m_indexed = true;
}

std::int32_t KwElevationTools::locate(std::int32_t x, std::int32_t y) const {
  if (!m_indexed || x < m_xmin || x > m_xmax || y < m_ymin || y > m_ymax) return -1;
  std::uint32_t column = 0, row = 0;
  cellOf(x, y, &column, &row);
  const SurfaceCell& cell = m_cells[std::size_t(row) * m_gridW + column];
  for (std::uint32_t k = 0; k < cell.count; ++k) {
    const std::uint32_t t = m_indexList[cell.offset + k];
    if (triangleHolds(m_triangles[t], x, y)) return static_cast<std::int32_t>(t);
  }
  return -1;
}

float KwElevationTools::heightAt(std::int32_t triangle, std::int32_t x, std::int32_t y) const {
  // Also catches the -1 of locate, so its result can be passed on directly; the answer 0 then
  // looks the same as ground at height 0.
  if (triangle < 0 || static_cast<std::size_t>(triangle) >= m_triangles.size()) return 0;
  double xs[3], ys[3], zs[3];
  for (int k = 0; k < 3; ++k) {
    const SurfaceVertex& corner = m_vertices[m_triangles[triangle].v[k]];
    xs[k] = corner.x;
    ys[k] = corner.y;
    zs[k] = corner.z;
  }
  return PlaneHeight(xs, ys, zs, x, y);
}

bool KwElevationTools::spotsInArea(const IntPoint* outline, std::uint32_t n, const std::uint32_t* ringSizes,
                                   ReliefVector<ReliefPoint>* out) const {
  out->clear();
  if (n == 0 || ringSizes == nullptr) return false;
  const std::uint32_t outerCount = std::min(ringSizes[0], n);
  try {
    for (const ReliefPoint& spot : m_spots) {
      const IntPoint point{spot.x, spot.y};
      // The sign of the result decides: the outer ring must give a positive value, while only a
      // negative one from a further ring makes a hole.
      if (PointInPolygon(&point, outline, outerCount, 0, INT32_MAX) <= 0) continue;
      bool inHole = false;
      // ringSizes has to cover all n points or hold a 0 before that, since its next entry is read
      // as long as points remain. With n = 10 and sizes 6 and 4, the outer ring is points 0 to 5
      // and the next one 6 to 9.
      for (std::uint32_t first = outerCount, r = 1; first < n && !inHole; first += ringSizes[r++]) {
        const std::uint32_t count = std::min(ringSizes[r], n - first);
        if (count == 0) break;
        inHole = PointInPolygon(&point, outline + first, count, 0, INT32_MAX) < 0;
      }
      if (!inHole) out->push_back(spot);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return !out->empty();
}
