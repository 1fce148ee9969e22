/*
 * Builds a simplified road network from the road lines in a cell's overview table and appends it
 * to the tables of that same cell. Collect comes first, as it sets the cell, tolerance and mask
 * and snaps line ends to shared nodes. The dropping and merging steps only mark edges removed, so
 * edge indices stay valid, and then recount the node degrees. Rebuild strips removed edges from
 * the roads and thins the points, and Write depends on that: it fails on a road that still lists a
 * removed edge.
 */
#include "kwlib/maptool/cell/road_net.h"

#include <algorithm>
#include <cstring>

#include "codes/paperchart_codes.h"
#include "kwlib/cell/bcm_layout.h"
#include "kwlib/geometry/thin_polyline.h"
#include "kwlib/maptool/cell/bcm_build_steps.h"
#include "kwlib/maptool/cell/bcm_coding.h"

namespace kwlib::maptool {
namespace {

namespace layout = cell::bcm;

constexpr std::uint16_t kRoadClassCode = paper_chart::kClassLineObject;
constexpr std::uint16_t kRoadClassAttribute = paper_chart::kAttrRoadType;
constexpr std::uint16_t kRoadNameAttribute = paper_chart::kAttrInformation;
constexpr std::uint32_t kMaxRoadClass = 20;
constexpr std::uint32_t kMaxSharedClass = 21;
constexpr std::uint32_t kBoxAboveIntermediate = 10;
constexpr std::uint32_t kRoadPointLimit = 1u << 20;
constexpr std::uint32_t kRoadU24 = 0xFFFFFF;

bool appendRoadItems(cArray& table, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const std::uint32_t n = static_cast<std::uint32_t>(bytes.size() / table.itemSize);
  return cArray_InsertN(&table, table.count, n, bytes.data()) != nullptr;
}

// Writes the low byte first: 0x012345 in three bytes becomes 45 23 01. Bits beyond the width are
// dropped.
void putRoadLe(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The origin is in reduced units, so it is subtracted after the shift: 103 with shift 2 and origin
// 20 gives 25 - 20 = 5. Values below the origin become 0.
CellPoint reduceRoadPoint(const CellParams& params, CellPoint p) {
  const auto one = [&](std::int32_t v, std::int32_t origin) {
    const std::int64_t r = std::int64_t(v >> params.shift) - origin;
    return r < 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(r, 0x7FFFFFFF));
  };
  return {one(p.x, params.originX), one(p.y, params.originY)};
}

bool isMainRoadClass(std::uint32_t roadClass) {
  return roadClass == 10 || roadClass == 16 || roadClass == 19 || roadClass == 20;
}

}  // namespace

// Points whose coordinates agree above the mask bits share one node. With mask 15, x values 35 and
// 45 both snap to 32 and the node's mean becomes 40, while 47 and 48 stay apart.
std::uint32_t RoadNetBuilder::nodeAt(CellPoint p) {
  const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.x) & ~m_mask);
  const std::int32_t y = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.y) & ~m_mask);
  const auto found = m_nodeIndex.find({x, y});
  if (found != m_nodeIndex.end()) {
    Node& node = m_nodes[found->second];
    ++node.merged;
    node.meanX += (p.x - node.meanX) / node.merged;
    node.meanY += (p.y - node.meanY) / node.merged;
    return found->second;
  }
  Node node;
  node.x = x;
  node.y = y;
  node.meanX = p.x;
  node.meanY = p.y;
  node.merged = 1;
  m_nodes.push_back(node);
  const std::uint32_t index = static_cast<std::uint32_t>(m_nodes.size() - 1);
  m_nodeIndex[{x, y}] = index;
  return index;
}

void RoadNetBuilder::recountDegrees() {
  for (Node& node : m_nodes) node.degree = 0;
  for (const Edge& edge : m_edges) {
    if (edge.removed) continue;
    ++m_nodes[edge.start].degree;
    ++m_nodes[edge.end].degree;
  }
}

std::uint32_t RoadNetBuilder::liveEdges() const {
  return static_cast<std::uint32_t>(std::count_if(m_edges.begin(), m_edges.end(), [](const Edge& e) { return !e.removed; }));
}

