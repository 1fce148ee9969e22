#pragma once
// The mask records of the output engine: polygons that symbols, strings and
// soundings cut out of the line work of named colours, grouped by colour
// name, and the text and symbol borders the drawing operations collect.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/model/chart_types.h"
#include "output/geometry/line_geometry.h"
#include "output/geometry/polyline_cutter.h"
#include "platform/gdi/handles.h"

namespace output {

// One mask polygon, placed at an anchor (the masking feature's reference
// point), with its box.
struct CutterArea {
  std::vector<PointD> points;
  _xy_ anchor{0, 0};
  double xmin = 2147483647.0;
  double ymin = 2147483647.0;
  double xmax = -2147483648.0;
  double ymax = -2147483648.0;

  // Appends the point and widens the box by it.
  void AddPoint(double x, double y);
};

inline constexpr std::int32_t kMaskCut = 1;
inline constexpr std::int32_t kMaskClip = 2;

// The mask polygons of one colour name and kind. A clip pool owns the
// region made from its areas.
struct CutterAreaPool {
  CutterAreaPool() = default;
  CutterAreaPool(const CutterAreaPool& other);
  CutterAreaPool& operator=(const CutterAreaPool& other);
  CutterAreaPool(CutterAreaPool&& other) noexcept;
  CutterAreaPool& operator=(CutterAreaPool&& other) noexcept;
  ~CutterAreaPool();

  std::vector<CutterArea> areas;
  std::string name;
  std::int32_t kind = 0;
  platform::gdi::HRGN region = nullptr;
  std::int32_t pointTotal = 0;
};

// Pools order by name (byte-wise), then by kind.
bool operator<(const CutterAreaPool& a, const CutterAreaPool& b);

// A cut mask of one drawing pass: the cutter that breaks the lines of a colour.
struct MaskCutter {
  std::string name;
  std::unique_ptr<PolylineCutter> cutter;
};

// A text or symbol border: one closed outline.
struct StringBorder {
  std::vector<PointD> points;
};
using StringBorders = std::vector<StringBorder>;

}  // namespace output
