// The topology clean-up of the OpenStreetMap finishing step: duplicate
// contours merged, area rings tested, duplicate areas hidden, layered roads
// raised into 3D with ramps, degenerate edges cleared and area priorities
// ordered so that an area inside another is drawn above it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <span>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/attr_list.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/ring_status.h"
#include "chart/model/scratch_cache.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_chart_lookups.h"
#include "platform/win/parallel_jobs.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/tool_heap.h"

namespace osm_detail {

namespace {

constexpr std::size_t kUserListMax = 1024;
constexpr std::size_t kLineSortSlices = 8;
constexpr std::size_t kLineSortParallelFrom = 1 << 20;  // keyed, fewer lines sort faster than threads start
constexpr double kRampMetres = 50.0;
constexpr double kSplitSnap = 10.0;

chart::model::Elements elementsOf(const ChTopology& topology) { return chart::model::Elements(&topology); }
chart::model::Elements elementsOf(OsmReader& r) { return elementsOf(r.chart->topology); }

std::vector<std::int32_t> featureUsers(OsmReader& r, std::uint32_t kind, std::int32_t index) {
  // Asked for every edge: one buffer, not a cleared one per call.
  thread_local std::vector<std::uint32_t> rows(kUserListMax);
  const std::int32_t n = ch_CopyElementFeatures(r.chart, kind, index, rows.data(), static_cast<std::int32_t>(rows.size()));
  return std::vector<std::int32_t>(rows.begin(), rows.begin() + std::max(n, 0));
}

// Areas whose ring list names the line.
std::vector<std::int32_t> areasOfLine(OsmReader& r, std::int32_t line) {
  std::vector<std::int32_t> areas;
  for (const std::uint32_t user : elementsOf(r).lines().elementUsers(line)) {
    const auto area = static_cast<std::int32_t>(user);
    if (std::find(areas.begin(), areas.end(), area) == areas.end()) areas.push_back(area);
  }
  return areas;
}

// Lines whose edge list names the edge.
std::vector<std::int32_t> linesOfEdge(OsmReader& r, std::int32_t edge) {
  std::vector<std::int32_t> lines;
  for (const std::uint32_t user : elementsOf(r).edges().elementUsers(edge)) {
    if ((user & 0x0F) != kChKindLine) continue;
    const std::int32_t line = chRefIndex(user);
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  return lines;
}

const std::uint8_t* attrOf(OsmReader& r, std::int32_t row, int code) {
  std::uint8_t type = 0;
  return ch_FindAttrValue(ch_GetRowAttrList(row, r.chart->featureTable), static_cast<std::int16_t>(code), &type);
}

bool sameValue(OsmReader& r, std::int32_t a, std::int32_t b, int code) {
  const std::uint8_t* x = attrOf(r, a, code);
  const std::uint8_t* y = attrOf(r, b, code);
  if (!x || !y) return !x && !y;
  const std::int16_t item = Dict_AttrItemByCode(code, r.dictionary);
  const std::size_t size = Dict_ValueSize(item, r.dictionary, x);
  return size == Dict_ValueSize(item, r.dictionary, y) && std::memcmp(x, y, size) == 0;
}

std::int32_t geometryIndex(OsmReader& r, std::int32_t row, std::uint32_t kind) {
  ChFeature* f = ch_FeatureAt(r.chart->featureTable, row);
  const ChElementRef* ref = f ? ch_GetFeatureGeomRef(f) : nullptr;
  return ref && (chRefBits(*ref) & 0x0F) == kind ? chRefIndex(*ref) : 0;
}

bool mergeLine(OsmReader& r, std::int32_t duplicate, std::int32_t kept) {
  ChTopology& t = r.chart->topology;
  for (const std::int32_t area : areasOfLine(r, duplicate)) {
    const auto refs = elementsOf(t).areas()[area].refs();
    std::vector<ChElementRef> rings(refs.begin(), refs.end());
    bool changed = false;
    for (ChElementRef& ring : rings) {
      if ((chRefBits(ring) & kChKindEdge) || chRefIndex(ring) != duplicate) continue;
      ring = chMakeRef(kept, chRefBits(ring));
      changed = true;
    }
    if (!changed || ch_EditArea(&t, area, static_cast<std::int32_t>(rings.size()), rings.data()) != 0) return false;
  }
  for (const std::int32_t row : featureUsers(r, kChKindLine, duplicate)) {
    ChFeature* f = ch_FeatureAt(r.chart->featureTable, row);
    const ChElementRef* ref = ch_GetFeatureGeomRef(f);
    if (!ref || chRefIndex(*ref) != duplicate || (chRefBits(*ref) & 0x0F) != kChKindLine) return false;
    const ChElementRef replacement = chMakeRef(kept, kChKindLine);
    if (ch_UnlinkFeatureGeometry(f, nullptr, r.chart) != 0 ||
        ch_SetFeatureGeometry(ch_FeatureAt(r.chart->featureTable, row), 1, &replacement, r.chart) != 0)
      return false;
  }
  return true;
}

// Lowest height where an edge meets the network at a node.
std::int32_t lowestJoinHeight(OsmReader& r, std::int32_t node, std::int32_t self) {
  const chart::model::EdgeTable edges = elementsOf(r).edges();
  std::int32_t lowest = INT32_MAX;
  std::uint32_t* list = ch_GetNodeEdges(&r.chart->topology, node);
  if (!list) return lowest;
  for (std::uint32_t i = 1; i <= list[0]; ++i) {
    const auto edge = static_cast<std::int32_t>(list[i]);
    if (edge == self) continue;
    const chart::model::EdgeRow e = edges[edge];
    if (e.is3D()) {
      const std::span<const std::int32_t> z = e.depths();
      lowest = std::min(lowest, e.beginNode() == node ? z[0] : z[e.vertexCount() - 1]);
    } else {
      bool road = false;
      for (const std::int32_t row : featureUsers(r, kChKindEdge, edge))
        road = road || ch_GetFeatureCode(ch_FeatureAt(r.chart->featureTable, row)) == 60160;
      if (road) {
        lowest = 0;
        break;
      }
    }
  }
  Tool_HeapFree(Tool_ProcessHeap(), list);
  return lowest;
}

double segmentLength(_xy_ a, _xy_ b) { return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y); }

double edgeLength(std::span<const _xy_> vertices) {
  double length = 0;
  for (std::size_t i = 1; i < vertices.size(); ++i) length += segmentLength(vertices[i - 1], vertices[i]);
  return length;
}

// The vertex index at the distance along the edge (a vertex within 10 units,
// else a new one); 0 when nothing could be placed.
std::int32_t splitEdgeAtDistance(OsmReader& r, std::int32_t edge, double distance) {
  ChTopology& t = r.chart->topology;
  const chart::model::EdgeRow e = elementsOf(t).edges()[edge];
  const std::span<const _xy_> vertices = e.vertices();
  if (e.vertexCount() < 2) return 0;
  double walked = 0;
  for (std::int32_t i = 1; i < e.vertexCount(); ++i) {
    const double length = segmentLength(vertices[i - 1], vertices[i]);
    if (walked + length + kSplitSnap > distance) {
      if (i > 1 && std::fabs(distance - walked) < kSplitSnap) return i - 1;
      if (std::fabs(walked + length - distance) < kSplitSnap) return i;
      if (distance > walked + length) continue;
      const double f = length > 0 ? (distance - walked) / length : 0;
      const _xy_ a = vertices[i - 1], b = vertices[i];
      const _xy_ point{static_cast<std::int32_t>(std::lround(a.x + (b.x - a.x) * f)),
                       static_cast<std::int32_t>(std::lround(a.y + (b.y - a.y) * f))};
      const std::int32_t height = e.depths()[0];
      if (ch_InsertVertex(&t, edge, i - 1, point) != 0) return 0;
      chart::model::setVertexDepth(&t, edge, i, height);
      return i;
    }
    walked += length;
  }
  return 0;
}

// Heights ramped linearly by distance: n > 0 from h at vertex 0 to vertex n;
// n <= 0 from vertex -n to h at the last vertex.
void rampEdgeHeights(OsmReader& r, std::int32_t edge, std::int32_t h, std::int32_t n) {
  ChTopology& t = r.chart->topology;
  const chart::model::EdgeRow e = elementsOf(t).edges()[edge];
  const std::span<const _xy_> vertices = e.vertices();
  const std::span<const std::int32_t> z = e.depths();
  const auto ramp = [&](std::int32_t from, std::int32_t to, double startHeight, double endHeight) {
    double total = 0;
    for (std::int32_t i = from + 1; i <= to; ++i) total += segmentLength(vertices[i - 1], vertices[i]);
    double walked = 0;
    for (std::int32_t i = from; i <= to; ++i) {
      if (i > from) walked += segmentLength(vertices[i - 1], vertices[i]);
      const double f = total > 0 ? walked / total : 0;
      chart::model::setVertexDepth(&t, edge, i, static_cast<std::int32_t>(startHeight + (endHeight - startHeight) * f + 0.5));
    }
  };
  if (n > 0) {
    ramp(0, n, h, z[n]);
  } else {
    const std::int32_t last = e.vertexCount() - 1;
    ramp(-n, last, z[-n], h);
  }
}

void rampEdge(OsmReader& r, std::int32_t edge, double rampLength) {
  const chart::model::EdgeRow e = elementsOf(r).edges()[edge];
  const std::int32_t own = e.depths()[0];
  const std::int32_t begin = lowestJoinHeight(r, e.beginNode(), edge);
  const std::int32_t end = lowestJoinHeight(r, e.endNode(), edge);
  const bool beginLower = begin != INT32_MAX && begin < own;
  const bool endLower = end != INT32_MAX && end < own;
  if (!beginLower && !endLower) return;
  const double length = edgeLength(e.vertices());
  double first = 0, second = 0;
  if (beginLower && endLower) {
    first = length < 3 * rampLength ? length / 3 : rampLength;
    second = length < 3 * rampLength ? 2 * length / 3 : length - rampLength;
  } else if (beginLower) {
    first = length < 2 * rampLength ? length / 2 : rampLength;
  } else {
    second = length < 2 * rampLength ? length / 2 : length - rampLength;
  }
  if (beginLower) {
    const std::int32_t at = splitEdgeAtDistance(r, edge, first);
    if (at > 0) rampEdgeHeights(r, edge, begin, at);
    else r.warning("cannot set 3D edge #%d", edge);
  }
  if (endLower) {
    const std::int32_t at = splitEdgeAtDistance(r, edge, second);
    if (at > 0) rampEdgeHeights(r, edge, end, -at);
    else r.warning("cannot set 3D edge #%d", edge);
  }
}

void RelinkObjectToNode(OsmReader& r, std::int32_t row, std::int32_t node) {
  ChFeature* f = ch_FeatureAt(r.chart->featureTable, row);
  if (ch_UnlinkFeatureGeometry(f, nullptr, r.chart) != 0) return;
  const int objectClass = ch_GetFeatureCode(ch_FeatureAt(r.chart->featureTable, row));
  ConvPrint(r.job, ConvFormat("* [%d] %s degenerated, relinked to node", row + 1,
                              Dict_GetItemTitle(Dict_ObjectItemByCode(objectClass, r.dictionary), r.dictionary))
                       .c_str());
  const ChElementRef ref = chMakeRef(node, kChKindNode);
  ch_SetFeatureGeometry(ch_FeatureAt(r.chart->featureTable, row), 1, &ref, r.chart);
}

void DegenerateArea(OsmReader& r, std::int32_t area, std::int32_t node) {
  for (const std::int32_t row : featureUsers(r, kChKindArea, area)) RelinkObjectToNode(r, row, node);
  ch_DeleteAreaDeep(&r.chart->topology, area);
}

void DegenerateLine(OsmReader& r, std::int32_t line, std::int32_t node) {
  for (const std::int32_t area : areasOfLine(r, line)) {
    const std::span<const ChElementRef> rings = elementsOf(r).areas()[area].refs();
    if (!rings.empty() && !(chRefBits(rings[0]) & kChKindEdge) && chRefIndex(rings[0]) == line)
      DegenerateArea(r, area, node);
    else
      ch_RemoveAreaRing(&r.chart->topology, area, kChKindLine, line);
  }
  for (const std::int32_t row : featureUsers(r, kChKindLine, line)) {
    if (geometryIndex(r, row, kChKindLine) == line) RelinkObjectToNode(r, row, node);
  }
  ch_DeleteLineDeep(&r.chart->topology, line);
}

constexpr std::int32_t kGroundClasses[] = {city_plan::kClassPierOrBreakwater,
                                           city_plan::kClassBareLand,
                                           city_plan::kClassRiver,
                                           city_plan::kClassLake,
                                           city_plan::kClassGrassland,
                                           city_plan::kClassScrub,
                                           city_plan::kClassCultivatedLand,
                                           city_plan::kClassForest,
                                           city_plan::kClassWetland,
                                           city_plan::kClassCemeteryCEMETR,
                                           city_plan::kClassLandUse,
                                           city_plan::kClassSettlementArea,
                                           city_plan::kClassSportsGroundSPORTG};

// A line with the start of its CompareLineEdges order in one number: the
// count of edges, then the first reference's bytes as that order reads them.
// Most comparisons end on the number, without the lines' lists.
struct KeyedLine {
  std::uint64_t key;
  std::int32_t line;
};

KeyedLine keyedLine(const ChTopology& t, std::int32_t line) {
  const chart::model::LineRow record = elementsOf(t).lines()[line];
  const std::uint32_t first = record.refCount() > 0 ? __builtin_bswap32(record.refs()[0]) : 0;
  return {static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.refCount())) << 32 | first, line};
}

}  // namespace

