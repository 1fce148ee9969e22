#pragma once
// CtxTreeView: the dataset tree. It shows one chart as the roots "Nodes",
// "Edges", "Contours", "Areas" and "Feature objects" (or one dictionary, or
// the object classes). Every item carries only a 32-bit data word: a kind tag
// in the high byte and an index in the low 24 bits, so the tree knows what an
// item stands for without bookkeeping of its own and never holds pointers
// into the chart. Children are made only when an item is expanded, long
// element lists are cut into groups of 20000 indices, and every text is built
// afresh from the chart. Almost every operation is virtual, so the editor's
// and the main window's trees can replace single steps.
//
// The tree works on its item model; a window that shows it (a pane) is told
// of expansions and selections through CtxTreeControl, so the whole logic
// runs without a widget.

#include <QPersistentModelIndex>

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "appcore/uni_string.h"
#include "chart/model/chart_handle.h"
#include "chart/model/chart_types.h"
#include "chart/model/element_view.h"
#include "platform/gdi/handles.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/uni_tree_model.h"
#include "workspace/resource.h"

class CtxSheetDoc;
struct ChFeatureTable;
struct DictHandle;

// Kind tags of the item data word (bits 24-31).
namespace ctx_tree {
inline constexpr std::uint32_t kFeatureObjects = 0xA0;  // index 0: root; else dictionary position + 1
inline constexpr std::uint32_t kClass = 0xA1;           // object class code
inline constexpr std::uint32_t kFeature = 0xB0;         // feature row
inline constexpr std::uint32_t kGeometry = 0xB1;
inline constexpr std::uint32_t kLinks = 0xB2;
inline constexpr std::uint32_t kFeatureGroup = 0xB4;
inline constexpr std::uint32_t kAttribute = 0xC0;       // attribute code
inline constexpr std::uint32_t kDescription = 0xD0;
inline constexpr std::uint32_t kReferencing = 0xF0;     // referencing features
inline constexpr std::uint32_t kNodes = 0xF1;
inline constexpr std::uint32_t kNodeEdges = 0xF2;
inline constexpr std::uint32_t kNodeGroup = 0xF3;
inline constexpr std::uint32_t kEdges = 0xF4;
inline constexpr std::uint32_t kVertices = 0xF5;
inline constexpr std::uint32_t kEdgeOwners = 0xF6;
inline constexpr std::uint32_t kEdgeGroup = 0xF7;
inline constexpr std::uint32_t kContours = 0xF8;
inline constexpr std::uint32_t kContourEdges = 0xF9;
inline constexpr std::uint32_t kContourAreas = 0xFA;
inline constexpr std::uint32_t kContourGroup = 0xFB;
inline constexpr std::uint32_t kAreas = 0xFC;
inline constexpr std::uint32_t kAreaRings = 0xFD;
inline constexpr std::uint32_t kAreaGroup = 0xFE;
// The index of a summary item that stands for a list.
inline constexpr std::uint32_t kSummary = 0xFFFFFF;
inline constexpr std::uint32_t kIndexMask = 0xFFFFFF;

inline constexpr std::uint32_t Data(std::uint32_t tag, std::uint32_t index) { return tag << 24 | (index & kIndexMask); }
inline constexpr std::uint32_t TagOf(std::uint32_t data) { return data >> 24; }
inline constexpr std::uint32_t IndexOf(std::uint32_t data) { return data & kIndexMask; }

// Images of the tree's image list.
enum Image { kImageNode, kImageEdge, kImageLine, kImageArea, kImageFeatureOnly, kImageFeature, kImageAttribute,
             kImageEdge3D, kImageVertices };

// Elements per group of a long element list.
inline constexpr std::int32_t kGroupSize = 20000;

// ShowChart flags.
inline constexpr std::uint32_t kShowDescription = 0x100000;
inline constexpr std::uint32_t kShowNodes = 0x200000;
inline constexpr std::uint32_t kShowEdges = 0x400000;
inline constexpr std::uint32_t kShowContours = 0x800000;
inline constexpr std::uint32_t kShowAreas = 0x1000000;
inline constexpr std::uint32_t kShowFeatures = 0x2000000;
inline constexpr std::uint32_t kShowClasses = 0x4000000;
inline constexpr std::uint32_t kShowInitial = 0x3F00000;
// The dictionary number or class code below the flags.
inline constexpr std::uint32_t kShowChoiceMask = 0xFFFFF;

inline constexpr std::uint32_t kInitialDescriptionMode = 2699;
// Charts of this feature-table format type have no dataset description.
inline constexpr std::uint32_t kFormatWithoutDescription = 12;
}  // namespace ctx_tree

