#pragma once
// KwElevationTools: a triangulated height surface with a grid index. While a
// map is converted with 3D data, the cell builders add the triangles of area
// objects with their heights, the surface is indexed once, and lines are then
// draped over it (every crossing of a triangle edge becomes a 3D point); spot
// heights (from the relief extraction) are picked inside areas.
//
// Vertices are either set by index (setVertex, triangles by vertex index) or,
// in point mode, gathered from triangle corners snapped to multiples of 4.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kwlib/geometry/geometry.h"
#include "kwlib/maptool/relief/height_analyzer.h"

struct SurfaceVertex {
  std::uint32_t offset = 0;  // of the vertex's triangle list in the index list
  std::uint32_t count = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  float z = 0;
};

struct SurfaceTriangle {
  std::uint32_t v[3] = {};
  std::uint8_t flag = 0;  // 0: points draped over it are lifted by 0.1
};

struct SurfaceCell {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
};

inline constexpr std::uint32_t kSurfaceGridMax = 256;
inline constexpr float kDrapeLift = 0.1f;

class KwElevationTools {
 public:
  KwElevationTools() = default;
  virtual ~KwElevationTools();

  // n = -1: point mode with no vertices; otherwise n zeroed vertices. Empties
  // the triangles, the maps, the index and the spots.
  bool prepare(std::int32_t n);
  bool setVertex(std::uint32_t i, std::int32_t x, std::int32_t y, float z);
  // Corners are replaced by the earlier vertex they duplicate; three collinear
  // corners are refused.
  bool addTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2);
  bool addTrianglePoints(const ReliefPoint& p0, const ReliefPoint& p1, const ReliefPoint& p2);
  void buildIndex();
  // The first triangle of the point's grid cell that holds it, or -1.
  std::int32_t locate(std::int32_t x, std::int32_t y) const;
  float heightAt(std::int32_t triangle, std::int32_t x, std::int32_t y) const;
  // Drapes the polyline; the number of points in drapeOut(), or 0 when a
  // segment fails, fewer points than given come out, or every height is 0.
  std::uint32_t drape(const IntPoint* points, std::uint32_t n);
  // The spot heights inside the area: in or on its outer ring (the first
  // ringSizes[0] points) and not inside a counter-clockwise further ring.
  bool spotsInArea(const IntPoint* outline, std::uint32_t n, const std::uint32_t* ringSizes,
                   ReliefVector<ReliefPoint>* out) const;
  void setSpots(ReliefVector<ReliefPoint> spots) { m_spots = std::move(spots); }

  bool pointMode() const { return m_pointMode; }
  bool indexed() const { return m_indexed; }
  // The box of the vertices (empty: INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN).
  std::int32_t xmin() const { return m_xmin; }
  std::int32_t ymin() const { return m_ymin; }
  std::int32_t xmax() const { return m_xmax; }
  std::int32_t ymax() const { return m_ymax; }
  std::uint32_t gridWidth() const { return m_gridW; }
  std::uint32_t gridHeight() const { return m_gridH; }
  const ReliefVector<SurfaceVertex>& vertices() const { return m_vertices; }
  const ReliefVector<SurfaceTriangle>& triangles() const { return m_triangles; }
  const ReliefVector<ReliefPoint>& drapeOut() const { return m_drapeOut; }
  const ReliefVector<ReliefPoint>& spots() const { return m_spots; }

 private:
  struct VertexKey {
    std::int32_t x, y;
    std::uint32_t zBits;
    bool operator<(const VertexKey& other) const {
      return x != other.x ? x < other.x : y != other.y ? y < other.y : zBits < other.zBits;
    }
  };

  static bool keyOf(float z, std::int32_t x, std::int32_t y, VertexKey* key);
  void storeVertex(std::uint32_t i, std::int32_t x, std::int32_t y, float z);
  bool appendTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2);
  bool triangleHolds(const SurfaceTriangle& triangle, double x, double y) const;
  bool triangleMeetsRect(const SurfaceTriangle& triangle, double x0, double y0, double x1, double y1) const;
  void cellOf(double x, double y, std::uint32_t* column, std::uint32_t* row) const;
  float drapedHeight(std::int32_t triangle, std::int32_t x, std::int32_t y) const;
  bool drapeSegment(const IntPoint& a, const IntPoint& b, bool emitStart, ReliefVector<ReliefPoint>* out) const;
  std::int32_t nextTriangle(const IntPoint& a, const IntPoint& b, std::int32_t current, std::int32_t previous,
                            std::uint32_t p, std::uint32_t q, long double onEdge, std::int32_t end) const;

  bool m_pointMode = false;
  bool m_indexed = false;
  std::int32_t m_xmin = INT32_MAX, m_ymin = INT32_MAX, m_xmax = INT32_MIN, m_ymax = INT32_MIN;
  std::uint32_t m_gridW = 0, m_gridH = 0;
  double m_cellW = 0, m_cellH = 0;
  ReliefVector<SurfaceVertex> m_vertices;
  std::map<std::uint32_t, std::uint32_t> m_duplicates;
  // Vertices by position and height, for the duplicate search (indexes in order).
  std::map<VertexKey, std::set<std::uint32_t>> m_byPosition;
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> m_snapMap;
  ReliefVector<SurfaceTriangle> m_triangles;
  ReliefVector<SurfaceCell> m_cells;
  ReliefVector<std::uint32_t> m_indexList;
  ReliefVector<ReliefPoint> m_drapeOut;
  ReliefVector<ReliefPoint> m_spots;
};
