#include "workspace/dataset_geometry_check.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_contact.h"
#include "chart/geometry/rings.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"
#include "chart/model/feature_table.h"
#include "chart/model/plane_math.h"
#include "chart/model/ring_status.h"
#include "chart/model/topology_edit.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"
#include "workspace/dataset_test_report.h"

namespace geometry_test {

using namespace dataset_test;

constexpr std::uint32_t kStrictChecks = kChTopoReportTouches;
constexpr std::uint32_t kYUp = kChTopoRingConvention;
constexpr std::uint16_t kAttrHordat = 400;
constexpr std::uint16_t kAttrPosacc = 401;
constexpr std::uint16_t kAttrQuapos = 402;
constexpr int kAccuracyClass = 300;  // M_ACCY
constexpr int kFeatureKind = 64;
constexpr int kVertexKind = 258;
constexpr int kTruncatedUsage = 0x20;
constexpr std::uint32_t kHeaderRecordType = 11;
constexpr std::uint32_t kOwnType = 10;
// Dictionaries of this version keep no rectangular data sets.
constexpr int kNonRectangularVersion = 303;
constexpr double kBorderTolerance = 1e-12;

struct DataExtent {
  std::int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
  bool empty() const { return xmin > xmax; }
  void add(_xy_ p) {
    xmin = std::min(xmin, p.x);
    ymin = std::min(ymin, p.y);
    xmax = std::max(xmax, p.x);
    ymax = std::max(ymax, p.y);
  }
};

struct SoundingRef {
  std::int32_t edge;
  std::int32_t vertex;
  _xy_ point;
  std::int32_t depth;
};

// Byte-wise over the little-endian x, then y: equal positions become neighbours.
bool SoundingBefore(const SoundingRef& a, const SoundingRef& b) {
  std::uint8_t ka[8], kb[8];
  for (int i = 0; i < 4; ++i) {
    ka[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(a.point.x) >> (8 * i));
    ka[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(a.point.y) >> (8 * i));
    kb[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(b.point.x) >> (8 * i));
    kb[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(b.point.y) >> (8 * i));
  }
  return std::memcmp(ka, kb, sizeof ka) < 0;
}

bool SamePoint(_xy_ a, _xy_ b) { return a.x == b.x && a.y == b.y; }

double NormalisedLongitude(double lon) {
  while (lon > M_PI) lon -= 2 * M_PI;
  while (lon < -M_PI) lon += 2 * M_PI;
  return lon;
}

class GeometryTest {
 public:
  GeometryTest(_chart_* chart, std::uint32_t flags, void* messageList)
      : m_chart(chart), m_topology(&chart->topology), m_report(messageList, flags),
        m_version(TestDictionaryVersion(chart)),
        m_type(chart->featureTable ? chart->featureTable->flags & kChFormatTypeMask : 0) {}

  int Run() {
    Header();
    ChElementTables& t = *m_topology->tables;
    // Checking is no change of the chart; a repair or a purge is.
    const std::uint32_t modifications = t.modifications;
    const std::uint32_t strict = m_topology->flags & kStrictChecks;
    m_topology->flags |= kStrictChecks;
    const std::int32_t liveBefore = t.nodes.live + t.edges.live + t.lines.live + t.areas.live;
    ch_DeleteMarked(m_topology);
    const bool purged = t.nodes.live + t.edges.live + t.lines.live + t.areas.live != liveBefore;
    Tool_ProgressBegin("Testing geometry", ProgressTotal());
    const DataExtent extent = ExtentPass();
    if (t.nodes.live > 0 || t.edges.live > 0) {
      BorderChecks(extent);
      GeographicBorderChecks(extent);
      CornerCheck(extent);
      if (m_report.Errors() != 0) m_report.Line("");
    }
    NodeAttributeChecks();
    EdgePass();
    SoundingCheck();
    LinePass();
    AreaPass();
    if (!Report::Skipped(1019) || !Report::Skipped(-1106)) ContourTouchPass();
    m_report.Line("");
    m_report.Line("Testing finished");
    m_report.Line("");
    if (RecordNamesApply()) TestRecordNames(m_chart, m_version, m_report);
    char summary[64];
    std::snprintf(summary, sizeof summary, "ERRORS: %d, Warnings: %d", m_report.Errors(), m_report.Warnings());
    m_report.Line(summary);
    m_report.Line(std::string(67, '='));
    Tool_ProgressEnd();
    m_topology->flags = (m_topology->flags & ~kStrictChecks) | strict;
    RefreshFindings();
    if (!m_report.Repaired() && !purged) t.modifications = modifications;
    return m_report.Repaired() ? 1 : 0;
  }

