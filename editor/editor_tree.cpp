#include "editor/editor_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "appcore/uni_string.h"
#include "chart/algorithms/area_reassembly.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/angle_text.h"
#include "support/geodesy/projection_slots.h"
#include "support/tool/options.h"

using namespace ctx_tree;
using chart::model::FeatureRow;
namespace ui = platform::ui;

namespace {

// Bit of option 24: points show as integer chart coordinates.
constexpr int kIntegerChartCoordinates = 0x200;

int borderFormat() {
  const int format = Tool_GetOption(TOOL_OPT_COORD_FORMAT);
  if (!(format & kIntegerChartCoordinates)) return format;
  return (format & GEOD_TEXT_LETTER_FIRST) + GEOD_TEXT_DEG_MIN_SEC;
}

// A graphic library as the description names it: its file name without
// folder and without the ".shm" or ".dic" ending.
std::string libraryTitle(const std::string& library) {
  std::string name = library.substr(library.find_last_of("\\/") + 1);
  if (name.size() >= 4) {
    std::string ending = name.substr(name.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ending == ".shm" || ending == ".dic") name.resize(name.size() - 4);
  }
  return name;
}

std::u16string textOf(const CUniString& text) { return std::u16string(text.Text()); }

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string ansiText(const char* text) { return textOf(CUniString::CUniStringFromA(text ? text : "")); }

int imageOfFeature(_chart_* chart, std::int32_t row) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  const ChElementRef* ref = ch_GetFeatureGeomRef(record);
  if (!ref) return kImageFeatureOnly;
  switch (*ref & 0xF) {
    case kChKindNode:
      return kImageNode;
    case kChKindEdge: {
      const auto edges = chart::model::Elements(&chart->topology).edges();
      const std::int32_t edge = chRefIndex(*ref);
      const bool is3D = edges.contains(edge) && edges[edge].is3D();
      return is3D ? kImageEdge3D : kImageLine;
    }
    case kChKindLine:
      return kImageLine;
    case kChKindArea:
      return kImageArea;
    default:
      return kImageFeatureOnly;
  }
}

}  // namespace

DraskEditorTree::DraskEditorTree() { RegisterCommands(CommandTable()); }

DraskEditorTree::~DraskEditorTree() {
  if (DraskEditorDoc* document = EditorDocument(); document && document->GetEditorTree() == this)
    document->SetEditorTree(nullptr);
}

std::span<const TreeCommand<DraskEditorTree>> DraskEditorTree::CommandTable() {
  using T = DraskEditorTree;
  // The feature of the selected item, or -1.
  static constexpr auto selectedFeature = [](const T& t) -> std::int32_t {
    const std::uint32_t data = t.ItemData(t.GetSelectedItem());
    return TagOf(data) == kFeature && IndexOf(data) != kSummary ? static_cast<std::int32_t>(IndexOf(data)) : -1;
  };
  // A command on the selected queried group runs only with a group and the editor's document.
  static constexpr auto onQueriedSet = [](T& t, void (DraskEditorDoc::*operation)(int set)) {
    if (const int set = t.selectedQueriedSet(); set >= 0 && t.EditorDocument()) (t.EditorDocument()->*operation)(set);
  };
  static constexpr auto queriedSelected = [](const T& t) { return t.selectedQueriedSet() >= 0; };
  static const TreeCommand<T> kCommands[] = {
      {kCmdTreeDeleteElement, kCmdTreeDeleteElement, [](T& t, int) { t.OnDeleteElement(); }},
      {kCmdTreeEditAttributes, kCmdTreeEditAttributes,
       [](T& t, int) {
         if (selectedFeature(t) >= 0 && t.EditorDocument()) t.EditorDocument()->RunObjectDialog(selectedFeature(t));
       }},
      {kCmdTreeEditGeometry, kCmdTreeEditGeometry, [](T& t, int) { t.OnEditGeometry(); }},
      {kCmdTreeEditCoordinates, kCmdTreeEditCoordinates, [](T& t, int) { t.OnEditCoordinates(); }},
      {kCmdTreeEditLinks, kCmdTreeEditLinks,
       [](T& t, int) {
         if (selectedFeature(t) >= 0 && t.EditorDocument()) t.EditorDocument()->RunLinkDialog(selectedFeature(t));
       }},
      {kCmdTreeToggleQueried, kCmdTreeToggleQueried, [](T& t, int) { t.OnToggleQueried(); }},
      {kCmdTreeReassemble, kCmdTreeReassemble, [](T& t, int) { t.OnReassemble(); }},
      {kCmdTreeTest, kCmdTreeTest, [](T& t, int) { t.OnTestElement(); }},
      {editor::kCmdEditQueried, editor::kCmdEditQueried,
       [](T& t, int) { onQueriedSet(t, &DraskEditorDoc::RunBatchEdit); }},
      {editor::kCmdDeleteQueried, editor::kCmdDeleteQueried,
       [](T& t, int) { onQueriedSet(t, &DraskEditorDoc::DeleteQueried); }},
      {editor::kCmdChangeQueriedClass, editor::kCmdChangeQueriedClass,
       [](T& t, int) { onQueriedSet(t, &DraskEditorDoc::ChangeQueriedClass); }},
      {kCmdTreeQueriedPresentation, kCmdTreeQueriedPresentation, [](T& t, int) { t.OnQueriedPresentation(); },
       queriedSelected,
       [](const T& t) {
         const int set = t.selectedQueriedSet();
         return set >= 0 && t.EditorDocument() && t.EditorDocument()->QueriedSet(set).queriedPresentation;
       }},
      {kCmdTreeColourQueried, kCmdTreeColourQueried, [](T& t, int) { t.OnColourQueried(); }, queriedSelected,
       [](const T& t) {
         const int set = t.selectedQueriedSet();
         return set >= 0 && t.EditorDocument() && t.EditorDocument()->QueriedSet(set).colour != -1;
       }},
      {kCmdTreeHighlightQueried, kCmdTreeHighlightQueried, [](T& t, int) { t.OnHighlightQueried(); }},
      {editor::kCmdClearQueried, editor::kCmdClearQueried, [](T& t, int) { t.OnClearQueriedGroup(); }},
      {kCmdTreeActiveQueried, kCmdTreeActiveQueried, [](T& t, int) { t.OnActiveQueried(); }, queriedSelected,
       [](const T& t) {
         const int set = t.selectedQueriedSet();
         return set >= 0 && t.EditorDocument() && t.EditorDocument()->GetActiveQuerySet() == set + 1;
       }},
  };
  return kCommands;
}

