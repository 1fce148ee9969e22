/*
 * Edits the attributes of many chart objects in one pass. Initialise finds the attributes that the
 * classes in the queried set share and builds a sheet of them, and fillValues shows the values on
 * which the objects agree. A row's check mark ties the steps together: fillValues clears it where
 * objects differ, the user sets it, and Apply reads it to choose what to write. Apply then asks
 * for confirmation, changes the target objects inside one undo scope and brings the tree and the
 * views up to date.
 */
#include "editor/dialogs/filtered_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/drask_editor_doc.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/host_callbacks.h"

using chart::model::FeatureRow;

namespace {

constexpr const char* kNothingSpecified = "No specified values - nothing to do!";
constexpr const char* kNoObjects = "No queried objects - nothing to do!";
constexpr const char* kAskObjects = "You are going to implement changes to %d object(s). Are you sure?";
constexpr const char* kTreeWarning = "\n\n(Warning: whole tree will be collapsed)";
constexpr const char* kAskAll = "Query is not set! You are going to implement changes to all PC objects. Are you sure?";
// With an editor tree, 256 objects are still refreshed one by one through the change log; from 257
// on the tree is collapsed instead.
constexpr int kTreeCollapseCount = 257;
constexpr int kBatchMargin = 8;

QPushButton* batchButton(const char* text, int id, QWidget* parent) {
  auto* made = new QPushButton(QString::fromLatin1(text), parent);
  made->setObjectName(QString::number(id));
  // Keeps Enter from pressing whichever button has the focus; Close is made the default in
  // Initialise.
  made->setAutoDefault(false);
  return made;
}

// Values of these types have no fixed length, so fillValues measures them with Dict_ValueSize.
bool isText(int type) { return type == 8 || type == 12 || type == 13; }

// The size a row's value is compared by: -1 when the objects' values differ
// ("..."), 0 without a value.
int rowValueSize(const editor::AttrRow& row) {
  // This test comes first because a row marked as differing must not be mistaken for one without a
  // value: fillValues skips the former but may still fill the latter.
  if (row.text == editor::kAttrNullText) return -1;
  std::vector<std::uint8_t> value;
  if (!row.GetValue(value)) return 0;
  const int type = row.Type();
  // Types with a fixed size are settled here. The list types are sized from their entries: three
  // values count 4 for type 2 and 8 for type 22. A text row prefers its raw bytes, and an empty
  // text gives 0, the same as no value.
  if (const std::size_t fixed = Dict_TypeSize(type)) return static_cast<int>(fixed);
  if (type == 2) return static_cast<int>(row.listValues.size()) + 1;
  if (type == 22) return 2 * static_cast<int>(row.listValues.size()) + 2;
  if (type == 8 || type == 12) return static_cast<int>(row.rawText.empty() ? row.text.size() : row.rawText.size());
  if (type == 13) return static_cast<int>(row.text.size());
  return 0;
}

}  // namespace

// The position is shared by the dialogs of this class for as long as the program runs. The start
// value marks that none has been stored yet, and Initialise then leaves the placement to Qt.
QPoint& EdiFilteredDlg::LastPosition() {
  static QPoint position(-32000, -32000);
  return position;
}

EdiFilteredDlg::EdiFilteredDlg(DraskEditorDoc* document, int set, QWidget* parent)
    : QDialog(parent), m_document(document), m_set(set) {
  setObjectName(QString::number(kFilteredDialogId));
  setWindowTitle(QStringLiteral("Edit Queried Objects"));
}

// The controls are built on the first call, not in the constructor. If that fails, the dialog is
// never shown and the caller gets Rejected. Initialise isn't tried again, since m_initialised is
// set even on failure.
int EdiFilteredDlg::exec() {
  if (!m_initialised) Initialise();
  if (!m_valid) return QDialog::Rejected;
  return QDialog::exec();
}

std::vector<std::int32_t> EdiFilteredDlg::members() const {
  std::vector<std::int32_t> rows = m_document->QueriedRows(m_set);
  std::reverse(rows.begin(), rows.end());  // from the last member to the first
  return rows;
}

