#include "workspace/dataset_geometry_check.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/chart_handle.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"

namespace {

constexpr int kVerbosityAny = 0;
constexpr int kVerbosityLow = 1;
constexpr int kVerbosityHigh = 2;
constexpr int kNoElement = -1;
constexpr std::uint32_t kStrictChecks = kChTopoReportTouches;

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

class GeometryTest {
 public:
  GeometryTest(_chart_* chart, std::uint32_t flags, void* messageList)
      : m_chart(chart), m_topology(&chart->topology), m_flags(flags), m_list(messageList),
        m_verbosity(Tool_GetOption(TOOL_OPT_VERBOSITY)) {}

  int Run() {
    header();
    ChElementTables& t = *m_topology->tables;
    // Checking is no change of the chart; a repair is.
    const std::uint32_t modifications = t.modifications;
    const std::uint32_t strict = m_topology->flags & kStrictChecks;
    m_topology->flags |= kStrictChecks;
    Tool_ProgressBegin("Testing geometry", t.edges.live + t.areas.live);
    const DataExtent extent = dataExtent();
    if (!extent.empty()) borderChecks(extent);
    edgePass();
    areaPass();
    line("");
    line("Testing finished");
    line("");
    char summary[64];
    std::snprintf(summary, sizeof summary, "ERRORS: %d, Warnings: %d", m_errors, m_warnings);
    line(summary);
    line(std::string(67, '='));
    Tool_ProgressEnd();
    m_topology->flags = (m_topology->flags & ~kStrictChecks) | strict;
    refreshFindings();
    if (!m_repaired) t.modifications = modifications;
    return m_repaired ? 1 : 0;
  }

 private:
  void line(const std::string& text) { Tool_ReportMessage(m_list, 0, text.c_str(), kNoElement, kNoElement, 0); }
  void report(int code, const std::string& text, int kind, int index, int extra, int level) {
    if (code > 0) ++m_errors;
    if (code < 0) ++m_warnings;
    if (m_verbosity >= level) Tool_ReportMessage(m_list, code, text.c_str(), kind, index, extra);
  }
  static bool skipped(int code) { return Tool_FilterMessage(code) != 0; }

  void header() {
    line("Data set testing report");
    line(m_chart->name ? m_chart->name : "");
    line("==");
    line("");
    line("Start testing geometry");
    line("");
  }

  // The extent of the live nodes and edge vertices; the examined marks of
  // edges, lines and areas are cleared for the checks below.
  DataExtent dataExtent() {
    ChElementTables& t = *m_topology->tables;
    DataExtent extent;
    for (std::int32_t k = t.nodes.count - 1; k >= 1; --k)
      if (t.nodes.records[k].flags & kChNodeLive) extent.add({t.nodes.records[k].x, t.nodes.records[k].y});
    for (std::int32_t k = t.edges.count - 1; k >= 1; --k) {
      ChEdgeRecord& edge = t.edges.records[k];
      if (!(edge.flags & kChElemLive)) continue;
      edge.flags = static_cast<std::uint16_t>(edge.flags & ~kChElemChecked);
      const bool endPoints = (edge.flags & kChEdgeConnected) != 0;
      for (std::int32_t v = endPoints ? 1 : 0; v < edge.vertexCount - (endPoints ? 1 : 0); ++v) extent.add(edge.vertices[v]);
    }
    for (std::int32_t k = t.lines.count - 1; k >= 1; --k)
      t.lines.records[k].flags = static_cast<std::uint16_t>(t.lines.records[k].flags & ~kChElemChecked);
    for (std::int32_t k = t.areas.count - 1; k >= 1; --k)
      t.areas.records[k].flags = static_cast<std::uint8_t>(t.areas.records[k].flags & ~kChElemChecked);
    return extent;
  }

  // The stored integer extent must hold the data (its right and high
  // bounds lie one past the last coordinate).
  void borderChecks(const DataExtent& extent) {
    const bool yUp = (m_topology->flags & kChTopoRingConvention) != 0;
    const int errors = m_errors;
    borderCheck("left", m_topology->xmin, extent.xmin, extent.xmin < m_topology->xmin);
    borderCheck("right", m_topology->xmax, extent.xmax + 1, m_topology->xmax < extent.xmax + 1);
    borderCheck(yUp ? "bottom" : "top", m_topology->ymin, extent.ymin, extent.ymin < m_topology->ymin);
    borderCheck(yUp ? "top" : "bottom", m_topology->ymax, extent.ymax + 1, m_topology->ymax < extent.ymax + 1);
    if (m_errors != errors) line("");
  }
  void borderCheck(const char* side, std::int32_t& stored, std::int32_t expected, bool wrong) {
    if (!wrong) return;
    char text[128];
    std::snprintf(text, sizeof text, "Incorrect internal %s border: %d (%d expected)", side, stored, expected);
    std::string message = text;
    if (m_flags & kGeometryTestRepair) {
      stored = expected;
      message += ", *** fixed ***";
      m_repaired = true;
    }
    ++m_errors;
    line(message);
  }