// Takes only line objects of the road class with a class attribute other than -1. The cell is kept
// by pointer and must outlive the later steps.
bool RoadNetBuilder::Collect(CDataCellBcm& cell, std::uint32_t toleranceUnit, std::uint32_t snappingMask,
                             const std::vector<std::uint32_t>& nameTable) {
  m_cell = &cell;
  m_tolerance = toleranceUnit;
  m_mask = snappingMask;
  m_nodes.clear();
  m_nodeIndex.clear();
  m_edges.clear();
  m_roads.clear();
  const CellParams& params = cell.params();
  const double cellWidth = std::max(1.0, double(params.extent[2]) - params.extent[0]);
  const double cellHeight = std::max(1.0, double(params.extent[3]) - params.extent[1]);
  const auto overview = layout::tableOf(cell.tables().overview);
  std::vector<AttributeItem> items;
  for (std::uint32_t i = 0; i < overview.count; ++i) {
    const std::uint8_t* entry = overview.item(i);
    const std::uint32_t object = entry[0] | std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[2]) << 16;
    const CellBox* box = nullptr;
    std::uint16_t classCode = 0;
    if (cell.GetObjectInfo(object, nullptr, nullptr, &box, nullptr, nullptr) != kClassLine || !box) continue;
    const CellBox roadBox = *box;
    if (!cell.GetAttributes(object, &classCode, nullptr, &items, nullptr) || classCode != kRoadClassCode) continue;
    const auto roadClass = std::find_if(items.begin(), items.end(),
                                        [](const AttributeItem& a) { return a.code == kRoadClassAttribute; });
    if (roadClass == items.end() || roadClass->integer == -1) continue;
    Road road;
    road.object = object;
    road.roadClass = static_cast<std::uint8_t>(roadClass->integer);
    // The larger share of the cell counts: a road spanning half the width and a tenth of the
    // height gets 0.5.
    road.sizeRatio = std::max((double(roadBox.y1) - roadBox.y0) / cellHeight, (double(roadBox.x1) - roadBox.x0) / cellWidth);
    // The name table holds a length and an offset per object, so object 3 uses entries 6 and 7 and
    // needs a table of at least 8.
    if (2 * std::size_t(object) + 1 < nameTable.size()) {
      road.nameLength = nameTable[2 * object];
      road.nameOffset = nameTable[2 * object + 1];
    }
    std::uint32_t counter = 0, line = 0, type = 0, count = 0;
    const CellPoint* points = nullptr;
    while (cell.NextPart(object, &counter, &line, nullptr, &type, nullptr, &count, &points, nullptr)) {
      if (count < 2) continue;
      Edge edge;
      edge.sourceLine = line;
      edge.road = static_cast<std::uint32_t>(m_roads.size());
      edge.points.assign(points, points + count);
      // Turned before the nodes are looked up, so that start and end match the order of the
      // points.
      if (type & kPartReversed) std::reverse(edge.points.begin(), edge.points.end());
      edge.start = nodeAt(edge.points.front());
      edge.end = nodeAt(edge.points.back());
      edge.box = cell::boxOfPoints(edge.points);
      road.edges.push_back(static_cast<std::uint32_t>(m_edges.size()));
      m_edges.push_back(std::move(edge));
    }
    m_roads.push_back(std::move(road));
  }
  // Largest roads first; edges follow their roads.
  std::vector<std::uint32_t> order(m_roads.size());
  for (std::uint32_t r = 0; r < order.size(); ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return m_roads[a].sizeRatio > m_roads[b].sizeRatio; });
  std::vector<Road> sorted;
  for (std::uint32_t r : order) {
    // Edges refer to roads by index and must be renumbered before the road, with its edge list, is
    // moved away.
    for (std::uint32_t e : m_roads[r].edges) m_edges[e].road = static_cast<std::uint32_t>(sorted.size());
    sorted.push_back(std::move(m_roads[r]));
  }
  m_roads = std::move(sorted);
  recountDegrees();
  return true;
}

// After snapping, a short edge inside one grid square is a loop just like a closed ring; both go.
bool RoadNetBuilder::DropLoops() {
  for (Edge& edge : m_edges)
    if (!edge.removed && edge.start == edge.end) edge.removed = true;
  recountDegrees();
  return true;
}

