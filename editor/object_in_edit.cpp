// The object in edit: a contour or an area built in the edit chart from
// mirrors of active-chart edges, picked in mode 542, grown or shrunk edge by
// edge, and accepted into the active chart with its checks. Also the
// repairs the edit modes make on the way: coincident nodes merged, edges of
// no length dropped from an area, the edited object kept in view.

#include <algorithm>
#include <vector>

#include "chart/geometry/ring_assembly.h"
#include "chart/model/change_log.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "editor/drask_editor_doc.h"
#include "editor/element_access.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "editor/editor_settings.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "support/tool/tool_heap.h"

using namespace editor;

namespace {

// Edits one contour or area in a separate edit chart and writes the result back to the active
// chart. Picking sets m_objectInEdit, whose low byte is the kind and whose upper bits are the
// index (for a feature, row + 1), and has the edit chart filled. Toggling then adds or removes
// edge mirrors there. Accepting translates the mirrors back to their source edges, chains or
// assembles these in the active chart, gives the resulting elements to the feature and ends the
// mode. The remaining methods merge nodes and drop edges in the active chart, move the view, or
// add edges by simulated clicks.
constexpr std::uint32_t kDeleteWithParts = kChCascadeNodes | kChCascadeEdges;
// An area needs the line cascade too, since its rings can be lines standing between it and the
// edges.
constexpr std::uint32_t kDeleteAreaDeep = kChCascadeNodes | kChCascadeEdges | kChCascadeLines;
constexpr const char* kNoEdges = "Cannot accept object without edges...\rAdd edge(s) or switch off edit mode to cancel";
constexpr const char* kNoArea = "Cannot create any area...\rAssemble correct area or switch off edit mode to cancel";
constexpr const char* kGap =
    "Cannot create any area (gap in the center of pane)...\rAssemble correct area or switch off edit mode to cancel";
constexpr const char* kStrayEdges = "Cannot accept highlighted edges...\nAccept area ignoring highlighted edges?";

using Refs = std::vector<ChElementRef>;
using chart::model::FeatureRow;

// Returns a copy, so that callers can erase and reorder references while the line itself is being
// edited.
Refs lineRefs(const ChTopology* t, std::int32_t line) {
  const auto r = chart::model::Elements(t).lines()[line];
  return Refs(r.refs().begin(), r.refs().end());
}

Refs areaRings(const ChTopology* t, std::int32_t area) {
  const auto r = chart::model::Elements(t).areas()[area];
  return Refs(r.refs().begin(), r.refs().end());
}

// Every edge reference of an area over all its rings, direction bit kept.
Refs areaEdges(const ChTopology* t, std::int32_t area) {
  std::int32_t count = 0;
  ChElementRef* list = ch_GetEdgeRefs(t, area, -1, nullptr, &count);
  Refs refs;
  // Bits other than the direction are dropped, so that lists from different areas can be compared
  // and the references can be told apart by edge and direction alone. A null list gives an empty
  // result.
  for (std::int32_t i = 0; list && i < count; ++i) refs.push_back(chMakeRef(chRefIndex(list[i]), chRefBits(list[i]) & 0x10));
  if (list) Tool_HeapFree(Tool_ProcessHeap(), list);
  return refs;
}

// The references re-chained in place, chain after chain.
std::vector<std::size_t> chainAll(const ChTopology* t, Refs& refs) {
  std::vector<std::size_t> lengths;
  std::size_t done = 0;
  // Each call orders the rest of the list and returns the length of the chain at its front. Five
  // references that form a chain of 3 and one of 2 give the lengths 3 and 2.
  while (done < refs.size()) {
    std::int32_t length = ch_ChainEdgeRefs(t, static_cast<std::int32_t>(refs.size() - done), refs.data() + done);
    // A result of 0 or less counts as a chain of one reference; without this the loop would never
    // advance.
    if (length <= 0) length = 1;
    lengths.push_back(static_cast<std::size_t>(length));
    done += static_cast<std::size_t>(length);
  }
  return lengths;
}

// Kinds other than line and area report no users here, whatever refers to them.
std::int32_t featureUsers(const ChTopology* t, std::uint32_t kind, std::int32_t index) {
  if (kind != kChKindLine && kind != kChKindArea) return 0;
  return static_cast<std::int32_t>(chart::model::Elements(t).featureUsers(kind, index).size());
}

// The view rectangle test used by KeepInView: more than dx and dy inside.
bool wellInside(const _xy_& p, const platform::ui::Rect& r, int dx, int dy) {
  return p.x > r.left + dx && p.x < r.right - dx && p.y > r.top + dy && p.y < r.bottom - dy;
}


}  // namespace

// ---- Which object ----------------------------------------------------------------------------

