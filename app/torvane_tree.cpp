#include "app/torvane_tree.h"

#include <vector>

#include <algorithm>
#include <cstring>

#include "app/frame_ids.h"
#include "app/torvane_doc.h"
#include "appcore/area_soundness.h"
#include "appcore/uni_string.h"
#include "chart/model/element_view.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "workspace/ctx_sheet_doc.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "workspace/chart_list_texts.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"

namespace {

std::u16string treeText(const CUniString& text) { return std::u16string(text.Text()); }
std::u16string decimalText(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Ring entry bits: 0x80 the ring was tested, 0x02 it is an edge (else a contour).
constexpr std::uint32_t kRingTested = 0x80;
constexpr std::uint32_t kRingIsEdge = 0x02;

}  // namespace

namespace app {

using namespace ctx_tree;

namespace {

constexpr std::uint16_t kPaperDictionaryCode = paper_chart::kDictionaryId;
constexpr std::uint16_t kSourceZoneClass = paper_chart::kClassSourceZone;
constexpr std::uint16_t kInsetClass = paper_chart::kClassInsetChartReference;
constexpr std::int16_t kLinkedChartAttribute = paper_chart::kAttrDrawingStyle;

bool IsElementCommand(int command) {
  return (command >= kCmdTreeDeleteElement && command <= kCmdTreeReassemble) || command == kCmdTreeEditLinks ||
         command == kCmdTreeEditCoordinates;
}

std::vector<CtxMenuItem> Flatten(const std::vector<MenuEntry>& entries, bool enabled) {
  std::vector<CtxMenuItem> items;
  for (const MenuEntry& entry : entries) {
    if (entry.children.empty()) {
      items.push_back({entry.id, entry.text, false, enabled});
      continue;
    }
    for (CtxMenuItem& child : Flatten(entry.children, enabled)) items.push_back(child);
  }
  return items;
}

}  // namespace

TorvaneTree::TorvaneTree() {
  const auto enabledWhenReady = [this](int, platform::ui::CommandState& state) { state.enabled = CanRunElementCommand(); };
  AddCommandRange(ids::kCmdRunScript, ids::kCmdLastScript, [this](int command) {
    std::int32_t index = 0;
    const int kind = CaretScriptKind(index);
    auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
    if (kind && document && CanRunElementCommand()) document->OnElementScript(command, kind, index);
  }, enabledWhenReady);
  AddCommand(kCmdLoadLinkedChart, [this](int) { OnLoadLinkedChart(); });
  AddCommand(ids::kCmdApplyVisualTableToObject, [this](int) {
    auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
    const std::uint32_t data = ItemData(GetSelectedItem());
    if (!document || !CanRunElementCommand() || GetChart() != document->GetActiveChart()) return;
    if (TagOf(data) == kFeature && IndexOf(data) != kSummary)
      document->ApplyVisualTableToFeature(GetChart(), static_cast<std::int32_t>(IndexOf(data)));
  }, [this](int, platform::ui::CommandState& state) {
    auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
    const std::uint32_t data = ItemData(GetSelectedItem());
    state.enabled = document && CanRunElementCommand() && document->GetActiveChart() && TagOf(data) == kFeature &&
                    IndexOf(data) != kSummary;
  });
  AddCommand(kCmdCollapseTree, [this](int) { CollapseAll(); });
}

bool TorvaneTree::OnCommand(int command) {
  if (IsElementCommand(command) && !CanRunElementCommand()) return HandlesCommand(command);
  return DraskEditorTree::OnCommand(command);
}

bool TorvaneTree::OnUpdateCommand(int command, platform::ui::CommandState& state) {
  const bool handled = DraskEditorTree::OnUpdateCommand(command, state);
  if (handled && IsElementCommand(command) && !CanRunElementCommand()) state.enabled = false;
  return handled;
}

bool TorvaneTree::CanRunElementCommand() const {
  auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
  return document && !document->IsEditModeActive() && !document->IsEditorBusy() && !document->IsJavaBusy();
}

int TorvaneTree::CaretScriptKind(std::int32_t& index) const {
  const std::uint32_t data = ItemData(GetSelectedItem());
  index = static_cast<std::int32_t>(IndexOf(data));
  if (TagOf(data) == kFeature && IndexOf(data) != kSummary) return 64;
  if (index == 0 || IndexOf(data) == kSummary) return 0;
  switch (TagOf(data)) {
    case kNodes: return 1;
    case kEdges: return 2;
    case kContours: return 4;
    case kAreas: return 8;
    default: return 0;
  }
}

std::vector<CtxMenuItem> TorvaneTree::ContextMenuItems() const {
  std::vector<CtxMenuItem> menu{{kCmdTreeOverviewThenHighlight, "Overview then Highlight"},
                                {kCmdTreeHighlight, "&Highlight", GetAction() == kCmdTreeHighlight},
                                {kCmdTreeOverview, "&Overview", GetAction() == kCmdTreeOverview},
                                {},
                                {kCmdTreePreviousObject, "Previous Object"},
                                {},
                                {kCmdCollapseTree, "Collapse All"}};
  auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
  const QModelIndex caret = GetSelectedItem();
  const std::uint32_t data = ItemData(caret);
  const std::uint32_t tag = TagOf(data);
  const std::int32_t index = static_cast<std::int32_t>(IndexOf(data));
  const chart::model::Elements elements = ElementTables();
  ChFeatureTable* table = GetFeatureTable();
  const bool scriptsEnabled = CanRunElementCommand();
  const auto addScripts = [&](int kind, const std::string* filter) {
    // The scripts follow the "Run Script..." item they are inserted after.
    std::vector<MenuEntry> scripts{{"Run Script...", ids::kCmdRunScript, {}}};
    if (document) document->InsertElementScripts(kind, scripts, filter);
    for (CtxMenuItem& item : Flatten(scripts, scriptsEnabled)) menu.push_back(item);
  };
  if (caret.isValid() && tag == kFeature && IndexOf(data) != kSummary) {
    if (!table || ch_IsRowFree(table, index)) return {};
    ChFeature* record = ch_FeatureAt(table, index);
    const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    menu.push_back({});
    menu.push_back({kCmdTreeEditAttributes, "Edit &Attributes"});
    if (ch_GetFeatureGeomRef(record)) {
      menu.push_back({kCmdTreeEditGeometry, "Edit &Geometry"});
      menu.push_back({kCmdTreeEditCoordinates, "Edit &Coordinates"});
    }
    menu.push_back({kCmdTreeEditLinks, "Edit &Links"});
    menu.push_back({});
    if (document && Dict_GetVersion(dictionary) != kPaperDictionaryCode && document->HasVisualTableFor(dictionary)) {
      menu.push_back({ids::kCmdApplyVisualTableToObject, "Apply Visual Table"});
      menu.push_back({});
    }
    if (document) {
      const int set = document->FindFreeQuerySet(false);
      if (set >= 0) {
        const std::vector<std::int32_t> rows = document->QueriedRows(set);
        const bool member = std::find(rows.begin(), rows.end(), index) != rows.end();
        menu.push_back({kCmdTreeToggleQueried, member ? "Remove from Queried Objects" : "Add to Queried Objects",
                        false, scriptsEnabled});
        menu.push_back({});
      }
    }
    const std::int16_t classItem = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
    const std::string acronym = classItem >= 0 ? Dict_GetItemAcronym(classItem, dictionary) : "";
    std::string filter = acronym.substr(0, 3);
    std::transform(filter.begin(), filter.end(), filter.begin(), [](unsigned char c) { return std::tolower(c); });
    addScripts(64, filter.empty() ? nullptr : &filter);
    const int code = ch_GetFeatureCode(record);
    if (code == kInsetClass || code == kSourceZoneClass) {
      menu.push_back({});
      menu.push_back({kCmdLoadLinkedChart, code == kInsetClass ? "Load Inset PC" : "Load Source Chart"});
    }
  } else if (caret.isValid() && (tag == kNodes || tag == kEdges || tag == kContours || tag == kAreas) && index != 0 &&
             IndexOf(data) != kSummary) {
    if (!elements.present()) return {};
    if (tag == kNodes) {
      if (!elements.nodes().isLive(index)) return {};
      menu.insert(menu.end(), {{}, {kCmdTreeEditGeometry, "Edit &Geometry"}, {kCmdTreeEditCoordinates, "Edit &Coordinates"}, {}});
      addScripts(1, nullptr);
      menu.insert(menu.end(), {{}, {kCmdTreeDeleteElement, "&Delete Node"}});
    } else if (tag == kEdges) {
      if (!elements.edges().isLive(index)) return {};
      menu.push_back({});
      if (!elements.edges()[index].is3D())
        menu.insert(menu.end(), {{kCmdTreeEditGeometry, "Edit &Geometry"}, {kCmdTreeEditCoordinates, "Edit &Coordinates"}, {}});
      addScripts(2, nullptr);
      menu.insert(menu.end(), {{}, {kCmdTreeDeleteElement, "&Delete Edge"}});
    } else {
      const bool contour = tag == kContours;
      if (!elements.isLive(contour ? kChKindLine : kChKindArea, index)) return {};
      menu.insert(menu.end(), {{}, {kCmdTreeEditGeometry, "Edit &Geometry"}, {kCmdTreeEditCoordinates, "Edit &Coordinates"}, {}});
      addScripts(contour ? 4 : 8, nullptr);
      menu.insert(menu.end(), {{}, {kCmdTreeDeleteElement, contour ? "&Delete Contour" : "&Delete Area"}, {},
                               {kCmdTreeReassemble, "&Reassemble"}, {kCmdTreeTest, "&Test"}});
    }
  } else if (caret.isValid() && tag == kTreeQueriedGroup && document) {
    const int set = index - 1;
    const editor::Filter& filter = document->QueriedSet(set);
    menu.insert(menu.end(), {{},
                             {editor::kCmdEditQueried, "Edit Queried Objects..."},
                             {editor::kCmdDeleteQueried, "Delete Queried Objects"},
                             {editor::kCmdChangeQueriedClass, "Change Objects Class..."},
                             {},
                             {kCmdTreeQueriedPresentation, "Queried Presentation", filter.queriedPresentation},
                             filter.colour != -1 ? CtxMenuItem{kCmdTreeColourQueried, "Colored Queried Objects", true}
                                                 : CtxMenuItem{kCmdTreeColourQueried, "Coloring Queried Objects..."},
                             {kCmdTreeHighlightQueried, "Highlight Queried Objects"},
                             {editor::kCmdClearQueried, "Clear Queried Objects"},
                             {},
                             {kCmdTreeActiveQueried, "Active Queried Objects", document->GetActiveQuerySet() == set + 1}});
  }
  if (caret.isValid() && HasChildItems(caret)) {
    menu.push_back({});
    menu.push_back({kCmdTreeSaveToFile, "Save to File..."});
  }
  for (CtxMenuItem& item : menu)
    if (IsElementCommand(item.command)) item.enabled = item.enabled && scriptsEnabled;
  return menu;
}

void TorvaneTree::OnSelectionChanged(const QModelIndex& item) {
  if (item == m_lastSelection) return;
  m_lastSelection = item;
  // The base takes the item as the selection first: the element is read from it.
  DraskEditorTree::OnSelectionChanged(item);
  CtxSheetDoc* document = GetDocument();
  const ChElementRef reference = GetSelectedElementRef();
  if (document && reference != 0 && GetChart()) {
    const std::uint32_t kind = chRefBits(reference);
    std::vector<CtxObjSelection> selected{
        {static_cast<int>(kind), chRefIndex(reference), 0, GetChart(), &GetChart()->topology}};
    document->UpdateAllViews(this, kHintSelectionChanged, &selected);
  }
}

QModelIndex TorvaneTree::RootItem(std::uint32_t data) const {
  for (int row = 0; row < Model().rowCount(); ++row)
    if (ItemData(Model().index(row, 0)) == data) return Model().index(row, 0);
  return {};
}

void TorvaneTree::RefreshPaperChartGroup() {
  auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
  ChFeatureTable* table = GetFeatureTable();
  if (!document || !table) return;
  if (!document->Settings().editAll) {
    CollapseAll();
    return;
  }
  int position = -1;
  for (int i = table->dictionaryCount - 1; i >= 0 && position < 0; --i)
    if (Dict_GetVersion(ch_ChartDictionary(table, i)) == kPaperDictionaryCode) position = i;
  if (position < 0) return;
  const std::uint32_t index = static_cast<std::uint32_t>(position + 1);
  const QModelIndex group = RootItem(Data(kFeatureObjects, index));
  if (group.isValid()) {
    CollapseItem(group);
    return;
  }
  int row = Model().rowCount();
  for (int earlier = position; earlier >= 1; --earlier) {
    const QModelIndex before = RootItem(Data(kFeatureObjects, static_cast<std::uint32_t>(earlier)));
    if (before.isValid()) {
      row = before.row() + 1;
      break;
    }
  }
  constexpr int kDictionaryImage = 5;
  InsertExpandableItem(GetDictionaryText(position), {}, row, Data(kFeatureObjects, index), kDictionaryImage);
}

void TorvaneTree::RebuildGroups() { ShowChart(nullptr); }

void TorvaneTree::OnLoadLinkedChart() {
  auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
  const std::uint32_t data = ItemData(GetSelectedItem());
  ChFeatureTable* table = GetFeatureTable();
  if (!document || !table || TagOf(data) != kFeature || IndexOf(data) == kSummary) return;
  const std::int32_t row = static_cast<std::int32_t>(IndexOf(data));
  if (ch_IsRowFree(table, row)) return;
  ChFeature* record = ch_FeatureAt(table, row);
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_GetFeatureAttr(record, kLinkedChartAttribute, dictionary, &type, nullptr);
  if (!value || !*value) return;
  const std::string name(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), 256));
  // The linked chart lies in the folder of the chart that names it.
  const std::string path = ChartFolderText(GetChart()) + name;
  // The chart list is not refreshed chart by chart while the file loads.
  std::vector<CChartListView*> lists;
  for (platform::ui::View* view : std::vector<platform::ui::View*>(document->Views()))
    if (auto* list = dynamic_cast<CChartListView*>(view)) {
      list->SetDocument(nullptr);
      lists.push_back(list);
    }
  _chart_* opened = document->OpenChartFile(path);
  for (CChartListView* list : lists) {
    list->SetDocument(document);
    list->Refill();
  }
  if (opened) document->UpdateViews(1);
}