 private:
  ChElementTables& Tables() const { return *m_topology->tables; }
  std::string Location(std::uint32_t kind, std::int32_t index) const {
    return LocationText(m_chart, ProblemPoint(m_topology, kind, index));
  }
  std::vector<std::int32_t> FeatureUsers(const ChCrossRef* refs, std::int32_t index) const {
    if (!refs) return {};
    const std::uint32_t* users = refs[index].featureUsers;
    return {users, users + refs[index].featureUserCount};
  }
  bool RecordNamesApply() const {
    return (Tables().presence & kChHasIdAttrs) && !(m_report.Flags() & kGeometryTestSkipNames) &&
           HasRecordNames(m_version) && m_type != kHeaderRecordType;
  }
  std::int32_t ProgressTotal() const {
    const ChElementTables& t = Tables();
    std::int32_t total = t.nodes.live + t.edges.live + t.lines.live + t.areas.live;
    if (HasRecordNames(m_version)) total += t.nodes.live + t.edges.live;
    return total;
  }

  void Header() {
    m_report.Line("Data set testing report");
    m_report.Line(m_chart->name ? m_chart->name : "");
    m_report.Line("==");
    m_report.Line("");
    m_report.Line("Start testing geometry");
    m_report.Line("");
  }

  // ---- Extent and borders ----------------------------------------------------------------

  // The extent of the live nodes and edge vertices (a connected edge's end
  // points are its nodes'); redundant QUAPOS values; the examined marks of
  // edges, lines and areas cleared for the checks below.
  DataExtent ExtentPass() {
    ChElementTables& t = Tables();
    DataExtent extent;
    for (std::int32_t k = t.nodes.count - 1; k >= 1; --k) {
      if (!(t.nodes.records[k].flags & kChNodeLive)) continue;
      extent.add({t.nodes.records[k].x, t.nodes.records[k].y});
      CheckRedundantQuapos(kChKindNode, k);
    }
    for (std::int32_t k = t.edges.count - 1; k >= 1; --k) {
      ChEdgeRecord& edge = t.edges.records[k];
      if (!(edge.flags & kChElemLive)) continue;
      edge.flags = static_cast<std::uint16_t>(edge.flags & ~kChElemChecked);
      const bool endPoints = (edge.flags & kChEdgeConnected) != 0;
      for (std::int32_t v = endPoints ? 1 : 0; v < edge.vertexCount - (endPoints ? 1 : 0); ++v) extent.add(edge.vertices[v]);
      CheckRedundantQuapos(kChKindEdge, k);
    }
    for (std::int32_t k = t.lines.count - 1; k >= 1; --k)
      t.lines.records[k].flags = static_cast<std::uint16_t>(t.lines.records[k].flags & ~kChElemChecked);
    for (std::int32_t k = t.areas.count - 1; k >= 1; --k)
      t.areas.records[k].flags = static_cast<std::uint8_t>(t.areas.records[k].flags & ~kChElemChecked);
    return extent;
  }

  // A QUAPOS holding the null value says nothing.
  void CheckRedundantQuapos(std::uint32_t kind, std::int32_t index) {
    if (ch_GetElementAttrLength(m_topology, kind, index, kAttrQuapos) <= 0 || Report::Skipped(-2114)) return;
    std::uint8_t value[16] = {};
    if (ch_GetElementAttr(m_topology, kind, index, kAttrQuapos, value) != 0 || value[0] != 0) return;
    m_report.Finding(-2114, "Redundant attribute 'QUAPOS'", static_cast<int>(kind), index, 0, kReportedAlways);
  }

  // The stored integer extent must hold the data (its right and high bounds
  // lie one past the last coordinate).
  void BorderChecks(const DataExtent& extent) {
    if (extent.empty()) return;
    const bool yUp = (m_topology->flags & kYUp) != 0;
    BorderCheck("left", m_topology->xmin, extent.xmin, extent.xmin < m_topology->xmin);
    BorderCheck("right", m_topology->xmax, extent.xmax + 1, m_topology->xmax < extent.xmax + 1);
    BorderCheck(yUp ? "bottom" : "top", m_topology->ymin, extent.ymin, extent.ymin < m_topology->ymin);
    BorderCheck(yUp ? "top" : "bottom", m_topology->ymax, extent.ymax + 1, m_topology->ymax < extent.ymax + 1);
  }
  void BorderCheck(const char* side, std::int32_t& stored, std::int32_t expected, bool wrong) {
    if (!wrong) return;
    char text[128];
    std::snprintf(text, sizeof text, "Incorrect internal %s border: %d (%d expected)", side, stored, expected);
    std::string message = text;
    if (m_report.MayRepair()) {
      stored = expected;
      message += ", *** fixed ***";
      m_report.NoteRepair();
    }
    m_report.ErrorLine(message);
  }

