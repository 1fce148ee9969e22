// CtxProc's built-ins on the geometry of the current feature: its kind, a
// point geometry set and read in degrees, line geometry grown, shrunk and
// read edge by edge, and area geometry grown, shrunk and read ring by ring
// or over its flat list of edges. Positions are 1-based; directions are 1
// forward and -1 reversed.

#include <algorithm>
#include <cmath>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"

namespace {

constexpr int kSiteNewPointNode = 4775;
constexpr int kSiteSharedPointNode = 4793;
constexpr int kSiteMovePointNode = 4806;
constexpr int kSiteShrinkLine = 5002;
constexpr int kSiteFlatListForInsert = 5217;
constexpr int kSiteAppendedRingLine = 5235;
constexpr int kSiteAppendedRingList = 5243;
constexpr int kSiteEdgeRingAsLine = 5256;
constexpr int kSiteEdgeRingReplaced = 5264;
constexpr int kSiteFlatListForShrink = 5303;
constexpr int kSiteShrinkRings = 5340;
constexpr int kSiteShrinkRingLine = 5370;
constexpr int kSiteFlatListForRead = 5418;
constexpr std::uint32_t kReversedEntry = 0x10;
constexpr std::uint32_t kEdgeRing = 2;

std::int32_t elementOf(ChElementRef ref) { return static_cast<std::int32_t>(ref >> 8); }

// A script's direction: reversed when its low 16 bits are negative.
std::uint32_t directionFlags(std::int32_t direction) {
  return static_cast<std::int16_t>(direction & 0xFFFF) < 0 ? kReversedEntry : 0;
}

std::int32_t directionOf(ChElementRef ref) { return (ref & kReversedEntry) ? -1 : 1; }

std::int32_t clampPosition(std::int32_t position, std::size_t count) {
  return std::min(std::max(position, 1), static_cast<std::int32_t>(count));
}

}  // namespace

// --- Nodes at a point ----------------------------------------------------------------------

std::int32_t CtxProc::NodeAt(_chart_* chart, _xy_ point, bool used) {
  EnsureIndexes(chart);
  const auto nodes = chart::model::Elements(&chart->topology).nodes();
  for (const std::int32_t node : nodes.liveIndicesDescending()) {
    if (!(nodes[node].position() == point)) continue;
    const bool elementUsed = !nodes.elementUsers(node).empty();
    const bool free = !elementUsed && nodes.featureUsers(node).empty();
    if (used ? elementUsed : free) return node;
  }
  return 0;
}

std::int32_t CtxProc::NodeForPoint(_chart_* chart, _xy_ point, bool forEdge, int site, bool* created) {
  *created = false;
  if (const std::int32_t found = NodeAt(chart, point, forEdge)) return found;
  std::int32_t node = 0;
  const int code = forEdge ? ch_CreateConnectedNode(&chart->topology, &node, point)
                           : ch_CreateNode(&chart->topology, &node, point);
  if (code != 0) {
    ReportLibraryFailure(site, code);
    return 0;
  }
  *created = true;
  return node;
}

bool CtxProc::ChartToWindow(_xy_ point, std::int32_t* x, std::int32_t* y) {
  double wx = 0, wy = 0;
  if (!m_document || !m_document->ProjectPoint(point.x, point.y, &wx, &wy)) return false;
  *x = static_cast<std::int32_t>(std::lround(wx));
  *y = static_cast<std::int32_t>(std::lround(wy));
  return true;
}

// --- Kind and point ----------------------------------------------------------------------------

const ChElementRef* CtxProc::CurrentGeometry(_chart_** chart) {
  *chart = RequireCurrentFeature();
  return *chart ? ch_GetFeatureGeomRef(CurrentRecord(*chart)) : nullptr;
}

int CtxProc::RunGetCurMetricType() {
  _chart_* chart = nullptr;
  const ChElementRef* geometry = CurrentGeometry(&chart);
  PushInt(geometry ? MetricKindOf(*geometry) : 0);
  return 0;
}

int CtxProc::RunDropCurMetric() {
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? DropMetricOf(chart, m_currentFeature) : 0);
  return 0;
}

