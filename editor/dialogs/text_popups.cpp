// The text popup and the spin popups.

#include "editor/dialogs/text_popups.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "editor/attr_choosers.h"
#include "editor/dialogs/attr_edit.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/dialogs/value_popups.h"
#include "editor/drask_editor_doc.h"
#include "editor/value_choosers.h"
#include "support/tool/national_text.h"
#include "workspace/widgets/nat_edit.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

namespace {

// Edits one value of an attribute row or chart object in a small frameless popup. The text popup
// loads the row's national text and hands the result back to the sheet while closing. The spin
// popup starts from the value stored in the chart; its arrows change just the number in the box
// until release, whereas typed changes go straight to Apply. The m_apply flag decides which text
// changes reach Apply, so it must be off while code itself rewrites the box. Both popups delete
// themselves on close and must therefore be created with new.
constexpr int kTextLimit = 65535;

// Keeps a rectangle inside an area: moved to the left or top edge when it
// starts beyond it, back so that it ends at the right or bottom edge.
QPoint keptInside(QPoint at, const QSize& size, const QRect& area) {
  // QRect::right() is the last column inside, so the exclusive edge is one more: in an area of
  // 1920 pixels from 0, a popup 200 wide at 1900 moves to 1720.
  if (at.x() + size.width() > area.right() + 1) at.setX(area.right() + 1 - size.width());
  if (at.y() + size.height() > area.bottom() + 1) at.setY(area.bottom() + 1 - size.height());
  // Runs after the right and bottom shift, so a popup larger than the area keeps its left and top
  // edge in view.
  at.setX(std::max(at.x(), area.left()));
  at.setY(std::max(at.y(), area.top()));
  return at;
}

// ActivationChange arrives on gaining activation as well as on losing it, so the window's present
// state tells the two apart.
bool lostActivation(QEvent* event, const QWidget* widget) {
  return event->type() == QEvent::ActivationChange && !widget->isActiveWindow();
}

}  // namespace

// --- EdiTextDlg ---------------------------------------------------------------------------------

EdiTextDlg::EdiTextDlg(int x, int y, int width, TVObjAttributes* sheet, int row)
    : QDialog(sheet ? sheet->parentWidget() : nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_sheet(sheet),
      m_row(row),
      m_editor(new QPlainTextEdit(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setGeometry(QRect(keptInside(QPoint(x, y), QSize(width, kTextPopupHeight), ChooserPopup::DesktopArea()),
                    QSize(width, kTextPopupHeight)));
  if (sheet) m_editor->setFont(sheet->font());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_editor);
  m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Only the raw national text of the row fills the popup.
  const TVAttrEdit* edit = sheet ? sheet->RowEditor(row) : nullptr;
  if (edit && edit->IsNational()) NatEdit_SetText(m_editor, edit->NationalBytes().c_str());
  m_editor->moveCursor(QTextCursor::Start);
  m_editor->setFocus();
}

void EdiTextDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The close is queued so that it runs after this event has been handled, not in the middle of
  // the activation change.
  if (lostActivation(event, this)) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void EdiTextDlg::closeEvent(QCloseEvent* event) {
  // m_written makes the hand-over happen once even if another close event comes. If the sheet is
  // already gone, m_sheet is null and the typed text is dropped.
  if (!m_written && m_sheet) {
    m_written = true;
    const QString typed = m_editor->toPlainText();
    if (typed.size() > kTextLimit) m_editor->setPlainText(typed.left(kTextLimit));
    std::vector<char> national(4 * kTextLimit + 8);
    TVAttrEdit* edit = m_sheet->RowEditor(m_row);
    if (edit && NatEdit_GetText(m_editor, national.data(), national.size()) == 0) {
      const std::string text(national.data(), Tool_NationalTextLength(national.data()));
      // An unchanged text isn't handed over, so opening and closing the popup leaves the row
      // alone.
      if (text != edit->NationalBytes()) m_sheet->TakePopupText(m_row, text);
    }
  }
  QDialog::closeEvent(event);
}

// --- SpinCtrl -------------------------------------------------------------------------------------

SpinCtrl::SpinCtrl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
  setObjectName(QString::number(kSpinControlId));
  m_up->setArrowType(Qt::RightArrow);
  m_down->setArrowType(Qt::LeftArrow);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_down);
  layout->addWidget(m_up);
  m_clock = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  m_repeat.setInterval(100);
  connect(&m_repeat, &QTimer::timeout, this, [this] { RepeatStep(); });
  connect(m_up, &QToolButton::pressed, this, [this] { Press(1); });
  connect(m_down, &QToolButton::pressed, this, [this] { Press(-1); });
  connect(m_up, &QToolButton::released, this, [this] { Release(); });
  connect(m_down, &QToolButton::released, this, [this] { Release(); });
}

