// CtxSheetDoc's selection: elements of the charts' topologies that every
// chart view draws highlighted over its picture. In inverting mode a second
// drawing removes a highlight, so adding and removing one never repaints.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "chart/model/feature_table.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_types.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/sheet_view.h"

namespace gdi = platform::gdi;

namespace {

constexpr int kHighlightPenWidth = 3;
constexpr int kNodeRadiusSetting = 6;        // display setting: node and vertex circles
constexpr int kDegenerateRadiusSetting = 11; // display setting: circle of a degenerate edge
constexpr int kVertex3DRadiusSetting = 12;   // display setting: circles at 3D-edge vertices

const ChElementTables* tablesOf(const ChTopology* topology) { return topology ? topology->tables : nullptr; }

const ChNodeRecord* liveNode(const ChTopology* topology, int index) {
  const ChElementTables* tables = tablesOf(topology);
  if (!tables || index < 1 || index >= tables->nodes.count) return nullptr;
  const ChNodeRecord& node = tables->nodes.records[index];
  return (node.flags & kChNodeLive) ? &node : nullptr;
}

const ChEdgeRecord* liveEdge(const ChTopology* topology, int index) {
  const ChElementTables* tables = tablesOf(topology);
  if (!tables || index < 1 || index >= tables->edges.count) return nullptr;
  const ChEdgeRecord& edge = tables->edges.records[index];
  return (edge.flags & kChElemLive) ? &edge : nullptr;
}

const ChLineRecord* liveLine(const ChTopology* topology, int index) {
  const ChElementTables* tables = tablesOf(topology);
  if (!tables || index < 1 || index >= tables->lines.count) return nullptr;
  const ChLineRecord& line = tables->lines.records[index];
  return (line.flags & kChElemLive) ? &line : nullptr;
}

const ChAreaRecord* liveArea(const ChTopology* topology, int index) {
  const ChElementTables* tables = tablesOf(topology);
  if (!tables || index < 1 || index >= tables->areas.count) return nullptr;
  const ChAreaRecord& area = tables->areas.records[index];
  return (area.flags & kChNodeLive) ? &area : nullptr;
}

// The highlight pen selected for the guard's lifetime: in inverting mode one
// that inverts what lies below, so drawing twice restores the picture.
class HighlightPen {
 public:
  HighlightPen(gdi::HDC dc, bool inverting, gdi::COLORREF colour)
      : m_dc(dc), m_pen(gdi::CreatePen(gdi::PS_SOLID, kHighlightPenWidth, inverting ? 0 : colour)) {
    m_oldPen = gdi::SelectObject(dc, m_pen);
    m_oldBrush = gdi::SelectObject(dc, gdi::HBRUSH(gdi::GetStockObject(gdi::NULL_BRUSH)));
    m_oldMode = gdi::SetROP2(dc, inverting ? gdi::R2_NOT : gdi::R2_COPYPEN);
  }
  ~HighlightPen() {
    gdi::SetROP2(m_dc, m_oldMode);
    gdi::SelectObject(m_dc, m_oldBrush);
    gdi::SelectObject(m_dc, m_oldPen);
    gdi::DeleteObject(m_pen);
  }
  HighlightPen(const HighlightPen&) = delete;
  HighlightPen& operator=(const HighlightPen&) = delete;

 private:
  gdi::HDC m_dc;
  gdi::HPEN m_pen;
  gdi::HPEN m_oldPen;
  gdi::HBRUSH m_oldBrush;
  int m_oldMode;
};

bool unreachable(const _xy_& point) {
  return point.x == static_cast<std::int32_t>(0x80000000) || point.y == static_cast<std::int32_t>(0x80000000);
}

void circle(gdi::HDC dc, const _xy_& centre, int radius) {
  gdi::Ellipse(dc, centre.x - radius, centre.y - radius, centre.x + radius + 1, centre.y + radius + 1);
}

}  // namespace

// --- Elements -----------------------------------------------------------------------------