// Collects the distinct pairs of class code and dictionary among the members, skipping free rows,
// records without a class and classes their dictionary doesn't know. Members of classes 5, 7 and 5
// in one dictionary give two pairs. The first pair comes from the last usable member, because
// members() runs backwards.
std::vector<EdiFilteredDlg::ClassPair> EdiFilteredDlg::classPairs() const {
  std::vector<ClassPair> pairs;
  ChFeatureTable* table = m_document->GetActiveChart()->featureTable;
  for (const std::int32_t row : members()) {
    ChFeature* record = ch_IsRowFree(table, row) ? nullptr : ch_FeatureAt(table, row);
    if (!record || !FeatureRow(record).hasClass()) continue;
    const int index = ch_GetFeatureDictIndex(record);
    if (Dict_ObjectItemByCode(FeatureRow(record).classCode(), ch_ChartDictionary(table, index)) < 0) continue;
    const ClassPair pair{FeatureRow(record).classCode(), index};
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
  }
  return pairs;
}

bool EdiFilteredDlg::Initialise() {
  // Set before the early returns, so that a failed attempt isn't repeated.
  m_initialised = true;
  _chart_* chart = m_document->GetActiveChart();
  if (!chart) return false;
  m_document->BeginWaitCursor();
  const std::vector<ClassPair> pairs = classPairs();
  if (pairs.empty()) {
    // The wait cursor began above, so this early return has to end it as well.
    m_document->EndWaitCursor();
    return false;
  }
  ChFeatureTable* table = chart->featureTable;
  auto attributesOf = [&](const ClassPair& pair) {
    std::vector<int> codes;
    DictHandle* dictionary = ch_ChartDictionary(table, pair.dictionary);
    const std::int16_t item = Dict_ObjectItemByCode(pair.classCode, dictionary);
    for (int n = 0; n < Dict_GetObjectAttrCount(item, dictionary); ++n)
      codes.push_back(Dict_GetItemCode(Dict_GetObjectAttr(n, item, dictionary), dictionary));
    return codes;
  };
  std::vector<int> codes = attributesOf(pairs.front());
  bool oneClass = true;
  for (std::size_t p = 1; p < pairs.size(); ++p) {
    oneClass &= pairs[p].classCode == pairs.front().classCode;
    // Keeps the codes found in each class: {1, 2, 3} against {3, 1} leaves {1, 3}. A pair from
    // another dictionary contributes an empty list and so removes everything, because the sheet is
    // built with the first pair's dictionary for each row.
    const std::vector<int> others = pairs[p].dictionary == pairs.front().dictionary ? attributesOf(pairs[p]) : std::vector<int>{};
    std::erase_if(codes, [&](int code) { return std::find(others.begin(), others.end(), code) == others.end(); });
  }

  auto* close = batchButton("Close", 2, this);
  close->setDefault(true);
  auto* apply = batchButton("Apply", 12321, this);
  auto* mode = new QGroupBox(QStringLiteral("Mode"), this);
  mode->setObjectName(QStringLiteral("507"));
  m_setMode = new QRadioButton(QStringLiteral("Set"), mode);
  m_setMode->setObjectName(QStringLiteral("504"));
  m_addMode = new QRadioButton(QStringLiteral("Add"), mode);
  m_addMode->setObjectName(QStringLiteral("505"));
  m_subtractMode = new QRadioButton(QStringLiteral("Subtract"), mode);
  m_subtractMode->setObjectName(QStringLiteral("506"));
  auto* clear = batchButton("Clear checks", 508, this);
  auto* paste = batchButton("Paste && check", 1042, this);
  auto* copy = batchButton("Copy checked", 1041, this);
  const int sheetWidth = 420;
  const int x = kBatchMargin + sheetWidth + kBatchMargin;
  close->setGeometry(x, kBatchMargin, 100, 26);
  apply->setGeometry(x, kBatchMargin + 30, 100, 26);
  mode->setGeometry(x, kBatchMargin + 64, 100, 96);
  m_setMode->setGeometry(8, 20, 84, 22);
  m_addMode->setGeometry(8, 44, 84, 22);
  m_subtractMode->setGeometry(8, 68, 84, 22);
  clear->setGeometry(x, kBatchMargin + 168, 100, 26);
  paste->setGeometry(x, kBatchMargin + 198, 100, 26);
  copy->setGeometry(x, kBatchMargin + 228, 100, 26);
  m_setMode->setChecked(true);

  m_sheet = new TVObjAttributes();
  // The check mode is set before Build creates the rows.
  m_sheet->checkMode = 1;
  QRect rect(kBatchMargin, kBatchMargin, sheetWidth, 0);
  // Class code 0 stands for a mixed set; a real code is passed when the members share one class.
  m_sheet->Build(m_document, oneClass ? pairs.front().classCode : 0, codes,
                 std::vector<int>(codes.size(), pairs.front().dictionary), chart, rect, this);
  fillValues(members());
  // The dialog ends a margin below the sheet or the Copy button, whichever reaches lower. The
  // width is 436 + 100 + 8 = 544.
  setFixedSize(x + 100 + kBatchMargin, std::max(rect.bottom(), copy->geometry().bottom()) + 1 + kBatchMargin);
  if (LastPosition() != QPoint(-32000, -32000)) move(LastPosition());

  connect(close, &QPushButton::clicked, this, &EdiFilteredDlg::reject);
  connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
  connect(m_setMode, &QRadioButton::clicked, this, [this] { OnSetMode(); });
  connect(m_addMode, &QRadioButton::clicked, this, [this] { OnArithmeticMode(); });
  connect(m_subtractMode, &QRadioButton::clicked, this, [this] { OnArithmeticMode(); });
  connect(clear, &QPushButton::clicked, this, [this] { OnClearChecks(); });
  connect(copy, &QPushButton::clicked, this, [this] { m_sheet->CopyToFile(0); });
  connect(paste, &QPushButton::clicked, this, [this] {
    m_sheet->PasteFromFile(false);
    m_sheet->viewport()->update();
  });
  m_document->EndWaitCursor();
  m_valid = true;
  return true;
}

