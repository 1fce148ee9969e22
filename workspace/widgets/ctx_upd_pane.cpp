/*
 * Paints the small pictures of the update tree and connects a Qt tree view with the tree object
 * behind it. The pane gives the tree's model its images, displays that model and registers itself
 * as the tree's control, so that expansion travels both ways: user actions go to the tree through
 * signals, and the tree's requests arrive through the Show methods. Equality tests on both sides
 * stop a change from echoing back. Menu commands, double clicks and selection changes are passed
 * straight to the tree, which must live longer than the pane.
 */
#include "workspace/widgets/ctx_upd_pane.h"

#include <QKeyEvent>
#include <QPainter>

#include "workspace/resource.h"

namespace {
namespace upd_images {

// One 16-pixel picture, drawn by the function on a clear background.
template <typename Draw>
QIcon updPicture(Draw draw) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return QIcon(pixmap);
}

const QColor kInk(40, 40, 40);
const QColor kPaper(235, 235, 225);
const QColor kApplied(0, 160, 0);
const QColor kFailed(220, 0, 0);

void drawSheet(QPainter& p) {
  p.setPen(kInk);
  p.setBrush(kPaper);
  p.drawRect(3, 1, 10, 13);
}

void drawRecord(QPainter& p) {
  p.setPen(QPen(kInk, 1.5));
  for (int y : {4, 8, 12}) p.drawLine(2, y, 9, y);
}

// Changes only the pen, so it can be laid over a sheet or a record already drawn; a polyline is
// not filled, whatever brush drawSheet left behind.
void drawTick(QPainter& p, const QColor& colour) {
  p.setPen(QPen(colour, 2.5));
  p.drawPolyline(QPolygon({{8, 9}, {11, 13}, {15, 4}}));
}

void drawLine(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.drawLine(4, 8, 12, 8);
}

void drawError(QPainter& p) {
  p.setPen(QPen(kFailed, 2));
  p.drawLine(4, 4, 12, 12);
  p.drawLine(12, 4, 4, 12);
}

}  // namespace upd_images
}  // namespace

QList<QIcon> CtxUpdImages() {
  using namespace upd_images;
  const QIcon none = updPicture([](QPainter&) {});
  // The position in this list is the image number, so an entry may not be moved or dropped; the
  // empty second picture holds its place for that reason. Later strokes rely on the painter state
  // left by the helpers: the line on the first sheet uses drawSheet's ink pen, and the frame of
  // the last picture stays unfilled because drawError sets no brush.
  return {
      updPicture([](QPainter& p) { drawSheet(p); p.drawLine(5, 5, 11, 5); }),
      none,
      updPicture([](QPainter& p) { drawSheet(p); }),
      updPicture([](QPainter& p) { drawSheet(p); drawTick(p, kApplied); }),
      updPicture([](QPainter& p) { drawRecord(p); }),
      updPicture([](QPainter& p) { drawRecord(p); drawTick(p, kApplied); }),
      updPicture([](QPainter& p) { drawLine(p); }),
      updPicture([](QPainter& p) { drawRecord(p); drawTick(p, kFailed); }),
      updPicture([](QPainter& p) { drawError(p); }),
      updPicture([](QPainter& p) { drawError(p); p.setPen(kInk); p.drawRect(1, 1, 14, 14); }),
  };
}

CtxUpdPane::CtxUpdPane(CtxUpdView& tree, QWidget* parent) : CUniTreeView(parent), m_tree(tree) {
  m_tree.Model().SetImageList(CtxUpdImages());
  SetTreeModel(&m_tree.Model());
  m_tree.SetControl(this);
  // Expansions the user makes: a collapsed item takes its children along.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& item) {
    // The test ends the loop when the tree itself asked for the expansion through ShowExpanded.
    if (!m_tree.IsExpanded(item)) m_tree.SetExpanded(item, true);
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& item) {
    if (m_tree.IsExpanded(item)) m_tree.SetExpanded(item, false);
    for (int row = 0; row < model()->rowCount(item); ++row) {
      const QModelIndex child = model()->index(row, 0, item);
      // collapse() emits collapsed again, so this handler runs for the child and works down level
      // by level: with A, B and C nested and open, closing A closes B, which closes C.
      if (isExpanded(child)) collapse(child);
    }
  });
}

// The tree lives on, so it must drop its pointer to this control.
CtxUpdPane::~CtxUpdPane() { m_tree.SetControl(nullptr); }

void CtxUpdPane::ShowExpanded(const QModelIndex& item, bool expanded) {
  if (expanded == isExpanded(item)) return;
  if (expanded) expand(item);
  else collapse(item);
}

void CtxUpdPane::ShowSelected(const QModelIndex& item) {
  // An invalid index means no selection; the current index is reset too, since clearing the
  // selection alone would leave it in place.
  if (!item.isValid()) {
    clearSelection();
    setCurrentIndex({});
    return;
  }
  setCurrentIndex(item);
  scrollTo(item);
}

void CtxUpdPane::SetRedraw(bool on) { setUpdatesEnabled(on); }

std::int32_t CtxUpdPane::OnSelectionChanged(const QModelIndex& item) {
  m_tree.OnSelectionChanged(item);
  return 1;
}

std::int32_t CtxUpdPane::OnItemDoubleClick(const QModelIndex& item) {
  m_tree.OnItemDoubleClick(item);
  return 0;
}

QMenu* CtxUpdPane::BuildContextMenu() {
  auto* menu = new QMenu(this);
  QAction* save = menu->addAction("Save to file");
  save->setObjectName(QString::number(kCmdTreeSaveToFile));
  connect(save, &QAction::triggered, this, [this] { m_tree.OnCommand(kCmdTreeSaveToFile); });
  menu->addSeparator();
  QAction* collapseAll = menu->addAction("Collapse Tree");
  collapseAll->setObjectName(QString::number(kCmdUpdateTreeCollapse));
  connect(collapseAll, &QAction::triggered, this, [this] { m_tree.OnCommand(kCmdUpdateTreeCollapse); });
  return menu;
}

std::int32_t CtxUpdPane::OnContextMenu(int x, int y) {
  // Offered on a branch only; the click leaves the selection as it is.
  const QModelIndex selected = m_tree.GetSelectedItem();
  if (!selected.isValid() || !model()->hasChildren(selected)) return 1;
  QMenu* menu = BuildContextMenu();
  // exec() takes a screen position, so x and y must be global, and it returns once the menu has
  // closed. A new menu is built for each call with the pane as parent; without deleteLater they
  // would pile up until the pane goes.
  menu->exec(QPoint(x, y));
  menu->deleteLater();
  return 1;
}

void CtxUpdPane::keyPressEvent(QKeyEvent* event) {
  // The divide key of the numeric pad collapses the whole tree first.
  if (event->key() == Qt::Key_Slash && (event->modifiers() & Qt::KeypadModifier)) m_tree.CollapseTree();
  CUniTreeView::keyPressEvent(event);
}
