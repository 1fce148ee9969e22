/*
 * Gives a chart tree its commands, context menu, row labels and change broadcasts. The selected
 * item's data word, a tag plus an index, is what the Caret methods decode, and the command
 * handlers and menu predicates build on their answers. The constructor registers the command
 * table; a menu request first drops items whose record is gone and then filters the menu rows by
 * their predicates. Element commands are held back while the document is busy. Edits reach the
 * other views through SendElementChanged, and document hints come back in through OnUpdate.
 */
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
#include "chart/model/feature_view.h"
#include "support/dictionary/dict_handle.h"
#include "workspace/chart_list_texts.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"

namespace {

// Copies the characters, so the result stays valid when the CUniString, often the shared m_text
// buffer, is formatted again.
std::u16string treeText(const CUniString& text) { return std::u16string(text.Text()); }
std::u16string decimalText(long long value) {
  // The digits and a possible minus sign are plain ASCII, so widening them char by char gives
  // correct UTF-16.
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Ring entry bits: 0x80 the ring was tested, 0x02 it is an edge (else a contour).
constexpr std::uint32_t kRingTested = 0x80;
// The remaining low bits of a ring entry are findings that GetAreaRingText turns into words, and
// they are read there only when kRingTested is set.
constexpr std::uint32_t kRingIsEdge = 0x02;

}  // namespace

namespace app {

using namespace ctx_tree;

namespace {

constexpr std::uint16_t kPaperDictionaryCode = paper_chart::kDictionaryId;
constexpr std::uint16_t kSourceZoneClass = paper_chart::kClassSourceZone;
constexpr std::uint16_t kInsetClass = paper_chart::kClassInsetChartReference;
// Despite the constant's name, OnLoadLinkedChart reads this attribute's value as the file name of
// the linked chart.
constexpr std::int16_t kLinkedChartAttribute = paper_chart::kAttrDrawingStyle;

bool IsElementCommand(int command) {
  // The range test relies on the ids from kCmdTreeDeleteElement to kCmdTreeReassemble being
  // contiguous: an id placed between them is gated by CanRunElementCommand as well. The other
  // three lie outside that range and are named one by one.
  return (command >= kCmdTreeDeleteElement && command <= kCmdTreeReassemble) || command == kCmdTreeEditLinks ||
         command == kCmdTreeEditCoordinates || command == kCmdTreeToggleQueried;
}

// The script entries as menu items, those of sub-menus in line.
void AppendScripts(const std::vector<MenuEntry>& entries, std::vector<CtxMenuItem>& menu) {
  for (const MenuEntry& entry : entries) {
    // An entry with children only passes them on; its own id and text do not reach the menu.
    // Recursion keeps the entries in their original order at every depth.
    if (entry.children.empty()) menu.push_back({entry.id, entry.text});
    else AppendScripts(entry.children, menu);
  }
}

}  // namespace

// The registered span points into a static array, so it stays valid for as long as the tree does.
TorvaneTree::TorvaneTree() { RegisterCommands(CommandTable()); }

std::span<const TreeCommand<TorvaneTree>> TorvaneTree::CommandTable() {
  using T = TorvaneTree;
  // These helpers are static so that the captureless lambdas in the table can call them.
  static constexpr auto document = [](const T& t) { return dynamic_cast<TorvaneDoc*>(t.GetDocument()); };
  static constexpr auto ready = [](const T& t) { return t.CanRunElementCommand(); };
  // The visual table goes to a feature of the active chart.
  static constexpr auto visualTableTarget = [](const T& t) {
    // Row 0 is a valid feature, so only kSummary is ruled out here, not index 0.
    const std::uint32_t data = t.ItemData(t.GetSelectedItem());
    return document(t) && t.CanRunElementCommand() && document(t)->GetActiveChart() && TagOf(data) == kFeature &&
           IndexOf(data) != kSummary;
  };
  static const TreeCommand<T> kCommands[] = {
      {ids::kCmdRunScript, ids::kCmdLastScript,
       [](T& t, int id) {
         std::int32_t index = 0;
         // Kind 0 means the selected item takes no scripts, and then the id is dropped without
         // running anything. The index is filled in by the same call and goes to the document with
         // the kind.
         const int kind = t.CaretScriptKind(index);
         if (kind && document(t) && t.CanRunElementCommand()) document(t)->OnElementScript(id, kind, index);
       },
       ready},
      {kCmdLoadLinkedChart, kCmdLoadLinkedChart, [](T& t, int) { t.OnLoadLinkedChart(); }},
      {ids::kCmdApplyVisualTableToObject, ids::kCmdApplyVisualTableToObject,
       [](T& t, int) {
         // The predicate asks only that some chart is active. The caret index is a row in this
         // tree's chart, so the handler also requires that chart to be the active one before it
         // passes the row on.
         if (visualTableTarget(t) && t.GetChart() == document(t)->GetActiveChart())
           document(t)->ApplyVisualTableToFeature(t.GetChart(), t.CaretIndex());
       },
       visualTableTarget},
      {kCmdCollapseTree, kCmdCollapseTree, [](T& t, int) { t.CollapseAll(); }},
  };
  return kCommands;
}

bool TorvaneTree::OnCommand(int command) {
  // A blocked element command does not reach the base, so nothing runs; the caller just gets what
  // HandlesCommand says about the id.
  if (IsElementCommand(command) && !CanRunElementCommand()) return HandlesCommand(command);
  return DraskEditorTree::OnCommand(command);
}

bool TorvaneTree::OnUpdateCommand(int command, platform::ui::CommandState& state) {
  // The base fills in the state first, and the busy check may then only disable. In the other
  // order the base could enable the command again.
  const bool handled = DraskEditorTree::OnUpdateCommand(command, state);
  if (handled && IsElementCommand(command) && !CanRunElementCommand()) state.enabled = false;
  return handled;
}

// False for any document that is not a TorvaneDoc, and while edit mode, the editor or Java is
// active. OnCommand, OnUpdateCommand and the command table all ask here, so a further blocking
// state belongs in this one place.
bool TorvaneTree::CanRunElementCommand() const {
  auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
  return document && !document->IsEditModeActive() && !document->IsEditorBusy() && !document->IsJavaBusy();
}

// Returns the kind bit that selects the scripts: 64 for a feature, 1, 2, 4 or 8 for a node, edge,
// contour or area, and 0 for none. The feature test must come before the zero test, because
// feature row 0 is valid while element index 0 is not. The index is written even when 0 is
// returned, so callers must check the kind first.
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

// Does no checking: on a summary item this is kSummary cast to a signed number. Test the caret
// with CaretIsFeature or CaretElementTag before using the result as a row.
std::int32_t TorvaneTree::CaretIndex() const {
  return static_cast<std::int32_t>(IndexOf(ItemData(GetSelectedItem())));
}

// True only for a row that is still live in the table, so a tree item that outlived its feature
// answers false.
bool TorvaneTree::CaretIsFeature() const {
  const std::uint32_t data = ItemData(GetSelectedItem());
  return TagOf(data) == kFeature && IndexOf(data) != kSummary &&
         chart::model::FeatureRows(GetFeatureTable()).isLive(CaretIndex());
}

// Call only after CaretIsFeature has returned true; the row is looked up without a check of its
// own.
chart::model::FeatureRow TorvaneTree::CaretFeature() const {
  return chart::model::FeatureRows(GetFeatureTable())[CaretIndex()];
}

// Returns 0 for anything but a single element, so callers can use the result both as a yes or no
// and as the tag. Group headings, with index 0 or kSummary, also give 0.
std::uint32_t TorvaneTree::CaretElementTag() const {
  const std::uint32_t data = ItemData(GetSelectedItem());
  const std::uint32_t tag = TagOf(data);
  const bool element = tag == kNodes || tag == kEdges || tag == kContours || tag == kAreas;
  return element && IndexOf(data) != 0 && IndexOf(data) != kSummary ? tag : 0;
}

// Tells an item whose record was deleted from one that never had a record. Headings, summaries and
// other items without a record count as not gone, so they keep their menu.
bool TorvaneTree::CaretIsGone() const {
  const std::uint32_t data = ItemData(GetSelectedItem());
  if (TagOf(data) == kFeature && IndexOf(data) != kSummary) return !CaretIsFeature();
  const std::uint32_t tag = CaretElementTag();
  if (tag == 0) return false;
  const chart::model::Elements elements = ElementTables();
  // Tree tags and element kinds are separate numberings; a contour in the tree is a line in the
  // element tables. The last branch can stand for areas because CaretElementTag returns no other
  // tag.
  const std::uint32_t kind = tag == kNodes      ? kChKindNode
                            : tag == kEdges    ? kChKindEdge
                            : tag == kContours ? kChKindLine
                                               : kChKindArea;
  return !elements.present() || !elements.isLive(kind, CaretIndex());
}

std::span<const TreeMenuRow<TorvaneTree>> TorvaneTree::MenuTable() {
  using T = TorvaneTree;
  static constexpr auto document = [](const T& t) { return dynamic_cast<TorvaneDoc*>(t.GetDocument()); };
  static constexpr auto feature = [](const T& t) { return t.CaretIsFeature(); };
  static constexpr auto element = [](const T& t) { return t.CaretElementTag() != 0; };
  static constexpr auto object = [](const T& t) { return feature(t) || element(t); };
  static constexpr auto ring = [](const T& t) {
    return t.CaretElementTag() == kContours || t.CaretElementTag() == kAreas;
  };
  // A feature with geometry and every element but a sounding edge can be edited on the chart.
  static constexpr auto shapeEditable = [](const T& t) {
    // The feature case must return here, since the later tests know only elements. The edge lookup
    // below has no liveness check and depends on ContextMenuItems having turned away a caret that
    // is gone.
    if (feature(t)) return t.CaretFeature().hasGeometry();
    if (t.CaretElementTag() == kEdges) return !t.ElementTables().edges()[t.CaretIndex()].is3D();
    return element(t);
  };
  // Wider than shapeEditable: a feature without geometry still shows its attribute and link
  // commands, so the separator after them is needed too.
  static constexpr auto afterEditing = [](const T& t) { return feature(t) || shapeEditable(t); };
  // A feature without a class has no dictionary.
  static constexpr auto dictionaryOf = [](const T& t) {
    // Reads the caret feature unchecked, so each caller tests feature(t) first. A row without a
    // class passes -1 as its dictionary index.
    const chart::model::FeatureRow row = t.CaretFeature();
    return ch_ChartDictionary(t.GetFeatureTable(), row.hasClass() ? row.dictIndex() : -1);
  };
  // A feature whose dictionary has a visual table, unless it is the paper-chart dictionary.
  static constexpr auto visualTable = [](const T& t) {
    // The order matters: feature and document are tested before dictionaryOf and HasVisualTableFor
    // use them.
    return feature(t) && document(t) && Dict_GetVersion(dictionaryOf(t)) != kPaperDictionaryCode &&
           document(t)->HasVisualTableFor(dictionaryOf(t));
  };
  // A feature with a current queried-object set to go into or out of.
  static constexpr auto queryable = [](const T& t) {
    return feature(t) && document(t) && document(t)->FindFreeQuerySet(false) >= 0;
  };
  static constexpr auto linkedChart = [](const T& t) {
    const int code = feature(t) ? t.CaretFeature().classCode() : 0;
    return code == kInsetClass || code == kSourceZoneClass;
  };
  static constexpr auto queriedGroup = [](const T& t) { return document(t) && t.selectedQueriedSet() >= 0; };
  static constexpr auto branch = [](const T& t) { return t.HasChildItems(t.GetSelectedItem()); };
  static const TreeMenuRow<T> kMenu[] = {
      {kCmdTreeOverviewThenHighlight, "Overview then Highlight"},
      {kCmdTreeHighlight, "&Highlight"},
      {kCmdTreeOverview, "&Overview"},
      {0},
      {kCmdTreePreviousObject, "Previous Object"},
      {0},
      {kCmdCollapseTree, "Collapse All"},
      // A feature's or an element's own commands.
      {0, nullptr, object},
      {kCmdTreeEditAttributes, "Edit &Attributes", feature},
      {kCmdTreeEditGeometry, "Edit &Geometry", shapeEditable},
      {kCmdTreeEditCoordinates, "Edit &Coordinates", shapeEditable},
      {kCmdTreeEditLinks, "Edit &Links", feature},
      {0, nullptr, afterEditing},
      {ids::kCmdApplyVisualTableToObject, "Apply Visual Table", visualTable},
      {0, nullptr, visualTable},
      {kCmdTreeToggleQueried, nullptr, queryable,
       [](const T& t) {
         // Uses the same set number that queryable found to be 0 or more. Whether the caret row is
         // already in that set decides between the two labels.
         const std::vector<std::int32_t> rows = document(t)->QueriedRows(document(t)->FindFreeQuerySet(false));
         const bool member = std::find(rows.begin(), rows.end(), t.CaretIndex()) != rows.end();
         return member ? "Remove from Queried Objects" : "Add to Queried Objects";
       }},
      {0, nullptr, queryable},
      // "Run Script..." and after it the scripts for the item's kind; a
      // feature's by the first three letters of its class's acronym.
      {ids::kCmdRunScript, "Run Script...", object, nullptr,
       [](const T& t, const TreeMenuRow<T>& row, std::vector<CtxMenuItem>& menu) {
         std::int32_t index = 0;
         const int kind = t.CaretScriptKind(index);
         std::string filter;
         if (feature(t)) {
           // A negative item means the class is not in the dictionary and leaves the filter empty,
           // which is passed on as a null pointer. Otherwise an acronym such as DEPARE becomes
           // "dep".
           const std::int16_t item = Dict_ObjectItemByCode(t.CaretFeature().classCode(), dictionaryOf(t));
           filter = item >= 0 ? std::string(Dict_GetItemAcronym(item, dictionaryOf(t))).substr(0, 3) : "";
           std::transform(filter.begin(), filter.end(), filter.begin(),
                          [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
         }
         // The list starts with the row's own entry, so "Run Script..." appears even when there is
         // no document to add scripts.
         std::vector<MenuEntry> scripts{{row.text, row.id, {}}};
         if (document(t)) document(t)->InsertElementScripts(kind, scripts, filter.empty() ? nullptr : &filter);
         AppendScripts(scripts, menu);
       }},
      {0, nullptr, linkedChart},
      {kCmdLoadLinkedChart, nullptr, linkedChart,
       [](const T& t) {
         // linkedChart lets just two classes through, so whatever is not an inset is a source
         // zone.
         return t.CaretFeature().classCode() == kInsetClass ? "Load Inset PC" : "Load Source Chart";
       }},
      {0, nullptr, element},
      {kCmdTreeDeleteElement, nullptr, element,
       [](const T& t) {
         switch (t.CaretElementTag()) {
           case kNodes: return "&Delete Node";
           case kEdges: return "&Delete Edge";
           case kContours: return "&Delete Contour";
           default: return "&Delete Area";
         }
       }},
      {0, nullptr, ring},
      {kCmdTreeReassemble, "&Reassemble", ring},
      {kCmdTreeTest, "&Test", ring},
      // A queried group's commands.
      {0, nullptr, queriedGroup},
      {editor::kCmdEditQueried, "Edit Queried Objects...", queriedGroup},
      {editor::kCmdDeleteQueried, "Delete Queried Objects", queriedGroup},
      {editor::kCmdChangeQueriedClass, "Change Objects Class...", queriedGroup},
      {0, nullptr, queriedGroup},
      {kCmdTreeQueriedPresentation, "Queried Presentation", queriedGroup},
      {kCmdTreeColourQueried, nullptr, queriedGroup,
       [](const T& t) {
         // A colour of -1 means the set has none yet, and the label then offers to choose one.
         return document(t)->QueriedSet(t.selectedQueriedSet()).colour != -1 ? "Colored Queried Objects"
                                                                            : "Coloring Queried Objects...";
       }},
      {kCmdTreeHighlightQueried, "Highlight Queried Objects", queriedGroup},
      {editor::kCmdClearQueried, "Clear Queried Objects", queriedGroup},
      {0, nullptr, queriedGroup},
      {kCmdTreeActiveQueried, "Active Queried Objects", queriedGroup},
      {0, nullptr, branch},
      {kCmdTreeSaveToFile, "Save to File...", branch},
  };
  return kMenu;
}

std::vector<CtxMenuItem> TorvaneTree::ContextMenuItems() {
  // Must come before the rows are evaluated: their predicates index the tables by the caret and
  // would otherwise reach a deleted record.
  if (CaretIsGone()) return {};
  return MenuOfRows(*this, MenuTable());
}

void TorvaneTree::OnSelectionChanged(const QModelIndex& item) {
  // Selecting the same item again stops here, so the other views do not get the same selection
  // broadcast twice.
  if (item == m_lastSelection) return;
  m_lastSelection = item;
  // The base takes the item as the selection first: the element is read from it.
  DraskEditorTree::OnSelectionChanged(item);
  CtxSheetDoc* document = GetDocument();
  const ChElementRef reference = GetSelectedElementRef();
  if (document && reference != 0 && GetChart()) {
    const std::uint32_t kind = chRefBits(reference);
    // This list is a local passed by address, so a receiving view must copy what it wants to keep
    // after the call.
    std::vector<CtxObjSelection> selected{
        {static_cast<int>(kind), chRefIndex(reference), 0, GetChart(), &GetChart()->topology}};
    document->UpdateAllViews(this, kHintSelectionChanged, &selected);
  }
}

// Searches only the top level and gives an invalid index when nothing matches, so callers must
// test isValid.
QModelIndex TorvaneTree::RootItem(std::uint32_t data) const {
  for (int row = 0; row < Model().rowCount(); ++row)
    if (ItemData(Model().index(row, 0)) == data) return Model().index(row, 0);
  return {};
}

void TorvaneTree::RefreshPaperChartGroup() {
  auto* document = dynamic_cast<TorvaneDoc*>(GetDocument());
  ChFeatureTable* table = GetFeatureTable();
  if (!document || !table) return;
  // Without editAll the tree is only collapsed and no group is added.
  if (!document->Settings().editAll) {
    CollapseAll();
    return;
  }
  int position = -1;
  // Runs from the last dictionary down and stops at the first hit, so with several matches the
  // highest index wins.
  for (int i = table->dictionaryCount - 1; i >= 0 && position < 0; --i)
    if (Dict_GetVersion(ch_ChartDictionary(table, i)) == kPaperDictionaryCode) position = i;
  if (position < 0) return;
  // Group items carry the dictionary position plus one: the dictionary at position 2 has group
  // index 3.
  const std::uint32_t index = static_cast<std::uint32_t>(position + 1);
  const QModelIndex group = RootItem(Data(kFeatureObjects, index));
  if (group.isValid()) {
    CollapseItem(group);
    return;
  }
  // Keeps groups in dictionary order by inserting after the nearest earlier one present. For
  // position 2 it looks for group 2, then group 1; if only group 1 is there, at row 4, the new
  // group goes to row 5. With no earlier group it goes to the end.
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
  // The tree item may outlast its feature, so a freed row is turned away before its record is
  // read.
  if (ch_IsRowFree(table, row)) return;
  ChFeature* record = ch_FeatureAt(table, row);
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_GetFeatureAttr(record, kLinkedChartAttribute, dictionary, &type, nullptr);
  if (!value || !*value) return;
  // The length is capped at 256 bytes, so a value without a terminator in that range still gives a
  // bounded name.
  const std::string name(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), 256));
  // The linked chart lies in the folder of the chart that names it.
  const std::string path = ChartFolderText(GetChart()) + name;
  // The chart list is not refreshed chart by chart while the file loads.
  std::vector<CChartListView*> lists;
  // Walks a copy of the view list, so a change to the document's own list during the loop cannot
  // upset the iteration.
  for (platform::ui::View* view : std::vector<platform::ui::View*>(document->Views()))
    if (auto* list = dynamic_cast<CChartListView*>(view)) {
      list->SetDocument(nullptr);
      lists.push_back(list);
    }
  _chart_* opened = document->OpenChartFile(path);
  // Runs whether or not the chart opened; skipping it on failure would leave the lists without a
  // document.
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
  // The phantom mark is shown for untested areas too. The findings further down, including the
  // soundness check, are added only once the area has been checked.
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
  // A negative p asks for the heading above the rings. The mask keeps the low 24 bits of the
  // count, so 0x01000003 reads as "Contours: 3".
  if (p < 0) return u"Contours: " + decimalText(area.refCount() & 0xFFFFFF);
  if (p >= std::ssize(area.refs())) return {};
  const ChElementRef ring = area.refs()[static_cast<std::size_t>(p)];
  const bool edge = ring & kRingIsEdge;
  const std::int32_t index = chRefIndex(ring);
  std::u16string text = edge ? treeText(FormatEdgeName(m_text, index, Topology(), GetNameStyle()))
                             : treeText(FormatContourName(m_text, index, nullptr, 0));
  // An untested ring shows just its name, as its result bits mean nothing yet. A low byte of 0x93
  // has the bits 0x80, 0x10, 0x02 and 0x01: a tested edge that gets only ", reversed".
  if (!(ring & kRingTested)) return text;
  if (!(ring & 0x01)) text += u", not contour";
  if (ring & 0x20) text += u", wrong nest";
  if (ring & 0x04) text += u", crossed";
  if (ring & 0x08) text += u", touched";
  if (edge && (ring & 0x10)) text += u", reversed";
  if (edge && (ring & 0x40)) text += u", masked";
  // This flag belongs to the edge or contour itself, not to the ring entry. It stays 0 when the
  // index is outside the table, so a stale reference adds no text.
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
  // Everything but a valid vertex of a connected edge is left to the base, including negative and
  // too large indexes, so the array reads below stay in range.
  if (i < 0 || !edge.isConnected() || i >= std::ssize(edge.vertices())) return DraskEditorTree::GetVertexText(n, i);
  // A connected edge names its ends by their nodes and always shows where a vertex lies.
  const auto at = static_cast<std::size_t>(i);
  std::u16string text;
  // With four vertices, 0 shows the begin node, 3 the end node, and the two between show "[1]" and
  // "[2]". Depths are read only for a 3D edge.
  if (i == 0) text = treeText(FormatNodeName(m_text, edge.beginNode(), Topology(), GetNameStyle()));
  else if (i == edge.vertexCount() - 1) text = treeText(FormatNodeName(m_text, edge.endNode(), Topology(), GetNameStyle()));
  else text = u"[" + decimalText(i) + u"]";
  text += u" " + FormatPointText(edge.vertices()[at]);
  if (edge.is3D()) text += u" : " + decimalText(edge.depths()[at]);
  return text;

}

// Wraps one reference in a list, the form kHintElementsChanged carries, and names no sender. The
// list lives only until UpdateAllViews returns.
void TorvaneTree::SendElementChanged(ChElementRef ref) {
  CtxSheetDoc* document = GetDocument();
  if (!document) return;
  std::vector<ChElementRef> changed{ref};
  document->UpdateAllViews(nullptr, kHintElementsChanged, &changed);
}

// Like the four overrides after it, this lets the base handle the change first and then broadcasts
// it to the document's views.
void TorvaneTree::NotifyNodeChanged(std::int32_t n) {
  DraskEditorTree::NotifyNodeChanged(n);
  SendElementChanged(chMakeRef(n, kChKindNode));
}

void TorvaneTree::NotifyEdgeChanged(std::int32_t n) {
  DraskEditorTree::NotifyEdgeChanged(n);
  SendElementChanged(chMakeRef(n, kChKindEdge));
}

// Contours are broadcast under the line kind, as in CaretIsGone.
void TorvaneTree::NotifyContourChanged(std::int32_t n) {
  DraskEditorTree::NotifyContourChanged(n);
  SendElementChanged(chMakeRef(n, kChKindLine));
}

void TorvaneTree::NotifyAreaChanged(std::int32_t n) {
  DraskEditorTree::NotifyAreaChanged(n);
  SendElementChanged(chMakeRef(n, kChKindArea));
}

// A feature travels in the same reference form as an element, with its table row as the index and
// its own kind.
void TorvaneTree::NotifyFeatureChanged(std::int32_t row) {
  DraskEditorTree::NotifyFeatureChanged(row);
  SendElementChanged(chMakeRef(row, kElemFeatureObject));
}

void TorvaneTree::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  if (hint == kHintActiveChartChanged || hint == kHintChartRemoved) {
    CtxSheetDoc* document = GetDocument();
    _chart_* active = document ? document->GetActiveChart() : nullptr;
    // After a removal ShowChart is called even if the active pointer equals the tree's own; an
    // active-chart hint matters only when the two differ. Neither hint is passed on to the base.
    if (active != GetChart() || hint == kHintChartRemoved) ShowChart(nullptr);
    return;
  }
  DraskEditorTree::OnUpdate(sender, hint, object);
}

}  // namespace app