std::u16string TorvaneTree::GetAreaText(std::int32_t n) {
  const auto areas = ElementTables().areas();
  if (!areas.contains(n)) return {};
  const std::uint8_t flags = areas[n].flags();
  std::u16string text = treeText(FormatAreaName(m_text, n, nullptr, 0));
  if (flags & kChElemMarked) text += u" phantom";
  if (!(flags & kChElemChecked)) return text;
  text += u" tested";
  if (flags & kChElemDegenerate) text += u", degenerat";
  if (!appcore::IsAreaSound(Topology(), n)) text += u", has problems";
  return text;
}

std::u16string TorvaneTree::GetAreaRingText(std::int32_t n, std::int32_t p) {
  const chart::model::Elements elements = ElementTables();
  if (!elements.areas().contains(n)) return {};
  const auto area = elements.areas()[n];
  if (p < 0) return u"Contours: " + decimalText(area.refCount() & 0xFFFFFF);
  if (p >= std::ssize(area.refs())) return {};
  const ChElementRef ring = area.refs()[static_cast<std::size_t>(p)];
  const bool edge = ring & kRingIsEdge;
  const std::int32_t index = chRefIndex(ring);
  std::u16string text = edge ? treeText(FormatEdgeName(m_text, index, Topology(), GetNameStyle()))
                             : treeText(FormatContourName(m_text, index, nullptr, 0));
  if (!(ring & kRingTested)) return text;
  if (!(ring & 0x01)) text += u", not contour";
  if (ring & 0x20) text += u", wrong nest";
  if (ring & 0x04) text += u", crossed";
  if (ring & 0x08) text += u", touched";
  if (edge && (ring & 0x10)) text += u", reversed";
  if (edge && (ring & 0x40)) text += u", masked";
  std::uint16_t flags = 0;
  if (edge && elements.edges().contains(index)) flags = elements.edges()[index].flags();
  if (!edge && elements.lines().contains(index)) flags = elements.lines()[index].flags();
  if (flags & kChElemOverlapping) text += u", tightened";
  return text;
}