struct ChDatasetParams;

// The lines of a dataset's description records, as the tree's items and the
// dataset report show them (the update tree describes its files with them).
std::vector<std::string> DatasetDsidLines(const ChDatasetParams& params);
std::vector<std::string> DatasetDssiLines(const ChDatasetParams& params);
// Coded datums and units through the dictionary (lines of attributes it lacks
// are left out); the report writes COMF as a plain number.
std::vector<std::string> DatasetDspmLines(const ChDatasetParams& params, const DictHandle* dictionary, bool report);

// The trees' "Save to file" (1664): the item's text and those of its
// descendants (two blanks further in per level) into a text file the user
// names, headed by the chart's name; a closed branch only after the user agrees.
void SaveTreeBranchToFile(const platform::ui::UniTreeModel& model, const QModelIndex& item, _chart_* chart);
void AppendTreeBranchText(const platform::ui::UniTreeModel& model, std::u16string& text, const QModelIndex& item,
                          int level);

// The hint object of the locate (101) and change (102) hints: an element
// reference (index << 8 | kind), a position within the element (-1: none)
// and the sending tree's chart. It lives only during the update call.
struct CtxTreeObjector {
  ChElementRef ref = 0;
  std::int32_t subPosition = -1;
  _chart_* chart = nullptr;
};

// One entry of a context menu; command 0 is a separator.
struct CtxMenuItem {
  int command = 0;
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool operator==(const CtxMenuItem&) const = default;
};

// A row of a tree class's command table: the command (a range for the
// scripts), its handler, which works on the caret item and refuses what that
// item cannot take, and its update rule: when the command is enabled and when
// it carries a check mark (null: always enabled, never checked). Each class of
// the tree chain registers its own table in its constructor.
template <class Tree>
struct TreeCommand {
  int first;
  int last;
  void (*run)(Tree& tree, int id);
  bool (*enabled)(const Tree& tree) = nullptr;
  bool (*checked)(const Tree& tree) = nullptr;
};

// A row of a tree's context menu, in menu order: the command (0: a
// separator), its text, when the caret item's menu offers it (null: always),
// the text when it depends on the caret item, and for a range the items that
// stand in its place (the scripts). An item's enabled state and check mark are
// its command's update rule, as everywhere the command is shown.
template <class Tree>
struct TreeMenuRow {
  int id;
  const char* text = nullptr;
  bool (*offered)(const Tree& tree) = nullptr;
  const char* (*textFor)(const Tree& tree) = nullptr;
  void (*items)(const Tree& tree, const TreeMenuRow& row, std::vector<CtxMenuItem>& menu) = nullptr;
};

// The handler and the update rule of a row, working on the tree that registers them.
template <class Tree>
platform::ui::CommandTarget::Handler TreeCommandHandler(Tree& tree, const TreeCommand<Tree>& row) {
  return [&tree, run = row.run](int id) { run(tree, id); };
}
template <class Tree>
platform::ui::CommandTarget::UpdateHandler TreeCommandRule(const Tree& tree, const TreeCommand<Tree>& row) {
  return [&tree, enabled = row.enabled, checked = row.checked](int, platform::ui::CommandState& state) {
    state.enabled = !enabled || enabled(tree);
    state.checked = checked && checked(tree);
  };
}

// The rows the caret item's menu offers, each item in the state its command's
// update rule gives it in the tree.
template <class Tree>
std::vector<CtxMenuItem> MenuOfRows(Tree& tree, std::span<const TreeMenuRow<Tree>> rows) {
  std::vector<CtxMenuItem> menu;
  for (const TreeMenuRow<Tree>& row : rows) {
    if (row.offered && !row.offered(tree)) continue;
    if (row.items) {
      row.items(tree, row, menu);
      continue;
    }
    if (row.id == 0) {
      menu.emplace_back();
      continue;
    }
    menu.push_back({row.id, row.textFor ? row.textFor(tree) : row.text});
  }
  for (CtxMenuItem& item : menu) {
    if (item.command == 0) continue;
    platform::ui::CommandState state;
    tree.OnUpdateCommand(item.command, state);
    item.enabled = state.enabled;
    item.checked = state.checked;
  }
  return menu;
}

