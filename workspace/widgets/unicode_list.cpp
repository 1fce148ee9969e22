#include "workspace/widgets/unicode_list.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <vector>

#include "platform/win/codepage.h"
#include "support/tool/national_text.h"

namespace {

constexpr char kEscape = static_cast<char>(TOOL_NATIONAL_ESCAPE);

QString fromUtf16(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Single-byte text as the list draws it, up to its terminator: every byte a
// character of the ANSI page.
QString singleByte(const QByteArray& bytes) {
  const std::string_view text(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
  return fromUtf16(platform::win::toUtf16(text, platform::win::ansiCodePage()));
}

QString decodeNational(const QByteArray& national) {
  std::vector<char16_t> wide(Tool_NationalTextSize(national.constData()) + 3, 0);
  if (!Tool_NationalToWide(national.constData(), wide.data(), 0)) return {};
  return QString::fromUtf16(wide.data());
}

}  // namespace

QString ShortenToWidth(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString ellipsis = QStringLiteral("...");
  QString rest = text;
  while (rest.size() > 1) {
    rest.chop(1);
    if (metrics.horizontalAdvance(rest + ellipsis) <= width) break;
  }
  return rest + ellipsis;
}

// ---- The list ------------------------------------------------------------------------------------

CUnicodeListCtrl::CUnicodeListCtrl(QWidget* parent) : QTreeView(parent) {
  setModel(new QStandardItemModel(0, 0, this));
  setItemDelegate(new UnicodeListDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setIndentation(0);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
}

QStandardItemModel* CUnicodeListCtrl::ListModel() const { return static_cast<QStandardItemModel*>(model()); }

int CUnicodeListCtrl::InsertColumn(int column, const QString& heading, int width) {
  QStandardItemModel* list = ListModel();
  column = std::clamp(column, 0, list->columnCount());
  list->insertColumn(column);
  list->setHeaderData(column, Qt::Horizontal, heading);
  header()->resizeSection(column, width);
  return column;
}

int CUnicodeListCtrl::InsertItem(int row, const std::string& text) {
  QStandardItemModel* list = ListModel();
  if (list->columnCount() == 0) list->setColumnCount(1);
  row = std::clamp(row, 0, list->rowCount());
  list->insertRow(row);
  SetItemText(row, 0, text);
  return row;
}

bool CUnicodeListCtrl::SetItemText(int row, int column, const std::string& text) {
  const QModelIndex cell = ListModel()->index(row, column);
  if (!cell.isValid()) return false;
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  ListModel()->setData(cell, bytes, NarrowTextRole);
  ListModel()->setData(cell, QVariant(), NationalTextRole);
  return true;
}

bool CUnicodeListCtrl::SetItemNationalText(int row, int column, const std::string& national) {
  const QModelIndex cell = ListModel()->index(row, column);
  if (!cell.isValid()) return false;
  // Zero bytes after the text end it in every form, even one given without
  // its terminator, so reading it never runs past the stored bytes.
  QByteArray bytes(national.data(), static_cast<qsizetype>(national.size()));
  bytes.append(3, '\0');
  return ListModel()->setData(cell, bytes, NationalTextRole);
}

std::string CUnicodeListCtrl::GetItemText(int row, int column) const {
  const QByteArray bytes = ListModel()->index(row, column).data(NarrowTextRole).toByteArray();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

int CUnicodeListCtrl::GetItemCount() const { return ListModel()->rowCount(); }

void CUnicodeListCtrl::DeleteAllItems() { ListModel()->removeRows(0, ListModel()->rowCount()); }

void CUnicodeListCtrl::SetShowSelectionAlways(bool always) {
  m_showSelectionAlways = always;
  viewport()->update();
}

QString CUnicodeListCtrl::CellText(const QModelIndex& index) const {
  const QVariant national = index.data(NationalTextRole);
  const QByteArray bytes = national.isValid() ? national.toByteArray() : index.data(NarrowTextRole).toByteArray();
  if (national.isValid() && Tool_NationalTextLength(bytes.constData()) > kLongestNationalText)
    return QString::fromLatin1(kTooLongText);
  // The first column never decoded national texts: its escape prefix shows as it is.
  if (index.column() > 0 && bytes.startsWith(kEscape)) return decodeNational(bytes);
  return singleByte(bytes);
}

bool CUnicodeListCtrl::IsHighlighted(const QModelIndex& index) const {
  if (!selectionModel() || !selectionModel()->isRowSelected(index.row(), index.parent())) return false;
  return hasFocus() || m_showSelectionAlways;
}

void CUnicodeListCtrl::RedrawSelection() {
  // The highlight depends on the focus: the rows that show it are painted again.
  const QModelIndex focused = currentIndex();
  QRegion rows;
  const auto addRow = [&](const QModelIndex& index) {
    const QRect first = visualRect(index.siblingAtColumn(0));
    rows += QRect(first.left(), first.top(), viewport()->width() - first.left(), first.height());
  };
  if (focused.isValid()) addRow(focused);
  if (!m_showSelectionAlways && selectionModel())
    for (const QModelIndex& row : selectionModel()->selectedRows()) addRow(row);
  ++m_focusRedraws;
  viewport()->repaint(rows);
}

void CUnicodeListCtrl::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  RedrawSelection();
}

void CUnicodeListCtrl::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  RedrawSelection();
}

// ---- Drawing -------------------------------------------------------------------------------------

UnicodeListDelegate::UnicodeListDelegate(CUnicodeListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

void UnicodeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QPalette& palette = m_list->palette();
  const QFontMetrics metrics(m_list->font());
  const bool label = index.column() == 0;
  const bool highlighted = label && m_list->IsHighlighted(index);
  painter->save();
  painter->fillRect(option.rect, palette.color(highlighted ? QPalette::Highlight : QPalette::Base));
  painter->setFont(m_list->font());
  painter->setPen(palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
  const QString text = m_list->CellText(index);
  const QVariant national = index.data(CUnicodeListCtrl::NationalTextRole);
  const QByteArray bytes =
      national.isValid() ? national.toByteArray() : index.data(CUnicodeListCtrl::NarrowTextRole).toByteArray();
  const int margin = label ? 2 : 6;
  const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
  if (!text.isEmpty()) {
    // Decoded national texts sit at the top; single-byte texts are centred.
    const bool wide = !label && bytes.startsWith(kEscape);
    const int flags = Qt::TextSingleLine | Qt::AlignLeft | (wide ? Qt::AlignTop : Qt::AlignVCenter);
    painter->drawText(textRect, flags | Qt::TextDontClip, ShortenToWidth(text, metrics, textRect.width()));
  }
  if (label && m_list->hasFocus() && m_list->currentIndex().row() == index.row()) {
    QStyleOptionFocusRect focus;
    focus.rect = option.rect;
    focus.palette = palette;
    focus.backgroundColor = palette.color(highlighted ? QPalette::Highlight : QPalette::Base);
    m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
  }
  painter->restore();
}

// ---- The view ------------------------------------------------------------------------------------

CUnicodeListView::CUnicodeListView(QWidget* parent) : QWidget(parent), m_list(this) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&m_list);
  m_list.SetOwnerView(this);
}
