// CtxProc's handle built-ins that work on whole geometries: cutting, point
// location, area checks, crossings, rectangle searches and centre points.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/algorithms/feature_cutting.h"
#include "chart/geometry/area_overlay.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/rings.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/element_users.h"
#include "chart/model/attr_list.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "presentation/draw/draw_geometry.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/feature_geometry.h"
#include "presentation/draw/line_geometry.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr int kSiteCut = 11817;
constexpr int kSiteCut2 = 11855;
constexpr std::int32_t kNullCoordinate = static_cast<std::int32_t>(0x80000000u);

std::int32_t refIndex(ChElementRef ref) { return static_cast<std::int32_t>(ref >> 8); }

// The entries of a search result (freed here).
std::vector<std::int32_t> takeFound(std::uint32_t* list) {
  std::vector<std::int32_t> values;
  if (!list) return values;
  for (std::uint32_t k = 0; k < list[0]; ++k) values.push_back(static_cast<std::int32_t>(list[k + 1]));
  Tool_HeapFree(Tool_ProcessHeap(), list);
  return values;
}

std::int32_t roundHalfAway(double value) {
  return static_cast<std::int32_t>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

}  // namespace

// --- Element lists from script arrays --------------------------------------------------------

bool CtxProc::ElementsOfArray(_chart_* chart, std::int32_t array, std::uint32_t kind, std::vector<std::int32_t>& out) {
  const int count = ArrayCount(array);
  if (count < 0) return false;
  for (int k = 1; k <= count; ++k) {
    const std::int32_t index = ArrayItem(array, k).ToInt();
    if (!CheckElement(chart, kind, index)) return false;
    out.push_back(index);
  }
  return true;
}

std::vector<std::int32_t> CtxProc::RowsToCut(_chart_* chart, std::int32_t array) {
  std::vector<std::int32_t> rows;
  ChFeatureTable* table = chart->featureTable;
  if (array == 0) {
    for (std::int32_t row = 0; table && row < table->rowCount; ++row)
      if (!ch_IsRowFree(table, row)) rows.push_back(row);
  } else {
    for (int k = 1, count = ArrayCount(array); k <= count; ++k) rows.push_back(ArrayItem(array, k).ToInt() - 1);
  }
  return rows;
}

// --- Cutting ----------------------------------------------------------------------------------

int CtxProc::Cut(std::uint32_t handle, std::int32_t edgeArray, std::int32_t featureArray, std::int32_t mode) {
  return CutAlongEdges(handle, edgeArray, featureArray, mode, kLibraryFailureSource, kSiteCut);
}

int CtxProc::CutAlongEdges(std::uint32_t handle, std::int32_t edgeArray, std::int32_t featureArray,
                           std::int32_t mode, const char* source, int site) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  std::vector<std::int32_t> edges;
  if (!ElementsOfArray(chart, edgeArray, kChKindEdge, edges)) return 0;
  if (!chart->featureTable || ch_FeatureCount(chart->featureTable) == 0) return 0;
  std::vector<ChElementRef> refs;
  for (std::int32_t edge : edges) refs.push_back((static_cast<ChElementRef>(edge) << 8) | kChKindEdge);
  EnsureIndexes(chart);
  std::vector<std::int32_t> areas(refs.size() + 2, 0);
  const std::int32_t made =
      ch_AssembleRings(&chart->topology, areas.data(), static_cast<std::int32_t>(refs.size()), refs.data());
  if (made <= 0) return 0;
  areas.resize(static_cast<std::size_t>(made));
  const std::vector<std::int32_t> rows = RowsToCut(chart, featureArray);
  const int code = ch_Cut(chart, static_cast<std::int32_t>(rows.size()), rows.data(), made, areas.data(), mode);
  // The cutting areas are the ones the ring assembly made: they go by their
  // own indices, whatever the cut did.
  for (std::int32_t area : areas)
    if (IsLiveElement(chart, kChKindArea, area)) ch_DeleteArea(&chart->topology, area);
  if (code != 0) {
    ReportLibraryFailure(site, code, source);
    return 0;
  }
  ch_PurgeUnused(&chart->topology);
  return 1;
}

