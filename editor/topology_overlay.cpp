// The topology overlay: nodes, edges, contours, areas and the heights of 3D
// edges of a chart drawn over its presentation in the spatial colour, and
// the object in edit in the editing colour. Every routine draws only inside
// the target's clip box and converts an element's box before its points.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/scratch_cache.h"
#include "editor/drask_editor_doc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pen_scope.h"
#include "platform/gdi/text.h"

namespace gdi = platform::gdi;

namespace {

using chart::model::Elements;

constexpr std::int32_t kLocalPoints = 256;
constexpr int kVertexMarkHalf = 2;
constexpr std::uint16_t kEdgeDegenerate = 0x08;
constexpr std::uint16_t kMasked = 0x400;

bool boxMeets(const _xy_& a, const _xy_& b, const gdi::RECT& clip) {
  return std::max(a.x, b.x) >= clip.left && std::min(a.x, b.x) <= clip.right && std::max(a.y, b.y) >= clip.top &&
         std::min(a.y, b.y) <= clip.bottom;
}

bool segmentMeets(const gdi::POINT& a, const gdi::POINT& b, const gdi::RECT& clip) {
  return std::max(a.x, b.x) >= clip.left && std::min(a.x, b.x) <= clip.right && std::max(a.y, b.y) >= clip.top &&
         std::min(a.y, b.y) <= clip.bottom;
}

// Vertical and horizontal segments cut to the clip rectangle.
void cutToClip(gdi::POINT& a, gdi::POINT& b, const gdi::RECT& clip) {
  if (a.x == b.x) {
    a.y = std::clamp(a.y, clip.top - 1, clip.bottom + 1);
    b.y = std::clamp(b.y, clip.top - 1, clip.bottom + 1);
  } else if (a.y == b.y) {
    a.x = std::clamp(a.x, clip.left - 1, clip.right + 1);
    b.x = std::clamp(b.x, clip.left - 1, clip.right + 1);
  }
}

}  // namespace

