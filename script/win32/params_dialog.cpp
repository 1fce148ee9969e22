/*
 * Shows name/value rows and edits the values in place with one line editor shared by the rows.
 * Fill splits the entries and sizes the sheet, and the dialog then places its buttons under it. A
 * cell that becomes current has its value loaded into the editor; leaving it, or asking for
 * Values(), writes a modified text back through CommitEdit. The editor's text and the current row
 * must therefore belong together whenever a commit runs.
 */
#include "script/win32/params_dialog.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

#include "script/win32/dialog_resources.h"

namespace script::win32 {
namespace {

constexpr int kMargin = 10;
constexpr int kDialogWidth = 490;

}  // namespace

QPoint ParamsDlg::s_position;

void TVParams::Fill(const std::vector<std::u16string>& entries, QWidget* parent, QPoint origin, int width) {
  const QFontMetrics metrics(parent->font());
  m_rowHeight = metrics.height() + 2;
  m_names.clear();
  m_values.clear();
  for (const std::u16string& entry : entries) {
    const std::size_t bar = entry.find(u'|');
    m_names.push_back(entry.substr(0, bar));
    // Later bars stay in the value: "a|b|c" gives the name a and the value b|c. Without a bar the
    // value is empty.
    m_values.push_back(bar == std::u16string::npos ? std::u16string() : entry.substr(bar + 1));
  }
  const int rows = static_cast<int>(entries.size());
  const bool scrolls = rows > kVisibleRows;
  const int scrollWidth = scrolls ? verticalScrollBar()->sizeHint().width() + 1 : 0;
  // There is room for one row even without entries; 12 entries give the height of 10.
  const int height = std::max(1, std::min(rows, kVisibleRows)) * m_rowHeight + 2 * frameWidth();
  Create(QRect(origin, QSize(width, height)), parent, kParamsSheet);
  setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);

  // The values take half the width unless the widest name leaves them more.
  const int inner = width - 2 * frameWidth() - scrollWidth;
  int widestName = 0;
  for (const std::u16string& name : m_names)
    widestName = std::max(widestName, metrics.horizontalAdvance(QString::fromStdU16String(name)));
  // With 468 pixels inside, a widest name of 100 and rows of 18, the names need 118, less than the
  // half of 234, so the values get 350. Names too wide for this keep the even split and are elided
  // when drawn.
  int valueWidth = inner / 2;
  if (widestName + m_rowHeight < inner - valueWidth) valueWidth = inner - (widestName + m_rowHeight);
  CreateCellEditor(&m_editor, valueWidth - 1, m_rowHeight - 1, kParamsEditor);
  ShowHeader(inner - valueWidth);
  InsertColumns(0, 1, valueWidth);
  InsertRows(0, rows, m_rowHeight);
}

const std::vector<std::u16string>& TVParams::Values() {
  CommitEdit();
  return m_values;
}

void TVParams::CommitEdit() {
  const int row = CurrentRow();
  // An untouched editor is skipped, so a value is rewritten only after an edit; the range check
  // covers a sheet without a current row.
  if (row < 0 || row >= static_cast<int>(m_values.size()) || !m_editor.isModified()) return;
  m_values[static_cast<std::size_t>(row)] = m_editor.text().toStdU16String();
  m_editor.setModified(false);
}

bool TVParams::CanLeaveCell(int, int) {
  // Must run while CurrentRow() is still the row being left, as the commit writes there.
  CommitEdit();
  return true;
}

void TVParams::OnCurrentCellChanged(int, int) {
  const int row = CurrentRow();
  if (row < 0 || row >= static_cast<int>(m_values.size())) return;
  m_editor.setText(QString::fromStdU16String(m_values[static_cast<std::size_t>(row)]));
  // Loading a value must not count as an edit.
  m_editor.setModified(false);
  ActivateEditor(&m_editor);
}

void TVParams::DrawCell(QPainter& painter, int row, int, const QRect& cell) {
  const QRect text = cell.adjusted(5, 0, -16, 0);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdU16String(m_values[static_cast<std::size_t>(row)]));
}

void TVParams::DrawRowHeader(QPainter& painter, int row, const QRect& cell) {
  const int margin = m_rowHeight / 2;
  const QRect text = cell.adjusted(margin, 0, -margin, 0);
  const QString name = QString::fromStdU16String(m_names[static_cast<std::size_t>(row)]);
  painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
}

ParamsDlg::ParamsDlg(const QString& caption, std::vector<std::u16string> entries, QWidget* parent)
    : QDialog(parent), m_sheet(new TVParams()) {
  setObjectName(QString::number(kParamsDialog));
  setWindowTitle(caption);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QString::number(kIdOk));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QString::number(kIdCancel));
  const int sheetWidth = kDialogWidth - 2 * kMargin;
  m_sheet->Fill(entries, this, QPoint(kMargin, kMargin), sheetWidth);
  // The buttons below the sheet, on the right.
  const QSize button = ok->sizeHint();
  // Fill has to run before this: the buttons are placed from the height it gave the sheet.
  const int top = m_sheet->geometry().bottom() + 1 + kMargin;
  cancel->setGeometry(kDialogWidth - kMargin - button.width(), top, button.width(), button.height());
  // Laid out from the right edge: with buttons 80 wide, Cancel starts at 400 and OK at 316.
  ok->setGeometry(cancel->x() - 4 - button.width(), top, button.width(), button.height());
  setFixedSize(kDialogWidth, top + button.height() + kMargin);
  connect(ok, &QPushButton::clicked, this, [this] {
    s_position = pos();
    // Called for its effect: it takes over text still in the editor that no cell change has
    // committed yet.
    m_sheet->Values();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  if (!s_position.isNull()) move(s_position);
}

}  // namespace script::win32
