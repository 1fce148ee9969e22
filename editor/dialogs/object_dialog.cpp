/*
 * Runs the modal dialog that creates or edits one chart object: its attributes in a sheet and the
 * kind of its geometry. exec calls Initialise once, which builds the controls, loads values from
 * the chart and derives the geometry choices. User input stays in the sheet rows and
 * m_selectedKind until ApplyChanges writes it as one undo step, through applyNew while m_row is
 * negative and applyExisting afterwards. OK, Edit and New all apply first, then close through
 * closeWith, which stores the unchecked attributes and window position in statics shared by later
 * dialogs.
 */
#include "editor/dialogs/object_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

#include "appcore/chart_attachments.h"
#include "appcore/uni_string.h"
#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/editor_settings.h"
#include "editor/editor_tree.h"
#include "editor/object_label.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/options.h"


namespace {

constexpr int kDateStampOption = 30;
// This is the sign bit of a 16-bit item number, so a failed lookup can be told from a real item by
// one mask test in Initialise.
constexpr std::uint16_t kUnknownClass = 0x8000;
// The label of the title: the row counted from 1 and the class title.
constexpr std::uint32_t kTitleLabelFlags = 0x80000011;
constexpr int kMargin = 8;
constexpr int kClientWidth = 444;

// Dictionary texts are bytes in the ANSI code page, so they must be converted this way; reading
// them as UTF-8 would garble letters outside ASCII.
QString objectDialogText(const std::string& text) {
  return QString::fromStdU16String(platform::win::toUtf16(text, platform::win::ansiCodePage()));
}

// The numeric control id becomes the object name. Auto-default is off so that Enter goes to the OK
// button, even when another button has the focus.
QPushButton* objectDialogButton(const char* text, int id, QWidget* parent) {
  auto* made = new QPushButton(QString::fromLatin1(text), parent);
  made->setObjectName(QString::number(id));
  made->setAutoDefault(false);
  return made;
}

// Any value other than 1 and 4 reads as Area, so the caller must first rule out kinds that have no
// radio button, as OnOK does.
const char* kindName(int kind) { return kind == 1 ? "Point" : kind == 4 ? "Contour" : "Area"; }

}  // namespace

// Keyed by acronym rather than by row, so a choice carries over to an object of another class that
// has the same attribute. The set lives until the program ends.
std::set<std::string>& EdiObjectDlg::UncheckedAttributes() {
  static std::set<std::string> acronyms;
  return acronyms;
}

// The pair -32000, -32000 means that no dialog has been closed yet; Initialise then leaves the
// placement to Qt.
QPoint& EdiObjectDlg::LastPosition() {
  static QPoint position(-32000, -32000);
  return position;
}

// For a new object of a known class. The document must not be null when no chart is given, because
// the active chart is then asked from it.
EdiObjectDlg::EdiObjectDlg(DraskEditorDoc* document, DictHandle* dictionary, std::uint16_t classItem, _chart_* chart,
                           int templateId, QWidget* parent)
    : QDialog(parent), m_document(document), m_dictionary(dictionary), m_classItem(classItem),
      m_chart(chart ? chart : document->GetActiveChart()) {
  setObjectName(QString::number(templateId));
}

// For an existing object: the class item is looked up in the dictionary the record itself names,
// since a chart can hold several. A class missing from it gives kUnknownClass, and exec then
// returns Rejected without showing anything.
EdiObjectDlg::EdiObjectDlg(DraskEditorDoc* document, std::int32_t row, _chart_* chart, int templateId, QWidget* parent)
    : QDialog(parent), m_document(document), m_row(row), m_chart(chart ? chart : document->GetActiveChart()) {
  setObjectName(QString::number(templateId));
  ChFeature* record = m_chart ? ch_FeatureAt(m_chart->featureTable, row) : nullptr;
  if (record && chart::model::FeatureRow(record).hasClass()) {
    m_dictionary = ch_ChartDictionary(m_chart->featureTable, ch_GetFeatureDictIndex(record));
    const std::int16_t item = m_dictionary ? Dict_ObjectItemByCode(chart::model::FeatureRow(record).classCode(), m_dictionary) : -1;
    m_classItem = item < 0 ? kUnknownClass : static_cast<std::uint16_t>(item);
  }
}

