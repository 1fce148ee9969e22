#pragma once
// A chart measured as a raster picture: the foreground context narrowed to
// the one chart for as long as a scope lives, and the view fitted to the
// chart's extent at the chart's own scale and a resolution, which gives the
// picture's last pixel column and row.

#include <cstddef>
#include <memory>
#include <vector>

#include "presentation/draw/views.h"

// The context's chart list narrowed to one chart while the object lives; the
// chart list and the projection are put back afterwards and, unless asked
// not to (a pass that left the projection alone), the view rebuilt.
class SoleChartScope {
 public:
  SoleChartScope(ZizEdovive* view, _chart_* chart, bool rebuildAfter = true);
  ~SoleChartScope();
  SoleChartScope(const SoleChartScope&) = delete;
  SoleChartScope& operator=(const SoleChartScope&) = delete;
  // False when the chart is not in the context (nothing narrowed then).
  bool HasChart() const { return m_position != kAbsent; }

 private:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  ZizEdovive* m_view;
  GeodProjection m_projection;
  std::vector<std::unique_ptr<ViewChartEntry>> m_others;
  std::size_t m_position = kAbsent;
  bool m_rebuildAfter;
};

// Sets the narrowed view to dpi and the chart's scale with its north-west
// corner at pixel (0, 0); the chart's south-east corner falls on the last
// column and row. False when the chart has no border or the corner falls
// outside the 32-bit range.
bool FitViewToChartRaster(ZizEdovive* view, _chart_* chart, int dpi, int& lastColumn, int& lastRow);
