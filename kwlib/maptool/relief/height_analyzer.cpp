/*
 * Gathers height lines and single height points, growing a box around them, and turns them into
 * one triangulation that answers heights. A line is announced with its point count and must
 * receive that many points before another line or a single point is accepted. build then resets
 * the mesh to the box and inserts the lines before the single points; after that, gathering is
 * refused until a reset. The mesh works relative to the centre of the box, so insertions and
 * queries go through the same conversion.
 */
#include "kwlib/maptool/relief/height_analyzer.h"

#include <algorithm>
#include <new>

#include "kwlib/maptool/geometry/result_error.h"
#include "kwlib/maptool/relief/plane_height.h"

namespace {

bool cornersAllZero(const TinTriangle* triangle) {
  return triangle->c[0]->z == 0 && triangle->c[1]->z == 0 && triangle->c[2]->z == 0;
}

std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

KwHeightAnalyzer::KwHeightAnalyzer() { Tin_Init(&m_mesh); }

KwHeightAnalyzer::~KwHeightAnalyzer() = default;

void KwHeightAnalyzer::reset() {
  Tin_Clear(&m_mesh);
  m_lineSizes.clear();
  m_linePoints.clear();
  m_spotPoints.clear();
  m_built = false;
  m_pending = 0;
  m_xmin = m_ymin = INT32_MAX;
  m_xmax = m_ymax = INT32_MIN;
  m_heightScale = 1.0f;
}

bool KwHeightAnalyzer::setBounds(float z, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
  reset();
  m_xmin = xmin;
  m_ymin = ymin;
  m_xmax = xmax;
  m_ymax = ymax;
  if (xmin >= xmax || ymin >= ymax) return false;
  const std::int64_t halfWidth = (std::int64_t(xmax) - xmin) / 2, halfHeight = (std::int64_t(ymax) - ymin) / 2;
  m_cx = static_cast<std::int32_t>(xmin + halfWidth);
  m_cy = static_cast<std::int32_t>(ymin + halfHeight);
  try {
    // The clamp matters for the widest box: from -2147483648 to 2147483647 the half width is
    // 2147483647 and the centre -1, so the right edge lies at 2147483648, one more than 32 bits
    // hold.
    Tin_Reset(&m_mesh, clampToInt32(-halfWidth), clampToInt32(-halfHeight), clampToInt32(std::int64_t(xmax) - m_cx),
              clampToInt32(std::int64_t(ymax) - m_cy), z);
  } catch (const kwgeom::ResultError&) {
    return false;
  }
  m_built = true;
  return true;
}

bool KwHeightAnalyzer::relative(std::int32_t x, std::int32_t y, std::int32_t* rx, std::int32_t* ry) const {
  const std::int64_t dx = std::int64_t(x) - m_cx, dy = std::int64_t(y) - m_cy;
  if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) return false;
  *rx = static_cast<std::int32_t>(dx);
  *ry = static_cast<std::int32_t>(dy);
  return true;
}

void KwHeightAnalyzer::insertChain(const ReliefPoint* points, std::uint32_t n) {
  TinVertex* previous = nullptr;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t x = 0, y = 0;
    if (!relative(points[i].x, points[i].y, &x, &y)) {
      // A point too far from the centre breaks the chain, so that no constraint bridges the gap.
      // If the second of four points fails, the first and third go in as single points and only
      // the third and fourth are joined.
      previous = nullptr;
      continue;
    }
    previous = previous == nullptr ? Tin_InsertPoint(&m_mesh, x, y, points[i].z, 0)
                                    : Tin_InsertSegment(&m_mesh, x, y, points[i].z, 0, previous);
  }
}

void KwHeightAnalyzer::insertPoint(const ReliefPoint& point) {
  std::int32_t x = 0, y = 0;
  if (relative(point.x, point.y, &x, &y)) Tin_InsertPoint(&m_mesh, x, y, point.z, 0);
}