// The key ignores direction, so 3 to 7 and 7 to 3 are duplicates. The edge with the lowest index
// stays, even when the shapes differ.
bool RoadNetBuilder::DropDuplicates() {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> seen;
  for (std::uint32_t e = 0; e < m_edges.size(); ++e) {
    Edge& edge = m_edges[e];
    if (edge.removed) continue;
    const auto key = std::minmax(edge.start, edge.end);
    if (!seen.emplace(key, e).second) edge.removed = true;
  }
  recountDegrees();
  return true;
}

// Degrees are those from before the pass, so one call trims the outermost dead ends and does not
// eat its way along a chain. Edges free at both ends go whatever their class.
bool RoadNetBuilder::DropDeadEnds(std::int32_t mapType) {
  const CellParams& params = m_cell->params();
  for (Edge& edge : m_edges) {
    if (edge.removed) continue;
    const bool startEnd = m_nodes[edge.start].degree == 1, endEnd = m_nodes[edge.end].degree == 1;
    if (startEnd && endEnd) {
      edge.removed = true;
      continue;
    }
    if (!(startEnd || endEnd) || isMainRoadClass(m_roads[edge.road].roadClass)) continue;
    const double size = std::max(double(edge.box.x1) - edge.box.x0, double(edge.box.y1) - edge.box.y0);
    // Size 200 at scale 1000 with unitFactor 4000 gives 50, below the limit of 100. A unitFactor
    // of 0 gives 0, so such an edge is dropped.
    const double metres = params.unitFactor != 0 ? size * params.scale / params.unitFactor : 0.0;
    if (metres < 100 || mapType == 2) edge.removed = true;
  }
  recountDegrees();
  return true;
}

// Joins the two edges meeting at a node of degree 2 into one. The far nodes keep their degree,
// because one edge end there merely replaces another, so no recount is needed inside the loop.
bool RoadNetBuilder::MergeThroughNodes() {
  m_cell->params().flags |= layout::kFlagSimplifiedNetwork;
  for (std::uint32_t n = 0; n < m_nodes.size(); ++n) {
    Node& node = m_nodes[n];
    if (node.done || node.degree != 2) continue;
    std::vector<std::uint32_t> at;
    // A lone loop also gives its node degree 2 but yields only one edge here, and is skipped.
    for (std::uint32_t e = 0; e < m_edges.size() && at.size() < 2; ++e)
      if (!m_edges[e].removed && (m_edges[e].start == n || m_edges[e].end == n)) at.push_back(e);
    if (at.size() != 2 || at[0] == at[1]) continue;
    Edge& kept = m_edges[at[0]];
    Edge& other = m_edges[at[1]];
    if (kept.start == kept.end || other.start == other.end) continue;
    // The kept edge ends at the node, the other starts there.
    if (kept.start == n) {
      std::reverse(kept.points.begin(), kept.points.end());
      std::swap(kept.start, kept.end);
    }
    if (other.end == n) {
      std::reverse(other.points.begin(), other.points.end());
      std::swap(other.start, other.end);
    }
    // The other edge's first point stands for the same node and is left out: 3 and 4 points join
    // to 6.
    kept.points.insert(kept.points.end(), other.points.begin() + 1, other.points.end());
    kept.end = other.end;
    kept.box = cell::boxOfPoints(kept.points);
    other.removed = true;
    node.done = true;
    node.degree = 0;
    // The joined edge stays with the first road. Both roads take the class of higher rank, on a
    // tie the second road's.
    Road& first = m_roads[kept.road];
    Road& second = m_roads[other.road];
    // A class without a rank ends the merging; the network is kept as it stands.
    if (first.roadClass > kMaxRoadClass || second.roadClass > kMaxRoadClass) break;
    const std::uint8_t merged =
        kRoadClassRank[first.roadClass] > kRoadClassRank[second.roadClass] ? first.roadClass : second.roadClass;
    first.roadClass = second.roadClass = merged;
  }
  recountDegrees();
  return true;
}

