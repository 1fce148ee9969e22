// The tree view under the offscreen platform: notifications from clicks and
// keys, their answers, the context-menu position, dragging, and the suffix
// drawn in its own colour.

#include "platform/ui/uni_tree_view.h"
#include "tests/common/widget_app.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace uni_tree_view_test {

using namespace platform::ui;

// Mouse and key input as the window system delivers it.
void mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, const QPoint& pos) {
  // Qt reports the buttons still held after the event, so a release of the only button carries
  // none.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // its effects can be checked as soon as the helper returns.
  QApplication::sendEvent(widget, &event);
}

void press(QWidget* widget, Qt::MouseButton button, const QPoint& pos) {
  mouse(widget, QEvent::MouseButtonPress, button, pos);
}

void release(QWidget* widget, Qt::MouseButton button, const QPoint& pos) {
  mouse(widget, QEvent::MouseButtonRelease, button, pos);
}

void click(QWidget* widget, Qt::MouseButton button, const QPoint& pos) {
  press(widget, button, pos);
  release(widget, button, pos);
}

// Qt delivers the second press of a double click as MouseButtonDblClick, so the order is press,
// release, double click, release.
void doubleClick(QWidget* widget, Qt::MouseButton button, const QPoint& pos) {
  click(widget, button, pos);
  mouse(widget, QEvent::MouseButtonDblClick, button, pos);
  release(widget, button, pos);
}

void key(QWidget* widget, int code) {
  QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
  QApplication::sendEvent(widget, &down);
  QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier);
  QApplication::sendEvent(widget, &up);
}

struct Notice {
  int code;
  // A plain index, not a persistent one: compare it before the model's rows change.
  QModelIndex item;
};

// A tree that records what it is told and answers as set.
class RecordingTree : public CUniTreeView {
 public:
  using CUniTreeView::CUniTreeView;
  std::vector<Notice> notices;
  // Any answer other than 0 tells the tree that the owner has dealt with the request, and the item
  // stays collapsed.
  std::int32_t expandAnswer = 0;
  std::int32_t dblclkAnswer = 0;
  std::int32_t dragAnswer = 1;
  // In screen coordinates, while dropAt is relative to the viewport.
  QPoint menuAt;
  QPoint dropAt;

  std::int32_t OnExpandRequest(const QModelIndex& item) override { return note(UTN_EXPAND, item, expandAnswer); }
  std::int32_t OnItemDoubleClick(const QModelIndex& item) override { return note(UTN_DBLCLK, item, dblclkAnswer); }
  std::int32_t OnSelectionChanged(const QModelIndex& item) override { return note(UTN_SELCHANGED, item, 0); }
  std::int32_t OnBeginDrag(const QModelIndex& item) override { return note(UTN_BEGINDRAG, item, dragAnswer); }
  std::int32_t OnDragOver(const QModelIndex& item, std::uint32_t) override { return note(UTN_DRAGOVER, item, 1); }
  std::int32_t OnDrop(int x, int y) override {
    dropAt = {x, y};
    return note(UTN_DROP, GetDragItem(), 0);
  }
  std::int32_t OnContextMenu(int x, int y) override {
    menuAt = {x, y};
    return note(UTN_CONTEXTMENU, QModelIndex(), 1);
  }
  // Tells only that a code came at some time since the notices were last cleared, not how often or
  // in which order. Tests that expect a code to be absent must clear the list first.
  bool heard(int code) const {
    for (const Notice& n : notices)
      if (n.code == code) return true;
    return false;
  }

 private:
  std::int32_t note(int code, const QModelIndex& item, std::int32_t answer) {
    notices.push_back({code, item});
    return answer;
  }
};

void ensureApplication() {
  kwtest::ensureWidgetApplication("uni-tree-view-test");
}

// Made before the widgets of the fixture.
struct Application {
  Application() { ensureApplication(); }
};

class TreeView : public ::testing::Test {
 protected:
  TreeView() : tree(&host) {
    host.resize(300, 200);
    tree.setGeometry(0, 0, 300, 200);
    // A named font with a fixed pixel size keeps the row heights and text widths from depending on
    // the desktop's default font.
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    tree.setFont(font);
    parent = tree.InsertItemW(TVIF_TEXT | TVIF_CHILDREN, u"Feature objects", 0, 0, 0, 0, 0, {}, {});
    // The item claims a child but has no rows, so it shows an expand mark and the owner is asked
    // when the user wants to open it.
    UniTreeItem children;
    children.mask = TVIF_CHILDREN;
    children.item = parent;
    children.children = 1;
    tree.SetItemRecordW(children);
    leaf = tree.InsertItemTextW(u"Nodes -- 12", {}, {});
    host.show();
    tree.setFocus();
    // Lets the pending show and layout events run, so that visualRect gives real positions to the
    // tests.
    QCoreApplication::processEvents();
  }