// The kind of the object's geometry: 4 contour, 8 area, 2 an edge (mode
// 521); a feature's from edit feature row 0, else the feature spatial kind.
std::uint32_t DraskEditorDoc::objectGeometryKind() const {
  // An element picked directly carries its kind in the low byte. A feature has to be asked for its
  // geometry, and after its last edge is removed m_featureSpatialKind remembers what to build
  // next.
  const std::uint32_t kind = m_objectInEdit & 0xFF;
  if (kind != kChObjectFeature) return kind;
  ChFeature* row0 = m_editChart && m_editChart->featureTable && !ch_IsRowFree(m_editChart->featureTable, 0)
                        ? ch_FeatureAt(m_editChart->featureTable, 0)
                        : nullptr;
  if (row0 && FeatureRow(row0).hasGeometry()) return FeatureRow(row0).geometryElementKind();
  return static_cast<std::uint32_t>(m_featureSpatialKind);
}

// The edit-chart line or area of the object; 0 when there is none yet.
std::int32_t DraskEditorDoc::editObject(std::uint32_t kind) const {
  if (!m_editChart) return 0;
  const ChTopology* et = &m_editChart->topology;
  if ((m_objectInEdit & 0xFF) == kChObjectFeature) {
    ChFeatureTable* table = m_editChart->featureTable;
    ChFeature* row0 = table && !ch_IsRowFree(table, 0) ? ch_FeatureAt(table, 0) : nullptr;
    // A feature whose geometry is of another kind has no object of the requested kind, so the
    // caller gets 0 and can start one.
    if (!row0 || !FeatureRow(row0).hasGeometry() || FeatureRow(row0).geometryElementKind() != kind) return 0;
    return IsLiveElement(et, kind, FeatureRow(row0).geometryIndex()) ? FeatureRow(row0).geometryIndex() : 0;
  }
  // A picked element keeps its active-chart index in the word, and its counterpart in the edit
  // chart is found through the mirror table.
  if (const auto index = static_cast<std::int32_t>(m_objectInEdit >> 8)) return FindMirror(kind, index);
  // With index 0 in the word the object is new and has no source, so the first live element of the
  // kind is taken. The search starts at 1 because 0 means "none".
  const std::int32_t count = chart::model::Elements(et).count(kind == kChKindLine ? kChKindLine : kChKindArea);
  for (std::int32_t i = 1; i < count; ++i)
    if (IsLiveElement(et, kind, i)) return i;
  return 0;
}

// ---- Adding and removing edges -----------------------------------------------------------

int DraskEditorDoc::ToggleEdgeInObject(std::int32_t edge) {
  // The result tells the caller what happened: 1 for an edge added, -1 for one removed, 0 when the
  // edge is not live or an edit failed. For kinds other than line and area nothing is changed and
  // 1 is returned.
  if (!m_editChart || !IsLiveElement(&m_editChart->topology, kChKindEdge, edge)) return 0;
  const std::uint32_t kind = objectGeometryKind();
  if (kind != kChKindLine && kind != kChKindArea) return 1;
  const std::int32_t object = editObject(kind);
  if (!object) return startObject(kind, edge);
  return kind == kChKindLine ? toggleInLine(object, edge) : toggleInArea(object, edge);
}

int DraskEditorDoc::startObject(std::uint32_t kind, std::int32_t edge) {
  ChTopology* et = &m_editChart->topology;
  const auto record = chart::model::Elements(et).edges()[edge];
  // Bit 0x10 means the edge is run backwards. With start node 7 and an edge from 3 to 7 the bit is
  // set, so the object leads away from node 7.
  const ChElementRef ref = chMakeRef(edge, m_startNode != 0 && record.endNode() == m_startNode ? 0x10 : 0);
  std::int32_t line = 0;
  if (ShowChartError(ch_CreateLine(et, &line, 1, &ref)) != CH_OK) return 0;
  ChElementRef object = chMakeRef(line, kChKindLine);
  if (kind == kChKindArea) {
    // A ring reference without kind bits denotes a line. If the area cannot be created, the line
    // made for it is deleted again, so that no half-built object is left behind.
    const ChElementRef ring = chMakeRef(line, 0);
    std::int32_t area = 0;
    if (ShowChartError(ch_CreateArea(et, &area, 1, &ring)) != CH_OK) {
      ch_DeleteLine(et, line);
      return 0;
    }
    object = chMakeRef(area, kChKindArea);
  }
  ChFeatureTable* table = m_editChart->featureTable;
  // The new geometry is linked to the edited feature, through which editObject finds it at the
  // next toggle.
  if (table && !ch_IsRowFree(table, 0)) ReplaceFeatureGeometry(ch_FeatureAt(table, 0), object, m_editChart);
  return 1;
}

// Detaches the object from edit feature row 0 when it is that row's geometry.
static void detachFromRow0(_chart_* edit, std::uint32_t kind, std::int32_t index) {
  ChFeatureTable* table = edit->featureTable;
  if (!table || ch_IsRowFree(table, 0)) return;
  ChFeature* row0 = ch_FeatureAt(table, 0);
  if (!FeatureRow(row0).hasGeometry() || FeatureRow(row0).geometryIndex() != index ||
      FeatureRow(row0).geometryElementKind() != kind)
    return;
  const ChElementRef ref = FeatureRow(row0).geometry();
  ch_UnlinkFeatureGeometry(row0, &ref, edit);
}