std::int32_t RemoveDuplicateContours(OsmReader& r) {
  ChTopology& t = r.chart->topology;
  std::vector<KeyedLine> lines;
  const chart::model::LineTable table = elementsOf(t).lines();
  lines.reserve(static_cast<std::size_t>(std::max(table.live(), 0)));
  for (const std::int32_t line : table.liveIndices()) lines.push_back(keyedLine(t, line));
  // Lines of equal edges stay in table order, as a stable sort of the list
  // leaves them: with that as the tie-break the order is one and the same
  // whatever the slices and threads.
  const auto before = [&t](const KeyedLine& a, const KeyedLine& b) {
    if (a.key != b.key) return a.key < b.key;
    const int compared = CompareLineEdges(&t, a.line, b.line);
    return compared != 0 ? compared < 0 : a.line < b.line;
  };
  ParallelJobs_Sort(lines.begin(), lines.end(), kLineSortSlices, lines.size() < kLineSortParallelFrom ? 1 : readerThreads(r),
                    before);
  const auto same = [&t](const KeyedLine& a, const KeyedLine& b) {
    return a.key == b.key && CompareLineEdges(&t, a.line, b.line) == 0;
  };
  std::int32_t removed = 0;
  for (std::size_t begin = 0; begin < lines.size();) {
    std::size_t end = begin + 1;
    while (end < lines.size() && same(lines[begin], lines[end])) ++end;
    for (std::size_t i = begin + 1; i < end; ++i) {
      if (mergeLine(r, lines[i].line, lines[begin].line) && ch_DeleteLine(&t, lines[i].line) == 0) ++removed;
    }
    begin = end;
  }
  return removed;
}