int CtxSheetDoc::ElementExists(int type, int index, int subIndex, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart) return 0;
  const ChTopology* topology = &chart->topology;
  switch (type & 0xFFFF) {
    case kElemFeature:
    case kElemFeatureObject:
      return chart->featureTable && index >= 0 && index < chart->featureTable->rowCount &&
                     !ch_IsRowFree(chart->featureTable, index)
                 ? 1
                 : 0;
    case kElemNode:
      return liveNode(topology, index) ? 1 : 0;
    case kElemEdge:
    case kElemConnectedEdge:
    case kElemEdge3D:
      return liveEdge(topology, index) ? 1 : 0;
    case kElemContour:
      return liveLine(topology, index) ? 1 : 0;
    case kElemArea:
      return liveArea(topology, index) ? 1 : 0;
    case kElemEdgeVertex: {
      const ChEdgeRecord* edge = liveEdge(topology, index);
      return edge && subIndex >= 0 && subIndex < edge->vertexCount ? 1 : 0;
    }
    default:
      return 0;
  }
}

int CtxSheetDoc::ShowElement(int type, int index, int subIndex, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !ElementExists(type, index, subIndex, chart)) return 0;
  const ChTopology* topology = &chart->topology;
  const auto showBox = [&](const ChExtent& box) {
    const std::int32_t width = box.xmax - box.xmin;
    const std::int32_t height = box.ymax - box.ymin;
    if (width <= 1 && height <= 1) return CentreOnChartPoint({box.xmin, box.ymin}, chart);
    const std::int32_t margin = std::max(width / 10, height / 10);
    return ZoomToChartRect({box.xmin - margin, box.ymin - margin, box.xmax + margin, box.ymax + margin}, chart);
  };
  switch (type & 0xFFFF) {
    case kElemFeature:
    case kElemFeatureObject: {
      const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, index));
      if (!ref || (*ref & 0xFF) == 0 || static_cast<int>(*ref >> 8) < 1) return 0;
      return ShowElement(static_cast<int>(*ref & 0xFF), static_cast<int>(*ref >> 8), 0, chart);
    }
    case kElemNode: {
      const ChNodeRecord* node = liveNode(topology, index);
      return CentreOnChartPoint({node->x, node->y}, chart);
    }
    case kElemEdgeVertex:
    case kElemEdgeVertex3D:
      return CentreOnChartPoint(liveEdge(topology, index)->vertices[subIndex], chart);
    case kElemEdge:
    case kElemConnectedEdge:
    case kElemEdge3D:
      return showBox(liveEdge(topology, index)->box);
    case kElemContour:
      return showBox(liveLine(topology, index)->box);
    case kElemArea: {
      const ChAreaRecord* area = liveArea(topology, index);
      if (area->refCount < 1) return 0;
      const ChElementRef first = area->refs[0];
      const int element = static_cast<int>(first >> 8);
      if (first & 2) {
        const ChEdgeRecord* edge = liveEdge(topology, element);
        return edge ? showBox(edge->box) : 0;
      }
      const ChLineRecord* line = liveLine(topology, element);
      return line ? showBox(line->box) : 0;
    }
    default:
      return 0;
  }
}

void CtxSheetDoc::DrawElement(gdi::HDC dc, int type, int index, int subIndex, ChTopology* topology, _chart_* chart) {
  if (!dc || !tablesOf(topology)) return;
  switch (type & 0xFFFF) {
    case kElemNode: DrawNode(dc, index, topology, chart); break;
    case kElemEdge:
    case kElemConnectedEdge:
    case kElemEdge3D: DrawEdge(dc, index, topology, chart); break;
    case kElemContour: DrawContour(dc, index, topology, chart); break;
    case kElemArea: DrawArea(dc, index, topology, chart); break;
    case kElemEdgeVertex:
    case kElemEdgeVertex3D: DrawEdgeVertex(dc, index, subIndex, topology, chart); break;
    default: break;
  }
}