gdi::COLORREF DraskEditorDoc::OverlayColour(int number) {
  static constexpr gdi::COLORREF kColours[8] = {0x000000, 0x800000, 0x008000, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  return kColours[number & 7];
}

void DraskEditorDoc::DrawTopologyOverlay(gdi::HDC dc, _chart_* chart) {
  chart = chart ? chart : GetActiveChart();
  if (!chart || !Elements(&chart->topology).present()) return;
  const std::uint32_t word = GetShowMode();
  if (word & kShowNodes) DrawNodes(dc, chart, false);
  if ((word & (kShowEdgesBase | kShowEdges)) == (kShowEdgesBase | kShowEdges)) DrawEdges(dc, chart, false);
  if ((word & (kShowEdgesBase | kShow3DEdges)) == (kShowEdgesBase | kShow3DEdges)) Draw3DEdges(dc, chart);
  if (word & kShowLines) DrawLines(dc, chart);
  if (word & kShowAreas) DrawAreas(dc, chart);
}

void DraskEditorDoc::DrawNodes(gdi::HDC dc, _chart_* chart, bool edit) {
  const auto nodes = Elements(&chart->topology).nodes();
  const int d = m_overlay.nodeHalfSize;
  gdi::RECT clip{};
  gdi::GetClipBox(dc, &clip);
  clip = {clip.left - 3 * d, clip.top - 3 * d, clip.right + 3 * d, clip.bottom + 3 * d};
  PushChartTransform(chart);
  const gdi::COLORREF colour = GetDocColour(DocColour::Spatial);
  gdi::PenScope pen(dc, m_overlay.nodeStyle, m_overlay.nodeEdgeWidth, colour);
  const gdi::HGDIOBJ oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
  for (const std::int32_t i : nodes.liveIndicesDescending()) {
    _xy_ v{};
    const _xy_ p = nodes[i].position();
    ChartToView(&p, &v, 1);
    if (v.x < clip.left || v.x > clip.right || v.y < clip.top || v.y > clip.bottom) continue;
    std::uint8_t flag = 0;
    if (edit && ch_GetProtectedFlag(&chart->topology, kChKindNode, i, &flag) == CH_OK && flag) {
      gdi::PenScope thin(dc, gdi::PS_SOLID, 1, colour);
      gdi::Rectangle(dc, v.x - d, v.y - d, v.x + d + 1, v.y + d + 1);
      continue;
    }
    gdi::Rectangle(dc, v.x - d, v.y - d, v.x + d + 1, v.y + d + 1);
  }
  gdi::SelectObject(dc, oldBrush);
  PopChartTransform();
}

void DraskEditorDoc::DrawEdges(gdi::HDC dc, _chart_* chart, bool edit) {
  const Elements elements(&chart->topology);
  const auto edges = elements.edges();
  const std::uint32_t word = GetShowMode();
  const bool leaveContourEdges =
      (word & (kShowLines | kShowAreas)) == (kShowLines | kShowAreas) && elements.hasUserLists();
  gdi::RECT clip{};
  gdi::GetClipBox(dc, &clip);
  const gdi::COLORREF colour = GetDocColour(DocColour::Spatial);
  PushChartTransform(chart);
  gdi::PenScope pen(dc, m_overlay.edgeStyle, m_overlay.nodeEdgeWidth, colour);
  for (const std::int32_t i : edges.liveIndicesDescending()) {
    // A node-less 3D point set (soundings) is points, not a path: its
    // heights are drawn by Draw3DEdges.
    if (!edges[i].isConnected()) continue;
    if (leaveContourEdges) {
      const auto users = edges.elementUsers(i);
      const bool inContour =
          std::any_of(users.begin(), users.end(), [](std::uint32_t user) { return (user & 0xFF) == kChKindLine; });
      if (inContour) continue;
    }
    std::uint8_t flag = 0;
    if (edit && ch_GetProtectedFlag(&chart->topology, kChKindEdge, i, &flag) == CH_OK && flag) {
      gdi::PenScope thin(dc, gdi::PS_SOLID, 1, colour);
      DrawEdgeShape(dc, i, chart, clip);
      continue;
    }
    DrawEdgeShape(dc, i, chart, clip);
  }
  PopChartTransform();
}

void DraskEditorDoc::DrawEdgeShape(gdi::HDC dc, std::int32_t index, _chart_* chart, const gdi::RECT& clip) {
  ChTopology* topology = &chart->topology;
  const auto edge = Elements(topology).edges()[index];
  if (edge.vertices().empty()) return;
  const ChExtent& extent = edge.box();
  const _xy_ corners[2] = {{extent.xmin, extent.ymin}, {extent.xmax, extent.ymax}};
  _xy_ box[2];
  ChartToView(corners, box, 2);
  if (!boxMeets(box[0], box[1], clip)) return;
  if (box[0].x == box[1].x && box[0].y == box[1].y) return;
  if (edge.flags() & kEdgeDegenerate) {
    _xy_ v{};
    ChartToView(edge.vertices().data(), &v, 1);
    const int r = m_overlay.nodeRadius;
    gdi::Ellipse(dc, v.x - r, v.y - r, v.x + r + 1, v.y + r + 1);
    return;
  }
  // Points go through a local buffer; longer edges through the chart's
  // scratch memory, or only their first points when there is none.
  _xy_ local[kLocalPoints];
  _xy_* view = local;
  std::int32_t count = edge.vertexCount();
  void* scratch = nullptr;
  if (count > kLocalPoints) {
    scratch = ch_TempAlloc(topology, sizeof(_xy_) * static_cast<std::size_t>(count));
    if (scratch) {
      view = static_cast<_xy_*>(scratch);
    } else {
      count = kLocalPoints;
    }
  }
  ChartToView(edge.vertices().data(), view, count);
  const bool marks = (GetShowMode() & kShowVertices) && count > 2;
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    gdi::POINT a{view[i].x, view[i].y};
    gdi::POINT b{view[i + 1].x, view[i + 1].y};
    if (!segmentMeets(a, b, clip)) continue;
    if (marks) {
      const gdi::POINT diamond[5] = {{b.x - kVertexMarkHalf, b.y}, {b.x, b.y - kVertexMarkHalf},
                                     {b.x + kVertexMarkHalf, b.y}, {b.x, b.y + kVertexMarkHalf},
                                     {b.x - kVertexMarkHalf, b.y}};
      gdi::Polyline(dc, diamond, 5);
    }
    cutToClip(a, b, clip);
    const gdi::POINT segment[2] = {a, b};
    gdi::Polyline(dc, segment, 2);
  }
  if (scratch) ch_TempFree(topology, scratch);
}

