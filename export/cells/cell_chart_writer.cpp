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
#include <span>
#include <vector>

#include "chart/algorithms/area_reassembly.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/nodes_by_position.h"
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

// An edge counts as 3D here only when both bits are set, so every test compares the masked flags
// with the whole mask and not with zero.
constexpr std::uint16_t kEdge3DBits = kChEdge3D | kChEdgeConnected;
constexpr std::int32_t kLongestCellEdge = 32768;
constexpr std::size_t kTagTextMost = 2048;
// Five decimals is also the precision of the entry text, so a border pair kept this far apart
// still prints as two different numbers.
constexpr double kSmallestBorderDeg = 0.00001;
using export_codes::kWideExtentMax;
using export_codes::kWideExtentMin;

// Either kind of slash ends the folder part: "out/a\b" gives "b", and a name without a slash comes
// back whole.
std::string cellFileName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Serves one write() call on a chart it borrows and never closes. m_t points into the chart
// itself, while m_table is a cached pointer that is fetched again after tidying and after
// shrinking. A new step that can replace the feature table must refresh it too, or the later steps
// would work on the old one.
class CellChartWriter {
 public:
  CellChartWriter(ConversionJob& job, _chart_* chart)
      : m_job(job), m_chart(chart), m_t(&chart->topology), m_table(chart->featureTable) {
    m_name = chart->name ? chart->name : "";
    // The whole name is searched, folder part included. A hit skips the 3D separation and the
    // thinning and switches tidying to its own edge merge.
    m_building = m_name.find("BUILDS") != std::string::npos;
  }

