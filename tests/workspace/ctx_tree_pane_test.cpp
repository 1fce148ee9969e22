// The dataset tree's window over the NOAA cell under the offscreen platform:
// lazy expansion by the expand button, the divide key, the context menu, and
// the grabbed picture of an expanded class.

#include "workspace/widgets/ctx_tree_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <memory>

#include "tests/common/test_paths.h"
#include "tests/workspace/cell_tree_fixture.h"

namespace {

using namespace cell_tree_test;

// The tree's window over the cell's tree.
class CellTreePane : public CellTree {
 protected:
  void SetUp() override {
    CellTree::SetUp();
    pane = std::make_unique<CtxTreePane>(tree, &host);
    host.resize(420, 640);
    pane->setGeometry(0, 0, 420, 640);
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    pane->setFont(font);
    host.show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    pane.reset();
    CellTree::TearDown();
  }

  void clickButton(const QModelIndex& item) {
    const QRect rect = pane->visualRect(item);
    const QPoint at(rect.left() - pane->indentation() / 2, rect.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, pane->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, pane->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &release);
  }

  QWidget host;
  std::unique_ptr<CtxTreePane> pane;
};

TEST_F(CellTreePane, TheExpandButtonBuildsChildrenAndASecondClickDiscardsThem) {
  const QModelIndex areas = tree.FindAreasGroup();
  EXPECT_EQ(children(areas), 0);
  clickButton(areas);
  EXPECT_GT(children(areas), 0);
  EXPECT_TRUE(pane->isExpanded(areas));
  clickButton(areas);
  EXPECT_EQ(children(areas), 0);
  EXPECT_FALSE(pane->isExpanded(areas));
}

TEST_F(CellTreePane, TheDivideKeyCollapsesAll) {
  tree.ExpandItem(tree.FindNodesGroup());
  dictionaryItem();
  pane->expand(child({}, 0));  // the description branch
  ASSERT_TRUE(pane->isExpanded(tree.FindNodesGroup()));
  QKeyEvent divide(QEvent::KeyPress, Qt::Key_Slash, Qt::KeypadModifier, "/");
  QApplication::sendEvent(pane.get(), &divide);
  for (int row = 0; row < children({}); ++row) {
    const QModelIndex root = child({}, row);
    EXPECT_FALSE(pane->isExpanded(root)) << row;
    // The description keeps its prepared items; the other roots lose theirs.
    if (tree.ItemData(root) == Data(kDescription, 0)) EXPECT_GT(children(root), 0);
    else EXPECT_EQ(children(root), 0) << row;
  }
}

TEST_F(CellTreePane, TheContextMenuShowsOnTheItems) {
  pane->setCurrentIndex(tree.FindNodesGroup());
  QStringList shown;
  QTimer::singleShot(0, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    for (QAction* action : popup->actions()) shown << (action->isSeparator() ? "-" : action->text());
    popup->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), pane->viewport()->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(pane->viewport(), &event);
  EXPECT_EQ(shown, QStringList({"Overview then Highlight", "&Highlight", "&Overview", "-", "Previous Object", "-",
                                "Save to File"}));
  std::unique_ptr<QMenu> menu(pane->BuildContextMenu());
  QAction* highlight = menu->findChild<QAction*>("1642");
  ASSERT_NE(highlight, nullptr);
  EXPECT_TRUE(highlight->isChecked());
  EXPECT_TRUE(menu->findChild<QAction*>("1664")->isEnabled());  // "Nodes" has children to come
  menu->findChild<QAction*>("1643")->trigger();
  EXPECT_EQ(tree.GetAction(), 1643u);
}

// True when some pixel of the rectangle differs from the background.
bool hasInk(const QImage& image, const QRect& rect, const QColor& background) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y) != background) return true;
  return false;
}

TEST_F(CellTreePane, AGrabbedTreeShowsTheRowsOfAnExpandedClass) {
  const QModelIndex dictionary = dictionaryItem();
  const QModelIndex cls = child(dictionary, 0);
  tree.ExpandItem(cls);
  ASSERT_GT(children(cls), 0);
  QCoreApplication::processEvents();
  const QImage image = pane->viewport()->grab().toImage();
  image.save(QString::fromStdString((kwtest::grabFolder("workspace") / "ctx_tree_pane.png").string()));
  const QColor background = pane->palette().color(QPalette::Base);
  // Every visible row, in the model's order, has its text drawn.
  int rows = 0;
  for (QModelIndex item = child({}, 0); item.isValid(); item = pane->indexBelow(item)) {
    const QRect rect = pane->visualRect(item);
    if (rect.top() >= image.height()) break;
    const int textWidth = pane->fontMetrics().horizontalAdvance(QString::fromStdU16String(tree.ItemText(item)));
    const QRect text(rect.left() + pane->iconSize().width() + 4, rect.top() + 2, std::min(textWidth, 60),
                     rect.height() - 4);
    EXPECT_TRUE(hasInk(image, text.intersected(image.rect()), background)) << rows;
    ++rows;
  }
  EXPECT_GT(rows, 8);
  // The class's first feature lies one level deeper than its class.
  EXPECT_EQ(pane->visualRect(child(cls, 0)).left() - pane->visualRect(cls).left(), pane->indentation());
  EXPECT_TRUE(messages.empty());  // never "No memory"
}

}  // namespace