  // The projection record's geographic bounds must hold the data.
  void GeographicBorderChecks(const DataExtent& extent) {
    if (extent.empty() || !m_chart->projection) return;
    std::array<double, 4>& bounds = m_chart->projection->geoBounds;  // north, west, south, east
    const bool yUp = (m_topology->flags & kYUp) != 0;
    GeodGeoPoint northWest, southEast;
    const GeodXY nw{static_cast<double>(extent.xmin), static_cast<double>(yUp ? extent.ymax : extent.ymin)};
    const GeodXY se{static_cast<double>(extent.xmax), static_cast<double>(yUp ? extent.ymin : extent.ymax)};
    if (Geod_PlaneToGeo(nw, &northWest, *m_chart->projection) != 0 ||
        Geod_PlaneToGeo(se, &southEast, *m_chart->projection) != 0)
      return;
    const double data[4] = {northWest.lat, NormalisedLongitude(northWest.lon), southEast.lat,
                            NormalisedLongitude(southEast.lon)};
    const bool repair = m_report.MayRepair();
    if (bounds[2] >= bounds[0] || bounds[3] == bounds[1]) {
      m_report.ErrorLine("Incorrect chart borders: ");
      m_report.Line("North:\t" + LatitudeText(bounds[0]));
      m_report.Line("West:\t " + LongitudeText(bounds[1]));
      m_report.Line("South:\t" + LatitudeText(bounds[2]));
      m_report.Line("East:\t " + LongitudeText(bounds[3]));
      if (repair) {
        std::copy(data, data + 4, bounds.begin());
        m_report.Line("*** fixed ***");
        m_report.NoteRepair();
      }
      return;
    }
    const bool wrong[4] = {data[0] - bounds[0] > kBorderTolerance, bounds[1] - data[1] > kBorderTolerance,
                           bounds[2] - data[2] > kBorderTolerance, data[3] - bounds[3] > kBorderTolerance};
    const char* names[4] = {"north", "west", "south", "east"};
    for (int i = 0; i < 4; ++i) {
      if (!wrong[i]) continue;
      const bool latitude = i % 2 == 0;
      std::string message = std::string("Incorrect ") + names[i] + " border: " +
                            (latitude ? LatitudeText(bounds[i]) : LongitudeText(bounds[i])) + " (" +
                            (latitude ? LatitudeText(data[i]) : LongitudeText(data[i])) + " expected)";
      if (repair) {
        bounds[static_cast<std::size_t>(i)] = data[i];
        message += ",\t*** fixed ***";
        m_report.NoteRepair();
      }
      m_report.ErrorLine(message);
    }
  }

  // Every corner of the data extent is met by a node or an end point.
  void CornerCheck(const DataExtent& extent) {
    if (extent.empty() || m_version == kNonRectangularVersion || Report::Skipped(1014)) return;
    const _xy_ corners[4] = {{extent.xmin, extent.ymin}, {extent.xmax, extent.ymin}, {extent.xmax, extent.ymax},
                             {extent.xmin, extent.ymax}};
    bool hit[4] = {false, false, false, false};
    const auto mark = [&](_xy_ p) {
      for (int c = 0; c < 4; ++c) hit[c] = hit[c] || SamePoint(p, corners[c]);
    };
    const ChElementTables& t = Tables();
    for (std::int32_t k = t.nodes.count - 1; k >= 1; --k)
      if (t.nodes.records[k].flags & kChNodeLive) mark({t.nodes.records[k].x, t.nodes.records[k].y});
    for (std::int32_t k = t.edges.count - 1; k >= 1; --k) {
      const ChEdgeRecord& edge = t.edges.records[k];
      if (!(edge.flags & kChElemLive) || !(edge.flags & kChEdgeConnected)) continue;
      for (std::int32_t v = 0; v < edge.vertexCount; ++v) mark(edge.vertices[v]);
    }
    const bool yUp = (m_topology->flags & kYUp) != 0;
    const char* names[4] = {yUp ? "south-west" : "north-west", yUp ? "south-east" : "north-east",
                            yUp ? "north-east" : "south-east", yUp ? "north-west" : "south-west"};
    std::string empty;
    for (int c = 0; c < 4; ++c)
      if (!hit[c]) empty += (empty.empty() ? "" : ", ") + std::string(names[c]);
    if (empty.empty()) return;
    if (m_report.Reported(kReportedLow)) m_report.Line("");
    m_report.Finding(1014, "(T0501) dataset is not rectangular: no vertexes in the " + empty + " corner(s)",
                     kNoElement, kNoElement, 0, kReportedLow);
  }