EdiObjectDlg::~EdiObjectDlg() = default;

std::uint16_t EdiObjectDlg::classCode() const {
  return Dict_GetItemCode(static_cast<std::int16_t>(m_classItem), m_dictionary);
}

// The low four bits of a reference hold the element kind. Results are single bits, so readGeometry
// can combine them in a mask and compare them with the radio buttons' 1, 4 and 8; 0 stands for a
// kind not handled here.
int EdiObjectDlg::GeometryKindOf(std::uint32_t ref) {
  switch (ref & 0x0F) {
    case kChKindNode: return 1;
    case kChKindLine: return 4;
    case kChKindEdge: return (ref & 0x20) ? 2 : 4;
    case kChKindArea: return 8;
    default: return 0;
  }
}

// Reads the chart on each call instead of caching, so the answer is right again as soon as a
// commit has changed the geometry. The reference is written only when the result is true.
bool EdiObjectDlg::hasGeometry(std::uint32_t* ref) const {
  if (m_row < 0 || !m_chart) return false;
  ChFeature* record = ch_FeatureAt(m_chart->featureTable, m_row);
  if (!record || !chart::model::FeatureRow(record).hasGeometry()) return false;
  if (ref) *ref = chart::model::FeatureRow(record).geometry();
  return true;
}

std::string EdiObjectDlg::objectLabel() const {
  std::u16string label;
  editor::FormatObjectLabel(label, m_chart, m_row, kTitleLabelFlags);
  return platform::win::utf16ToUtf8(label);
}

// An object that could not be initialised is rejected without opening a window.
int EdiObjectDlg::exec() {
  if (!m_initialised) Initialise();
  if (!m_valid) return QDialog::Rejected;
  return QDialog::exec();
}

bool EdiObjectDlg::Initialise() {
  // Set before the checks, so a failed attempt is not repeated by exec; m_valid records whether it
  // succeeded.
  m_initialised = true;
  if ((m_classItem & kUnknownClass) || !m_dictionary || !m_chart) return false;
  m_valid = true;
  // The order matters: fillStyles needs the combo box, buildSheet takes its position from the
  // attributes box, and the values below need the sheet's rows.
  buildControls();
  fillStyles();
  buildSheet();
  if (m_row < 0) {
    setWindowTitle(objectDialogText(Dict_GetItemTitle(static_cast<std::int16_t>(m_classItem), m_dictionary)) + ": new");
    if (Tool_GetOption(kDateStampOption)) {
      const QDate today = QDate::currentDate();
      // The date is packed as a decimal number: 7 March 2024 gives 20240000 + 300 + 7 = 20240307.
      const std::uint32_t stamp = static_cast<std::uint32_t>(today.year() * 10000 + today.month() * 100 + today.day());
      const auto& codes = m_sheet->AttributeCodes();
      const auto at = std::find(codes.begin(), codes.end(), paper_chart::kAttrCreationDate);
      if (at != codes.end()) {
        editor::AttrRow& row = m_sheet->Rows()[static_cast<std::size_t>(at - codes.begin())];
        row.SetValue(&stamp);
        // Without this mark applyNew would skip the row and the stamp would be shown but not
        // stored.
        row.modified = 1;
      }
    }
  } else {
    m_sheet->LoadValues(m_chart->featureTable, m_row);
    setWindowTitle(QString::fromStdString(objectLabel()));
  }
  // Must come before the two updates, because the buttons are set from the allowed and selected
  // kinds it works out.
  readGeometry();
  UpdateGeometryLabel();
  UpdateGeometryButtons();
  if (LastPosition() != QPoint(-32000, -32000)) move(LastPosition());
  return true;
}