// What the window showing the tree does when the tree expands, collapses or
// selects an item. Without a window the tree keeps the states in its model.
class CtxTreeControl {
 public:
  virtual ~CtxTreeControl() = default;
  virtual void ShowExpanded(const QModelIndex& item, bool expanded) = 0;
  // Selects the item (invalid: none) and scrolls it into view.
  virtual void ShowSelected(const QModelIndex& item) = 0;
  // Switches drawing off and on around large changes.
  virtual void SetRedraw(bool on) = 0;
  // The document's interface font changed; null means the default font.
  virtual void ShowFont(platform::gdi::HFONT font) { (void)font; }
};

class CtxTreeView : public platform::ui::View {
 public:
  CtxTreeView();
  ~CtxTreeView() override;
  CtxTreeView(const CtxTreeView&) = delete;
  CtxTreeView& operator=(const CtxTreeView&) = delete;

  CtxSheetDoc* GetDocument() const;
  platform::ui::UniTreeModel& Model() { return *m_model; }
  const platform::ui::UniTreeModel& Model() const { return *m_model; }
  void SetControl(CtxTreeControl* control) { m_control = control; }
  CtxTreeControl* Control() const { return m_control; }
  _chart_* GetChart() const { return m_chart; }
  std::uint32_t GetAction() const { return m_action; }
  std::uint32_t GetDescriptionMode() const { return m_descriptionMode; }
  platform::ui::Rect GetClientRect() const override { return {}; }

  // ---- Items ----
  std::uint32_t ItemData(const QModelIndex& item) const;
  int ItemImage(const QModelIndex& item) const;
  std::u16string ItemText(const QModelIndex& item) const;
  bool IsExpanded(const QModelIndex& item) const;
  bool HasChildItems(const QModelIndex& item) const;
  QModelIndex GetSelectedItem() const { return m_selected; }
  // Selects the item and scrolls it into view (invalid: no selection).
  void SelectItem(const QModelIndex& item);
  // The window's own expansion or collapse of an item (after the tree declined it).
  void OnItemExpandedByControl(const QModelIndex& item, bool expanded);
  // The window's selection changed: ApplySelection.
  virtual void OnSelectionChanged(const QModelIndex& item);

  // ---- Finding items (invalid when absent) ----
  QModelIndex FindChildItem(std::uint32_t tag, std::uint32_t index, const QModelIndex& parent) const;
  QModelIndex FindItemByData(std::uint32_t data, const QModelIndex& start = {}) const;
  QModelIndex FindNodesGroup() const;
  QModelIndex FindEdgesGroup() const;
  QModelIndex FindContoursGroup() const;
  QModelIndex FindAreasGroup() const;
  QModelIndex FindFeatureObjectsGroup() const;
  QModelIndex FindNodeItem(std::int32_t n) const;
  QModelIndex FindEdgeItem(std::int32_t n) const;
  QModelIndex FindContourItem(std::int32_t n) const;
  QModelIndex FindAreaItem(std::int32_t n) const;
  QModelIndex FindFeatureItem(std::int32_t row) const;
  QModelIndex FindDictionaryItem(std::int32_t identifier) const;
  QModelIndex FindClassItem(std::uint32_t code, std::int32_t dictionaryIdentifier) const;
  QModelIndex FindFeatureObjectsRoot() const;
  bool IsNodesExpanded() const;
  bool IsEdgesExpanded() const;
  bool IsContoursExpanded() const;
  bool IsAreasExpanded() const;
  QModelIndex GetGrandparentItem(const QModelIndex& item) const;

  // ---- Whole tree ----
  // The document's text font, then the initial chart display.
  virtual void OnInitialUpdate();
  // Deletes the children of the item and collapses it: its next expansion
  // builds them anew.
  void CollapseItem(const QModelIndex& item);
  // The description root keeps its children; the other roots lose theirs.
  virtual void CollapseAll();
  // The expanded roots built anew, the first visible and the selected item
  // kept (after undo, redo and applied updates). The dataset tree itself
  // keeps nothing to renew; the editor's tree does.
  virtual void ReexpandItems() {}
  // The previous mode; feature items get new texts when it changes.
  std::uint32_t SetDescriptionMode(std::uint32_t mode);
  // Renews the texts of the nodes and edges listed directly under their roots.
  void RefreshNodeAndEdgeTexts();
  ChFeatureTable* GetFeatureTable() const;
  // The items of the context menu (1646) for the current selection and action.
  virtual std::vector<CtxMenuItem> ContextMenuItems();
  // The commands this class handles, and the rows of its menu.
  static std::span<const TreeCommand<CtxTreeView>> CommandTable();
  static std::span<const TreeMenuRow<CtxTreeView>> MenuTable();