  // ---- Spatial attributes ------------------------------------------------------------------

  struct AccuracyArea {
    std::int32_t area;
    const ChFeature* feature;
    const DictHandle* dictionary;
  };

  void NodeAttributeChecks() {
    ChElementTables& t = Tables();
    if (!Report::Skipped(1016)) {
      for (std::int32_t k = t.nodes.count - 1; k >= 1; --k) {
        if (!(t.nodes.records[k].flags & kChNodeLive)) continue;
        Tool_ProgressStep();
        CheckHordat(kChKindNode, k);
      }
    }
    CollectAccuracyAreas();
    for (std::int32_t k = t.nodes.count - 1; k >= 1; --k)
      if (t.nodes.records[k].flags & kChNodeLive) CheckAccuracy(kChKindNode, k);
  }

  void CheckHordat(std::uint32_t kind, std::int32_t index) {
    if (ch_GetElementAttrLength(m_topology, kind, index, kAttrHordat) <= 0) return;
    m_report.Finding(1016, "(T1502) prohibited attribute 'hordat'", static_cast<int>(kind), index, 0, kReportedLow);
  }

  void CollectAccuracyAreas() {
    m_accuracyAreas.clear();
    ChFeatureTable* table = m_chart->featureTable;
    if (!table || !HasRecordNames(m_version)) return;
    const ChElementTables& t = Tables();
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      if (ch_GetFeatureCode(record) != kAccuracyClass || !(record->geomRef & kChKindArea)) continue;
      const std::int32_t area = chRefIndex(record->geomRef);
      if (area < 1 || area >= t.areas.count || !(t.areas.records[area].flags & kChElemLive)) continue;
      m_accuracyAreas.push_back({area, record, ch_ChartDictionary(table, record->block ? record->block->dictIndex : 0)});
    }
  }

  // POSACC and QUAPOS given again by an M_ACCY area the element lies in.
  void CheckAccuracy(std::uint32_t kind, std::int32_t index) {
    struct Rule {
      int code;
      std::uint16_t attribute;
      std::size_t bytes;
      const char* text;
    };
    static const Rule rules[] = {{1095, kAttrPosacc, 8, "(T1542) redundant 'posacc' is defined by 'm_accy'"},
                                 {1095, kAttrQuapos, 1, "(T1543) redundant 'quapos' is defined by 'm_accy'"}};
    if (m_accuracyAreas.empty() || Report::Skipped(1095)) return;
    for (const Rule& rule : rules) {
      const int length = ch_GetElementAttrLength(m_topology, kind, index, rule.attribute);
      if (length < static_cast<int>(rule.bytes)) continue;
      std::vector<std::uint8_t> own(static_cast<std::size_t>(length));
      if (ch_GetElementAttr(m_topology, kind, index, rule.attribute, own.data()) != 0) continue;
      for (const AccuracyArea& accuracy : m_accuracyAreas) {
        std::uint8_t type = 0;
        const std::uint8_t* value = ch_GetFeatureAttr(accuracy.feature, static_cast<std::int16_t>(rule.attribute),
                                                      accuracy.dictionary, &type, nullptr);
        if (!value || std::memcmp(value, own.data(), rule.bytes) != 0) continue;
        if (!LiesInArea(kind, index, accuracy.area)) continue;
        m_report.Finding(rule.code, rule.text, static_cast<int>(kind), index, 0, kReportedLow);
      }
    }
  }

  bool LiesInArea(std::uint32_t kind, std::int32_t index, std::int32_t area) {
    const ChElementTables& t = Tables();
    if (kind == kChKindNode) return ch_PointInArea(m_topology, area, {t.nodes.records[index].x, t.nodes.records[index].y}) != 0;
    // An edge lies in the area when its box does and every vertex does.
    const ChEdgeRecord& edge = t.edges.records[index];
    std::int32_t count = 0;
    ChElementRef* refs = ch_GetEdgeRefs(m_topology, area, -1, nullptr, &count);
    if (!refs) return false;
    ChExtent box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    ch_RefsExtent(m_topology, count, refs, &box);
    Tool_HeapFree(Tool_ProcessHeap(), refs);
    if (edge.box.xmin < box.xmin || edge.box.ymin < box.ymin || edge.box.xmax > box.xmax || edge.box.ymax > box.ymax)
      return false;
    for (std::int32_t v = 0; v < edge.vertexCount; ++v)
      if (!ch_PointInArea(m_topology, area, edge.vertices[v])) return false;
    return true;
  }