// Merges the objects' values row by row. Values 5, 5, 7 set the row to 5, confirm it, then clear
// and uncheck it. An object without the attribute also unchecks a row that has a value. If none
// has the attribute, the row stays checked and empty.
void EdiFilteredDlg::fillValues(const std::vector<std::int32_t>& rows) {
  ChFeatureTable* table = m_document->GetActiveChart()->featureTable;
  auto& sheetRows = m_sheet->Rows();
  std::vector<bool> lacking(sheetRows.size(), false);
  for (const std::int32_t object : rows) {
    ChFeature* record = ch_IsRowFree(table, object) ? nullptr : ch_FeatureAt(table, object);
    if (!record || !FeatureRow(record).hasClass()) continue;
    DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    if (Dict_ObjectItemByCode(FeatureRow(record).classCode(), dictionary) < 0) continue;
    for (std::size_t i = sheetRows.size(); i-- > 0;) {
      editor::AttrRow& row = sheetRows[i];
      // An unchecked row has already been found to differ, so later objects can't fill it again.
      if (!row.checked) continue;
      const int size = rowValueSize(row);
      if (size < 0) continue;
      const std::uint8_t* v = ch_GetFeatureAttr(record, static_cast<std::int16_t>(row.Code()), dictionary, nullptr, nullptr);
      if (!v) {
        if (size > 0) {
          row.SetValue(nullptr);
          row.checked = 0;
        } else {
          // Remembered because the row looks the same whether no object was seen yet or one lacked
          // the attribute. A value found later then means a difference, not a first value.
          lacking[i] = true;
        }
        continue;
      }
      if (size > 0) {
        std::vector<std::uint8_t> held;
        row.GetValue(held);
        // For text the length is that of this object's value, since the row may hold a longer one.
        const std::size_t length = isText(row.Type()) ? Dict_ValueSize(row.attrItem, row.dictionary, v)
                                                      : static_cast<std::size_t>(size);
        // The size test keeps memcmp inside the held bytes. Text is also measured on the held
        // side, because a longer held text can begin with the same bytes and would otherwise pass
        // as equal.
        const bool same = held.size() >= length && std::memcmp(held.data(), v, length) == 0 &&
                          (!isText(row.Type()) || Dict_ValueSize(row.attrItem, row.dictionary, held.data()) == length);
        if (!same) {
          row.SetValue(nullptr);
          row.checked = 0;
        }
      } else if (lacking[i]) {
        row.checked = 0;
      } else {
        row.SetValue(v);
      }
    }
  }
  m_sheet->viewport()->update();
}

// Set is also the answer while the radio buttons don't exist yet.
editor::BatchMode EdiFilteredDlg::Mode() const {
  if (m_addMode && m_addMode->isChecked()) return editor::BatchMode::Add;
  if (m_subtractMode && m_subtractMode->isChecked()) return editor::BatchMode::Subtract;
  return editor::BatchMode::Set;
}

// Lifts the lock OnArithmeticMode put on rows; check marks stay as they are.
void EdiFilteredDlg::OnSetMode() {
  for (editor::AttrRow& row : m_sheet->Rows()) row.readOnly = 0;
  m_sheet->viewport()->update();
}