  QPoint labelPoint(const QModelIndex& item) const { return tree.visualRect(item).topLeft() + QPoint(10, 5); }
  // The expand mark is drawn in the indentation column left of the item's rectangle. Half an
  // indentation to the left and half the row height down hits its middle: with an indentation of
  // 20, 10 pixels left of the label area.
  QPoint buttonPoint(const QModelIndex& item) const {
    return tree.visualRect(item).topLeft() + QPoint(-tree.indentation() / 2, tree.visualRect(item).height() / 2);
  }

  // Members are built in the order of declaration, and a QWidget needs an existing application, so
  // this one has to stay first.
  Application application;
  QWidget host;
  // Declared after host, its parent, and so destroyed before it. In the reverse order the host
  // would try to delete a child that is not on the heap.
  RecordingTree tree;
  QModelIndex parent;
  QModelIndex leaf;
};

TEST_F(TreeView, AnItemWithChildrenToComeShowsItsExpandMark) {
  EXPECT_TRUE(tree.Model()->hasChildren(parent));
  EXPECT_FALSE(tree.Model()->hasChildren(leaf));
}

TEST_F(TreeView, TheExpandButtonAsksTheOwner) {
  tree.expandAnswer = 1;
  click(tree.viewport(), Qt::LeftButton, buttonPoint(parent));
  ASSERT_TRUE(tree.heard(UTN_EXPAND));
  EXPECT_EQ(tree.notices.front().item, parent);
  EXPECT_FALSE(tree.isExpanded(parent));  // swallowed
}

TEST_F(TreeView, DoubleClicksAskForTheItemThenForExpansion) {
  // A non-zero answer to the double click ends the matter, so the expansion is not even asked for.
  tree.dblclkAnswer = 1;
  doubleClick(tree.viewport(), Qt::LeftButton, labelPoint(parent));
  EXPECT_TRUE(tree.heard(UTN_DBLCLK));
  EXPECT_FALSE(tree.heard(UTN_EXPAND));
  tree.notices.clear();
  tree.dblclkAnswer = 0;
  // With 0 for the double click the tree goes on to ask about the expansion; the 1 given there
  // keeps the item collapsed.
  tree.expandAnswer = 1;
  doubleClick(tree.viewport(), Qt::LeftButton, labelPoint(parent));
  EXPECT_TRUE(tree.heard(UTN_DBLCLK));
  EXPECT_TRUE(tree.heard(UTN_EXPAND));
  EXPECT_FALSE(tree.isExpanded(parent));
  // A leaf has nothing to expand.
  tree.notices.clear();
  // The answers are the same as for the parent just before, so the missing expand request can only
  // come from the leaf having no children.
  doubleClick(tree.viewport(), Qt::LeftButton, labelPoint(leaf));
  EXPECT_TRUE(tree.heard(UTN_DBLCLK));
  EXPECT_FALSE(tree.heard(UTN_EXPAND));
}

TEST_F(TreeView, RightClickSelectsAndEmptySpaceClears) {
  click(tree.viewport(), Qt::RightButton, labelPoint(leaf));
  EXPECT_EQ(tree.currentIndex(), QModelIndex(leaf));
  tree.notices.clear();
  // The view is 200 pixels high and holds two rows at its top, so this point lies below both of
  // them.
  click(tree.viewport(), Qt::LeftButton, QPoint(150, 180));
  ASSERT_TRUE(tree.heard(UTN_SELCHANGED));
  EXPECT_FALSE(tree.notices.back().item.isValid());
  EXPECT_FALSE(tree.currentIndex().isValid());
}

TEST_F(TreeView, RightKeyOnACollapsedItemWithChildrenAsksTheOwner) {
  tree.setCurrentIndex(parent);
  // Changing the current item sends notifications of its own; they are dropped so that only those
  // of the key are checked.
  tree.notices.clear();
  key(&tree, Qt::Key_Right);
  EXPECT_TRUE(tree.heard(UTN_EXPAND));
  EXPECT_FALSE(tree.isExpanded(parent));  // swallowed whatever the answer
  tree.setCurrentIndex(leaf);
  tree.notices.clear();
  key(&tree, Qt::Key_Right);
  EXPECT_FALSE(tree.heard(UTN_EXPAND));
}