  // ---- Edges and soundings -------------------------------------------------------------------

  void EdgePass() {
    ChElementTables& t = Tables();
    const bool hordat = !Report::Skipped(1016);
    for (std::int32_t k = t.edges.count - 1; k >= 1; --k) {
      const ChEdgeRecord& edge = t.edges.records[k];
      if (!(edge.flags & kChElemLive)) continue;
      Tool_ProgressStep();
      CheckAccuracy(kChKindEdge, k);
      if (hordat) CheckHordat(kChKindEdge, k);
      if (edge.flags & kChEdge3D) {
        const std::int32_t* depths = chEdgeDepths(edge);
        for (std::int32_t v = edge.vertexCount - 1; v >= 0; --v) m_soundings.push_back({k, v, edge.vertices[v], depths[v]});
        continue;
      }
      ch_CheckEdge(m_topology, k);
      const bool usedByLine = t.edges.crossRefs && std::any_of(t.edges.crossRefs[k].elementUsers,
          t.edges.crossRefs[k].elementUsers + t.edges.crossRefs[k].elementUserCount,
          [](std::uint32_t user) { return (user & 0xFF) == kChKindLine; });
      if (edge.flags & kChElemDegenerate) {
        const int code = usedByLine ? 1002 : 1001;
        if (!Report::Skipped(code))
          m_report.Finding(code, usedByLine ? "line primitive is degenerated" : "edge is degenerated", kChKindEdge, k,
                           0, kReportedLow);
      } else if ((edge.flags & kChElemOverlapping) && !Report::Skipped(-1101)) {
        m_report.Finding(-1101, "edge is tightened (overlaps itself)" + Location(kChKindEdge, k), kChKindEdge, k, 0,
                         kReportedHigh);
      }
    }
  }

  // Two soundings at one position must give one depth.
  void SoundingCheck() {
    if (m_soundings.size() < 2 || Report::Skipped(1009)) return;
    std::stable_sort(m_soundings.begin(), m_soundings.end(), SoundingBefore);
    for (std::size_t i = 1; i < m_soundings.size(); ++i) {
      const SoundingRef& before = m_soundings[i - 1];
      const SoundingRef& current = m_soundings[i];
      if (!SamePoint(before.point, current.point) || before.depth == current.depth) continue;
      char vertex[32];
      std::snprintf(vertex, sizeof vertex, " sounding[%d]", before.vertex + 1);
      m_report.Finding(1009,
                       "(T0081) sounding position coinsides with " + DescribeEdge(m_topology, before.edge, NameStyle()) +
                           vertex + LocationText(m_chart, current.point),
                       kVertexKind, current.edge, current.vertex, kReportedLow);
    }
    m_soundings.clear();
  }

  std::uint32_t NameStyle() const { return m_report.Flags() & 0x60; }

  // ---- Lines -----------------------------------------------------------------------------------

  void LinePass() {
    ChElementTables& t = Tables();
    for (std::int32_t k = t.lines.count - 1; k >= 1; --k) {
      const ChLineRecord& line = t.lines.records[k];
      if (!(line.flags & kChElemLive)) continue;
      Tool_ProgressStep();
      const std::vector<std::int32_t> features = FeatureUsers(t.lines.crossRefs, k);
      if (!features.empty()) LineObjectChecks(k, features);
      const bool usedByArea = t.lines.crossRefs && t.lines.crossRefs[k].elementUserCount > 0;
      if ((m_type == kOwnType || !features.empty()) && !usedByArea) LinePrimitiveChecks(k);
    }
  }

  void LineObjectChecks(std::int32_t k, const std::vector<std::int32_t>& features) {
    ChFeatureTable* table = m_chart->featureTable;
    const ChLineRecord& line = Tables().lines.records[k];
    if (!Report::Skipped(-1005) && ch_FindRingSelfCrossing(m_topology, k, kChKindLine)) {
      const std::string location = Location(kChKindLine, k);
      for (std::int32_t row : features)
        m_report.Finding(-1005, "(T0079) linear object crosses itself" + location, kFeatureKind, row, 0, kReportedHigh);
    }
    if (!Report::Skipped(1018)) RepeatedEdges(line.refs, line.refCount, features);
    if (!Report::Skipped(1017)) {
      for (std::int32_t row : features)
        for (std::int32_t i = 0; i < line.refCount; ++i)
          if (line.refs[i] & kTruncatedUsage)
            m_report.Finding(1017, "USAG=C is used in line object " + DescribeFeature(table, row), kChKindEdge,
                             chRefIndex(line.refs[i]), 0, kReportedLow);
    }
  }

