// Copies in the edit chart: starting an edit of one element or object,
// copying features between charts, tying copies to their sources, hiding the
// sources while their copies are dragged, and ending the drag.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "editor/editor_settings.h"
#include "editor/presentation_refresh.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/user_loader.h"
#include "output/engine/pc_output.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection_ops.h"

using chart::model::FeatureRow;

namespace {

// The class of row 0 of the edit chart while a node is in edit (row 0 holds
// the edit's state, not a copy).
constexpr std::uint16_t kClassPlaceholder = paper_chart::kClassVisualTableRuleOrDescriptor;
constexpr std::int16_t kAttrInform = paper_chart::kAttrInformation;    // row 0: the index of the element in edit
constexpr std::int16_t kAttrSourceRow = paper_chart::kAttrSourceTags;  // a copy's source row, decimal
// Hiding adds this to a feature's mark and showing takes it off, so the earlier value survives: 3
// becomes 13 and then 3 again. Values of 10 and above mean hidden.
constexpr std::int8_t kHiddenStep = 10;
constexpr const char* kHighlightColour = "\n";

DictHandle* dictionaryOf(ChFeatureTable* table, const ChFeature* record) {
  return editor::FeatureDictionary(table, record);
}

// Returns 0 on success, as ch_EditSetAttr does, and 1 when the row has no feature.
int setText(_chart_* chart, std::int32_t row, std::int16_t code, const std::string& text) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  if (!record) return 1;
  return ch_EditSetAttr(record, code, text.c_str(), dictionaryOf(chart->featureTable, record), chart->featureTable,
                        kChSetReplace);
}

// Whether the feature's geometry is linear (an edge or a line).
bool isLineFeature(ChFeatureTable* table, std::int32_t row) {
  const ChFeature* record = ch_FeatureAt(table, row);
  // Free rows are ruled out before the geometry is read.
  if (!record || ch_IsRowFree(table, row) || !FeatureRow(record).hasGeometry()) return false;
  const std::uint32_t kind = FeatureRow(record).geometry() & 0x0F;
  return kind == kChKindEdge || kind == kChKindLine;
}

// The rows of a block from ch_GetElementFeatures, freed here.
std::vector<std::int32_t> takeRows(std::uint32_t* block) {
  std::vector<std::int32_t> rows;
  if (!block) return rows;
  for (std::uint32_t i = 0; i < block[0]; ++i) rows.push_back(static_cast<std::int32_t>(block[i + 1]));
  Tool_HeapFree(Tool_ProcessHeap(), block);
  return rows;
}

// Keeps the rows in the order in which they were found, unlike sorting. The order decides which
// copy belongs to which source row later on.
void addOnce(std::vector<std::int32_t>& rows, std::int32_t row) {
  if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
}

// The features of an element (through its containers), each once; only
// the line features when asked.
void collectFeatures(_chart_* chart, std::uint32_t kind, std::int32_t index, bool linesOnly,
                     std::vector<std::int32_t>& rows) {
  for (const std::int32_t row : takeRows(ch_GetElementFeatures(chart, kind, index))) {
    if (!linesOnly || isLineFeature(chart->featureTable, row)) addOnce(rows, row);
  }
}

// Holds a topology's extent while features are copied in, so that the frame taken from the source
// chart can be put back afterwards.
struct Extent {
  std::int32_t xmin, ymin, xmax, ymax;
};
Extent extentOf(const ChTopology& t) { return {t.xmin, t.ymin, t.xmax, t.ymax}; }
void setExtent(ChTopology& t, const Extent& e) {
  t.xmin = e.xmin;
  t.ymin = e.ymin;
  t.xmax = e.xmax;
  t.ymax = e.ymax;
}

// Element counts of a topology, to tell the elements made after them.
struct ElementMarks {
  std::int32_t counts[4];
};
// marksOf and clearNewSources both go through the kinds in this order, so counts[k] always belongs
// to kElementKinds[k].
constexpr std::uint32_t kElementKinds[4] = {kChKindNode, kChKindEdge, kChKindLine, kChKindArea};

ElementMarks marksOf(const ChTopology& topology) {
  ElementMarks marks{};
  for (int k = 0; k < 4; ++k) marks.counts[k] = chart::model::Elements(&topology).count(kElementKinds[k]);
  return marks;
}