DraskEditorDoc* DraskEditorTree::EditorDocument() const { return dynamic_cast<DraskEditorDoc*>(GetDocument()); }

void DraskEditorTree::ApplyActionToElement(int kind, std::int32_t index, std::int32_t sub, int show) {
  DraskEditorDoc* document = EditorDocument();
  if (!document) return;
  _chart_* chart = document->GetActiveChart();
  const bool exists = chart && document->ElementExists(kind, index, sub, chart);
  if (!exists) {
    document->ClearSelection(1);
    return;
  }
  if (show) {
    // The highlight goes with the move's redraw.
    document->ClearSelection(0);
    document->ShowElement(kind, index, sub, chart);
    document->UpdateViews(1);
  } else {
    document->ClearSelection(1);
  }
  document->AddSelection(kind, index, sub, &chart->topology, chart);
}

void DraskEditorTree::SelectElement(int kind, std::int32_t index, bool show) {
  DraskEditorDoc* document = EditorDocument();
  _chart_* chart = document ? document->GetActiveChart() : nullptr;
  if (!chart || !document->ElementExists(kind, index, 0, chart)) return;
  if (show) document->ShowElement(kind, index, 0, chart);
  if (document->FindSelection(kind, index, 0, &chart->topology, chart) < 0)
    document->AddSelection(kind, index, 0, &chart->topology, chart);
}

// ---- Filling --------------------------------------------------------------------------------

void DraskEditorTree::ShowChart(_chart_* chart, std::uint32_t) {
  const editor::EditorSettings& settings = editor::Settings();
  m_labelFlags = settings.objectLabelFlags;
  std::uint32_t flags = kShowNodes | kShowEdges;
  if (settings.fullTopology) flags |= kShowContours | kShowAreas;
  if (!settings.editAll) flags |= kShowClasses;
  CtxTreeView::ShowChart(chart, flags);
  _chart_* shown = GetChart();
  if (!shown) return;
  insertChartDescription();
  ChFeatureTable* table = GetFeatureTable();
  if (settings.editAll && table) {
    for (int position = 0; position < table->dictionaryCount; ++position)
      InsertExpandableItem(GetDictionaryText(position), {}, -1, Data(kFeatureObjects, position + 1), kImageClass);
  }
  for (int set = DraskEditorDoc::kQueriedSetCount - 1; set >= 0; --set) RefreshQueriedGroup(set);
}

void DraskEditorTree::insertChartDescription() {
  ChFeatureTable* table = GetFeatureTable();
  if (!GetChart() || (table && (table->flags & kChFormatTypeMask) == kFormatWithoutDescription)) return;
  const QModelIndex first = Model().index(0, 0);
  if (first.isValid() && ItemData(first) == Data(kDescription, 0)) Model().removeRow(0);
  InsertExpandableItem(u"Chart description", {}, 0, Data(kDescription, 0), kImageDescription);
}

std::u16string DraskEditorTree::GetFeatureText(std::int32_t row) {
  std::u16string text;
  if (GetChart()) editor::FormatObjectLabel(text, GetChart(), row, m_labelFlags);
  return text;
}

std::u16string DraskEditorTree::PointText(const _xy_& point) {
  if (!(Tool_GetOption(TOOL_OPT_COORD_FORMAT) & kIntegerChartCoordinates) || ch_IsNullPoint(point))
    return FormatPointText(point);
  char text[64];
  std::snprintf(text, sizeof text, "[%d : %d]", static_cast<int>(point.x), static_cast<int>(point.y));
  return wide(text);
}

std::u16string DraskEditorTree::GetContourText(std::int32_t n) {
  // The name, phantom and orientation are the base's; the test findings differ.
  std::u16string text = CtxTreeView::GetContourText(n);
  const chart::model::Elements elements = ElementTables();
  if (text.empty() || !elements.present()) return text;
  const std::uint16_t flags = elements.lines()[n].flags();
  if (!(flags & kChElemChecked)) return text;
  const std::size_t tested = text.find(u" tested");
  if (tested != std::u16string::npos) text.erase(tested);
  const bool closed = flags & kChElemClosedRing;
  text += u" tested";
  if (flags & kChElemDegenerate) text += u", degenerat";
  std::u16string location;
  if (const _xy_* at = elements.lines().problemPoint(n); at && elements.hasUserLists())
    location = u" in " + PointText(*at);
  if (closed) {
    if (flags & kChElemSelfCrossing)
      text += u", selfcrossed" + location;
    else if (flags & kChElemOverlapping)
      text += u", tightened" + location;
    return text;
  }
  bool placed = false;
  const auto add = [&](const char16_t* what) {
    text += what;
    if (!placed) text += location;
    placed = true;
  };
  if ((flags & kChElemOrientation) && !elements.lines().elementUsers(n).empty()) add(u", broken");
  if (flags & kChElemOverlapping) add(u", tightened");
  if (flags & kChElemSelfCrossing) add(u", selfcrossed");
  return text;
}

