// SaveCellChart: one cell chart prepared and written as its DCF file. The
// steps run in this order: zone polygons dropped, the cell's scale range,
// tidying, 3D edges separated from mixed lines, lines thinned, areas checked
// (and repaired once), rings oriented, long edges split, extent widened when
// it is one unit thin, the entry and the cell-list rectangle, the file.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <set>
#include <vector>

#include "chart/algorithms/area_reassembly.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/cells/area_repair.h"
#include "export/cells/cell_saver.h"
#include "export/cells/cell_zones.h"
#include "export/chart_edits/chart_cleanup.h"
#include "export/chart_edits/chart_tidy.h"
#include "export/job/export_codes.h"
#include "export/job/export_state.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/chart_border.h"
#include "kwlib/geometry/thin_polyline.h"
#include "platform/bytes/byte_io.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr std::uint16_t kEdge3DBits = kChEdge3D | kChEdgeConnected;
constexpr std::int32_t kLongestCellEdge = 32768;
constexpr std::size_t kTagTextMost = 2048;
constexpr double kSmallestBorderDeg = 0.00001;
using export_codes::kWideExtentMax;
using export_codes::kWideExtentMin;

std::string cellFileName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

class CellChartWriter {
 public:
  CellChartWriter(ConversionJob& job, _chart_* chart)
      : m_job(job), m_chart(chart), m_t(&chart->topology), m_table(chart->featureTable) {
    m_name = chart->name ? chart->name : "";
    m_building = m_name.find("BUILDS") != std::string::npos;
  }