void EdiObjectDlg::buildControls() {
  m_geometryBox = new QGroupBox(QStringLiteral("Geometry"), this);
  m_geometryBox->setObjectName(QStringLiteral("936"));
  m_geometryBox->setGeometry(kMargin, kMargin, 300, 56);
  m_point = new QRadioButton(QStringLiteral("Point"), m_geometryBox);
  m_point->setObjectName(QStringLiteral("925"));
  m_contour = new QRadioButton(QStringLiteral("Contour"), m_geometryBox);
  m_contour->setObjectName(QStringLiteral("928"));
  m_area = new QRadioButton(QStringLiteral("Area"), m_geometryBox);
  m_area->setObjectName(QStringLiteral("929"));
  m_new = objectDialogButton("New", 1025, m_geometryBox);
  m_edit = objectDialogButton("Edit", 933, m_geometryBox);
  m_point->setGeometry(8, 24, 60, 22);
  m_contour->setGeometry(70, 24, 72, 22);
  m_area->setGeometry(144, 24, 56, 22);
  m_new->setGeometry(204, 22, 44, 26);
  m_edit->setGeometry(250, 22, 44, 26);
  connect(m_point, &QRadioButton::clicked, this, [this] { OnPoint(); });
  connect(m_contour, &QRadioButton::clicked, this, [this] { OnContour(); });
  connect(m_area, &QRadioButton::clicked, this, [this] { OnArea(); });
  connect(m_new, &QPushButton::clicked, this, [this] { OnNewGeometry(); });
  connect(m_edit, &QPushButton::clicked, this, [this] { OnEditGeometry(); });

  QPushButton* ok = objectDialogButton("OK", 1, this);
  ok->setDefault(true);
  QPushButton* cancel = objectDialogButton("Cancel", 2, this);
  QPushButton* apply = objectDialogButton("Apply", 12321, this);
  const int x = kClientWidth - kMargin - 120;
  ok->setGeometry(x + 24, kMargin, 96, 26);
  cancel->setGeometry(x + 24, kMargin + 30, 96, 26);
  apply->setGeometry(x + 24, kMargin + 60, 96, 26);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });

  m_attributesBox = new QGroupBox(QStringLiteral("Attributes"), this);
  m_attributesBox->setObjectName(QStringLiteral("937"));
  m_attributesBox->setGeometry(kMargin, 96, kClientWidth - 2 * kMargin, 52);
  QPushButton* copy = objectDialogButton("Copy", 1041, m_attributesBox);
  QPushButton* paste = objectDialogButton("Paste", 1042, m_attributesBox);
  m_styles = new QComboBox(m_attributesBox);
  m_styles->setObjectName(QStringLiteral("1043"));
  copy->setGeometry(8, 20, 64, 26);
  paste->setGeometry(76, 20, 64, 26);
  m_styles->setGeometry(148, 20, m_attributesBox->width() - 156, 26);
  connect(copy, &QPushButton::clicked, this, [this] { OnCopy(); });
  connect(paste, &QPushButton::clicked, this, [this] { OnPaste(); });
}

// Entry 0 is a prompt and not a style, which is why OnStyleSelected ignores index 0. Without
// styles the box shows a single disabled entry and no signal is connected.
void EdiObjectDlg::fillStyles() {
  GraphDict_t* graphics = GetChartOutputObject(m_chart);
  const char* acronym = Dict_GetItemAcronym(static_cast<std::int16_t>(m_classItem), m_dictionary);
  const int count = graphics ? GraphDict_GetListCount(acronym, graphics) : 0;
  if (count <= 0) {
    m_styles->addItem(QStringLiteral("No Styles"));
    m_styles->setEnabled(false);
    m_styles->setCurrentIndex(0);
    return;
  }
  m_styles->addItem(QStringLiteral("--- Set Style ---"));
  QStringList titles;
  // Runs from the last style to the first, so of several styles with the same title the one with
  // the highest index is kept.
  for (int i = count - 1; i >= 0; --i) {
    const DictNode* style = GraphDict_GetListItem(i, acronym, graphics);
    const char* title = style ? GraphDict_GetEntryTitle(style, graphics) : nullptr;
    const QString text = objectDialogText(title ? title : "");
    if (!style || titles.contains(text)) continue;
    titles << text;
    // The entry carries the style's address as an integer, which OnStyleSelected casts back. The
    // graphics dictionary must therefore keep its nodes in place while the dialog is open.
    m_styles->addItem(text, QVariant::fromValue(reinterpret_cast<quintptr>(style)));
  }
  int widest = 0;
  for (const QString& title : titles) widest = std::max(widest, QFontMetrics(m_styles->font()).horizontalAdvance(title));
  m_styles->view()->setMinimumWidth(widest + 24);
  m_styles->setCurrentIndex(0);
  // Connected after filling, so adding entries and choosing index 0 do not call the handler.
  connect(m_styles, &QComboBox::currentIndexChanged, this, [this](int index) { OnStyleSelected(index); });
}