void TestAreaTopology(OsmReader& r) {
  ChTopology& t = r.chart->topology;
  OsmProgress progress(r.job);
  const chart::model::AreaTable areas = elementsOf(t).areas();
  progress.Start("Test area topology...", static_cast<std::uint64_t>(areas.live()));
  for (const std::int32_t area : areas.liveIndicesDescending()) {
    progress.Step();
    if (areas[area].refCount() < 2) continue;
    ch_CheckArea(&t, area);
    for (std::int32_t ring = areas[area].refCount() - 1; ring >= 1;) {
      const ChElementRef ref = areas[area].refs()[ring];
      if (!(ref & kChRingValid) || (ref & kChRingMisplaced)) {
        if (ch_RemoveAreaRing(&t, area, 0, ring) != 0) {
          --ring;
          continue;
        }
        ch_CheckArea(&t, area);
        ring = areas[area].refCount() - 1;
        continue;
      }
      --ring;
    }
  }
}

std::int32_t RemoveDuplicateAreas(OsmReader& r) {
  ChFeatureTable* table = r.chart->featureTable;
  std::vector<std::int32_t> listed;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureGeomKind(f) == 3 && ch_GetFeatureCode(f) != 60063) listed.push_back(ch_FeatureRow(table, f));
  }
  const auto inList = [&](std::int32_t row) { return std::binary_search(listed.begin(), listed.end(), row); };
  ObjectMaker maker(*r.mapping);
  const chart::model::Elements t = elementsOf(r);
  std::int32_t dropped = 0;
  for (const std::int32_t edge : t.edges().liveIndicesDescending()) {
    const std::vector<std::int32_t> users = featureUsers(r, kChKindEdge, edge);
    for (std::size_t i = 0; i < users.size(); ++i) {
      const std::int32_t a = users[i];
      bool aDropped = false;
      for (std::size_t j = i + 1; j < users.size() && !aDropped; ++j) {
        const std::int32_t b = users[j];
        if (a == b || !inList(a) || !inList(b)) continue;
        const int objectClass = ch_GetFeatureCode(ch_FeatureAt(table, a));
        if (objectClass != ch_GetFeatureCode(ch_FeatureAt(table, b))) continue;
        if (objectClass == 1 &&
            !(sameValue(r, a, b, city_plan::kAttrInformation) && sameValue(r, a, b, city_plan::kAttrNameOfLineOrArea)))
          continue;
        if (objectClass == 60730 && !(sameValue(r, a, b, city_plan::kAttrShortTypeCode) &&
                                      sameValue(r, a, b, city_plan::kAttrNameOfLineOrArea)))
          continue;
        const bool hiddenA = attrOf(r, a, city_plan::kAttrHiddenMark) != nullptr,
                   hiddenB = attrOf(r, b, city_plan::kAttrHiddenMark) != nullptr;
        if (hiddenA != hiddenB) continue;
        const chart::model::AreaRow areaA = t.areas()[geometryIndex(r, a, kChKindArea)];
        const chart::model::AreaRow areaB = t.areas()[geometryIndex(r, b, kChKindArea)];
        const ChElementRef outerA = areaA.refs()[0], outerB = areaB.refs()[0];
        bool same = chRefIndex(outerA) == chRefIndex(outerB) && chRefBits(outerA) == chRefBits(outerB);
        if (!same && !(chRefBits(outerA) & kChKindEdge) && !(chRefBits(outerB) & kChKindEdge)) {
          const chart::model::LineRow la = t.lines()[chRefIndex(outerA)];
          const chart::model::LineRow lb = t.lines()[chRefIndex(outerB)];
          same = la.refCount() == lb.refCount() && ch_SameRefSet(la.refCount(), la.refs().data(), lb.refs().data()) == 0;
        }
        if (!same) continue;
        std::int32_t drop = a;
        if (areaA.refCount() != areaB.refCount()) {
          drop = areaA.refCount() < areaB.refCount() ? a : b;
        } else {
          const auto* source = reinterpret_cast<const char*>(attrOf(r, a, city_plan::kAttrSourceRecord));
          if (source && std::strstr(source, "rel")) drop = b;
        }
        listed.erase(std::lower_bound(listed.begin(), listed.end(), drop));
        if (hiddenA && hiddenB) ch_DeleteFeature(r.chart, drop);
        else
          maker.number(drop, city_plan::kAttrHiddenMark, 1);
        ++dropped;
        aDropped = drop == a;
      }
      if (aDropped) break;
    }
  }
  return dropped;
}