  void LinePrimitiveChecks(std::int32_t k) {
    ch_CheckLine(m_topology, k);
    const std::uint16_t flags = Tables().lines.records[k].flags;
    if (flags & kChElemDegenerate) {
      if (!Report::Skipped(1002)) m_report.Finding(1002, "line primitive is degenerated", kChKindLine, k, 0, kReportedLow);
    } else if (((flags & kChElemClosedRing) || !(flags & kChElemOrientation)) && (flags & kChElemOverlapping)) {
      if (!Report::Skipped(-1102))
        m_report.Finding(-1102, "line primitive is tightened (overlaps itself)" + Location(kChKindLine, k), kChKindLine,
                         k, 0, kReportedHigh);
    } else if (!(flags & kChElemClosedRing) && (flags & kChElemOrientation)) {
      if (!Report::Skipped(-1013))
        m_report.Finding(-1013, "(T0013) line primitive contains gap" + Location(kChKindLine, k), kChKindLine, k, 0,
                         kReportedHigh);
    }
  }

  // ---- Areas -----------------------------------------------------------------------------------

  void AreaPass() {
    ChElementTables& t = Tables();
    for (std::int32_t k = t.areas.count - 1; k >= 1; --k) {
      if (!(t.areas.records[k].flags & kChElemLive)) continue;
      Tool_ProgressStep();
      std::vector<std::int32_t> users;
      if (t.areas.crossRefs) {
        const ChAreaCrossRef& refs = t.areas.crossRefs[k];
        users.assign(refs.featureUsers, refs.featureUsers + refs.featureUserCount);
      }
      if (!users.empty() && !Report::Skipped(1018)) RepeatedAreaEdges(k, users);
      if (m_type != kOwnType && users.empty()) continue;
      RingChecks(k);
      ch_CheckArea(m_topology, k);
      NestingChecks(k);
      if (!Report::Skipped(1015)) SharedNodeChecks(k);
    }
  }

  void RepeatedAreaEdges(std::int32_t area, const std::vector<std::int32_t>& features) {
    std::int32_t count = 0;
    ChElementRef* refs = ch_GetEdgeRefs(m_topology, area, -1, nullptr, &count);
    if (!refs) return;
    RepeatedEdges(refs, count, features);
    Tool_HeapFree(Tool_ProcessHeap(), refs);
  }

  // One message per feature for every pair of references to the same edge:
  // a reference meets as many pairs as the edge had references before it
  // (counted, rather than compared with each of them, for long rings).
  void RepeatedEdges(const ChElementRef* refs, std::int32_t count, const std::vector<std::int32_t>& features) {
    std::unordered_map<std::int32_t, int> earlier;
    std::vector<std::pair<std::int32_t, int>> repeats;  // edge, pairs it closes
    for (std::int32_t i = 0; i < count; ++i) {
      const int before = earlier[chRefIndex(refs[i])]++;
      if (before > 0) repeats.emplace_back(chRefIndex(refs[i]), before);
    }
    for (std::int32_t row : features) {
      const std::string text = "(T0082) edge is used more than once in " + DescribeFeature(m_chart->featureTable, row);
      for (const auto& [edge, pairs] : repeats)
        for (int p = 0; p < pairs; ++p) m_report.Finding(1018, text, kChKindEdge, edge, 0, kReportedLow);
    }
  }

  // Rows of one ring, the first that holds applies.
  void RingChecks(std::int32_t area) {
    ChElementTables& t = Tables();
    for (std::int32_t r = 0; r < t.areas.records[area].refCount; ++r) {
      const ChElementRef ref = t.areas.records[area].refs[r];
      const std::int32_t index = chRefIndex(ref);
      const bool edge = (ref & kChKindEdge) != 0;
      if (index < 1 || (edge ? index >= t.edges.count : index >= t.lines.count)) continue;
      const std::uint32_t kind = edge ? kChKindEdge : kChKindLine;
      const std::uint16_t before = edge ? t.edges.records[index].flags : t.lines.records[index].flags;
      if (edge) ch_CheckEdge(m_topology, index);
      else ch_CheckLine(m_topology, index);
      const std::uint16_t after = edge ? t.edges.records[index].flags : t.lines.records[index].flags;
      const int ring = r + 1;
      if (!(after & kChElemClosedRing)) {
        RingFinding(1004, "(T0015) contour is not closed" + Location(kind, index), area, ring, kReportedLow);
      } else if (after & kChElemDegenerate) {
        RingFinding(1003, "contour is degenerated", area, ring, kReportedLow);
      } else if (after & kChElemSelfCrossing) {
        RingFinding(1005, "(T0078) contour is self-crossed" + Location(kind, index), area, ring, kReportedLow);
      } else if ((before & kChElemClosedRing) && ((before ^ after) & kChElemOrientation)) {
        WrongDirection(area, ring, edge, index);
      } else if (after & kChElemOverlapping) {
        RingFinding(-1104, "contour is tightened (overlaps itself)" + Location(kind, index), area, ring, kReportedHigh);
      }
    }
  }

