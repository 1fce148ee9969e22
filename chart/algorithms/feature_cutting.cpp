#include "chart/algorithms/feature_cutting.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/area_location_index.h"
#include "chart/geometry/area_overlay.h"
#include "chart/geometry/box_grid.h"
#include "chart/geometry/edge_chains.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_contact.h"
#include "chart/geometry/ring_view.h"
#include "chart/geometry/rings.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"

using chart::geometry::detail::extentsOverlap;
using chart::model::isLiveElement;

namespace {

constexpr std::int32_t kCutPieceVertices = kChCutPieceVertices;
// The extent of an edge's vertices (its stored box may be out of date).
bool vertexExtent(const ChEdgeRecord& edge, ChExtent* box) {
  if (edge.vertexCount <= 0 || !edge.vertices) return false;
  *box = {edge.vertices[0].x, edge.vertices[0].y, edge.vertices[0].x, edge.vertices[0].y};
  for (std::int32_t i = 1; i < edge.vertexCount; ++i) {
    const _xy_ p = edge.vertices[i];
    *box = {std::min(box->xmin, p.x), std::min(box->ymin, p.y), std::max(box->xmax, p.x), std::max(box->ymax, p.y)};
  }
  return true;
}

class FeatureCut {
 public:
  FeatureCut(_chart_* chart, std::int32_t featureCount, const std::int32_t* features, std::int32_t areaCount,
             const std::int32_t* areas, bool keepInside, const char* caption)
      : m_chart(chart),
        m_topology(&chart->topology),
        m_table(chart->featureTable),
        m_features(features, features + featureCount),
        m_areas(areas, areas + areaCount),
        m_keepInside(keepInside),
        m_caption(caption),
        m_progress(caption && areaCount <= 1) {}

  int run();

 private:
  void splitLongEdges();
  void joinPieces();
  void cutPoint(std::int32_t row, std::int32_t node);
  int cutSoundings(std::int32_t row, std::int32_t edge);
  std::vector<std::unique_ptr<chart::geometry::RingToMeet>>& ringsToMeet();
  void noteEdgesMeetingAreas(const ChElementRef* refs, std::int32_t count);
  bool nearAreaRings(std::int32_t edge);
  void noteFeatureEdges(std::int32_t row);
  void splitAtBoundaries();
  int cutLineFeature(std::int32_t row);
  int cutAreaFeature(std::int32_t row, std::int32_t area);
  void noteBarePartners();
  std::vector<std::int32_t> partnersOf(const std::vector<std::int32_t>& rows) const;
  void deleteLeftovers();
  bool pointKept(_xy_ point) const;
  bool edgeKept(std::int32_t edge) const;
  int setGeometry(std::int32_t row, ChElementRef ref);
  void locateThroughTrees();
  void forgetTreesOf(std::uint32_t kind, std::int32_t index);
  void step() {
    if (m_progress) Tool_ProgressStep();
  }
  // Rows go to the deletion list once the cut is decided; the second pass asks
  // for many rows whether they are on it.
  void deleteLater(std::int32_t row) {
    m_toDelete.push_back(row);
    if (row < 0) return;
    if (static_cast<std::size_t>(row) >= m_deleting.size()) m_deleting.resize(static_cast<std::size_t>(row) + 1, false);
    m_deleting[static_cast<std::size_t>(row)] = true;
  }
  bool deleting(std::int32_t row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_deleting.size() && m_deleting[static_cast<std::size_t>(row)];
  }