// Elements made since the marks mirror nothing until they are linked.
void clearNewSources(ChTopology* topology, const ElementMarks& marks) {
  for (int k = 0; k < 4; ++k) {
    const std::int32_t count = chart::model::Elements(topology).count(kElementKinds[k]);
    // With 5 nodes at the time of the marks and 8 now, nodes 5, 6 and 7 are cleared.
    // LinkCopiedElements must run after this, or its links would be wiped out.
    for (std::int32_t i = marks.counts[k]; i < count; ++i) ch_SetSourceIndex(topology, kElementKinds[k], i, 0);
  }
}


}  // namespace

namespace editor {

int CopyFeatures(const std::int32_t* rows, std::int32_t* newRows, _chart_* destination, _chart_* source,
                 std::int32_t count) {
  if (!destination || !destination->featureTable) return 1;
  // The copy rule needs the destination's paper chart dictionary. Without it nothing is copied and
  // the result is 1, which callers treat as failure.
  const int pc = DraskEditorDoc::FindPCDictionary(destination);
  ChCopyRule rule;
  rule.keptDictionary = pc >= 0 ? ch_ChartDictionary(destination->featureTable, pc) : nullptr;
  rule.placeholderClass = kClassPlaceholder;
  rule.ringMarksChecked = true;
  if (!rule.keptDictionary) return 1;
  return ch_CopyFeaturesAs(destination, source, count, rows, newRows, rule);
}

DictHandle* FeatureDictionary(ChFeatureTable* table, const ChFeature* record) {
  return ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
}

bool ClassHasAttribute(std::uint16_t classCode, const DictHandle* dictionary, std::int16_t attributeCode) {
  const std::vector<std::int16_t> codes = ch_ClassAttributeCodes(classCode, dictionary);
  return std::find(codes.rbegin(), codes.rend(), attributeCode) != codes.rend();
}

// Returns 1 when the mark was changed, 0 when there was nothing to do or the change failed.
int SetFeatureHiddenMark(std::int32_t row, bool hide, _chart_* chart) {
  if (!chart || ch_IsRowFree(chart->featureTable, row)) return 0;
  ChFeatureTable* table = chart->featureTable;
  ChFeature* record = ch_FeatureAt(table, row);
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), paper_chart::kAttrHiddenMark, &type);
  const int value = data ? static_cast<std::int8_t>(*data) : 0;
  // Hiding a hidden feature or showing a visible one stops here, so repeated calls don't add the
  // step twice.
  if (hide ? value >= kHiddenStep : value < kHiddenStep) return 0;
  // The mark is no edit: the modified flag and the undo comparison must not see it.
  const std::uint32_t counter = table->changeCounter;
  DictHandle* dictionary = dictionaryOf(table, record);
  int status = 0;
  // A value of exactly 10 would go back to 0, which reads the same as having no mark, so the
  // attribute is removed instead of being stored as 0.
  if (!hide && value == kHiddenStep) {
    status = ch_EditDeleteAttr(record, paper_chart::kAttrHiddenMark, dictionary, table);
  } else {
    // The mark is stored as one signed byte: hiding turns 2 into 12, showing turns 12 into 2.
    const auto stored = static_cast<std::int8_t>(hide ? value + kHiddenStep : value - kHiddenStep);
    status = ch_EditSetAttr(record, paper_chart::kAttrHiddenMark, &stored, dictionary, table, kChSetReplace);
  }
  // The counter is put back whether or not the attribute call succeeded.
  table->changeCounter = counter;
  return status == 0 ? 1 : 0;
}

int ReplaceFeatureGeometry(ChFeature* feature, ChElementRef ref, _chart_* chart) {
  // The old geometry is unlinked first, so that the feature ends up with the one new reference
  // alone. Only the second call's status is returned.
  ch_UnlinkFeatureGeometry(feature, nullptr, chart);
  return ch_SetFeatureGeometry(feature, 1, &ref, chart);
}

}  // namespace editor