  void RingFinding(int code, const std::string& text, std::int32_t area, int ring, int level) {
    if (!Report::Skipped(code)) m_report.Finding(code, text, kChKindArea, area, ring, level);
  }

  void WrongDirection(std::int32_t area, int ring, bool edge, std::int32_t line) {
    if (Report::Skipped(1006)) return;
    char text[64];
    std::snprintf(text, sizeof text, "(T%04d) contour has wrong direction", ring == 1 ? 16 : 17);
    std::string message = text;
    if (!edge && m_report.MayRepair()) {
      const ChLineRecord& record = Tables().lines.records[line];
      std::vector<ChElementRef> refs(record.refs, record.refs + record.refCount);
      ch_ReverseEdgeRefs(static_cast<std::int32_t>(refs.size()), refs.data());
      if (ch_EditLine(m_topology, line, static_cast<std::int32_t>(refs.size()), refs.data()) == 0) {
        message += ", *** fixed ***";
        m_report.NoteRepair();
      }
    }
    m_report.Finding(1006, message, kChKindArea, area, ring, kReportedLow);
  }

  void NestingChecks(std::int32_t area) {
    const ChAreaRecord& record = Tables().areas.records[area];
    bool crossingLocated = false, touchLocated = false;
    for (std::int32_t r = 0; r < record.refCount; ++r) {
      const ChElementRef ref = record.refs[r];
      const int ring = r + 1;
      if (ref & kChRingMisplaced) {
        RingFinding(1007, "(T0080) contour has wrong nesting", area, ring, kReportedLow);
      } else if ((ref & kChRingCrosses) && !Report::Skipped(1008)) {
        m_report.Finding(1008, "(T0080) contour crosses other contours" + (crossingLocated ? "" : Location(kChKindArea, area)),
                         kChKindArea, area, ring, kReportedLow);
        crossingLocated = true;
      }
      if ((ref & kChRingTouches) && !Report::Skipped(1015)) {
        m_report.Finding(1015, "(T0014) contour touches other contours" + (touchLocated ? "" : Location(kChKindArea, area)),
                         kChKindArea, area, ring, kReportedAlways);
        touchLocated = true;
      }
    }
  }

  // The node each edge reference of the line leads to.
  std::vector<std::int32_t> RingNodes(std::int32_t line) const {
    const ChElementTables& t = Tables();
    std::vector<std::int32_t> nodes;
    const ChLineRecord& record = t.lines.records[line];
    for (std::int32_t i = 0; i < record.refCount; ++i) {
      const std::int32_t edge = chRefIndex(record.refs[i]);
      if (edge < 1 || edge >= t.edges.count) continue;
      nodes.push_back((record.refs[i] & kChRefReversed) ? t.edges.records[edge].beginNode : t.edges.records[edge].endNode);
    }
    return nodes;
  }

  // Rings that share two or more nodes without the area check seeing them touch.
  void SharedNodeChecks(std::int32_t area) {
    const ChAreaRecord& record = Tables().areas.records[area];
    for (std::int32_t k = 0; k < record.refCount; ++k) {
      if ((record.refs[k] & kChRingTouches) || (record.refs[k] & kChKindEdge)) continue;
      const std::int32_t line = chRefIndex(record.refs[k]);
      std::vector<std::int32_t> nodes = RingNodes(line);
      std::sort(nodes.begin(), nodes.end());
      for (std::int32_t j = k + 1; j < record.refCount; ++j) {
        if (record.refs[j] & kChKindEdge) continue;
        std::int32_t first = 0;
        for (std::int32_t node : RingNodes(chRefIndex(record.refs[j]))) {
          if (!std::binary_search(nodes.begin(), nodes.end(), node)) continue;
          if (first == 0) {
            first = node;
            continue;
          }
          char text[128];
          std::snprintf(text, sizeof text, "contour touches other contours more then once: see nodes #%d and #%d", first,
                        node);
          const ChNodeRecord& second = Tables().nodes.records[node];
          m_report.Finding(-1015, text + LocationText(m_chart, {second.x, second.y}), kChKindLine, line, 0,
                           kReportedAlways);
          break;
        }
      }
    }
  }

  // ---- Contours touching themselves ---------------------------------------------------------

