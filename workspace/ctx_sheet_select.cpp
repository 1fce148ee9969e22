// CtxSheetDoc's selection: elements of the charts' topologies that every
// chart view draws highlighted over its picture. In inverting mode a second
// drawing removes a highlight, so adding and removing one never repaints.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_types.h"
#include "chart/model/feature_view.h"
#include "chart/geometry/spatial_search.h"
#include "support/tool/tool_heap.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pen_scope.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/sheet_view.h"

namespace gdi = platform::gdi;

namespace {

constexpr int kHighlightPenWidth = 3;
constexpr int kNodeRadiusSetting = 6;        // display setting: node and vertex circles
constexpr int kDegenerateRadiusSetting = 11; // display setting: circle of a degenerate edge
constexpr int kVertex3DRadiusSetting = 12;   // display setting: circles at 3D-edge vertices

using chart::model::Elements;

std::optional<chart::model::NodeRow> liveNode(const ChTopology* topology, int index) {
  return Elements(topology).nodes().liveRow(index);
}

std::optional<chart::model::EdgeRow> liveEdge(const ChTopology* topology, int index) {
  return Elements(topology).edges().liveRow(index);
}

std::optional<chart::model::LineRow> liveLine(const ChTopology* topology, int index) {
  return Elements(topology).lines().liveRow(index);
}

std::optional<chart::model::AreaRow> liveArea(const ChTopology* topology, int index) {
  return Elements(topology).areas().liveRow(index);
}

// The area pattern: 8 rows of 8 pixels (each row padded to two bytes), a
// sparse diagonal cross so the chart stays readable below a highlighted area.
constexpr unsigned char kAreaPatternBits[16] = {0x81, 0, 0x42, 0, 0x24, 0, 0x18, 0,
                                                0x18, 0, 0x24, 0, 0x42, 0, 0x81, 0};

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
      return chart::model::FeatureRows(chart->featureTable).isLive(index) ? 1 : 0;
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
      const auto edge = liveEdge(topology, index);
      return edge && subIndex >= 0 && subIndex < edge->vertexCount() ? 1 : 0;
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
    case kElemNode: return CentreOnChartPoint(liveNode(topology, index)->position(), chart);
    case kElemEdgeVertex:
    case kElemEdgeVertex3D:
      return CentreOnChartPoint(liveEdge(topology, index)->vertices()[static_cast<std::size_t>(subIndex)], chart);
    case kElemEdge:
    case kElemConnectedEdge:
    case kElemEdge3D:
      return showBox(liveEdge(topology, index)->box());
    case kElemContour:
      return showBox(liveLine(topology, index)->box());
    case kElemArea: {
      const auto area = liveArea(topology, index);
      if (area->refCount() < 1) return 0;
      const ChElementRef first = area->refs()[0];
      const int element = static_cast<int>(first >> 8);
      if (first & 2) {
        const auto edge = liveEdge(topology, element);
        return edge ? showBox(edge->box()) : 0;
      }
      const auto line = liveLine(topology, element);
      return line ? showBox(line->box()) : 0;
    }
    default:
      return EnsureElementVisible(type, index, subIndex, chart);
  }
}

void CtxSheetDoc::DrawElement(gdi::HDC dc, int type, int index, int subIndex, ChTopology* topology, _chart_* chart) {
  if (!dc || !Elements(topology).present()) return;
  switch (type & 0xFFFF) {
    case kElemFeature:
    case kElemFeatureObject: {
      _chart_* owner = ChartOrActive(chart);
      if (!owner || !ElementExists(type, index, subIndex, owner)) return;
      const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(owner->featureTable, index));
      if (ref && (*ref & 0xFF) != 0 && chRefIndex(*ref) >= 1)
        DrawElement(dc, static_cast<int>(*ref & 0xFF), chRefIndex(*ref), 0, topology, chart);
      break;
    }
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
  const auto node = liveNode(topology, index);
  if (!node) return;
  _xy_ view;
  const _xy_ point = node->position();
  ChartToView(&point, &view, 1);
  if (unreachable(view)) return;
  const auto pen = gdi::HighlightPenScope(dc, kHighlightPenWidth, m_invertingHighlights != 0, m_highlightColour);
  circle(dc, view, DisplaySetting(kNodeRadiusSetting));
}