int DraskEditorDoc::toggleInLine(std::int32_t line, std::int32_t edge) {
  ChTopology* et = &m_editChart->topology;
  Refs refs = lineRefs(et, line);
  const auto found = std::find_if(refs.begin(), refs.end(), [&](ChElementRef r) { return chRefIndex(r) == edge; });
  if (found == refs.end()) {
    refs.push_back(chMakeRef(edge, 0));
    // The new edge goes in without a direction, and chaining gives it its place. The chain lengths
    // are ignored here: the line may have gaps while it is being edited, and acceptContour later
    // splits it at them.
    chainAll(et, refs);
    return ShowChartError(ch_EditLine(et, line, static_cast<std::int32_t>(refs.size()), refs.data())) == CH_OK ? 1 : 0;
  }
  refs.erase(found);
  if (refs.empty()) {
    // The feature has to let go of the line before it is deleted, or row 0 would still refer to
    // it.
    detachFromRow0(m_editChart, kChKindLine, line);
    ch_DeleteElement(et, kChKindLine, line, kDeleteWithParts);
    // With no geometry left, objectGeometryKind falls back on this value, so the next edge starts
    // a contour again.
    m_featureSpatialKind = kChKindLine;
    return -1;
  }
  chainAll(et, refs);
  if (ShowChartError(ch_EditLine(et, line, static_cast<std::int32_t>(refs.size()), refs.data())) != CH_OK) return 0;
  // The mirror can go only now that the line no longer refers to it. If the edit above fails, both
  // stay.
  ch_DeleteElement(et, kChKindEdge, edge, kChCascadeNodes);
  return -1;
}

int DraskEditorDoc::toggleInArea(std::int32_t area, std::int32_t edge) {
  ChTopology* et = &m_editChart->topology;
  Refs rings = areaRings(et, area);
  // The ring holding the edge, searched from the last.
  for (std::size_t i = rings.size(); i-- > 0;) {
    const bool edgeRing = (rings[i] & kChKindEdge) != 0;
    const std::int32_t ring = chRefIndex(rings[i]);
    // An edge that forms a ring by itself is treated as a list of one, so the same search serves
    // both ring forms.
    Refs parts = edgeRing ? Refs{rings[i]} : lineRefs(et, ring);
    const auto found = std::find_if(parts.begin(), parts.end(), [&](ChElementRef r) { return chRefIndex(r) == edge; });
    if (found == parts.end()) continue;
    parts.erase(found);
    // Parts can remain only when the ring is a line, since an edge ring is empty after the erase.
    // The ring index is therefore a line index here. The ring is stored open, so that another edge
    // can close it.
    if (!parts.empty()) {
      if (ShowChartError(ch_EditLine(et, ring, static_cast<std::int32_t>(parts.size()), parts.data())) != CH_OK)
        return 0;
      ch_DeleteElement(et, kChKindEdge, edge, kChCascadeNodes);
      return -1;
    }
    // Without its only ring the area cannot exist, so the whole object goes and the kind is
    // remembered for the next edge.
    if (rings.size() == 1) {
      detachFromRow0(m_editChart, kChKindArea, area);
      ch_DeleteElement(et, kChKindArea, area, kDeleteAreaDeep);
      m_featureSpatialKind = kChKindArea;
      return -1;
    }
    rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(i));
    // The area gives up the ring first. Deleting the ring before that would remove an element
    // still in use.
    if (ShowChartError(ch_EditArea(et, area, static_cast<std::int32_t>(rings.size()), rings.data())) != CH_OK) return 0;
    ch_DeleteElement(et, edgeRing ? kChKindEdge : kChKindLine, ring, kDeleteWithParts);
    return -1;
  }

  Refs edges = areaEdges(et, area);
  edges.push_back(chMakeRef(edge, 0));
  const auto total = static_cast<std::int32_t>(edges.size());
  std::vector<std::int32_t> assembled(edges.size() + 2, 0);
  // The edge is in no ring, so it is to be added. Assembly is tried on all present edges plus the
  // new one, as it can join open rings or change how edges are shared among them.
  const std::int32_t made = ch_AssembleRings(et, assembled.data(), total, edges.data());
  // The trial is adopted only if it gives one area that uses every edge: an area of 4 edges with
  // one added must come back as one area with 5. The first test also guards assembled[0], which is
  // 0 when nothing was made.
  if (made == 1 && ch_CountEdgeRefs(et, kChKindArea, assembled[0]) == total) {
    const Refs newRings = areaRings(et, assembled[0]);
    // The existing area takes over the new rings, so its index stays valid for the feature and the
    // mirror table. The old line rings are deleted only after that succeeds.
    if (ShowChartError(ch_EditArea(et, area, static_cast<std::int32_t>(newRings.size()), newRings.data())) == CH_OK) {
      for (const ChElementRef old : rings)
        if (!(old & kChKindEdge)) ch_DeleteElement(et, kChKindLine, chRefIndex(old), kDeleteWithParts);
    }
  } else {
    const ChElementRef lastRing = rings.back();
    if (!(lastRing & kChKindEdge)) {
      // When the edges do not yet make one complete area, the new edge is put at the end of the
      // last line ring, leaving it open until more edges follow.
      Refs parts = lineRefs(et, chRefIndex(lastRing));
      parts.push_back(chMakeRef(edge, 0));
      ShowChartError(ch_EditLine(et, chRefIndex(lastRing), static_cast<std::int32_t>(parts.size()), parts.data()));
    }
  }
  // The assembled areas served as a trial; the object in edit is still the area that was passed
  // in, so they are removed whether or not their rings were adopted.
  for (std::int32_t i = 0; i < made; ++i) ch_DeleteElement(et, kChKindArea, assembled[static_cast<std::size_t>(i)], 7);
  return 1;
}

