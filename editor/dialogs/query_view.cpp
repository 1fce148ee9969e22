// The query sheet: building, cell texts and painting, the in-place editors
// and taking their values into the query items.

#include "editor/dialogs/query_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "codes/paperchart_codes.h"
#include "editor/attr_row.h"
#include "editor/dialogs/attr_edit.h"
#include "editor/dialogs/filter_dialog.h"
#include "editor/dialogs/value_popups.h"
#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "editor/query/drask_query.h"
#include "platform/ui/message_box.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

namespace ui = platform::ui;
using editor::DraskQuery;
using editor::DraskQueryItem;
using platform::ui::TabViewCombo;

namespace {

// Column numbers follow the order in which Create inserts the columns and HeaderText lists its
// titles, so a change to one must be made in all three.
constexpr int kConnectorColumn = 0;
constexpr int kAttributeColumn = 1;
constexpr int kOperatorColumn = 2;
constexpr int kValueColumn = 3;
constexpr int kTextType = 8;
// This limit holds only from Create until a value cell is first opened; openCellEditor then raises
// it to kOpenValueLimit.
constexpr int kClosedValueLimit = 62;
constexpr int kOpenValueLimit = 256;
constexpr int kDropHeight = 200;
// Size of the buffer Dict_ParseValue writes into; commitValue cuts the result down to the size of
// the value's type afterwards.
constexpr std::size_t kParsedValueLimit = 4096;
constexpr std::size_t kMostCodePageBytes = 32767;
constexpr int kHiddenAttributeGroup = 4;
constexpr std::uint32_t kCodePage = 0;

// Types 2 and 22 both hold a counted list of value numbers, as bytes for 2 and as 16-bit words for
// 22. Their values are edited through the chooser popup, not in the cell.
bool isListType(int type) { return type == 2 || type == 22; }
// Types 1 and 14 both hold a single value number, in one byte for 1 and in two bytes, low byte
// first, for 14.
bool isEnumerationType(int type) { return type == 1 || type == 14; }
// Values of these attributes are feature numbers, which is why CellText shows an object label for
// them and commitValue accepts a bracketed number.
bool refersToFeature(const DraskQueryItem& item) {
  return item.attribute == editor::kQueryFeatureNumber || item.attribute == editor::kQuerySpatial;
}

QString fromCodePage(const std::string& text) { return AnsiToQString(text); }

std::string toCodePage(const QString& text) {
  std::string bytes = platform::win::fromUtf16(text.toStdU16String(), platform::win::ansiCodePage());
  if (bytes.size() > kMostCodePageBytes) bytes.resize(kMostCodePageBytes);
  return bytes;
}

// The 1-based value numbers of a list value (bytes for type 2, words for 22).
std::vector<std::uint16_t> listNumbers(const DraskQueryItem& item) {
  std::vector<std::uint16_t> numbers;
  const std::vector<std::uint8_t>& v = item.value;
  if (v.empty()) return numbers;
  const bool wide = item.ValueType() == 22;
  const std::size_t step = wide ? 2 : 1;
  if (v.size() < step) return numbers;
  // The count comes first, in one unit of the list's width. Bytes 2, 5, 9 give {5, 9}; the word
  // list 01 00 2C 01 gives {300}.
  const std::size_t count = wide ? static_cast<std::size_t>(v[0] | v[1] << 8) : v[0];
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = step + i * step;
    // A count larger than the bytes present ends the list early instead of reading past the value.
    if (at + step > v.size()) break;
    numbers.push_back(static_cast<std::uint16_t>(wide ? (v[at] | v[at + 1] << 8) : v[at]));
  }
  return numbers;
}

// The inverse of listNumbers. No numbers give an empty value rather than a zero count, so a
// cleared list is stored as no value at all. A byte list has a one-byte count and therefore keeps
// at most the first 255 numbers.
std::vector<std::uint8_t> listValue(const std::vector<std::uint16_t>& numbers, bool wide) {
  std::vector<std::uint8_t> out;
  if (numbers.empty()) return out;
  if (wide) {
    out.push_back(static_cast<std::uint8_t>(numbers.size()));
    out.push_back(static_cast<std::uint8_t>(numbers.size() >> 8));
    for (const std::uint16_t n : numbers) {
      out.push_back(static_cast<std::uint8_t>(n));
      out.push_back(static_cast<std::uint8_t>(n >> 8));
    }
  } else {
    const std::size_t count = std::min<std::size_t>(numbers.size(), 255);
    out.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(numbers[i]));
  }
  return out;
}