  // ---- Virtual operations, in slot order ----
  virtual QModelIndex InsertExpandableItem(const std::u16string& text, const QModelIndex& parent, int position,
                                           std::uint32_t data, int image);
  virtual QModelIndex InsertExpandableItemA(const std::string& text, const QModelIndex& parent, int position,
                                            std::uint32_t data, int image);
  virtual QModelIndex InsertLeafItem(const std::u16string& text, const QModelIndex& parent, std::uint32_t data,
                                     int image, int position);
  virtual std::u16string GetNodeText(std::int32_t n);
  virtual std::u16string GetEdgeText(std::int32_t n);
  virtual std::u16string GetContourText(std::int32_t n);
  virtual std::u16string GetAreaText(std::int32_t n);
  virtual std::u16string GetDictionaryText(int position);
  virtual std::u16string GetFeatureText(std::int32_t row);
  virtual std::u16string GetNodeObjectsText(std::int32_t n);
  virtual std::u16string GetNodeEdgeText(std::int32_t n, std::int32_t p);
  virtual std::u16string GetEdgeObjectsText(std::int32_t n);
  virtual std::u16string GetVertexText(std::int32_t edge, std::int32_t i);
  virtual std::u16string GetEdgeOwnerText(std::int32_t n, std::int32_t p);
  virtual std::u16string GetContourObjectsText(std::int32_t n, std::int32_t p);
  virtual std::u16string GetContourEdgeText(std::int32_t n, std::int32_t p);
  virtual std::u16string GetContourAreaText(std::int32_t n, std::int32_t p);
  virtual std::u16string GetAreaObjectsText(std::int32_t n, std::int32_t p);
  virtual std::u16string GetAreaRingText(std::int32_t n, std::int32_t p);
  virtual std::u16string GetLinkText(std::int32_t row, std::int32_t p);
  virtual std::u16string GetGroupText(char16_t character, std::int32_t row);
  virtual std::u16string GetReferencingFeatureText(std::int32_t row);
  virtual std::string FormatLatitudeText(double value, int format, int precision);
  virtual std::string FormatLongitudeText(double value, int format, int precision);
  virtual int ExpandDescription(const QModelIndex& item);
  virtual int ExpandNodes(const QModelIndex& item);
  virtual int ExpandEdges(const QModelIndex& item);
  virtual int ExpandContours(const QModelIndex& item);
  virtual int ExpandAreas(const QModelIndex& item);
  virtual int ExpandNodeItem(const QModelIndex& item);
  virtual int ExpandNodeEdges(const QModelIndex& item);
  virtual int ExpandEdgeItem(const QModelIndex& item);
  virtual int ExpandVertices(const QModelIndex& item);
  virtual int ExpandEdgeOwners(const QModelIndex& item);
  virtual int ExpandContourItem(const QModelIndex& item);
  virtual int ExpandContourEdges(const QModelIndex& item);
  virtual int ExpandContourAreas(const QModelIndex& item);
  virtual int ExpandAreaItem(const QModelIndex& item);
  virtual int ExpandAreaRings(const QModelIndex& item);
  virtual int ExpandFeatureObjects(const QModelIndex& item);
  virtual int ExpandDictionary(const QModelIndex& item);
  virtual int ExpandClass(const QModelIndex& item);
  virtual int ExpandFeatureItem(const QModelIndex& item);
  virtual int ExpandFeatureLinks(const QModelIndex& item);
  virtual int ExpandGeometry(const QModelIndex& item);
  virtual int ExpandLinkedObjects(const QModelIndex& item);
  // 0 for a free row, else 1.
  virtual int InsertFeatureAttributes(const QModelIndex& item);
  virtual std::u16string FormatPointText(const _xy_& point);
  virtual void ApplySelection();
  // Non-zero when the request was handled (the window then neither expands
  // nor collapses the item by itself).
  virtual int ExpandItem(const QModelIndex& item);
  virtual void ShowChart(_chart_* chart, std::uint32_t flags);
  virtual void RequestLocateNode(std::int32_t n);
  virtual void RequestLocateEdge(std::int32_t n, std::int32_t sub);
  virtual void RequestLocateContour(std::int32_t n, std::int32_t sub);
  virtual void RequestLocateArea(std::int32_t n, std::int32_t sub);
  virtual void RequestLocateFeature(std::int32_t row);
  virtual void AddDatasetDescription();
  virtual void ApplyActionToElement(int kind, std::int32_t index, std::int32_t sub, int show);
  // Name style bits 0x20 and 0x40 choose the record-name listing of nodes and edges.
  virtual std::uint32_t GetNameStyle();