// The limits are exclusive: 1000 ms held still gives 1, 1001 ms gives 10 and 2001 ms gives 100.
int SpinCtrl::StepSize() const {
  if (!m_accelerate) return 1;
  const std::int64_t held = m_clock() - m_pressedAt;
  return held > 2000 ? 100 : held > 1000 ? 10 : 1;
}

// The first step is one unit and comes with the press itself; larger steps come from the timer,
// with the time measured from m_pressedAt.
void SpinCtrl::Press(int direction) {
  m_direction = direction;
  m_pressedAt = m_clock();
  if (stepped) stepped(direction);
  m_repeat.start();
}

void SpinCtrl::RepeatStep() {
  if (m_direction != 0 && stepped) stepped(m_direction * StepSize());
}

void SpinCtrl::Release() {
  m_repeat.stop();
  m_direction = 0;
  if (released) released();
}

// --- SpinDlg ----------------------------------------------------------------------------------------

SpinDlg::SpinDlg(DraskEditorDoc* document, std::int32_t featureRow, int attributeCode, bool resetPosition)
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      m_document(document),
      m_chart(document ? document->GetActiveChart() : nullptr),
      m_row(featureRow),
      m_code(attributeCode),
      m_edit(new QLineEdit(this)),
      m_spin(new SpinCtrl(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QString::number(kSpinPopupId));
  m_edit->setObjectName(QString::number(kSpinEditId));
  // Init runs while the base class is being built, where a virtual call would reach SpinDlg's
  // empty Apply. m_apply is still false at this point, and the handlers connected there call the
  // derived Apply later.
  Init(resetPosition);
}

void SpinDlg::Init(bool resetPosition) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(m_edit, 53);
  layout->addWidget(m_spin, 16);
  resize(138, m_edit->sizeHint().height() + 1);

  // This is a reference to the remembered place, so a position worked out below also serves the
  // next popup that doesn't reset it.
  editor::SpinPlace& place = editor::RememberedSpinPlace();
  if (resetPosition) place = {};
  if (place.x < 0 && place.y < 0) {
    const QRect desktop = ChooserPopup::DesktopArea();
    const QPoint cursor = QCursor::pos();
    place = editor::PlaceSpinPopup(cursor.x(), cursor.y(), width(), height(), desktop.left(), desktop.top(),
                                   desktop.right() + 1, desktop.bottom() + 1);
  }
  move(place.x, place.y);

  ChFeatureTable* table = m_chart ? m_chart->featureTable : nullptr;
  const ChFeature* record = ch_FeatureAt(table, m_row);
  const DictHandle* dictionary = record ? ch_ChartDictionary(table, ch_GetFeatureDictIndex(record)) : nullptr;
  const std::int16_t item = Dict_AttrItemByCode(m_code, dictionary);
  if (Dict_ItemHasKey(DICT_KEY_MIN, item, dictionary)) m_minimum = static_cast<long long>(Dict_GetAttrMin(item, dictionary));
  if (Dict_ItemHasKey(DICT_KEY_MAX, item, dictionary)) m_maximum = static_cast<long long>(Dict_GetAttrMax(item, dictionary));

  long long current = 0;
  std::uint8_t type = 0;
  const std::uint8_t* data = record ? ch_FindAttrValue(ch_GetFeatureAttrList(record), static_cast<std::int16_t>(m_code), &type) : nullptr;
  // Type 3 holds a double and type 6 a 32-bit integer. The bytes are copied out because the
  // pointer may not be aligned for either; a missing value or another type leaves 0.
  if (data && type == 3) {
    double real;
    std::memcpy(&real, data, sizeof real);
    current = std::llround(std::clamp(real, -9.0e18, 9.0e18));
  } else if (data && type == 6) {
    std::int32_t whole;
    std::memcpy(&whole, data, sizeof whole);
    current = whole;
  }
  // Set before textChanged is connected, so showing the stored value doesn't write it back.
  SetNumber(current);
  m_spin->SetAcceleration(m_code != 1677 && m_code != 1653);
  // m_apply stays off until release, so holding an arrow writes to the chart once, at the end.
  // Unreadable text counts as 0, and the sum is held in range: 99950 + 100 gives 100000 under the
  // default maximum.
  m_spin->stepped = [this](int step) {
    long long value = 0;
    if (!ReadNumber(value)) value = 0;
    m_apply = false;
    SetNumber(std::clamp(value + step, m_minimum, m_maximum));
  };
  m_spin->released = [this] {
    m_apply = true;
    Apply();
  };
  connect(m_edit, &QLineEdit::textChanged, this, [this] {
    if (m_apply) Apply();
  });
  m_apply = true;
}