// The open list is as wide as its widest entry (at least the combo's width).
void fitDropWidth(QComboBox& combo) {
  const QFontMetrics metrics(combo.view()->font());
  int widest = 0;
  for (int i = 0; i < combo.count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(combo.itemText(i)));
  const int scroll = combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Room for the vertical scroll bar and a margin of 12 pixels is added, so that the longest entry
  // stays readable when the list scrolls.
  combo.view()->setMinimumWidth(std::max(combo.width(), widest + scroll + 12));
}

// Names are asked for by index from 0 until the dictionary returns null, so the result is also the
// highest 1-based value number.
int enumerationCount(std::int16_t item, const DictHandle* dictionary) {
  int count = 0;
  while (Dict_GetValueName(count, item, dictionary)) ++count;
  return count;
}

// The titles of every attribute of the classes the objcls items of the
// query name; restricted only when some item names a class (an empty class
// item leaves every attribute on offer).
std::set<std::string> classAttributeTitles(const DraskQuery& query, bool& restricted) {
  std::set<std::string> titles;
  restricted = false;
  const DictHandle* dictionary = query.Dictionary();
  for (const DraskQueryItem& item : query.items) {
    if (item.attribute != editor::kQueryObjectClass) continue;
    for (const std::uint16_t number : listNumbers(item)) {
      // Set before the name is looked up: a class number without a name still restricts the offer,
      // even though it adds no titles.
      restricted = true;
      // Stored numbers start at 1 and the dictionary's name index at 0, so number 5 is name 4.
      const char* name = Dict_GetValueName(number - 1, item.attributeItem, dictionary);
      if (!name) continue;
      for (int c = 0; c < Dict_GetObjectCount(dictionary); ++c) {
        const std::int16_t classItem = Dict_GetObjectItem(c, dictionary);
        // Value names of the class attribute are matched with object classes by title, the only
        // link used between the two.
        if (std::strcmp(Dict_GetItemTitle(classItem, dictionary), name) != 0) continue;
        for (int a = 0; a < Dict_GetObjectAttrCount(classItem, dictionary); ++a)
          titles.insert(Dict_GetItemTitle(Dict_GetObjectAttr(a, classItem, dictionary), dictionary));
      }
    }
  }
  return titles;
}

}  // namespace