int DraskEditorDoc::FindPCDictionary(const _chart_* chart) {
  if (!chart || !chart->featureTable) return -1;
  // The search runs from the last dictionary down, so if several match, the one added last is
  // taken. -1 means none.
  for (int i = chart->featureTable->dictionaryCount - 1; i >= 0; --i) {
    if (Dict_GetVersion(ch_ChartDictionary(chart->featureTable, i)) == paper_chart::kDictionaryId) return i;
  }
  return -1;
}

// Copies moved with a moved projection centre are drawn displaced: the edit
// chart gets its geographic border, a wrap longitude and its centre again.
void DraskEditorDoc::fitEditChartFrame() {
  GeodProjection* record = m_editChart->projection;
  if (!record) return;
  Load_GetChartGeoBorder(m_editChart, record->geoBounds.data());
  // The centre is read before the wrap longitude is changed and set again at the end, so the
  // projection comes out with the centre it had.
  GeodGeoPoint centre;
  Geod_GetCentre(&centre, *record);
  const double wrap = m_editChart->topology.xmin < 0 ? record->geoBounds[1] : centre.lon;
  Geod_SetWrapLongitude(0, &wrap, record);
  Geod_SetCentre(centre, record);
}

// Returns 1 when the copies are in place, 0 otherwise. A failure closes the edit chart altogether,
// so no half-filled chart remains.
int DraskEditorDoc::StartEditChart(std::uint32_t kind, std::int32_t index, _chart_* chart) {
  if (!chart) chart = GetActiveChart();
  if (!chart) return 0;
  BeginWaitCursor();
  // The previous edit must be ended first. Its copies hold the rows of the sources to show again,
  // and PrepareEditChart would delete them.
  DropEditChart();
  const bool started = PrepareEditChart(chart) != nullptr && copyIntoEditChart(kind, index, chart);
  if (!started) CloseEditChart();
  EndWaitCursor();
  return started ? 1 : 0;
}

bool DraskEditorDoc::copyIntoEditChart(std::uint32_t kind, std::int32_t index, _chart_* chart) {
  // From here on DropEditChart sees an edit under way and will clean it up.
  m_dragChart = m_editChart;
  fitEditChartFrame();
  switch (kind) {
    case kChKindNode:
    case kChKindEdge: return startElementEdit(kind, index, chart);
    case kChKindLine:
    case kChKindArea: return copyLineOrArea(kind, index, chart);
    // Row 0 is a valid result, so failure is tested as a negative number.
    case kChObjectFeature: return AddObjectToEditChart(index, chart) >= 0;
    // Any other kind starts an edit with an empty edit chart.
    default: return true;
  }
}

// A line or area with the elements it is made of; the engine's refusal of
// any of them is shown, so a failed edit does not end in silence (a source
// element that is gone shows nothing).
bool DraskEditorDoc::copyLineOrArea(std::uint32_t kind, std::int32_t index, _chart_* chart) {
  int refused = CH_OK;
  if (importElement(chart, kind, index, &refused) != 0) return true;
  editor::ShowChartError(refused);
  return false;
}

