#pragma once
// KwClipper cuts the areas of one map cell to the cell's frame and against
// each other: every area keeps only what lies inside the frame and is not
// covered by an area registered after it ("later wins"); what lay outside the
// frame is kept aside. The polygon operations are polyclipping's, on its
// 64-bit points; the caller's 32-bit points are widened on the way in and cut
// back on the way out.
//
// Calling order: Clear (or construction), SetFrame, then per area BeginPolygon,
// its outline with AddPoint, per hole BeginRing and its points; Execute; then
// GetResult per key.

#include <clipper.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kwlib/geometry/geometry.h"

// All rings one after another; every ring is closed (its last point repeats
// its first). Outer rings run counter-clockwise (y up), each followed by the
// holes that lie in it.
struct ClipPolygon {
  std::vector<IntPoint> points;
  std::vector<std::int32_t> ringCounts;
};

class KwClipper {
 public:
  KwClipper() = default;
  virtual ~KwClipper() = default;

  void Clear();
  void SetFrame(const IntPoint* points, std::uint32_t count);
  // The key names the polygon that follows; a key used before is remapped.
  void BeginPolygon(std::int32_t key);
  void BeginRing();
  void AddPoint(const IntPoint& point);
  // The number of polygons, or -1 when a key was registered twice or a
  // clipping run failed (the results must not be read then).
  int Execute();
  // False for an unknown key (the outputs stay as they were).
  bool GetResult(std::int32_t key, ClipPolygon* inside, ClipPolygon* outside) const;

 private:
  bool clipToFrame();
  bool cutByLaterPolygons();

  std::vector<ClipperLib::Paths> m_polygons;
  ClipperLib::Paths m_frame;
  std::vector<ClipperLib::Paths> m_results;
  std::vector<ClipperLib::Paths> m_outsides;
  std::unordered_map<std::int32_t, std::size_t> m_keys;
};