int CtxProc::RunCut() {
  const std::int32_t mode = PopInt(), features = PopInt(), edges = PopInt();
  PushInt(Cut(PopHandle(), edges, features, mode));
  return 0;
}

int CtxProc::RunCut2() {
  const std::int32_t mode = PopInt(), features = PopInt(), areaArray = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  std::vector<std::int32_t> areas;
  if (chart && ElementsOfArray(chart, areaArray, kChKindArea, areas)) {
    const std::vector<std::int32_t> rows = RowsToCut(chart, features);
    EnsureIndexes(chart);
    const int code = ch_Cut(chart, static_cast<std::int32_t>(rows.size()), rows.data(),
                            static_cast<std::int32_t>(areas.size()), areas.data(), mode);
    if (code != 0)
      ReportLibraryFailure(kSiteCut2, code);
    else
      result = 1;
  }
  PushInt(result);
  return 0;
}

// --- Point location, area checks and positions -------------------------------------------------

bool CtxProc::UnitsToPlane(double a, double b, double* x, double* y, _chart_* chart) {
  if (m_unitsMode == 0) {
    *x = a;
    *y = b;
    return true;
  }
  if (m_unitsMode != 1 && m_unitsMode != 2) return false;
  return GeoToPlane(a, b, x, y, m_unitsMode == 2, chart);
}

int CtxProc::RunPointIn(std::uint32_t kind) {
  const double b = PopDouble(), a = PopDouble();
  const std::int32_t index = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  double x = 0, y = 0;
  if (chart && CheckElement(chart, kind, index) && UnitsToPlane(a, b, &x, &y, chart)) {
    result = kind == kChKindArea ? ch_PointInAreaD(&chart->topology, index, x, y)
                                 : ch_PointInRingD(&chart->topology, (static_cast<ChElementRef>(index) << 8), x, y);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunPointInContour() { return RunPointIn(kChKindLine); }
int CtxProc::RunPointInArea() { return RunPointIn(kChKindArea); }

int CtxProc::RunGetAreaInterposition() {
  const std::int32_t mode = PopInt(), second = PopInt(), first = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t result = 0;
  if (chart && CheckElement(chart, kChKindArea, first) && CheckElement(chart, kChKindArea, second)) {
    EnsureIndexes(chart);
    result = static_cast<std::int32_t>(
        ch_AreaAreaPosition(&chart->topology, first, second, static_cast<std::uint32_t>(mode)));
  }
  PushInt(result);
  return 0;
}

int CtxProc::TestArea(_chart_* chart, std::int32_t area) {
  ChElementTables& t = *chart->topology.tables;
  ChAreaRecord& record = t.areas.records[area];
  // The check runs afresh: the area and every ring element lose their mark.
  record.flags = static_cast<std::uint8_t>(record.flags & ~kChElemChecked);
  for (std::int32_t k = 0; k < record.refCount; ++k) {
    const ChElementRef ring = record.refs[k];
    if (ring & 2)
      t.edges.records[refIndex(ring)].flags &= static_cast<std::uint16_t>(~kChElemChecked);
    else
      t.lines.records[refIndex(ring)].flags &= static_cast<std::uint16_t>(~kChElemChecked);
  }
  ch_CheckArea(&chart->topology, area);
  int result = 0;
  for (std::int32_t k = 0; k < record.refCount; ++k)
    if (!ch_IsAreaFlagsValid(&record.refs[k])) result = 2;
  return result;
}

int CtxProc::RunTestMetric() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  if (!record) {
    PushInt(1);
    return 0;
  }
  const ChElementRef* geometry = ch_GetFeatureGeomRef(record);
  PushInt(geometry && (*geometry & 0xF) == kChKindArea ? TestArea(chart, refIndex(*geometry)) : 0);
  return 0;
}

// --- Crossings ---------------------------------------------------------------------------------

int CtxProc::RunFindCrossInEdges() {
  kwxVariant* outputs[6];
  for (int k = 6; k-- > 0;) outputs[k] = &PopVarRef();
  const std::int32_t second = PopInt(), first = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, first) && CheckElement(chart, kChKindEdge, second)) {
    const ChElementTables& t = *chart->topology.tables;
    std::int32_t pos1 = -1, pos2 = -1;
    _xy_ p1{}, p2{};
    bool found = false;
    if (first == second) {
      found = ch_FindEdgeSelfCrossing(&chart->topology, first, &pos1, &p1) != 0;
      pos2 = pos1;
    } else {
      const ChExtent& a = t.edges.records[first].box;
      const ChExtent& b = t.edges.records[second].box;
      const bool overlap = a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
      found = overlap && ch_FindEdgeCrossing(&chart->topology, first, second, &pos1, &pos2, &p1, &p2) != 0;
    }
    if (found) {
      // A point the engine leaves null is the segment's first vertex.
      if (p1.x == kNullCoordinate) p1 = t.edges.records[first].vertices[std::max(pos1, 0)];
      if (first == second) p2 = p1;
      if (p2.x == kNullCoordinate) p2 = t.edges.records[second].vertices[std::max(pos2, 0)];
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (ChartPointToUnits(p1, &x1, &y1, chart) && ChartPointToUnits(p2, &x2, &y2, chart)) {
        outputs[0]->InitInt(pos1 + 1);
        outputs[1]->InitInt(pos2 + 1);
        outputs[2]->InitDouble(x1);
        outputs[3]->InitDouble(y1);
        outputs[4]->InitDouble(x2);
        outputs[5]->InitDouble(y2);
        result = 1;
      }
    }
  }
  PushInt(result);
  return 0;
}