void MakeLayeredRoads3D(OsmReader& r) {
  ChFeatureTable* table = r.chart->featureTable;
  ChTopology& t = r.chart->topology;
  ObjectMaker maker(*r.mapping);
  std::vector<std::int32_t> raisedLines;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureCode(f) != 60160) continue;
    const std::int32_t row = ch_FeatureRow(table, f);
    const std::int32_t line = geometryIndex(r, row, kChKindLine);
    const auto* info = reinterpret_cast<const char*>(attrOf(r, row, city_plan::kAttrInformation));
    const char* layerText = info ? std::strstr(info, "layer=") : nullptr;
    if (line == 0 || !layerText) continue;
    const long layer = std::strtol(layerText + 6, nullptr, 10);
    if (layer > 0) {
      const chart::model::Elements elements = elementsOf(t);
      for (std::int32_t i = 0; i < elements.lines()[line].refCount(); ++i) {
        const std::int32_t edge = chRefIndex(elements.lines()[line].refs()[i]);
        if (elements.edges()[edge].is3D()) continue;
        const int result = ch_MakeEdge3D(&t, edge);
        if (result != 0) {
          ch_MakeEdge2D(&t, edge);
          r.warning("cannot set 3D edge #%d, errorcode=%d", edge, result);
          continue;
        }
        for (std::int32_t vertex = 0; vertex < elements.edges()[edge].vertexCount(); ++vertex)
          chart::model::setVertexDepth(&t, edge, vertex, static_cast<std::int32_t>(layer * 20 + 10));
      }
      maker.number(row, city_plan::kAttrDrawingPriority, maker.integer(row, city_plan::kAttrDrawingPriority, 0) + 40);
      raisedLines.push_back(line);
    }
    maker.remove(row, city_plan::kAttrInformation);
  }
  if (raisedLines.empty()) return;
  const GeodProjection& projection = *r.chart->projection;
  const double rampLength = kRampMetres / (projection.scale * 0.001 / projection.unitsPerMm);
  for (const std::int32_t line : raisedLines) {
    const chart::model::Elements elements = elementsOf(t);
    for (std::int32_t i = 0; i < elements.lines()[line].refCount(); ++i) {
      const std::int32_t edge = chRefIndex(elements.lines()[line].refs()[i]);
      if (elements.edges()[edge].is3D()) rampEdge(r, edge, rampLength);
    }
  }
}