// ---- Expansion ------------------------------------------------------------------------------

int DraskEditorTree::ExpandItem(const QModelIndex& item) {
  if (!item.isValid()) return 0;
  const std::uint32_t data = ItemData(item);
  if (TagOf(data) == kTreeQueriedGroup && IndexOf(data) >= 1 && IndexOf(data) <= 8) return expandQueriedGroup(item);
  if (data == Data(kGeometry, kSummary) && !editor::Settings().fullTopology) return expandFeatureGeometry(item);
  if (data == Data(kDescription, 0)) {
    if (item.parent().isValid()) return 1;
    if (CollapseIfExpanded(item)) return 1;
    for (const std::string& line : DescriptionLines())
      InsertLeafItem(ansiText(line.c_str()), item, Data(kDescription, 0), kImageDescription, -1);
    SetExpanded(item, true);
    return 1;
  }
  return CtxTreeView::ExpandItem(item);
}

std::vector<std::string> DraskEditorTree::DescriptionLines() {
  std::vector<std::string> lines;
  _chart_* chart = GetChart();
  // The drawing's projection record when the chart has one.
  const GeodProjection* record = chart ? (chart->secondProjection ? chart->secondProjection : chart->projection) : nullptr;
  if (!record) return lines;
  const GeodProjection& p = *record;
  const auto line = [&](const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    lines.emplace_back(text);
  };
  const auto normalised = [](double longitude) {
    while (longitude <= -M_PI) longitude += 2 * M_PI;
    while (longitude > M_PI) longitude -= 2 * M_PI;
    return longitude;
  };
  lines.push_back("Internal datum: " + std::string(geodDatumText(p)));
  line("Scale: 1 : %d", static_cast<int>(std::lround(p.scale)));
  const auto& b = p.geoBounds;
  const int format = borderFormat();
  lines.push_back("North border: " + FormatLatitudeText(std::max(b[0], b[2]), format, -1));
  lines.push_back("West border: " + FormatLongitudeText(normalised(b[1]), format, -1));
  lines.push_back("South border: " + FormatLatitudeText(std::min(b[0], b[2]), format, -1));
  lines.push_back("East border: " + FormatLongitudeText(normalised(b[3]), format, -1));
  if (p.code != kGeodCodeSd && p.unitsPerMm != 0) {
    const ChTopology& topology = chart->topology;
    line("Paper size [mm]: %g x %g", (topology.width - 1) / p.unitsPerMm, (topology.height - 1) / p.unitsPerMm);
    line("Relate [1/mm]: %g", p.unitsPerMm);
  }
  const auto transverse = [&](double offset) {
    lines.push_back("Central meridian: " + FormatLongitudeText(p.params.f64(geod_slot::kTmCentralMeridian), -1, -1));
    line("Zone width: %i", static_cast<int>(p.params.u32(geod_slot::kTmZoneWidth)));
    line("Offset: %.1lf", offset);
  };
  switch (p.code) {
    case kGeodCodeBl: lines.emplace_back("Projection: Lambert"); break;
    case kGeodCodeCp: lines.emplace_back("Projection: Polyconic"); break;
    case kGeodCodeMU:
      lines.emplace_back("Projection: UTM");
      transverse(p.params.f64(geod_slot::kTmFalseEasting) * 0.9996);
      break;
    case kGeodCodeRm:
      lines.emplace_back("Projection: Mercator");
      lines.push_back("Main latitude: " + FormatLatitudeText(p.params.f64(geod_slot::kMercatorMainLatitude), -1, -1));
      break;
    case kGeodCodeSc: lines.emplace_back("Projection: Cassini - Zoldner"); break;
    case kGeodCodeSd:
      lines.emplace_back("Projection: No projection");
      line("DSCU width (Lat): %.2lf", p.unitsPerMm);
      line("DSCU mul.factor (Lat): %.2lf", p.initScale);
      line("DSCU width (Lon): %.2lf", p.originB);
      line("DSCU mul.factor (Lon): %.2lf", p.originA);
      break;
    case kGeodCodeSg:
      lines.emplace_back("Projection: Gauss - Krueger");
      transverse(p.params.f64(geod_slot::kTmFalseEasting));
      break;
    case kGeodCodeTs: lines.emplace_back("Projection: Stereographic"); break;
    default: lines.emplace_back("Projection: unknown"); break;
  }
  const std::string library = EditorDocument() ? libraryTitle(EditorDocument()->AttachedGraphicLibrary(chart)) : "";
  if (!library.empty()) lines.push_back("Graphic Library: " + library);
  return lines;
}

int DraskEditorTree::ExpandFeatureItem(const QModelIndex& item) {
  if (editor::Settings().fullTopology) return CtxTreeView::ExpandFeatureItem(item);
  ChFeatureTable* table = GetFeatureTable();
  if (!table) return 0;
  if (CollapseIfExpanded(item)) return 1;
  const auto row = static_cast<std::int32_t>(IndexOf(ItemData(item)));
  if (!InsertFeatureAttributes(item)) {
    SetExpanded(item, true);
    return 1;
  }
  ChFeature* record = ch_FeatureAt(table, row);
  const ChElementRef* ref = ch_GetFeatureGeomRef(record);
  if (ref && (*ref & 0xF) && chRefIndex(*ref) != 0) {
    static const char16_t* const names[] = {u"Unknown geometry", u"Point geometry", u"Line geometry",
                                            u"Area geometry"};
    const int kind = ch_GetFeatureGeomKind(record);
    int image = kImageNode;
    if (kind == 1 && (*ref & 0xF) == kChKindEdge) image = kImageEdge3D;
    if (kind == 2) image = kImageLine;
    if (kind == 3) image = kImageArea;
    InsertExpandableItem(names[kind >= 1 && kind <= 3 ? kind : 0], item, -1, Data(kGeometry, kSummary), image);
  }
  if (FeatureRow(record).linkCount() > 0)
    InsertExpandableItem(u"Linked objects: " + wide(std::to_string(FeatureRow(record).linkCount())), item, -1,
                         Data(kLinks, kSummary), kImageClass);
  SetExpanded(item, true);
  return 1;
}