TVQuery::TVQuery(editor::AttrChooserPort* choosers) : m_choosers(choosers) {
  setFrameShape(QFrame::StyledPanel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Defined here because the header only declares TVAttrEdit, and its unique_ptr needs the complete
// type to delete it.
TVQuery::~TVQuery() = default;

// Builds one of the reusable cell combos; the entries may be empty for a combo that is filled each
// time its cell opens. An id of 0 marks a combo whose pick is not committed at once: the connector
// and value combos wait until the cell is left or CommitEdit is called.
std::unique_ptr<TabViewCombo> TVQuery::makeCombo(const QStringList& entries, int width, int id) {
  auto combo = std::make_unique<TabViewCombo>();
  combo->addItems(entries);
  CreateComboEditor(combo.get(), kDropHeight, 0, 0, width, m_rowHeight + 7, id);
  combo->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The list drops below the cell, as high as the drop height allows (the
  // style's own popup would be placed over the cell and fill the screen
  // around a list held to the drop height).
  combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  // With rows of 18 pixels the list shows 200 / 18 = 11 entries. The inner maximum keeps a zero
  // row height from dividing, the outer one keeps at least one entry visible.
  combo->setMaxVisibleItems(std::max(1, kDropHeight / std::max(1, m_rowHeight)));
  if (id != 0) {
    // Picking an attribute or an operator is taken at once.
    connect(combo.get(), &QComboBox::activated, this, [this] { CommitEdit(); });
  } else {
    combo->setObjectName(QString());
  }
  return combo;
}

// The row height must be known before the combos are made, and the combos must exist before
// SetQuery, since making a cell current can open one of them. The caller's rect is changed to the
// height really used.
bool TVQuery::Create(DraskQuery* query, DraskEditorDoc* document, QWidget* dialog, QRect& rect) {
  if (!dialog) return false;
  m_document = document;
  m_dialog = dialog;
  const int h = QFontMetrics(dialog->font()).height() + 3;
  m_rowHeight = h;
  // The height always grows to the next multiple of the row height: with h = 18, a height of 100
  // becomes 6 * 18 = 108, and an exact 90 becomes 108 too.
  rect.setBottom(rect.top() + h * (rect.height() / h + 1) - 1);
  if (!TabView::Create(rect, dialog, kQuerySheetId)) return false;
  setFocusPolicy(Qt::StrongFocus);
  ShowColumnHeader(h);
  const int s = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int e = 3 * h;
  // Half of the width left beside the scroll bar, rounded down. A width of 400 with a bar of 17
  // gives d = 191; with e = 54 the columns are 54, 137, 54 and 137 wide, together 382.
  const int d = (rect.width() - s - 1) / 2 * 2 / 2;
  InsertColumns(0, 1, e);
  InsertColumns(1, 1, d - e);
  InsertColumns(2, 1, e);
  InsertColumns(3, 1, d - e);

  m_attribute = makeCombo({}, d - e - 1, kQueryAttributeComboId);
  // The position of an entry plus one is the operator number stored in the item, so the order of
  // these lists is part of the query's data. The six comparisons come first in both the text and
  // the number list and keep the same numbers there.
  m_textOperators = makeCombo({"=", "<>", ">", ">=", "<", "<=", "like", "not like"}, e - 1, kQueryOperatorComboId);
  m_numberOperators = makeCombo({"=", "<>", ">", ">=", "<", "<="}, e - 1, kQueryOperatorComboId);
  m_listOperators = makeCombo({"=", "<>"}, e - 1, kQueryOperatorComboId);
  m_spatialOperators = makeCombo({"inside", "outside", "intersect"}, e - 1, kQueryOperatorComboId);
  m_connector = makeCombo({"AND", "OR"}, e - 1, 0);
  m_valueCombo = makeCombo({}, d - e - 1, 0);
  m_valueEdit = std::make_unique<TVAttrEdit>(false);
  m_valueEdit->setMaxLength(kClosedValueLimit);
  CreateCellEditor(m_valueEdit.get(), d - e - 1, h - 1, kQueryValueEditId);
  // Choosers passed in are used but not owned. The fallback is owned by the sheet and is made for
  // the chart that is active at this moment.
  if (!m_choosers) {
    m_ownChoosers = std::make_unique<PopupChoosers>(nullptr, document ? document->GetActiveChart() : nullptr);
    m_choosers = m_ownChoosers.get();
  }
  SetQuery(query);
  return true;
}

// An open editor is closed without being committed, so a caller that wants its value must call
// CommitEdit first. A null query leaves the sheet without rows.
void TVQuery::SetQuery(DraskQuery* query) {
  DeactivateEditor();
  m_query = query;
  if (RowCount() > 0) DeleteRows(-1, 0);
  const int count = query ? static_cast<int>(query->items.size()) : 0;
  if (count > 0) {
    InsertRows(0, count, m_rowHeight);
    SetCurrentCell(0, kAttributeColumn);
  }
  RedrawAll();
}

// The flag lives in the query itself, so it outlasts the sheet, and the owner of a subquery can
// read it after the nested dialog has closed.
void TVQuery::SetModified(bool modified) {
  if (m_query) m_query->modified = modified ? 1 : 0;
}

// Null without a query or when the current row has no item. The pointer goes into the query's
// vector, so it must not be kept across an insertion or deletion.
DraskQueryItem* TVQuery::currentItem() const {
  if (!m_query || CurrentRow() < 0 || CurrentRow() >= static_cast<int>(m_query->items.size())) return nullptr;
  return &m_query->items[static_cast<std::size_t>(CurrentRow())];
}

// Null means that the operator cell has no editor: no attribute has been chosen yet, or the item
// is a subquery. The spatial attribute is tested before the value type because its operators
// depend on the attribute itself.
TabViewCombo* TVQuery::OperatorCombo(const DraskQueryItem& item) const {
  if (item.attribute == 0 || item.IsSubquery()) return nullptr;
  if (item.attribute == editor::kQuerySpatial) return m_spatialOperators.get();
  const int type = item.ValueType();
  if (isListType(type)) return m_listOperators.get();
  if (type == kTextType) return m_textOperators.get();
  return m_numberOperators.get();
}

// --- Texts and painting ----------------------------------------------------------------------

QString TVQuery::HeaderText(int column) {
  static const char* const headers[] = {"Gr.", "Attribute", "Eq.", "Value"};
  return column >= 0 && column < 4 ? headers[column] : QString();
}

// The value holds a 1-based feature number, so 12 means row 11 of the active chart. An empty label
// tells CellText that the number designates no feature there: no chart, a short value, a number
// below 1 or a free row.
std::u16string TVQuery::featureLabel(const DraskQueryItem& item) const {
  _chart_* chart = m_document ? m_document->GetActiveChart() : nullptr;
  if (!chart || item.value.size() < 4) return {};
  std::int32_t number = 0;
  std::memcpy(&number, item.value.data(), 4);
  const std::int32_t row = number - 1;
  if (row < 0 || ch_IsRowFree(chart->featureTable, row)) return {};
  std::u16string label;
  editor::FormatObjectLabel(label, chart, row, editor::Settings().objectLabelFlags);
  return label;
}

QString TVQuery::CellText(int row, int column) const {
  if (!m_query || row < 0 || row >= static_cast<int>(m_query->items.size())) return {};
  const DraskQueryItem& item = m_query->items[static_cast<std::size_t>(row)];
  switch (column) {
    case kConnectorColumn:
      return row == 0 ? QString() : QString::fromStdString(item.ConnectorText());
    case kAttributeColumn:
      return fromCodePage(item.AttributeText());
    case kOperatorColumn:
      return QString::fromStdString(item.OperatorText());
    case kValueColumn:
      // An empty text shows as "...", which commitValue turns back into an empty text when the
      // cell is left untouched.
      if (item.IsText()) return item.IsEmpty() ? QStringLiteral("...") : QString::fromStdU16String(item.GetText());
      if (refersToFeature(item) && !item.IsEmpty()) {
        const std::u16string label = featureLabel(item);
        // Without a label the raw number stays visible next to the remark, so the user can see
        // which feature the query still refers to.
        if (!label.empty()) return QString::fromStdU16String(label);
        return fromCodePage(item.ValueText()) + QStringLiteral(" - illegal object");
      }
      return fromCodePage(item.ValueText());
    default:
      return {};
  }
}

void TVQuery::DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell) {
  // The first item has no connector: its cell looks like a header.
  if (row == 0 && column == kConnectorColumn) {
    DrawRaisedCellFrame(painter, cell);
    return;
  }
  TabView::DrawCellFrame(painter, row, column, cell);
}

void TVQuery::DrawCell(QPainter& painter, int row, int column, const QRect& cell) {
  const QString text = CellText(row, column);
  if (text.isEmpty()) return;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(cell.adjusted(5, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void TVQuery::DrawCurrentCell(QPainter& painter, const QRect& cell) {
  const DraskQueryItem* item = currentItem();
  // Marks the current cell of items whose value opens in a dialog or popup, since no in-place
  // editor shows there which cell is current.
  if (!item || CurrentColumn() < kOperatorColumn) return;
  if (!item->IsSubquery() && !isListType(item->ValueType())) return;
  QPen dotted(palette().color(QPalette::WindowText));
  dotted.setStyle(Qt::DotLine);
  painter.setPen(dotted);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(cell.adjusted(2, 2, -3, -3));
}

void TVQuery::DrawColumnHeaderFrame(QPainter& painter, const QRect& cell) {
  painter.setPen(palette().shadow().color());
  painter.drawLine(cell.topRight(), cell.bottomRight());
  painter.drawLine(cell.bottomLeft(), cell.bottomRight());
  DrawRaisedCellFrame(painter, cell.adjusted(0, 0, -1, -1));
}

void TVQuery::DrawColumnHeader(QPainter& painter, int column, const QRect& cell) {
  const bool centred = column == kConnectorColumn || column == kOperatorColumn;
  painter.setPen(palette().color(QPalette::ButtonText));
  const QRect text = centred ? cell : cell.adjusted(10, 0, 0, 0);
  painter.drawText(text, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                   HeaderText(column));
}

// --- Moving between cells and editing --------------------------------------------------------

bool TVQuery::CanLeaveCell(int newColumn, int newRow) {
  // The first row has no connector to edit. This refusal comes before the commit, so an impossible
  // move neither stores a value nor asks a question.
  if (newColumn == kConnectorColumn && newRow == 0) return false;
  // The commit must come before DeactivateEditor, because CommitEdit takes nothing once there is
  // no active editor. A refused value blocks the move and keeps the editor open.
  if (!CommitEdit()) return false;
  // Hiding the focused editor moves the focus on; a cell without an editor
  // takes it back (below), so keys keep working in the sheet.
  QWidget* focus = QApplication::focusWidget();
  // Recorded while the editor is still shown, since hiding it may already move the focus.
  // OnCurrentCellChanged uses the flag once and clears it.
  m_refocus = focus && (focus == this || isAncestorOf(focus));
  DeactivateEditor();
  return true;
}

void TVQuery::openEditor(QWidget* editor) {
  if (!editor) return;
  ActivateEditor(editor);
  auto* combo = qobject_cast<QComboBox*>(editor);
  // The list drops at once only in a visible sheet, so filling the sheet before its dialog appears
  // opens no popup.
  if (combo && isVisible()) combo->showPopup();
}

void TVQuery::OnCurrentCellChanged(int, int) {
  openCellEditor();
  if (m_refocus && !ActiveEditor()) setFocus();
  m_refocus = false;
}

// Loads the item's present state into the editor of the current column and shows it. CommitEdit
// reads the same editor back, so both switches must agree on which control serves which column.
void TVQuery::openCellEditor() {
  DraskQueryItem* item = currentItem();
  if (!item) return;
  const int row = CurrentRow();
  switch (CurrentColumn()) {
    case kConnectorColumn:
      if (row == 0) return;
      // Connectors are stored from 1: AND is 1 and OR is 2. An unset 0 is shown as AND.
      m_connector->setCurrentIndex(std::max(0, item->connector - 1));
      openEditor(m_connector.get());
      return;
    case kAttributeColumn:
      fillAttributes(*item);
      openEditor(m_attribute.get());
      return;
    case kOperatorColumn: {
      TabViewCombo* combo = OperatorCombo(*item);
      if (!combo) return;
      // Operators are stored from 1 as well. The clamp keeps an unset 0 or a number beyond this
      // combo selectable: 0 opens on the first entry, and 8 in a list of six opens on the sixth.
      combo->setCurrentIndex(std::clamp(item->op - 1, 0, combo->count() - 1));
      openEditor(combo);
      return;
    }
    case kValueColumn:
      // Nothing to edit for a subquery, a list (opened by activation) or an
      // attribute the dictionary does not know.
      if (item->attributeItem < 0 || item->IsSubquery() || isListType(item->ValueType())) return;
      if (isEnumerationType(item->ValueType())) {
        fillValues(*item);
        openEditor(m_valueCombo.get());
        return;
      }
      m_valueEdit->setMaxLength(kOpenValueLimit);
      m_valueEdit->setText(CellText(row, kValueColumn));
      // Loading the text is not an edit by the user, so the edit starts out unmodified.
      m_valueEdit->setModified(false);
      openEditor(m_valueEdit.get());
      return;
    default:
      return;
  }
}

// Rebuilt each time the cell opens, because the attributes on offer depend on the classes that the
// query's other items name at that moment. Each entry carries its attribute code as data, which
// CommitEdit reads instead of the title.
void TVQuery::fillAttributes(const DraskQueryItem& item) {
  const QSignalBlocker block(m_attribute.get());
  m_attribute->clear();
  m_attribute->addItem(QStringLiteral("< Subquery >"), editor::kQuerySubquery);
  const DictHandle* dictionary = item.Dictionary();
  bool restricted = false;
  const std::set<std::string> titles = classAttributeTitles(*m_query, restricted);
  for (int n = 0; n < Dict_GetAttrCount(dictionary); ++n) {
    const std::int16_t attr = Dict_GetAttrItem(n, dictionary);
    const std::string title = Dict_GetItemTitle(attr, dictionary);
    // With a class named, its own attributes and the titles that begin with a bracket are offered;
    // otherwise everything outside the hidden group.
    const bool offered = restricted ? titles.count(title) > 0 || title.starts_with('[')
                                    : Dict_GetItemGroup(attr, dictionary) != kHiddenAttributeGroup;
    if (offered) m_attribute->addItem(fromCodePage(title), static_cast<int>(Dict_GetItemCode(attr, dictionary)));
  }
  // An attribute that is not on offer leaves the combo without a selection, and CommitEdit then
  // keeps the item's attribute as it is.
  m_attribute->setCurrentIndex(m_attribute->findData(item.attribute));
  fitDropWidth(*m_attribute);
}

void TVQuery::fillValues(const DraskQueryItem& item) {
  const QSignalBlocker block(m_valueCombo.get());
  m_valueCombo->clear();
  // This entry takes position 0, so the position of each real value equals its stored 1-based
  // number.
  m_valueCombo->addItem(QStringLiteral("..."));
  int count = enumerationCount(item.attributeItem, item.Dictionary());
  // The mirror flag's last value is its "no value" entry, which is not offered.
  if (item.attribute == paper_chart::kAttrMirrorFlagOfSymbol) count = std::max(0, count - 1);
  for (int n = 0; n < count; ++n)
    m_valueCombo->addItem(QStringLiteral("%1: %2").arg(n + 1).arg(
        fromCodePage(Dict_GetValueName(n, item.attributeItem, item.Dictionary()))));
  int current = 0;
  if (!item.value.empty()) {
    // One byte for type 1, two bytes low byte first otherwise: 2C 01 is 300. A value cut to one
    // byte is read as that byte. A number beyond the list falls back to the "..." entry.
    current = item.ValueType() == 1 || item.value.size() < 2 ? item.value[0] : item.value[0] | item.value[1] << 8;
  }
  m_valueCombo->setCurrentIndex(current < m_valueCombo->count() ? current : 0);
  fitDropWidth(*m_valueCombo);
}

void TVQuery::mousePressEvent(QMouseEvent* event) {
  // A single click only enters a cell; activation is a double click or Enter.
  m_clicking = true;
  TabView::mousePressEvent(event);
  m_clicking = false;
}

// Opens the values that have no in-place editor. Other types are ignored here because
// openCellEditor has already put their editor into the cell.
void TVQuery::StartEdit(int row, int column) {
  if (m_clicking || column != kValueColumn) return;
  DraskQueryItem* item = currentItem();
  if (!item || row != CurrentRow()) return;
  if (item->IsSubquery())
    editSubquery(*item);
  else if (isListType(item->ValueType()))
    editList(*item, row);
}

void TVQuery::editSubquery(DraskQueryItem& item) {
  if (!item.subquery) return;
  // The nested dialog works directly on the subquery owned by this item, so there is nothing to
  // copy back afterwards.
  DraskFilterDlg dialog(item.subquery.get(), m_document, kSubqueryDialogId, m_dialog);
  dialog.exec();
  // The subquery's changes count as the outer query's.
  if (item.subquery->modified) SetModified(true);
  // Cleared once the change has been passed on to the outer query, so that the next visit reports
  // only its own changes.
  item.subquery->modified = 0;
  RedrawCell(kValueColumn, CurrentRow());
}

void TVQuery::editList(DraskQueryItem& item, int row) {
  // The chooser expects an attribute row, so the item is presented as a temporary one. The query
  // changes only after the chooser has returned true.
  editor::AttrRow temporary;
  temporary.dictionary = item.Dictionary();
  temporary.attrItem = item.attributeItem;
  temporary.SetValue(item.IsEmpty() ? nullptr : item.value.data());
  const QRect cell = CellRect(row, kValueColumn);
  const QPoint at = viewport()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
  std::vector<std::uint16_t> chosen;
  if (!m_choosers->ListEditor(temporary, at, cell.width(), chosen)) return;
  const std::vector<std::uint16_t> before = listNumbers(item);
  // Value numbers start at 1, so a 0 names no value and is dropped before the comparison.
  std::erase(chosen, 0);
  // The comparison respects order: {2, 5} changed to {5, 2} counts as a modification, while
  // confirming the same list leaves the query untouched.
  if (UShortArraysEqual(before, chosen)) return;
  item.SetValue(listValue(chosen, item.ValueType() == 22));
  SetModified(true);
  OnEditorChanged(nullptr);
  RedrawCell(kValueColumn, row);
}

bool TVQuery::CommitEdit() {
  QWidget* open = ActiveEditor();
  DraskQueryItem* item = currentItem();
  // With no open editor there is nothing to take, which counts as success and lets the current
  // cell move.
  if (!open || !item) return true;
  switch (CurrentColumn()) {
    case kConnectorColumn: {
      const auto connector = static_cast<std::uint8_t>(m_connector->currentIndex() + 1);
      if (connector != item->connector) SetModified(true);
      item->connector = connector;
      break;
    }
    case kAttributeColumn: {
      const int code = m_attribute->currentData().toInt();
      if (m_attribute->currentIndex() >= 0 && code != item->attribute) {
        SetModified(true);
        // Operator numbers are positions in a combo that depends on the attribute: 1 is "=" for
        // numbers but "inside" for the spatial attribute. The old number is therefore dropped
        // together with the old attribute.
        item->op = 0;
        item->SetAttribute(code);
        // The operator and value texts depend on the attribute, so the whole row is redrawn and
        // not just the edited cell.
        RedrawCell(kOperatorColumn, CurrentRow());
        RedrawCell(kValueColumn, CurrentRow());
        RedrawCell(kConnectorColumn, CurrentRow());
      }
      break;
    }
    case kOperatorColumn: {
      TabViewCombo* combo = OperatorCombo(*item);
      if (!combo || combo->currentIndex() < 0) break;
      const auto op = static_cast<std::uint8_t>(combo->currentIndex() + 1);
      if (op != item->op) SetModified(true);
      item->op = op;
      break;
    }
    case kValueColumn:
      // The only column that can refuse. Returning here skips the redraw and leaves the editor
      // open with the text the user typed.
      if (!commitValue(*item)) return false;
      break;
    default:
      break;
  }
  RedrawCell(CurrentColumn(), CurrentRow());
  return true;
}

// Takes the value editor's content into the item according to its type. False means only that the
// user chose to go on editing a value that could not be read. The item is marked as modified only
// when the stored value really changes.
bool TVQuery::commitValue(DraskQueryItem& item) {
  const int type = item.ValueType();
  if (isEnumerationType(type)) {
    const int position = m_valueCombo->currentIndex();
    if (position <= 0) return true;
    std::vector<std::uint8_t> value(type == 1 ? 1 : 2);
    // Position 300 of a two-byte enumeration is stored as 2C 01.
    value[0] = static_cast<std::uint8_t>(position);
    if (type == 14) value[1] = static_cast<std::uint8_t>(position >> 8);
    if (value != item.value) {
      item.SetValue(std::move(value));
      SetModified(true);
    }
    return true;
  }
  // These cells never open the value edit, so its text belongs to some other item and must not be
  // taken.
  if (isListType(type) || item.IsSubquery() || item.attributeItem < 0) return true;
  if (type == kTextType) {
    QString text = m_valueEdit->text();
    if (text == QStringLiteral("...")) text.clear();
    const std::u16string wanted = text.toStdU16String();
    if (wanted != item.GetText()) {
      item.SetText(wanted);
      SetModified(true);
    }
    return true;
  }
  std::string text = toCodePage(m_valueEdit->text());
  // An empty cell and the "..." placeholder both mean no value, and the parser is given the
  // dictionary's own text for that.
  if (text.empty() || text == "...") text = DICT_EMPTY_VALUE_TEXT;
  if (refersToFeature(item)) {
    // Reduces a label-like entry to its number: "  [12] name" becomes "[12] name", then "12]
    // name", then "12". Text without brackets passes through apart from its leading blanks.
    text.erase(0, text.find_first_not_of(" \t"));
    if (!text.empty() && text[0] == '[') text.erase(0, 1);
    text = text.substr(0, text.find(']'));
    // A label shown for the value stands for the value it was made from.
    if (!item.IsEmpty() && m_valueEdit->text() == CellText(CurrentRow(), kValueColumn))
      return true;
  }
  std::vector<std::uint8_t> parsed(kParsedValueLimit);
  if (Dict_ParseValue(text.c_str(), item.attributeItem, item.Dictionary(), parsed.data(), parsed.size()) != 0) {
    const std::string title = item.AttributeText();
    const int answer = ui::messageBox("Error value of " + title + "...\r\n" + "\r\nContinue edit " + title + "?", {},
                                      ui::kYesNo | ui::kIconError);
    if (answer == ui::kIdYes) {
      if (ActiveEditor()) ActiveEditor()->setFocus();
      return false;
    }
    // Any answer but Yes gives up the typed text. The item still holds its old value, and the
    // redraw in CommitEdit shows it again.
    return true;
  }
  const std::size_t size = Dict_TypeSize(type);
  if (size == 0) return true;
  parsed.resize(size);
  std::vector<std::uint8_t> current = item.value;
  current.resize(size);
  // The stored value is padded with zeros for the comparison, so the size must be tested
  // separately. With a size of 4, stored bytes 5, 0 match a parsed 5, 0, 0, 0 but are still
  // replaced by the full-length value.
  if (parsed != current || item.value.size() < size) {
    item.SetValue(std::move(parsed));
    SetModified(true);
  }
  return true;
}

// A value the user wants to go on editing cancels the insertion. The item is added before the
// sheet row, so the new row already has an item behind it when it is drawn.
void TVQuery::InsertRow(int position) {
  if (!m_query || !CommitEdit()) return;
  DeactivateEditor();
  const int source = CurrentRow();
  // In an empty query there is no item to copy, and -1 says so.
  m_query->InsertItem(position, m_query->items.empty() ? -1 : source);
  // The connector column is avoided because the new row may become the first, whose connector cell
  // cannot be entered; an empty sheet without a current column also starts at the attribute.
  const int column = CurrentColumn() <= kConnectorColumn ? kAttributeColumn : CurrentColumn();
  InsertRows(position, 1, m_rowHeight);
  SetCurrentCell(std::clamp(position, 0, RowCount() - 1), column);
  SetModified(true);
  RedrawAll();
}

// The open editor is closed without a commit, since its value may belong to the item being
// removed. A position outside the items is ignored and does not mark the query as modified.
void TVQuery::DeleteRow(int position) {
  if (!m_query || position < 0 || position >= static_cast<int>(m_query->items.size())) return;
  DeactivateEditor();
  m_query->DeleteItem(position);
  // Read before the sheet row goes, because deleting it may move the current cell.
  const int column = CurrentColumn();
  DeleteRows(position, 1);
  if (RowCount() > 0) {
    // The connector cell of the first row cannot be entered.
    const int row = std::min(position, RowCount() - 1);
    const int wanted = row == 0 && column == kConnectorColumn ? kAttributeColumn : column;
    if (row != CurrentRow() || wanted != CurrentColumn()) SetCurrentCell(row, wanted);
  }
  SetModified(true);
  RedrawAll();
}

bool UShortArraysEqual(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) { return a == b; }