void CtxSheetDoc::DrawEdgeVertex(gdi::HDC dc, int index, int vertex, ChTopology* topology, _chart_*) {
  const auto edge = liveEdge(topology, index);
  if (!edge || vertex < 0 || vertex >= edge->vertexCount()) return;
  _xy_ view;
  ChartToView(&edge->vertices()[static_cast<std::size_t>(vertex)], &view, 1);
  if (unreachable(view)) return;
  const auto pen = gdi::HighlightPenScope(dc, kHighlightPenWidth, m_invertingHighlights != 0, m_highlightColour);
  circle(dc, view, DisplaySetting(kNodeRadiusSetting));
}

void CtxSheetDoc::DrawEdge(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  const auto edge = liveEdge(topology, index);
  if (!edge) return;
  if (edge->isConnected()) {
    const auto pen = gdi::HighlightPenScope(dc, kHighlightPenWidth, m_invertingHighlights != 0, m_highlightColour);
    DrawEdgeLine(dc, index, chart);
    return;
  }
  if (!edge->is3D()) return;
  const auto pen = gdi::HighlightPenScope(dc, kHighlightPenWidth, m_invertingHighlights != 0, m_highlightColour);
  std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount()));
  ChartToView(edge->vertices().data(), view.data(), edge->vertexCount());
  for (const _xy_& point : view)
    if (!unreachable(point)) circle(dc, point, DisplaySetting(kVertex3DRadiusSetting));
}

void CtxSheetDoc::DrawEdgeLine(gdi::HDC dc, int index, _chart_* chart) {
  chart = ChartOrActive(chart);
  const auto edge = liveEdge(chart ? &chart->topology : nullptr, index);
  if (!edge || edge->vertexCount() < 1) return;
  gdi::RECT clip{};
  gdi::GetClipBox(dc, &clip);
  PushChartTransform(chart);
  const ChExtent& extent = edge->box();
  const _xy_ corners[2] = {{extent.xmin, extent.ymin}, {extent.xmax, extent.ymax}};
  _xy_ box[2];
  ChartToView(corners, box, 2);
  const bool meets = !unreachable(box[0]) && !unreachable(box[1]) &&
                     std::max(box[0].x, box[1].x) >= clip.left && std::min(box[0].x, box[1].x) <= clip.right &&
                     std::max(box[0].y, box[1].y) >= clip.top && std::min(box[0].y, box[1].y) <= clip.bottom;
  if (meets) {
    std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount()));
    ChartToView(edge->vertices().data(), view.data(), edge->vertexCount());
    if (edge->flags() & kChElemDegenerate) circle(dc, view[0], DisplaySetting(kDegenerateRadiusSetting));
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
  const auto line = liveLine(chart ? &chart->topology : nullptr, contour);
  if (!line) return;
  for (const ChElementRef ref : line->refs()) DrawEdgeLine(dc, chRefIndex(ref), chart);
}

void CtxSheetDoc::DrawContour(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  if (!liveLine(topology, index)) return;
  const auto pen = gdi::HighlightPenScope(dc, kHighlightPenWidth, m_invertingHighlights != 0, m_highlightColour);
  DrawContourEdges(dc, index, chart);
}

