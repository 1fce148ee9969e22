#include "platform/ui/uni_tree_model.h"

#include <algorithm>
#include <vector>

namespace platform::ui {
namespace {

QString toQString(const std::u16string& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

std::u16string fromQString(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size()); }

// What a get returns of a text part: the part cut to size - 1, or, for a
// size of 0, nothing and the length + 1 in the size.
void returnPart(const std::u16string& part, std::u16string& text, int& size) {
  if (size <= 0) {
    size = static_cast<int>(part.size()) + 1;
    text.clear();
    return;
  }
  text = part.substr(0, static_cast<std::size_t>(size - 1));
}

std::uint32_t faceBit(std::uint32_t faces, std::uint32_t bit, bool set) { return set ? faces | bit : faces & ~bit; }

}  // namespace

UniTreeModel::UniTreeModel(QObject* parent) : QStandardItemModel(parent) {}

std::int32_t UniTreeModel::Notify(int code, const QModelIndex& item, std::int64_t extra, const QModelIndex& newItem) const {
  return m_owner ? m_owner(code, item, extra, newItem) : 0;
}

bool UniTreeModel::hasChildren(const QModelIndex& parent) const {
  if (QStandardItemModel::hasChildren(parent)) return true;
  return parent.isValid() && parent.data(ChildrenRole).toInt() > 0;
}

QVariant UniTreeModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DecorationRole || m_images.isEmpty()) return QStandardItemModel::data(index, role);
  const QVariant image = QStandardItemModel::data(index, ImageRole);
  if (!image.isValid()) return {};
  const int n = image.toInt();
  return n >= 0 && n < m_images.size() ? QVariant(m_images[n]) : QVariant();
}

QStandardItem* UniTreeModel::ItemAt(const QModelIndex& index) const {
  return index.isValid() && index.model() == this ? itemFromIndex(index) : nullptr;
}

std::u16string UniTreeModel::ItemText(const QModelIndex& item) const {
  const QStandardItem* target = ItemAt(item);
  return target ? fromQString(target->text()) : std::u16string();
}

std::u16string UniTreeModel::MainPart(const std::u16string& text) const {
  const std::size_t at = m_marker.empty() ? std::u16string::npos : text.find(m_marker);
  return at == std::u16string::npos ? text : text.substr(0, at);
}

std::u16string UniTreeModel::SuffixPart(const std::u16string& text) const {
  const std::size_t at = m_marker.empty() ? std::u16string::npos : text.find(m_marker);
  return at == std::u16string::npos ? std::u16string() : text.substr(at + m_marker.size());
}

// ---- Plain items --------------------------------------------------------------------------

void UniTreeModel::StoreItem(QStandardItem* target, const UniTreeItem& item) {
  if (item.mask & TVIF_TEXT) target->setText(toQString(item.text));
  if (item.mask & TVIF_IMAGE) target->setData(item.image, ImageRole);
  if (item.mask & TVIF_SELECTEDIMAGE) target->setData(item.selectedImage, SelectedImageRole);
  if (item.mask & TVIF_PARAM) target->setData(item.data, DataWordRole);
  if (item.mask & TVIF_CHILDREN) target->setData(item.children, ChildrenRole);
  if (item.mask & TVIF_STATE) {
    const std::uint32_t old = target->data(StateRole).toUInt();
    target->setData((old & ~item.stateMask) | (item.state & item.stateMask), StateRole);
  }
}

void UniTreeModel::SetFacesFromState(QStandardItem* target, std::uint32_t state, std::uint32_t stateMask) {
  if (!(stateMask & (TVIS_BOLD | UTIS_ITALIC))) return;
  UniTreeExtra extra = Extra(indexFromItem(target));
  if (stateMask & TVIS_BOLD) extra.faces = faceBit(extra.faces, TVIS_BOLD | UTIS_SUFFIXBOLD, state & TVIS_BOLD);
  if (stateMask & UTIS_ITALIC) extra.faces = faceBit(extra.faces, UTIS_ITALIC | UTIS_SUFFIXITALIC, state & UTIS_ITALIC);
  StoreExtra(target, extra);
}

QModelIndex UniTreeModel::InsertItem(const QModelIndex& parent, const QModelIndex& after, const UniTreeItem& item) {
  const bool sibling = after.isValid() && after.parent() == parent && after.model() == this;
  return InsertItemAt(parent, sibling ? after.row() + 1 : -1, item);
}