  _chart_* m_chart;
  ChTopology* m_topology;
  ChFeatureTable* m_table;
  std::vector<std::int32_t> m_features;
  std::vector<std::int32_t> m_areas;
  bool m_keepInside;
  const char* m_caption;
  bool m_progress;
  std::vector<std::int32_t> m_pieceNodes;    // nodes made to cut long edges
  std::vector<std::int32_t> m_toDelete;      // feature rows
  // Sorted: the rows the features link to that had neither geometry nor
  // links before the cut (a list may name a row whose own list lacks the
  // mirror entry); only such rows are kept bare by the cut.
  std::vector<std::int32_t> m_bare;
  std::vector<std::uint32_t> m_noted;        // edges to split at the area boundaries
  std::vector<bool> m_deleting;              // by row: in m_toDelete
  std::unique_ptr<std::int32_t[]> m_pieces;  // the pieces of one area feature's overlay
  std::unique_ptr<chart::geometry::BoxGrid> m_ringEdges;  // boxes of the areas' ring edges
  // The areas' rings gathered for the first pass's contact tests; a sounding
  // cut creates an edge, which may move the edge table, and drops them.
  std::vector<std::unique_ptr<chart::geometry::RingToMeet>> m_ringsToMeet;
  // Every vertex near the areas is located in them, each against their
  // rings, which grow with every line a chart's cut crosses: located through
  // trees of the rings' segments instead, dropped when the cut moves the
  // rings' vertices.
  std::optional<chart::geometry::AreaLocationIndex> m_located;
  std::vector<std::int32_t> m_ringLines;  // sorted: the lines of the areas' rings
};

// ---- Locating -----------------------------------------------------------------------------

void FeatureCut::locateThroughTrees() {
  m_located.emplace(m_topology, m_areas);
  for (const std::int32_t area : m_areas) {
    if (!isLiveElement(m_topology, kChKindArea, area)) continue;
    const ChAreaRecord& record = m_topology->tables->areas.records[area];
    for (std::int32_t r = 0; r < record.refCount; ++r)
      if (!(record.refs[r] & kChKindEdge)) m_ringLines.push_back(chRefIndex(record.refs[r]));
  }
  std::sort(m_ringLines.begin(), m_ringLines.end());
}

// The row of a deleted area or line of the areas' rings goes to the next one
// made, which a tree must not be taken for.
void FeatureCut::forgetTreesOf(std::uint32_t kind, std::int32_t index) {
  const auto ringLine = [&](std::int32_t line) { return std::binary_search(m_ringLines.begin(), m_ringLines.end(), line); };
  bool ofRings = kind == kChKindLine && ringLine(index);
  if (kind == kChKindArea && isLiveElement(m_topology, kChKindArea, index)) {
    ofRings = std::find(m_areas.begin(), m_areas.end(), index) != m_areas.end();
    const ChAreaRecord& record = m_topology->tables->areas.records[index];
    for (std::int32_t r = 0; r < record.refCount && !ofRings; ++r)
      ofRings = !(record.refs[r] & kChKindEdge) && ringLine(chRefIndex(record.refs[r]));
  }
  if (ofRings) m_located->forget();
}

bool FeatureCut::pointKept(_xy_ point) const {
  bool inSome = false, inNone = true;
  for (const std::int32_t area : m_areas) {
    const int at = ch_PointInArea(m_topology, area, point);
    inSome = inSome || at > 0;
    inNone = inNone && at == 0;
  }
  return m_keepInside ? !inNone : !inSome;
}

bool FeatureCut::edgeKept(std::int32_t edge) const {
  for (const std::int32_t area : m_areas) {
    const int at = ch_EdgeAreaPosition(m_topology, area, edge);
    if (m_keepInside && at != 0) return true;
    if (!m_keepInside && at >= 1) return false;
  }
  return !m_keepInside;
}

int FeatureCut::setGeometry(std::int32_t row, ChElementRef ref) {
  ChFeatureEdit* edit = ch_BeginFeatureEdit(m_chart, nullptr, row);
  if (!edit) return CH_NO_MEMORY;
  const int put = ch_EditSetGeometry(edit, 1, &ref);
  const int committed = put < 0 ? put : ch_CommitFeatureEdit(&edit);
  if (committed != 0) ch_CancelFeatureEdit(&edit);
  return committed;
}

// ---- The long edges cut for the work ---------------------------------------------------------

// Splitting an edge touches no other: the edges long before the splits are
// the ones split, last slot first.
void FeatureCut::splitLongEdges() {
  for (const std::int32_t edge : chart::model::connectedEdgesLongerThan(m_topology, kCutPieceVertices)) {
    while (isLiveElement(m_topology, kChKindEdge, edge) &&
           m_topology->tables->edges.records[edge].vertexCount > kCutPieceVertices) {
      const std::int32_t count = m_topology->tables->edges.records[edge].vertexCount;
      const std::int32_t part = ch_SplitEdgeAt(m_chart, nullptr, edge, count - kCutPieceVertices, nullptr);
      if (part == 0) break;
      m_pieceNodes.push_back(m_topology->tables->edges.records[part].beginNode);
    }
  }
}

void FeatureCut::joinPieces() {
  for (auto node = m_pieceNodes.rbegin(); node != m_pieceNodes.rend(); ++node) {
    if (isLiveElement(m_topology, kChKindNode, *node)) ch_MergeEdgesAtNode(m_chart, *node);
  }
  m_pieceNodes.clear();
}

// ---- First pass: points, soundings, and the edges to split ----------------------------------------

void FeatureCut::cutPoint(std::int32_t row, std::int32_t node) {
  const ChNodeRecord& record = m_topology->tables->nodes.records[node];
  if (!pointKept({record.x, record.y})) deleteLater(row);
}

int FeatureCut::cutSoundings(std::int32_t row, std::int32_t edge) {
  const ChEdgeRecord& record = m_topology->tables->edges.records[edge];
  const std::int32_t* depths = chEdgeDepths(record);
  std::vector<_xy_> keptPoints, gonePoints;
  std::vector<std::int32_t> keptDepths, goneDepths;
  for (std::int32_t i = 0; i < record.vertexCount; ++i) {
    const bool kept = pointKept(record.vertices[i]);
    (kept ? keptPoints : gonePoints).push_back(record.vertices[i]);
    (kept ? keptDepths : goneDepths).push_back(depths[i]);
  }
  if (gonePoints.empty()) return CH_OK;
  if (keptPoints.empty()) {
    deleteLater(row);
    return CH_OK;
  }
  m_ringsToMeet.clear();
  m_located->forget();
  const int set = ch_SetEdgeVertices(m_topology, edge, static_cast<std::int32_t>(keptPoints.size()), keptPoints.data(),
                                     keptDepths.data());
  if (set != CH_OK) return set;
  std::int32_t removed = 0;
  return ch_CreateEdge3D(m_topology, &removed, static_cast<std::int32_t>(gonePoints.size()), gonePoints.data(),
                         goneDepths.data());
}

// False when the edge's vertices lie clear of every box of the areas' ring
// edges: no segment pair of the edge and a ring then passes the box test of
// the ring walk, so the edge meets no ring. Most edges of a large chart lie
// far from the cutting areas' boundaries.
bool FeatureCut::nearAreaRings(std::int32_t edge) {
  if (!m_ringEdges) {
    std::vector<chart::geometry::BoxGrid::Entry> boxes;
    for (const std::int32_t area : m_areas) {
      const ChAreaRecord& record = m_topology->tables->areas.records[area];
      for (std::int32_t r = 0; r < record.refCount; ++r) {
        chart::geometry::detail::RingView view;
        chart::geometry::detail::viewRing(m_topology, record.refs[r], view);
        if (!view.live) continue;
        for (std::int32_t k = 0; k < view.count; ++k) {
          const std::int32_t ringEdge = chRefIndex(view.list()[k]);
          if (isLiveElement(m_topology, kChKindEdge, ringEdge))
            boxes.push_back({ringEdge, m_topology->tables->edges.records[ringEdge].box});
        }
      }
    }
    m_ringEdges = std::make_unique<chart::geometry::BoxGrid>(std::move(boxes));
  }
  ChExtent box{};
  return vertexExtent(m_topology->tables->edges.records[edge], &box) && m_ringEdges->meetsAny(box);
}

// The areas' rings, last area first, each gathered once for the whole pass.
std::vector<std::unique_ptr<chart::geometry::RingToMeet>>& FeatureCut::ringsToMeet() {
  if (m_ringsToMeet.empty()) {
    for (auto area = m_areas.rbegin(); area != m_areas.rend(); ++area) {
      const ChAreaRecord& record = m_topology->tables->areas.records[*area];
      for (std::int32_t r = 0; r < record.refCount; ++r)
        m_ringsToMeet.push_back(std::make_unique<chart::geometry::RingToMeet>(m_topology, record.refs[r]));
    }
  }
  return m_ringsToMeet;
}

void FeatureCut::noteEdgesMeetingAreas(const ChElementRef* refs, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (!nearAreaRings(chRefIndex(refs[i]))) continue;
    const ChElementRef edgeRing = chMakeRef(chRefIndex(refs[i]), kChKindEdge);
    const auto& rings = ringsToMeet();
    if (std::any_of(rings.begin(), rings.end(), [&](const auto& ring) { return ring->meets(edgeRing); }))
      m_noted.push_back(static_cast<std::uint32_t>(chRefIndex(refs[i])));
  }
}