// ---- Picking an object --------------------------------------------------------------------------

void DraskEditorDoc::pickObject(const _xy_& point) {
  _chart_* active = GetActiveChart();
  const ChTopology* at = &active->topology;
  std::vector<std::uint32_t> features, elements, offered;
  FindObjectsAtPoint(active, point, features);
  FindElementsAtPoint(active, point, elements);
  for (const std::uint32_t entry : features) {
    ChFeature* record = ch_FeatureAt(active->featureTable, chRefIndex(entry));
    // Features without geometry, or placed on a node, have no edges to add or remove and are not
    // offered.
    if (!record || !ch_FeatureHasGeometry(record)) continue;
    if (FeatureRow(record).geometryElementKind() == kChKindNode) continue;
    offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  }
  if (Settings().fullTopology) {
    for (const std::uint32_t entry : elements) {
      const std::uint32_t kind = entry & 0x0F;
      const std::int32_t index = chRefIndex(entry);
      // Bare elements are offered only where nothing else owns them. A line or area used by a
      // feature is edited through that feature, and a line that bounds an area through the area.
      if ((kind != kChKindLine && kind != kChKindArea) || featureUsers(at, kind, index) > 0) continue;
      if (kind == kChKindLine && !chart::model::Elements(at).lines().elementUsers(index).empty()) continue;
      // The mask clears bits 4 to 7, direction included, and keeps kind and index. 0x514 becomes
      // 0x504, index 5 of kind 4.
      offered.push_back(entry & 0xFFFFFF0F);
    }
  }
  if (offered.empty()) return;
  const int chosen = offered.size() == 1 ? 0 : ChooseFoundObject(offered, m_chooserStyle == 0 ? "Object to edit" : "");
  // A negative or out-of-range choice counts as cancelled; nothing has been changed up to here.
  if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
  const std::uint32_t word = offered[static_cast<std::size_t>(chosen)];
  const std::uint32_t kind = word & 0xFF;
  const std::int32_t index = chRefIndex(word);
  m_objectInEdit = word;
  if (kind == kChKindArea) {
    // The repair runs in the active chart before the edit chart is filled, so that edges without
    // length are not mirrored. It can mark the document modified even if the edit chart then fails
    // to start.
    DropZeroLengthEdges(index);
  } else if (kind == kChObjectFeature) {
    ChFeature* record = ch_FeatureAt(active->featureTable, index);
    if (FeatureRow(record).geometryElementKind() == kChKindArea) DropZeroLengthEdges(FeatureRow(record).geometryIndex());
  }
  if (!StartEditChart(kind, index)) {
    m_objectInEdit = 0;
    return;
  }
  // From here on the word holds the row plus 1, so that row 0 differs from "no source". Row 4 is
  // stored as 5, and accepting subtracts the 1 again.
  if (kind == kChObjectFeature) m_objectInEdit = static_cast<std::uint32_t>(index + 1) << 8 | kChObjectFeature;
  RefreshAtCursor();
}

// ---- Accepting the object ----------------------------------------------------------------------

void DraskEditorDoc::acceptObject() {
  m_selection.ClearAll();
  _chart_* active = GetActiveChart();
  if (!m_editChart || !active) return;
  // The bracket lives until the method returns, by whichever path, and so spans the changes to the
  // active chart made below.
  ChangeLogBracket log(&active->topology);
  const bool feature = (m_objectInEdit & 0xFF) == kChObjectFeature;
  std::uint32_t kind = objectGeometryKind();
  std::int32_t object = feature ? 0 : static_cast<std::int32_t>(m_objectInEdit >> 8);
  if (feature) {
    ChFeatureTable* table = m_editChart->featureTable;
    ChFeature* row0 = table && !ch_IsRowFree(table, 0) ? ch_FeatureAt(table, 0) : nullptr;
    // Nothing was assembled for the feature. The mode stays on, so that edges can still be added.
    if (!row0 || !FeatureRow(row0).hasGeometry()) {
      platform::ui::messageBox(kNoEdges, {}, platform::ui::kOk | platform::ui::kIconError);
      return;
    }
    ChFeature* source = ch_FeatureAt(active->featureTable, static_cast<std::int32_t>(m_objectInEdit >> 8) - 1);
    // The source feature's present geometry says which element to overwrite. Without one, object
    // stays 0 and new elements of the chosen kind are made.
    if (source && FeatureRow(source).hasGeometry()) {
      kind = FeatureRow(source).geometryElementKind();
      object = FeatureRow(source).geometryIndex();
    } else {
      kind = static_cast<std::uint32_t>(m_featureSpatialKind);
    }
  }
  const std::int32_t editElement = editObject(objectGeometryKind());
  std::vector<std::int32_t> made;
  int status = CH_OK;
  if (editElement && kind == kChKindLine) {
    status = acceptContour(editElement, object, made);
  } else if (editElement && kind == kChKindArea) {
    bool keepMode = false;
    status = acceptArea(editElement, object, made, keepMode);
    // The object could not be accepted or the user declined. Returning before finishAccepted keeps
    // the edit chart and the mode, so the work can go on.
    if (keepMode) return;
  }
  if (ShowChartError(status) != CH_OK) return;
  // While cutting, the accepted areas serve as the cutting shape and are passed on instead of
  // becoming the geometry of a feature.
  if (kind == kChKindArea && IsCutting()) {
    cutByAcceptedAreas(made);
    return;
  }
  finishAccepted(kind, object, made);
}

