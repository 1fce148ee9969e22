#pragma once
// CtxUpdPane: the window of the update tree. It shows the tree's item model
// with the update pictures (an applied update or record carries a green
// tick, one applied with an error a red one), hands double clicks and the
// context menu to the tree and carries out its expansions and selections.

#include <QMenu>

#include "platform/ui/uni_tree_view.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/ctx_upd_view.h"

// The ten pictures of the update tree's items, in the order of ctx_upd::Image.
QList<QIcon> CtxUpdImages();

class CtxUpdPane : public platform::ui::CUniTreeView, public CtxTreeControl {
 public:
  // The tree outlives the pane.
  explicit CtxUpdPane(CtxUpdView& tree, QWidget* parent = nullptr);
  ~CtxUpdPane() override;

  CtxUpdView& Tree() { return m_tree; }
  // "Save to file" (1664), a separator, "Collapse Tree" (1666).
  QMenu* BuildContextMenu();

  void ShowExpanded(const QModelIndex& item, bool expanded) override;
  void ShowSelected(const QModelIndex& item) override;
  void SetRedraw(bool on) override;

  std::int32_t OnItemDoubleClick(const QModelIndex& item) override;
  std::int32_t OnSelectionChanged(const QModelIndex& item) override;
  std::int32_t OnContextMenu(int x, int y) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CtxUpdView& m_tree;
};