void EdiFilteredDlg::OnArithmeticMode() {
  auto& rows = m_sheet->Rows();
  for (editor::AttrRow& row : rows) {
    // Rows that can be calculated with lose their check, so the common value shown isn't added or
    // subtracted unless the user checks the row again. The others become read-only, and Apply
    // skips them.
    if (editor::IsBatchArithmeticType(row.Type()))
      row.checked = 0;
    else
      row.readOnly = 1;
  }
  // The current row may have just become read-only with its editor open. Its text is committed, or
  // the value dropped if that is refused, before the editor closes.
  const int current = m_sheet->CurrentRow();
  if (current >= 0 && current < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(current)].readOnly) {
    if (!m_sheet->CommitCurrentRow()) rows[static_cast<std::size_t>(current)].SetValue(nullptr);
    m_sheet->DeactivateEditor();
  }
  m_sheet->viewport()->update();
}

void EdiFilteredDlg::OnClearChecks() {
  for (editor::AttrRow& row : m_sheet->Rows()) row.checked = 0;
  m_sheet->viewport()->update();
}

// Picks the objects to change and asks the user. An empty result has two meanings: with declined
// set the user said no, without it there was nothing to change. The collapse flag tells Apply to
// fold the tree instead of refreshing single objects.
std::vector<std::int32_t> EdiFilteredDlg::targets(bool& collapse, bool& declined) {
  namespace ui = platform::ui;
  _chart_* chart = m_document->GetActiveChart();
  ChFeatureTable* table = chart->featureTable;
  std::vector<std::int32_t> objects;
  collapse = false;
  declined = false;
  if (m_document->QueriedSet(m_set).inUse) {
    for (const std::int32_t row : members()) {
      ChFeature* record = ch_IsRowFree(table, row) ? nullptr : ch_FeatureAt(table, row);
      if (record && FeatureRow(record).hasClass() &&
          Dict_ObjectItemByCode(FeatureRow(record).classCode(), ch_ChartDictionary(table, ch_GetFeatureDictIndex(record))) >= 0)
        objects.push_back(row);
    }
    if (objects.empty()) {
      ui::messageBox(kNoObjects, {}, ui::kOk | ui::kIconInformation);
      return objects;
    }
    char question[160];
    std::snprintf(question, sizeof question, kAskObjects, static_cast<int>(objects.size()));
    std::string text = question;
    // Without an editor tree there is nothing to collapse, so the question stays a plain one for
    // large sets too.
    const bool big = m_document->HasEditorTree() && static_cast<int>(objects.size()) >= kTreeCollapseCount;
    if (big) text += kTreeWarning;
    if (ui::messageBox(text, {}, ui::kYesNo | (big ? ui::kIconWarning : ui::kIconQuestion)) != ui::kIdYes) {
      declined = true;
      return {};
    }
    collapse = big;
    return objects;
  }
  if (ui::messageBox(kAskAll, {}, ui::kYesNo | ui::kIconWarning) != ui::kIdYes) {
    declined = true;
    return {};
  }
  // With no set in use, the targets are the live rows of the whole table. Classes aren't checked
  // here; applyTo rejects objects without a usable one.
  for (const std::int32_t row : chart::model::FeatureRows(table).liveRows()) objects.push_back(row);

  std::reverse(objects.begin(), objects.end());  // taken from the end of the list
  collapse = true;
  return objects;
}