// A node or edge: the line features through it are copied and dragged
// along; without any, the bare element. Row 0 names the element in edit.
bool DraskEditorDoc::startElementEdit(std::uint32_t kind, std::int32_t index, _chart_* chart) {
  ChFeatureTable* editTable = m_editChart->featureTable;
  DictHandle* paper = ch_ChartDictionary(editTable, FindPCDictionary(m_editChart));
  // This is made before anything is copied, while the chart is still empty, because the edit's
  // state is expected in the first row. For an edge it is a line object, since it is given a line
  // to draw further down.
  ChFeature* rowZero =
      ch_CreateFeature(kind == kChKindNode ? kClassPlaceholder : paper_chart::kClassLineObject, editTable, paper);
  if (!rowZero) return false;
  const std::int32_t row0 = ch_FeatureRow(editTable, rowZero);
  if (kind == kChKindEdge) setText(m_editChart, row0, paper_chart::kAttrColour, kHighlightColour);

  std::vector<std::int32_t> rows;
  const auto nodes = chart::model::Elements(&chart->topology).nodes();
  if (kind == kChKindNode) {
    // The edges at the node come from the user lists. Without them the line features to drag along
    // can't be found, so the edit is refused.
    if (!nodes.contains(index) || !nodes.hasUserLists()) return false;
    // Moving a node changes every edge that ends in it, so the line features of all those edges
    // are collected first.
    for (const std::uint32_t edge : nodes.elementUsers(index)) {
      collectFeatures(chart, kChKindEdge, static_cast<std::int32_t>(edge), true, rows);
    }
  }
  // A node brings every feature on it, an edge its line features.
  collectFeatures(chart, kind, index, kind == kChKindEdge, rows);
  if (rows.empty()) {
    const std::int32_t copy = importElement(chart, kind, index);
    // With no features, the copied element's index goes into row 0. The edit counts as started
    // only if both the copy and this entry succeed.
    return copy != 0 && setText(m_editChart, row0, kAttrInform, std::to_string(copy)) == 0;
  }
  // Entries without a copy stay at -1, which markDragCopy ignores.
  std::vector<std::int32_t> copies(rows.size(), -1);
  const Extent saved = extentOf(m_editChart->topology);
  const ElementMarks marks = marksOf(m_editChart->topology);
  const int copied = editor::CopyFeatures(rows.data(), copies.data(), m_editChart, chart,
                                          static_cast<std::int32_t>(rows.size()));
  // The extent is put back even when the copying failed, because the check comes only after it.
  setExtent(m_editChart->topology, saved);
  clearNewSources(&m_editChart->topology, marks);
  if (copied != 0) return false;
  // The links must exist before FindMirror is asked, since it looks for the copy that belongs to a
  // source element.
  LinkCopiedElements(chart, static_cast<std::int32_t>(rows.size()), rows.data(), copies.data());
  std::int32_t inEdit = FindMirror(kind, index);
  // For an edge the mirror found above is replaced by the copy that has the same points.
  if (kind == kChKindEdge) inEdit = identicalEdgeCopy(chart, index);
  if (inEdit == 0) return false;
  // The edge in edit gets a line of its own, with that edge as its only reference, so that row 0
  // has a geometry. The line has no counterpart in the source chart, hence source index 0.
  if (kind == kChKindEdge) {
    std::int32_t line = 0;
    const ChElementRef ref = chMakeRef(inEdit, kChKindEdge);
    if (ch_CreateLine(&m_editChart->topology, &line, 1, &ref) != CH_OK) return false;
    ch_SetSourceIndex(&m_editChart->topology, kChKindLine, line, 0);
    const ChElementRef geometry = chMakeRef(line, kChKindLine);
    if (ch_SetFeatureGeometry(ch_FeatureAt(editTable, row0), 1, &geometry, m_editChart) != 0) return false;
  }
  setText(m_editChart, row0, kAttrInform, std::to_string(inEdit));
  // This comes last because it hides the source features. All the steps that can refuse the edit
  // are over by then.
  for (std::size_t i = 0; i < rows.size(); ++i) markDragCopy(copies[i], rows[i]);
  return true;
}

// The edit chart's edge, searched from the last, with the source edge's points.
std::int32_t DraskEditorDoc::identicalEdgeCopy(_chart_* chart, std::int32_t edge) const {
  const auto source = chart::model::Elements(&chart->topology).edges()[edge];
  const auto edges = chart::model::Elements(&m_editChart->topology).edges();
  // Searching from the end finds the latest copy first. The points must agree in number, order and
  // value, so a copy running the other way does not match. 0 means none was found.
  for (const std::int32_t i : edges.liveIndicesDescending()) {
    const auto copy = edges[i];
    if (copy.vertexCount() != source.vertexCount()) continue;
    if (std::memcmp(copy.vertices().data(), source.vertices().data(), sizeof(_xy_) * copy.vertices().size()) == 0) {
      return i;
    }
  }
  return 0;
}

void DraskEditorDoc::markDragCopy(std::int32_t copy, std::int32_t sourceRow) {
  if (copy < 0) return;
  setText(m_editChart, copy, paper_chart::kAttrColour, kHighlightColour);
  // RestoreDraggedSources reads this text back to find the source to show again. A source row of
  // 42 is stored as "42".
  setText(m_editChart, copy, kAttrSourceRow, std::to_string(sourceRow));
  HideDraggedSource(sourceRow, true);
}