  int write(_chart_* cellList, int tidyType, std::int32_t minDefault, std::int32_t maxDefault, CellEntries* entries) {
    scaleRange(minDefault, maxDefault);
    if (tidyType >= 0) tidy(tidyType);
    if (tidyType >= 0 && !m_building) separate3DEdges();
    if (!m_building) thinLines();
    checkAreas();
    orientRings();
    if (tidyType >= 0) {
      ch_SplitLongEdges(m_chart, kLongestCellEdge);
      ch_PurgeUnused(m_t);
      ch_ShrinkChart(m_chart);
      m_table = m_chart->featureTable;
    }
    // Slots freed behind the last live ones would be written as empty edges
    // and objects without class.
    ch_TrimFreeTails(m_chart);
    settleExtent();
    const std::string entry = entries ? entryText() : std::string();
    if (cellList) addCellRectangle(cellList);
    if (Load_SaveChartDcf(m_chart, (m_name + ".dcf").c_str()) != 0) {
      SetExportErrorNumber(m_job, 8);
      ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
                 ConvFormat("cannot save %s.dcf%s", m_name.c_str(), Load_LastSaveCause().c_str()));
      return 1;
    }
    if (entries) entries->push_back(entry);
    return 1;
  }

 private:
  ChElementTables& t() { return *m_t->tables; }
  DictHandle* dictionaryOf(const ChFeature* record) {
    return ch_ChartDictionary(m_table, ch_GetFeatureDictIndex(record));
  }
  bool intAttr(std::int32_t row, std::int16_t code, std::int32_t* value) {
    const ChFeature* record = ch_FeatureAt(m_table, row);
    const std::uint8_t* data = ch_GetFeatureAttr(record, code, dictionaryOf(record), nullptr, nullptr);
    if (!data) return false;
    *value = platform::bytes::loadI32le(data);
    return true;
  }
  void deleteAttr(std::int32_t row, std::int16_t code) {
    ChFeature* record = ch_FeatureAt(m_table, row);
    ch_EditDeleteAttr(record, code, dictionaryOf(record), m_table);
  }
  bool liveRow(std::int32_t row) const { return (m_table->records[row].flags & kChFeatureLive) != 0; }

  // The cell's own scale range: objects at its ends lose the attribute,
  // which the cell line carries instead.
  void scaleRange(std::int32_t minDefault, std::int32_t maxDefault) {
    if (minDefault == 0 && maxDefault == 0) return;
    std::int64_t low = INT_MIN, high = INT_MAX;
    for (std::int32_t row = 0; row < m_table->rowCount; ++row) {
      if (!liveRow(row)) continue;
      std::int32_t value = 0;
      low = intAttr(row, export_codes::kMinScale, &value) ? std::max<std::int64_t>(low, value) : minDefault;
      high = intAttr(row, export_codes::kMaxScale, &value) ? std::min<std::int64_t>(high, value) : maxDefault;
      if (low == minDefault && high == maxDefault) break;
    }
    if (low < minDefault || high > maxDefault) {
      for (std::int32_t row = 0; row < m_table->rowCount; ++row) {
        if (!liveRow(row)) continue;
        std::int32_t value = 0;
        if (intAttr(row, export_codes::kMinScale, &value) && value == low) deleteAttr(row, export_codes::kMinScale);
        if (intAttr(row, export_codes::kMaxScale, &value) && value == high) deleteAttr(row, export_codes::kMaxScale);
      }
    }
    m_scaleMin = static_cast<std::int32_t>(std::clamp<std::int64_t>(low, INT_MIN, INT_MAX));
    m_scaleMax = static_cast<std::int32_t>(std::clamp<std::int64_t>(high, INT_MIN, INT_MAX));
  }

  void tidy(int tidyType) {
    const std::uint32_t bits = CellTidyFlags(static_cast<std::uint32_t>(tidyType));
    if (m_building && (bits & kTidyMergeEdgesTidy)) {
      TidyChart(m_job, m_chart, bits & ~kTidyMergeEdgesTidy, false);
      mergeBuildingEdges();
    } else {
      TidyChart(m_job, m_chart, bits, false);
    }
    m_table = m_chart->featureTable;
  }

  // Buildings keep the start node of every area's first ring; elsewhere two
  // edges meeting at a node become one.
  void mergeBuildingEdges() {
    std::set<std::int32_t> keep;
    for (std::int32_t a = 1; a < t().areas.count; ++a) {
      const ChAreaRecord& area = t().areas.records[a];
      if (!(area.flags & kChElemLive) || area.refCount < 1) continue;
      const ChElementRef ring = area.refs[0];
      if (ring & kChKindEdge) {
        keep.insert(t().edges.records[chRefIndex(ring)].beginNode);
      } else {
        const ChLineRecord& line = t().lines.records[chRefIndex(ring)];
        if (line.refCount < 1) continue;
        const ChEdgeRecord& edge = t().edges.records[chRefIndex(line.refs[0])];
        keep.insert((line.refs[0] & kChRefReversed) ? edge.endNode : edge.beginNode);
      }
    }
    if (!t().nodes.crossRefs) return;
    for (std::int32_t n = 1; n < t().nodes.count; ++n) {
      if (!(t().nodes.records[n].flags & kChNodeLive) || keep.count(n)) continue;
      if (t().nodes.crossRefs[n].elementUserCount == 2) ch_MergeEdgesAtNode(m_chart, n);
    }
  }

  bool is3D(ChElementRef ref) { return (t().edges.records[chRefIndex(ref)].flags & kEdge3DBits) == kEdge3DBits; }

  // Lines that mix 3D and other edges: the 3D ones go to a new line, and
  // every object on the line gets a copy on it.
  void separate3DEdges() {
    bool any = false;
    for (std::int32_t e = 1; e < t().edges.count && !any; ++e)
      any = (t().edges.records[e].flags & kChElemLive) && (t().edges.records[e].flags & kEdge3DBits) == kEdge3DBits;
    if (!any) return;
    std::vector<std::int32_t> collected;
    for (std::int32_t row = 0; row < m_table->rowCount; ++row) {
      const ChFeature& record = m_table->records[row];
      if (!liveRow(row) || (record.geomRef & 0x0F) != kChKindLine) continue;
      if (t().lines.records[chRefIndex(record.geomRef)].refCount > 1) collected.push_back(row);
    }
    std::vector<bool> visited(collected.size(), false);
    for (std::size_t k = collected.size(); k-- > 0;) {
      if (visited[k]) continue;
      const std::int32_t line = chRefIndex(m_table->records[collected[k]].geomRef);
      const ChLineRecord& record = t().lines.records[line];
      std::vector<ChElementRef> threeD, others;
      for (std::int32_t r = 0; r < record.refCount; ++r) (is3D(record.refs[r]) ? threeD : others).push_back(record.refs[r]);
      if (threeD.empty() || others.empty()) continue;
      std::int32_t made = 0;
      if (ExportStepFails(m_job, ExportFaultStep::kSeparatedLine) ||
          ch_CreateLine(m_t, &made, static_cast<std::int32_t>(threeD.size()), threeD.data()) != CH_OK ||
          ch_EditLine(m_t, line, static_cast<std::int32_t>(others.size()), others.data()) != CH_OK) {
        SetExportErrorNumber(m_job, 6);
        ConvReport(m_job, ConvSeverity::kError, ConvCode::kGeneral,
                   ConvFormat("cannot separate 3D edges in %s (contour %d)", m_name.c_str(), line));
        continue;
      }
      for (std::size_t j = 0; j <= k; ++j) {
        const std::int32_t row = collected[j];
        if (visited[j] || chRefIndex(m_table->records[row].geomRef) != line) continue;
        visited[j] = true;
        if (!copyOntoLine(row, made)) {
          SetExportErrorNumber(m_job, 7);
          ConvReport(m_job, ConvSeverity::kError, ConvCode::kGeneral,
                     ConvFormat("cannot separate 3D edges in %s (object %d)", m_name.c_str(), row));
        }
      }
    }
  }

  // A new object of the row's class with all its attributes, on the line.
  bool copyOntoLine(std::int32_t row, std::int32_t line) {
    if (ExportStepFails(m_job, ExportFaultStep::kSeparatedObjectCopy)) return false;
    DictHandle* dictionary = dictionaryOf(&m_table->records[row]);
    const auto objectClass = static_cast<std::uint16_t>(ch_GetFeatureCode(&m_table->records[row]));
    ChFeature* copy = ch_CreateFeature(objectClass, m_table, dictionary);
    if (!copy) return false;
    const std::int32_t copyRow = ch_FeatureRow(m_table, copy);
    // The new row may have moved the records: both are read again.
    chart::model::AttrCursor cursor(ch_GetRowAttrList(row, m_table));
    while (cursor.next())
      if (ch_EditSetAttr(ch_FeatureAt(m_table, copyRow), cursor.code(), cursor.data(), dictionary, m_table,
                         kChSetAppend) != 0)
        return false;
    const ChElementRef geometry = chMakeRef(line, kChKindLine);
    return ch_SetFeatureGeometry(ch_FeatureAt(m_table, copyRow), 1, &geometry, m_chart) == 0;
  }

  static bool numberAfter(const char* text, const char* key, double* value) {
    const char* at = std::strstr(text, key);
    if (!at) return false;
    *value = std::strtod(at + std::strlen(key), nullptr);
    return true;
  }

  // Lines whose 148 text names "longDist=" and "critDist=" are thinned.
  void thinLines() {
    char text[kTagTextMost];
    std::vector<IntPoint> points;
    std::vector<_xy_> inner;
    for (std::int32_t row = 0; row < m_table->rowCount; ++row) {
      ChFeature* record = &m_table->records[row];
      if (!liveRow(row) || ch_GetFeatureCode(record) != export_codes::kLineObject ||
          (record->geomRef & 0x0F) != kChKindLine)
        continue;
      if (!GetObjAttrText(m_table, record, export_codes::kSourceTags, text, sizeof text)) continue;
      double nearDistance = 0, farDistance = 0;
      if (!numberAfter(text, "longDist=", &nearDistance) || !numberAfter(text, "critDist=", &farDistance)) continue;
      ch_EditDeleteAttr(record, export_codes::kSourceTags, dictionaryOf(record), m_table);
      PolylineThinner thinner;
      PolylineThinner_Init(&thinner, static_cast<float>(nearDistance), static_cast<float>(farDistance));
      const ChLineRecord& line = t().lines.records[chRefIndex(record->geomRef)];
      for (std::int32_t r = 0; r < line.refCount; ++r) {
        const std::int32_t e = chRefIndex(line.refs[r]);
        const ChEdgeRecord& edge = t().edges.records[e];
        if ((edge.flags & kChEdge3D) || edge.vertexCount <= 2) continue;
        points.resize(static_cast<std::size_t>(edge.vertexCount));
        for (std::int32_t v = 0; v < edge.vertexCount; ++v) points[v] = {edge.vertices[v].x, edge.vertices[v].y};
        const std::int32_t kept = PolylineThinner_Thin(&thinner, points.data(), edge.vertexCount);
        if (kept >= edge.vertexCount || kept < 2) continue;
        inner.clear();
        for (std::int32_t v = 1; v + 1 < kept; ++v) inner.push_back({points[v].x, points[v].y});
        ch_SetEdgeGeometry(m_t, e, -1, -1, static_cast<std::int32_t>(inner.size()), inner.empty() ? nullptr : inner.data(),
                           nullptr);
      }
    }
  }

  std::vector<std::int32_t> unsoundAreas() {
    std::vector<std::int32_t> problems;
    for (std::int32_t a = t().areas.count - 1; a >= 1; --a) {
      ChAreaRecord& area = t().areas.records[a];
      if (!(area.flags & kChElemLive)) continue;
      area.flags &= static_cast<std::uint8_t>(~export_codes::kAreaCheckedFlag);
      ch_CheckArea(m_t, a);
      if (!IsAreaSound(a, m_t)) problems.push_back(a);
    }
    return problems;
  }

  void checkAreas() {
    std::vector<std::int32_t> problems = unsoundAreas();
    if (problems.empty()) return;
    for (std::int32_t area : problems) ReassembleArea(m_chart, area);
    problems = unsoundAreas();
    if (problems.empty()) return;
    ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kGeneral,
               ConvFormat("%d topological problem%s in the cell %s", static_cast<int>(problems.size()),
                          problems.size() > 1 ? "s" : "", cellFileName(m_name).c_str()));
  }

  // The first closed ring carries the orientation flag, the others not.
  void orientRings() {
    for (std::int32_t a = t().areas.count - 1; a >= 1; --a) {
      if (!(t().areas.records[a].flags & kChElemLive)) continue;
      if (!(t().areas.records[a].flags & export_codes::kAreaCheckedFlag)) ch_CheckArea(m_t, a);
      for (std::int32_t k = 0; k < t().areas.records[a].refCount; ++k) {
        const ChElementRef ring = t().areas.records[a].refs[k];
        if (!(ring & 0x01)) continue;
        const bool wanted = k == 0;
        if (ring & kChKindEdge) {
          ChEdgeRecord& edge = t().edges.records[chRefIndex(ring)];
          if (((edge.flags & export_codes::kOrientationFlag) != 0) == wanted) continue;
          t().areas.records[a].refs[k] ^= kChRefReversed;
          edge.flags ^= export_codes::kOrientationFlag;
        } else {
          reverseLineRing(a, k);
        }
      }
    }
  }

  void reverseLineRing(std::int32_t area, std::int32_t k) {
    std::int32_t line = chRefIndex(t().areas.records[area].refs[k]);
    if (((t().lines.records[line].flags & export_codes::kOrientationFlag) != 0) == (k == 0)) return;
    const ChCrossRef* users = t().lines.crossRefs ? &t().lines.crossRefs[line] : nullptr;
    if (users && users->elementUserCount + users->featureUserCount > 1) {
      const ChLineRecord& shared = t().lines.records[line];
      const std::vector<ChElementRef> refs(shared.refs, shared.refs + shared.refCount);
      std::int32_t own = 0;
      if (ch_CreateLine(m_t, &own, static_cast<std::int32_t>(refs.size()), refs.data()) != CH_OK) return;
      const ChAreaRecord& record = t().areas.records[area];
      std::vector<ChElementRef> rings(record.refs, record.refs + record.refCount);
      rings[static_cast<std::size_t>(k)] = chMakeRef(own, 0);
      if (ch_EditArea(m_t, area, static_cast<std::int32_t>(rings.size()), rings.data()) != CH_OK) return;
      ch_CheckArea(m_t, area);
      line = own;
    }
    ChLineRecord& record = t().lines.records[line];
    ch_ReverseEdgeRefs(record.refCount, record.refs);
    record.flags ^= export_codes::kOrientationFlag;
  }

  // A one-unit thin extent is widened by two temporary nodes.
  void settleExtent() {
    ConvUpdateChartBounds(m_chart);
    const ChTopology& topology = *m_t;
    const bool thinX = topology.xmin == topology.xmax - 1, thinY = topology.ymin == topology.ymax - 1;
    if (!thinX && !thinY) return;
    const std::int32_t x = topology.xmin, y = topology.ymin;
    const std::int32_t dx = thinX ? 10 : 0, dy = thinY ? 2 : 0;
    m_t->xmin = m_t->ymin = kWideExtentMin;
    m_t->xmax = m_t->ymax = kWideExtentMax;
    Geod_SetWrapLongitude(0, nullptr, m_chart->projection);
    std::int32_t a = 0, b = 0;
    ch_CreateNode(m_t, &a, _xy_{x - dx, y - dy});
    ch_CreateNode(m_t, &b, _xy_{x + dx, y + dy});
    ConvUpdateChartBounds(m_chart);
    if (a) ch_DeleteNode(m_t, a);
    if (b) ch_DeleteNode(m_t, b);
  }

  std::string entryText() {
    const auto [north, west, south, east] = CellGeoBox(m_chart);
    if (m_scaleMax >= 0 && m_scaleMin >= 0)
      return ConvFormat("%s|%.5f %.5f %.5f %.5f|%d %d", m_name.c_str(), north, west, south, east, m_scaleMax,
                        m_scaleMin);
    return ConvFormat("%s|%.5f %.5f %.5f %.5f", m_name.c_str(), north, west, south, east);
  }

  // The cell's integer extent as a rectangle in the cell-list chart.
  void addCellRectangle(_chart_* list) {
    ChTopology* topology = &list->topology;
    const std::int32_t x0 = m_t->xmin, y0 = m_t->ymin, x1 = m_t->xmax - 1, y1 = m_t->ymax - 1;
    std::int32_t node = 0, edge = 0, area = 0;
    if (ch_CreateNode(topology, &node, _xy_{x0, y0}) != CH_OK) return;
    const _xy_ corners[3] = {{x1, y0}, {x1, y1}, {x0, y1}};
    if (ch_CreateEdge(topology, &edge, node, node, 3, corners, nullptr) != CH_OK) return;
    const ChElementRef ring = chMakeRef(edge, kChKindEdge);
    if (ch_CreateArea(topology, &area, 1, &ring) != CH_OK) return;
    ChFeature* object = ConvNewObject(list->featureTable, export_codes::kAreaObject);
    if (!object) return;
    const ChElementRef geometry = chMakeRef(area, kChKindArea);
    if (ch_SetFeatureGeometry(object, 1, &geometry, list) != 0) return;
    DictHandle* dictionary = ch_ChartDictionary(list->featureTable, 0);
    const std::string file = cellFileName(m_name);
    ch_EditSetAttr(object, export_codes::kName, file.c_str(), dictionary, list->featureTable, kChSetReplace);
    const std::uint8_t hidden = 1;
    ch_EditSetAttr(object, export_codes::kHidden, &hidden, dictionary, list->featureTable, kChSetReplace);
  }

  ConversionJob& m_job;
  _chart_* m_chart;
  ChTopology* m_t;
  ChFeatureTable* m_table;
  std::string m_name;
  bool m_building = false;
  std::int32_t m_scaleMin = -1, m_scaleMax = -1;
};

}  // namespace

int SaveCellChart(ConversionJob& job, _chart_* cellList, _chart_* chart, int tidyType, std::int32_t minScaleDefault,
                  std::int32_t maxScaleDefault, CellEntries* entries) {
  if (!chart || !chart->featureTable) return 0;
  DeleteZoneAreas(chart);
  if (ch_FeatureCount(chart->featureTable) == 0) return 0;
  ExportPhaseTimer timer(job, kPhaseSaveCellChart);
  return CellChartWriter(job, chart).write(cellList, tidyType, minScaleDefault, maxScaleDefault, entries);
}

std::array<double, 4> CellGeoBox(_chart_* chart) {
  double border[4] = {};
  Load_GetChartGeoBorder(chart, border);
  double north = border[0] * 180 / std::numbers::pi, west = border[1] * 180 / std::numbers::pi;
  double south = border[2] * 180 / std::numbers::pi, east = border[3] * 180 / std::numbers::pi;
  if (std::fabs(north - south) < kSmallestBorderDeg) north += kSmallestBorderDeg, south -= kSmallestBorderDeg;
  if (std::fabs(west - east) < kSmallestBorderDeg) west -= kSmallestBorderDeg, east += kSmallestBorderDeg;
  return {north, west, south, east};
}