std::u16string TorvaneTree::GetVertexText(std::int32_t n, std::int32_t i) {
  const auto edges = ElementTables().edges();
  if (!edges.contains(n)) return {};
  const auto edge = edges[n];
  if (i < 0 || !edge.isConnected() || i >= std::ssize(edge.vertices())) return DraskEditorTree::GetVertexText(n, i);
  // A connected edge names its ends by their nodes and always shows where a vertex lies.
  const auto at = static_cast<std::size_t>(i);
  std::u16string text;
  if (i == 0) text = treeText(FormatNodeName(m_text, edge.beginNode(), Topology(), GetNameStyle()));
  else if (i == edge.vertexCount() - 1) text = treeText(FormatNodeName(m_text, edge.endNode(), Topology(), GetNameStyle()));
  else text = u"[" + decimalText(i) + u"]";
  text += u" " + FormatPointText(edge.vertices()[at]);
  if (edge.is3D()) text += u" : " + decimalText(edge.depths()[at]);
  return text;

}

void TorvaneTree::SendElementChanged(ChElementRef ref) {
  CtxSheetDoc* document = GetDocument();
  if (!document) return;
  std::vector<ChElementRef> changed{ref};
  document->UpdateAllViews(nullptr, kHintElementsChanged, &changed);
}