void EdiObjectDlg::buildSheet() {
  const std::int16_t item = static_cast<std::int16_t>(m_classItem);
  std::vector<int> codes;
  for (int n = 0; n < Dict_GetObjectAttrCount(item, m_dictionary); ++n)
    codes.push_back(Dict_GetItemCode(Dict_GetObjectAttr(n, item, m_dictionary), m_dictionary));
  // The position of the dictionary in the chart's table, passed on for each attribute; it stays -1
  // when the chart does not list this dictionary.
  int number = -1;
  for (int i = 0; i < m_chart->featureTable->dictionaryCount; ++i)
    if (ch_ChartDictionary(m_chart->featureTable, i) == m_dictionary) number = i;
  const std::vector<int> numbers(codes.size(), number);
  const QRect box = m_attributesBox->geometry();
  // The box spans 96 to 147, so the sheet starts at 147 + 1 + 2 * 96 / 12 = 164 and is 444 - 16 =
  // 428 wide. The height is 0 here because Build sets the bottom.
  QRect rect(box.left(), box.bottom() + 1 + 2 * box.top() / 12, kClientWidth - 2 * box.left(), 0);
  m_sheet = new TVObjAttributes();
  m_sheet->Build(m_document, classCode(), codes, numbers, m_chart, rect, this);
  auto& rows = m_sheet->Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const char* acronym = Dict_GetItemAcronym(rows[i].attrItem, rows[i].dictionary);
    // Brings back the check marks cleared in the dialog closed last, so styles and pasting leave
    // the same attributes alone.
    if (UncheckedAttributes().count(acronym ? acronym : "")) rows[i].checked = 0;
  }
  // The height follows from the bottom Build stored in rect, so the dialog grows with the number
  // of rows shown.
  setFixedSize(kClientWidth, rect.bottom() + 1 + kMargin);
}

// The class's permitted kinds are combined into a mask: 1 and 8 give 9, which enables Point and
// Area but not Contour. The first permitted kind is preselected unless the object already has
// geometry of a known kind, which takes precedence.
void EdiObjectDlg::readGeometry() {
  const DictHandle* auxiliary = ch_AuxDictionary(m_dictionary);
  const int code = classCode();
  m_allowedKinds = 0;
  for (int n = 0; n < Dict_GetGeometryCount(code, auxiliary); ++n) m_allowedKinds |= Dict_GetGeometry(n, code, auxiliary);
  m_selectedKind = Dict_GetGeometryCount(code, auxiliary) > 0 ? Dict_GetGeometry(0, code, auxiliary) : 0;
  std::uint32_t ref = 0;
  if (hasGeometry(&ref) && GeometryKindOf(ref) != 0) m_selectedKind = GeometryKindOf(ref);
  m_point->setEnabled(m_allowedKinds & 1);
  m_contour->setEnabled(m_allowedKinds & 4);
  m_area->setEnabled(m_allowedKinds & 8);
}

// Safe to call from the click handlers: setChecked does not emit clicked, so the handlers are not
// entered again.
void EdiObjectDlg::UpdateGeometryButtons() {
  if (!m_point) return;
  m_point->setChecked(m_selectedKind == 1);
  m_contour->setChecked(m_selectedKind == 4);
  m_area->setChecked(m_selectedKind == 8);
  m_new->setEnabled(m_allowedKinds & (1 | 4 | 8));
  // The kind of the geometry as the radio buttons show it: a single 2D
  // edge counts as a contour here as it does there.
  std::uint32_t ref = 0;
  // Choosing another kind than the present geometry's disables Edit, since the old shape cannot be
  // edited as the new kind; New stays available.
  m_edit->setEnabled(hasGeometry(&ref) && GeometryKindOf(ref) == m_selectedKind);
}