  void ContourTouchPass() {
    ChElementTables& t = Tables();
    for (std::int32_t k = t.lines.count - 1; k >= 1; --k) {
      if (!(t.lines.records[k].flags & kChElemLive) || !t.lines.crossRefs || t.lines.crossRefs[k].elementUserCount == 0)
        continue;
      std::vector<_xy_> points(static_cast<std::size_t>(std::max(ch_LinePointCount(m_topology, k), 0)) + 2);
      const std::int32_t n = ch_GetRingOutline(points.data(), m_topology, k, kChKindLine);
      points.resize(static_cast<std::size_t>(std::max(n, 0)));
      points.erase(std::unique(points.begin(), points.end(), SamePoint), points.end());
      if (points.size() > 1 && SamePoint(points.front(), points.back())) points.pop_back();
      if (points.size() < 2) continue;
      bool repeated = false;
      std::set<std::pair<std::int32_t, std::int32_t>> seen;
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (seen.insert({points[i].x, points[i].y}).second) continue;
        repeated = true;
        const std::string location = LocationText(m_chart, points[i]);
        if (IsInnerVertexOfLine(k, points[i])) {
          if (!Report::Skipped(1019)) m_report.Finding(1019, "contour touches itself" + location, kChKindLine, k, 0, kReportedLow);
        } else if (!Report::Skipped(-1106)) {
          m_report.Finding(-1106, "contour touches itself in the node" + location, kChKindLine, k, 0, kReportedHigh);
        }
      }
      if (!repeated && !Report::Skipped(1019)) PointOnOwnSegment(k, points);
    }
  }

  bool IsInnerVertexOfLine(std::int32_t line, _xy_ point) const {
    const ChElementTables& t = Tables();
    const ChLineRecord& record = t.lines.records[line];
    for (std::int32_t i = 0; i < record.refCount; ++i) {
      const std::int32_t e = chRefIndex(record.refs[i]);
      if (e < 1 || e >= t.edges.count) continue;
      const ChEdgeRecord& edge = t.edges.records[e];
      for (std::int32_t v = 1; v + 1 < edge.vertexCount; ++v)
        if (SamePoint(edge.vertices[v], point)) return true;
    }
    return false;
  }

  // Only the points within a segment's x range can lie on it: the points are
  // searched in x order.
  void PointOnOwnSegment(std::int32_t line, const std::vector<_xy_>& points) {
    std::vector<_xy_> byX = points;
    std::sort(byX.begin(), byX.end(), [](_xy_ a, _xy_ b) { return a.x < b.x; });
    const std::size_t n = points.size();
    for (std::size_t s = 0; s < n; ++s) {
      const _xy_ a = points[s];
      const _xy_ b = points[(s + 1) % n];
      const auto first = std::lower_bound(byX.begin(), byX.end(), std::min(a.x, b.x),
                                          [](_xy_ p, std::int32_t x) { return p.x < x; });
      for (auto p = first; p != byX.end() && p->x <= std::max(a.x, b.x); ++p) {
        if (SamePoint(*p, a) || SamePoint(*p, b) || !ch_PointOnSegment(a, *p, b)) continue;
        m_report.Finding(1019, "contour touches itself" + LocationText(m_chart, *p), kChKindLine, line, 0, kReportedLow);
        return;
      }
    }
  }

  // ---- After the run ---------------------------------------------------------------------------

  // The strict checks leave findings (touches taken for crossings) that
  // drawing and editing must not go by: the elements are checked again as
  // they always are.
  void RefreshFindings() {
    ChElementTables& t = Tables();
    for (std::int32_t k = 1; k < t.edges.count; ++k)
      t.edges.records[k].flags = static_cast<std::uint16_t>(t.edges.records[k].flags & ~kChElemChecked);
    for (std::int32_t k = 1; k < t.lines.count; ++k)
      t.lines.records[k].flags = static_cast<std::uint16_t>(t.lines.records[k].flags & ~kChElemChecked);
    for (std::int32_t k = 1; k < t.areas.count; ++k)
      t.areas.records[k].flags = static_cast<std::uint8_t>(t.areas.records[k].flags & ~kChElemChecked);
    ch_CheckAllEdges(m_topology);
  }

  _chart_* m_chart;
  ChTopology* m_topology;
  Report m_report;
  int m_version;
  std::uint32_t m_type;
  std::vector<AccuracyArea> m_accuracyAreas;
  std::vector<SoundingRef> m_soundings;
};

}  // namespace geometry_test

int TestDatasetGeometry(_chart_* chart, std::uint32_t flags, void* messageList) {
  if (!chart || !chart->topology.tables) return 0;
  return geometry_test::GeometryTest(chart, flags, messageList).Run();
}