void CtxSheetDoc::DrawNode(gdi::HDC dc, int index, ChTopology* topology, _chart_*) {
  const ChNodeRecord* node = liveNode(topology, index);
  if (!node) return;
  _xy_ view;
  const _xy_ point{node->x, node->y};
  ChartToView(&point, &view, 1);
  if (unreachable(view)) return;
  HighlightPen pen(dc, m_invertingHighlights != 0, m_highlightColour);
  circle(dc, view, DisplaySetting(kNodeRadiusSetting));
}

void CtxSheetDoc::DrawEdgeVertex(gdi::HDC dc, int index, int vertex, ChTopology* topology, _chart_*) {
  const ChEdgeRecord* edge = liveEdge(topology, index);
  if (!edge || vertex < 0 || vertex >= edge->vertexCount) return;
  _xy_ view;
  ChartToView(&edge->vertices[vertex], &view, 1);
  if (unreachable(view)) return;
  HighlightPen pen(dc, m_invertingHighlights != 0, m_highlightColour);
  circle(dc, view, DisplaySetting(kNodeRadiusSetting));
}

void CtxSheetDoc::DrawEdge(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  const ChEdgeRecord* edge = liveEdge(topology, index);
  if (!edge) return;
  if (edge->flags & kChEdgeConnected) {
    HighlightPen pen(dc, m_invertingHighlights != 0, m_highlightColour);
    DrawEdgeLine(dc, index, chart);
    return;
  }
  if (!(edge->flags & kChEdge3D)) return;
  HighlightPen pen(dc, m_invertingHighlights != 0, m_highlightColour);
  std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount));
  ChartToView(edge->vertices, view.data(), edge->vertexCount);
  for (const _xy_& point : view)
    if (!unreachable(point)) circle(dc, point, DisplaySetting(kVertex3DRadiusSetting));
}

void CtxSheetDoc::DrawEdgeLine(gdi::HDC dc, int index, _chart_* chart) {
  chart = ChartOrActive(chart);
  const ChEdgeRecord* edge = chart ? liveEdge(&chart->topology, index) : nullptr;
  if (!edge || edge->vertexCount < 1) return;
  gdi::RECT clip{};
  gdi::GetClipBox(dc, &clip);
  PushChartTransform(chart);
  const _xy_ corners[2] = {{edge->box.xmin, edge->box.ymin}, {edge->box.xmax, edge->box.ymax}};
  _xy_ box[2];
  ChartToView(corners, box, 2);
  const bool meets = !unreachable(box[0]) && !unreachable(box[1]) &&
                     std::max(box[0].x, box[1].x) >= clip.left && std::min(box[0].x, box[1].x) <= clip.right &&
                     std::max(box[0].y, box[1].y) >= clip.top && std::min(box[0].y, box[1].y) <= clip.bottom;
  if (meets) {
    std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount));
    ChartToView(edge->vertices, view.data(), edge->vertexCount);
    if (edge->flags & kChElemDegenerate) circle(dc, view[0], DisplaySetting(kDegenerateRadiusSetting));
    for (std::size_t i = 1; i < view.size(); ++i) {
      _xy_ a = view[i - 1];
      _xy_ b = view[i];
      if (unreachable(a) || unreachable(b)) continue;
      if (a.x == b.x && a.y == b.y) continue;  // nothing to draw
      // Both ends beyond one side of the clip box: the segment is not seen.
      if ((a.x < clip.left && b.x < clip.left) || (a.x > clip.right && b.x > clip.right) ||
          (a.y < clip.top && b.y < clip.top) || (a.y > clip.bottom && b.y > clip.bottom))
        continue;
      // Vertical and horizontal segments are cut at the clip box.
      if (a.x == b.x) {
        a.y = std::clamp(a.y, clip.top - 1, clip.bottom + 1);
        b.y = std::clamp(b.y, clip.top - 1, clip.bottom + 1);
      } else if (a.y == b.y) {
        a.x = std::clamp(a.x, clip.left - 1, clip.right + 1);
        b.x = std::clamp(b.x, clip.left - 1, clip.right + 1);
      }
      const gdi::POINT segment[2] = {{a.x, a.y}, {b.x, b.y}};
      gdi::Polyline(dc, segment, 2);
    }
  }
  PopChartTransform();
}