  // A negative tidyType skips tidying, the 3D separation and the splitting of long edges, but
  // thinning, area checks and ring orientation still run. The result is 1 even when the file
  // cannot be saved; the failure shows in the job's error number, in the report and in the entry
  // that is not added.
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
    // The entry's box and the list rectangle are both taken from the chart's extent, so the extent
    // has to be final before either is made.
    settleExtent();
    const std::string entry = entries ? entryText() : std::string();
    if (cellList) addCellRectangle(cellList);
    if (Load_SaveChartDcf(m_chart, (m_name + ".dcf").c_str()) != 0) {
      SetExportErrorNumber(m_job, 8);
      ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
                 ConvFormat("cannot save %s.dcf%s", m_name.c_str(), Load_LastSaveCause().c_str()));
      return 1;
    }
    // Added only after a successful save, since WriteEntryMembers opens a DCF file for each entry
    // it is given.
    if (entries) entries->push_back(entry);
    return 1;
  }

 private:
  chart::model::Elements elements() const { return chart::model::Elements(m_t); }
  chart::model::FeatureRows rows() const { return chart::model::FeatureRows(m_table); }
  DictHandle* dictionaryOf(const ChFeature* record) {
    return ch_ChartDictionary(m_table, ch_GetFeatureDictIndex(record));
  }
  // Reads the attribute as four little-endian bytes. When the object lacks it the result is false
  // and the caller's value stays as it was.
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
  bool liveRow(std::int32_t row) const { return rows().isLive(row); }

  // The cell's own scale range: objects at its ends lose the attribute,
  // which the cell line carries instead.
  void scaleRange(std::int32_t minDefault, std::int32_t maxDefault) {
    // With both defaults zero the range members keep their -1, and entryText then leaves the scale
    // part out.
    if (minDefault == 0 && maxDefault == 0) return;
    std::int64_t low = INT_MIN, high = INT_MAX;
    for (const std::int32_t row : rows().liveRows()) {
      std::int32_t value = 0;
      low = intAttr(row, export_codes::kMinScale, &value) ? std::max<std::int64_t>(low, value) : minDefault;
      high = intAttr(row, export_codes::kMaxScale, &value) ? std::min<std::int64_t>(high, value) : maxDefault;
      if (low == minDefault && high == maxDefault) break;
    }
    // Attributes go only when the range reaches past a default, and then only those exactly equal
    // to an end. With defaults 10 and 100 and a single object whose maximum is 200 and minimum
    // absent, low is 10 and high 200; the 200 is deleted from the object and the entry ends in
    // "|200 10".
    if (low < minDefault || high > maxDefault) {
      for (const std::int32_t row : rows().liveRows()) {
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
    // The general edge merge knows nothing of the start nodes that buildings must keep, so its bit
    // is masked out for them and mergeBuildingEdges does that part after the other tidying.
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
    const chart::model::Elements tables = elements();
    // Collected in full before the first merge, because a node that is free in one area may start
    // the first ring of another.
    std::set<std::int32_t> keep;
    for (const std::int32_t a : tables.areas().liveIndices()) {
      const std::span<const ChElementRef> rings = tables.areas()[a].refs();
      if (rings.empty()) continue;
      const ChElementRef ring = rings.front();
      if (ring & kChKindEdge) {
        keep.insert(tables.edges()[chRefIndex(ring)].beginNode());
      } else {
        const std::span<const ChElementRef> chain = tables.lines()[chRefIndex(ring)].refs();
        if (chain.empty()) continue;
        const chart::model::EdgeRow edge = tables.edges()[chRefIndex(chain.front())];
        // A reversed edge is walked from its end to its beginning, so the chain then starts at the
        // edge's end node.
        keep.insert((chain.front() & kChRefReversed) ? edge.endNode() : edge.beginNode());
      }
    }
    if (!tables.nodes().hasUserLists()) return;
    for (const std::int32_t n : tables.nodes().liveIndices()) {
      if (keep.count(n)) continue;
      // Only a node with exactly two users joins one edge to another; at a junction of three or
      // more, or at a loose end, there is no single pair to merge.
      if (tables.nodes().elementUsers(n).size() == 2) ch_MergeEdgesAtNode(m_chart, n);
    }
  }

  bool is3D(ChElementRef ref) const { return (elements().edges()[chRefIndex(ref)].flags() & kEdge3DBits) == kEdge3DBits; }

  bool anyLive3DEdge() const {
    const chart::model::EdgeTable edges = elements().edges();
    for (const std::int32_t e : edges.liveIndices())
      if ((edges[e].flags() & kEdge3DBits) == kEdge3DBits) return true;
    return false;
  }

  // Lines that mix 3D and other edges: the 3D ones go to a new line, and
  // every object on the line gets a copy on it.
  void separate3DEdges() {
    if (!anyLive3DEdge()) return;
    // Only objects on lines of several edges are gathered, as a single edge cannot be a mix. The
    // copies made below are not added to this list and so are not examined themselves.
    std::vector<std::int32_t> collected;
    for (const std::int32_t row : rows().liveRows()) {
      const chart::model::FeatureRow record = rows()[row];
      if (record.geometryElementKind() != kChKindLine) continue;
      if (elements().lines()[record.geometryIndex()].refCount() > 1) collected.push_back(row);
    }
    std::vector<bool> visited(collected.size(), false);
    for (std::size_t k = collected.size(); k-- > 0;) {
      if (visited[k]) continue;
      const std::int32_t line = rows()[collected[k]].geometryIndex();
      std::vector<ChElementRef> threeD, others;
      // The references are copied whole, in line order, so each edge keeps its direction bit in
      // whichever line it ends up.
      for (const ChElementRef ref : elements().lines()[line].refs()) (is3D(ref) ? threeD : others).push_back(ref);
      if (threeD.empty() || others.empty()) continue;
      std::int32_t made = 0;
      // The new line is created before the old one is cut down. If creation fails, the condition
      // stops there and the old line still has all its edges.
      if (ExportStepFails(m_job, ExportFaultStep::kSeparatedLine) ||
          ch_CreateLine(m_t, &made, static_cast<std::int32_t>(threeD.size()), threeD.data()) != CH_OK ||
          ch_EditLine(m_t, line, static_cast<std::int32_t>(others.size()), others.data()) != CH_OK) {
        SetExportErrorNumber(m_job, 6);
        ConvReport(m_job, ConvSeverity::kError, ConvCode::kGeneral,
                   ConvFormat("cannot separate 3D edges in %s (contour %d)", m_name.c_str(), line));
        continue;
      }
      // Looking down from k is enough: had a later entry split this line, it would have marked
      // this one visited. With entries 0 and 2 on the same line, the round for 2 serves both and
      // the round for 0 is skipped.
      for (std::size_t j = 0; j <= k; ++j) {
        const std::int32_t row = collected[j];
        if (visited[j] || rows()[row].geometryIndex() != line) continue;
        // Marked before the copy is tried, so an object whose copy fails is reported once and not
        // taken up again.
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
    // Takes row numbers and not record pointers, since creating the copy can move the records.
    // False means that the copy was not made or not completed, and the caller reports it.
    if (ExportStepFails(m_job, ExportFaultStep::kSeparatedObjectCopy)) return false;
    DictHandle* dictionary = dictionaryOf(ch_FeatureAt(m_table, row));
    const auto objectClass = static_cast<std::uint16_t>(rows()[row].classCode());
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

  // The number ends at the first character that cannot belong to it, so "longDist=12.5;critDist=3"
  // gives 12.5 and 3. A key with no number after it still returns true, with 0; a missing key
  // leaves the value alone.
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
    for (const std::int32_t row : rows().liveRows()) {
      ChFeature* record = ch_FeatureAt(m_table, row);
      if (rows()[row].classCode() != export_codes::kLineObject || rows()[row].geometryElementKind() != kChKindLine)
        continue;
      if (!GetObjAttrText(m_table, record, export_codes::kSourceTags, text, sizeof text)) continue;
      double nearDistance = 0, farDistance = 0;
      if (!numberAfter(text, "longDist=", &nearDistance) || !numberAfter(text, "critDist=", &farDistance)) continue;
      // Removed as soon as both distances are read, whether or not an edge gets thinner, so the
      // tag text does not reach the written cell for these lines.
      ch_EditDeleteAttr(record, export_codes::kSourceTags, dictionaryOf(record), m_table);
      PolylineThinner thinner;
      PolylineThinner_Init(&thinner, static_cast<float>(nearDistance), static_cast<float>(farDistance));
      for (const ChElementRef ref : elements().lines()[rows()[row].geometryIndex()].refs()) {
        const std::int32_t e = chRefIndex(ref);
        const chart::model::EdgeRow edge = elements().edges()[e];
        // An edge of two vertices has no inner point to lose, and 3D edges keep all their
        // vertices.
        if (edge.is3D() || edge.vertexCount() <= 2) continue;
        points.clear();
        for (const _xy_ vertex : edge.vertices()) points.push_back({vertex.x, vertex.y});
        // The thinner rewrites the points in place and returns how many are left at the front of
        // the list. The list is a copy, so the edge is untouched until its geometry is set below.
        const std::int32_t kept = PolylineThinner_Thin(&thinner, points.data(), edge.vertexCount());
        if (kept >= edge.vertexCount() || kept < 2) continue;
        inner.clear();
        // The end points belong to the edge's nodes, so only the points between them are handed
        // back: 5 kept points give 1 to 3, and 2 kept points give an empty list. The edge is
        // changed in place, so areas and other lines sharing it get the new shape as well; the
        // area check comes after thinning.
        for (std::int32_t v = 1; v + 1 < kept; ++v) inner.push_back({points[v].x, points[v].y});
        ch_SetEdgeGeometry(m_t, e, -1, -1, static_cast<std::int32_t>(inner.size()), inner.empty() ? nullptr : inner.data(),
                           nullptr);
      }
    }
  }

  // Checks every live area afresh and returns the unsound ones, highest index first. Clearing the
  // checked flag keeps a result from before the latest edits from being taken as current.
  std::vector<std::int32_t> unsoundAreas() {
    std::vector<std::int32_t> problems;
    for (const std::int32_t a : elements().areas().liveIndicesDescending()) {
      chart::model::clearElementFlags(m_t, kChKindArea, a, export_codes::kAreaCheckedFlag);
      ch_CheckArea(m_t, a);
      if (!IsAreaSound(a, m_t)) problems.push_back(a);
    }
    return problems;
  }

  void checkAreas() {
    std::vector<std::int32_t> problems = unsoundAreas();
    if (problems.empty()) return;
    // Built only once there is something to repair, then shared by all the rebuilds of this round.
    chart::model::NodesByPosition nodes(m_t);
    for (std::int32_t area : problems) ReassembleArea(m_chart, area, &nodes);
    // All areas are checked again, not just the rebuilt ones, so that an area changed through an
    // edge it shares is counted too. What is still unsound only brings a warning; the cell is
    // written all the same.
    problems = unsoundAreas();
    if (problems.empty()) return;
    ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kGeneral,
               ConvFormat("%d topological problem%s in the cell %s", static_cast<int>(problems.size()),
                          problems.size() > 1 ? "s" : "", cellFileName(m_name).c_str()));
  }

  // The first closed ring carries the orientation flag, the others not.
  void orientRings() {
    // Relies on checked areas, as the closed bit and the orientation flag are read as they stand;
    // an area without the checked flag is checked first.
    const chart::model::AreaTable areas = elements().areas();
    for (const std::int32_t a : areas.liveIndicesDescending()) {
      if (!(areas[a].flags() & export_codes::kAreaCheckedFlag)) ch_CheckArea(m_t, a);
      for (std::int32_t k = 0; k < areas[a].refCount(); ++k) {
        // Read again in each round, because turning a ring may replace the area's references.
        const ChElementRef ring = areas[a].refs()[static_cast<std::size_t>(k)];
        if (!(ring & 0x01)) continue;
        // A ring is turned when its flag differs from this: ring 0 without the flag is turned, and
        // so is ring 2 with it.
        const bool wanted = k == 0;
        if (ring & kChKindEdge) {
          if (((elements().edges()[chRefIndex(ring)].flags() & export_codes::kOrientationFlag) != 0) == wanted) continue;
          chart::model::turnEdgeRing(m_t, a, k);
        } else {
          reverseLineRing(a, k);
        }
      }
    }
  }

  // Turns a ring made of a line. Turning changes the line for everyone who uses it, so a line with
  // other users is first copied and the area moved to the copy. If the copy or the area edit
  // fails, the ring stays as it was.
  void reverseLineRing(std::int32_t area, std::int32_t k) {
    const chart::model::LineTable lines = elements().lines();
    std::int32_t line = chRefIndex(elements().areas()[area].refs()[static_cast<std::size_t>(k)]);
    if (((lines[line].flags() & export_codes::kOrientationFlag) != 0) == (k == 0)) return;
    // The area itself is one of the users, so a sum above 1 means that another element or an
    // object needs the line in its present direction.
    if (lines.elementUsers(line).size() + lines.featureUsers(line).size() > 1) {
      const std::span<const ChElementRef> shared = lines[line].refs();
      // Copied out of the table, since creating a line can move the storage the span looks into.
      const std::vector<ChElementRef> refs(shared.begin(), shared.end());
      std::int32_t own = 0;
      if (ch_CreateLine(m_t, &own, static_cast<std::int32_t>(refs.size()), refs.data()) != CH_OK) return;
      const std::span<const ChElementRef> held = elements().areas()[area].refs();
      std::vector<ChElementRef> rings(held.begin(), held.end());
      // The new reference starts without state bits; the area check after the edit works them out
      // again.
      rings[static_cast<std::size_t>(k)] = chMakeRef(own, 0);
      if (ch_EditArea(m_t, area, static_cast<std::int32_t>(rings.size()), rings.data()) != CH_OK) return;
      ch_CheckArea(m_t, area);
      line = own;
    }
    chart::model::turnLine(m_t, line);
  }

  // A one-unit thin extent is widened by two temporary nodes.
  void settleExtent() {
    ConvUpdateChartBounds(m_chart);
    const ChTopology& topology = *m_t;
    // The upper bounds lie one past the last coordinate, so a difference of 1 means that all
    // points share that coordinate.
    const bool thinX = topology.xmin == topology.xmax - 1, thinY = topology.ymin == topology.ymax - 1;
    if (!thinX && !thinY) return;
    const std::int32_t x = topology.xmin, y = topology.ymin;
    // With every point at x 500 and the lowest y at 100, dx is 10 and dy 0, and the nodes go to
    // (490, 100) and (510, 100).
    const std::int32_t dx = thinX ? 10 : 0, dy = thinY ? 2 : 0;
    // The new nodes lie outside the thin extent, so it is opened wide before they are created.
    m_t->xmin = m_t->ymin = kWideExtentMin;
    m_t->xmax = m_t->ymax = kWideExtentMax;
    Geod_SetWrapLongitude(0, nullptr, m_chart->projection);
    std::int32_t a = 0, b = 0;
    ch_CreateNode(m_t, &a, _xy_{x - dx, y - dy});
    ch_CreateNode(m_t, &b, _xy_{x + dx, y + dy});
    // The bounds are taken while both nodes exist and are not updated after the deletion, which is
    // how the wider extent outlives them. Another bounds update later in write() would make it
    // thin again.
    ConvUpdateChartBounds(m_chart);
    if (a) ch_DeleteNode(m_t, a);
    if (b) ch_DeleteNode(m_t, b);
  }

  // Gives "name|north west south east", followed by "|max min" when neither scale is negative.
  // WriteEntryMembers cuts the text at the bars and puts in the layer's default scales when the
  // last part is missing, so the order here must match what it writes.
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
    // The bounds' upper ends are exclusive, hence the minus one: 0 to 101 gives corners at 0 and
    // 100. The coordinates go into the list unconverted, so both charts must use the same
    // coordinate system.
    const std::int32_t x0 = m_t->xmin, y0 = m_t->ymin, x1 = m_t->xmax - 1, y1 = m_t->ymax - 1;
    std::int32_t node = 0, edge = 0, area = 0;
    if (ch_CreateNode(topology, &node, _xy_{x0, y0}) != CH_OK) return;
    const _xy_ corners[3] = {{x1, y0}, {x1, y1}, {x0, y1}};
    // One closed edge makes the ring: it begins and ends at the same node, and the other three
    // corners are its inner vertices.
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
  // The chart's name with its folder but without the ".dcf" that write() appends.
  std::string m_name;
  bool m_building = false;
  // Negative means no range known. One negative end is enough for the entry to carry no scales.
  std::int32_t m_scaleMin = -1, m_scaleMax = -1;
};

}  // namespace

int SaveCellChart(ConversionJob& job, _chart_* cellList, _chart_* chart, int tidyType, std::int32_t minScaleDefault,
                  std::int32_t maxScaleDefault, CellEntries* entries) {
  if (!chart || !chart->featureTable) return 0;
  // Done before the count, so a chart that held nothing but zone polygons counts as empty and
  // gives no file. The chart stays open in every case; closing it is left to the caller.
  DeleteZoneAreas(chart);
  if (ch_FeatureCount(chart->featureTable) == 0) return 0;
  ExportPhaseTimer timer(job, kPhaseSaveCellChart);
  return CellChartWriter(job, chart).write(cellList, tidyType, minScaleDefault, maxScaleDefault, entries);
}

// Turns the border from radians into degrees, in the order north, west, south, east. A pair closer
// than the smallest border is pushed apart on both sides: north and south both at 50 become
// 50.00001 and 49.99999.
std::array<double, 4> CellGeoBox(_chart_* chart) {
  double border[4] = {};
  Load_GetChartGeoBorder(chart, border);
  double north = border[0] * 180 / std::numbers::pi, west = border[1] * 180 / std::numbers::pi;
  double south = border[2] * 180 / std::numbers::pi, east = border[3] * 180 / std::numbers::pi;
  if (std::fabs(north - south) < kSmallestBorderDeg) north += kSmallestBorderDeg, south -= kSmallestBorderDeg;
  if (std::fabs(west - east) < kSmallestBorderDeg) west -= kSmallestBorderDeg, east += kSmallestBorderDeg;
  return {north, west, south, east};
}