void FeatureCut::noteFeatureEdges(std::int32_t row) {
  const ChFeature* record = ch_FeatureAt(m_table, row);
  const ChElementRef ref = record->geomRef;
  if (chart::model::tableKind(ref) == kChKindArea) {
    std::int32_t count = 0;
    ChElementRef* refs = ch_GetEdgeRefs(m_topology, chRefIndex(ref), -1, nullptr, &count);
    noteEdgesMeetingAreas(refs, count);
    if (refs) Tool_HeapFree(Tool_ProcessHeap(), refs);
    return;
  }
  std::int32_t count = 0;
  const ChElementRef* refs = ch_FeatureEdgeList(record, m_topology, &count);
  noteEdgesMeetingAreas(refs, count);
}

void FeatureCut::splitAtBoundaries() {
  if (m_noted.empty()) return;
  m_noted.resize(static_cast<std::size_t>(ch_FeatureRowsUnique(static_cast<std::int32_t>(m_noted.size()), m_noted.data())));
  std::vector<std::uint32_t> areaEdges;
  for (const std::int32_t area : m_areas) {
    std::int32_t count = 0;
    ChElementRef* refs = ch_GetEdgeRefs(m_topology, area, -1, nullptr, &count);
    for (std::int32_t i = 0; i < count; ++i) areaEdges.push_back(static_cast<std::uint32_t>(chRefIndex(refs[i])));
    if (refs) Tool_HeapFree(Tool_ProcessHeap(), refs);
  }
  areaEdges.resize(static_cast<std::size_t>(
      ch_FeatureRowsUnique(static_cast<std::int32_t>(areaEdges.size()), areaEdges.data())));
  const std::vector<std::int32_t> noted(m_noted.begin(), m_noted.end());
  const std::vector<std::int32_t> boundary(areaEdges.begin(), areaEdges.end());
  ch_SplitEdgeSetsAtCrossings(m_chart, static_cast<std::int32_t>(noted.size()), noted.data(),
                              static_cast<std::int32_t>(boundary.size()), boundary.data());
}