  // ---- Update hints: locating (101) and changes (102) ----
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;
  virtual void LocateNode(std::int32_t n);
  virtual void LocateEdge(std::int32_t n, std::int32_t sub);
  virtual void LocateContour(std::int32_t n, std::int32_t sub);
  virtual void LocateArea(std::int32_t n, std::int32_t sub);
  virtual void ShowFeatureItem(std::int32_t row);
  virtual void RefreshNode(std::int32_t n);
  virtual void RefreshEdge(std::int32_t n);
  virtual void RefreshContour(std::int32_t n);
  virtual void RefreshArea(std::int32_t n);
  virtual void RefreshFeature(std::int32_t row);
  virtual void NotifyNodeChanged(std::int32_t n);
  virtual void NotifyEdgeChanged(std::int32_t n);
  virtual void NotifyContourChanged(std::int32_t n);
  virtual void NotifyAreaChanged(std::int32_t n);
  virtual void NotifyFeatureChanged(std::int32_t row);
  // Sorted by kind (bits 0xF) and index, without duplicates, sent from the last to the first.
  virtual void NotifyElementsChanged(int count, const ChElementRef* references);
  virtual void NotifyChangeLog();

  // ---- History of visited items, entry 0 the newest ----
  struct HistoryEntry {
    std::uint32_t tag = 0;
    std::uint32_t index = 0;
    std::int32_t subPosition = 0;
    std::uint32_t extra = 0;
    bool operator==(const HistoryEntry&) const = default;
  };
  static constexpr int kHistorySize = 40;
  const HistoryEntry& GetHistoryEntry(int i) const { return m_history[static_cast<std::size_t>(i)]; }
  virtual void PushHistory(std::uint32_t tag, std::uint32_t index, std::int32_t sub, std::uint32_t extra);
  virtual void GoToHistoryEntry(int i);
  virtual void GoTo(std::uint32_t tag, std::uint32_t index, std::int32_t sub, std::uint32_t extra);
  // Command 1644: back to the element visited before.
  void OnPreviousObject();
  // The window makes its splitter's first pane active; nothing here.
  virtual void ActivateSplitterPane() {}

  // ---- The "Data set description" branch ----
  virtual void FillDatasetDescription(const QModelIndex& parent);
  // The branch built anew (after updates were applied).
  void RefreshDatasetDescription();
  void InsertDsidItems(const QModelIndex& parent, const ChDatasetParams& params, std::uint32_t data, int image);
  void InsertDssiItems(const QModelIndex& parent, const ChDatasetParams& params, std::uint32_t data, int image);
  // The items of "Geodetic Context": datum, borders, paper size, projection.
  std::vector<std::string> GeodeticContextLines();

  // ---- Text exports ----
  // Command 1664: the selected branch's loaded texts into a text file the user names.
  void SaveBranchToFile(_chart_* chart);
  // The item's text and those of its descendants, two blanks further in per level.
  void AppendBranchText(std::u16string& text, const QModelIndex& item, int level) const;
  // The chart's file name without extension, " - " and the branch's first line,
  // cut before the first character a file name cannot hold.
  static std::string ProposedBranchFileName(const _chart_* chart, const std::u16string& branch);
  // The whole chart as indented narrow text in the ANSI page, lines ended by CR LF.
  void WriteDatasetReport(std::ostream& out);

  // The current action applied to the selected item (show: bring it into view).
  void ApplyActionToSelection(int show);
  // index << 8 | kind of the element behind the selection, 0 when none.
  ChElementRef GetSelectedElementRef() const;
  // The referencing feature of an edge at a position: its own, then those of
  // the contours and areas built on it; -1 past the end.
  std::int32_t GetEdgeUserFeature(std::int32_t edge, std::int32_t p) const;