// Adds one object to an edit chart that is already open and returns the row of the copy, or -1. A
// null chart means the active one.
std::int32_t DraskEditorDoc::AddObjectToEditChart(std::int32_t row, _chart_* chart) {
  if (!chart) chart = GetActiveChart();
  if (!chart || !m_editChart || ch_IsRowFree(chart->featureTable, row)) return -1;
  const Extent saved = extentOf(m_editChart->topology);
  const ElementMarks marks = marksOf(m_editChart->topology);
  std::int32_t copy = -1;
  const int status = isBearingPoint(chart, row) ? copyBearingPoint(chart, row, &copy)
                                                 : editor::CopyFeatures(&row, &copy, m_editChart, chart, 1);
  // As in startElementEdit, the extent and the source indices are put right before the status is
  // looked at. Copying a bearing point also relies on this, because it changes the extent itself.
  setExtent(m_editChart->topology, saved);
  clearNewSources(&m_editChart->topology, marks);
  if (status != 0 || copy < 0) return -1;
  LinkCopiedElements(chart, 1, &row, &copy);
  markDragCopy(copy, row);
  return copy;
}

// A point object of a city plan whose class carries a direction pair.
bool DraskEditorDoc::isBearingPoint(_chart_* chart, std::int32_t row) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  DictHandle* dictionary = dictionaryOf(chart->featureTable, record);
  if (Dict_GetVersion(dictionary) != city_plan::kDictionaryId) return false;
  if (FeatureRow(record).geometryElementKind() != kChKindNode || !FeatureRow(record).hasGeometry()) return false;
  const auto classCode = static_cast<std::uint16_t>(ch_GetFeatureCode(record));
  // One complete pair is needed, 1705 with 1706 or 117 with 127. One attribute from each pair is
  // not enough.
  return (editor::ClassHasAttribute(classCode, dictionary, 1705) && editor::ClassHasAttribute(classCode, dictionary, 1706)) ||
         (editor::ClassHasAttribute(classCode, dictionary, 117) && editor::ClassHasAttribute(classCode, dictionary, 127));
}

// The point becomes a bearing line object on a node at its position.
int DraskEditorDoc::copyBearingPoint(_chart_* chart, std::int32_t row, std::int32_t* copy) {
  ChTopology& edit = m_editChart->topology;
  // The extent is opened to the loader's limits so that the node's position lies within it
  // whatever frame was set. AddObjectToEditChart puts the earlier extent back.
  edit.xmin = edit.ymin = kUserLoaderExtentMin;
  edit.xmax = edit.ymax = kUserLoaderExtentMax;
  const ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  const auto node = chart::model::Elements(&chart->topology).nodes()[FeatureRow(record).geometryIndex()];
  std::int32_t made = 0;
  if (const int status = ch_CreateNode(&edit, &made, node.position()); status != CH_OK) return status;
  ChFeatureTable* table = m_editChart->featureTable;
  // The bearing line is a new feature. Only the position is carried over from the source, not its
  // attributes.
  ChFeature* bearing =
      ch_CreateFeature(paper_chart::kClassBearingLine, table, ch_ChartDictionary(table, FindPCDictionary(m_editChart)));
  if (!bearing) return 1;
  const ChElementRef ref = chMakeRef(made, kChKindNode);
  if (const int status = ch_SetFeatureGeometry(bearing, 1, &ref, m_editChart); status != 0) return status;
  ch_FitBorder(&edit);
  *copy = ch_FeatureRow(table, bearing);
  return 0;
}

void DraskEditorDoc::LinkCopiedElements(_chart_* source, std::int32_t count, const std::int32_t* sourceRows,
                                        const std::int32_t* copyRows) {
  if (!m_editChart || !source) return;
  for (std::int32_t i = 0; i < count; ++i) {
    const ChFeature* original = ch_FeatureAt(source->featureTable, sourceRows[i]);
    const ChFeature* copy = ch_FeatureAt(m_editChart->featureTable, copyRows[i]);
    // A pair is skipped, not treated as an error, when either side is missing or has no geometry.
    if (!original || !copy || !FeatureRow(original).hasGeometry() || !FeatureRow(copy).hasGeometry()) continue;
    const std::uint32_t kind = FeatureRow(original).geometry() & 0x0F;
    // Parts can be paired only between elements of the same kind, so a copy whose geometry became
    // another kind is left unlinked.
    if (kind != FeatureRow(copy).geometryElementKind()) continue;
    linkElement(source, kind, FeatureRow(original).geometryIndex(), FeatureRow(copy).geometryIndex());
    UpdateProtection(source, kind, FeatureRow(original).geometryIndex(), FeatureRow(copy).geometryIndex());
  }
}