void TorvaneTree::NotifyNodeChanged(std::int32_t n) {
  DraskEditorTree::NotifyNodeChanged(n);
  SendElementChanged(chMakeRef(n, kChKindNode));
}

void TorvaneTree::NotifyEdgeChanged(std::int32_t n) {
  DraskEditorTree::NotifyEdgeChanged(n);
  SendElementChanged(chMakeRef(n, kChKindEdge));
}

void TorvaneTree::NotifyContourChanged(std::int32_t n) {
  DraskEditorTree::NotifyContourChanged(n);
  SendElementChanged(chMakeRef(n, kChKindLine));
}

void TorvaneTree::NotifyAreaChanged(std::int32_t n) {
  DraskEditorTree::NotifyAreaChanged(n);
  SendElementChanged(chMakeRef(n, kChKindArea));
}

void TorvaneTree::NotifyFeatureChanged(std::int32_t row) {
  DraskEditorTree::NotifyFeatureChanged(row);
  SendElementChanged(chMakeRef(row, kElemFeatureObject));
}

void TorvaneTree::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  if (hint == kHintActiveChartChanged || hint == kHintChartRemoved) {
    CtxSheetDoc* document = GetDocument();
    _chart_* active = document ? document->GetActiveChart() : nullptr;
    if (active != GetChart() || hint == kHintChartRemoved) ShowChart(nullptr);
    return;
  }
  DraskEditorTree::OnUpdate(sender, hint, object);
}

}  // namespace app