void CtxSheetDoc::DrawArea(gdi::HDC dc, int index, ChTopology* topology, _chart_* chart) {
  const auto area = liveArea(topology, index);
  if (!area) return;
  // One polygon per boundary element; each element is outlined as well.
  std::vector<gdi::POINT> points;
  std::vector<int> counts;
  const auto addEdge = [&](int edgeIndex, bool reversed) {
    const auto edge = liveEdge(topology, edgeIndex);
    if (!edge || edge->vertexCount() < 2) return 0;
    std::vector<_xy_> view(static_cast<std::size_t>(edge->vertexCount()));
    ChartToView(edge->vertices().data(), view.data(), edge->vertexCount());
    if (reversed) std::reverse(view.begin(), view.end());
    for (std::size_t i = 0; i + 1 < view.size(); ++i) points.push_back({view[i].x, view[i].y});
    return edge->vertexCount() - 1;
  };
  for (const ChElementRef ref : area->refs()) {
    const int element = static_cast<int>(ref >> 8);
    int added = 0;
    if (ref & 2) {
      added = addEdge(element, (ref & 0x10) != 0);
      DrawEdge(dc, element, topology, chart);
    } else if (const auto line = liveLine(topology, element)) {
      for (const ChElementRef edgeRef : line->refs()) added += addEdge(chRefIndex(edgeRef), (edgeRef & 0x10) != 0);
      DrawContour(dc, element, topology, chart);
    }
    if (added > 0) counts.push_back(added);
  }
  if (!counts.empty()) FillPolygons(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
}

void CtxSheetDoc::FillPolygons(gdi::HDC dc, const gdi::POINT* points, const int* counts, int polygons) {
  if (!dc || polygons < 1) return;
  const bool inverting = m_invertingHighlights != 0;
  // The area pattern (bitmap 1665): its 1 bits take the effect, its 0 bits leave the picture.
  const gdi::HBITMAP pattern = gdi::CreateBitmap(8, 8, 1, 1, kAreaPatternBits);
  const gdi::HBRUSH brush = gdi::CreatePatternBrush(pattern);
  const gdi::HBRUSH oldBrush = gdi::SelectObject(dc, brush);
  const gdi::HPEN oldPen = gdi::SelectObject(dc, gdi::HPEN(gdi::GetStockObject(gdi::NULL_PEN)));
  const int oldFill = gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
  // Inverting: 0 bits black and 1 bits white, exclusive-or'ed, so a second fill
  // restores the picture; otherwise the 1 bits mask the picture to black.
  const gdi::COLORREF oldText = gdi::SetTextColor(dc, inverting ? 0x000000 : 0xFFFFFF);
  const gdi::COLORREF oldBack = gdi::SetBkColor(dc, inverting ? 0xFFFFFF : 0x000000);
  const int oldMode = gdi::SetROP2(dc, inverting ? gdi::R2_XORPEN : gdi::R2_MASKPEN);
  if (polygons == 1) {
    gdi::Polygon(dc, points, counts[0]);
  } else {
    gdi::PolyPolygon(dc, points, counts, polygons);
  }
  gdi::SetROP2(dc, oldMode);
  gdi::SetBkColor(dc, oldBack);
  gdi::SetTextColor(dc, oldText);
  gdi::SetPolyFillMode(dc, oldFill);
  gdi::SelectObject(dc, oldPen);
  gdi::SelectObject(dc, oldBrush);
  gdi::DeleteObject(brush);
  gdi::DeleteObject(pattern);
}

// --- Visibility -------------------------------------------------------------------------------

bool CtxSheetDoc::IsElementVisibleIn(const platform::ui::Rect& client, int type, int index, int subIndex,
                                     _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !ElementExists(type, index, subIndex, chart)) return false;
  const ChTopology* topology = &chart->topology;
  // The edges count 3 pixels in, the top 3 pixels out.
  const int left = client.left + 3, right = client.right - 3, top = client.top - 3, bottom = client.bottom - 3;
  const auto inside = [&](const _xy_& chartPoint) {
    _xy_ view;
    ChartToView(&chartPoint, &view, 1);
    return !unreachable(view) && view.x > left && view.x < right && view.y > top && view.y < bottom;
  };
  const auto edgeShows = [&](int edgeIndex) {
    const auto edge = liveEdge(topology, edgeIndex);
    if (!edge) return false;
    for (const _xy_& vertex : edge->vertices())
      if (inside(vertex)) return true;
    return false;
  };
  const auto contourShows = [&](int lineIndex) {
    const auto line = liveLine(topology, lineIndex);
    if (!line) return false;
    for (const ChElementRef ref : line->refs())
      if (edgeShows(chRefIndex(ref))) return true;
    return false;
  };
  PushChartTransform(chart);
  bool shows = false;
  switch (type & 0xFFFF) {
    case kElemFeature:
    case kElemFeatureObject: {
      const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, index));
      if (ref && (*ref & 0xFF) != 0 && chRefIndex(*ref) >= 1) {
        PopChartTransform();
        return IsElementVisibleIn(client, static_cast<int>(*ref & 0xFF), chRefIndex(*ref), 0, chart);
      }
      break;
    }
    case kElemNode: shows = inside(liveNode(topology, index)->position()); break;
    case kElemEdge:
    case kElemConnectedEdge:
    case kElemEdge3D: shows = edgeShows(index); break;
    case kElemEdgeVertex:
    case kElemEdgeVertex3D:
      shows = inside(liveEdge(topology, index)->vertices()[static_cast<std::size_t>(subIndex)]);
      break;
    case kElemContour: shows = contourShows(index); break;
    case kElemArea: {
      const auto area = liveArea(topology, index);
      if (area->refCount() > 0) {
        const ChElementRef first = area->refs()[0];
        shows = (first & 2) ? edgeShows(chRefIndex(first)) : contourShows(chRefIndex(first));
      }
      break;
    }
    default: break;
  }
  PopChartTransform();
  return shows;
}

int CtxSheetDoc::IsElementVisibleInAnyView(int type, int index, int subIndex, _chart_* chart) {
  for (platform::ui::View* view : Views())
    if (auto* sheet = dynamic_cast<SheetView*>(view); sheet && sheet->IsElementVisible(type, index, subIndex, chart))
      return 1;
  return 0;
}