TEST_F(TreeView, KeyboardContextMenuPosition) {
  tree.clearSelection();
  tree.setCurrentIndex(QModelIndex());
  // Without a current item there is no row to place the menu at, so a fixed point near the
  // viewport's corner is used.
  EXPECT_EQ(tree.KeyboardMenuPosition(), QPoint(5, 5));
  tree.setCurrentIndex(leaf);
  const QRect rect = tree.visualRect(leaf);
  EXPECT_EQ(tree.KeyboardMenuPosition(), QPoint(rect.left() + 5, rect.top() + rect.height() / 2));
  // The event itself carries the corner of the viewport. As menuAt must match the current item's
  // position instead, the tree has to work out the place itself for a menu opened by keyboard.
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), tree.viewport()->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(tree.viewport(), &event);
  EXPECT_EQ(tree.menuAt, tree.viewport()->mapToGlobal(tree.KeyboardMenuPosition()));
}

TEST_F(TreeView, ADragReportsTheDropPositionAndFocusLossCancelsIt) {
  press(tree.viewport(), Qt::LeftButton, labelPoint(leaf));
  // 30 pixels is well beyond Qt's default drag distance of 10. A move names no button as its cause
  // and lists the left one as held.
  QMouseEvent move(QEvent::MouseMove, labelPoint(leaf) + QPoint(30, 0), tree.viewport()->mapToGlobal(labelPoint(leaf)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(tree.viewport(), &move);
  ASSERT_TRUE(tree.IsDragging());
  EXPECT_EQ(tree.GetDragItem(), QModelIndex(leaf));
  // The item's picture follows the cursor, 10 pixels right of and below it.
  ASSERT_NE(tree.DragImage(), nullptr);
  EXPECT_TRUE(tree.DragImage()->isVisible());
  EXPECT_EQ(tree.DragImage()->pixmap().size(), tree.visualRect(leaf).size());
  const QPoint over(60, 30);
  QMouseEvent drag(QEvent::MouseMove, over, tree.viewport()->mapToGlobal(over), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(tree.viewport(), &drag);
  EXPECT_EQ(tree.DragImage()->pos(), tree.viewport()->mapToGlobal(over) + QPoint(10, 10));
  // The release point differs from the last move at (60, 30), so dropAt shows that the position is
  // taken from the release.
  release(tree.viewport(), Qt::LeftButton, QPoint(40, 7));
  EXPECT_TRUE(tree.heard(UTN_DROP));
  EXPECT_EQ(tree.dropAt, QPoint(40, 7));
  EXPECT_FALSE(tree.IsDragging());
  // The picture is hidden and not deleted: DragImage() can still be used after the drag.
  EXPECT_FALSE(tree.DragImage()->isVisible());

  // The drop of the first drag is still in the list and would spoil the check below that a
  // cancelled drag reports none.
  tree.notices.clear();
  press(tree.viewport(), Qt::LeftButton, labelPoint(leaf));
  QApplication::sendEvent(tree.viewport(), &move);
  ASSERT_TRUE(tree.IsDragging());
  QFocusEvent focusOut(QEvent::FocusOut);
  QApplication::sendEvent(&tree, &focusOut);
  EXPECT_FALSE(tree.IsDragging());
  EXPECT_FALSE(tree.heard(UTN_DROP));
  EXPECT_FALSE(tree.DragImage()->isVisible());
}

// A view that remembers the document's last update.
class UpdatedTree : public CUniTreeView {
 public:
  using CUniTreeView::CUniTreeView;
  std::int64_t lastHint = 0;
  void OnUpdate(View*, std::int64_t hint, void*) override { lastHint = hint; }
};

TEST_F(TreeView, ATreeIsAViewOfItsDocument) {
  Document document;
  // Declared after the document, so it is destroyed first and can still take itself off the
  // document's list of views.
  UpdatedTree updated(&host);
  updated.SetDocument(&document);
  document.UpdateAllViews(nullptr, 101, nullptr);
  EXPECT_EQ(updated.lastHint, 101);
  {
    UpdatedTree gone(&host);
    gone.SetDocument(&document);
    EXPECT_EQ(document.Views().size(), 2u);
  }
  EXPECT_EQ(document.Views().size(), 1u);  // a destroyed tree leaves its document
  // The client area is the viewport, without the frame or scroll bars around it.
  EXPECT_EQ(updated.GetClientRect().width(), updated.viewport()->width());
}

// Pixels of a colour in a rectangle of the grabbed tree.
int countColour(const QImage& image, const QRect& rect, const QColor& colour) {
  // Only exact matches count. Smoothed glyph edges are blended with the background and are left
  // out, so callers should expect fewer pixels than the eye sees. The loops include bottom() and
  // right(), which in a QRect are the last row and column inside.
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y) == colour) ++n;
  return n;
}

TEST_F(TreeView, TheSuffixTakesItsColourRightOfTheMarker) {
  const QImage plain = tree.viewport()->grab().toImage();
  tree.Model()->SetSuffixColor(tree.TextColor());  // equal to the text colour: drawn as the plain tree draws
  const QImage same = tree.viewport()->grab().toImage();
  EXPECT_EQ(plain.copy(tree.visualRect(leaf)), same.copy(tree.visualRect(leaf)));
  // Colours are held with red in the lowest byte, so 0x0000FF is QColor(255, 0, 0).
  tree.Model()->SetSuffixColor(0x0000FF);  // red
  const QImage red = tree.viewport()->grab().toImage();
  const QRect row = tree.visualRect(leaf);
  // The suffix starts after a margin of 2 pixels and the width of the main part with its marker.
  // The left rectangle stops 2 pixels short of that, so that a glyph reaching slightly over the
  // border does not count as red on the wrong side.
  const int markerX = row.left() + 2 + QFontMetrics(tree.font()).horizontalAdvance("Nodes -- ");
  const QRect left(row.left(), row.top(), markerX - row.left() - 2, row.height());
  const QRect right(markerX, row.top(), 40, row.height());
  EXPECT_EQ(countColour(red, left, QColor(255, 0, 0)), 0);
  EXPECT_GT(countColour(red, right, QColor(255, 0, 0)), 5);
  // A selected item is drawn by the plain tree: no suffix colour.
  tree.setCurrentIndex(leaf);
  const QImage selected = tree.viewport()->grab().toImage();
  EXPECT_EQ(countColour(selected, right, QColor(255, 0, 0)), 0);
}

// Dark pixels of an item's row.
int ink(const QImage& image, const QRect& row) {
  // Assumes dark text on a light background; a lightness below 128 is the darker half of the
  // range.
  int n = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x)
      if (image.pixelColor(x, y).lightness() < 128) ++n;
  return n;
}