int CtxProc::RunSetPoint() {
  const double lon = PopDouble(), lat = PopDouble();
  _chart_* chart = RequireCurrentFeature();
  _xy_ point{};
  if (!chart || !GeoToChartPoint(lat, lon, &point, false, chart)) {
    PushInt(0);
    return 0;
  }
  ChFeature* record = CurrentRecord(chart);
  const ChElementRef* geometry = ch_GetFeatureGeomRef(record);
  const auto nodes = chart::model::Elements(&chart->topology).nodes();
  bool created = false;
  int result = 0;
  if (!geometry || ((*geometry & 0xF) == kChKindNode &&
                    nodes.elementUsers(elementOf(*geometry)).size() + nodes.featureUsers(elementOf(*geometry)).size() > 1)) {
    // A node of its own at the point; a shared node stays where it is.
    const std::int32_t node =
        NodeForPoint(chart, point, false, geometry ? kSiteSharedPointNode : kSiteNewPointNode, &created);
    if (node && (!geometry || UnbindGeometry(chart, record))) {
      if (BindGeometry(chart, record, (static_cast<ChElementRef>(node) << 8) | kChKindNode))
        result = 1;
      else if (created)
        ch_DeleteNode(&chart->topology, node);
    }
  } else if ((*geometry & 0xF) != kChKindNode) {
    ReportError("feature has another type of geometry");
  } else if (nodes[elementOf(*geometry)].position() == point) {
    result = 1;
  } else if (const int code = ch_MoveNode(&chart->topology, elementOf(*geometry), point); code != 0) {
    ReportLibraryFailure(kSiteMovePointNode, code);
  } else {
    result = 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::PointOfCurrent(bool window) {
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  _chart_* chart = nullptr;
  const ChElementRef* geometry = CurrentGeometry(&chart);
  int result = 0;
  if (geometry && (*geometry & 0xF) == kChKindNode) {
    result = PushPointOut(chart::model::Elements(&chart->topology).nodes()[elementOf(*geometry)].position(), window,
                          outA, outB);
  }
  PushInt(result);
  return 0;
}

int CtxProc::PushPointOut(_xy_ point, bool window, kwxVariant& outA, kwxVariant& outB) {
  if (window) {
    std::int32_t x = 0, y = 0;
    if (!ChartToWindow(point, &x, &y)) return 0;
    outA.InitInt(x);
    outB.InitInt(y);
    return 1;
  }
  double lat = 0, lon = 0;
  if (!ChartPointToGeo(point, &lat, &lon, false, ActiveDataset())) return 0;
  outA.InitDouble(lat);
  outB.InitDouble(lon);
  return 1;
}

int CtxProc::RunGetPoint() { return PointOfCurrent(false); }
int CtxProc::RunGetWinPoint() { return PointOfCurrent(true); }

// --- Line geometry -------------------------------------------------------------------------------

int CtxProc::RunInsertEdgeToLine() {
  const std::int32_t direction = PopInt(), position = PopInt(), edge = PopInt();
  _chart_* chart = RequireCurrentFeature();
  std::int32_t result = 0;
  if (chart && IsLiveEdge(edge))
    result = InsertEdgeIntoFeatureLine(chart, CurrentRecord(chart), edge, position, directionFlags(direction));
  PushInt(result);
  return 0;
}

int CtxProc::RunShrinkLine() {
  std::int32_t count = PopInt(), position = PopInt();
  _chart_* chart = nullptr;
  const ChElementRef* geometry = CurrentGeometry(&chart);
  const std::uint32_t kind = geometry ? (*geometry & 0xF) : 0;
  std::int32_t result = 0;
  if (chart && count <= 0) {
    ReportError("illegal shrink size");
  } else if (chart && kind != kChKindLine && kind != kChKindEdge) {
    ReportError("feature has no line geometry");
  } else if (chart && kind == kChKindEdge) {
    ReportError("line cannot be shrinked to zero");
  } else if (chart) {
    const std::int32_t line = elementOf(*geometry);
    std::vector<ChElementRef> refs = LineRefs(chart->topology, line);
    const auto size = static_cast<std::int32_t>(refs.size());
    position = std::max(position, 1);
    count = std::min(count, size - position + 1);
    // A position past the last edge is refused, the line untouched.
    if (position > size) {
      ReportError("illegal edge position");
    } else if (position == 1 && count == size) {
      ReportError("line cannot be shrinked to zero");
    } else {
      refs.erase(refs.begin() + (position - 1), refs.begin() + (position - 1 + count));
      EnsureIndexes(chart);
      if (const int code = ch_EditLine(&chart->topology, line, size - count, refs.data()); code != 0)
        ReportLibraryFailure(kSiteShrinkLine, code);
      else
        result = size - count;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetLineSize() {
  _chart_* chart = nullptr;
  const ChElementRef* geometry = CurrentGeometry(&chart);
  const std::uint32_t kind = geometry ? (*geometry & 0xF) : 0;
  std::int32_t size = 0;
  if (kind == kChKindEdge) size = 1;
  if (kind == kChKindLine) size = chart::model::Elements(&chart->topology).lines()[elementOf(*geometry)].refCount();
  PushInt(size);
  return 0;
}

int CtxProc::RunGetCurLine() {
  kwxVariant& outDirection = PopVarRef();
  kwxVariant& outEdge = PopVarRef();
  const std::int32_t position = PopInt();
  // Both variables are written whatever happens: 0 when there is nothing.
  outEdge.InitInt(0);
  outDirection.InitInt(0);
  _chart_* chart = nullptr;
  const ChElementRef* geometry = CurrentGeometry(&chart);
  const std::uint32_t kind = geometry ? (*geometry & 0xF) : 0;
  std::int32_t result = 0;
  if (kind == kChKindEdge) {
    outEdge.InitInt(elementOf(*geometry));
    outDirection.InitInt(directionOf(*geometry));
    result = 1;
  } else if (kind == kChKindLine) {
    const std::vector<ChElementRef> refs = LineRefs(chart->topology, elementOf(*geometry));
    if (!refs.empty()) {
      result = clampPosition(position, refs.size());
      outEdge.InitInt(elementOf(refs[static_cast<std::size_t>(result - 1)]));
      outDirection.InitInt(directionOf(refs[static_cast<std::size_t>(result - 1)]));
    }
  }
  PushInt(result);
  return 0;
}

// --- Area geometry -------------------------------------------------------------------------------

int CtxProc::RunInsertEdgeToArea() {
  const std::int32_t direction = PopInt(), position = PopInt(), ring = PopInt(), edge = PopInt();
  _chart_* chart = RequireCurrentFeature();
  static constexpr AreaEditSites kSites{kSiteFlatListForInsert, kSiteAppendedRingLine, kSiteAppendedRingList,
                                        kSiteEdgeRingAsLine, kSiteEdgeRingReplaced};
  std::int32_t result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    ChFeature* record = CurrentRecord(chart);
    const ChElementRef* geometry = ch_GetFeatureGeomRef(record);
    const std::int32_t rings = geometry && (*geometry & 0xF) == kChKindArea
                                   ? chart::model::Elements(&chart->topology).areas()[elementOf(*geometry)].refCount()
                                   : 0;
    result = InsertEdgeIntoFeatureArea(chart, record, edge, ring, position, directionFlags(direction), kSites);
    // An edge put into an existing ring answers the ring count.
    if (result != 0 && ring >= 1 && ring <= rings) result = rings;
  }
  PushInt(result);
  return 0;
}

std::int32_t CtxProc::CurrentArea(_chart_** chart, bool report) {
  const ChElementRef* geometry = CurrentGeometry(chart);
  if (geometry && (*geometry & 0xF) == kChKindArea) return elementOf(*geometry);
  if (*chart && report) ReportError("feature has no area geometry");
  return 0;
}

int CtxProc::RunGetAreaSize() {
  const std::int32_t ring = PopInt();
  _chart_* chart = nullptr;
  const std::int32_t area = CurrentArea(&chart, true);
  std::int32_t size = 0;
  if (area) {
    const ChTopology& topology = chart->topology;
    const std::vector<ChElementRef> rings = AreaRefs(topology, area);
    if (ring == 0) {
      size = ch_CountEdgeRefs(&topology, kChKindArea, area);
    } else if (ring < 0) {
      size = static_cast<std::int32_t>(rings.size());
    } else if (!rings.empty()) {
      const ChElementRef chosen = rings[static_cast<std::size_t>(std::min(ring, static_cast<std::int32_t>(rings.size())) - 1)];
      size = (chosen & kEdgeRing) ? 1 : chart::model::Elements(&topology).lines()[elementOf(chosen)].refCount();

    }
  }
  PushInt(size);
  return 0;
}

int CtxProc::RunGetCurArea() {
  kwxVariant& outDirection = PopVarRef();
  kwxVariant& outEdge = PopVarRef();
  const std::int32_t position = PopInt();
  std::int32_t ring = PopInt();
  outEdge.InitInt(0);
  outDirection.InitInt(0);
  _chart_* chart = nullptr;
  const std::int32_t area = CurrentArea(&chart, false);
  std::int32_t result = 0;
  const auto assign = [&](const std::vector<ChElementRef>& refs, std::int32_t at) {
    const ChElementRef ref = refs[static_cast<std::size_t>(clampPosition(at, refs.size()) - 1)];
    outEdge.InitInt(elementOf(ref));
    outDirection.InitInt(directionOf(ref));
  };
  if (area) {
    const ChTopology& topology = chart->topology;
    const std::vector<ChElementRef> rings = AreaRefs(topology, area);
    if (ring != 0 && !rings.empty()) {
      ring = clampPosition(ring, rings.size());
      const ChElementRef chosen = rings[static_cast<std::size_t>(ring - 1)];
      if (chosen & kEdgeRing) {
        // A single-edge ring reads forward whatever its reference says.
        outEdge.InitInt(elementOf(chosen));
        outDirection.InitInt(1);
        result = static_cast<std::int32_t>(rings.size());
      } else if (const std::vector<ChElementRef> refs = LineRefs(topology, elementOf(chosen)); !refs.empty()) {
        assign(refs, position);
        result = static_cast<std::int32_t>(refs.size());
      }
    } else if (ring == 0) {
      bool ok = false;
      const std::vector<ChElementRef> flat = FlatEdgeRefs(topology, area, &ok);
      if (!ok) {
        ReportError("%s at %d returns NULL", "VADEzaz", kSiteFlatListForRead);
      } else if (!flat.empty()) {
        assign(flat, position);
        result = static_cast<std::int32_t>(flat.size());
      }
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunShrinkArea() {
  std::int32_t count = PopInt();
  const std::int32_t position = PopInt(), ring = PopInt();
  _chart_* chart = RequireCurrentFeature();
  if (!chart) {
    PushInt(0);
    return 0;
  }
  if (count <= 0) {
    ReportError("illegal shrink size");
    PushInt(0);
    return 0;
  }
  const std::int32_t area = CurrentArea(&chart, false);
  if (!area) {
    ReportError("feature %d has no area geometry", m_currentFeature);
    PushInt(0);
    return 0;
  }
  ChTopology& topology = chart->topology;
  std::vector<ChElementRef> rings = AreaRefs(topology, area);
  const auto ringCount = static_cast<std::int32_t>(rings.size());
  std::int32_t result = 0;
  EnsureIndexes(chart);
  if (ring < 0 || ring > ringCount) {
    ReportError("illegal contour index");
  } else if (ring >= 1 && position != 0) {
    const ChElementRef chosen = rings[static_cast<std::size_t>(ring - 1)];
    std::vector<ChElementRef> refs =
        (chosen & kEdgeRing) ? std::vector<ChElementRef>{} : LineRefs(topology, elementOf(chosen));
    const auto size = static_cast<std::int32_t>(refs.size());
    if (chosen & kEdgeRing) {
      ReportError("contour cannot be shrinked to zero");
    } else if (position < 1 || position > size) {
      ReportError("illegal edge position");
    } else if (count = std::min(count, size - position + 1); count == size) {
      ReportError("contour cannot be shrinked to zero");
    } else {
      refs.erase(refs.begin() + (position - 1), refs.begin() + (position - 1 + count));
      if (const int code = ch_EditLine(&topology, elementOf(chosen), size - count, refs.data()); code != 0)
        ReportLibraryFailure(kSiteShrinkRingLine, code);
      else
        result = size - count;
    }
  } else if (ring >= 1) {
    count = std::min(count, ringCount - ring + 1);
    if (count == ringCount) {
      ReportError("area cannot be shrinked to zero");
    } else {
      rings.erase(rings.begin() + (ring - 1), rings.begin() + (ring - 1 + count));
      if (const int code = ch_EditArea(&topology, area, ringCount - count, rings.data()); code != 0)
        ReportLibraryFailure(kSiteShrinkRings, code);
      else
        result = ringCount - count;
    }
  } else {
    bool ok = false;
    std::vector<ChElementRef> flat = FlatEdgeRefs(topology, area, &ok);
    const auto size = static_cast<std::int32_t>(flat.size());
    if (!ok) {
      ReportError("%s at %d returns NULL", "VADEzaz", kSiteFlatListForShrink);
    } else if (position < 1 || position > size) {
      ReportError("illegal edge position");
    } else if (count = std::min(count, size - position + 1); count == size) {
      ReportError("area cannot be shrinked to zero");
    } else {
      flat.erase(flat.begin() + (position - 1), flat.begin() + (position - 1 + count));
      result = RebuildArea(chart, area, flat);
    }
  }
  PushInt(result);
  return 0;
}