namespace {

// An edge's check worked out ahead, and what it was worked out on: it holds
// while the edge keeps its points and its nodes.
struct SearchedEdge {
  ChEdgeFindings findings;
  const _xy_* vertices = nullptr;
  std::int32_t vertexCount = -1;
  std::int32_t beginNode = 0, endNode = 0;
  ChExtent box{};
};

bool stillAsSearched(const SearchedEdge& s, const chart::model::EdgeRow& e) {
  const ChExtent& box = e.box();
  return s.vertices == e.vertices().data() && s.vertexCount == e.vertexCount() && s.beginNode == e.beginNode() &&
         s.endNode == e.endNode() && s.box.xmin == box.xmin && s.box.ymin == box.ymin && s.box.xmax == box.xmax &&
         s.box.ymax == box.ymax;
}

// A window's findings, each entry written first by the job that searches it:
// the window's fresh pages are then first written on the threads, not here.
using SearchedEdges = std::vector<SearchedEdge, OsmUninitialisedAllocator<SearchedEdge>>;
using LineFindings = std::vector<ChLineFindings, OsmUninitialisedAllocator<ChLineFindings>>;

// Edges searched at once, and per job: few windows keep the threads' starts
// rare, a window's findings stay small.
constexpr std::int32_t kEdgesPerWindow = 65536;
constexpr std::int32_t kEdgesPerSearchJob = 512;

// The checks of edges low..high, searched on the load's threads while the
// chart stands still. An edge a thread could not search keeps no findings
// and is checked where it is cleared.
void searchEdges(OsmReader& r, std::int32_t low, std::int32_t high, SearchedEdges& out) {
  out.resize(static_cast<std::size_t>(high - low + 1));
  ChTopology& topology = r.chart->topology;
  const std::size_t jobs = (out.size() + kEdgesPerSearchJob - 1) / kEdgesPerSearchJob;
  ParallelJobs_Run(jobs, readerThreads(r), [&](std::size_t job) {
    const std::size_t end = std::min(out.size(), (job + 1) * kEdgesPerSearchJob);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(job * kEdgesPerSearchJob),
              out.begin() + static_cast<std::ptrdiff_t>(end), SearchedEdge{});
    ChTopologyReadView view(topology);
    ChTopology* reader = view.get();
    if (!reader) return;
    for (std::size_t k = job * kEdgesPerSearchJob; k < end; ++k) {
      const auto edge = static_cast<std::int32_t>(low + static_cast<std::int32_t>(k));
      const chart::model::EdgeRow e = elementsOf(topology).edges()[edge];
      if (!e.isLive() || e.is3D()) continue;
      out[k] = {ch_SearchEdge(reader, edge), e.vertices().data(), e.vertexCount(), e.beginNode(), e.endNode(), e.box()};
    }
  });
}