void EdiObjectDlg::UpdateGeometryLabel() {
  std::uint32_t ref = 0;
  if (!m_geometryBox) return;
  if (m_row < 0 || !hasGeometry(&ref)) {
    m_geometryBox->setTitle(QStringLiteral("Geometry"));
    return;
  }
  // Nodes and edges are named in the document's record-name style.
  const std::uint32_t kind = chRefBits(ref) & 0x2F;
  // The mask keeps bit 0x20, so an edge carrying it does not equal kChKindEdge and is named with
  // style 0.
  const bool styled = m_document && (kind == kChKindNode || kind == kChKindEdge);
  const std::uint32_t style = styled ? static_cast<std::uint32_t>(m_document->GetNameStyle()) : 0;
  CUniString name;
  FormatElementName(name, chRefBits(ref), chRefIndex(ref), &m_chart->topology, style);
  m_geometryBox->setTitle(QStringLiteral("Geometry: ") + QString::fromStdU16String(std::u16string(name.Text())));
}

// Changes only the dialog's choice; the chart's geometry is not touched until ApplyChanges or
// OnNewGeometry runs.
void EdiObjectDlg::selectKind(int kind) {
  m_selectedKind = kind;
  UpdateGeometryButtons();
}

// ---- Writing back ---------------------------------------------------------------------------

bool EdiObjectDlg::applyNew() {
  // Creates the feature with a fresh id and writes just the rows that are modified and not null,
  // so untouched attributes are absent from the new object.
  ChFeatureTable* table = m_chart->featureTable;
  ChFeatureId id{};
  ch_NewFeatureId(m_chart, &id, classCode(), m_dictionary);
  ChFeatureEdit* edit = ch_NewFeatureEdit(m_chart, &id, classCode(), m_dictionary);
  if (!edit) {
    // Nothing is written: the user keeps the sheet and may try again.
    editor::ShowChartError(1);
    return false;
  }
  for (editor::AttrRow& row : m_sheet->Rows()) {
    if (!row.modified) continue;
    std::vector<std::uint8_t> value;
    if (row.GetValue(value) && !row.IsNull()) {
      edit->flags |= kChEditAttributes;
      ch_EditSetAttr(&edit->record, static_cast<std::int16_t>(row.Code()), value.data(), edit->dictionary, table, 1);
    }
    // Cleared so that a second Apply writes only what was changed since this one.
    row.modified = 0;
  }
  ch_StartChangeLog(&m_chart->topology);
  // Taken while the edit is still held, before the commit gets its pointer. With m_row no longer
  // negative, the next Apply edits this object instead of creating another.
  m_row = edit->row;
  ch_CommitFeatureEdit(&edit);
  if (m_chart == m_document->GetActiveChart()) {
    m_document->SetModifiedFlag(true);
    m_document->RefreshTree();
  }
  ch_StopChangeLog(&m_chart->topology);
  setWindowTitle(QString::fromStdString(objectLabel()));
  return true;
}

