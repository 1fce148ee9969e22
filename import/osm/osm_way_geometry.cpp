// Pass V of the OpenStreetMap reader for nodes and ways: chart nodes of OSM
// nodes, ways cut at their junctions into edges, chained into one contour,
// made into areas, and the objects of nodes and ways given their geometry.

#include <algorithm>

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/inner_point.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_attributes.h"
#include "import/osm/osm_chart_lookups.h"

namespace osm_detail {

namespace {

constexpr std::uint32_t kWayUseOwnPoint = 0x01;
// Includes all bits of kWayUseRelations plus 0x04 and 0x08, so a way flagged for relations gets
// its edges built too.
constexpr std::uint32_t kWayUseEdges = 0xFC;
constexpr std::uint32_t kWayUseRelations = 0xF0;
constexpr int kJunction = 3;
// Growth step of r.references, in elements.
constexpr std::size_t kReferenceStep = 2048;
constexpr const char* kNoGeometry = "~X";

_xy_ positionOf(const OsmNodeRecord& node) { return {OsmNodeX(node), OsmNodeY(node)}; }

void markNoGeometry(OsmReader& r, std::int32_t row) {
  ObjectMaker(*r.mapping).text(row, city_plan::kAttrSourceRecord, kNoGeometry);
}

// Binds exactly one element to the object in the given row; element and id serve only the error
// text.
void attach(OsmReader& r, std::int32_t row, ChElementRef ref, const char* element, std::uint64_t id) {
  const int result = ch_SetFeatureGeometry(ch_FeatureAt(r.chart->featureTable, row), 1, &ref, r.chart);
  if (result != 0) r.fatal("%s #%llu: LB_AddObjGeometry - %d", element, idText(id), result);
}

// The format must take the way's id first and the error code second.
std::int32_t newNode(OsmReader& r, _xy_ point, const char* format) {
  std::int32_t node = 0;
  const int result = ch_CreateNode(&r.chart->topology, &node, point);
  if (result != 0) r.fatal(format, idText(r.wayId), result);
  return node;
}

void appendEdge(OsmReader& r, std::int32_t edge) {
  try {
    r.wayEdges.push_back(chMakeRef(edge, 0));
  } catch (const std::bad_alloc&) {
    r.fatal("way #%llu: too many edges (>%d)", idText(r.wayId), static_cast<int>(r.wayEdges.size()));
  }
}

// Takes the inner points only: the two end positions belong to the chart nodes and must not be
// repeated in the list. The new edge also joins r.wayEdges, so the order of calls becomes the
// order of edges in the contour.
std::int32_t newEdge(OsmReader& r, std::int32_t begin, std::int32_t end, const std::vector<_xy_>& inner) {
  std::int32_t edge = 0;
  const int result = ch_CreateEdge(&r.chart->topology, &edge, begin, end, static_cast<std::int32_t>(inner.size()),
                                   inner.empty() ? nullptr : inner.data(), nullptr);
  if (result != 0) r.fatal("way #%llu: cannot create edge, errorcode=%d", idText(r.wayId), result);
  appendEdge(r, edge);
  return edge;
}

// Cuts the way at its junctions (and at gaps) into edges; recorded: the
// way's node table entries when the junction passes kept them.
void buildEdges(OsmReader& r, const std::uint32_t* recorded) {
  // With junctions A, D and F, the nodes A b c D e F give edge A-D with inner points b, c and edge
  // D-F with inner point e. An edge starts only at a junction; points gathered with no start
  // before them are thrown away at the next junction or gap.
  r.wayEdges.clear();
  OsmNodeRecord* start = nullptr;
  std::vector<_xy_>& buffer = r.points;
  buffer.clear();
  for (std::size_t i = 0; i < r.nds.size(); ++i) {
    const std::uint64_t id = r.nds[i];
    OsmNodeRecord* node = nullptr;
    // An id of 0 counts as a gap, just like a node that is not held. The recorded list runs
    // parallel to r.nds, one table index per position, and spares the search by id.
    if (id == 0) node = nullptr;
    else if (!recorded) node = r.findNode(id);
    else if (recorded[i] != OsmWayNodeLists::kMissingNode) node = &r.nodes[recorded[i]];
    if (!node) {
      // A gap ends the running edge at the last point before it. For A b c and then a gap, c
      // leaves the buffer to become the end node and b stays as the inner point. A junction
      // directly before the gap leaves the buffer empty and gives no edge.
      if (start && !buffer.empty()) {
        const std::int32_t begin = chartNodeOf(r, *start, "way", r.wayId);
        const _xy_ last = buffer.back();
        buffer.pop_back();
        const std::int32_t end = newNode(r, last, "way #%llu: cannot create node, errorcode=%d");
        newEdge(r, begin, end, buffer);
      }
      // Without this reset the next junction would be joined to the old start straight across the
      // gap.
      start = nullptr;
      buffer.clear();
      continue;
    }
    if (OsmNodeUse(*node) == kJunction) {
      if (!start) {
        start = node;
        buffer.clear();
        continue;
      }
      const std::int32_t begin = chartNodeOf(r, *start, "way", r.wayId);
      const std::int32_t end = chartNodeOf(r, *node, "way", r.wayId);
      const _xy_ endAt = positionOf(*node), beginAt = positionOf(*start);
      while (!buffer.empty() && buffer.back() == endAt) buffer.pop_back();
      // Points lying on either end node are trimmed, at the back by the loop above and at the
      // front here, so no zero-length piece adjoins the ends. If all points are trimmed, the edge
      // is a straight one between its nodes.
      const auto firstKept = std::find_if(buffer.begin(), buffer.end(), [&](const _xy_& p) { return !(p == beginAt); });
      buffer.erase(buffer.begin(), firstKept);
      newEdge(r, begin, end, buffer);
      // The junction closing one edge opens the next, which keeps consecutive edges joined at the
      // same chart node.
      start = node;
      buffer.clear();
      continue;
    }
    const _xy_ at = positionOf(*node);
    // Consecutive nodes at the same position leave a single point.
    if (buffer.empty() || !(buffer.back() == at)) buffer.push_back(at);
  }
}

void reserveReferences(OsmReader& r, std::size_t count) {
  // Capacity grows in whole steps: from 0, a need of 3000 references reserves 4096. A need that
  // already fits changes nothing.
  std::size_t capacity = r.references.capacity();
  while (capacity < count) capacity += kReferenceStep;
  try {
    r.references.reserve(capacity);
  } catch (const std::bad_alloc&) {
    r.fatal("no memory for %d references", static_cast<int>(capacity));
  }
}

std::int32_t createContour(OsmReader& r) {
  std::int32_t line = 0;
  const int result = ch_CreateLine(&r.chart->topology, &line, static_cast<std::int32_t>(r.references.size()), r.references.data());
  if (result != 0) r.fatal("way #%llu: cannot create contour, errorcode=%d", idText(r.wayId), result);
  return line;
}

// The way's contour, created on first need.
struct WayContour {
  OsmReader& reader;
  OsmWayRecord& way;
  std::int32_t line = 0;