QModelIndex UniTreeModel::InsertItemAt(const QModelIndex& parent, int row, const UniTreeItem& item) {
  QStandardItem* parentItem = parent.isValid() ? ItemAt(parent) : invisibleRootItem();
  if (!parentItem) return {};
  if (row < 0 || row > parentItem->rowCount()) row = parentItem->rowCount();
  auto* created = new QStandardItem;
  created->setEditable(false);
  created->setData(0u, StateRole);
  StoreItem(created, item);
  parentItem->insertRow(row, created);
  if (item.mask & TVIF_STATE) SetFacesFromState(created, item.state, item.stateMask);
  return indexFromItem(created);
}

bool UniTreeModel::SetItem(const UniTreeItem& item) {
  QStandardItem* target = ItemAt(item.item);
  if (!target) return false;
  StoreItem(target, item);
  if (item.mask & TVIF_STATE) SetFacesFromState(target, item.state, item.stateMask);
  return true;
}

bool UniTreeModel::GetItem(UniTreeItem& item) const {
  const QStandardItem* target = ItemAt(item.item);
  if (!target) return false;
  if (item.mask & TVIF_TEXT) {
    const std::u16string text = fromQString(target->text());
    item.text = item.textSize > 0 ? text.substr(0, static_cast<std::size_t>(item.textSize - 1)) : std::u16string();
  }
  if (item.mask & TVIF_IMAGE) item.image = target->data(ImageRole).toInt();
  if (item.mask & TVIF_SELECTEDIMAGE) item.selectedImage = target->data(SelectedImageRole).toInt();
  if (item.mask & TVIF_PARAM) item.data = target->data(DataWordRole).toUInt();
  if (item.mask & TVIF_CHILDREN) item.children = target->rowCount() > 0 ? 1 : target->data(ChildrenRole).toInt();
  if (item.mask & TVIF_STATE) item.state = target->data(StateRole).toUInt() & item.stateMask;
  return true;
}

bool UniTreeModel::DeleteItem(const QModelIndex& item) {
  if (!item.isValid()) {
    removeRows(0, rowCount());
    return true;
  }
  if (ItemAt(item)) removeRow(item.row(), item.parent());
  return true;
}

// ---- Extended items ---------------------------------------------------------------------------

bool UniTreeModel::HasExtra(const QModelIndex& item) const { return item.isValid() && item.data(HasExtraRole).toBool(); }

UniTreeExtra UniTreeModel::Extra(const QModelIndex& item) const {
  UniTreeExtra extra;
  if (!HasExtra(item)) return extra;
  extra.faces = item.data(FacesRole).toUInt();
  extra.mainColor = item.data(MainColorRole).toInt();
  extra.suffixColor = item.data(SuffixColorRole).toInt();
  extra.value = item.data(ValueRole).toUInt();
  return extra;
}

void UniTreeModel::StoreExtra(QStandardItem* target, const UniTreeExtra& extra) {
  target->setData(true, HasExtraRole);
  target->setData(extra.faces, FacesRole);
  target->setData(extra.mainColor, MainColorRole);
  target->setData(extra.suffixColor, SuffixColorRole);
  target->setData(extra.value, ValueRole);
}

// The item as the plain tree takes it: the text joined from its parts, the
// suffix faces moved to the plain bold and 0x1000 bits, the extended bits out.
UniTreeItem UniTreeModel::ExtendedToPlain(const UniTreeItem& item, const std::u16string& currentText) const {
  UniTreeItem plain = item;
  const bool text = item.mask & TVIF_TEXT;
  const bool suffix = item.mask & UTIF_SUFFIX;
  if (text && suffix) plain.text = item.text + m_marker + item.suffix;
  else if (suffix) plain.text = MainPart(currentText) + m_marker + item.suffix;
  else if (text) {
    const std::size_t at = m_marker.empty() ? std::u16string::npos : currentText.find(m_marker);
    plain.text = item.text + (at == std::u16string::npos ? std::u16string() : currentText.substr(at));
  }
  if (suffix) plain.mask |= TVIF_TEXT;
  plain.mask &= ~UTIF_EXTENDED;
  plain.state = item.state & ~(TVIS_BOLD | UTIS_ITALIC | UTIS_SUFFIXBOLD | UTIS_SUFFIXITALIC);
  plain.stateMask = item.stateMask & ~(TVIS_BOLD | UTIS_ITALIC | UTIS_SUFFIXBOLD | UTIS_SUFFIXITALIC);
  const std::uint32_t bothSet = item.state & item.stateMask;
  if (bothSet & UTIS_SUFFIXBOLD) plain.state |= TVIS_BOLD, plain.stateMask |= TVIS_BOLD;
  if (bothSet & UTIS_SUFFIXITALIC) plain.state |= UTIS_ITALIC, plain.stateMask |= UTIS_ITALIC;
  return plain;
}