// Marks of the edges to draw (1 masked, 2 plain), drawn plain in the pen
// given, masked dotted in its colour.
void DraskEditorDoc::drawMarkedEdges(gdi::HDC dc, _chart_* chart, const std::vector<std::uint8_t>& marks, int style,
                                     int width, gdi::COLORREF colour, const gdi::RECT& clip) {
  {
    gdi::PenScope pen(dc, style, width, colour);
    for (std::size_t e = 1; e < marks.size(); ++e)
      if (marks[e] == 2) DrawEdgeShape(dc, static_cast<std::int32_t>(e), chart, clip);
  }
  gdi::PenScope dotted(dc, gdi::PS_DOT, 1, colour);
  for (std::size_t e = 1; e < marks.size(); ++e)
    if (marks[e] == 1) DrawEdgeShape(dc, static_cast<std::int32_t>(e), chart, clip);
}

bool DraskEditorDoc::markLineEdges(_chart_* chart, std::int32_t line, std::vector<std::uint8_t>& marks,
                                   const gdi::RECT& clip) {
  const Elements elements(&chart->topology);
  const auto record = elements.lines()[line];
  const std::uint8_t mark = (record.flags() & kMasked) ? 1 : 2;
  for (const ChElementRef ref : record.refs()) {
    const std::int32_t edge = chRefIndex(ref);
    if (!elements.edges().contains(edge)) continue;
    const ChExtent& b = elements.edges()[edge].box();
    const _xy_ corners[2] = {{b.xmin, b.ymin}, {b.xmax, b.ymax}};
    _xy_ box[2];
    ChartToView(corners, box, 2);
    if (boxMeets(box[0], box[1], clip)) marks[static_cast<std::size_t>(edge)] = mark;
  }
  return true;
}

void DraskEditorDoc::DrawLines(gdi::HDC dc, _chart_* chart) {
  const Elements elements(&chart->topology);
  const auto lines = elements.lines();
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(std::max(elements.edges().count(), 1)), 0);
  gdi::RECT clip{};
  gdi::GetClipBox(dc, &clip);
  const bool areasTakeTheirs = (GetShowMode() & kShowAreas) && elements.hasUserLists();
  PushChartTransform(chart);
  for (const std::int32_t line : lines.liveIndicesDescending()) {
    if (areasTakeTheirs && !lines.elementUsers(line).empty()) continue;
    const ChExtent& extent = lines[line].box();
    const _xy_ corners[2] = {{extent.xmin, extent.ymin}, {extent.xmax, extent.ymax}};
    _xy_ box[2];
    ChartToView(corners, box, 2);
    if (!boxMeets(box[0], box[1], clip)) continue;
    markLineEdges(chart, line, marks, clip);
  }
  drawMarkedEdges(dc, chart, marks, m_overlay.lineStyle, m_overlay.lineWidth, OverlayColour(m_overlay.lineColour), clip);
  PopChartTransform();
}