int DraskEditorDoc::acceptContour(std::int32_t editLine, std::int32_t line, std::vector<std::int32_t>& made) {
  ChTopology* at = &GetActiveChart()->topology;
  const ChTopology* et = &m_editChart->topology;
  Refs refs;
  for (const ChElementRef ref : lineRefs(et, editLine)) {
    std::uint32_t source = 0;
    // The edit chart holds mirrors, whose indices mean nothing in the active chart. Each is
    // replaced by its source edge with the bits kept, and one without a source is left out.
    ch_GetSourceIndex(et, kChKindEdge, chRefIndex(ref), &source);
    if (source) refs.push_back(chMakeRef(static_cast<std::int32_t>(source), chRefBits(ref)));
  }
  if (refs.empty()) return CH_OK;
  const std::vector<std::size_t> chains = chainAll(at, refs);
  const bool feature = (m_objectInEdit & 0xFF) == kChObjectFeature;
  std::size_t start = 0;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const auto count = static_cast<std::int32_t>(chains[c]);
    const ChElementRef* chain = refs.data() + start;
    start += chains[c];
    const bool reuse = c == 0 && line != 0 && IsLiveElement(at, kChKindLine, line) &&
                       !(feature && featureUsers(at, kChKindLine, line) > 1);
    if (reuse) {
      if (const int status = ch_EditLine(at, line, count, chain); status != CH_OK) return status;
      made.push_back(line);
      continue;
    }
    std::int32_t created = 0;
    if (const int status = ch_CreateLine(at, &created, count, chain); status != CH_OK) return status;
    made.push_back(created);
  }
  return CH_OK;
}