int DraskEditorTree::ExpandEdgeItem(const QModelIndex& item) {
  if (editor::Settings().fullTopology) return CtxTreeView::ExpandEdgeItem(item);
  if (IsExpanded(item) || HasChildItems(item)) return CtxTreeView::ExpandEdgeItem(item);  // collapses
  const int handled = CtxTreeView::ExpandEdgeItem(item);
  const auto edges = ElementTables().edges();
  const auto edge = static_cast<std::int32_t>(IndexOf(ItemData(item)));
  if (!handled || !edges.contains(edge)) return handled;
  // The base's attribute items stay; its summaries give way to this view's.
  for (int row = Model().rowCount(item) - 1; row >= 0; --row) {
    const std::uint32_t tag = TagOf(ItemData(Model().index(row, 0, item)));
    if (tag == kReferencing || tag == kEdgeOwners || tag == kVertices) Model().removeRow(row, item);
  }
  std::int32_t users = 0;
  while (GetEdgeUserFeature(edge, users) >= 0) ++users;
  if (users > 0)
    InsertExpandableItem(u"Referenced objects: " + wide(std::to_string(users)), item, 0, Data(kReferencing, kSummary),
                         kImageClass);
  const bool is3D = edges[edge].is3D();
  InsertExpandableItem(GetVertexText(edge, -1), item, 0, Data(kVertices, kSummary), is3D ? kImageEdge3D : kImageVertices);
  return handled;
}

void DraskEditorTree::insertEdgeReference(const QModelIndex& parent, ChElementRef ref, const std::u16string& suffix,
                                          int image) {
  const auto edges = ElementTables().edges();
  const std::int32_t edge = chRefIndex(ref);
  if (!edges.contains(edge)) return;
  const bool is3D = edges[edge].is3D();
  CUniString name;
  std::u16string text =
      textOf(is3D ? Format3DEdgeName(name, edge, Topology(), GetNameStyle()) : FormatEdgeName(name, edge, Topology(), GetNameStyle()));
  if (ref & kChRefReversed) text += u", reverse";
  if (ref & 0x40) text += u", masked";
  if (!is3D && (ref & 0x20)) text += u", truncated boundary";
  InsertLeafItem(text + suffix, parent, Data(kGeometry, static_cast<std::uint32_t>(edge)), is3D ? kImageEdge3D : image, -1);
}

int DraskEditorTree::expandFeatureGeometry(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  const chart::model::Elements elements = ElementTables();
  if (!table || !elements.present()) return 0;
  if (CollapseIfExpanded(item)) return 1;
  const auto row = static_cast<std::int32_t>(IndexOf(ItemData(item.parent())));
  const ChElementRef* ref = ch_IsRowFree(table, row) ? nullptr : ch_GetFeatureGeomRef(ch_FeatureAt(table, row));
  const std::int32_t index = ref ? chRefIndex(*ref) : 0;
  if (ref && index > 0) {
    switch (*ref & 0xF) {
      case kChKindNode: {
        CUniString name;
        InsertLeafItem(textOf(FormatNodeName(name, index, Topology(), GetNameStyle())), item,
                       Data(kGeometry, static_cast<std::uint32_t>(index)), kImageNode, -1);
        break;
      }
      case kChKindEdge:
        insertEdgeReference(item, *ref, {}, kImageEdge);
        break;
      case kChKindLine:
        if (elements.lines().contains(index))
          for (const ChElementRef edge : elements.lines()[index].refs()) insertEdgeReference(item, edge, {}, kImageEdge);
        break;
      case kChKindArea:
        if (elements.areas().contains(index)) {
          for (const ChElementRef ring : elements.areas()[index].refs()) {
            if (ring & kChKindEdge) {
              insertEdgeReference(item, ring, u" contour begins", kImageLine);
              continue;
            }
            const std::int32_t contour = chRefIndex(ring);
            if (!elements.lines().contains(contour)) continue;
            const auto edges = elements.lines()[contour].refs();
            for (std::size_t k = 0; k < edges.size(); ++k)
              insertEdgeReference(item, edges[k], k == 0 ? u" contour begins" : u"", k == 0 ? kImageLine : kImageEdge);
          }
        }
        break;
      default:
        break;
    }
  }
  SetExpanded(item, true);
  return 1;
}

int DraskEditorTree::queriedSetAbove(const QModelIndex& classItem) const {
  const QModelIndex group = classItem.parent();
  const std::uint32_t data = ItemData(group);
  if (!group.isValid() || TagOf(data) != kTreeQueriedGroup) return -1;
  return static_cast<int>(IndexOf(data)) - 1;
}

