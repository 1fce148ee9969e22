// How the main document highlights edges and areas in the map view: an
// edge drawn with a 3-pixel pen and a small circle at every vertex, an area
// with its rings highlighted and a diagonal-cross hatch over its surface.

#include <algorithm>
#include <optional>
#include <vector>

#include "app/torvane_doc.h"
#include "chart/model/element_view.h"
#include "chart/model/topology.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pen_scope.h"

namespace app {
namespace {

namespace gdi = platform::gdi;

constexpr int kEdgePenWidth = 3;
constexpr int kVertexCircleRadius = 4;

std::optional<chart::model::EdgeRow> liveEdgeOf(const ChTopology* topology, int index) {
  return chart::model::Elements(topology).edges().liveRow(index);
}

bool unreachable(const _xy_& point) { return point.x == INT32_MIN || point.y == INT32_MIN; }

}  // namespace

void TorvaneDoc::DrawEdge(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  const auto edge = liveEdgeOf(topology, index);
  if (!edge || !edge->isConnected()) {
    DraskEditorDoc::DrawEdge(dc, index, topology, chart);  // 3D point sets: the base marks
    return;
  }
  const bool inverting = GetInvertingHighlights() != 0;
  {
    const auto pen = gdi::HighlightPenScope(dc, kEdgePenWidth, inverting, GetHighlightColour());
    DrawEdgeLine(dc, index, chart);
  }
  std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount()));
  ChartToView(edge->vertices().data(), view.data(), edge->vertexCount());
  const auto pen = gdi::HighlightPenScope(dc, 1, inverting, GetHighlightColour());
  for (auto it = view.rbegin(); it != view.rend(); ++it) {
    if (unreachable(*it)) continue;
    gdi::Ellipse(dc, it->x - kVertexCircleRadius, it->y - kVertexCircleRadius, it->x + kVertexCircleRadius + 1,
                 it->y + kVertexCircleRadius + 1);
  }
}

int TorvaneDoc::BuildAreaPolygons(ChTopology* topology, int area, std::vector<gdi::POINT>& points,
                                  std::vector<int>& counts) {
  points.clear();
  counts.clear();
  const chart::model::Elements elements(topology);
  const auto record = elements.areas().liveRow(area);
  if (!record) return 0;
  const auto addEdge = [&](std::int32_t index, bool reversed) {
    const auto edge = liveEdgeOf(topology, index);
    if (!edge || edge->vertexCount() < 2) return 0;
    std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount()));
    ChartToView(edge->vertices().data(), view.data(), edge->vertexCount());
    if (reversed) std::reverse(view.begin(), view.end());
    for (std::size_t i = 0; i + 1 < view.size(); ++i) points.push_back({view[i].x, view[i].y});
    return edge->vertexCount() - 1;
  };
  for (const ChElementRef ref : record->refs()) {
    int added = 0;
    if (ref & kChKindEdge) {
      added = addEdge(chRefIndex(ref), (ref & kChRefReversed) != 0);
    } else if (chRefIndex(ref) < elements.lines().count()) {
      for (const ChElementRef edge : elements.lines()[chRefIndex(ref)].refs())
        added += addEdge(chRefIndex(edge), (edge & kChRefReversed) != 0);
    }
    counts.push_back(added);
  }
  return static_cast<int>(counts.size());
}

void TorvaneDoc::DrawArea(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  const auto record = chart::model::Elements(topology).areas().liveRow(index);
  if (!record) return;
  for (const ChElementRef ring : record->refs()) {
    if (ring & kChKindEdge) DrawEdge(dc, chRefIndex(ring), topology, chart);
    else DrawContour(dc, chRefIndex(ring), topology, chart);
  }

  std::vector<gdi::POINT> points;
  std::vector<int> counts;
  if (BuildAreaPolygons(topology, index, points, counts) == 0 || points.empty()) return;
  const bool inverting = GetInvertingHighlights() != 0;
  const gdi::HBRUSH hatch = gdi::CreateHatchBrush(gdi::HS_DIAGCROSS, inverting ? 0xFFFFFF : GetHighlightColour());
  const gdi::HBRUSH oldBrush = gdi::SelectObject(dc, hatch);
  const gdi::HPEN oldPen = gdi::SelectObject(dc, gdi::HPEN(gdi::GetStockObject(gdi::NULL_PEN)));
  const int oldFill = gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
  const int oldBack = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const int oldMode = gdi::SetROP2(dc, inverting ? gdi::R2_XORPEN : gdi::R2_COPYPEN);
  if (counts.size() == 1) {
    gdi::Polygon(dc, points.data(), counts[0]);
  } else {
    gdi::PolyPolygon(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
  }
  gdi::SetROP2(dc, oldMode);
  gdi::SetBkMode(dc, oldBack);
  gdi::SetPolyFillMode(dc, oldFill);
  gdi::SelectObject(dc, oldPen);
  gdi::SelectObject(dc, oldBrush);
  gdi::DeleteObject(hatch);
}

}  // namespace app