int DraskEditorDoc::acceptArea(std::int32_t editArea, std::int32_t area, std::vector<std::int32_t>& made,
                               bool& keepMode) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  const ChTopology* et = &m_editChart->topology;
  Refs refs;
  for (const ChElementRef ref : areaEdges(et, editArea)) {
    std::uint32_t source = 0;
    ch_GetSourceIndex(et, kChKindEdge, chRefIndex(ref), &source);
    if (source) refs.push_back(chMakeRef(static_cast<std::int32_t>(source), chRefBits(ref)));
  }
  const Refs previous = area && IsLiveElement(at, kChKindArea, area) ? areaEdges(at, area) : Refs{};
  // If the edges are the same as before, the area is reported as it stands and no rings are
  // assembled, which leaves its geometry untouched.
  if (area && ch_CompareIntLists(static_cast<std::int32_t>(refs.size()), refs.data(),
                                 static_cast<std::int32_t>(previous.size()), previous.data()) == 1) {
    made.push_back(area);
    return CH_OK;
  }
  // A separate copy for the gap search below, which reorders its list, so that the search starts
  // from the edges as they were collected.
  Refs chained = refs;
  std::vector<std::int32_t> areas(refs.size() + 2, 0);
  const std::int32_t count =
      refs.empty() ? 0 : ch_AssembleRings(at, areas.data(), static_cast<std::int32_t>(refs.size()), refs.data());
  if (count <= 0) {
    // The problem is explained by a message box of its own. Returning CH_OK with keepMode set
    // prevents an engine message on top of it.
    keepMode = true;
    const std::int32_t length =
        chained.empty() ? 0 : ch_ChainEdgeRefs(at, static_cast<std::int32_t>(chained.size()), chained.data());
    if (length < 2) {
      platform::ui::messageBox(kNoArea, {}, platform::ui::kOk | platform::ui::kIconError);
      return CH_OK;
    }
    const ChElementRef last = chained[static_cast<std::size_t>(length - 1)];
    const auto edge = chart::model::Elements(at).edges()[chRefIndex(last)];
    // The open end is where the last edge of the chain arrives. An edge from 3 to 9 arrives at 9,
    // or at 3 when bit 0x10 says it is run backwards.
    const std::int32_t gap = (last & 0x10) ? edge.beginNode() : edge.endNode();
    ShowElement(kChKindNode, gap, 0, active);
    m_selection.Add({kCtxSelectNode, gap, 0, active});
    platform::ui::messageBox(kGap, {}, platform::ui::kOk | platform::ui::kIconError);
    return CH_OK;
  }
  areas.resize(static_cast<std::size_t>(count));
  std::vector<std::int32_t> used;
  for (const std::int32_t a : areas)
    for (const ChElementRef ref : areaEdges(at, a)) used.push_back(chRefIndex(ref));
  std::vector<std::int32_t> stray;
  // Edges that were picked but ended up in no assembled area are left over. They are shown to the
  // user, who decides whether to go on without them.
  for (const ChElementRef ref : refs)
    if (std::find(used.begin(), used.end(), chRefIndex(ref)) == used.end()) stray.push_back(chRefIndex(ref));
  if (!stray.empty()) {
    // The box starts inside out, so the first edge replaces all four bounds.
    CtxChartRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const std::int32_t e : stray) {
      const ChExtent& b = chart::model::Elements(at).edges()[e].box();
      box = {std::min(box.x0, b.xmin), std::min(box.y0, b.ymin), std::max(box.x1, b.xmax), std::max(box.y1, b.ymax)};
    }
    // A margin of one twentieth on each side keeps the edges off the border of the view: a width
    // of 2000 gives 100 left and right.
    const std::int32_t dx = (box.x1 - box.x0) / 20, dy = (box.y1 - box.y0) / 20;
    ZoomToChartRect({box.x0 - dx, box.y0 - dy, box.x1 + dx, box.y1 + dy}, active);
    for (const std::int32_t e : stray) m_selection.Add({kCtxSelectEdge, e, 0, active});
    if (platform::ui::messageBox(kStrayEdges, {}, platform::ui::kYesNo | platform::ui::kIconWarning) !=
        platform::ui::kIdYes) {
      // The areas and their ring lines were created just for this attempt. Edges are not in the
      // cascade, because they belong to the chart and were there before.
      for (const std::int32_t a : areas) ch_DeleteElement(at, kChKindArea, a, kChCascadeLines);
      keepMode = true;
      return CH_OK;
    }
    m_selection.ClearAll();
  }
  const Refs first = areaEdges(at, areas.front());
  // Once leftover edges are ignored, the first area can turn out equal to the old one even though
  // the full list differed. The old area then stays as it is and the assembled ones are deleted.
  const bool sameAsBefore = area && ch_CompareIntLists(static_cast<std::int32_t>(first.size()), first.data(),
                                                       static_cast<std::int32_t>(previous.size()),
                                                       previous.data()) == 1;
  const bool feature = (m_objectInEdit & 0xFF) == kChObjectFeature;
  // As with contours, an area shared with other features is not overwritten. The new areas are
  // then returned, and finishAccepted links them to this feature alone.
  const bool reuse =
      area && IsLiveElement(at, kChKindArea, area) && !(feature && featureUsers(at, kChKindArea, area) > 1);
  if (sameAsBefore) {
    for (const std::int32_t a : areas) ch_DeleteArea(at, a);
    made.push_back(area);
    return CH_OK;
  }
  if (!reuse) {
    made = areas;
    return CH_OK;
  }
  // The old rings have to be read before the edit, which replaces them in the area.
  const Refs oldRings = areaRings(at, area);
  const Refs newRings = areaRings(at, areas.front());
  if (const int status = ch_EditArea(at, area, static_cast<std::int32_t>(newRings.size()), newRings.data());
      status != CH_OK)
    return status;
  // The kept area has taken over the ring lines, so just the area record is deleted, without its
  // parts.
  ch_DeleteArea(at, areas.front());
  // The old ring lines can go now that the area no longer uses them. Edge rings are skipped, since
  // they are edges of the chart itself.
  for (const ChElementRef ring : oldRings)
    if (!(ring & kChKindEdge)) ch_DeleteLine(at, chRefIndex(ring));
  made.push_back(area);
  made.insert(made.end(), areas.begin() + 1, areas.end());
  return CH_OK;
}

void DraskEditorDoc::finishAccepted(std::uint32_t kind, std::int32_t object, const std::vector<std::int32_t>& made) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  if ((m_objectInEdit & 0xFF) == kChObjectFeature && !made.empty()) {
    const std::int32_t row = static_cast<std::int32_t>(m_objectInEdit >> 8) - 1;
    ChFeature* record = ch_FeatureAt(active->featureTable, row);
    // Geometry edited in place keeps its index and kind, so the feature's link is still right and
    // is left alone.
    if (record && (made.front() != object || FeatureRow(record).geometryElementKind() != kind)) {
      ReplaceFeatureGeometry(record, chMakeRef(made.front(), kind), active);
      ch_LogChange(at, kChObjectFeature, row);
    }
    // One feature takes one element, so each further one gets a clone of the feature. With 12, 40
    // and 41 made for an object that was 12, the feature keeps 12 and two clones take 40 and 41.
    for (std::size_t i = 1; i < made.size(); ++i) {
      const std::int32_t clone = ch_CloneFeature(active, row);
      if (clone < 0) continue;
      ReplaceFeatureGeometry(ch_FeatureAt(active->featureTable, clone), chMakeRef(made[i], kind), active);
      ch_LogChange(at, kChObjectFeature, clone);
    }
  }
  // With nothing made the chart is unchanged, so there is no modified flag and no undo step, but
  // the mode still ends below.
  if (!made.empty()) {
    SetModifiedFlag(true);
    RefreshTree();
    UpdateChartPresentation(active);
    RedrawViews(1);
    editor::UndoScope::StartModeStep(*this, "Accept object");
  }
  m_objectInEdit = 0;
  m_startNode = 0;
  m_edgeInProgress = 0;
  // The edit chart is emptied here when CancelDrag reports false.
  if (!CancelDrag()) emptyEditChart();
  RedrawViews(0);
}