// --- Searches -----------------------------------------------------------------------------------

int CtxProc::RunFindMetric() {
  const double y2 = PopDouble(), x2 = PopDouble(), y1 = PopDouble(), x1 = PopDouble();
  const std::int32_t kind = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int array = 0;
  _xy_ corner1{}, corner2{};
  if (chart && chart->topology.tables && UnitsToChartPoint(x1, y1, &corner1, chart) &&
      UnitsToChartPoint(x2, y2, &corner2, chart)) {
    const std::vector<std::int32_t> found =
        takeFound(ch_FindInRect(&chart->topology, static_cast<std::uint32_t>(kind), corner1, corner2));
    array = NewHandleArray(found, true);
  }
  PushInt(array);
  return 0;
}

// --- Centre points -------------------------------------------------------------------------------

bool CtxProc::CentreOf(_chart_* chart, ChElementRef geometry, _xy_* centre) {
  const ChTopology& topology = chart->topology;
  const ChElementTables& t = *topology.tables;
  const std::int32_t index = refIndex(geometry);
  const auto middleOf = [&](const std::vector<DrawPoint>& points) {
    DrawPoint middle;
    if (points.size() >= 2 && points[0] == points[1] && points.size() == 2) {
      *centre = {points[0].x, points[0].y};
      return true;
    }
    if (Draw_LineMiddlePoint(points.data(), static_cast<std::int32_t>(points.size()), &middle) != 0) return false;
    *centre = {middle.x, middle.y};
    return true;
  };
  switch (geometry & 0xF) {
    case kChKindNode: *centre = {t.nodes.records[index].x, t.nodes.records[index].y}; return true;
    case kChKindEdge: {
      const ChEdgeRecord& edge = t.edges.records[index];
      std::vector<DrawPoint> points;
      for (std::int32_t k = 0; k < edge.vertexCount; ++k) points.push_back({edge.vertices[k].x, edge.vertices[k].y});
      return middleOf(points);
    }
    case kChKindLine: {
      std::vector<_xy_> outline(static_cast<std::size_t>(std::max(ch_LinePointCount(&topology, index), 1)) + 2);
      const std::int32_t n = ch_GetRingOutline(outline.data(), &topology, index, kChKindLine);
      if (n <= 0) return false;
      if (outline[0] == outline[1]) {
        *centre = outline[0];
        return true;
      }
      std::vector<DrawPoint> points;
      for (std::int32_t k = 0; k + 1 < n; ++k) points.push_back({outline[static_cast<std::size_t>(k)].x,
                                                                 outline[static_cast<std::size_t>(k)].y});
      return middleOf(points);
    }
    case kChKindArea: {
      const ChAreaRecord& area = t.areas.records[index];
      if (area.refCount == 0) return false;
      std::vector<DrawPoint> points;
      ChExtent firstBox{};
      for (std::int32_t r = 0; r < area.refCount; ++r) {
        const ChElementRef ring = area.refs[r];
        const std::uint32_t ringKind = (ring & 2) ? kChKindEdge : kChKindLine;
        const std::int32_t size = ringKind == kChKindEdge ? t.edges.records[refIndex(ring)].vertexCount + 1
                                                           : ch_LinePointCount(&topology, refIndex(ring));
        std::vector<_xy_> outline(static_cast<std::size_t>(std::max(size, 1)) + 2);
        const std::int32_t n = ch_GetRingOutline(outline.data(), &topology, refIndex(ring), ringKind);
        for (std::int32_t k = 0; k < n; ++k) {
          const _xy_ p = outline[static_cast<std::size_t>(k)];
          points.push_back({p.x, p.y});
          if (r == 0) {
            if (k == 0) firstBox = {p.x, p.y, p.x, p.y};
            firstBox = {std::min(firstBox.xmin, p.x), std::min(firstBox.ymin, p.y), std::max(firstBox.xmax, p.x),
                        std::max(firstBox.ymax, p.y)};
          }
        }
      }
      DrawPoint centroid;
      if (Draw_PolygonCentroid(points.data(), static_cast<std::int32_t>(points.size()), &centroid, 0) == 1 &&
          centroid.x >= firstBox.xmin && centroid.x <= firstBox.xmax && centroid.y >= firstBox.ymin &&
          centroid.y <= firstBox.ymax) {
        *centre = {centroid.x, centroid.y};
      } else {
        *centre = {roundHalfAway((static_cast<double>(firstBox.xmin) + firstBox.xmax) / 2),
                   roundHalfAway((static_cast<double>(firstBox.ymin) + firstBox.ymax) / 2)};
      }
      return true;
    }
    default: return false;
  }
}