int DraskEditorTree::expandQueriedGroup(const QModelIndex& item) {
  DraskEditorDoc* document = EditorDocument();
  ChFeatureTable* table = GetFeatureTable();
  if (!document || !table) return 0;
  if (CollapseIfExpanded(item)) return 1;
  const int set = static_cast<int>(IndexOf(ItemData(item))) - 1;
  // Members per dictionary and class code.
  std::vector<std::vector<int>> codes(static_cast<std::size_t>(table->dictionaryCount));
  std::int32_t members = 0;
  for (const std::int32_t row : document->QueriedRows(set)) {
    if (ch_IsRowFree(table, row)) continue;
    const ChFeature* record = ch_FeatureAt(table, row);
    const int position = ch_GetFeatureDictIndex(record);
    if (position < 0 || position >= table->dictionaryCount) continue;
    codes[static_cast<std::size_t>(position)].push_back(ch_GetFeatureCode(record));
    ++members;
  }
  for (int position = 0; position < table->dictionaryCount; ++position) {
    std::vector<int>& present = codes[static_cast<std::size_t>(position)];
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    const DictHandle* dictionary = ch_ChartDictionary(table, position);
    for (int c = 0; c < Dict_GetObjectCount(dictionary); ++c) {
      const std::int16_t classItem = Dict_GetObjectItem(c, dictionary);
      const int code = Dict_GetItemCode(classItem, dictionary);
      if (!std::binary_search(present.begin(), present.end(), code)) continue;
      InsertExpandableItem(ansiText(Dict_GetItemTitle(classItem, dictionary)), item, -1,
                           Data(kClass, static_cast<std::uint32_t>(code)), kImageClass);
    }
    for (const int code : present) {
      if (Dict_ObjectItemByCode(code, dictionary) >= 0) continue;
      InsertExpandableItem(u"?[code " + wide(std::to_string(code)) + u"]", item, -1,
                           Data(kClass, static_cast<std::uint32_t>(code)), kImageClass);
    }
  }
  Model().setData(item, QString::fromStdU16String(queriedGroupText(set)), Qt::DisplayRole);
  (void)members;
  SetExpanded(item, true);
  return 1;
}

int DraskEditorTree::ExpandClass(const QModelIndex& item) {
  ChFeatureTable* table = GetFeatureTable();
  DraskEditorDoc* document = EditorDocument();
  if (!table) return 0;
  if (CollapseIfExpanded(item)) return 1;
  const bool range = TagOf(ItemData(item)) == kTreeFeatureRange;
  const QModelIndex classItem = range ? item.parent() : item;
  const int code = static_cast<int>(IndexOf(ItemData(classItem)));
  const int set = queriedSetAbove(classItem);
  std::int32_t lo = 0, hi = INT32_MAX;
  if (range) {
    const QString text = QString::fromStdU16String(ItemText(item));
    lo = text.section(QLatin1String(" - "), 0, 0).toInt() - 1;
    hi = text.section(QLatin1String(" - "), 1, 1).toInt() - 1;
  }
  std::vector<std::int32_t> rows;
  if (set >= 0 && document) {
    for (const std::int32_t row : document->QueriedRows(set)) {
      if (!ch_IsRowFree(table, row) && ch_GetFeatureCode(ch_FeatureAt(table, row)) == code && row >= lo && row <= hi)
        rows.push_back(row);
    }
  } else {
    for (const ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      const std::int32_t row = ch_FeatureRow(table, record);
      if (ch_GetFeatureCode(record) == code && row >= lo && row <= hi) rows.push_back(row);
    }
  }
  if (!range && static_cast<std::int32_t>(rows.size()) > kGroupSize) {
    for (std::size_t first = 0; first < rows.size(); first += kGroupSize) {
      const std::size_t last = std::min(rows.size(), first + kGroupSize) - 1;
      const std::u16string text =
          wide(std::to_string(rows[first] + 1) + " - " + std::to_string(rows[last] + 1));
      InsertExpandableItem(text, item, -1, Data(kTreeFeatureRange, static_cast<std::uint32_t>(rows[last])),
                           kImageRange);
    }
  } else {
    for (const std::int32_t row : rows)
      InsertExpandableItem(GetFeatureText(row), item, -1, Data(kFeature, static_cast<std::uint32_t>(row)),
                           imageOfFeature(GetChart(), row));
  }
  SetExpanded(item, true);
  return 1;
}

// ---- Queried groups -------------------------------------------------------------------------

std::u16string DraskEditorTree::queriedGroupText(int set) const {
  DraskEditorDoc* document = EditorDocument();
  if (!document) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%sQueried Objects #%d: %d", document->GetActiveQuerySet() == set + 1 ? "*" : "",
                set + 1, static_cast<int>(document->QueriedRows(set).size()));
  return wide(text);
}

QModelIndex DraskEditorTree::FindQueriedGroup(int set) const {
  const std::uint32_t wanted = Data(kTreeQueriedGroup, static_cast<std::uint32_t>(set + 1));
  for (int row = 0; row < Model().rowCount(); ++row) {
    const QModelIndex root = Model().index(row, 0);
    if (ItemData(root) == wanted) return root;
  }
  return {};
}