// Returns whether anything was committed. oldGeometry is set only together with geometryRemoved,
// and names the element the object no longer refers to.
bool EdiObjectDlg::applyExisting(bool allowGeometryChange, bool& geometryRemoved, std::uint32_t& oldGeometry) {
  ChFeatureTable* table = m_chart->featureTable;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(m_chart, nullptr, m_row);
  if (!edit) return false;
  bool changed = false;
  for (editor::AttrRow& row : m_sheet->Rows()) {
    if (!row.modified) continue;
    std::vector<std::uint8_t> value;
    const auto code = static_cast<std::int16_t>(row.Code());
    // An emptied row removes the attribute from the record, where applyNew just leaves it out.
    if (!row.GetValue(value) || row.IsNull())
      ch_EditDeleteAttr(&edit->record, code, edit->dictionary, table);
    else
      ch_EditSetAttr(&edit->record, code, value.data(), edit->dictionary, table, 2);
    edit->flags |= kChEditAttributes;
    row.modified = 0;
    changed = true;
  }
  std::uint32_t ref = 0;
  // A contour (4) with Area (8) now selected loses its geometry here; if the kinds agree, the
  // geometry stays.
  if (allowGeometryChange && hasGeometry(&ref) && GeometryKindOf(ref) != m_selectedKind) {
    ch_EditClearGeometry(edit, nullptr);
    oldGeometry = ref;
    geometryRemoved = true;
  }
  // With nothing to write, the edit is cancelled rather than committed, so the document is not
  // marked as modified.
  if (!changed && !geometryRemoved) {
    ch_CancelFeatureEdit(&edit);
    return false;
  }
  ch_StartChangeLog(&m_chart->topology);
  ch_CommitFeatureEdit(&edit);
  if (m_chart == m_document->GetActiveChart()) {
    m_document->SetModifiedFlag(true);
    m_document->RefreshTree();
    // The tree is told about the released element after the commit, when the object has already
    // let go of it.
    if (geometryRemoved && m_document->GetEditorTree()) m_document->GetEditorTree()->NotifyElementsChanged(1, &oldGeometry);
  }
  ch_StopChangeLog(&m_chart->topology);
  return true;
}

bool EdiObjectDlg::ApplyChanges(bool allowGeometryChange) {
  // Text still in the cell editor is not yet in its row, so it is committed first; a refused value
  // stops the whole apply before anything is written.
  if (!m_sheet->CommitCurrentRow()) return false;
  editor::UndoScope step(*m_document, "Edit object");
  bool changed = false;
  bool geometryRemoved = false;
  std::uint32_t oldGeometry = 0;
  if (m_row < 0) {
    if (!applyNew()) {
      step.close();
      return false;
    }
    changed = true;
  } else {
    changed = applyExisting(allowGeometryChange, geometryRemoved, oldGeometry);
  }
  if (changed && m_chart == m_document->GetActiveChart()) m_document->SetModifiedFlag(true);
  // Closed before the presentation is updated and the views are redrawn, so the undo step covers
  // just the object's own changes.
  step.close();
  m_document->UpdateChartPresentation(m_document->GetActiveChart());
  m_document->RedrawViews(0);
  if (geometryRemoved) UpdateGeometryLabel();
  UpdateGeometryButtons();
  return true;
}

// ---- Buttons -------------------------------------------------------------------------------

void EdiObjectDlg::saveUncheckedAttributes() {
  // The set is replaced and not merged, so it reflects only the dialog closed last.
  auto& unchecked = UncheckedAttributes();
  unchecked.clear();
  for (const editor::AttrRow& row : m_sheet->Rows()) {
    if (row.checked) continue;
    const char* acronym = Dict_GetItemAcronym(row.attrItem, row.dictionary);
    unchecked.insert(acronym ? acronym : "");
  }
}

// Saves the check marks and position before done ends the dialog, whatever the result, so Cancel
// remembers them too.
void EdiObjectDlg::closeWith(int result) {
  saveUncheckedAttributes();
  LastPosition() = pos();
  done(result);
}

void EdiObjectDlg::OnOK() {
  if (!ApplyChanges(true)) return;
  // The attributes are already in the chart at this point. Answering Cancel keeps the dialog open
  // without undoing them, and No closes it with the object left without geometry.
  if (!hasGeometry() && (m_selectedKind == 1 || m_selectedKind == 4 || m_selectedKind == 8)) {
    const std::string question = std::string("Create new ") + kindName(m_selectedKind) + " geometry for this object?";
    const int answer =
        platform::ui::messageBox(question, {}, platform::ui::kYesNoCancel | platform::ui::kIconQuestion);
    if (answer == platform::ui::kIdCancel) return;
    if (answer == platform::ui::kIdYes) {
      // OnNewGeometry closes the dialog itself, hence the return. It applies again, but the rows
      // are no longer marked as modified, so the attributes are not written twice.
      OnNewGeometry();
      return;
    }
  }
  closeWith(QDialog::Accepted);
}

