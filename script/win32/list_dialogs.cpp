/*
 * Both dialogs are built in their constructors from one item text: it is cut into items, a mark at
 * the front of an item is stripped and becomes a selection, and shared helpers lay out the list
 * and its buttons. OK runs the class's own Ok(), which stores the window position and copies the
 * selection out of the list before it accepts; Cancel goes straight to reject() and stores
 * nothing. The next dialog of the same class moves to the stored position.
 */
#include "script/win32/list_dialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "script/win32/dialog_resources.h"

namespace script::win32 {
namespace {

constexpr std::u16string_view kInitialMark = u"~~init~~";

QPushButton* addButton(QVBoxLayout* column, QDialog* dialog, const char* text, int id) {
  auto* button = new QPushButton(QString::fromUtf8(text), dialog);
  button->setObjectName(QString::number(id));
  // Qt makes buttons in a dialog auto-default, so Enter could press the one with the focus; this
  // turns that off.
  button->setAutoDefault(false);
  column->addWidget(button);
  return button;
}

// The list box and the column of buttons beside it.
QListWidget* buildListDialog(QDialog* dialog, const QString& caption, int dialogId, QVBoxLayout*& buttons) {
  dialog->setObjectName(QString::number(dialogId));
  dialog->setWindowTitle(caption);
  auto* row = new QHBoxLayout(dialog);
  auto* list = new QListWidget(dialog);
  list->setObjectName(QString::number(kListBox));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setMinimumSize(330, 145);
  row->addWidget(list);
  buttons = new QVBoxLayout();
  row->addLayout(buttons);
  return list;
}

void placeAt(QDialog* dialog, QPoint remembered) {
  // A null point is the starting value, so until a position is stored the placement is left to Qt.
  if (!remembered.isNull()) dialog->move(remembered);
}

}  // namespace

QPoint ListDlg::s_position;
QPoint MultiListDlg::s_position;

std::vector<std::u16string> listItems(std::u16string_view text) {
  std::vector<std::u16string> items;
  for (;;) {
    const std::size_t bar = text.find(u'|');
    // Without a bar, substr(0, npos) takes the whole rest. "a|b|" gives a, b and an empty item; an
    // empty text gives one empty item.
    items.emplace_back(text.substr(0, bar));
    if (bar == std::u16string_view::npos) return items;
    text.remove_prefix(bar + 1);
  }
}

ListDlg::ListDlg(const QString& caption, std::u16string_view items, QWidget* parent) : QDialog(parent) {
  QVBoxLayout* buttons = nullptr;
  m_list = buildListDialog(this, caption, kListDialog, buttons);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  int initial = -1;
  for (std::u16string item : listItems(items)) {
    if (std::u16string_view(item).starts_with(kInitialMark)) {
      item.erase(0, kInitialMark.size());
      // The count before the item is added is the row it will get; a later mark overwrites it.
      initial = m_list->count();
    }
    m_list->addItem(QString::fromStdU16String(item));
  }
  if (initial >= 0) m_list->setCurrentRow(initial);
  QPushButton* ok = addButton(buttons, this, "OK", kIdOk);
  QPushButton* cancel = addButton(buttons, this, "Cancel", kIdCancel);
  buttons->addStretch();
  connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Ok(); });
  placeAt(this, s_position);
}

void ListDlg::Ok() {
  // Stored before the selection test, so an OK that leaves the dialog open records the position
  // too.
  s_position = pos();
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  m_selected = m_list->row(selected.front());
  accept();
}

MultiListDlg::MultiListDlg(const QString& caption, std::u16string_view items, QWidget* parent) : QDialog(parent) {
  QVBoxLayout* buttons = nullptr;
  m_list = buildListDialog(this, caption, kMultiListDialog, buttons);
  m_list->setSelectionMode(QAbstractItemView::MultiSelection);
  for (std::u16string item : listItems(items)) {
    const bool preselected = !item.empty() && (item[0] == u'\n' || item[0] == u'\r' || item[0] == u'\t');
    if (preselected) item.erase(0, 1);
    m_list->addItem(QString::fromStdU16String(item));
    // The selection lives in the list's view, so it can be set only once the item has been added.
    if (preselected) m_list->item(m_list->count() - 1)->setSelected(true);
  }
  QPushButton* ok = addButton(buttons, this, "OK", kIdOk);
  QPushButton* cancel = addButton(buttons, this, "Cancel", kIdCancel);
  QPushButton* all = addButton(buttons, this, "Select All", kSelectAll);
  QPushButton* none = addButton(buttons, this, "Unselect All", kUnselectAll);
  buttons->addStretch();
  connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  const auto selectEvery = [this](bool on) {
    for (int i = m_list->count(); i-- > 0;) m_list->item(i)->setSelected(on);
  };
  // Each connection holds its own copy of the lambda, since the local one ends with the
  // constructor.
  connect(all, &QPushButton::clicked, this, [selectEvery] { selectEvery(true); });
  connect(none, &QPushButton::clicked, this, [selectEvery] { selectEvery(false); });
  placeAt(this, s_position);
}

void MultiListDlg::Ok() {
  s_position = pos();
  // Unlike in the single list, an empty selection is accepted and gives an empty result. Selected
  // rows 0 and 2 give 1 and 3.
  m_chosen.clear();
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->isSelected()) m_chosen.push_back(i + 1);
  accept();
}

}  // namespace script::win32
