#pragma once
// CtxTreePane: the window of a dataset tree. It shows the tree's item model,
// hands expand requests, double clicks, selection changes and context menus
// to the tree, and carries out the expansions and selections the tree makes.

#include <QMenu>

#include "platform/ui/uni_tree_view.h"
#include "workspace/ctx_tree_view.h"

// The nine pictures of the tree's items, in the order of ctx_tree::Image.
QList<QIcon> CtxTreeImages();

class CtxTreePane : public platform::ui::CUniTreeView, public CtxTreeControl {
 public:
  // The tree outlives the pane.
  explicit CtxTreePane(CtxTreeView& tree, QWidget* parent = nullptr);
  ~CtxTreePane() override;

  CtxTreeView& Tree() { return m_tree; }
  // The tree's context menu (1646) as it would show now.
  QMenu* BuildContextMenu();

  // What the tree does to the window.
  void ShowExpanded(const QModelIndex& item, bool expanded) override;
  void ShowSelected(const QModelIndex& item) override;
  void SetRedraw(bool on) override;
  void ShowFont(platform::gdi::HFONT font) override;

  std::int32_t OnSelectionChanged(const QModelIndex& item) override;
  std::int32_t OnExpandRequest(const QModelIndex& item) override;
  std::int32_t OnItemDoubleClick(const QModelIndex& item) override;
  std::int32_t OnContextMenu(int x, int y) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CtxTreeView& m_tree;
};