bool RoadNetBuilder::Rebuild() {
  ThinPolylineParams params;
  ThinPolyline_Init(&params, static_cast<std::int32_t>(5 * std::int64_t(m_tolerance)),
                    static_cast<std::int32_t>(20 * std::int64_t(m_tolerance)));
  // Write looks up a line number for each edge a road lists, and removed edges get none.
  for (Road& road : m_roads)
    road.edges.erase(std::remove_if(road.edges.begin(), road.edges.end(), [&](std::uint32_t e) { return m_edges[e].removed; }),
                     road.edges.end());
  for (Edge& edge : m_edges) {
    if (edge.removed) continue;
    // ThinPolyline works in place on this copy and returns how many points remain; an edge needs
    // at least its two ends.
    std::vector<IntPoint> points(edge.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = {edge.points[i].x, edge.points[i].y};
    const std::int32_t kept = ThinPolyline(&params, points.data(), static_cast<std::int32_t>(points.size()));
    if (kept < 2) return false;
    edge.points.resize(static_cast<std::size_t>(kept));
    for (std::size_t i = 0; i < edge.points.size(); ++i) edge.points[i] = {points[i].x, points[i].y};
  }
  return true;
}

// All records are first built in byte buffers and appended at the end, so an early return leaves
// the cell's tables as they were. Indices and offsets therefore start from the present table
// counts.
bool RoadNetBuilder::Write(const std::vector<std::uint32_t>& nameTable, const std::vector<std::uint8_t>& nameBytes) {
  (void)nameTable;
  CDataCellBcm& cell = *m_cell;
  BcmTables& tables = cell.tables();
  const CellParams& params = cell.params();
  const bool shortPoints = params.shortCoordinates != 0;
  // Nodes of live edges become points.
  std::vector<std::int64_t> pointOf(m_nodes.size(), -1);
  std::vector<std::uint8_t> points, lines, geometry, parts, objects, attributes;
  std::uint32_t nextPoint = tables.points.count;
  // Numbers a node at its first use, so nodes without live edges are not written. The position is
  // the mean of the merged points, not the snapped corner. A result of -1 means the point limit is
  // reached.
  const auto nodePoint = [&](std::uint32_t n) -> std::int64_t {
    if (pointOf[n] >= 0) return pointOf[n];
    if (nextPoint >= kRoadPointLimit) return -1;
    const CellPoint r = reduceRoadPoint(params, {static_cast<std::int32_t>(m_nodes[n].meanX),
                                                  static_cast<std::int32_t>(m_nodes[n].meanY)});
    putRoadLe(points, static_cast<std::uint32_t>(r.x), shortPoints ? 2 : 3);
    putRoadLe(points, static_cast<std::uint32_t>(r.y), shortPoints ? 2 : 3);
    pointOf[n] = nextPoint++;
    return pointOf[n];
  };
  std::vector<std::int64_t> lineOf(m_edges.size(), -1);
  std::uint32_t nextLine = tables.lines.count;
  const std::size_t geometryBase = tables.geometry.count;
  for (std::uint32_t e = 0; e < m_edges.size(); ++e) {
    const Edge& edge = m_edges[e];
    if (edge.removed) continue;
    const std::int64_t first = nodePoint(edge.start), last = nodePoint(edge.end);
    if (first < 0 || last < 0) return false;
    cell::bcm::LineRecord record;
    record.start = static_cast<std::uint32_t>(first);
    record.end = static_cast<std::uint32_t>(last);
    std::vector<CellPoint> inner;
    // Only intermediate points are stored, since the ends come from the node points. Comparing
    // starts from the reduced first point, so a point that the shift makes equal to its
    // predecessor vanishes.
    CellPoint previous = reduceRoadPoint(params, edge.points.front());
    for (std::size_t i = 1; i + 1 < edge.points.size(); ++i) {
      const CellPoint r = reduceRoadPoint(params, edge.points[i]);
      if (r.x == previous.x && r.y == previous.y) continue;  // repeated points are dropped
      inner.push_back(r);
      previous = r;
    }
    if (!inner.empty()) {
      std::vector<std::uint8_t> bytes;
      record.flags = layout::kLineCoded;
      if (inner.size() > kBoxAboveIntermediate) {
        // The box has to cover the ends too. Two-byte corners are used only if both upper bounds
        // stay below 0xFFFF.
        std::vector<CellPoint> all = inner;
        all.push_back(reduceRoadPoint(params, edge.points.front()));
        all.push_back(reduceRoadPoint(params, edge.points.back()));
        const CellBox box = cell::boxOfPoints(all);
        const bool shortBox = std::uint32_t(box.x1) < 0xFFFF && std::uint32_t(box.y1) < 0xFFFF;
        for (std::int32_t v : {box.x0, box.y0, box.x1, box.y1})
          putRoadLe(bytes, static_cast<std::uint32_t>(v), shortBox ? 2 : 3);
        record.flags |= shortBox ? (layout::kLineBox | layout::kLineShortBox) : layout::kLineBox;
      }
      // Geometry is laid out as optional box, end point number, point count and points. Its place
      // is worked out before the insert, while geometry.size() still gives its offset, and before
      // putLine encodes the record.
      putRoadLe(bytes, static_cast<std::uint32_t>(last), 3);
      if (!bcm::putCountCode(bytes, static_cast<std::uint32_t>(inner.size()))) return false;
      bcm::putLinePoints(bytes, reduceRoadPoint(params, edge.points.front()), inner);
      // A large cell's network lies 2^24 bytes or more into the stream: the far form.
      if (!cell::bcm::placeLineGeometry(geometryBase + geometry.size(), record, bytes)) return false;
      geometry.insert(geometry.end(), bytes.begin(), bytes.end());
    }
    std::uint8_t bytes[layout::kLineSize];
    cell::bcm::putLine(bytes, record);
    lines.insert(lines.end(), bytes, bytes + layout::kLineSize);
    lineOf[e] = nextLine++;
  }
  // Roads become extra objects: part records, then their source lines.
  std::int64_t sharedRecord[kMaxSharedClass + 1];
  // Unnamed roads of one class share a single attribute record; -1 means none has been written
  // yet.
  std::fill(std::begin(sharedRecord), std::end(sharedRecord), -1);
  const std::size_t attributeBase = tables.attributes.count;
  for (const Road& road : m_roads) {
    if (road.edges.empty()) continue;
    if (road.roadClass > kMaxSharedClass) return false;
    cell::bcm::ObjectRecord object;
    object.kind = layout::kKindLine;
    object.count = static_cast<std::uint16_t>(road.edges.size());
    object.reference = static_cast<std::uint32_t>(tables.parts.count + parts.size() / layout::kPartSize);
    for (std::uint32_t e : road.edges) {
      std::uint32_t value = 0;
      if (lineOf[e] < 0 || !bcm::partRecord(static_cast<std::uint32_t>(lineOf[e]), false, true, &value)) return false;
      putRoadLe(parts, value & ~0xFu, 3);
    }
    // A second run of the same length follows the parts, so the source line of part k lies count +
    // k entries after the object's reference.
    for (std::uint32_t e : road.edges) putRoadLe(parts, m_edges[e].sourceLine, 3);
    const bool named = road.nameLength > 0 && std::size_t(road.nameOffset) + road.nameLength <= nameBytes.size();
    if (!named && sharedRecord[road.roadClass] >= 0) {
      object.attributes = static_cast<std::uint32_t>(sharedRecord[road.roadClass]);
    } else {
      const std::size_t offset = attributeBase + attributes.size();
      if (offset > kRoadU24) return false;
      object.attributes = static_cast<std::uint32_t>(offset);
      putRoadLe(attributes, kRoadClassCode, 2);
      attributes.push_back(named ? 2 : 1);
      putRoadLe(attributes, kRoadClassAttribute, 2);
      attributes.push_back(13);
      attributes.push_back(road.roadClass);
      if (named) {
        putRoadLe(attributes, kRoadNameAttribute, 2);
        // Nothing is written between the code and the name, so nameBytes must already hold
        // everything that follows the code.
        attributes.insert(attributes.end(), nameBytes.begin() + road.nameOffset,
                          nameBytes.begin() + road.nameOffset + road.nameLength);
      } else {
        sharedRecord[road.roadClass] = static_cast<std::int64_t>(offset);
      }
    }
    std::uint8_t bytes[layout::kObjectSize];
    cell::bcm::putObject(bytes, object);
    objects.insert(objects.end(), bytes, bytes + layout::kObjectSize);
  }
  // Objects go last, so none is added when a table it refers to could not grow. FinishBuild runs
  // in either case.
  const bool ok = appendRoadItems(tables.points, points) && appendRoadItems(tables.lines, lines) &&
                  appendRoadItems(tables.geometry, geometry) && appendRoadItems(tables.parts, parts) &&
                  appendRoadItems(tables.attributes, attributes) && appendRoadItems(tables.objects, objects);
  cell.FinishBuild();
  return ok;
}

}  // namespace kwlib::maptool
