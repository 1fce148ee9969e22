// The editable item table of a query.

#include "editor/dialogs/query_view.h"

#include <QComboBox>
#include <QHeaderView>

#include <algorithm>

#include <vector>

#include "chart/model/attr_list.h"
#include "editor/query/drask_query.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

namespace {

constexpr int kConnectorColumn = 0;
constexpr int kAttributeColumn = 1;
constexpr int kOperatorColumn = 2;
constexpr int kValueColumn = 3;
constexpr std::size_t kValueLimit = 4096;
constexpr int kTextType = 8;

QComboBox* comboAt(QTableWidget& table, int row, int column) {
  return qobject_cast<QComboBox*>(table.cellWidget(row, column));
}

}  // namespace

TVQuery::TVQuery(QWidget* parent) : QTableWidget(parent) {
  setObjectName("17345");
  setColumnCount(4);
  setHorizontalHeaderLabels({"", "Attribute", "Operator", "Value"});
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TVQuery::SetQuery(editor::DraskQuery* query) {
  m_query = query;
  Refill();
}

void TVQuery::Refill() {
  const int current = currentRow();
  clearContents();
  setRowCount(m_query ? static_cast<int>(m_query->items.size()) : 0);
  for (int row = 0; row < rowCount(); ++row) fillRow(row);
  if (rowCount() > 0) setCurrentCell(std::clamp(current, 0, rowCount() - 1), kValueColumn);
}

void TVQuery::fillRow(int row) {
  const editor::DraskQueryItem& item = m_query->items[static_cast<std::size_t>(row)];
  const DictHandle* dictionary = m_query->Dictionary();
  auto* connector = new QComboBox(this);
  connector->addItems({"AND", "OR"});
  connector->setCurrentIndex(item.connector == editor::kConnectOr ? 1 : 0);
  setCellWidget(row, kConnectorColumn, connector);
  auto* attribute = new QComboBox(this);
  for (int n = 0; n < Dict_GetAttrCount(dictionary); ++n) {
    const std::int16_t attr = Dict_GetAttrItem(n, dictionary);
    const char* title = Dict_GetItemTitle(attr, dictionary);
    attribute->addItem(QString::fromUtf8(title && *title ? title : Dict_GetItemAcronym(attr, dictionary)),
                       static_cast<int>(Dict_GetItemCode(attr, dictionary)));
  }
  const int shown = attribute->findData(item.attribute);
  if (shown < 0 && item.attribute != 0) attribute->addItem(QString::fromStdString(item.AttributeText()), item.attribute);
  attribute->setCurrentIndex(shown >= 0 ? shown : attribute->count() - 1);
  setCellWidget(row, kAttributeColumn, attribute);
  auto* op = new QComboBox(this);
  op->addItems({"=", "<>", ">", ">=", "<", "<=", "like", "not like"});
  op->setCurrentIndex(std::clamp(static_cast<int>(item.op) - 1, 0, 7));
  setCellWidget(row, kOperatorColumn, op);
  setItem(row, kValueColumn, new QTableWidgetItem(item.IsText() ? QString::fromStdU16String(item.GetText())
                                                                  : QString::fromStdString(item.ValueText())));
}

bool TVQuery::CommitEdit() {
  if (!m_query) return true;
  for (int row = 0; row < rowCount() && row < static_cast<int>(m_query->items.size()); ++row) {
    editor::DraskQueryItem& item = m_query->items[static_cast<std::size_t>(row)];
    if (item.IsSubquery()) continue;
    const int code = comboAt(*this, row, kAttributeColumn)->currentData().toInt();
    editor::DraskQueryItem edited = item;
    if (code != item.attribute) edited.SetAttribute(code);
    edited.connector = comboAt(*this, row, kConnectorColumn)->currentIndex() == 1 ? editor::kConnectOr
                                                                                   : editor::kConnectAnd;
    edited.op = static_cast<std::uint8_t>(comboAt(*this, row, kOperatorColumn)->currentIndex() + 1);
    const QString text = this->item(row, kValueColumn) ? this->item(row, kValueColumn)->text() : QString();
    if (edited.ValueType() == kTextType) {
      edited.SetText(text.toStdU16String());
    } else if (!text.isEmpty() && text.toStdString() != edited.ValueText()) {
      std::vector<std::uint8_t> value(kValueLimit);
      if (Dict_ParseValue(text.toUtf8().constData(), edited.attributeItem, edited.Dictionary(), value.data(),
                          value.size()) != 0)
        return false;
      value.resize(chart::model::attrDataLength(static_cast<std::uint8_t>(edited.ValueType()), value.data()));
      edited.SetValue(std::move(value));
    }
    item = std::move(edited);
  }
  return true;
}