constexpr std::size_t kContoursPerWindow = 131072;
constexpr std::size_t kContoursPerSearchJob = 256;

// The checks of a window of put-off contours, searched on the load's threads
// while the chart stands still. A contour a thread could not search keeps no
// findings and is checked where they are written.
void searchContours(OsmReader& r, std::size_t first, std::size_t count, LineFindings& out) {
  out.resize(count);
  ChTopology& topology = r.chart->topology;
  ParallelJobs_Run((count + kContoursPerSearchJob - 1) / kContoursPerSearchJob, readerThreads(r), [&](std::size_t job) {
    const std::size_t end = std::min(count, (job + 1) * kContoursPerSearchJob);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(job * kContoursPerSearchJob),
              out.begin() + static_cast<std::ptrdiff_t>(end), ChLineFindings{});
    ChTopologyReadView view(topology);
    ChTopology* reader = view.get();
    if (!reader) return;
    for (std::size_t k = job * kContoursPerSearchJob; k < end; ++k)
      out[k] = ch_SearchLine(reader, r.putOffChecks[first + k].line);
  });
}

}  // namespace

void putOffContourCheck(OsmReader& r, std::int32_t line) {
  // A full window is written first: what waits stays one window whatever
  // the file's size.
  if (r.putOffChecks.size() >= kContoursPerWindow) checkPutOffContours(r);
  // Room for a whole window at once: grown step by step, the list would be
  // copied into new pages at each step, and each new page's first write is
  // a fault the pass waits for.
  if (r.putOffChecks.capacity() < kContoursPerWindow) r.putOffChecks.reserve(kContoursPerWindow);
  r.putOffChecks.push_back({line, 0});
}

void checkPutOffContours(OsmReader& r) {
  ChTopology& t = r.chart->topology;
  LineFindings found;
  for (std::size_t first = 0; first < r.putOffChecks.size(); first += kContoursPerWindow) {
    const std::size_t count = std::min(kContoursPerWindow, r.putOffChecks.size() - first);
    searchContours(r, first, count, found);
    for (std::size_t k = 0; k < count; ++k) {
      const OsmReader::PutOffCheck& check = r.putOffChecks[first + k];
      // A contour asked for twice (two areas on one way) is written once, as
      // the second check of a checked line did nothing.
      ch_WriteLineFindings(&t, check.line, found[k]);
      if (check.area != 0) ch_RefreshAreaRings(&t, check.area);
    }
  }
  r.putOffChecks.clear();
}