// ---- Repairs -------------------------------------------------------------------------------------

int DraskEditorDoc::MergeCoincidentNodes(std::int32_t node) {
  _chart_* active = GetActiveChart();
  ChTopology* at = active ? &active->topology : nullptr;
  const chart::model::Elements elements(at);
  // The user lists are needed to find the edges at a node; without them nothing can be moved over.
  if (!IsLiveElement(at, kChKindNode, node) || !elements.nodes().hasUserLists()) return 0;
  const _xy_ keep = elements.nodes()[node].position();
  std::vector<std::int32_t> merged;
  for (const std::int32_t other : elements.nodes().liveIndices()) {
    // Positions have to be exactly equal, with no tolerance. Nodes that no element uses are left
    // alone.
    if (other != node && elements.nodes()[other].position() == keep && !elements.nodes().elementUsers(other).empty())
      merged.push_back(other);
  }
  if (merged.empty()) return 0;
  int moved = 0;
  for (const std::int32_t other : merged) {
    const auto users = elements.nodes().elementUsers(other);
    // The users are copied because re-attaching an edge changes these lists during the loop.
    // Sorting and removing duplicates makes an edge that both begins and ends at the node be
    // handled once.
    std::vector<std::int32_t> edges(users.begin(), users.end());
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (const std::int32_t edge : edges) {
      const auto e = elements.edges()[edge];
      // -1 leaves that end as it is. Merging node 9 into node 4, an edge from 9 to 12 gets begin 4
      // and end -1; an edge with both ends at 9 gets 4 twice.
      const std::int32_t begin = e.beginNode() == other ? node : -1;
      const std::int32_t end = e.endNode() == other ? node : -1;
      if (ch_SetEdgeGeometry(at, edge, begin, end, -1, nullptr, nullptr) == CH_OK) ++moved;
    }
  }
  if (moved > 0) {
    for (const std::int32_t other : merged) ch_DeleteNode(at, other);
    SetModifiedFlag(true);
    UpdateChartPresentation(active);
  }
  return static_cast<int>(merged.size());
}

void DraskEditorDoc::DropZeroLengthEdges(std::int32_t area) {
  _chart_* active = GetActiveChart();
  ChTopology* at = active ? &active->topology : nullptr;
  if (!IsLiveElement(at, kChKindArea, area)) return;
  const chart::model::Elements elements(at);
  std::vector<std::int32_t> droppedEdges, droppedLines;
  // This list stays fixed during the loop, so r keeps naming the same ring even after the area
  // itself has lost one.
  Refs rings = areaRings(at, area);
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (rings[r] & kChKindEdge) continue;
    const std::int32_t line = chRefIndex(rings[r]);
    Refs refs = lineRefs(at, line);
    bool changed = false;
    // The index advances only past edges that are kept; after an erase the next reference has
    // moved into the same place.
    for (std::size_t i = 0; i < refs.size();) {
      const std::int32_t edge = chRefIndex(refs[i]);
      const auto e = elements.edges()[edge];
      // Length is judged by the box: an edge extending in x or y is kept.
      if (e.box().xmin != e.box().xmax || e.box().ymin != e.box().ymax) {
        ++i;
        continue;
      }
      // If the dropped edge joined two different nodes, the ring would open there, so the next
      // edge is tied to the node where the dropped one started. For edges 1-2, 2-3 and 3-4 with
      // 2-3 of no length, the last one becomes 2-4.
      if (e.beginNode() != e.endNode() && refs.size() > 1) {
        const std::int32_t from = (refs[i] & 0x10) ? e.endNode() : e.beginNode();
        // The remainder takes the last edge on to the first, because a ring has no end.
        const ChElementRef next = refs[(i + 1) % refs.size()];
        const bool reversed = next & 0x10;
        // The end to move is the one where the ring enters the next edge: its begin node, or its
        // end node when it is run backwards.
        ch_SetEdgeGeometry(at, chRefIndex(next), reversed ? -1 : from, reversed ? from : -1, -1, nullptr, nullptr);
      }
      refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
      droppedEdges.push_back(edge);
      changed = true;
    }
    if (!changed) continue;
    if (!refs.empty()) {
      ch_EditLine(at, line, static_cast<std::int32_t>(refs.size()), refs.data());
    } else if (r != 0) {
      // The rings are read again, since an earlier pass may already have removed one. Writing back
      // the list from the start would bring it back.
      Refs kept = areaRings(at, area);
      kept.erase(std::remove(kept.begin(), kept.end(), rings[r]), kept.end());
      if (!kept.empty() && ch_EditArea(at, area, static_cast<std::int32_t>(kept.size()), kept.data()) == CH_OK)
        droppedLines.push_back(line);
    }
  }
  // Deletion waits until the rings have been rewritten. The lines go before the edges, because an
  // emptied line still refers to the edges dropped from it.
  for (const std::int32_t line : droppedLines) ch_DeleteLineDeep(at, line);
  for (const std::int32_t edge : droppedEdges) ch_DeleteEdgeAndNodes(at, edge);
  if (!droppedEdges.empty()) {
    SetModifiedFlag(true);
    UpdateChartPresentation(active);
  }
}

