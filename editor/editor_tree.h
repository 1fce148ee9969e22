#pragma once
// DraskEditorTree: the tree of the editor's active chart over the dataset
// tree. It groups features by dictionary ("EditAll") or shows the first
// dictionary's classes at the root, adds the "Chart description" item and the
// groups of the eight queried-object sets, keeps its items in step with
// edits, and carries out the commands of its context menu on the selected
// item. Logic only: a CtxTreePane shows it.

#include <cstdint>
#include <string>
#include <vector>

#include "workspace/ctx_tree_view.h"

class DraskEditorDoc;

// Tags of the items only this tree makes.
inline constexpr std::uint32_t kTreeQueriedGroup = 0xE0;  // index: set number 1 to 8
inline constexpr std::uint32_t kTreeFeatureRange = 0xB4;  // index: the range's last row
inline constexpr int kImageQueriedGroup = 9;
inline constexpr int kImageDescription = 6;
inline constexpr int kImageClass = 5;
inline constexpr int kImageRange = 4;

// Commands of the tree's context menu.
inline constexpr int kCmdTreeDeleteElement = 701;
inline constexpr int kCmdTreeEditAttributes = 702;
inline constexpr int kCmdTreeEditGeometry = 703;
inline constexpr int kCmdTreeReassemble = 704;
inline constexpr int kCmdTreeTest = 705;
inline constexpr int kCmdTreeEditLinks = 706;
inline constexpr int kCmdTreeToggleQueried = 707;
inline constexpr int kCmdTreeEditCoordinates = 996;
inline constexpr int kCmdTreeActiveQueried = 2920;
inline constexpr int kCmdTreeHighlightQueried = 32823;
inline constexpr int kCmdTreeQueriedPresentation = 32826;
inline constexpr int kCmdTreeColourQueried = 32899;


class DraskEditorTree : public CtxTreeView {
 public:
  DraskEditorTree();
  ~DraskEditorTree() override;

  DraskEditorDoc* EditorDocument() const;
  // Fills the tree for chart (the active chart when null); the flags of the
  // dataset tree do not apply.
  void ShowChart(_chart_* chart, std::uint32_t flags = 0) override;
  // The feature label flags the tree copied when it was filled.
  std::uint32_t LabelFlags() const { return m_labelFlags; }
  // Adds the active chart's element to the document's selection (once),
  // shown in the map view first when asked.
  void SelectElement(int kind, std::int32_t index, bool show);
  // The tree's action on an element of the active chart (also the message
  // views' double click): the element becomes the only highlighted one;
  // with show the view moves to it first. A missing element only clears the
  // highlighting.
  void ApplyActionToElement(int kind, std::int32_t index, std::int32_t sub, int show) override;

  int ExpandItem(const QModelIndex& item) override;
  int ExpandClass(const QModelIndex& item) override;
  // Without "FullTopology": attributes, one geometry child by the feature's
  // geometry kind, then "Linked objects: %d"; with it, the base's view.
  int ExpandFeatureItem(const QModelIndex& item) override;
  // Without "FullTopology": the vertex list, "Referenced objects: %d" (users
  // directly and through contours and areas), then the edge's attributes.
  int ExpandEdgeItem(const QModelIndex& item) override;
  std::u16string GetFeatureText(std::int32_t row) override;
  std::u16string GetContourText(std::int32_t n) override;
  void RefreshFeature(std::int32_t row) override;
  // Sorted, repeats and references of collapsed groups dropped; then per
  // "SyncTreeOnEdit" refreshed (1), the tree collapsed (2) or nothing (0);
  // the other views hear of the list (kHintScriptChanges, last reference first).
  void NotifyElementsChanged(int count, const ChElementRef* references) override;
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

  // ---- Queried groups (set 0 to 7) ----
  QModelIndex FindQueriedGroup(int set) const;
  // The group removed and, when the set is in use, inserted again as the
  // last root item (expanded as before) and the set made active.
  void RefreshQueriedGroup(int set);
  // "*" moves from the previous active group's text to the new one's.
  void RelabelQueriedGroups(int previous, int current);

  // The lines of "Chart description": datum, scale, borders, paper size and
  // the projection with its parameters. The borders take the coordinate
  // format of option 24; under integer chart coordinates (0x200), which are
  // no angle format, degrees, minutes and seconds with the letter first.
  std::vector<std::string> DescriptionLines();
  // A point of a contour's findings: "... : ..." for the null point,
  // "[x : y]" under integer chart coordinates, else latitude " : " longitude.
  std::u16string PointText(const _xy_& point);
  // After Undo and Redo: every expanded root item but the queried groups is
  // filled again in place (collapsed and expanded), the selection kept.
  void ReexpandItems() override;

  // ---- Commands on the selected item ----
  void OnDeleteElement();
  void OnEditGeometry();
  void OnReassemble();
  void OnTestElement();
  void OnToggleQueried();
  void OnClearQueriedGroup();
  void OnActiveQueried();
  void OnQueriedPresentation();
  void OnEditCoordinates();
  void OnHighlightQueried();
  void OnColourQueried();

 private:
  std::u16string queriedGroupText(int set) const;
  int selectedQueriedSet() const;
  // The kind (1, 2, 4, 8 or 64) and index of the selected element or
  // feature; false for any other item.
  bool selectedObject(std::uint32_t& kind, std::int32_t& index) const;
  int expandQueriedGroup(const QModelIndex& item);
  // The geometry child's elements: a node, an edge, a contour's edges or an
  // area's rings.
  int expandFeatureGeometry(const QModelIndex& item);
  void insertEdgeReference(const QModelIndex& parent, ChElementRef ref, const std::u16string& suffix, int image);
  void insertChartDescription();
  // The set of the queried group above a class or range item; -1 when none.
  int queriedSetAbove(const QModelIndex& classItem) const;
  void registerCommands();

  std::uint32_t m_labelFlags = 0;
};