void DraskEditorTree::RefreshQueriedGroup(int set) {
  DraskEditorDoc* document = EditorDocument();
  if (!document || set < 0 || set >= DraskEditorDoc::kQueriedSetCount) return;
  const std::uint32_t selected = ItemData(GetSelectedItem());
  bool expanded = false;
  std::vector<std::uint32_t> openChildren;
  if (const QModelIndex group = FindQueriedGroup(set); group.isValid()) {
    expanded = IsExpanded(group);
    for (int row = 0; row < Model().rowCount(group); ++row) {
      const QModelIndex child = Model().index(row, 0, group);
      if (IsExpanded(child)) openChildren.push_back(ItemData(child));
    }
    Model().removeRow(group.row());
  }
  if (GetChart() && document->QueriedSet(set).inUse) {
    document->SetActiveQuerySet(set + 1);
    const QModelIndex group = InsertExpandableItem(queriedGroupText(set), {}, -1,
                                                   Data(kTreeQueriedGroup, static_cast<std::uint32_t>(set + 1)),
                                                   kImageQueriedGroup);
    if (expanded) {
      expandQueriedGroup(group);
      for (const std::uint32_t data : openChildren) {
        const QModelIndex child = FindChildItem(TagOf(data), IndexOf(data), group);
        if (child.isValid()) ExpandItem(child);
      }
    }
  }
  if (selected) {
    const QModelIndex again = FindItemByData(selected);
    if (again.isValid()) SelectItem(again);
  }
}

void DraskEditorTree::RelabelQueriedGroups(int previous, int current) {
  for (const int number : {previous, current}) {
    if (number < 1) continue;
    const QModelIndex group = FindQueriedGroup(number - 1);
    if (group.isValid())
      Model().setData(group, QString::fromStdU16String(queriedGroupText(number - 1)), Qt::DisplayRole);
  }
}

void DraskEditorTree::ReexpandItems() {
  if (!GetChart() || !ch_DictionaryById(paper_chart::kDictionaryId)) return;
  const std::uint32_t selected = ItemData(GetSelectedItem());
  for (int row = 0; row < Model().rowCount(); ++row) {
    const QModelIndex root = Model().index(row, 0);
    if (TagOf(ItemData(root)) == kTreeQueriedGroup || Model().rowCount(root) == 0) continue;
    ExpandItem(root);  // collapses
    ExpandItem(root);  // and fills it again
  }
  if (selected) {
    const QModelIndex again = FindItemByData(selected);
    if (again.isValid()) SelectItem(again);
  }
}

int DraskEditorTree::selectedQueriedSet() const {
  const std::uint32_t data = ItemData(GetSelectedItem());
  if (TagOf(data) != kTreeQueriedGroup || IndexOf(data) < 1 || IndexOf(data) > 8) return -1;
  return static_cast<int>(IndexOf(data)) - 1;
}

// ---- Synchronisation ------------------------------------------------------------------------

void DraskEditorTree::RefreshFeature(std::int32_t row) {
  DraskEditorDoc* document = EditorDocument();
  ChFeatureTable* table = GetFeatureTable();
  const std::uint32_t selected = ItemData(GetSelectedItem());
  CtxTreeView::RefreshFeature(row);
  if (document && table && ch_IsRowFree(table, row)) {
    for (int set = 0; set < DraskEditorDoc::kQueriedSetCount; ++set) {
      editor::Filter& filter = document->QueriedSet(set);
      if (!filter.inUse || !std::binary_search(filter.references.begin(), filter.references.end(),
                                               editor::makeReference(editor::kFeatureReferenceKind, row),
                                               editor::referenceBefore))
        continue;
      filter.Remove(editor::kFeatureReferenceKind, row);
      const QModelIndex group = FindQueriedGroup(set);
      if (group.isValid()) {
        Model().setData(group, QString::fromStdU16String(queriedGroupText(set)), Qt::DisplayRole);
        const QModelIndex copy = FindItemByData(Data(kFeature, static_cast<std::uint32_t>(row)), group);
        if (copy.isValid()) Model().removeRow(copy.row(), copy.parent());
      }
    }
    document->ResetQueriedSetCache(-1);
  }
  if (selected) {
    const QModelIndex again = FindItemByData(selected);
    if (again.isValid()) SelectItem(again);
  }
}

void DraskEditorTree::NotifyElementsChanged(int count, const ChElementRef* references) {
  std::vector<ChElementRef> list(references, references + std::max(count, 0));
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  const auto shown = [this](ChElementRef ref) {
    switch (ref & 0xF) {
      case kChKindNode: return IsNodesExpanded();
      case kChKindEdge: return IsEdgesExpanded();
      case kChKindLine: return IsContoursExpanded();
      case kChKindArea: return IsAreasExpanded();
      default: return true;
    }
  };
  std::erase_if(list, [&](ChElementRef ref) { return !shown(ref); });
  const int sync = editor::Settings().syncTreeOnEdit;
  if (sync == 1)
    CtxTreeView::NotifyElementsChanged(static_cast<int>(list.size()), list.data());
  else if (sync == 2)
    CollapseAll();
  if (ui::Document* document = GetDocument()) {
    std::vector<ChElementRef> lastFirst(list.rbegin(), list.rend());
    for (ui::View* view : std::vector<ui::View*>(document->Views()))
      if (view != this) view->OnUpdate(this, kHintScriptChanges, &lastFirst);
  }
}

void DraskEditorTree::OnUpdate(ui::View* sender, std::int64_t hint, void* object) {
  const bool collapse = (hint & 0xFFFF) == 4 && ((hint >> 24) & 0xFF) == 0x04 && ((hint >> 16) & 0x7) == 2;
  if (collapse) {
    CollapseAll();
    return;
  }
  if ((hint & 0xFFFF) == kHintInterfaceFont) {
    if (CtxTreeControl* control = Control())
      control->ShowFont(object ? *static_cast<platform::gdi::HFONT*>(object) : platform::gdi::HFONT());
    return;
  }
  CtxTreeView::OnUpdate(sender, hint, object);
}

// ---- Commands -------------------------------------------------------------------------------