void CtxSheetDoc::DrawContourEdges(gdi::HDC dc, int contour, _chart_* chart) {
  chart = ChartOrActive(chart);
  const ChLineRecord* line = chart ? liveLine(&chart->topology, contour) : nullptr;
  if (!line) return;
  for (int i = 0; i < line->refCount; ++i) DrawEdgeLine(dc, static_cast<int>(line->refs[i] >> 8), chart);
}

void CtxSheetDoc::DrawContour(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  if (!liveLine(topology, index)) return;
  HighlightPen pen(dc, m_invertingHighlights != 0, m_highlightColour);
  DrawContourEdges(dc, index, chart);
}

void CtxSheetDoc::DrawArea(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  const ChAreaRecord* area = liveArea(topology, index);
  if (!area) return;
  // One polygon per boundary element; each element is outlined as well.
  std::vector<gdi::POINT> points;
  std::vector<int> counts;
  const auto addEdge = [&](int edgeIndex, bool reversed) {
    const ChEdgeRecord* edge = liveEdge(topology, edgeIndex);
    if (!edge || edge->vertexCount < 2) return 0;
    std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount));
    ChartToView(edge->vertices, view.data(), edge->vertexCount);
    if (reversed) std::reverse(view.begin(), view.end());
    for (std::size_t i = 0; i + 1 < view.size(); ++i) points.push_back({view[i].x, view[i].y});
    return edge->vertexCount - 1;
  };
  for (int r = 0; r < area->refCount; ++r) {
    const ChElementRef ref = area->refs[r];
    const int element = static_cast<int>(ref >> 8);
    int added = 0;
    if (ref & 2) {
      added = addEdge(element, (ref & 0x10) != 0);
      DrawEdge(dc, element, topology, chart);
    } else if (const ChLineRecord* line = liveLine(topology, element)) {
      for (int i = 0; i < line->refCount; ++i)
        added += addEdge(static_cast<int>(line->refs[i] >> 8), (line->refs[i] & 0x10) != 0);
      DrawContour(dc, element, topology, chart);
    }
    if (added > 0) counts.push_back(added);
  }
  if (!counts.empty()) FillPolygons(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
}

void CtxSheetDoc::FillPolygons(gdi::HDC dc, const gdi::POINT* points, const int* counts, int polygons) {
  if (!dc || polygons < 1) return;
  const bool inverting = m_invertingHighlights != 0;
  // A hatch of the highlight colour; the alternate fill leaves holes open.
  const gdi::HBRUSH brush = gdi::CreateHatchBrush(gdi::HS_DIAGCROSS, inverting ? 0xFFFFFF : m_highlightColour);
  const gdi::HBRUSH oldBrush = gdi::SelectObject(dc, brush);
  const gdi::HPEN oldPen = gdi::SelectObject(dc, gdi::HPEN(gdi::GetStockObject(gdi::NULL_PEN)));
  const int oldFill = gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
  const int oldBkMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const int oldMode = gdi::SetROP2(dc, inverting ? gdi::R2_XORPEN : gdi::R2_COPYPEN);
  if (polygons == 1) {
    gdi::Polygon(dc, points, counts[0]);
  } else {
    gdi::PolyPolygon(dc, points, counts, polygons);
  }
  gdi::SetROP2(dc, oldMode);
  gdi::SetBkMode(dc, oldBkMode);
  gdi::SetPolyFillMode(dc, oldFill);
  gdi::SelectObject(dc, oldPen);
  gdi::SelectObject(dc, oldBrush);
  gdi::DeleteObject(brush);
}

// --- The selection --------------------------------------------------------------------------

int CtxSheetDoc::GetSelectionCount() { return static_cast<int>(m_selection.size()); }

const CtxObjSelection& CtxSheetDoc::GetSelection(int i) { return m_selection.at(static_cast<std::size_t>(i)); }

int CtxSheetDoc::FindSelection(int type, int index, int subIndex, ChTopology* topology, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!topology && chart) topology = &chart->topology;
  const CtxObjSelection wanted{type, index, subIndex, chart, topology};
  for (int i = GetSelectionCount() - 1; i >= 0; --i)
    if (m_selection[static_cast<std::size_t>(i)] == wanted) return i;
  return -1;
}