TEST_F(TreeView, BoldAndItalicItemsAreDrawnInTheirFaces) {
  // All three items have the same text, so a difference between their rows can only come from the
  // face.
  const QModelIndex regular = tree.InsertItemTextW(u"Buoy lateral", {}, {});
  const QModelIndex bold = tree.InsertItemW(TVIF_TEXT | TVIF_STATE, u"Buoy lateral", 0, 0, TVIS_BOLD, TVIS_BOLD, 0, {}, {});
  const QModelIndex italic =
      tree.InsertItemW(TVIF_TEXT | TVIF_STATE, u"Buoy lateral", 0, 0, UTIS_ITALIC, UTIS_ITALIC, 0, {}, {});
  QCoreApplication::processEvents();
  const QImage image = tree.viewport()->grab().toImage();
  // Cuts each row to the same 150 pixels from its left edge, so the pictures have equal size and
  // origin and can be compared directly.
  const auto row = [&](const QModelIndex& item) {
    const QRect rect = tree.visualRect(item);
    return image.copy(QRect(rect.left(), rect.top(), 150, rect.height()));
  };
  const int regularInk = ink(row(regular), row(regular).rect());
  EXPECT_GT(regularInk, 0);
  EXPECT_GT(ink(row(bold), row(bold).rect()), regularInk);
  // Slanted letters need not have more dark pixels, so the pictures are compared instead of the
  // ink.
  EXPECT_NE(row(italic), row(regular));
  // Drawn by the tree itself (a suffix colour of its own), the bold item keeps its face.
  tree.Model()->SetSuffixColor(0x0000FF);
  const QImage coloured = tree.viewport()->grab().toImage();
  const QRect boldRect = tree.visualRect(bold);
  const QRect regularRect = tree.visualRect(regular);
  EXPECT_GT(ink(coloured, QRect(boldRect.left(), boldRect.top(), 150, boldRect.height())),
            ink(coloured, QRect(regularRect.left(), regularRect.top(), 150, regularRect.height())));
}

}  // namespace uni_tree_view_test