  std::int32_t get() {
    if (line == 0 && !reader.references.empty()) {
      line = createContour(reader);
      SetWayContour(way, reader.checked24(static_cast<std::uint64_t>(line), "contour"));
    }
    return line;
  }
};

// The point of a way's point objects: inside the contour ring, or inside
// the ring of the way's present nodes.
bool wayPoint(OsmReader& r, WayContour& contour, _xy_* point) {
  const ChTopology& topology = r.chart->topology;
  if (!r.wayEdges.empty()) {
    const std::int32_t line = contour.get();
    // Asking for a point is enough to have the contour created, even if no line or area object
    // uses it.
    std::vector<_xy_> ring(static_cast<std::size_t>(ch_LinePointCount(&topology, line)) + 2);
    const std::int32_t n = ch_GetRingPoints(&topology, chMakeRef(line, 0), ring.data());
    if (n > 0 && ScanLineInnerPoint(ring.data(), n, point)) return true;
    const chart::model::Elements elements(&topology);
    // When no inner point is found, the first vertex of the contour's first edge serves instead.
    const std::int32_t first = chRefIndex(elements.lines()[line].refs()[0]);
    *point = elements.edges()[first].vertices()[0];
    return true;
  }
  std::vector<_xy_> present;
  for (const std::uint64_t id : r.nds) {
    // Missing nodes are skipped rather than treated as gaps, so the nodes on both sides become
    // neighbours in the ring.
    if (const OsmNodeRecord* node = id ? r.findNode(id) : nullptr) present.push_back(positionOf(*node));
  }
  if (present.empty()) return false;
  // One or two positions enclose nothing, so the first one is the answer. Only a way with no
  // present node at all returns false.
  if (present.size() < 3) {
    *point = present[0];
    return true;
  }
  // The ring is closed by repeating its first position, unless the way already ends there.
  if (!(present.back() == present.front())) present.push_back(present.front());
  if (!ScanLineInnerPoint(present.data(), static_cast<std::int32_t>(present.size()), point)) *point = present[0];
  return true;
}

// Whether the contour's check will find it a closed ring: a chain of edges
// that closes, not all at one point.
bool closesAsRing(const OsmReader& r, std::int32_t line) {
  const ChTopology& topology = r.chart->topology;
  const chart::model::LineRow record = chart::model::Elements(&topology).lines()[line];
  // A contour already checked carries its answer in the flags; the cheaper tests below are for
  // those still waiting.
  if (record.flags() & kChElemChecked) return (record.flags() & kChElemClosedRing) != 0;
  const ChExtent& box = record.box();
  // A chain whose points all coincide also ends where it began, so the extent has to rule it out.
  const bool onePoint = box.xmin == box.xmax && box.ymin == box.ymax;
  return !onePoint && ch_LineChainState(&topology, line, nullptr) == 0;
}

// An area from the contour when it closes; else a line where the class
// allows it or option 0x10 keeps it hidden; else no geometry. The contour's
// full check (orientation, crossings) is put off, to run beside the others.
void giveArea(OsmReader& r, WayContour& contour, std::uint32_t& entry, std::int32_t row) {
  const std::int32_t line = contour.get();
  putOffContourCheck(r, line);
  if (closesAsRing(r, line)) {
    std::int32_t area = 0;
    const ChElementRef ring = chMakeRef(line, 0);
    const int result = ch_CreateArea(&r.chart->topology, &area, 1, &ring);
    if (result != 0) r.fatal("way #%llu: cannot create area, errorcode=%d", idText(r.wayId), result);
    // Relies on the last entry of r.putOffChecks being the one for this contour, so nothing
    // between putOffContourCheck and here may add another.
    r.putOffChecks.back().area = area;
    attach(r, row, chMakeRef(area, kChKindArea), "way", r.wayId);
    return;
  }
  const int objectClass = ch_GetFeatureCode(ch_FeatureAt(r.chart->featureTable, row));
  if (ClassGeometryKinds(r.dictionary, objectClass) & kChKindLine) {
    // The entry keeps its area kind and its row although the object got a line, so wayGeometryEnd
    // can still record it as the way's object.
    attach(r, row, chMakeRef(line, kChKindLine), "way", r.wayId);
  } else if (r.options & kOsmOptUnknowns) {
    r.warning("way #%llu: cannot create closed polygon", idText(r.wayId));
    ObjectMaker(*r.mapping).number(row, city_plan::kAttrHiddenMark, 1);
    attach(r, row, chMakeRef(line, kChKindLine), "way", r.wayId);
  } else {
    markNoGeometry(r, row);
    // Reduced to the bare kind, the entry no longer names a row, and wayGeometryEnd will not
    // record it as the way's object.
    entry = osmEntryKind(entry);
  }
}

// Each entry packs an object's row with the geometry kind it needs. An entry that cannot be served
// is marked as having no geometry and loses its row; the object itself stays in the table.
void giveWayGeometry(OsmReader& r, OsmWayRecord& way, WayContour& contour, std::vector<std::uint32_t>& entries) {
  std::int32_t sharedNode = 0;
  for (std::uint32_t& entry : entries) {
    const auto row = static_cast<std::int32_t>(osmEntryValue(entry));
    const std::uint32_t kind = osmEntryKind(entry);
    bool placed = false;
    if (kind == kChKindNode) {
      // All point objects of the way share one chart node, made for the first of them.
      if (sharedNode == 0) {
        _xy_ point{};
        if (wayPoint(r, contour, &point))
          sharedNode = newNode(r, point, "way #%llu: cannot create node for address, errorcode=%d");
      }
      if (sharedNode != 0) {
        attach(r, row, chMakeRef(sharedNode, kChKindNode), "way", r.wayId);
        placed = true;
      }
    } else if (kind == kChKindLine && !r.wayEdges.empty()) {
      attach(r, row, chMakeRef(contour.get(), kChKindLine), "way", r.wayId);
      placed = true;
    } else if (kind == kChKindArea && !r.wayEdges.empty() && !(way.object & kOsmWayBroken)) {
      giveArea(r, contour, entry, row);
      // giveArea has already settled the entry, including the mark for no geometry, so the code
      // below must not touch it.
      continue;
    }
    if (!placed) {
      markNoGeometry(r, row);
      entry = kind;
    }
  }
}

}  // namespace

// Returns the one chart node of an OSM node, creating it on the first call and keeping it in link,
// where 0 means none yet.
std::int32_t chartNodeOf(OsmReader& r, OsmNodeRecord& node, const char* kindText, std::uint64_t elementId) {
  if (node.link != 0) return static_cast<std::int32_t>(node.link);
  // The next field is a one-based index of another record whose chart node is taken over: 5 means
  // r.nodes[4], 0 means none. Values out of range or naming the record itself are passed over.
  // Chains are followed by recursion and must come to an end; each record passed keeps the result
  // in its own link.
  if (node.next != 0 && node.next - 1 < r.nodes.size() && &r.nodes[node.next - 1] != &node) {
    node.link = static_cast<std::uint32_t>(chartNodeOf(r, r.nodes[node.next - 1], kindText, elementId));
    return static_cast<std::int32_t>(node.link);
  }
  std::int32_t index = 0;
  const int result = ch_CreateNode(&r.chart->topology, &index, positionOf(node));
  if (result != 0)
    r.fatal("%s #%llu: cannot create node #%llu, errorcode=%d", kindText, idText(elementId), idText(node.id), result);
  node.link = static_cast<std::uint32_t>(index);
  return index;
}

void attachNodeObjects(OsmReader& r, std::uint64_t id) {
  OsmNodeRecord* node = r.findNode(id);
  if (!node || OsmNodeUse(*node) == 0) return;
  std::vector<std::uint32_t> entries;
  const int n = MakeElementObjects(*r.mapping, kOsmKindNode, entries, "node", id, true);
  if (!r.mapping->fatalText.empty()) r.fatal("%s", r.mapping->fatalText.c_str());
  if (n <= 0) return;
  // Created only once there are objects, so a node yielding none adds nothing to the chart here.
  const std::int32_t chartNode = chartNodeOf(r, *node, "node", id);
  for (const std::uint32_t entry : entries) {
    const auto row = static_cast<std::int32_t>(osmEntryValue(entry));
    const std::uint32_t kind = osmEntryKind(entry);
    if (kind == kChKindNode) {
      const ChElementRef ref = chMakeRef(chartNode, kChKindNode);
      const int result = ch_SetFeatureGeometry(ch_FeatureAt(r.chart->featureTable, row), 1, &ref, r.chart);
      if (result != 0) r.fatal("node #%llu: LB_AddObjGeometry - %d", idText(id), result);
    } else {
      markNoGeometry(r, row);
      r.warning("node #%llu: unexpected %s metric required", idText(id), kind == kChKindLine ? "line" : "area");
    }
  }
}

// The first node of the way that the file does not hold, or 0.
std::uint64_t firstMissingNode(OsmReader& r) {
  // Ids of 0 are passed over, since there is no number to report.
  for (const std::uint64_t id : r.nds)
    if (id && !r.findNode(id)) return id;
  return 0;
}

// Finishes the way collected in r.wayId, r.nds and r.tags. No nodes: ignored. One node: with tags,
// its objects are made on that node. Two or more: edges first, then the contour where needed, then
// the objects.
void wayGeometryEnd(OsmReader& r) {
  // Taken for every way, so the recorded lists keep pace with the ways.
  OsmWayRecord* listedWay = nullptr;
  const std::uint32_t* recorded = recordedWayNodes(r, &listedWay);
  prefetchNextWayNodes(r);
  if (r.nds.empty()) {
    if (r.options & kOsmOptVerbose) r.warning("way #%llu has no nodes, ignored", idText(r.wayId));
  } else if (r.nds.size() == 1) {
    if (r.tags.Count() > 0) attachNodeObjects(r, r.nds[0]);
    else r.warning("way #%llu has single node, ignored", idText(r.wayId));
  } else {
    OsmWayRecord* way = listedWay ? listedWay : r.findWay(r.wayId);
    if (!way) r.fatal("way #%llu: cannot find contour", idText(r.wayId));
    try {
      // buildEdges adds at most one point per node, so after this its buffer never has to grow and
      // running out of memory is reported here.
      r.points.reserve(r.nds.size() + 1);
    } catch (const std::bad_alloc&) {
      r.fatal("way #%llu: too long (>%d)", idText(r.wayId), static_cast<int>(r.nds.size()));
    }
    WayContour contour{r, *way};
    r.wayEdges.clear();
    // References left from the previous way would otherwise let contour.get() build a line out of
    // that way's edges.
    r.references.clear();
    if (way->use & kWayUseEdges) buildEdges(r, recorded);
    if (!r.wayEdges.empty()) {
      reserveReferences(r, r.wayEdges.size());
      r.references.assign(r.wayEdges.begin(), r.wayEdges.end());
      // Relation bits force the contour now, even if no object of the way needs it. Use 0x10
      // builds edges and contour at once; use 0x04 builds edges, sets the contour to 0 and leaves
      // it to the first object that asks.
      if (way->use & kWayUseRelations) contour.get();
      else SetWayContour(*way, 0);
    } else if (const std::uint64_t missing = firstMissingNode(r)) {
      // Dropped like any other object the file leaves incomplete: said so.
      r.warning("way #%llu: node #%llu is missing, ignored", idText(r.wayId), idText(missing));
    } else if (r.options & kOsmOptVerbose) {
      r.warning("way #%llu: no completed metric", idText(r.wayId));
    }
    // Without edges a way can still carry point objects, placed among its present nodes; its line
    // and area objects then end up without geometry.
    if (!r.wayEdges.empty() || (way->use & kWayUseOwnPoint)) {
      std::vector<std::uint32_t>& entries = r.wayEntries;
      entries.clear();
      const int n = (r.tags.Count() > 0 || (r.options & kOsmOptUnknowns))
                        ? MakeElementObjects(*r.mapping, kOsmKindWay, entries, "way", r.wayId, true)
                        : 0;
      if (!r.mapping->fatalText.empty()) r.fatal("%s", r.mapping->fatalText.c_str());
      if (n > 0) giveWayGeometry(r, *way, contour, entries);
      // Only the first entry counts, and only as a line or area that still has its row, which
      // giveWayGeometry removes when no geometry could be given.
      if (!entries.empty() && osmEntryValue(entries[0]) != 0 &&
          (osmEntryKind(entries[0]) == kChKindLine || osmEntryKind(entries[0]) == kChKindArea)) {
        SetWayObject(*way, r.checked24(osmEntryValue(entries[0]), "object row"));
        way->object &= ~kOsmWayHasObject;
      }
    }
  }
  // Reached by ignored ways as well, so the next way starts with no nodes or tags of this one.
  r.wayId = 0;
  r.nds.clear();
  r.tags.Clear();
}

}  // namespace osm_detail