bool KwHeightAnalyzer::build() {
  // setBounds resets the gathered points: keep them aside meanwhile.
  ReliefVector<std::uint32_t> lineSizes;
  ReliefVector<ReliefPoint> linePoints, spotPoints;
  lineSizes.swap(m_lineSizes);
  linePoints.swap(m_linePoints);
  spotPoints.swap(m_spotPoints);
  const float scale = m_heightScale;
  // The box is passed by value, so the reset inside setBounds cannot wipe it on the way. The
  // height scale is not passed and has to be put back by hand.
  const bool bounded = setBounds(0, m_xmin, m_ymin, m_xmax, m_ymax);
  m_heightScale = scale;
  m_lineSizes.swap(lineSizes);
  m_linePoints.swap(linePoints);
  m_spotPoints.swap(spotPoints);
  if (!bounded) return false;
  try {
    std::size_t first = 0;
    for (std::uint32_t size : m_lineSizes) {
      // The sizes are the announced counts, so they are cut to the points that really came: sizes
      // 3 and 4 with five points stored give chains of 3 and 2.
      const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(size, m_linePoints.size() - first));
      insertChain(m_linePoints.data() + first, n);
      first += n;
    }
    for (const ReliefPoint& point : m_spotPoints) insertPoint(point);
  } catch (const kwgeom::ResultError&) {
    m_built = false;
    return false;
  }
  return true;
}

float KwHeightAnalyzer::heightAt(std::int32_t x, std::int32_t y) {
  if (!m_built || x < m_xmin || x > m_xmax || y < m_ymin || y > m_ymax) return 0;
  std::int32_t rx = 0, ry = 0;
  if (!relative(x, y, &rx, &ry)) return 0;
  const TinTriangle* triangle = Tin_Locate(&m_mesh, rx, ry, nullptr);
  if (triangle == nullptr || cornersAllZero(triangle)) return 0;
  double xs[3], ys[3], zs[3];
  for (int i = 0; i < 3; ++i) {
    // Corners and point both stay in mesh coordinates; shifting them all by the centre does not
    // change the height.
    xs[i] = triangle->c[i]->x;
    ys[i] = triangle->c[i]->y;
    zs[i] = triangle->c[i]->z;
  }
  return PlaneHeight(xs, ys, zs, rx, ry);
}

bool KwHeightAnalyzer::spotsInTriangle(const ReliefPoint* corners, ReliefVector<ReliefPoint>* out) const {
  out->clear();
  std::int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (int i = 0; i < 3; ++i) {
    minX = std::min(minX, corners[i].x);
    maxX = std::max(maxX, corners[i].x);
    minY = std::min(minY, corners[i].y);
    maxY = std::max(maxY, corners[i].y);
  }
  try {
    for (const ReliefPoint& spot : m_spotPoints) {
      if (spot.x < minX || spot.x > maxX || spot.y < minY || spot.y > maxY) continue;
      // The cross products in single precision, as the cell builder's
      // triangles were made.
      int negative = 0;
      for (int i = 0; i < 3; ++i) {
        const ReliefPoint& a = corners[i];
        const ReliefPoint& b = corners[(i + 1) % 3];
        // A float holds integers exactly only up to 16777216, so 16777217 becomes 16777216. Wider
        // arithmetic here could put a spot close to an edge on the other side of it than the cell
        // builder's own test does.
        const float cross = (float(b.x) - float(a.x)) * (float(spot.y) - float(a.y)) -
                            (float(b.y) - float(a.y)) * (float(spot.x) - float(a.x));
        negative += cross < 0;
      }
      if (negative == 0 || negative == 3) out->push_back(spot);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return !out->empty();
}

void KwHeightAnalyzer::growBox(std::int32_t x, std::int32_t y) {
  m_xmin = std::min(m_xmin, x);
  m_xmax = std::max(m_xmax, x);
  m_ymin = std::min(m_ymin, y);
  m_ymax = std::max(m_ymax, y);
}

bool KwHeightAnalyzer::startHeightLine(std::uint32_t pointCount) {
  if (m_built || m_pending != 0) return false;
  try {
    m_lineSizes.push_back(pointCount);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set only after the size is stored, so that a failed call leaves nothing pending. A count of 0
  // also leaves nothing pending, and the next line may start at once.
  m_pending = pointCount;
  return true;
}

bool KwHeightAnalyzer::addHeightLinePoint(std::int32_t x, std::int32_t y, float z) {
  try {
    m_linePoints.push_back({x, y, z});
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (m_pending > 0) --m_pending;
  growBox(x, y);
  return true;
}

bool KwHeightAnalyzer::addHeightPoint(std::int32_t x, std::int32_t y, float z) {
  if (m_built || m_pending != 0) return false;
  try {
    m_spotPoints.push_back({x, y, z});
  } catch (const std::bad_alloc&) {
    return false;
  }
  growBox(x, y);
  return true;
}