int ClearDegenerateEdges(OsmReader& r) {
  ChTopology& t = r.chart->topology;
  // The checks are searched ahead a window at a time; the clearing below
  // writes them edge by edge in the old order, and checks afresh an edge it
  // has changed since (another edge's end node moved onto it).
  SearchedEdges searched;
  std::int32_t windowLow = INT32_MAX;
  const chart::model::Elements elements = elementsOf(t);
  for (const std::int32_t edge : elements.edges().liveIndicesDescending()) {
    const chart::model::EdgeRow e = elements.edges()[edge];
    if (e.is3D()) continue;
    if (edge < windowLow) {
      windowLow = std::max(1, edge - kEdgesPerWindow + 1);
      searchEdges(r, windowLow, edge, searched);
    }
    const SearchedEdge& ahead = searched[static_cast<std::size_t>(edge - windowLow)];
    if (stillAsSearched(ahead, e)) ch_WriteEdgeFindings(&t, edge, ahead.findings);
    else ch_CheckEdge(&t, edge);
    if (!(elements.edges()[edge].flags() & kChElemDegenerate)) continue;
    const std::int32_t begin = elements.edges()[edge].beginNode();
    const std::int32_t end = elements.edges()[edge].endNode();
    const _xy_ nb = elements.nodes()[begin].position();
    const _xy_ ne = elements.nodes()[end].position();
    if (begin != end && begin > 0 && end > 0 && nb.x == ne.x && nb.y == ne.y) {
      std::uint32_t* list = ch_GetNodeEdges(&t, end);
      std::vector<std::int32_t> atEnd;
      if (list) {
        for (std::uint32_t i = 1; i <= list[0] && atEnd.size() < 256; ++i) atEnd.push_back(static_cast<std::int32_t>(list[i]));
        Tool_HeapFree(Tool_ProcessHeap(), list);
      }
      for (const std::int32_t other : atEnd) {
        const chart::model::EdgeRow o = elements.edges()[other];
        const int result = ch_SetEdgeGeometry(&t, other, o.beginNode() == end ? begin : -1, o.endNode() == end ? begin : -1,
                                              -1, nullptr, nullptr);
        if (result != 0) return result;
      }
      ch_DeleteNode(&t, end);
    }
    for (const std::int32_t line : linesOfEdge(r, edge)) {
      const std::span<const ChElementRef> refs = elements.lines()[line].refs();
      if (refs.size() > 1) {
        std::vector<ChElementRef> rest;
        for (const ChElementRef ref : refs)
          if (chRefIndex(ref) != edge) rest.push_back(ref);
        if (!rest.empty()) ch_EditLine(&t, line, static_cast<std::int32_t>(rest.size()), rest.data());
        else DegenerateLine(r, line, begin);
      } else {
        DegenerateLine(r, line, begin);
      }
    }
    if (elements.edges().isLive(edge)) ch_DeleteEdgeAndNodes(&t, edge);
  }
  return 0;
}

std::vector<std::vector<std::uint32_t>> earlierNestedBoxes(const std::vector<ChExtent>& boxes) {
  const auto mayContain = [](const ChExtent& outer, const ChExtent& inner) {
    return outer.xmin <= inner.xmin && outer.ymin <= inner.ymin && outer.xmax >= inner.xmax && outer.ymax >= inner.ymax;
  };
  const auto nested = [&](std::uint32_t a, std::uint32_t b) {
    return mayContain(boxes[a], boxes[b]) || mayContain(boxes[b], boxes[a]);
  };
  const auto count = static_cast<std::uint32_t>(boxes.size());
  std::vector<std::vector<std::uint32_t>> earlier(count);
  const auto note = [&](std::uint32_t a, std::uint32_t b) { earlier[std::max(a, b)].push_back(std::min(a, b)); };
  // Two boxes that nest overlap along x, so a sweep along x meets every such
  // pair: each box is compared only with the boxes swept before it that
  // still reach its left side, not with every earlier box.
  std::vector<std::uint32_t> swept, hollow;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ChExtent& b = boxes[i];
    (b.xmin <= b.xmax && b.ymin <= b.ymax ? swept : hollow).push_back(i);
  }
  std::sort(swept.begin(), swept.end(), [&](std::uint32_t a, std::uint32_t b) {
    return boxes[a].xmin != boxes[b].xmin ? boxes[a].xmin < boxes[b].xmin : a < b;
  });
  std::vector<std::uint32_t> reaching;
  for (const std::uint32_t i : swept) {
    std::size_t kept = 0;
    for (const std::uint32_t j : reaching) {
      if (boxes[j].xmax < boxes[i].xmin) continue;
      reaching[kept++] = j;
      if (nested(i, j)) note(i, j);
    }
    reaching.resize(kept);
    reaching.push_back(i);
  }
  // A box with a side turned inside out (an area without a ring) holds, and
  // lies in, boxes the sweep never meets it with: it is compared with all.
  for (const std::uint32_t k : hollow) {
    for (std::uint32_t j = 0; j < count; ++j) {
      const bool hollowToo = boxes[j].xmin > boxes[j].xmax || boxes[j].ymin > boxes[j].ymax;
      if (j != k && (j < k || !hollowToo) && nested(k, j)) note(k, j);
    }
  }
  for (std::vector<std::uint32_t>& list : earlier) std::sort(list.begin(), list.end(), std::greater<>());
  return earlier;
}

