#pragma once
// KwHeightAnalyzer: the relief model of a map. Height lines (contours) and
// height points gathered from the map's relief cells are triangulated into one
// constrained triangulation that answers the height at any point; the model is
// saved to and loaded from the elevation file ".elv". Coordinates are the
// map's signed 32-bit map coordinates; the mesh holds them relative to the
// centre of the box, heights are 32-bit floats.

#include <cstdint>
#include <span>
#include <vector>

#include "kwlib/maptool/geometry/tin_mesh.h"
#include "kwlib/memory/jmem_allocator.h"

// A height point: int32 x, int32 y, float z.
struct ReliefPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  float z = 0;
};

template <class T>
using ReliefVector = std::vector<T, JMemAllocator<T>>;

class KwHeightAnalyzer {
 public:
  KwHeightAnalyzer();
  virtual ~KwHeightAnalyzer();
  KwHeightAnalyzer(const KwHeightAnalyzer&) = delete;
  KwHeightAnalyzer& operator=(const KwHeightAnalyzer&) = delete;

  // Empties everything: no triangulation, empty box, height scale 1.
  void reset();
  // Resets, stores the box and resets the mesh to it with corner height z;
  // false for a box without width or height.
  bool setBounds(float z, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax);
  // setBounds over the gathered box (corner height 0), then every height line
  // as a chain of constraints and every height point.
  bool build();
  // The height on the plane of the triangle holding the point; 0 outside the
  // box, before build, off the triangulation, or where all corners are 0.
  float heightAt(std::int32_t x, std::int32_t y);
  // The height points inside the triangle (edges included); false when none.
  bool spotsInTriangle(const ReliefPoint* corners, ReliefVector<ReliefPoint>* out) const;

  // Gathering (the relief extraction): a line announces its point count, then
  // its points follow; a line or a point while the model is built or a line is
  // still pending is refused.
  bool startHeightLine(std::uint32_t pointCount);
  bool addHeightLinePoint(std::int32_t x, std::int32_t y, float z);
  bool addHeightPoint(std::int32_t x, std::int32_t y, float z);
  void setHeightScale(float scale) { m_heightScale = scale; }

  // ".elv" files. save fails unless built with points gathered; load refills
  // only the mesh (nothing to save afterwards).
  bool save(const char* path) const;
  bool load(const char* path);
  bool loadBytes(std::span<const std::uint8_t> bytes);

  bool built() const { return m_built; }
  std::uint32_t pending() const { return m_pending; }
  float heightScale() const { return m_heightScale; }
  std::int32_t xmin() const { return m_xmin; }
  std::int32_t ymin() const { return m_ymin; }
  std::int32_t xmax() const { return m_xmax; }
  std::int32_t ymax() const { return m_ymax; }
  const ReliefVector<std::uint32_t>& lineSizes() const { return m_lineSizes; }
  const ReliefVector<ReliefPoint>& linePoints() const { return m_linePoints; }
  const ReliefVector<ReliefPoint>& spotPoints() const { return m_spotPoints; }
  const TinMesh& mesh() const { return m_mesh; }

 private:
  void growBox(std::int32_t x, std::int32_t y);
  // Inserts points as one chain of constraints (relative to the centre); a
  // failed insertion starts a new chain.
  void insertChain(const ReliefPoint* points, std::uint32_t n);
  void insertPoint(const ReliefPoint& point);
  bool relative(std::int32_t x, std::int32_t y, std::int32_t* rx, std::int32_t* ry) const;
  bool readElevation(std::span<const std::uint8_t> bytes);

  bool m_built = false;
  std::uint32_t m_pending = 0;
  std::int32_t m_xmin = INT32_MAX, m_ymin = INT32_MAX, m_xmax = INT32_MIN, m_ymax = INT32_MIN;
  float m_heightScale = 1.0f;
  std::int32_t m_cx = 0, m_cy = 0;
  ReliefVector<std::uint32_t> m_lineSizes;
  ReliefVector<ReliefPoint> m_linePoints;
  ReliefVector<ReliefPoint> m_spotPoints;
  TinMesh m_mesh;
};
