#include "app/execute_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {
namespace {

constexpr int kExecuteDialog = 137;
constexpr int kFunctionList = 1011;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

}  // namespace

ExecuteDialog::ExecuteDialog(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kExecuteDialog));
  setWindowTitle("Execute");
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kFunctionList));
  m_list->setSortingEnabled(true);
  for (const std::string& name : names) m_list->addItem(QString::fromStdString(name));
  // "main" when it is listed past the first row, else the first row.
  int selected = 0;
  for (int row = m_list->count() - 1; row >= 1; --row) {
    if (m_list->item(row)->text() == "main") {
      selected = row;
      break;
    }
  }
  if (m_list->count() > 0) m_list->setCurrentRow(selected);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* run = buttons->addButton("&Run", QDialogButtonBox::AcceptRole);
  run->setObjectName(QString::number(kIdOk));
  run->setDefault(true);
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName(QString::number(kIdCancel));
  connect(buttons, &QDialogButtonBox::accepted, this, &ExecuteDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
}

void ExecuteDialog::accept() {
  const QListWidgetItem* item = m_list->currentItem();
  // Without a chosen function the dialog stays.
  if (!item || !item->isSelected()) return;
  m_chosen = item->text().toStdString();
  QDialog::accept();
}

std::optional<std::string> ChooseScriptFunction(const std::vector<std::string>& names, QWidget* parent) {
  ExecuteDialog dialog(names, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

}  // namespace app