bool SheetView::IsElementVisible(int type, int index, int subIndex, _chart_* chart) {
  auto* document = dynamic_cast<CtxSheetDoc*>(GetDocument());
  return document && document->IsElementVisibleIn(GetClientRect(), type, index, subIndex, chart);
}

int CtxSheetDoc::EnsureElementVisible(int type, int index, int subIndex, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !ElementExists(type, index, subIndex, chart)) return 0;
  if (IsElementVisibleInAnyView(type, index, subIndex, chart)) return 0;
  std::uint32_t kind = static_cast<std::uint32_t>(type & 0xFFFF);
  std::int32_t element = index;
  if (kind == kElemFeature || kind == kElemFeatureObject) {
    // A feature stands on the first element of its geometry.
    const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, index));
    if (!ref || (*ref & 0xFF) == 0 || chRefIndex(*ref) < 1) return 0;
    kind = *ref & 0xFF;
    element = chRefIndex(*ref);
    subIndex = 0;
  }
  const _xy_ point = ch_ElementPoint(&chart->topology, kind, element, subIndex);
  _xy_ view;
  PushChartTransform(chart);
  ChartToView(&point, &view, 1);
  PopChartTransform();
  if (unreachable(view)) return 0;
  return CentreIfNear(view.x, view.y);
}

// --- Element search ------------------------------------------------------------------------------

namespace {

// Appends a result list of the chart engine (count, then indices) last found
// first as index << 8 | kind, and frees it. The number appended.
int takeFound(std::uint32_t* found, std::uint32_t kind, std::vector<std::uint32_t>& out) {
  if (!found) return 0;
  const std::uint32_t count = found[0];
  for (std::uint32_t i = count; i >= 1; --i) out.push_back(found[i] << 8 | kind);
  Tool_HeapFree(Tool_ProcessHeap(), found);
  return static_cast<int>(count);
}

constexpr std::uint32_t kSearchKinds[] = {kElemNode, kElemConnectedEdge, kElemEdge3D, kElemContour, kElemArea};

}  // namespace

int CtxSheetDoc::FindElementsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out) {
  chart = ChartOrActive(chart);
  if (!chart || !Elements(&chart->topology).present()) return 0;
  PushChartTransform(chart);
  const std::int32_t tolerance = GetPickTolerance(point);
  PopChartTransform();
  int added = 0;
  for (const std::uint32_t kind : kSearchKinds)
    added += takeFound(ch_FindAtPoint(&chart->topology, kind, point, tolerance), kind, out);
  return added;
}

int CtxSheetDoc::FindElementsInRect(_chart_* chart, const CtxChartRect& rect, int mode, std::vector<std::uint32_t>& out) {
  chart = ChartOrActive(chart);
  if (!chart || !Elements(&chart->topology).present()) return 0;
  (void)mode;  // the chart engine's rectangle search has one mode
  int added = 0;
  for (const std::uint32_t kind : kSearchKinds)
    added += takeFound(ch_FindInRect(&chart->topology, kind, {rect.x0, rect.y0}, {rect.x1, rect.y1}), kind, out);
  return added;
}

int CtxSheetDoc::CollectFeatures(_chart_* chart, int count, const std::uint32_t* references,
                                 std::vector<std::uint32_t>& out) {
  chart = ChartOrActive(chart);
  const Elements elements(chart ? &chart->topology : nullptr);
  if (!elements.hasUserLists()) return 0;
  int added = 0;
  const auto take = [&](std::uint32_t row) {
    const std::uint32_t entry = row << 8;
    if (std::find(out.begin(), out.end(), entry) != out.end()) return;
    out.push_back(entry);
    ++added;
  };
  for (int i = 0; i < count; ++i) {
    const std::uint32_t kind = references[i] & 0xFF;
    const int index = static_cast<int>(references[i] >> 8);
    for (const std::uint32_t row : elements.featureUsers(kind, index)) take(row);
  }

  return added;
}

int CtxSheetDoc::FindObjectsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out) {
  std::vector<std::uint32_t> elements;
  FindElementsAtPoint(chart, point, elements);
  return CollectFeatures(chart, static_cast<int>(elements.size()), elements.data(), out);
}

int CtxSheetDoc::FindObjectsInRect(_chart_* chart, const CtxChartRect& rect, int mode, std::vector<std::uint32_t>& out) {
  std::vector<std::uint32_t> elements;
  FindElementsInRect(chart, rect, mode, elements);
  return CollectFeatures(chart, static_cast<int>(elements.size()), elements.data(), out);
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