void DraskEditorTree::OnDeleteElement() {
  DraskEditorDoc* document = EditorDocument();
  _chart_* chart = GetChart();
  const QModelIndex item = GetSelectedItem();
  std::uint32_t kind = 0;
  std::int32_t index = 0;
  if (!document || !chart || !selectedObject(kind, index)) return;
  if (kind == editor::kFeatureReferenceKind && ch_IsRowFree(chart->featureTable, index)) return;
  ChTopology* topology = &chart->topology;
  std::string name;
  if (kind == editor::kFeatureReferenceKind) {
    name = CUniString(GetFeatureText(index)).ToCString();
  } else {
    CUniString text;
    FormatElementName(text, kind, index, topology, GetNameStyle());
    name = text.ToCString();
  }
  if (ui::messageBox("Delete " + name, {}, ui::kYesNo | ui::kIconQuestion) != ui::kIdYes) return;
  const std::uint32_t before = chart::model::Elements(topology).modifications();
  editor::UndoScope step(*document, "Delete object");
  ch_StartChangeLog(topology);
  if (kind == editor::kFeatureReferenceKind) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, index));
    const ChElementRef geometry = ref ? *ref : 0;
    ch_DeleteFeature(chart, index);
    ch_LogChange(topology, editor::kFeatureReferenceKind, index);
    if ((geometry & 0xF) == kChKindLine || (geometry & 0xF) == kChKindArea)
      ch_DeleteElement(topology, geometry & 0xF, chRefIndex(geometry), kChCascadeLines | kChCascadeAreas);
    if (item.isValid()) Model().removeRow(item.row(), item.parent());
    NotifyChangeLog();
    RefreshFeature(index);
    document->SetModifiedFlag(true);
  } else {
    int code = 0;
    switch (kind) {
      case kChKindNode: code = ch_DeleteNode(topology, index); break;
      case kChKindEdge: code = ch_DeleteEdge(topology, index); break;
      case kChKindLine: code = ch_DeleteLine(topology, index); break;
      default: code = ch_DeleteArea(topology, index); break;
    }
    if (code != 0) document->ShowEngineCode(code);
    if (chart::model::Elements(topology).modifications() != before) {
      NotifyChangeLog();
      document->SetModifiedFlag(true);
    }
  }
  ch_StopChangeLog(topology);
  step.close();
  document->UpdateChartPresentation();
}

bool DraskEditorTree::selectedObject(std::uint32_t& kind, std::int32_t& index) const {
  const std::uint32_t data = ItemData(GetSelectedItem());
  index = static_cast<std::int32_t>(IndexOf(data));
  switch (TagOf(data)) {
    case kFeature: kind = editor::kFeatureReferenceKind; break;
    case kNodes: kind = kChKindNode; break;
    case kEdges: kind = kChKindEdge; break;
    case kContours: kind = kChKindLine; break;
    case kAreas: kind = kChKindArea; break;
    default: return false;
  }
  // Row 0 is a feature; index 0 is no element.
  return static_cast<std::uint32_t>(index) != kSummary && (kind == editor::kFeatureReferenceKind || index != 0);
}

void DraskEditorTree::OnEditGeometry() {
  DraskEditorDoc* document = EditorDocument();
  std::uint32_t kind = 0;
  std::int32_t index = 0;
  if (document && selectedObject(kind, index)) document->EditObjectOnChart(kind, index);
}

void DraskEditorTree::OnReassemble() {
  DraskEditorDoc* document = EditorDocument();
  _chart_* chart = GetChart();
  const std::uint32_t data = ItemData(GetSelectedItem());
  const auto index = static_cast<std::int32_t>(IndexOf(data));
  if (!document || !chart || index <= 0 || static_cast<std::uint32_t>(index) == kSummary) return;
  ChTopology* topology = &chart->topology;
  if (TagOf(data) == kContours) {
    editor::UndoScope step(*document, "Reassemble line");
    ch_StartChangeLog(topology);
    if (ReassembleContour(chart, index) != 0)
      ui::messageBox("Cannot reassemble line", {}, ui::kOk | ui::kIconError);
    NotifyChangeLog();
    ch_StopChangeLog(topology);
    step.close();
    document->UpdateChartPresentation();
  } else if (TagOf(data) == kAreas) {
    const std::uint32_t topologyBefore = chart::model::Elements(topology).modifications();
    const std::uint32_t tableBefore = chart->featureTable ? chart->featureTable->changeCounter : 0;
    editor::UndoScope step(*document, "Reassemble area");
    const int areas = ReassembleArea(chart, index);
    if (areas == 0) {
      // Only this command's own snapshot is rolled back, and only when the
      // failed attempt changed the chart: an Undo here would take back the
      // user's previous edit once the unchanged snapshot has been dropped.
      const bool changed = chart::model::Elements(topology).modifications() != topologyBefore ||
                           (chart->featureTable && chart->featureTable->changeCounter != tableBefore);
      if (step.added() && changed) document->RollBackNewestSnapshot();
      step.close();
      ui::messageBox("Cannot reassemble area", {}, ui::kOk | ui::kIconError);
      return;
    }
    step.close();
    RefreshArea(index);
    document->UpdateChartPresentation();
    if (areas > 1) {
      char text[64];
      std::snprintf(text, sizeof text, "%d new area(s) created", areas - 1);
      ui::messageBox(text, {}, ui::kOk | ui::kIconInformation);
    }
  }
}

