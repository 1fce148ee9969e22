/*
 * Joins a tree's logic to the Qt window that displays it, with calls going both ways. User actions
 * arrive through the On... methods and are passed to m_tree, which answers through the Show...
 * methods and SetRedraw. Expansions and collapses are also reported to the tree by signal, so its
 * record can follow the window. The constructor registers the pane with the tree and the
 * destructor takes it out again.
 */
#include "workspace/widgets/ctx_tree_pane.h"

#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/context_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

using namespace ctx_tree;

namespace {

// One 16-pixel picture, drawn by the function on a clear background.
template <typename Draw>
QIcon picture(Draw draw) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return QIcon(pixmap);
}

}  // namespace

QList<QIcon> CtxTreeImages() {
  const QColor ink(40, 40, 40), water(60, 110, 190), land(200, 170, 90), feature(170, 60, 60);
  // Shared by the third picture, which draws it plain, and the ninth, which adds a dot at each
  // point.
  const QPolygon line({{2, 12}, {6, 5}, {10, 10}, {14, 3}});
  return {
      picture([&](QPainter& p) { p.setBrush(ink); p.drawEllipse(QPoint(8, 8), 3, 3); }),
      picture([&](QPainter& p) { p.setPen(QPen(ink, 2)); p.drawLine(2, 13, 14, 3); }),
      picture([&](QPainter& p) { p.setPen(QPen(water, 2)); p.drawPolyline(line); }),
      picture([&](QPainter& p) { p.setPen(ink); p.setBrush(land); p.drawPolygon(QPolygon({{2, 13}, {4, 3}, {13, 2}, {14, 12}})); }),
      picture([&](QPainter& p) { p.setPen(QPen(feature, 1.5)); p.drawRect(3, 3, 10, 10); }),
      picture([&](QPainter& p) { p.setPen(ink); p.setBrush(feature); p.drawRect(3, 3, 10, 10); }),
      picture([&](QPainter& p) { p.setPen(QPen(ink, 1.5)); for (int y : {4, 8, 12}) p.drawLine(3, y, 13, y); }),
      picture([&](QPainter& p) {
        p.setPen(QPen(water, 2));
        p.drawLine(2, 13, 14, 3);
        p.setBrush(water);
        p.drawEllipse(QPoint(2, 13), 1, 1);
        p.drawEllipse(QPoint(14, 3), 1, 1);
      }),
      picture([&](QPainter& p) {
        p.setPen(QPen(ink, 1));
        p.drawPolyline(line);
        p.setBrush(ink);
        for (const QPoint& v : line) p.drawEllipse(v, 1, 1);
      }),
  };
}

CtxTreePane::CtxTreePane(CtxTreeView& tree, QWidget* parent) : CUniTreeView(parent), m_tree(tree) {
  m_tree.Model().SetImageList(CtxTreeImages());
  SetTreeModel(&m_tree.Model());
  // Registered after the model is set, so the tree's calls reach a window that already shows its
  // items.
  m_tree.SetControl(this);
  // Expansions the window makes by itself (for requests the tree declined).
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& item) { m_tree.OnItemExpandedByControl(item, true); });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& item) { m_tree.OnItemExpandedByControl(item, false); });
}

// The tree lives on, and without this it would keep a pointer to a destroyed window.
CtxTreePane::~CtxTreePane() { m_tree.SetControl(nullptr); }

// Both calls emit the signals connected in the constructor, so the tree also hears of changes it
// asked for itself. Qt emits nothing when the item is already in the wanted state, which ends the
// exchange.
void CtxTreePane::ShowExpanded(const QModelIndex& item, bool expanded) {
  if (expanded) expand(item);
  else collapse(item);
}

void CtxTreePane::ShowSelected(const QModelIndex& item) {
  // An item the user has just clicked is already current, so an echo from the tree neither sets it
  // again nor scrolls the view.
  if (item == currentIndex()) return;
  if (!item.isValid()) {
    clearSelection();
    return;
  }
  setCurrentIndex(item);
  scrollTo(item);
}

// Calls with false and true belong in pairs: while updates are off the window paints nothing, and
// turning them on asks for a repaint.
void CtxTreePane::SetRedraw(bool on) { setUpdatesEnabled(on); }

// A null handle goes back to the application's font.
void CtxTreePane::ShowFont(platform::gdi::HFONT font) { setFont(font ? FontOfTextHandle(font) : QApplication::font()); }

std::int32_t CtxTreePane::OnSelectionChanged(const QModelIndex& item) {
  m_tree.OnSelectionChanged(item);
  return 1;
}

std::int32_t CtxTreePane::OnExpandRequest(const QModelIndex& item) { return m_tree.ExpandItem(item); }

std::int32_t CtxTreePane::OnItemDoubleClick(const QModelIndex& item) { return m_tree.ExpandItem(item); }

QMenu* CtxTreePane::BuildContextMenu() {
  // The entries are asked for at each call, so the menu fits the tree's present state.
  return MenuOfEntries(this, kMenuTree, m_tree.ContextMenuItems(), 0,
                       [this](int command) { m_tree.OnCommand(command); });
}

std::int32_t CtxTreePane::OnContextMenu(int x, int y) {
  QMenu* menu = BuildContextMenu();
  // x and y must be screen coordinates, as QMenu::exec takes them.
  menu->exec(QPoint(x, y));
  menu->deleteLater();
  return 1;
}

void CtxTreePane::keyPressEvent(QKeyEvent* event) {
  // The divide key of the numeric pad collapses the whole tree first.
  if (event->key() == Qt::Key_Slash && (event->modifiers() & Qt::KeypadModifier)) m_tree.CollapseAll();
  CUniTreeView::keyPressEvent(event);
}
