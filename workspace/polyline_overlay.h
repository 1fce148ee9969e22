#pragma once
// A path the user draws over the map, in view pixels: the editor draws it
// while it is active and uses its length (the traffic-sign distance).

#include <cstdint>
#include <vector>

#include "platform/gdi/device_context.h"

class PolylineOverlay {
 public:
  // The overlay draws while the low byte of the value is not 0; a value
  // whose low byte is 0 also empties the points and resets the target.
  void SetActive(int value);
  bool IsActive() const { return (m_active & 0xFF) != 0; }
  void AddPoint(std::int32_t x, std::int32_t y);
  const std::vector<platform::gdi::POINT>& Points() const { return m_points; }
  // What the editor stores with the path; -1 for none.
  int Target() const { return m_target; }
  void SetTarget(int target) { m_target = target; }
  // A 3-pixel magenta line through the points, when active with two or more;
  // the context keeps its pen.
  void Draw(platform::gdi::HDC dc) const;
  // The sum of the segment lengths in pixels (0 below two points).
  double Length() const;

 private:
  int m_active = 0;
  std::vector<platform::gdi::POINT> m_points;
  int m_target = -1;
};