int CtxProc::RunCalcCOG() {
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* geometry = ch_GetFeatureGeomRef(record);
    _xy_ centre{};
    double a = 0, b = 0;
    if (geometry && CentreOf(chart, *geometry, &centre) && ChartPointToUnits(centre, &a, &b, chart)) {
      outA.InitDouble(a);
      outB.InitDouble(b);
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

// --- Union, intersection and subtraction of area features -------------------------------------

namespace {

enum class Overlay { Union, Intersection, Subtraction };

}  // namespace

std::int32_t CtxProc::AreaOfFeature(_chart_* chart, std::int32_t handle) {
  ChFeature* record = CheckFeature(chart, handle);
  if (!record) return 0;
  const ChElementRef* geometry = ch_GetFeatureGeomRef(record);
  if (!geometry || (*geometry & 0xF) != kChKindArea) {
    ReportError("illegal type of metric");
    return 0;
  }
  return refIndex(*geometry);
}

int CtxProc::OverlayAreas(int operation, std::uint32_t handle, std::int32_t main, std::int32_t array) {
  const auto kind = static_cast<Overlay>(operation);
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  std::int32_t mainArea = 0;
  if (kind != Overlay::Union) {
    if (!(mainArea = AreaOfFeature(chart, main))) return 0;
    if (array == 0) {
      ReportError("illegal type of metric");
      return 0;
    }
  }
  const int count = ArrayCount(array);
  if (count < 0 || (kind == Overlay::Union && count < 1)) return 0;
  std::vector<std::int32_t> handles, areas;
  for (int k = 1; k <= count; ++k) {
    const std::int32_t item = ArrayItem(array, k).ToInt();
    const std::int32_t itemArea = AreaOfFeature(chart, item);
    if (!itemArea) return 0;
    handles.push_back(item);
    areas.push_back(itemArea);
  }
  ChTopology& topology = chart->topology;
  EnsureIndexes(chart);
  // The edges of every pair that takes part are split where they cross.
  const auto edgesOf = [&](std::int32_t area) {
    std::vector<std::int32_t> list;
    std::int32_t n = 0;
    if (ChElementRef* refs = ch_GetEdgeRefs(&topology, area, -1, nullptr, &n)) {
      for (std::int32_t k = 0; k < n; ++k) list.push_back(refIndex(refs[k]));
      Tool_HeapFree(Tool_ProcessHeap(), refs);
    }
    return list;
  };
  const auto splitPair = [&](std::int32_t a, std::int32_t b) {
    const std::vector<std::int32_t> first = edgesOf(a), second = edgesOf(b);
    ch_SplitEdgesAtCrossings(chart, static_cast<std::int32_t>(first.size()), first.data(),
                             static_cast<std::int32_t>(second.size()), second.data());
  };
  if (kind == Overlay::Union) {
    for (std::size_t i = 0; i < areas.size(); ++i)
      for (std::size_t j = i + 1; j < areas.size(); ++j) splitPair(areas[i], areas[j]);
  } else {
    for (std::int32_t other : areas) splitPair(mainArea, other);
  }
  // What nobody used before the operation stays as it was.
  const ChElementTables& t = *topology.tables;
  const auto unusedArea = [&](std::int32_t a) {
    return IsLiveElement(chart, kChKindArea, a) && (!t.areas.crossRefs || t.areas.crossRefs[a].featureUserCount == 0);
  };
  const auto unusedLine = [&](std::int32_t l) {
    return IsLiveElement(chart, kChKindLine, l) &&
           (!t.lines.crossRefs ||
            (t.lines.crossRefs[l].featureUserCount == 0 && t.lines.crossRefs[l].elementUserCount == 0));
  };
  std::vector<bool> areaWasUnused(static_cast<std::size_t>(t.areas.count), false);
  std::vector<bool> lineWasUnused(static_cast<std::size_t>(t.lines.count), false);
  for (std::int32_t a = 1; a < t.areas.count; ++a) areaWasUnused[static_cast<std::size_t>(a)] = unusedArea(a);
  for (std::int32_t l = 1; l < t.lines.count; ++l) lineWasUnused[static_cast<std::size_t>(l)] = unusedLine(l);

  // The operations write as many result areas as they make, up to their own
  // limit, however few areas the chart held before.
  std::vector<std::int32_t> results(static_cast<std::size_t>(kChOverlayMaxAreas), 0);
  std::int32_t made = 0;
  switch (kind) {
    case Overlay::Union:
      made = ch_UnionAreas(&topology, static_cast<std::int32_t>(areas.size()), areas.data(), results.data());
      break;
    case Overlay::Intersection:
      made = ch_IntersectAreaList(&topology, mainArea, static_cast<std::int32_t>(areas.size()), areas.data(),
                                  results.data());
      break;
    case Overlay::Subtraction:
      made = ch_SubtractAreas(&topology, mainArea, static_cast<std::int32_t>(areas.size()), areas.data(),
                              results.data(), nullptr);
      break;
  }
  if (made <= 0) return 0;
  // Each result area gets a copy of the source feature.
  const std::int32_t source = (kind == Overlay::Union ? handles.front() : main) - 1;
  std::vector<std::int32_t> created;
  for (std::int32_t k = 0; k < made; ++k) {
    const std::int32_t row = ch_CloneFeature(chart, source);
    if (row < 0) break;
    ChFeature* copy = ch_FeatureAt(chart->featureTable, row);
    if (!BindGeometry(chart, copy, (static_cast<ChElementRef>(results[static_cast<std::size_t>(k)]) << 8) |
                                       kChKindArea))
      break;
    created.push_back(row + 1);
  }
  const std::int32_t resultArray = NewHandleArray(created, true);
  EnsureIndexes(chart);
  for (std::int32_t a = t.areas.count - 1; a >= 1; --a) {
    const bool before = static_cast<std::size_t>(a) < areaWasUnused.size() && areaWasUnused[static_cast<std::size_t>(a)];
    if (!before && unusedArea(a)) ch_DeleteElement(&topology, kChKindArea, a, 7);
  }
  for (std::int32_t l = t.lines.count - 1; l >= 1; --l) {
    const bool before = static_cast<std::size_t>(l) < lineWasUnused.size() && lineWasUnused[static_cast<std::size_t>(l)];
    if (!before && unusedLine(l)) ch_DeleteElement(&topology, kChKindLine, l, 3);
  }
  return resultArray;
}

int CtxProc::RunAreaUnion() {
  const std::int32_t array = PopInt();
  PushInt(OverlayAreas(static_cast<int>(Overlay::Union), PopHandle(), 0, array));
  return 0;
}

int CtxProc::RunAreaIntersection() {
  const std::int32_t array = PopInt(), main = PopInt();
  PushInt(OverlayAreas(static_cast<int>(Overlay::Intersection), PopHandle(), main, array));
  return 0;
}

int CtxProc::RunAreaSubtraction() {
  const std::int32_t array = PopInt(), main = PopInt();
  PushInt(OverlayAreas(static_cast<int>(Overlay::Subtraction), PopHandle(), main, array));
  return 0;
}

// --- Features in a rectangle ------------------------------------------------------------------

std::vector<std::int32_t> CtxProc::FeaturesInRect(_chart_* chart, _xy_ corner1, _xy_ corner2, int kinds) {
  std::vector<std::int32_t> handles;
  if (!chart->topology.tables || !chart->featureTable) return handles;
  EnsureIndexes(chart);
  ChTopology& topology = chart->topology;
  const auto usersOf = [&](std::uint32_t kind, std::int32_t index) {
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(ch_FeatureCount(chart->featureTable)) + 1);
    const std::int32_t n = ch_CopyElementFeatures(chart, kind, index, rows.data(), static_cast<std::int32_t>(rows.size()));
    rows.resize(static_cast<std::size_t>(std::max(n, 0)));
    return rows;
  };
  const auto addUsers = [&](std::uint32_t searchKind, std::uint32_t kind) {
    for (std::int32_t index : takeFound(ch_FindInRect(&topology, searchKind, corner1, corner2)))
      for (std::uint32_t row : usersOf(kind, index)) handles.push_back(static_cast<std::int32_t>(row) + 1);
  };
  if (kinds & 1) addUsers(1, kChKindNode);
  if ((kinds & 0x22) == 0x22) addUsers(34, kChKindEdge);
  if (kinds & 4) {
    std::vector<std::int32_t> lineish;
    for (std::int32_t edge : takeFound(ch_FindInRect(&topology, 2, corner1, corner2)))
      for (std::uint32_t row : usersOf(kChKindEdge, edge)) {
        const ChElementRef* geometry = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, static_cast<std::int32_t>(row)));
        const std::uint32_t kind = geometry ? (*geometry & 0xF) : 0;
        const std::int32_t handle = static_cast<std::int32_t>(row) + 1;
        if ((kind == kChKindEdge || kind == kChKindLine) &&
            std::find(lineish.begin(), lineish.end(), handle) == lineish.end())
          lineish.push_back(handle);
      }
    handles.insert(handles.end(), lineish.begin(), lineish.end());
  }
  if (kinds & 8) addUsers(8, kChKindArea);
  return handles;
}

