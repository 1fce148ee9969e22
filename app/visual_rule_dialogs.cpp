// The rule dialogs of visual tables.

#include "app/visual_rule_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/torvane_doc.h"
#include "app/visual_tables.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/dialogs/query_view.h"
#include "editor/query/drask_query.h"
#include "editor/object_label.h"
#include "support/dictionary/dict_handle.h"
#include "workspace/resource.h"

using chart::model::FeatureRow;

namespace app {

namespace {

// Builds the modal dialogs that edit a visual table's rules and writes their results into the
// table's chart. DraskVisualDlg is the hub: its copy, add, edit and delete handlers go through
// SelectRule, which sets the container's current index and calls SetQuery to refill the primitive
// list and move the highlight. A new primitive gets its class from DraskNewVisualObjectDlg, its
// attributes and geometry kind from EdiVisualObjectDlg, and its place in the rule from
// AttachPrimitive. Lists keep table rows as item data, so the rows, not the labels, are what the
// handlers work with.
constexpr std::uint32_t kPrimitiveLabelFlags = 528;
// Marks a position that was not yet kept. placeAt tests x alone, so y plays no part in the
// decision.
constexpr int kNoPosition = -32000;

QPushButton* button(const char* text, int id, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  made->setObjectName(QString::number(id));
  // Qt makes push buttons in a dialog auto-default, so Enter would press one of them; switched
  // off, Enter in a query item or an attribute cell clicks no button by itself.
  made->setAutoDefault(false);
  return made;
}

// OK and Cancel at the right: they accept and reject the dialog.
QHBoxLayout* okCancelRow(QDialog* dialog) {
  // The row starts without a parent and gets one from the caller's addLayout; the buttons belong
  // to the dialog from the start.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = button("OK", 1, dialog);
  QPushButton* cancel = button("Cancel", 2, dialog);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  // Both slots are virtual, so a dialog's own accept override runs although QDialog's is named
  // here.
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return buttons;
}

QString featureLabel(_chart_* chart, std::int32_t row) {
  std::u16string label;
  editor::FormatObjectLabel(label, chart, row, kPrimitiveLabelFlags);
  return QString::fromStdU16String(label);
}

// The remembered place of a dialog, applied when one was kept.
void placeAt(QDialog& dialog, const QPoint& position) {
  if (position.x() != kNoPosition) dialog.move(position);
}

}  // namespace

// --- "Visualisation rules" ----------------------------------------------------------------------

QPoint DraskVisualDlg::s_position{kNoPosition, kNoPosition};

// The controls must exist before the SelectRule call at the end: SetQuery fills m_primitives and
// switches m_edit and m_deletePrimitive without testing them for null.
DraskVisualDlg::DraskVisualDlg(TorvaneDoc& document, RuleContainer& rules, QWidget* parent)
    : DraskFilterDlg(&rules, &document, parent), m_document(document), m_rules(rules) {
  setObjectName("29517");
  setWindowTitle("Visualisation rules");
  auto* layout = new QVBoxLayout(this);

  auto* current = new QGroupBox("Current Rule", this);
  auto* currentLayout = new QVBoxLayout(current);
  auto* ruleRow = new QHBoxLayout;
  m_ruleBox = new QueryNameCombo(current);
  m_ruleBox->setObjectName("29015");
  m_ruleBox->setMinimumWidth(220);
  ruleRow->addWidget(m_ruleBox, 1);
  QPushButton* newRule = button("New", 29013, current);
  QPushButton* copyRule = button("Copy", 32894, current);
  QPushButton* deleteRule = button("Delete", 29014, current);
  QPushButton* sort = button("Sort", 1011, current);
  for (QPushButton* b : {newRule, copyRule, deleteRule, sort}) ruleRow->addWidget(b);
  currentLayout->addLayout(ruleRow);
  // The query's items in the frame of the query view.
  auto* frame = new QWidget(current);
  frame->setObjectName("17341");
  auto* frameLayout = new QHBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  auto* items = new TVQuery;
  QRect itemsRect(0, 0, 460, 120);
  items->Create(nullptr, &document, frame, itemsRect);
  items->setFixedSize(itemsRect.size());
  frameLayout->addWidget(items, 1);
  auto* itemButtons = new QVBoxLayout;
  QPushButton* addItem = button("&Add", 17342, frame);
  QPushButton* insertItem = button("&Insert", 17343, frame);
  QPushButton* deleteItem = button("&Delete", 17344, frame);
  for (QPushButton* b : {addItem, insertItem, deleteItem}) itemButtons->addWidget(b);
  itemButtons->addStretch();
  frameLayout->addLayout(itemButtons);
  currentLayout->addWidget(frame);
  layout->addWidget(current);

  auto* graphics = new QGroupBox("Graphic elements", this);
  auto* graphicsLayout = new QHBoxLayout(graphics);
  m_primitives = new QListWidget(graphics);
  m_primitives->setObjectName("29518");
  graphicsLayout->addWidget(m_primitives, 1);
  auto* primitiveButtons = new QVBoxLayout;
  QPushButton* addPrimitive = button("Add", 29519, graphics);
  m_edit = button("Edit", 29521, graphics);
  m_deletePrimitive = button("Delete", 29520, graphics);
  for (QPushButton* b : {addPrimitive, m_edit, m_deletePrimitive}) primitiveButtons->addWidget(b);
  primitiveButtons->addStretch();
  graphicsLayout->addLayout(primitiveButtons);
  layout->addWidget(graphics);

  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  QPushButton* close = button("Close", 2, this);
  closeRow->addWidget(close);
  layout->addLayout(closeRow);

  // The rule combo, New, Delete and the item buttons are the query dialog's.
  AttachControls({m_ruleBox, newRule, deleteRule, addItem, insertItem, deleteItem, items});
  // A new rule's circle is drawn once the base made it current.
  connect(newRule, &QPushButton::clicked, this, &DraskVisualDlg::redraw);
  // Copy and Sort wait for the query view to take its edit; a refused edit drops them.
  connect(copyRule, &QPushButton::clicked, this, [this] {
    if (Sheet()->CommitEdit()) OnCopy();
  });
  connect(sort, &QPushButton::clicked, this, [this] {
    if (Sheet()->CommitEdit()) OnSort();
  });
  // Rejecting discards nothing here: QDialog::reject calls the virtual done, and that is where the
  // rules are saved.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(addPrimitive, &QPushButton::clicked, this, &DraskVisualDlg::OnAddPrimitive);
  connect(m_edit, &QPushButton::clicked, this, &DraskVisualDlg::OnEditPrimitive);
  connect(m_deletePrimitive, &QPushButton::clicked, this, &DraskVisualDlg::OnDeletePrimitive);

  // A negative current index becomes 0. With no rules at all SelectRule returns at once and
  // SetQuery is not reached from here.
  SelectRule(std::max(0, m_rules.CurrentIndex()));
  placeAt(*this, s_position);
}

void DraskVisualDlg::SelectRule(int index, std::int32_t selectRow) {
  // An index out of range leaves the current rule and the lists as they were.
  if (index < 0 || index >= static_cast<int>(m_rules.Queries().size())) return;
  // Set before SetQuery, which asks the container for the current index to find the rule's row.
  m_rules.SetCurrentIndex(index);
  // Carries the wanted row past the signature of SetQuery, which the base fixes. It goes back to
  // -1 afterwards, so that a later SetQuery for another reason selects the first primitive and not
  // this old row.
  m_selectRow = selectRow;
  SetQuery(m_rules.Current());
  m_selectRow = -1;
}

// The primitive list is built anew from the rule's links on each call, so handlers that attach,
// change or remove a primitive need no upkeep of single lines.
void DraskVisualDlg::SetQuery(editor::DraskQuery* query) {
  DraskFilterDlg::SetQuery(query);
  m_primitives->clear();
  _chart_* table = m_rules.Table();
  const std::int32_t rule = m_rules.RuleRow(m_rules.CurrentIndex());
  // Stays 0, the first line, when no row equals m_selectRow.
  int selected = 0;
  for (std::int32_t row : LinkedRows(table, rule, kVisPrimitiveRole)) {
    auto* line = new QListWidgetItem(featureLabel(table, row), m_primitives);
    line->setData(Qt::UserRole, row);
    // The item's constructor has already added the line, so its position is count() - 1. With rows
    // 40, 52 and 61 and m_selectRow 52, the second line makes selected 1.
    if (row == m_selectRow) selected = m_primitives->count() - 1;
  }
  if (m_primitives->count() > 0) m_primitives->setCurrentRow(selected);
  m_edit->setEnabled(m_primitives->count() > 0);
  m_deletePrimitive->setEnabled(m_primitives->count() > 0);
  // The current rule's circle is the one highlighted.
  m_document.ClearSelection(0);
  // Without a rule row the selection just cleared stays empty, and no circle is highlighted.
  if (rule >= 0) m_document.AddSelection(kElemFeatureObject, rule, 0, &table->topology, table);
  m_document.UpdateViews(1);
}

// Gives -1 when the list has no current line. Callers test for a negative value, since 0 counts as
// a row.
std::int32_t DraskVisualDlg::selectedPrimitive() const {
  const QListWidgetItem* item = m_primitives->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Kept apart from SetQuery: choosing another rule only moves the highlight, while the handlers
// that change rules or primitives also call this.
void DraskVisualDlg::redraw() {
  m_document.UpdateTablePresentation();
}

void DraskVisualDlg::OnCopy() {
  const int index = m_rules.CopyQuery(m_rules.CurrentIndex());
  // A negative index means that no copy was made; the current rule then stays selected.
  if (index < 0) return;
  SelectRule(index);
  m_ruleBox->setFocus();
  redraw();
}

void DraskVisualDlg::OnSort() {
  // The sort dialog reads names and order numbers from the table's features and not from the
  // container, so edits still held by the container must be written first.
  m_rules.SaveRules();
  DraskSortRuleDlg sort(m_document, m_rules.Table(), this);
  // The result is not needed: the dialog's accept writes the order numbers itself, and Cancel
  // writes none.
  sort.exec();
}

// The record is created before its attributes are asked for, because EdiVisualObjectDlg works on
// an existing row of the table. Each way out after the creation must therefore either attach the
// record to the rule or delete it.
void DraskVisualDlg::OnAddPrimitive() {
  if (m_document.IsEditModeActive() || !m_rules.PaperDictionary()) return;
  DraskNewVisualObjectDlg choose(this);
  if (choose.exec() != QDialog::Accepted) return;
  _chart_* table = m_rules.Table();
  ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(choose.ChosenClass()), table->featureTable,
                                       m_rules.PaperDictionary());
  if (!record) return;
  const std::int32_t row = ch_FeatureRow(table->featureTable, record);
  EdiVisualObjectDlg attributes(m_document, table, row, this);
  if (attributes.exec() != QDialog::Accepted) {
    // Without this a cancelled primitive would stay in the table as a record that no rule links
    // to.
    ch_DeleteFeature(table, row);
    return;
  }
  if (m_rules.AttachPrimitive(m_rules.CurrentIndex(), row, attributes.ChosenKind())) redraw();
  // Runs whether or not the attaching succeeded, so the list shows what the rule really links to;
  // the new row is selected if it is among them.
  SelectRule(m_rules.CurrentIndex(), row);
}

void DraskVisualDlg::OnEditPrimitive() {
  const std::int32_t row = selectedPrimitive();
  if (m_document.IsEditModeActive() || row < 0) return;
  EdiVisualObjectDlg attributes(m_document, m_rules.Table(), row, this);
  if (attributes.exec() != QDialog::Accepted) return;
  // The attributes were written by the dialog's accept; this call passes on the geometry kind,
  // which may have been changed by the radio buttons. The redraw below does not depend on its
  // result, as the attributes alone can change the picture.
  m_rules.AttachPrimitive(m_rules.CurrentIndex(), row, attributes.ChosenKind());
  SelectRule(m_rules.CurrentIndex(), row);
  redraw();
}

void DraskVisualDlg::OnDeletePrimitive() {
  const std::int32_t row = selectedPrimitive();
  if (row < 0) return;
  // Kind 0, which ChosenKind never returns, is the request to take the primitive off the rule.
  m_rules.AttachPrimitive(m_rules.CurrentIndex(), row, 0);
  SelectRule(m_rules.CurrentIndex());
  redraw();
}

// Close, Esc and the window's close box all end here, so the position, the rules and the highlight
// are dealt with once. The highlight belongs to the dialog and must not outlive it.
void DraskVisualDlg::done(int result) {
  s_position = pos();
  m_rules.SaveRules();
  m_document.ClearSelection(0);
  QDialog::done(result);
}

// --- "Create Object" ------------------------------------------------------------------------------

int DraskNewVisualObjectDlg::s_lastPosition = 0;

DraskNewVisualObjectDlg::DraskNewVisualObjectDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("140");
  setWindowTitle("Create Object");
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName("1011");
  layout->addWidget(m_list);
  const DictHandle* paper = ch_DictionaryById(paper_chart::kDictionaryId);
  std::vector<int> classes = {kVisSymbolClass, kVisLineClass, kVisAreaClass, kVisTextClass, kVisParagraphClass};
  // The pattern area is offered only when the paper dictionary knows it; the five classes before
  // it are listed in any case.
  if (Dict_ObjectItemByCode(kVisPatternAreaClass, paper) >= 0) classes.push_back(kVisPatternAreaClass);
  for (int code : classes) {
    const std::int16_t item = Dict_ObjectItemByCode(static_cast<std::uint16_t>(code), paper);
    const char* title = item >= 0 ? Dict_GetItemTitle(item, paper) : nullptr;
    // A class without a title shows its number. The temporary string of to_string lives to the end
    // of this statement, long enough for fromUtf8 to copy it.
    auto* line = new QListWidgetItem(QString::fromUtf8(title ? title : std::to_string(code).c_str()), m_list);
    line->setData(Qt::UserRole, code);
  }
  // The list can be shorter than last time: a remembered position 5 from six classes becomes
  // min(5, 4) = 4 when only five are listed.
  m_list->setCurrentRow(std::min(s_lastPosition, m_list->count() - 1));
  layout->addLayout(okCancelRow(this));
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Without a current line the dialog stays open. m_class is set nowhere else, so it is still 0
// after Cancel.
void DraskNewVisualObjectDlg::accept() {
  if (!m_list->currentItem()) return;
  s_lastPosition = m_list->currentRow();
  m_class = m_list->currentItem()->data(Qt::UserRole).toInt();
  QDialog::accept();
}

// --- The primitive's attributes and geometry ----------------------------------------------------

QPoint EdiVisualObjectDlg::s_position{kNoPosition, kNoPosition};

EdiVisualObjectDlg::EdiVisualObjectDlg(TorvaneDoc& document, _chart_* table, std::int32_t row, QWidget* parent)
    : QDialog(parent), m_document(document), m_table(table), m_row(row) {
  setObjectName("29522");
  auto* layout = new QVBoxLayout(this);
  auto* attributes = new QGroupBox("Attributes", this);
  attributes->setObjectName("937");
  auto* attributesLayout = new QVBoxLayout(attributes);
  auto* exchange = new QHBoxLayout;
  QPushButton* copy = button("Copy", 1041, attributes);
  QPushButton* paste = button("Paste", 1042, attributes);
  auto* view = new QComboBox(attributes);
  view->setObjectName("1043");
  view->addItem("All attributes");
  exchange->addWidget(copy);
  exchange->addWidget(paste);
  exchange->addWidget(view, 1);
  attributesLayout->addLayout(exchange);
  auto* sheetPlace = new QWidget(attributes);
  sheetPlace->setMinimumSize(420, 120);
  attributesLayout->addWidget(sheetPlace, 1);
  layout->addWidget(attributes, 1);

  ChFeature* record = ch_FeatureAt(table->featureTable, row);
  const auto classCode = static_cast<std::uint32_t>(ch_GetFeatureCode(record));
  const int dictionaryIndex = ch_GetFeatureDictIndex(record);
  const DictHandle* dictionary = ch_ChartDictionary(table->featureTable, dictionaryIndex);
  std::vector<int> codes;
  for (std::int16_t code : ch_ClassAttributeCodes(static_cast<std::uint16_t>(classCode), dictionary))
    codes.push_back(code);
  // Runs parallel to codes, one dictionary number for each attribute; all are the same because the
  // attributes come from the feature's own dictionary.
  const std::vector<int> numbers(codes.size(), dictionaryIndex);
  m_sheet = new TVObjAttributes();
  QRect rect(0, 0, 420, 120);
  if (m_sheet->Build(&document, classCode, codes, numbers, table, rect, sheetPlace)) {
    m_sheet->LoadValues(table->featureTable, row);
    sheetPlace->setMinimumHeight(rect.height() + 2);
  }
  // classCode is captured by value, since the constructor's local is gone by the time the button
  // is clicked.
  connect(copy, &QPushButton::clicked, this, [this, classCode] { m_sheet->CopyToFile(classCode); });
  connect(paste, &QPushButton::clicked, this, [this] { m_sheet->PasteFromFile(false); });

  auto* geometry = new QGroupBox("Geometry", this);
  geometry->setObjectName("936");
  auto* geometryLayout = new QHBoxLayout(geometry);
  m_point = new QRadioButton("Point", geometry);
  m_point->setObjectName("925");
  m_contour = new QRadioButton("Contour", geometry);
  m_contour->setObjectName("928");
  m_area = new QRadioButton("Area", geometry);
  m_area->setObjectName("929");
  for (QRadioButton* b : {m_point, m_contour, m_area}) geometryLayout->addWidget(b);
  layout->addWidget(geometry);
  // A feature without geometry counts as a node. Below, only an area and a line have buttons of
  // their own; each other kind falls to Point.
  const std::uint32_t kind = ch_FeatureHasGeometry(record) ? FeatureRow(record).geometryElementKind() : kChKindNode;
  (kind == kChKindArea ? m_area : kind == kChKindLine ? m_contour : m_point)->setChecked(true);

  layout->addLayout(okCancelRow(this));
  placeAt(*this, s_position);
}

// Radio buttons of one parent exclude each other and the constructor checks one, so there is one
// answer. Callers read it after exec, while the dialog object still lives.
int EdiVisualObjectDlg::ChosenKind() const {
  return m_area->isChecked() ? kChKindArea : m_contour->isChecked() ? kChKindLine : kChKindNode;
}

void EdiVisualObjectDlg::accept() {
  // The cell being edited is taken first; when it is refused, the dialog stays open and nothing is
  // written.
  if (!m_sheet->CommitCurrentRow()) return;
  ChFeatureTable* features = m_table->featureTable;
  const DictHandle* dictionary =
      ch_ChartDictionary(features, ch_GetFeatureDictIndex(ch_FeatureAt(features, m_row)));
  // A row without a value deletes its attribute, so clearing a cell removes it from the feature.
  // The feature is looked up by row for each attribute, so no record pointer is held across an
  // edit of the table.
  for (const editor::AttrRow& row : m_sheet->Rows()) {
    std::vector<std::uint8_t> value;
    const auto code = static_cast<std::int16_t>(row.Code());
    if (row.GetValue(value))
      ch_EditSetAttr(ch_FeatureAt(features, m_row), code, value.data(), dictionary, features, kChSetReplace);
    else
      ch_EditDeleteAttr(ch_FeatureAt(features, m_row), code, dictionary, features);
  }
  // Only OK keeps the position; after Cancel the earlier one still holds.
  s_position = pos();
  QDialog::accept();
}

// --- "Sorted rules" ---------------------------------------------------------------------------------

DraskSortRuleDlg::DraskSortRuleDlg(TorvaneDoc& document, _chart_* table, QWidget* parent)
    : QDialog(parent), m_document(document), m_table(table) {
  setObjectName("161");
  setWindowTitle("Sorted rules");
  auto* layout = new QHBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName("1011");
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(m_list, 1);
  auto* buttons = new QVBoxLayout;
  QPushButton* ok = button("OK", 1, this);
  QPushButton* cancel = button("Cancel", 2, this);
  QPushButton* up = button("Up", 1066, this);
  QPushButton* down = button("Down", 1067, this);
  for (QPushButton* b : {ok, cancel, up, down}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // This is the class's own move(int), which hides QWidget::move.
  connect(up, &QPushButton::clicked, this, [this] { move(-1); });
  connect(down, &QPushButton::clicked, this, [this] { move(1); });

  std::vector<std::int32_t> rows;
  // Rules without a name are left out of the list, and accept therefore leaves their order numbers
  // alone.
  for (std::int32_t row : RuleRows(table))
    if (FeatureText(table, row, kVisAttrName)) rows.push_back(row);
  // Stable, so rules with equal order numbers keep the sequence in which RuleRows gave them.
  std::stable_sort(rows.begin(), rows.end(),
                   [table](std::int32_t a, std::int32_t b) { return RuleOrder(table, a) < RuleOrder(table, b); });
  for (std::int32_t row : rows) {
    auto* line = new QListWidgetItem(QString::fromStdString(*FeatureText(table, row, kVisAttrName)), m_list);
    line->setData(Qt::UserRole, row);
  }
  if (m_list->count() > 0) m_list->item(0)->setSelected(true);
}

void DraskSortRuleDlg::move(int step) {
  std::vector<int> selected;
  for (int k = 0; k < m_list->count(); ++k)
    if (m_list->item(k)->isSelected()) selected.push_back(k);
  if (selected.empty()) return;
  // The selection moves as a whole or not at all: one selected line at the edge holds back the
  // others too.
  if (step < 0 && selected.front() == 0) return;
  if (step > 0 && selected.back() == m_list->count() - 1) return;
  // Downwards the lowest line must go first. With A B C D and B, C selected, taking 2 and then 1
  // gives A D B C; taking 1 first would put B at 2, and the second step would move B again instead
  // of C.
  if (step > 0) std::reverse(selected.begin(), selected.end());
  for (int k : selected) {
    QListWidgetItem* line = m_list->takeItem(k);
    m_list->insertItem(k + step, line);
    // takeItem drops the selection, which is needed for the next click on Up or Down.
    line->setSelected(true);
  }
  // After the reversal front() is the line leading the movement in either direction, so the edge
  // the user moves towards comes into view.
  m_list->scrollToItem(m_list->item(selected.front() + step));
}

// Numbers the listed rules from 1 by their place, so a list of C, A, B gives C 1, A 2 and B 3.
// Nothing reaches the table before this point; moving lines changes only the list.
void DraskSortRuleDlg::accept() {
  m_document.BeginWaitCursor();
  for (int k = 0; k < m_list->count(); ++k) {
    const std::int32_t order = k + 1;
    SetFeatureValue(m_table, m_list->item(k)->data(Qt::UserRole).toInt(), kVisAttrOrder, &order);
  }
  m_document.EndWaitCursor();
  QDialog::accept();
}

}  // namespace app