void DraskEditorTree::OnTestElement() {
  DraskEditorDoc* document = EditorDocument();
  _chart_* chart = GetChart();
  const std::uint32_t data = ItemData(GetSelectedItem());
  const auto index = static_cast<std::int32_t>(IndexOf(data));
  if (!chart || index <= 0 || static_cast<std::uint32_t>(index) == kSummary) return;
  ChTopology* topology = &chart->topology;
  ch_StartChangeLog(topology);
  switch (TagOf(data)) {
    case kEdges:
      chart::model::clearElementFlags(topology, kChKindEdge, index, kChElemChecked);
      ch_CheckEdge(topology, index);
      break;
    case kContours:
      chart::model::clearElementFlags(topology, kChKindLine, index, kChElemChecked);
      ch_CheckLine(topology, index);
      break;
    case kAreas:
      chart::model::clearElementFlags(topology, kChKindArea, index, kChElemChecked);
      ch_CheckArea(topology, index);
      break;

    default:
      ch_StopChangeLog(topology);
      return;
  }
  ch_LogChange(topology, TagOf(data) == kEdges ? kChKindEdge : TagOf(data) == kContours ? kChKindLine : kChKindArea,
               index);
  NotifyChangeLog();
  ch_StopChangeLog(topology);
  if (document) document->UpdateChartPresentation();
}

void DraskEditorTree::OnToggleQueried() {
  DraskEditorDoc* document = EditorDocument();
  if (!document) return;
  if (selectedQueriedSet() >= 0) {
    OnClearQueriedGroup();
    return;
  }
  const std::uint32_t data = ItemData(GetSelectedItem());
  if (TagOf(data) != kFeature || IndexOf(data) == kSummary) return;
  const int set = document->FindFreeQuerySet(true);
  if (set >= 0) document->AddRemoveQueried(set, {static_cast<std::int32_t>(IndexOf(data))});
}

void DraskEditorTree::OnClearQueriedGroup() {
  DraskEditorDoc* document = EditorDocument();
  const int set = selectedQueriedSet();
  if (!document || set < 0) return;
  if (document->GetActiveQuerySet() == set + 1) document->SetActiveQuerySet(0);
  document->ClearQuerySet(set);
}

void DraskEditorTree::OnActiveQueried() {
  DraskEditorDoc* document = EditorDocument();
  const int set = selectedQueriedSet();
  if (!document || set < 0) return;
  document->SetActiveQuerySet(document->GetActiveQuerySet() == set + 1 ? 0 : set + 1);
}

void DraskEditorTree::OnQueriedPresentation() {
  DraskEditorDoc* document = EditorDocument();
  const int set = selectedQueriedSet();
  if (!document || set < 0 || !document->GetActiveChart()) return;
  for (int other = 0; other < DraskEditorDoc::kQueriedSetCount; ++other)
    if (other != set) document->QueriedSet(other).queriedPresentation = false;
  editor::Filter& filter = document->QueriedSet(set);
  filter.queriedPresentation = !filter.queriedPresentation;
  if (filter.inUse) document->UpdateChartPresentation();
}

void DraskEditorTree::OnHighlightQueried() {
  DraskEditorDoc* document = EditorDocument();
  const int set = selectedQueriedSet();
  _chart_* chart = document ? document->GetActiveChart() : nullptr;
  if (!chart || set < 0) return;
  document->ClearHighlights(false);
  const std::vector<std::uint32_t>& members = document->QueriedSet(set).references;
  for (auto member = members.rbegin(); member != members.rend(); ++member)
    document->AddHighlight({*member & 0xFF, static_cast<std::int32_t>(*member >> 8), 0, chart});
  document->UpdateAllViews(nullptr, kHintHighlightsChanged, nullptr);
}

void DraskEditorTree::OnColourQueried() {
  DraskEditorDoc* document = EditorDocument();
  const int set = selectedQueriedSet();
  if (!document || set < 0 || !document->GetActiveChart()) return;
  editor::Filter& filter = document->QueriedSet(set);
  if (filter.colour == -1) {
    std::int32_t colour = 0;
    if (!document->ChooseColour(colour)) return;
    filter.colour = colour;
  } else {
    filter.colour = -1;
  }
  document->ResetQueriedSetCache(-1);
  document->RedrawViews(0);
}

void DraskEditorTree::OnEditCoordinates() {
  std::uint32_t kind = 0;
  std::int32_t index = 0;
  if (!selectedObject(kind, index)) return;
  std::vector<ChElementRef> list{chMakeRef(index, kind)};
  if (ui::Document* document = GetDocument()) document->UpdateAllViews(this, kHintEditCoordinates, &list);
}

// ---- The document's side ----------------------------------------------------------------------

bool DraskEditorDoc::HasEditorTree() const { return m_editorTree != nullptr; }

void DraskEditorDoc::RefreshQueriedGroup(int set) {
  if (m_editorTree) m_editorTree->RefreshQueriedGroup(set);
}

void DraskEditorDoc::RelabelQueriedGroups(int previous, int current) {
  if (m_editorTree) m_editorTree->RelabelQueriedGroups(previous, current);
}

// The tree filled again: its labels follow the label flags and switches now set.
void DraskEditorDoc::RelabelTree() {
  if (m_editorTree) m_editorTree->ShowChart(m_editorTree->GetChart());
}

void DraskEditorDoc::CollapseEditorTree() {
  if (m_editorTree) m_editorTree->CollapseAll();
}

void DraskEditorDoc::RefreshTreeFromChangeLog() {
  if (m_editorTree) m_editorTree->NotifyChangeLog();
}

void DraskEditorDoc::ShowEngineCode(int code) {
  char text[64];
  std::snprintf(text, sizeof text, "Chart engine error %d", code);
  ui::messageBox(text, {}, ui::kOk | ui::kIconError);
}

void DraskEditorDoc::RollBackNewestSnapshot() {
  _chart_* chart = GetActiveChart();
  if (!chart || m_undo.empty()) return;
  restoreHead(m_undo, chart);
  afterUndoOrRedo();
}