// The colours, value and faces the request names go into the item's extra.
void UniTreeModel::TakeExtendedParts(QStandardItem* target, const UniTreeItem& item) {
  UniTreeExtra extra = Extra(indexFromItem(target));
  if (item.mask & UTIF_MAINCOLOR) extra.mainColor = item.mainColor;
  if (item.mask & UTIF_SUFFIXCOLOR) extra.suffixColor = item.suffixColor;
  if (item.mask & UTIF_VALUE) extra.value = item.value;
  if (item.mask & TVIF_STATE) {
    for (std::uint32_t bit : {TVIS_BOLD, UTIS_ITALIC, UTIS_SUFFIXBOLD, UTIS_SUFFIXITALIC})
      if (item.stateMask & bit) extra.faces = faceBit(extra.faces, bit, item.state & bit);
  }
  StoreExtra(target, extra);
}

bool UniTreeModel::SetItemEx(const UniTreeItem& item) {
  QStandardItem* target = ItemAt(item.item);
  if (!target) return false;
  StoreItem(target, ExtendedToPlain(item, fromQString(target->text())));
  if (item.mask & (UTIF_EXTENDED | TVIF_STATE)) TakeExtendedParts(target, item);
  return true;
}

int UniTreeModel::GetItemEx(UniTreeItem& item) const {
  const QStandardItem* target = ItemAt(item.item);
  if (!target) return 0;
  UniTreeItem plain = item;
  plain.mask &= ~(UTIF_EXTENDED | TVIF_TEXT);
  GetItem(plain);
  const std::u16string text = fromQString(target->text());
  const bool split = (item.mask & UTIF_SUFFIX) || ((item.mask & TVIF_TEXT) && item.textSize == 0);
  if (split) {
    if (item.mask & TVIF_TEXT) returnPart(MainPart(text), item.text, item.textSize);
    if (item.mask & UTIF_SUFFIX) returnPart(SuffixPart(text), item.suffix, item.suffixSize);
  } else if (item.mask & TVIF_TEXT) {
    item.text = text.substr(0, static_cast<std::size_t>(std::max(item.textSize - 1, 0)));
  }
  item.image = plain.image;
  item.selectedImage = plain.selectedImage;
  item.data = plain.data;
  item.children = plain.children;
  item.state = plain.state;
  if (item.mask & UTIF_EXTENDED) {
    const UniTreeExtra extra = Extra(item.item);
    item.mainColor = extra.mainColor;
    item.suffixColor = extra.suffixColor;
    item.value = extra.value;
    item.state = (item.state & ~UTIS_FACES) | (extra.faces & UTIS_FACES);
  }
  return 1;
}

QModelIndex UniTreeModel::InsertItemEx(const QModelIndex& parent, const QModelIndex& after, const UniTreeItem& item) {
  UniTreeItem plain = ExtendedToPlain(item, std::u16string());
  const QModelIndex created = InsertItem(parent, after, plain);
  QStandardItem* target = ItemAt(created);
  if (!target) return {};
  const bool mainFace = (item.mask & TVIF_STATE) && (item.state & item.stateMask & (TVIS_BOLD | UTIS_ITALIC));
  if ((item.mask & UTIF_EXTENDED) || mainFace) TakeExtendedParts(target, item);
  return created;
}

TreeColor UniTreeModel::SetSuffixColor(TreeColor color) {
  std::swap(color, m_suffixColor);
  if (rowCount() > 0) dataChanged(index(0, 0), index(rowCount() - 1, 0));
  return color;
}

std::uint32_t UniTreeModel::SetOwnerValue(std::uint32_t value) {
  std::swap(value, m_ownerValue);
  return value;
}

// ---- Marker ---------------------------------------------------------------------------------