bool SpinDlg::ReadNumber(long long& value) const {
  const auto number = editor::ReadSpinNumber(m_edit->text().toStdString());
  if (!number) return false;
  value = *number;
  return true;
}

// Switching m_apply off keeps setText from calling Apply through textChanged. Restoring the former
// value rather than true keeps a spin in progress silent.
void SpinDlg::SetNumber(long long value) {
  const bool apply = m_apply;
  m_apply = false;
  m_edit->setText(QString::number(value));
  m_apply = apply;
}

void SpinDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (lostActivation(event, this)) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void SpinDlg::closeEvent(QCloseEvent* event) {
  if (m_document) {
    m_document->Selection().ClearAll();
    if (editor::PairedShiftMode(m_document->GetEditMode()) != 0) {
      // The row goes above the low eight bits, which hold 0x40: row 5 gives 0x540.
      m_document->SetPickState(static_cast<std::uint32_t>(m_row) << 8 | 0x40);
    }
  }
  if (featureChanged) featureChanged(m_row);
  QDialog::closeEvent(event);
}

// Writes the number as one edit: limit it, begin, change the attribute, commit, then show the
// result. Unreadable text ends it early and leaves the chart as it was.
void ShiftsDlg::Apply() {
  long long number = 0;
  if (!m_apply || !ReadNumber(number) || !m_chart) return;
  ChFeatureTable* table = m_chart->featureTable;
  const ChFeature* record = ch_FeatureAt(table, m_row);
  DictHandle* dictionary = record ? ch_ChartDictionary(table, ch_GetFeatureDictIndex(record)) : nullptr;
  const std::int16_t item = Dict_AttrItemByCode(m_code, dictionary);
  double value = static_cast<double>(number);
  // Without dictionary limits this range is wider than the spin range: a typed 200000 is kept,
  // while the next arrow step brings it to 100000. The maximum is applied last and wins if the two
  // conflict.
  value = std::max(value, Dict_ItemHasKey(DICT_KEY_MIN, item, dictionary) ? Dict_GetAttrMin(item, dictionary)
                                                                          : -2147483648.0);
  value = std::min(value, Dict_ItemHasKey(DICT_KEY_MAX, item, dictionary) ? Dict_GetAttrMax(item, dictionary)
                                                                          : 2147483647.0);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(m_chart, nullptr, m_row);
  if (!edit) return;
  const long long rounded = std::llround(value);
  const int type = Dict_GetAttrType(item, dictionary);
  const auto code = static_cast<std::int16_t>(m_code);
  if (type == 3) {
    const double real = static_cast<double>(rounded);
    if (rounded != 0) ch_EditSetAttr(&edit->record, code, &real, dictionary, table, kChSetReplace);
    else ch_EditDeleteAttr(&edit->record, code, dictionary, table);
  } else if (type == 6) {
    // Dictionary limits may lie beyond 32 bits, so the number is clamped before it is narrowed.
    const auto whole = static_cast<std::int32_t>(std::clamp<long long>(rounded, INT32_MIN, INT32_MAX));
    // As with type 3, zero removes the attribute, except for kAttrPriority, where 0 is stored as a
    // value.
    if (rounded != 0 || m_code == editor::kAttrPriority) ch_EditSetAttr(&edit->record, code, &whole, dictionary, table, kChSetReplace);
    else ch_EditDeleteAttr(&edit->record, code, dictionary, table);
  }
  edit->flags |= kChEditAttributes;
  ch_CommitFeatureEdit(&edit);
  // Shows the limited number; SetNumber mutes textChanged, so this doesn't start a second edit.
  SetNumber(rounded);
  if (m_document) {
    m_document->SetModifiedFlag(true);
    m_document->UpdateViews(1);
  }
}