int CtxProc::RunFindFeatures() {
  const double y2 = PopDouble(), x2 = PopDouble(), y1 = PopDouble(), x1 = PopDouble();
  const std::int32_t kinds = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  _xy_ corner1{}, corner2{};
  if (!chart || !chart->topology.tables || !UnitsToChartPoint(x1, y1, &corner1, chart) ||
      !UnitsToChartPoint(x2, y2, &corner2, chart)) {
    PushInt(0);
    return 0;
  }
  const std::vector<std::int32_t> handles = FeaturesInRect(chart, corner1, corner2, kinds);
  // Repeats are shown, and kept.
  for (std::size_t i = 0; i < handles.size(); ++i)
    for (std::size_t j = i + 1; j < handles.size(); ++j)
      if (handles[i] == handles[j]) ShowRepeatMessage();
  PushInt(NewHandleArray(handles, false));
  return 0;
}

void CtxProc::ShowRepeatMessage() {
  // Unattended runs print it (the message-box layer does so without a window).
  platform::ui::messageBox("chFindFeatures(): dublicates ecountered");
}

// --- Clipped geometry -----------------------------------------------------------------------------

int CtxProc::ClipMetric(std::int32_t handle) {
  m_clippedGeometry = nullptr;
  m_clippedKind = 0;
  if (!m_drawContext) {
    ReportError("context is undefined");
    return 0;
  }
  _chart_* chart = RequireActiveDataset();
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  const ChElementRef* geometry = record ? ch_GetFeatureGeomRef(record) : nullptr;
  if (!geometry) return 0;
  m_clippedKind = MetricKindOf(*geometry);
  // The drawing library gathers the geometry clipped to the context's box.
  m_clippedGeometry = Draw_DrawFeature(m_drawContext, geometry, 1, 0);
  if (!m_clippedGeometry) m_clippedKind = 0;
  return m_clippedKind;
}