void DraskEditorDoc::KeepInView(std::int32_t farNode, std::int32_t startNode) {
  if (!m_editChart) return;
  ChTopology* et = &m_editChart->topology;
  const platform::ui::Rect client = GetViewRect();
  // ch_FitBorder overwrites the chart's extent. It is borrowed to measure the contents and put
  // back once both corners have been converted to view coordinates.
  const ChExtent saved{et->xmin, et->ymin, et->xmax, et->ymax};
  ch_FitBorder(et);
  const _xy_ low = ChartPointToView({et->xmin, et->ymin}, m_editChart);
  const _xy_ high = ChartPointToView({et->xmax, et->ymax}, m_editChart);
  et->xmin = saved.xmin;
  et->ymin = saved.ymin;
  et->xmax = saved.xmax;
  et->ymax = saved.ymax;
  // The margin of -1 widens the rectangle by one, so that points exactly on its border count as
  // inside.
  const auto inside = [&](const _xy_& p) { return wellInside(p, client, -1, -1); };
  if (inside(low) && inside(high)) return;
  const bool startLive = IsLiveElement(et, kChKindNode, startNode);
  const bool farLive = IsLiveElement(et, kChKindNode, farNode);
  const auto viewOf = [&](std::int32_t node) {
    const auto n = chart::model::Elements(et).nodes()[node];
    return ChartPointToView(n.position(), m_editChart);
  };
  const int w = client.width(), h = client.height();
  // The view is left alone while the start node is comfortably visible, at least a sixth of the
  // shorter side from the border. For 1200 by 600 that is 100 on each side.
  if (startLive && wellInside(viewOf(startNode), client, std::min(w, h) / 6, std::min(w, h) / 6)) return;
  // The far node has to lie nearer the middle, a quarter of each side from the border: 300 and 150
  // for the same view.
  if (farLive && wellInside(viewOf(farNode), client, w / 4, h / 4)) return;
  std::int32_t centre = 0;
  // A node already in view is preferred, which keeps the jump small. The start node goes before
  // the far one in both rounds.
  if (startLive && inside(viewOf(startNode))) centre = startNode;
  else if (farLive && inside(viewOf(farNode))) centre = farNode;
  else if (startLive) centre = startNode;
  else if (farLive) centre = farNode;
  if (!centre) return;
  const _xy_ p = viewOf(centre);
  if (CentreOnViewPoint(p.x, p.y)) RedrawViews(1);
}

// ---- Running along edges -------------------------------------------------------------------------

void DraskEditorDoc::RunAlongEdges() {
  _chart_* active = GetActiveChart();
  if (!active || !m_editChart || !IsObjectInEdit()) return;
  const ChTopology* at = &active->topology;
  // Each pass adds one edge through the ordinary click handling and goes on from the new
  // m_startNode. The bound by the number of edges ends the run even if the path never stops by
  // itself.
  for (int guard = 0; m_startNode && guard < chart::model::Elements(at).edges().count(); ++guard) {
    std::uint32_t source = 0;
    // The start node belongs to the edit chart, but the edges to follow are found at its source in
    // the active chart. Without a live source the run ends.
    ch_GetSourceIndex(&m_editChart->topology, kChKindNode, m_startNode, &source);
    const auto nodes = chart::model::Elements(at).nodes();
    if (!IsLiveElement(at, kChKindNode, static_cast<std::int32_t>(source)) || !nodes.hasUserLists()) return;
    const auto users = nodes.elementUsers(static_cast<std::int32_t>(source));
    std::int32_t candidate = 0;
    for (std::size_t i = users.size(); i-- > 0;) {
      const auto edge = static_cast<std::int32_t>(users[i]);

      const auto e = chart::model::Elements(at).edges()[edge];
      if (e.vertexCount() == 2 && e.beginNode() == e.endNode()) continue;
      // An edge with a mirror is already in the edit chart. Skipping it keeps the run from turning
      // back along the edge it came by.
      if (FindMirror(kChKindEdge, edge)) continue;
      // The run goes on only where the way is clear: two different edges left to choose from stop
      // it, while the same edge listed twice does not.
      if (candidate && candidate != edge) return;  // a fork
      candidate = edge;
    }
    if (!candidate) return;
    m_selection.ClearAll();
    // The click handler is given the selection a user would have made: the start node in the edit
    // chart and the edge to add in the active one.
    m_selection.Add({kCtxSelectNode, m_startNode, 0, m_editChart});
    m_selection.Add({kCtxSelectEdge, candidate, 0, active});
    const std::int32_t before = m_startNode;
    const auto n = chart::model::Elements(at).nodes()[source];
    OnClickEdgeInput(n.position(), kLeftButtonUp);
    // An unchanged start node means that the click took the run no further, and another pass would
    // repeat it.
    if (m_startNode == before) return;
  }
}