// ---- Second pass: lines and areas -------------------------------------------------------------

int FeatureCut::cutLineFeature(std::int32_t row) {
  const ChFeature* record = ch_FeatureAt(m_table, row);
  std::int32_t count = 0;
  const ChElementRef* own = ch_FeatureEdgeList(record, m_topology, &count);
  if (!own) return CH_OK;
  std::vector<ChElementRef> kept;
  for (std::int32_t i = 0; i < count; ++i) {
    if (edgeKept(chRefIndex(own[i]))) kept.push_back(own[i]);
  }
  if (static_cast<std::int32_t>(kept.size()) == count && ch_SameRefSet(count, kept.data(), own) == 0) return CH_OK;
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](ChElementRef ref) {
                              const ChEdgeRecord& edge = m_topology->tables->edges.records[chRefIndex(ref)];
                              return edge.vertexCount == 2 && edge.beginNode == edge.endNode;
                            }),
             kept.end());
  if (kept.empty()) {
    deleteLater(row);
    return CH_OK;
  }
  const ChElementRef oldRef = record->geomRef;
  int result = CH_OK;
  bool first = true;
  chart::geometry::detail::forEachChain(m_topology, static_cast<std::int32_t>(kept.size()), kept.data(),
                                        [&](std::int32_t start, std::int32_t length) {
                                          if (result != CH_OK) return;
                                          std::int32_t line = 0;
                                          result = ch_CreateLine(m_topology, &line, length, kept.data() + start);
                                          if (result != CH_OK) return;
                                          const ChElementRef ref = chMakeRef(line, kChKindLine);
                                          if (first) result = setGeometry(row, ref);
                                          else if (ch_CloneFeatureWithGeometry(m_chart, row, &ref) < 0) result = CH_NO_MEMORY;
                                          first = false;
                                        });
  if (chart::model::tableKind(oldRef) == kChKindLine) {
    forgetTreesOf(kChKindLine, chRefIndex(oldRef));
    ch_DeleteLine(m_topology, chRefIndex(oldRef));
  }
  return result;
}