 protected:
  // The table's commands handled by this tree (a later row of a number wins).
  template <class Tree>
  void RegisterCommands(std::span<const TreeCommand<Tree>> rows);
  // The frame of every expansion: true when the item had children (they are
  // gone now and it is collapsed), false when the caller should fill it.
  bool CollapseIfExpanded(const QModelIndex& item);
  // The frame of an element's item and of its member lists (memberList: the
  // element is the parent's): fill runs for an index inside the kind's table,
  // then the item is open. 0 without a chart.
  int ExpandElement(const QModelIndex& item, std::uint32_t kind, bool memberList,
                    const std::function<void(const chart::model::Elements& elements, std::int32_t n)>& fill);
  // Marks the item expanded and tells the window.
  void SetExpanded(const QModelIndex& item, bool expanded);
  ChTopology* Topology() const { return m_chart ? &m_chart->topology : nullptr; }
  chart::model::Elements ElementTables() const { return chart::model::Elements(Topology()); }
  DictHandle* NewestDictionary() const;
  void SendHint(std::int64_t hint, ChElementRef ref, std::int32_t sub);
  std::u16string FormatAttribute(std::uint16_t code, const void* data, const DictHandle* dictionary);
  // Live features of the dictionary per class position of the dictionary, and
  // the codes it lacks (at most 256); false when the tables cannot be had.
  virtual bool CountClasses(int position, std::vector<std::int32_t>& counts, std::vector<int>& foreign);
  // The dictionary of the coded description values, null when there is none.
  const DictHandle* DescriptionDictionary() const;

  CUniString m_text;  // work string of the text operations

 private:
  using ElementText = std::u16string (CtxTreeView::*)(std::int32_t);
  struct ElementKind;
  int ExpandTopology(const QModelIndex& item, const ElementKind& kind);
  void InsertElementAttributes(const QModelIndex& item, std::uint32_t kind, std::int32_t index);
  void InsertSummary(const QModelIndex& item, std::uint32_t tag, const std::u16string& text, int image);
  int LocateMember(const QModelIndex& item, std::uint32_t data);
  int LocateGeometry(const QModelIndex& item, std::uint32_t data);
  void SetItemText(const QModelIndex& item, const std::u16string& text);
  std::int32_t ElementIndexOf(const QModelIndex& item) const;
  void OnActionCommand(int command);
  using Expander = int (CtxTreeView::*)(const QModelIndex&);
  // The element's item, its root and group expanded on the way; invalid when absent.
  QModelIndex OpenElementItem(std::uint32_t rootTag, std::uint32_t groupTag, Expander expand, std::int32_t n);
  // The member item at sub of the element's summary item with that tag, both expanded as needed.
  QModelIndex OpenMemberItem(const QModelIndex& element, Expander expandElement, std::uint32_t summaryTag,
                             Expander expandSummary, std::int32_t sub);
  void ShowLocated(const QModelIndex& item);
  // The element's item shown, or with sub >= 0 its member at sub (nothing
  // when that is absent).
  void ShowLocatedMember(const QModelIndex& element, Expander expandElement, std::uint32_t summaryTag,
                         Expander expandSummary, std::int32_t sub);
  void RefreshElement(std::int32_t n, bool valid, std::uint32_t rootTag, std::uint32_t groupTag, Expander expand,
                      std::u16string (CtxTreeView::*text)(std::int32_t));
  bool IsLiveElement(std::uint32_t kind, std::int32_t n) const;
  void InsertDescriptionLines(const QModelIndex& parent, const std::vector<std::string>& lines, std::uint32_t data,
                              int image);

  std::unique_ptr<platform::ui::UniTreeModel> m_model;
  CtxTreeControl* m_control = nullptr;
  QPersistentModelIndex m_selected;
  _chart_* m_chart = nullptr;
  std::uint32_t m_action = kCmdTreeHighlight;
  std::uint32_t m_descriptionMode = ctx_tree::kInitialDescriptionMode;
  std::array<HistoryEntry, kHistorySize> m_history{};
};

template <class Tree>
void CtxTreeView::RegisterCommands(std::span<const TreeCommand<Tree>> rows) {
  Tree& tree = static_cast<Tree&>(*this);
  for (const TreeCommand<Tree>& row : rows)
    AddCommandRange(row.first, row.last, TreeCommandHandler(tree, row), TreeCommandRule(tree, row));
}