// Discards only what has not been applied; changes written by an earlier Apply stay in the chart.
void EdiObjectDlg::OnCancel() { closeWith(QDialog::Rejected); }

void EdiObjectDlg::OnCopy() {
  if (m_sheet->CommitCurrentRow()) m_sheet->CopyToFile(classCode());
}

void EdiObjectDlg::OnPaste() {
  if (!m_sheet->CommitCurrentRow()) return;
  // Passing true limits pasting to checked rows. The values stay in the sheet until they are
  // applied.
  m_sheet->PasteFromFile(true);
  m_sheet->viewport()->update();
}

void EdiObjectDlg::OnEditGeometry() {
  // Applied first because the document goes on with the chart's stored object, and the dialog with
  // its unsaved rows is about to close.
  if (!ApplyChanges(true)) return;
  m_document->EditObjectOnChart(kChObjectFeature, m_row, m_selectedKind);
  closeWith(QDialog::Accepted);
}

void EdiObjectDlg::OnNewGeometry() {
  // Also gives a new object its row, which the edit below needs. Geometry of a different kind is
  // already gone after this call, so the branch below deals with geometry of the selected kind.
  if (!ApplyChanges(true)) return;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(m_chart, nullptr, m_row);
  std::uint32_t ref = 0;
  if (edit && hasGeometry(&ref)) {
    ch_EditClearGeometry(edit, nullptr);
    ch_StartChangeLog(&m_chart->topology);
    ch_CommitFeatureEdit(&edit);
    m_document->SetModifiedFlag(true);
    const std::uint32_t kind = ref & 0x0F;
    // Done after the commit, when the feature no longer refers to the element. Only lines and
    // areas are deleted; nodes and edges stay in the topology.
    if (kind == kChKindLine || kind == kChKindArea) ch_DeleteElement(&m_chart->topology, kind, chRefIndex(ref), 12);
    m_document->RefreshTree();
    if (m_document->GetEditorTree()) m_document->GetEditorTree()->NotifyElementsChanged(1, &ref);
    ch_StopChangeLog(&m_chart->topology);
    m_document->UpdateChartPresentation(m_chart);
    m_document->RedrawViews(1);
  } else if (edit) {
    // The object has no geometry to remove, so the opened edit is dropped before drawing starts.
    ch_CancelFeatureEdit(&edit);
  }
  m_document->EditObjectOnChart(kChObjectFeature, m_row, m_selectedKind);
  closeWith(QDialog::Accepted);
}

// Copies the style's values into the checked rows only and marks them modified; the chart changes
// at the next apply. A row the style gives no value for, or whose text cannot be parsed, keeps
// what it had.
void EdiObjectDlg::OnStyleSelected(int index) {
  if (index <= 0) return;
  GraphDict_t* graphics = GetChartOutputObject(m_chart);
  const auto* style = reinterpret_cast<const DictNode*>(m_styles->itemData(index).value<quintptr>());
  if (!graphics || !style) return;
  auto& rows = m_sheet->Rows();
  for (std::size_t i = rows.size(); i-- > 0;) {
    editor::AttrRow& row = rows[i];
    if (!row.checked) continue;
    const char* acronym = Dict_GetItemAcronym(row.attrItem, row.dictionary);
    char text[1024];
    if (!acronym || !GraphDict_FormatValue(acronym, style, text, sizeof text)) continue;
    // This text stands for a deliberately empty value: the row becomes null, and applying it
    // deletes the attribute from an existing object.
    if (std::string(text) == "<empty>") {
      row.SetValue(nullptr);
    } else {
      std::uint8_t value[1024] = {};
      if (Dict_ParseValue(text, row.attrItem, row.dictionary, value, sizeof value) != 0) continue;
      row.SetValue(value);
    }
    row.modified = 1;
  }
  m_sheet->viewport()->update();
}

void EdiObjectDlg::wheelEvent(QWheelEvent* event) {
  // The sheet does not exist until buildSheet has run, so the pointer is checked first.
  if (m_sheet) QCoreApplication::sendEvent(m_sheet->viewport(), event);
}