int FeatureCut::cutAreaFeature(std::int32_t row, std::int32_t area) {
  // Room for the most pieces an overlay gives, made once for the whole cut
  // and left unwritten: the overlay only writes it, and clearing its quarter
  // of a megabyte was a tenth of the work of the cuts that meet areas.
  if (!m_pieces) m_pieces = std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(kChOverlayMaxAreas));
  std::int32_t* pieces = m_pieces.get();
  const std::int32_t count = static_cast<std::int32_t>(m_areas.size());
  const std::int32_t n =
      m_keepInside ? ch_IntersectAreaList(m_topology, area, count, m_areas.data(), pieces)
                   : ch_SubtractAreas(m_topology, area, count, m_areas.data(), pieces, m_progress ? nullptr : m_caption);
  // A failed subtraction is no count of pieces: the cut fails.
  if (n < 0) return CH_NO_MEMORY;
  if (n == 0) {
    deleteLater(row);
    return CH_OK;
  }
  if (n == 1 && pieces[0] == area) return CH_OK;
  const int set = setGeometry(row, chMakeRef(pieces[0], kChKindArea));
  if (set != CH_OK) return set;
  forgetTreesOf(kChKindArea, area);
  ch_DeleteElement(m_topology, kChKindArea, area, kChCascadeLines);
  for (std::int32_t i = n - 1; i >= 1; --i) {
    const ChElementRef ref = chMakeRef(pieces[i], kChKindArea);
    if (ch_CloneFeatureWithGeometry(m_chart, row, &ref) < 0) return CH_NO_MEMORY;
  }
  return CH_OK;
}

// ---- Deleting ------------------------------------------------------------------------------------

// The live rows the rows link to, sorted, each once.
std::vector<std::int32_t> FeatureCut::partnersOf(const std::vector<std::int32_t>& rows) const {
  std::vector<std::int32_t> partners;
  for (const std::int32_t row : rows) {
    const ChFeature* record = ch_FeatureAt(m_table, row);
    if (!record || !(record->flags & kChFeatureLive)) continue;
    const std::uint32_t* links = ch_GetFeatureLinks(record, m_table);
    for (std::uint32_t i = 0; links && i < record->linkCount; ++i) {
      const auto partner = static_cast<std::int32_t>(links[i] >> 8);
      const ChFeature* other = ch_FeatureAt(m_table, partner);
      if (other && (other->flags & kChFeatureLive)) partners.push_back(partner);
    }
  }
  std::sort(partners.begin(), partners.end());
  partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
  chart::model::noteRowsVisited(m_table, static_cast<std::int64_t>(rows.size() + partners.size()));
  return partners;
}

// The cut leaves no feature without geometry, and only the deletion of the
// rows it drops takes links away: a row it leaves bare is a partner of one
// of them, and so of a feature cut. Of those, the ones bare before the cut
// stay; they are found among the features' partners instead of by a walk
// over every row of the chart at every cut.
void FeatureCut::noteBarePartners() {
  for (const std::int32_t row : partnersOf(m_features)) {
    const ChFeature* record = ch_FeatureAt(m_table, row);
    if (!ch_FeatureHasGeometry(record) && record->linkCount == 0) m_bare.push_back(row);
  }
}