int CtxSheetDoc::AddSelection(int type, int index, int subIndex, ChTopology* topology, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!topology && chart) topology = &chart->topology;
  m_selection.push_back({type, index, subIndex, chart, topology});
  const int added = GetSelectionCount() - 1;
  DrawSelectionEntry(added, nullptr);
  return added;
}

void CtxSheetDoc::RemoveSelections(int count, const int* indices) {
  std::vector<int> sorted(indices, indices + std::max(count, 0));
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  bool removed = false;
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    if (*it < 0 || *it >= GetSelectionCount()) continue;
    if (m_invertingHighlights) DrawSelectionEntry(*it, nullptr);  // drawn again, it goes from the screen
    m_selection.erase(m_selection.begin() + *it);
    removed = true;
  }
  if (removed && !m_invertingHighlights) UpdateViews(1);
}

void CtxSheetDoc::RemoveSelection(int i) { RemoveSelections(1, &i); }

void CtxSheetDoc::RemoveSelectionMatching(int type, int index, int subIndex, ChTopology* topology, _chart_* chart) {
  const int found = FindSelection(type, index, subIndex, topology, chart);
  if (found >= 0) RemoveSelection(found);
}

void CtxSheetDoc::ClearSelection(int refresh) {
  if (m_invertingHighlights) {
    DrawSelection(nullptr);
    m_selection.clear();
  } else if (!m_selection.empty()) {
    m_selection.clear();
    UpdateViews(refresh);
  }
}

void CtxSheetDoc::DrawSelectionEntry(int i, gdi::HDC dc) {
  const CtxObjSelection entry = GetSelection(i);
  const auto draw = [&](gdi::HDC target) {
    PushChartTransform(entry.chart);
    DrawElement(target, entry.type, entry.index, entry.subIndex, entry.topology, entry.chart);
    PopChartTransform();
  };
  if (dc) {
    draw(dc);
    return;
  }
  for (platform::ui::View* view : Views()) {
    auto* sheet = dynamic_cast<SheetView*>(view);
    gdi::HDC client = sheet ? sheet->GetClientDC() : nullptr;
    if (!client) continue;
    draw(client);
    sheet->ReleaseClientDC(client);
  }
}

void CtxSheetDoc::DrawSelection(gdi::HDC dc) {
  if (dc) {
    for (int i = 0; i < GetSelectionCount(); ++i) DrawSelectionEntry(i, dc);
    return;
  }
  for (platform::ui::View* view : Views()) {
    auto* sheet = dynamic_cast<SheetView*>(view);
    gdi::HDC client = sheet ? sheet->GetClientDC() : nullptr;
    if (!client) continue;
    for (int i = 0; i < GetSelectionCount(); ++i) DrawSelectionEntry(i, client);
    sheet->ReleaseClientDC(client);
  }
}

// --- The scripts' highlight list --------------------------------------------------------------

int CtxSheetDoc::FindHighlight(const ElementMark& mark) {
  return FindSelection(static_cast<int>(mark.kind), mark.number, mark.vertex, nullptr, mark.chart);
}

void CtxSheetDoc::AddHighlight(const ElementMark& mark) {
  AddSelection(static_cast<int>(mark.kind), mark.number, mark.vertex, nullptr, mark.chart);
}

void CtxSheetDoc::RemoveHighlight(int index) { RemoveSelection(index); }

void CtxSheetDoc::ClearHighlights(bool repaint) {
  ClearSelection(repaint ? 1 : 0);
  if (repaint) UpdateAllViews(nullptr, kHintHighlightsChanged, nullptr);
}

std::vector<ElementMark> CtxSheetDoc::Highlights() const {
  std::vector<ElementMark> marks;
  for (const CtxObjSelection& entry : m_selection)
    marks.push_back({static_cast<std::uint32_t>(entry.type), entry.index, entry.subIndex, entry.chart});
  return marks;
}