namespace {

struct NotedArea {
  std::int32_t row;
  std::int32_t area;
  ChExtent box;
};

// An earlier area whose box can hold the later one's or lie in it, with the
// position of the later area against it.
struct AreaPair {
  std::uint32_t earlier;
  std::uint32_t position;
};

// A later area is compared with more earlier ones, and a few large areas cost
// most of the comparisons: small jobs, the latest handed out first, keep one
// long job from ending the step alone.
constexpr std::size_t kAreasPerJob = 16;

// For every noted area, the earlier ones whose boxes can hold one another
// (latest first) and their positions. Areas whose boxes cannot hold one
// another need no comparison. The geometry does not change while priorities
// are raised, so the positions are worked out ahead, on several threads.
std::vector<std::vector<AreaPair>> comparedPairs(OsmReader& r, const std::vector<NotedArea>& noted) {
  std::vector<ChExtent> boxes(noted.size());
  for (std::size_t i = 0; i < noted.size(); ++i) boxes[i] = noted[i].box;
  const std::vector<std::vector<std::uint32_t>> earlier = earlierNestedBoxes(boxes);
  std::vector<std::vector<AreaPair>> pairs(noted.size());
  ChTopology& topology = r.chart->topology;
  const std::size_t jobs = (noted.size() + kAreasPerJob - 1) / kAreasPerJob;
  ParallelJobs_Run(jobs, readerThreads(r), [&](std::size_t turn) {
    const std::size_t job = jobs - 1 - turn;
    ChTopologyReadView view(topology);
    ChTopology* reader = view.get();
    if (!reader) throw std::bad_alloc();
    const std::size_t end = std::min(noted.size(), (job + 1) * kAreasPerJob);
    for (std::size_t ia = job * kAreasPerJob; ia < end; ++ia) {
      pairs[ia].reserve(earlier[ia].size());
      for (const std::uint32_t ib : earlier[ia])
        pairs[ia].push_back({ib, ch_AreaAreaPosition(reader, noted[ia].area, noted[ib].area, 49)});
    }
  });
  return pairs;
}

}  // namespace

void OptimizeAreaPriorities(OsmReader& r) {
  ChFeatureTable* table = r.chart->featureTable;
  ObjectMaker maker(*r.mapping);
  std::vector<NotedArea> noted;
  OsmProgress progress(r.job);
  progress.Start("Optimizing priorities I...", static_cast<std::uint64_t>(ch_FeatureCount(table)));
  const chart::model::Elements t = elementsOf(r);
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    progress.Step();
    const int objectClass = ch_GetFeatureCode(f);
    if (ch_GetFeatureGeomKind(f) != 3 ||
        std::find(std::begin(kGroundClasses), std::end(kGroundClasses), objectClass) == std::end(kGroundClasses))
      continue;
    const std::int32_t row = ch_FeatureRow(table, f);
    if (attrOf(r, row, city_plan::kAttrHiddenMark) || maker.integer(row, city_plan::kAttrDrawingPriority, 0) <= 10)
      continue;
    const std::int32_t area = geometryIndex(r, row, kChKindArea);
    const std::span<const ChElementRef> rings = t.areas()[area].refs();
    ChExtent box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const auto widen = [&](const ChExtent& b) {
      box = {std::min(box.xmin, b.xmin), std::min(box.ymin, b.ymin), std::max(box.xmax, b.xmax), std::max(box.ymax, b.ymax)};
    };
    if (!rings.empty()) {
      const ChElementRef outer = rings[0];
      if (chRefBits(outer) & kChKindEdge) widen(t.edges()[chRefIndex(outer)].box());
      else widen(t.lines()[chRefIndex(outer)].box());
    }
    noted.push_back({row, area, box});
  }
  progress.Start("Optimizing priorities II...", noted.size());
  const std::vector<std::vector<AreaPair>> pairs = comparedPairs(r, noted);
  for (std::size_t ia = noted.size(); ia-- > 1;) {
    progress.Step();
    const NotedArea& a = noted[ia];
    const std::vector<AreaPair>& earlier = pairs[ia];
    for (std::size_t k = 0; k < earlier.size();) {
      const NotedArea& b = noted[earlier[k].earlier];
      const std::uint32_t position = earlier[k].position;
      const std::int32_t pa = maker.integer(a.row, city_plan::kAttrDrawingPriority, 0),
                         pb = maker.integer(b.row, city_plan::kAttrDrawingPriority, 0);
      ++k;
      if (position == 16 && pb >= pa) {
        maker.number(a.row, city_plan::kAttrDrawingPriority, pb + 1);
        k = 0;  // restart with the highest lower row
      } else if (position == 32 && pa >= pb) {
        maker.number(b.row, city_plan::kAttrDrawingPriority, pa + 1);
      }
    }
  }
}

}  // namespace osm_detail