// Writes the chosen rows to one object and tells whether at least one edit succeeded; the edit
// calls return 0 on success. Apply logs an object as changed on the strength of this result.
bool EdiFilteredDlg::applyTo(std::int32_t object, const std::vector<int>& rows, editor::BatchMode mode) {
  _chart_* chart = m_document->GetActiveChart();
  ChFeatureTable* table = chart->featureTable;
  ChFeature* record = ch_FeatureAt(table, object);
  if (!record || !FeatureRow(record).hasClass()) return false;
  DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  const std::int16_t item = Dict_ObjectItemByCode(FeatureRow(record).classCode(), dictionary);
  if (item < 0) return false;
  bool changed = false;
  for (const int index : rows) {
    const editor::AttrRow& row = m_sheet->Rows()[static_cast<std::size_t>(index)];
    const auto code = static_cast<std::int16_t>(row.Code());
    bool belongs = false;
    // When the whole chart is the target, objects of classes outside the queried set come through
    // here, so each attribute is checked against the object's own class.
    for (int n = 0; n < Dict_GetObjectAttrCount(item, dictionary) && !belongs; ++n)
      belongs = Dict_GetItemCode(Dict_GetObjectAttr(n, item, dictionary), dictionary) == code;
    if (!belongs) continue;
    std::vector<std::uint8_t> w;
    const bool present = row.GetValue(w);
    const bool null = !present || row.IsNull();
    if (mode == editor::BatchMode::Set) {
      // The mirror flag's value 2 is its "no value" entry.
      if (null || (code == paper_chart::kAttrMirrorFlagOfSymbol && !w.empty() && w[0] == 2))
        changed |= ch_EditDeleteAttr(record, code, dictionary, table) == 0;
      else
        changed |= ch_EditSetAttr(record, code, w.data(), dictionary, table, 2) == 0;
      continue;
    }
    // Add and Subtract need an operand; an empty row leaves the attribute alone, whereas in Set
    // mode it deletes it.
    if (null) continue;
    const std::uint8_t* o = ch_GetFeatureAttr(record, code, dictionary, nullptr, nullptr);
    const std::int16_t attribute = Dict_AttrItemByCode(code, dictionary);
    // The limits come from the object's own dictionary. The two flags tell a limit that is really
    // defined from one that is absent.
    editor::ValueRange range;
    range.max = Dict_GetAttrMax(attribute, dictionary);
    range.min = Dict_GetAttrMin(attribute, dictionary);
    range.hasMax = Dict_ItemHasKey(DICT_KEY_MAX, attribute, dictionary);
    range.hasMin = Dict_ItemHasKey(DICT_KEY_MIN, attribute, dictionary);
    const auto value = editor::CombineBatchValue(row.Type(), mode, o, w.data(), range);
    // No result from the combination means that this object keeps its value.
    if (value) changed |= ch_EditSetAttr(record, code, value->data(), dictionary, table, 2) == 0;
  }
  return changed;
}

bool EdiFilteredDlg::Apply() {
  namespace ui = platform::ui;
  // The row being edited is committed first so that its value counts; a refused edit stops before
  // anything is changed.
  if (!m_sheet->CommitCurrentRow()) return false;
  const editor::BatchMode mode = Mode();
  std::vector<int> rows;
  const auto& sheetRows = m_sheet->Rows();
  for (std::size_t i = 0; i < sheetRows.size(); ++i) {
    const editor::AttrRow& row = sheetRows[i];
    if (row.readOnly || !row.checked) continue;
    std::vector<std::uint8_t> value;
    // A checked row without a value is kept in Set mode, where it means deleting the attribute,
    // but gives nothing to add or subtract.
    if (mode != editor::BatchMode::Set && (!row.GetValue(value) || row.IsNull())) continue;
    rows.push_back(static_cast<int>(i));
  }
  if (rows.empty()) {
    ui::messageBox(kNothingSpecified, {}, ui::kOk | ui::kIconInformation);
    return false;
  }
  bool collapse = false, declined = false;
  const std::vector<std::int32_t> objects = targets(collapse, declined);
  // Declining is tested first because it also returns an empty list. It yields false, so accept
  // keeps the dialog open, while having nothing to change yields true.
  if (declined) return false;
  if (objects.empty()) return true;
  // The tree is folded before the edits, and then neither the logging of objects nor the refresh
  // from the log is needed.
  if (collapse) m_document->CollapseEditorTree();
  const bool perObject = !collapse;
  _chart_* chart = m_document->GetActiveChart();
  m_document->BeginWaitCursor();
  // One scope around the loop makes the whole batch a single undo step; it is closed after the
  // views are redrawn.
  editor::UndoScope step(*m_document, "Apply to filtered objects");
  Tool_ProgressBegin("Processing...", static_cast<int>(objects.size()));
  ch_StartChangeLog(&chart->topology);
  for (const std::int32_t object : objects) {
    Tool_ProgressStep();
    if (applyTo(object, rows, mode) && perObject) ch_LogChange(&chart->topology, kChObjectFeature, object);
  }
  // The refresh reads the change log, so it has to come before the log is stopped.
  if (perObject) m_document->RefreshTreeFromChangeLog();
  ch_StopChangeLog(&chart->topology);
  Tool_ProgressEnd();
  m_document->UpdateChartPresentation(chart);
  m_document->RedrawViews(1);
  step.close();
  m_document->EndWaitCursor();
  return true;
}

// Closes after a completed Apply. The Apply button calls Apply directly and leaves the dialog
// open.
void EdiFilteredDlg::accept() {
  if (Apply()) {
    LastPosition() = pos();
    QDialog::accept();
  }
}

// Close is the usual way out, so the position is stored here too; changes already applied stay.
void EdiFilteredDlg::reject() {
  LastPosition() = pos();
  QDialog::reject();
}
