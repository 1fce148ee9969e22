#pragma once
// TorvaneTree: the workbench's "Active Chart Tree". It is the editor's tree
// over the document's active chart, follows that chart as it changes, and
// writes the markers the chart tests leave on areas, rings and vertices into
// the item texts. Logic only: a CtxTreePane shows it in the frame's pane.

#include <cstdint>
#include <string>

#include "editor/editor_tree.h"

namespace app {

class TorvaneTree : public DraskEditorTree {
 public:
  static constexpr int kCmdLoadLinkedChart = 32817;

  TorvaneTree();

  std::u16string GetAreaText(std::int32_t n) override;
  std::u16string GetAreaRingText(std::int32_t n, std::int32_t p) override;
  std::u16string GetVertexText(std::int32_t edge, std::int32_t i) override;
  // The other panes hear of a changed element after the tree: the element
  // list hint with the one reference follows the tree's own change hint.
  void NotifyNodeChanged(std::int32_t n) override;
  void NotifyEdgeChanged(std::int32_t n) override;
  void NotifyContourChanged(std::int32_t n) override;
  void NotifyAreaChanged(std::int32_t n) override;
  void NotifyFeatureChanged(std::int32_t row) override;
  // The workbench's menu by the caret item: the tree's actions, then the
  // element's editing commands and scripts (empty for a deleted element).
  std::vector<CtxMenuItem> ContextMenuItems() const override;
  // The tree's own selection action, then hint 3 with the selected element
  // to the views, once per item.
  void OnSelectionChanged(const QModelIndex& item) override;
  // The script, visual table and linked-chart commands need no edit mode, no
  // busy editor and no running Java program.
  bool CanRunElementCommand() const;
  // The editor's element commands (701-704, 706, 996) are greyed and refused
  // in an edit mode, while the editor is busy or a Java program runs.
  bool OnCommand(int command) override;
  bool OnUpdateCommand(int command, platform::ui::CommandState& state) override;
  // After a visual table or a new object: the paper-chart dictionary's
  // object group is collapsed (refilled when opened) or inserted after the
  // nearest earlier dictionary's group; with "EditAll" off the whole tree is
  // collapsed instead.
  void RefreshPaperChartGroup();
  // The active chart's groups built anew at the root.
  virtual void RebuildGroups();
  // "Load Source Chart" / "Load Inset PC": the chart the feature's attribute
  // 1655 names, in the folder of the tree's chart.
  void OnLoadLinkedChart();
  // A new active chart, or a chart gone, fills the tree anew.
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

 private:
  void SendElementChanged(ChElementRef ref);
  // The caret item's script kind (64, 1, 2, 4, 8) and index; 0 for none.
  int CaretScriptKind(std::int32_t& index) const;
  // The root item with the data word, invalid when none has it.
  QModelIndex RootItem(std::uint32_t data) const;

  QPersistentModelIndex m_lastSelection;
};

}  // namespace app
