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
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/plane_math.h"
#include "chart/model/ring_status.h"
#include "chart/model/topology_edit.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"
#include "workspace/dataset_test_report.h"

namespace geometry_test {

using chart::model::Elements;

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
    const Elements elements = ElementTables();
    // Checking is no change of the chart; a repair or a purge is.
    const std::uint32_t modifications = elements.modifications();
    const std::uint32_t strict = m_topology->flags & kStrictChecks;
    m_topology->flags |= kStrictChecks;
    const std::int32_t liveBefore = elements.liveTotal();
    ch_DeleteMarked(m_topology);
    const bool purged = elements.liveTotal() != liveBefore;
    Tool_ProgressBegin("Testing geometry", ProgressTotal());
    const DataExtent extent = ExtentPass();
    if (elements.nodes().live() > 0 || elements.edges().live() > 0) {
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
    if (!m_report.Repaired() && !purged) chart::model::setModifications(m_topology, modifications);
    return m_report.Repaired() ? 1 : 0;
  }

 private:
  Elements ElementTables() const { return Elements(m_topology); }
  std::string Location(std::uint32_t kind, std::int32_t index) const {
    return LocationText(m_chart, ProblemPoint(m_topology, kind, index));
  }
  static std::vector<std::int32_t> Rows(std::span<const std::uint32_t> users) {
    std::vector<std::int32_t> rows;
    if (!users.empty()) rows.assign(users.begin(), users.end());
    return rows;
  }
  bool RecordNamesApply() const {
    return ElementTables().hasIdentifiers() && !(m_report.Flags() & kGeometryTestSkipNames) &&
           HasRecordNames(m_version) && m_type != kHeaderRecordType;
  }
  std::int32_t ProgressTotal() const {
    const Elements elements = ElementTables();
    std::int32_t total = elements.liveTotal();
    if (HasRecordNames(m_version)) total += elements.nodes().live() + elements.edges().live();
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
    const Elements elements = ElementTables();
    DataExtent extent;
    for (const std::int32_t k : elements.nodes().liveIndicesDescending()) {
      extent.add(elements.nodes()[k].position());
      CheckRedundantQuapos(kChKindNode, k);
    }
    for (const std::int32_t k : elements.edges().liveIndicesDescending()) {
      chart::model::clearElementFlags(m_topology, kChKindEdge, k, kChElemChecked);
      const auto edge = elements.edges()[k];
      const std::size_t ends = edge.isConnected() ? 1 : 0;
      const auto vertices = edge.vertices();
      for (std::size_t v = ends; v + ends < vertices.size(); ++v) extent.add(vertices[v]);
      CheckRedundantQuapos(kChKindEdge, k);
    }
    chart::model::clearFlagsOfAll(m_topology, kChKindLine, kChElemChecked);
    chart::model::clearFlagsOfAll(m_topology, kChKindArea, kChElemChecked);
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
    const Elements elements = ElementTables();
    for (const std::int32_t k : elements.nodes().liveIndicesDescending()) mark(elements.nodes()[k].position());
    for (const std::int32_t k : elements.edges().liveIndicesDescending()) {
      if (!elements.edges()[k].isConnected()) continue;
      for (const _xy_& vertex : elements.edges()[k].vertices()) mark(vertex);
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
    const auto nodes = ElementTables().nodes();
    if (!Report::Skipped(1016)) {
      for (const std::int32_t k : nodes.liveIndicesDescending()) {
        Tool_ProgressStep();
        CheckHordat(kChKindNode, k);
      }
    }
    CollectAccuracyAreas();
    for (const std::int32_t k : nodes.liveIndicesDescending()) CheckAccuracy(kChKindNode, k);
  }

  void CheckHordat(std::uint32_t kind, std::int32_t index) {
    if (ch_GetElementAttrLength(m_topology, kind, index, kAttrHordat) <= 0) return;
    m_report.Finding(1016, "(T1502) prohibited attribute 'hordat'", static_cast<int>(kind), index, 0, kReportedLow);
  }

  void CollectAccuracyAreas() {
    m_accuracyAreas.clear();
    ChFeatureTable* table = m_chart->featureTable;
    if (!table || !HasRecordNames(m_version)) return;
    const auto areas = ElementTables().areas();
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      const chart::model::FeatureRow feature(record);
      if (feature.classCode() != kAccuracyClass || !(feature.geometry() & kChKindArea)) continue;
      const std::int32_t area = feature.geometryIndex();
      if (!areas.isLive(area)) continue;
      m_accuracyAreas.push_back({area, record, ch_ChartDictionary(table, feature.dictIndex())});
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
    const Elements elements = ElementTables();
    if (kind == kChKindNode) return ch_PointInArea(m_topology, area, elements.nodes()[index].position()) != 0;
    // An edge lies in the area when its box does and every vertex does.
    const auto edge = elements.edges()[index];
    std::int32_t count = 0;
    ChElementRef* refs = ch_GetEdgeRefs(m_topology, area, -1, nullptr, &count);
    if (!refs) return false;
    ChExtent box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    ch_RefsExtent(m_topology, count, refs, &box);
    Tool_HeapFree(Tool_ProcessHeap(), refs);
    const ChExtent& own = edge.box();
    if (own.xmin < box.xmin || own.ymin < box.ymin || own.xmax > box.xmax || own.ymax > box.ymax) return false;
    for (const _xy_& vertex : edge.vertices())
      if (!ch_PointInArea(m_topology, area, vertex)) return false;
    return true;
  }

  // ---- Edges and soundings -------------------------------------------------------------------

  void EdgePass() {
    const auto edges = ElementTables().edges();
    const bool hordat = !Report::Skipped(1016);
    for (const std::int32_t k : edges.liveIndicesDescending()) {
      const auto edge = edges[k];
      Tool_ProgressStep();
      CheckAccuracy(kChKindEdge, k);
      if (hordat) CheckHordat(kChKindEdge, k);
      if (edge.is3D()) {
        const auto vertices = edge.vertices();
        const auto depths = edge.depths();
        for (std::int32_t v = edge.vertexCount() - 1; v >= 0; --v) {
          const auto at = static_cast<std::size_t>(v);
          m_soundings.push_back({k, v, vertices[at], depths[at]});
        }
        continue;
      }
      ch_CheckEdge(m_topology, k);
      const auto owners = edges.elementUsers(k);
      const bool usedByLine =
          std::any_of(owners.begin(), owners.end(), [](std::uint32_t user) { return (user & 0xFF) == kChKindLine; });
      if (edge.flags() & kChElemDegenerate) {
        const int code = usedByLine ? 1002 : 1001;
        if (!Report::Skipped(code))
          m_report.Finding(code, usedByLine ? "line primitive is degenerated" : "edge is degenerated", kChKindEdge, k,
                           0, kReportedLow);
      } else if ((edge.flags() & kChElemOverlapping) && !Report::Skipped(-1101)) {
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
    const auto lines = ElementTables().lines();
    for (const std::int32_t k : lines.liveIndicesDescending()) {
      Tool_ProgressStep();
      const std::vector<std::int32_t> features = Rows(lines.featureUsers(k));
      if (!features.empty()) LineObjectChecks(k, features);
      const bool usedByArea = !lines.elementUsers(k).empty();
      if ((m_type == kOwnType || !features.empty()) && !usedByArea) LinePrimitiveChecks(k);
    }
  }

  void LineObjectChecks(std::int32_t k, const std::vector<std::int32_t>& features) {
    ChFeatureTable* table = m_chart->featureTable;
    const auto line = ElementTables().lines()[k];
    if (!Report::Skipped(-1005) && ch_FindRingSelfCrossing(m_topology, k, kChKindLine)) {
      const std::string location = Location(kChKindLine, k);
      for (std::int32_t row : features)
        m_report.Finding(-1005, "(T0079) linear object crosses itself" + location, kFeatureKind, row, 0, kReportedHigh);
    }
    if (!Report::Skipped(1018)) RepeatedEdges(line.refs().data(), line.refCount(), features);
    if (!Report::Skipped(1017)) {
      for (std::int32_t row : features)
        for (const ChElementRef ref : line.refs())
          if (ref & kTruncatedUsage)
            m_report.Finding(1017, "USAG=C is used in line object " + DescribeFeature(table, row), kChKindEdge,
                             chRefIndex(ref), 0, kReportedLow);
    }
  }

  void LinePrimitiveChecks(std::int32_t k) {
    ch_CheckLine(m_topology, k);
    const std::uint16_t flags = ElementTables().lines()[k].flags();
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
    const auto areas = ElementTables().areas();
    for (const std::int32_t k : areas.liveIndicesDescending()) {
      Tool_ProgressStep();
      const std::vector<std::int32_t> users = Rows(areas.featureUsers(k));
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
    const Elements elements = ElementTables();
    for (std::int32_t r = 0; r < elements.areas()[area].refCount(); ++r) {
      const ChElementRef ref = elements.areas()[area].refs()[static_cast<std::size_t>(r)];
      const std::int32_t index = chRefIndex(ref);
      const bool edge = (ref & kChKindEdge) != 0;
      if (edge ? !elements.edges().contains(index) : !elements.lines().contains(index)) continue;
      const std::uint32_t kind = edge ? kChKindEdge : kChKindLine;
      const auto flags = [&] { return edge ? elements.edges()[index].flags() : elements.lines()[index].flags(); };
      const std::uint16_t before = flags();
      if (edge) ch_CheckEdge(m_topology, index);
      else ch_CheckLine(m_topology, index);
      const std::uint16_t after = flags();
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
      const auto lineRefs = ElementTables().lines()[line].refs();
      std::vector<ChElementRef> refs(lineRefs.begin(), lineRefs.end());
      ch_ReverseEdgeRefs(static_cast<std::int32_t>(refs.size()), refs.data());
      if (ch_EditLine(m_topology, line, static_cast<std::int32_t>(refs.size()), refs.data()) == 0) {
        message += ", *** fixed ***";
        m_report.NoteRepair();
      }
    }
    m_report.Finding(1006, message, kChKindArea, area, ring, kReportedLow);
  }

  void NestingChecks(std::int32_t area) {
    const auto rings = ElementTables().areas()[area].refs();
    bool crossingLocated = false, touchLocated = false;
    for (std::size_t r = 0; r < rings.size(); ++r) {
      const ChElementRef ref = rings[r];
      const int ring = static_cast<int>(r) + 1;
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
    const Elements elements = ElementTables();
    std::vector<std::int32_t> nodes;
    for (const ChElementRef ref : elements.lines()[line].refs()) {
      const std::int32_t edge = chRefIndex(ref);
      if (!elements.edges().contains(edge)) continue;
      nodes.push_back((ref & kChRefReversed) ? elements.edges()[edge].beginNode() : elements.edges()[edge].endNode());
    }
    return nodes;
  }

  // Rings that share two or more nodes without the area check seeing them touch.
  void SharedNodeChecks(std::int32_t area) {
    const auto rings = ElementTables().areas()[area].refs();
    for (std::size_t k = 0; k < rings.size(); ++k) {
      if ((rings[k] & kChRingTouches) || (rings[k] & kChKindEdge)) continue;
      const std::int32_t line = chRefIndex(rings[k]);
      std::vector<std::int32_t> nodes = RingNodes(line);
      std::sort(nodes.begin(), nodes.end());
      for (std::size_t j = k + 1; j < rings.size(); ++j) {
        if (rings[j] & kChKindEdge) continue;
        std::int32_t first = 0;
        for (std::int32_t node : RingNodes(chRefIndex(rings[j]))) {
          if (!std::binary_search(nodes.begin(), nodes.end(), node)) continue;
          if (first == 0) {
            first = node;
            continue;
          }
          char text[128];
          std::snprintf(text, sizeof text, "contour touches other contours more then once: see nodes #%d and #%d", first,
                        node);
          const _xy_ second = ElementTables().nodes()[node].position();
          m_report.Finding(-1015, text + LocationText(m_chart, second), kChKindLine, line, 0, kReportedAlways);
          break;
        }
      }
    }
  }

  // ---- Contours touching themselves ---------------------------------------------------------

  void ContourTouchPass() {
    const auto lines = ElementTables().lines();
    for (const std::int32_t k : lines.liveIndicesDescending()) {
      if (lines.elementUsers(k).empty()) continue;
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
    const Elements elements = ElementTables();
    for (const ChElementRef ref : elements.lines()[line].refs()) {
      const std::int32_t e = chRefIndex(ref);
      if (!elements.edges().contains(e)) continue;
      const auto vertices = elements.edges()[e].vertices();
      for (std::size_t v = 1; v + 1 < vertices.size(); ++v)
        if (SamePoint(vertices[v], point)) return true;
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
    for (const std::uint32_t kind : {kChKindEdge, kChKindLine, kChKindArea})
      chart::model::clearFlagsOfAll(m_topology, kind, kChElemChecked);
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
  if (!chart || !chart::model::Elements(&chart->topology).present()) return 0;
  return geometry_test::GeometryTest(chart, flags, messageList).Run();
}