// The copy and the parts it is made of carry their sources' indices; parts
// pair up in order because copies keep their sources' structure.
void DraskEditorDoc::linkElement(_chart_* source, std::uint32_t kind, std::int32_t original, std::int32_t copy) {
  ChTopology* edit = &m_editChart->topology;
  const chart::model::Elements from(&source->topology);
  const chart::model::Elements to(edit);
  switch (kind) {
    case kChKindNode: editor::SetMirrorSource(edit, copy, static_cast<std::uint32_t>(original)); break;
    case kChKindEdge: editor::LinkMirrorEdge(edit, copy, &source->topology, original); break;
    case kChKindLine: {
      ch_SetSourceIndex(edit, kChKindLine, copy, static_cast<std::uint32_t>(original));
      const auto a = from.lines()[original].refs();
      const auto b = to.lines()[copy].refs();
      // The shorter list sets the limit, so a copy with fewer references than its source is never
      // read past its end.
      for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        editor::LinkMirrorEdge(edit, chRefIndex(b[i]), &source->topology, chRefIndex(a[i]));
      }
      break;
    }
    case kChKindArea: {
      ch_SetSourceIndex(edit, kChKindArea, copy, static_cast<std::uint32_t>(original));
      const auto a = from.areas()[original].refs();
      const auto b = to.areas()[copy].refs();
      for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        // A ring can be a line with edges of its own, so the function calls itself to link that
        // level too. The kind is taken from the source's reference.
        linkElement(source, editor::RingKind(a[i]), chRefIndex(a[i]), chRefIndex(b[i]));
      }

      break;
    }
    default: break;
  }
}

void DraskEditorDoc::HideDraggedSource(std::int32_t row, bool hide) {
  // The mark goes on the chart the copies came from, and only when the setting asks for it.
  if (editor::Settings().hideDragged) editor::SetFeatureHiddenMark(row, hide, m_editChartSource);
}

// Shows the sources again by reading their rows from the copies, so it must run before the edit
// chart is emptied. The drawn objects of the copies are released even if the setting is off or
// chart is null.
void DraskEditorDoc::RestoreDraggedSources(_chart_* chart) {
  if (!m_editChart) return;
  output::ReleaseFeatureObjects(m_editChart, false);
  if (!editor::Settings().hideDragged || !chart) return;
  ChFeatureTable* copies = m_editChart->featureTable;
  for (ChFeature* f = ch_NextFeature(copies, nullptr); f; f = ch_NextFeature(copies, f)) {
    // Row 0 of a node edit is not a copy and names no source. In an edge edit row 0 has another
    // class, and is passed over below because it carries no source row.
    if (ch_GetFeatureCode(f) == kClassPlaceholder) continue;
    std::uint8_t type = 0;
    const std::uint8_t* text = ch_FindAttrValue(ch_GetFeatureAttrList(f), kAttrSourceRow, &type);
    if (text && type == kChAttrText) editor::SetFeatureHiddenMark(std::atoi(reinterpret_cast<const char*>(text)), false, chart);
  }
}

void DraskEditorDoc::DropEditChart() {
  // Without a drag under way there is nothing to end, so calling this twice does no harm.
  if (!m_dragChart) return;
  _chart_* active = GetActiveChart();
  // The edit chart's projection was altered when the edit started, so it takes over the active
  // chart's again.
  if (active && active->projection && m_editChart->projection) *m_editChart->projection = *active->projection;
  RestoreDraggedSources(active);
  m_dragChart = nullptr;
  output::ReleaseFeatureObjects(m_editChart, true);
  ClearHighlights(false);
  // The chart is emptied but stays open, ready for PrepareEditChart to use again with the same
  // source.
  emptyEditChart();
}
