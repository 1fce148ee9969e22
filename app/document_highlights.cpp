// How the main document highlights edges and areas in the map view: an
// edge drawn with a 3-pixel pen and a small circle at every vertex, an area
// with its rings highlighted and a diagonal-cross hatch over its surface.

#include <algorithm>
#include <vector>

#include "app/torvane_doc.h"
#include "chart/model/topology.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pen_scope.h"

namespace app {
namespace {

namespace gdi = platform::gdi;

constexpr int kEdgePenWidth = 3;
constexpr int kVertexCircleRadius = 4;

const ChEdgeRecord* liveEdgeOf(const ChTopology* topology, int index) {
  if (!topology || !topology->tables || index < 1 || index >= topology->tables->edges.count) return nullptr;
  const ChEdgeRecord& edge = topology->tables->edges.records[index];
  return (edge.flags & kChElemLive) ? &edge : nullptr;
}

bool unreachable(const _xy_& point) { return point.x == INT32_MIN || point.y == INT32_MIN; }

}  // namespace

void TorvaneDoc::DrawEdge(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  const ChEdgeRecord* edge = liveEdgeOf(topology, index);
  if (!edge || !(edge->flags & kChEdgeConnected)) {
    DraskEditorDoc::DrawEdge(dc, index, topology, chart);  // 3D point sets: the base marks
    return;
  }
  const bool inverting = GetInvertingHighlights() != 0;
  {
    const auto pen = gdi::HighlightPenScope(dc, kEdgePenWidth, inverting, GetHighlightColour());
    DrawEdgeLine(dc, index, chart);
  }
  std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount));
  ChartToView(edge->vertices, view.data(), edge->vertexCount);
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
  if (!topology || !topology->tables || area < 1 || area >= topology->tables->areas.count) return 0;
  const ChElementTables& t = *topology->tables;
  const ChAreaRecord& record = t.areas.records[area];
  if (!(record.flags & kChElemLive)) return 0;
  const auto addEdge = [&](std::int32_t index, bool reversed) {
    const ChEdgeRecord* edge = liveEdgeOf(topology, index);
    if (!edge || edge->vertexCount < 2) return 0;
    std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount));
    ChartToView(edge->vertices, view.data(), edge->vertexCount);
    if (reversed) std::reverse(view.begin(), view.end());
    for (std::size_t i = 0; i + 1 < view.size(); ++i) points.push_back({view[i].x, view[i].y});
    return edge->vertexCount - 1;
  };
  for (std::int32_t r = 0; r < record.refCount; ++r) {
    const ChElementRef ref = record.refs[r];
    int added = 0;
    if (ref & kChKindEdge) {
      added = addEdge(chRefIndex(ref), (ref & kChRefReversed) != 0);
    } else if (chRefIndex(ref) < t.lines.count) {
      const ChLineRecord& line = t.lines.records[chRefIndex(ref)];
      for (std::int32_t k = 0; k < line.refCount; ++k)
        added += addEdge(chRefIndex(line.refs[k]), (line.refs[k] & kChRefReversed) != 0);
    }
    counts.push_back(added);
  }
  return static_cast<int>(counts.size());
}

void TorvaneDoc::DrawArea(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  if (!topology || !topology->tables || index < 1 || index >= topology->tables->areas.count) return;
  const ChAreaRecord& record = topology->tables->areas.records[index];
  if (!(record.flags & kChElemLive)) return;
  for (std::int32_t r = 0; r < record.refCount; ++r) {
    if (record.refs[r] & kChKindEdge) DrawEdge(dc, chRefIndex(record.refs[r]), topology, chart);
    else DrawContour(dc, chRefIndex(record.refs[r]), topology, chart);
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
