#include "platform/ui/uni_tree_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace platform::ui {
namespace {

// Where a point lies relative to the items (the tree's hit-test flags).
constexpr std::uint32_t kHitNowhere = 0x1;
constexpr std::uint32_t kHitIcon = 0x2;
constexpr std::uint32_t kHitLabel = 0x4;
constexpr std::uint32_t kHitIndent = 0x8;
constexpr std::uint32_t kHitButton = 0x10;
constexpr std::uint32_t kHitRight = 0x20;
constexpr std::uint32_t kHitAbove = 0x100;
constexpr std::uint32_t kHitBelow = 0x200;
constexpr std::uint32_t kHitOnItem = kHitIcon | kHitLabel;

// Positions travel packed: x in the low and y in the high 16 bits, each signed.
std::int64_t packPosition(const QPoint& p) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(p.x())) |
         static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(p.y()))) << 16;
}

QPoint unpackPosition(std::int64_t packed) {
  return {static_cast<std::int16_t>(packed & 0xFFFF), static_cast<std::int16_t>((packed >> 16) & 0xFFFF)};
}

QColor fromTreeColor(TreeColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

TreeColor toTreeColor(const QColor& color) { return color.red() | color.green() << 8 | color.blue() << 16; }

QFont face(QFont font, bool bold, bool italic) {
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace

CUniTreeView::CUniTreeView(QWidget* parent) : QTreeView(parent), m_model(new UniTreeModel(this)) {
  setModel(m_model);
  setHeaderHidden(true);
  setItemDelegate(new UniTreeDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setExpandsOnDoubleClick(true);
  SetTreeModel(m_model);
}

void CUniTreeView::SetTreeModel(UniTreeModel* model) {
  if (model != m_model) {
    setModel(model);
    if (m_model->QObject::parent() == this) delete m_model;
    m_model = model;
  }
  m_model->SetOwner([this](int code, const QModelIndex& item, std::int64_t extra, const QModelIndex& newItem) {
    return Send(code, item, extra, newItem);
  });
}

CUniTreeView::~CUniTreeView() {
  delete m_dragImage;
  // A model that outlives the tree must not call it any more.
  if (m_model->QObject::parent() != this) m_model->SetOwner({});
}

TreeColor CUniTreeView::TextColor() const { return toTreeColor(palette().color(QPalette::Text)); }

std::int32_t CUniTreeView::Send(int code, const QModelIndex& item, std::int64_t extra, const QModelIndex& newItem) {
  if (!parentWidget()) return 0;
  const QPoint position = unpackPosition(extra);
  switch (code) {
    case UTN_SELCHANGED: return OnSelectionChanged(item);
    case UTN_EXPAND: return OnExpandRequest(item);
    case UTN_ICONCLICK: return OnIconClick(item);
    case UTN_DBLCLK: return OnItemDoubleClick(item);
    case UTN_BEGINDRAG: return OnBeginDrag(item);
    case UTN_DRAGOVER: return OnDragOver(item, static_cast<std::uint32_t>(extra));
    case UTN_DROP: return OnDrop(position.x(), position.y());
    case UTN_CONTEXTMENU: return OnContextMenu(position.x(), position.y());
    case UTN_ITEMCOPIED: return OnItemCopied(item, newItem);
    default: return 0;
  }
}

std::int32_t CUniTreeView::OnSelectionChanged(const QModelIndex&) { return 0; }
std::int32_t CUniTreeView::OnExpandRequest(const QModelIndex&) { return 0; }
std::int32_t CUniTreeView::OnIconClick(const QModelIndex&) { return 0; }
std::int32_t CUniTreeView::OnItemDoubleClick(const QModelIndex&) { return 0; }
std::int32_t CUniTreeView::OnBeginDrag(const QModelIndex&) { return 0; }
std::int32_t CUniTreeView::OnDragOver(const QModelIndex&, std::uint32_t) { return 0; }
std::int32_t CUniTreeView::OnDrop(int, int) { return 0; }
std::int32_t CUniTreeView::OnContextMenu(int, int) { return 0; }
std::int32_t CUniTreeView::OnItemCopied(const QModelIndex&, const QModelIndex&) { return 1; }

// ---- Items -----------------------------------------------------------------------------------

QModelIndex CUniTreeView::InsertItemW(std::uint32_t mask, const std::u16string& text, int image, int selectedImage,
                                      std::uint32_t state, std::uint32_t stateMask, std::uint32_t data,
                                      const QModelIndex& parent, const QModelIndex& after) {
  UniTreeItem item;
  item.mask = mask;
  item.text = text;
  item.image = image;
  item.selectedImage = selectedImage;
  item.state = state;
  item.stateMask = stateMask;
  item.data = data;
  return m_model->InsertItem(parent, after, item);
}

QModelIndex CUniTreeView::InsertItemTextW(const std::u16string& text, const QModelIndex& parent,
                                          const QModelIndex& after) {
  return InsertItemW(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

bool CUniTreeView::SetItemW(const QModelIndex& item, std::uint32_t mask, const std::u16string& text, int image,
                            int selectedImage, std::uint32_t state, std::uint32_t stateMask, std::uint32_t data) {
  UniTreeItem record;
  record.item = item;
  record.mask = mask;
  record.text = text;
  record.image = image;
  record.selectedImage = selectedImage;
  record.state = state;
  record.stateMask = stateMask;
  record.data = data;
  return m_model->SetItem(record);
}

bool CUniTreeView::SetItemText(const QModelIndex& item, const std::u16string& text) {
  return SetItemW(item, TVIF_TEXT, text, 0, 0, 0, 0, 0);
}

// ---- Hit testing ---------------------------------------------------------------------------------

namespace {

// The label of an item: its text, from the left of the visual rectangle
// after the icon.
QRect labelRect(const QTreeView& tree, const QModelIndex& index) {
  QRect rect = tree.visualRect(index);
  if (!index.data(Qt::DecorationRole).isNull()) rect.setLeft(rect.left() + tree.iconSize().width() + 4);
  const int width = tree.fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 6;
  rect.setWidth(width);
  return rect;
}

std::uint32_t hitTest(const QTreeView& tree, const QPoint& pos, QModelIndex* item) {
  const QRect client = tree.viewport()->rect();
  if (pos.y() < client.top()) return kHitAbove;
  if (pos.y() >= client.bottom()) return kHitBelow;
  const QModelIndex index = tree.indexAt(pos);
  *item = index;
  if (!index.isValid()) {
    // indexAt answers only over the item's own rectangle: the indent and
    // button lie left of it.
    for (int x = pos.x(); x < client.right(); x += 4) {
      const QModelIndex right = tree.indexAt(QPoint(x, pos.y()));
      if (!right.isValid()) continue;
      *item = right;
      const QRect rect = tree.visualRect(right);
      const bool button = pos.x() >= rect.left() - tree.indentation() && tree.model()->hasChildren(right);
      return button ? kHitButton : kHitIndent;
    }
    return kHitNowhere;
  }
  const QRect rect = tree.visualRect(index);
  if (pos.x() < rect.left())
    return pos.x() >= rect.left() - tree.indentation() && tree.model()->hasChildren(index) ? kHitButton : kHitIndent;
  if (!index.data(Qt::DecorationRole).isNull() && pos.x() < rect.left() + tree.iconSize().width() + 4) return kHitIcon;
  return labelRect(tree, index).contains(pos) ? kHitLabel : kHitRight;
}

}  // namespace

bool CUniTreeView::OnExpandButton(const QModelIndex& index, const QPoint& pos) const {
  QModelIndex hit;
  return hitTest(*this, pos, &hit) == kHitButton && hit == index;
}

bool CUniTreeView::OnIcon(const QModelIndex& index, const QPoint& pos) const {
  QModelIndex hit;
  return hitTest(*this, pos, &hit) == kHitIcon && hit == index;
}

bool CUniTreeView::OnItemBody(const QModelIndex& index, const QPoint& pos) const {
  QModelIndex hit;
  return (hitTest(*this, pos, &hit) & kHitOnItem) && hit == index;
}

QPoint CUniTreeView::KeyboardMenuPosition() const {
  const QModelIndex selected = currentIndex();
  if (!selected.isValid() || !selectionModel()->isSelected(selected)) return {5, 5};
  const QRect text = labelRect(*this, selected);
  return {text.left() + 5, text.top() + text.height() / 2};
}

// ---- Mouse and keys ------------------------------------------------------------------------------

void CUniTreeView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  QModelIndex item;
  const std::uint32_t hit = hitTest(*this, pos, &item);
  if (event->button() == Qt::RightButton) {
    if (hit & kHitOnItem) setCurrentIndex(item);
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    QTreeView::mousePressEvent(event);
    return;
  }
  m_pressed = true;
  m_pressPos = pos;
  m_pressItem = (hit & kHitOnItem) ? item : QModelIndex();
  if (hit == kHitButton) {
    if (Send(UTN_EXPAND, item, 0)) {
      event->accept();
      return;
    }
  } else if (hit == kHitIcon) {
    Send(UTN_ICONCLICK, item, 0);
  }
  if (hit & (kHitOnItem | kHitButton)) {
    QTreeView::mousePressEvent(event);
    return;
  }
  clearSelection();
  setCurrentIndex(QModelIndex());
  Send(UTN_SELCHANGED, QModelIndex(), 0);
  QTreeView::mousePressEvent(event);
}

void CUniTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  QModelIndex item;
  const std::uint32_t hit = hitTest(*this, pos, &item);
  if (event->button() == Qt::LeftButton) {
    if ((hit & kHitOnItem) && Send(UTN_DBLCLK, item, 0)) {
      event->accept();
      return;
    }
    if ((hit & (kHitOnItem | kHitButton)) && m_model->hasChildren(item) && Send(UTN_EXPAND, item, 0)) {
      event->accept();
      return;
    }
  }
  QTreeView::mouseDoubleClickEvent(event);
}

void CUniTreeView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (IsDragging()) {
    MoveDragImage(pos);
    const QRect client = viewport()->rect();
    if (pos.y() < client.top()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (pos.y() >= client.bottom()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QModelIndex hit;
    const std::uint32_t flags = hitTest(*this, pos, &hit);
    if (Send(UTN_DRAGOVER, hit, flags)) SetDropTarget(hit == m_dragItem ? QModelIndex() : hit);
    event->accept();
    return;
  }
  if (m_pressed && m_pressItem.isValid() && (event->buttons() & Qt::LeftButton) &&
      (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
    m_pressed = false;
    BeginDrag(m_pressItem);
    event->accept();
    return;
  }
  QTreeView::mouseMoveEvent(event);
}

void CUniTreeView::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = false;
  QTreeView::mouseReleaseEvent(event);
  if (IsDragging() && event->button() == Qt::LeftButton) EndDrag(true, event->position().toPoint());
}

void CUniTreeView::keyPressEvent(QKeyEvent* event) {
  if (IsDragging()) {
    event->accept();
    return;
  }
  const bool expandKey =
      event->key() == Qt::Key_Right || (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::KeypadModifier));
  const QModelIndex caret = currentIndex();
  if (expandKey && caret.isValid() && m_model->hasChildren(caret) && !isExpanded(caret)) {
    Send(UTN_EXPAND, caret, 0);
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void CUniTreeView::keyReleaseEvent(QKeyEvent* event) {
  if (IsDragging()) {
    event->accept();
    return;
  }
  QTreeView::keyReleaseEvent(event);
}

void CUniTreeView::wheelEvent(QWheelEvent* event) {
  if (IsDragging()) {
    event->accept();
    return;
  }
  QTreeView::wheelEvent(event);
}

void CUniTreeView::focusOutEvent(QFocusEvent* event) {
  if (IsDragging()) EndDrag(false, QPoint());
  QTreeView::focusOutEvent(event);
}

void CUniTreeView::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint local = event->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPosition() : event->pos();
  const QPoint screen = viewport()->mapToGlobal(local);
  if (Send(UTN_CONTEXTMENU, QModelIndex(), packPosition(screen))) {
    event->accept();
    return;
  }
  QTreeView::contextMenuEvent(event);
}

void CUniTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  if (current.isValid()) Send(UTN_SELCHANGED, current, 0);
}

// ---- Dragging ------------------------------------------------------------------------------------

void CUniTreeView::BeginDrag(const QModelIndex& item) {
  if (!Send(UTN_BEGINDRAG, item, 0)) return;
  SetDropTarget(QModelIndex());
  m_dragItem = item;
  setCurrentIndex(item);
  ShowDragImage(item);
  grabMouse();
}

void CUniTreeView::ShowDragImage(const QModelIndex& item) {
  if (!m_dragImage) {
    // A window of its own, so the picture may leave the tree; it never takes
    // the mouse from the tree.
    m_dragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragImage->setWindowOpacity(0.7);
  }
  const QRect row = visualRect(item).intersected(viewport()->rect());
  m_dragImage->setPixmap(viewport()->grab(row));
  m_dragImage->resize(row.size());
  MoveDragImage(m_pressPos);
  m_dragImage->show();
}

void CUniTreeView::MoveDragImage(const QPoint& pos) {
  if (m_dragImage) m_dragImage->move(viewport()->mapToGlobal(pos) - kDragHotSpot);
}

void CUniTreeView::EndDrag(bool drop, const QPoint& pos) {
  releaseMouse();
  if (m_dragImage) m_dragImage->hide();
  SetDropTarget(QModelIndex());
  if (drop) Send(UTN_DROP, m_dragItem, packPosition(pos));
  m_dragItem = QPersistentModelIndex();
}

void CUniTreeView::SetDropTarget(const QModelIndex& target) {
  if (QStandardItem* old = m_dropTarget.isValid() ? m_model->itemFromIndex(m_dropTarget) : nullptr)
    old->setData(old->data(UniTreeModel::StateRole).toUInt() & ~TVIS_DROPHILITED, UniTreeModel::StateRole);
  m_dropTarget = target;
  if (QStandardItem* now = target.isValid() ? m_model->itemFromIndex(target) : nullptr) {
    now->setData(now->data(UniTreeModel::StateRole).toUInt() | TVIS_DROPHILITED, UniTreeModel::StateRole);
    scrollTo(target);
  }
  viewport()->update();
}

// ---- Painting ------------------------------------------------------------------------------------

UniTreeDelegate::UniTreeDelegate(CUniTreeView* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

void UniTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem plain = option;
  initStyleOption(&plain, index);
  const std::uint32_t state = index.data(UniTreeModel::StateRole).toUInt();
  // The plain tree's faces come from the item's state.
  plain.font = face(m_tree->font(), state & TVIS_BOLD, state & UTIS_ITALIC);
  plain.fontMetrics = QFontMetrics(plain.font);
  if (state & TVIS_DROPHILITED) plain.state |= QStyle::State_Selected;

  const UniTreeModel* model = m_tree->Model();
  const TreeColor text = m_tree->TextColor();
  const TreeColor recordSuffix = model->GetSuffixColor();
  const bool marked = (plain.state & QStyle::State_Selected) || (state & (TVIS_SELECTED | TVIS_CUT | TVIS_DROPHILITED));
  TreeColor mainColor = text, suffixColor = recordSuffix;
  QFont mainFace = plain.font, suffixFace = plain.font;
  bool plainDrawing = marked;
  if (!marked && model->HasExtra(index)) {
    const UniTreeExtra extra = model->Extra(index);
    const bool mainBold = extra.faces & TVIS_BOLD, mainItalic = extra.faces & UTIS_ITALIC;
    const bool suffixBold = extra.faces & UTIS_SUFFIXBOLD, suffixItalic = extra.faces & UTIS_SUFFIXITALIC;
    const bool mainPlain = extra.mainColor == kNoTreeColor || extra.mainColor == text;
    const bool suffixPlain = extra.suffixColor == text || (extra.suffixColor == kNoTreeColor && recordSuffix == text);
    plainDrawing = mainPlain && suffixPlain && mainBold == suffixBold && mainItalic == suffixItalic;
    if (extra.mainColor != kNoTreeColor) mainColor = extra.mainColor;
    if (extra.suffixColor != kNoTreeColor) suffixColor = extra.suffixColor;
    mainFace = face(m_tree->font(), mainBold, mainItalic);
    suffixFace = suffixBold || suffixItalic ? face(m_tree->font(), suffixBold, suffixItalic) : m_tree->font();
  } else if (!marked) {
    plainDrawing = recordSuffix == text;
  }
  QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
  if (plainDrawing) {
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    return;
  }
  const QString whole = plain.text;
  plain.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
  const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &plain, plain.widget);
  const std::u16string itemText(reinterpret_cast<const char16_t*>(whole.utf16()), whole.size());
  const std::u16string& marker = model->Marker();
  const std::size_t at = marker.empty() ? std::u16string::npos : itemText.find(marker);
  const std::u16string head = at == std::u16string::npos ? itemText : itemText.substr(0, at + marker.size());
  const std::u16string tail = at == std::u16string::npos ? std::u16string() : itemText.substr(at + marker.size());
  painter->save();
  painter->setClipRect(rect);
  QPoint pen(rect.left() + 2, rect.top() + 1);
  const auto drawPart = [&](const std::u16string& part, const QFont& font, TreeColor color) {
    const QString partText = QString::fromUtf16(part.data(), static_cast<qsizetype>(part.size()));
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setPen(fromTreeColor(color));
    painter->drawText(QRect(pen, QSize(metrics.horizontalAdvance(partText) + 1, rect.height())),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, partText);
    pen.rx() += metrics.horizontalAdvance(partText);
  };
  drawPart(head, mainFace, mainColor);
  if (!tail.empty()) drawPart(tail, suffixFace, suffixColor);
  painter->restore();
}

}  // namespace platform::ui