void DraskEditorDoc::DrawAreas(gdi::HDC dc, _chart_* chart) {
  const Elements elements(&chart->topology);
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(std::max(elements.edges().count(), 1)), 0);
  gdi::RECT clip{};
  gdi::GetClipBox(dc, &clip);
  PushChartTransform(chart);
  for (const std::int32_t area : elements.areas().liveIndicesDescending()) {
    for (const ChElementRef ref : elements.areas()[area].refs()) {
      const std::int32_t ring = chRefIndex(ref);
      if (ref & kChKindEdge) {
        if (elements.edges().contains(ring))
          marks[static_cast<std::size_t>(ring)] = (elements.edges()[ring].flags() & kMasked) ? 1 : 2;
      } else if (elements.lines().contains(ring)) {
        markLineEdges(chart, ring, marks, clip);
      }
    }
  }
  drawMarkedEdges(dc, chart, marks, m_overlay.areaStyle, m_overlay.areaWidth, OverlayColour(m_overlay.areaColour), clip);
  PopChartTransform();
}

void DraskEditorDoc::Draw3DEdges(gdi::HDC dc, _chart_* chart) {
  const auto edges = Elements(&chart->topology).edges();
  gdi::RECT clip{};
  gdi::GetClipBox(dc, &clip);
  const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, gdi::GetStockObject(gdi::SYSTEM_FIXED_FONT));
  const gdi::COLORREF oldText = gdi::SetTextColor(dc, GetDocColour(DocColour::Spatial));
  const gdi::UINT oldAlign = gdi::SetTextAlign(dc, gdi::TA_LEFT | gdi::TA_TOP);
  const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  PushChartTransform(chart);
  for (const std::int32_t i : edges.liveIndicesDescending()) {
    const auto edge = edges[i];
    if (!edge.is3D() || edge.vertices().empty()) continue;
    const ChExtent& extent = edge.box();
    const _xy_ corners[2] = {{extent.xmin, extent.ymin}, {extent.xmax, extent.ymax}};
    _xy_ box[2];
    ChartToView(corners, box, 2);
    if (!boxMeets(box[0], box[1], clip)) continue;
    const auto heights = edge.depths();
    for (std::size_t v = 0; v < edge.vertices().size(); ++v) {
      _xy_ at{};
      ChartToView(&edge.vertices()[v], &at, 1);
      char text[16];
      const int length = std::snprintf(text, sizeof text, "%d", heights[v]);
      gdi::SIZE size{};
      gdi::GetTextExtentPoint32A(dc, text, length, &size);
      gdi::TextOutA(dc, at.x - size.cx / 2, at.y - size.cy / 2, text, length);
    }
  }
  PopChartTransform();
  gdi::SetBkMode(dc, oldMode);
  gdi::SetTextAlign(dc, oldAlign);
  gdi::SetTextColor(dc, oldText);
  gdi::SelectObject(dc, oldFont);
}

void DraskEditorDoc::DrawObjectInEdit(gdi::HDC dc, _chart_* chart, int style) {
  chart = chart ? chart : m_editChart;
  if (!chart || !Elements(&chart->topology).present()) return;

  // The editing colour and width stand in for the spatial ones for this call.
  const gdi::COLORREF spatial = GetDocColour(DocColour::Spatial);
  const std::uint32_t word = GetShowMode();
  const int width = m_overlay.nodeEdgeWidth;
  SetDocColour(DocColour::Spatial, GetDocColour(DocColour::Edit));
  SetShowMode(word & ~0xB63u);
  m_overlay.nodeEdgeWidth = style == 3 ? 2 : 1;
  if (style == 0 || style == 2 || style == 3) DrawNodes(dc, chart, style == 3);
  if (style == 1 || style == 2 || style == 3) DrawEdges(dc, chart, style == 3);
  m_overlay.nodeEdgeWidth = width;
  SetShowMode(word);
  SetDocColour(DocColour::Spatial, spatial);
}