void FeatureCut::deleteLeftovers() {
  // A dropped row's partners are read while its links exist.
  const std::vector<std::int32_t> partners = partnersOf(m_toDelete);
  const chart::model::ScopedUseCounts useCounts(m_table);
  for (const std::int32_t row : m_toDelete) {
    const ChFeature* record = ch_FeatureAt(m_table, row);
    if (!record || !(record->flags & kChFeatureLive)) continue;
    const bool hadGeometry = ch_FeatureHasGeometry(record);
    const ChElementRef ref = record->geomRef;
    ch_DeleteFeatureRow(row, m_chart);
    if (!hadGeometry) continue;
    if (chart::model::tableKind(ref) == kChKindLine) ch_DeleteLine(m_topology, chRefIndex(ref));
    else if (chart::model::tableKind(ref) == kChKindArea) ch_DeleteElement(m_topology, kChKindArea, chRefIndex(ref), kChCascadeLines);
  }
  for (const std::int32_t row : partners) {
    const ChFeature* record = ch_FeatureAt(m_table, row);
    if (!record || !(record->flags & kChFeatureLive) || ch_FeatureHasGeometry(record) || record->linkCount > 0) continue;
    if (!std::binary_search(m_bare.begin(), m_bare.end(), row)) ch_DeleteFeatureRow(row, m_chart);
  }
}

// ---- The run ----------------------------------------------------------------------------------------

int FeatureCut::run() {
  splitLongEdges();
  if (m_features.empty() || m_areas.empty()) {
    joinPieces();
    return CH_OK;
  }
  for (const std::int32_t area : m_areas) {
    if (isLiveElement(m_topology, kChKindArea, area) && !(m_topology->tables->areas.records[area].flags & kChElemChecked))
      ch_CheckArea(m_topology, area);
  }
  noteBarePartners();
  locateThroughTrees();
  if (m_progress) Tool_ProgressBegin(m_caption, 2 * static_cast<int>(m_features.size()));
  int result = CH_OK;
  for (const std::int32_t row : m_features) {
    step();
    const ChFeature* record = ch_FeatureAt(m_table, row);
    if (!record || !(record->flags & kChFeatureLive) || !ch_FeatureHasGeometry(record)) continue;
    const ChElementRef ref = record->geomRef;
    const std::int32_t index = chRefIndex(ref);
    switch (chart::model::tableKind(ref)) {
      case kChKindNode: cutPoint(row, index); break;
      case kChKindEdge: {
        const std::uint16_t flags = m_topology->tables->edges.records[index].flags;
        if ((flags & kChEdge3D) && !(flags & kChEdgeConnected)) result = cutSoundings(row, index);
        else noteFeatureEdges(row);
        break;
      }
      default: noteFeatureEdges(row); break;
    }
    if (result != CH_OK) break;
  }
  if (result == CH_OK) splitAtBoundaries();
  joinPieces();
  m_located->forget();
  for (std::size_t i = 0; i < m_features.size() && result == CH_OK; ++i) {
    step();
    const std::int32_t row = m_features[i];
    const ChFeature* record = ch_FeatureAt(m_table, row);
    if (!record || !(record->flags & kChFeatureLive) || !ch_FeatureHasGeometry(record)) continue;
    if (deleting(row)) continue;
    const ChElementRef ref = record->geomRef;
    const std::uint32_t kind = chart::model::tableKind(ref);
    if (kind == kChKindArea) result = cutAreaFeature(row, chRefIndex(ref));
    else if (kind == kChKindLine || kind == kChKindEdge) result = cutLineFeature(row);
  }
  if (m_progress) Tool_ProgressEnd();
  if (result != CH_OK) return CH_NO_MEMORY;
  deleteLeftovers();
  return CH_OK;
}

}  // namespace

int ch_CutWithProgress(_chart_* chart, std::int32_t featureCount, const std::int32_t* features,
                       std::int32_t areaCount, const std::int32_t* areas, int keepInside, const char* caption) try {
  if (!chart || !chart->topology.tables || !chart->featureTable) return CH_NO_MEMORY;
  if (featureCount < 0 || areaCount < 0 || (featureCount > 0 && !features) || (areaCount > 0 && !areas))
    return CH_NO_MEMORY;
  FeatureCut cut(chart, featureCount, features, areaCount, areas, keepInside != 0, caption);
  return cut.run();
} catch (const std::bad_alloc&) {
  return CH_NO_MEMORY;
}

int ch_Cut(_chart_* chart, std::int32_t featureCount, const std::int32_t* features, std::int32_t areaCount,
           const std::int32_t* areas, int keepInside) {
  return ch_CutWithProgress(chart, featureCount, features, areaCount, areas, keepInside, nullptr);
}