  // The strict checks leave findings (touches taken for crossings) that
  // drawing and editing must not go by: the elements are checked again as
  // they always are.
  void refreshFindings() {
    ChElementTables& t = *m_topology->tables;
    for (std::int32_t k = 1; k < t.edges.count; ++k)
      t.edges.records[k].flags = static_cast<std::uint16_t>(t.edges.records[k].flags & ~kChElemChecked);
    for (std::int32_t k = 1; k < t.lines.count; ++k)
      t.lines.records[k].flags = static_cast<std::uint16_t>(t.lines.records[k].flags & ~kChElemChecked);
    for (std::int32_t k = 1; k < t.areas.count; ++k)
      t.areas.records[k].flags = static_cast<std::uint8_t>(t.areas.records[k].flags & ~kChElemChecked);
    ch_CheckAllEdges(m_topology);
  }

  void edgePass() {
    ChElementTables& t = *m_topology->tables;
    for (std::int32_t k = t.edges.count - 1; k >= 1; --k) {
      const ChEdgeRecord& edge = t.edges.records[k];
      if (!(edge.flags & kChElemLive)) continue;
      Tool_ProgressStep();
      if (edge.flags & kChEdge3D) continue;
      ch_CheckEdge(m_topology, k);
      const bool usedByLine = t.edges.crossRefs && std::any_of(t.edges.crossRefs[k].elementUsers,
          t.edges.crossRefs[k].elementUsers + t.edges.crossRefs[k].elementUserCount,
          [](std::uint32_t user) { return (user & 0xFF) == kChKindLine; });
      if (edge.flags & kChElemDegenerate) {
        const int code = usedByLine ? 1002 : 1001;
        if (!skipped(code))
          report(code, usedByLine ? "line primitive is degenerated" : "edge is degenerated", kChKindEdge, k, 0,
                 kVerbosityLow);
      } else if ((edge.flags & kChElemOverlapping) && !skipped(-1101)) {
        report(-1101, "edge is tightened (overlaps itself)", kChKindEdge, k, 0, kVerbosityHigh);
      }
    }
  }

  void areaPass() {
    ChElementTables& t = *m_topology->tables;
    for (std::int32_t k = t.areas.count - 1; k >= 1; --k) {
      if (!(t.areas.records[k].flags & kChElemLive)) continue;
      Tool_ProgressStep();
      ringChecks(k);
      ch_CheckArea(m_topology, k);
      const ChAreaRecord& area = t.areas.records[k];
      for (std::int32_t r = 0; r < area.refCount; ++r) nestingChecks(k, area.refs[r], r + 1);
    }
  }

  void ringChecks(std::int32_t area) {
    ChElementTables& t = *m_topology->tables;
    const ChAreaRecord& record = t.areas.records[area];
    for (std::int32_t r = 0; r < record.refCount; ++r) {
      const ChElementRef ref = record.refs[r];
      const std::int32_t index = chRefIndex(ref);
      const bool edge = (ref & kChKindEdge) != 0;
      if (edge ? index >= t.edges.count : index >= t.lines.count) continue;
      if (edge) ch_CheckEdge(m_topology, index);
      else ch_CheckLine(m_topology, index);
      const std::uint16_t flags = edge ? t.edges.records[index].flags : t.lines.records[index].flags;
      if (!(flags & kChElemClosedRing)) {
        if (!skipped(1004)) report(1004, "(T0015) contour is not closed", kChKindArea, area, r + 1, kVerbosityLow);
      } else if (flags & kChElemDegenerate) {
        if (!skipped(1003)) report(1003, "contour is degenerated", kChKindArea, area, r + 1, kVerbosityLow);
      } else if (flags & kChElemSelfCrossing) {
        if (!skipped(1005)) report(1005, "(T0078) contour is self-crossed", kChKindArea, area, r + 1, kVerbosityLow);
      }
    }
  }

  void nestingChecks(std::int32_t area, ChElementRef ref, int ring) {
    if (ref & kChRingMisplaced) {
      if (!skipped(1007)) report(1007, "(T0080) contour has wrong nesting", kChKindArea, area, ring, kVerbosityLow);
    } else if (ref & kChRingCrosses) {
      if (!skipped(1008))
        report(1008, "(T0080) contour crosses other contours", kChKindArea, area, ring, kVerbosityLow);
    }
    if ((ref & kChRingTouches) && !skipped(1015))
      report(1015, "(T0014) contour touches other contours", kChKindArea, area, ring, kVerbosityAny);
  }

  _chart_* m_chart;
  ChTopology* m_topology;
  std::uint32_t m_flags;
  void* m_list;
  int m_verbosity;
  int m_errors = 0;
  int m_warnings = 0;
  bool m_repaired = false;
};

}  // namespace

int TestDatasetGeometry(_chart_* chart, std::uint32_t flags, void* messageList) {
  if (!chart || !chart->topology.tables) return 0;
  return GeometryTest(chart, flags, messageList).Run();
}