int UniTreeModel::SetMarker(const char16_t* text, int length) {
  std::u16string marker;
  if (text) {
    marker = text;
    if (length >= 0) marker.resize(std::min(marker.size(), static_cast<std::size_t>(length)));
  }
  // Children before their parent, as the items are walked depth-first.
  std::vector<QStandardItem*> pending{invisibleRootItem()};
  std::vector<QStandardItem*> order;
  while (!pending.empty()) {
    QStandardItem* parent = pending.back();
    pending.pop_back();
    for (int row = 0; row < parent->rowCount(); ++row) {
      pending.push_back(parent->child(row));
      order.push_back(parent->child(row));
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    std::u16string itemText = fromQString((*it)->text());
    const std::size_t at = m_marker.empty() ? std::u16string::npos : itemText.find(m_marker);
    if (at == std::u16string::npos) continue;
    itemText.replace(at, m_marker.size(), marker);
    (*it)->setText(toQString(itemText));
  }
  m_marker = marker;
  return 1;
}

int UniTreeModel::GetMarker(char16_t* buffer, int size) const {
  if (size < 1) return static_cast<int>(m_marker.size()) + 1;
  if (!buffer) return 0;
  const std::size_t copied = std::min(m_marker.size(), static_cast<std::size_t>(size - 1));
  std::copy_n(m_marker.data(), copied, buffer);
  buffer[copied] = 0;
  return size;
}

// ---- Copying and moving ---------------------------------------------------------------------------

QModelIndex UniTreeModel::CopyItem(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after) {
  QStandardItem* source = ItemAt(item);
  if (!source) return {};
  const QPersistentModelIndex sourceIndex(item);
  UniTreeItem copy;
  copy.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
  copy.text = fromQString(source->text());
  copy.image = source->data(ImageRole).toInt();
  copy.selectedImage = source->data(SelectedImageRole).toInt();
  copy.data = source->data(DataWordRole).toUInt();
  copy.children = source->data(ChildrenRole).toInt();
  copy.state = source->data(StateRole).toUInt();
  copy.stateMask = ~0u;
  const UniTreeExtra extra = Extra(item);
  StoreExtra(source, extra);
  const QPersistentModelIndex created(InsertItem(parent, after, copy));
  if (!created.isValid()) return {};
  StoreExtra(ItemAt(created), extra);  // over what the state gave it
  if (!Notify(UTN_ITEMCOPIED, sourceIndex, 0, created)) {
    DeleteItem(created);
    return {};
  }
  return created;
}

UniTreeModel::SubtreeShape UniTreeModel::ShapeOf(const QModelIndex& item) const {
  SubtreeShape shape{QPersistentModelIndex(item), {}};
  for (int row = 0; row < rowCount(item); ++row) shape.children.push_back(ShapeOf(index(row, 0, item)));
  return shape;
}

QModelIndex UniTreeModel::CopyShape(const SubtreeShape& shape, const QModelIndex& parent, const QModelIndex& after) {
  if (!shape.item.isValid()) return {};
  const QPersistentModelIndex created(CopyItem(shape.item, parent, after));
  if (!created.isValid()) return {};
  for (const SubtreeShape& child : shape.children) {
    if (!CopyShape(child, created, QModelIndex()).isValid()) {
      DeleteItem(created);
      return {};
    }
  }
  return created;
}

QModelIndex UniTreeModel::CopySubtree(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after) {
  // The subtree is taken as it is before copying, so copies made inside it
  // are not copied again.
  return CopyShape(ShapeOf(item), parent, after);
}

bool UniTreeModel::IsInSubtree(const QModelIndex& index, const QModelIndex& root) const {
  for (QModelIndex at = index; at.isValid(); at = at.parent())
    if (at == root) return true;
  return false;
}

QModelIndex UniTreeModel::MoveItem(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after) {
  if (IsInSubtree(parent, item)) return {};
  const QPersistentModelIndex source(item);
  const QPersistentModelIndex created(CopyItem(item, parent, after));
  if (!created.isValid()) return {};
  // The source's children stay with it: a plain move takes the item alone.
  DeleteItem(source);
  return created;
}

QModelIndex UniTreeModel::MoveSubtree(const QModelIndex& item, const QModelIndex& parent, const QModelIndex& after) {
  if (IsInSubtree(parent, item)) return {};
  const QPersistentModelIndex source(item);
  const QPersistentModelIndex created(CopySubtree(item, parent, after));
  if (!created.isValid()) return {};
  DeleteItem(source);
  return created;
}

}  // namespace platform::ui
