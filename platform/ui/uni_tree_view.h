#pragma once
// CUniTreeView: the base of every tree pane of the workbench, a tree over a
// UniTreeModel. It draws each item's suffix (after the marker) in its own
// colour and face and bold or italic main texts, and hands clicks, keys,
// expansion requests, context menus, drags and copies to virtual operations
// that the derived trees override. Their answers mean what the tree's
// notifications mean: a non-zero OnExpandRequest swallows the click that
// caused it, a non-zero OnBeginDrag starts the drag, a zero OnItemCopied
// deletes the copy again. A tree without a parent widget sends nothing and
// takes every answer as 0. As a view of a document it hears the document's
// updates (OnUpdate), which the derived trees act on.

#include <QLabel>
#include <QPoint>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdint>

#include "platform/ui/doc_view.h"
#include "platform/ui/uni_tree_model.h"

namespace platform::ui {

class CUniTreeView : public QTreeView, public View {
 public:
  // Where the cursor lies in the picture that follows it during a drag.
  static constexpr QPoint kDragHotSpot{-10, -10};

  explicit CUniTreeView(QWidget* parent = nullptr);
  ~CUniTreeView() override;

  Rect GetClientRect() const override { return {0, 0, viewport()->width(), viewport()->height()}; }
  void RepaintNow() override { viewport()->repaint(); }

  UniTreeModel* Model() const { return m_model; }
  // Shows a model that lives elsewhere (its owner keeps it alive as long as
  // the tree); the tree's own model is dropped.
  void SetTreeModel(UniTreeModel* model);

  // The colour of the item texts (0x00BBGGRR); the palette's text colour
  // unless set.
  TreeColor TextColor() const;

  // Wide-text item operations.
  QModelIndex InsertItemW(std::uint32_t mask, const std::u16string& text, int image, int selectedImage,
                          std::uint32_t state, std::uint32_t stateMask, std::uint32_t data, const QModelIndex& parent,
                          const QModelIndex& after);
  QModelIndex InsertItemTextW(const std::u16string& text, const QModelIndex& parent, const QModelIndex& after);
  bool SetItemW(const QModelIndex& item, std::uint32_t mask, const std::u16string& text, int image, int selectedImage,
                std::uint32_t state, std::uint32_t stateMask, std::uint32_t data);
  bool SetItemText(const QModelIndex& item, const std::u16string& text);
  bool SetItemRecordW(const UniTreeItem& item) { return m_model->SetItem(item); }

  // The item being dragged (invalid when none).
  QModelIndex GetDragItem() const { return m_dragItem; }
  QModelIndex GetDropTarget() const { return m_dropTarget; }
  bool IsDragging() const { return m_dragItem.isValid(); }
  // The picture of the dragged item that follows the cursor; null when no
  // drag has begun.
  const QLabel* DragImage() const { return m_dragImage; }

  // The nine notifications. Positions: OnDrop in the tree's client
  // coordinates, OnContextMenu on the screen.
  virtual std::int32_t OnSelectionChanged(const QModelIndex& item);
  virtual std::int32_t OnExpandRequest(const QModelIndex& item);
  virtual std::int32_t OnIconClick(const QModelIndex& item);
  virtual std::int32_t OnItemDoubleClick(const QModelIndex& item);
  virtual std::int32_t OnBeginDrag(const QModelIndex& item);
  virtual std::int32_t OnDragOver(const QModelIndex& item, std::uint32_t hitFlags);
  virtual std::int32_t OnDrop(int x, int y);
  virtual std::int32_t OnContextMenu(int x, int y);
  virtual std::int32_t OnItemCopied(const QModelIndex& source, const QModelIndex& copy);

  // Where a keyboard-opened context menu appears, in the tree's coordinates:
  // 5 pixels into the selected item's text, at its middle; (5, 5) without one.
  QPoint KeyboardMenuPosition() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  // The answer of the notification; 0 without a parent.
  std::int32_t Send(int code, const QModelIndex& item, std::int64_t extra, const QModelIndex& newItem = {});
  bool OnExpandButton(const QModelIndex& index, const QPoint& pos) const;
  bool OnIcon(const QModelIndex& index, const QPoint& pos) const;
  bool OnItemBody(const QModelIndex& index, const QPoint& pos) const;
  void BeginDrag(const QModelIndex& item);
  void EndDrag(bool drop, const QPoint& pos);
  void SetDropTarget(const QModelIndex& target);
  void ShowDragImage(const QModelIndex& item);
  void MoveDragImage(const QPoint& pos);

  UniTreeModel* m_model;
  QPersistentModelIndex m_dragItem;
  QPersistentModelIndex m_dropTarget;
  QPersistentModelIndex m_pressItem;
  QPoint m_pressPos;
  bool m_pressed = false;
  QLabel* m_dragImage = nullptr;
};

// Paints an item's main part and marker in the main colour and face and the
// suffix in its own; items the plain tree would draw alike are left to it.
class UniTreeDelegate : public QStyledItemDelegate {
 public:
  explicit UniTreeDelegate(CUniTreeView* tree);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CUniTreeView* m_tree;
};

}  // namespace platform::ui