int CtxProc::RunClipMetric0() {
  // The current feature is checked after what a clip needs before it.
  if (m_currentFeature == 0 && m_drawContext && ActiveDataset()) {
    m_clippedGeometry = nullptr;
    m_clippedKind = 0;
    ReportError("no active feature");
    PushInt(0);
    return 0;
  }
  PushInt(ClipMetric(m_currentFeature));
  return 0;
}

int CtxProc::RunClipMetric1() {
  PushInt(ClipMetric(PopInt()));
  return 0;
}

// --- Shared edges of line features ---------------------------------------------------------------

namespace {

// The line features of one class that scripts build from Java programs.
constexpr int kJavaLineClass = 1703;
constexpr std::int16_t kJavaLineMarker = 1704;
constexpr std::int16_t kJavaLinePriority = 1703;
constexpr std::int16_t kJavaLineOrder = 1705;

}  // namespace

int CtxProc::OptimizeJavaLines(std::uint32_t handle) {
  _chart_* chart = DatasetOf(handle);
  if (!chart || !chart->topology.tables || !chart->featureTable) return 0;
  EnsureIndexes(chart);
  ChTopology& topology = chart->topology;
  ChFeatureTable* table = chart->featureTable;
  int result = 1;
  for (std::int32_t edge = 1; edge < topology.tables->edges.count; ++edge) {
    const ChEdgeRecord& record = topology.tables->edges.records[edge];
    if (!(record.flags & kChElemLive) || !(record.flags & kChEdgeConnected)) continue;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(ch_FeatureCount(table)) + 1);
    const std::int32_t n = ch_CopyElementFeatures(chart, kChKindEdge, edge, rows.data(), static_cast<std::int32_t>(rows.size()));
    if (n < 2) continue;
    struct Candidate {
      std::int32_t row, line, first, second;
    };
    std::vector<Candidate> candidates;
    for (std::int32_t k = n; k-- > 0;) {
      const auto row = static_cast<std::int32_t>(rows[static_cast<std::size_t>(k)]);
      ChFeature* feature = ch_FeatureAt(table, row);
      const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
      if (!feature || ch_GetFeatureCode(feature) != kJavaLineClass || !geometry || (*geometry & 0xF) != kChKindLine)
        continue;
      DictHandle* dictionary = FeatureDictionary(chart, feature);
      std::uint8_t type = 0;
      if (!ch_GetFeatureAttr(feature, kJavaLineMarker, dictionary, &type, nullptr)) continue;
      const std::uint8_t* priority = ch_GetFeatureAttr(feature, kJavaLinePriority, dictionary, &type, nullptr);
      const std::uint8_t* order = ch_GetFeatureAttr(feature, kJavaLineOrder, dictionary, &type, nullptr);
      std::uint16_t first = 2000;
      if (priority) std::memcpy(&first, priority, sizeof first);
      candidates.push_back({row, refIndex(*geometry), first, order ? order[0] : 1});
    }
    if (candidates.size() < 2) continue;
    std::size_t winner = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k) {
      const Candidate& c = candidates[k];
      const Candidate& w = candidates[winner];
      if (c.first > w.first || (c.first == w.first && c.second > w.second)) winner = k;
    }
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (k == winner) continue;
      const Candidate& c = candidates[k];
      const ChLineRecord& line = topology.tables->lines.records[c.line];
      std::vector<ChElementRef> refs(line.refs, line.refs + line.refCount);
      const auto found = std::find_if(refs.begin(), refs.end(), [&](ChElementRef r) { return refIndex(r) == edge; });
      if (found == refs.end()) continue;
      int code = 0;
      if (refs.size() == 1) {
        code = ch_DeleteFeature(chart, c.row);
        if (code == 0) code = ch_DeleteLine(&topology, c.line);
      } else {
        refs.erase(found);
        code = ch_EditLine(&topology, c.line, static_cast<std::int32_t>(refs.size()), refs.data());
      }
      if (code != 0) {
        result = 0;
        break;
      }
    }
  }
  return result;
}

int CtxProc::RunOptimizeJavaLines() {
  PushInt(OptimizeJavaLines(PopHandle()));
  return 0;
}
