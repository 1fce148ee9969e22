#include "workspace/widgets/sheet_dialogs_qt.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/message_box.h"
#include "presentation/draw/views.h"
#include "workspace/resource.h"
#include "workspace/widgets/ctx_insp_dialogs.h"

namespace {

constexpr int kCtlSelectAll = 1615;
constexpr int kCtlUnselectAll = 1616;
constexpr int kCtlLayerList = 1614;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kMinimumPercent = 1;
constexpr int kMaximumPercent = 100;

// Dialog units of the templates in pixels (the base units of an 8-point dialog font).
QRect dialogRect(int x, int y, int width, int height) {
  const auto px = [](int units) { return units * 3 / 2; };
  const auto py = [](int units) { return units * 13 / 8; };
  return {px(x), py(y), px(width), py(height)};
}

QPushButton* addButton(QDialog* dialog, int id, const char* text, QRect where) {
  auto* button = new QPushButton(QString::fromUtf8(text), dialog);
  button->setObjectName(QString::number(id));
  button->setGeometry(where);
  button->setAutoDefault(false);
  return button;
}

// The decimal number at the start of the text; nothing without a digit there.
std::optional<long> leadingNumber(const std::string& text) {
  std::size_t end = 0;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && end < 9) ++end;
  if (end == 0) return std::nullopt;
  return std::stol(text.substr(0, end));
}

}  // namespace

// --- Feature layers ----------------------------------------------------------------------------

GeoLayersDialog::GeoLayersDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kDlgFeatureLayers));
  setWindowTitle("Feature layers");
  setFixedSize(dialogRect(0, 0, 188, 145).size());
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kCtlLayerList));
  m_list->setGeometry(dialogRect(7, 7, 120, 131));
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { ToggleLayer(); });
  addButton(this, kIdOk, "OK", dialogRect(131, 7, 50, 14))->setDefault(true);
  connect(findChild<QPushButton*>(QString::number(kIdOk)), &QPushButton::clicked, this, &QDialog::accept);
  connect(addButton(this, kIdCancel, "Cancel", dialogRect(131, 24, 50, 14)), &QPushButton::clicked, this,
          &QDialog::reject);
  connect(addButton(this, kCtlSelectAll, "Select all", dialogRect(131, 107, 50, 14)), &QPushButton::clicked, this,
          [this] { SetAllLayers(1); });
  connect(addButton(this, kCtlUnselectAll, "Unselect all", dialogRect(131, 124, 50, 14)), &QPushButton::clicked,
          this, [this] { SetAllLayers(0); });
}

int GeoLayersDialog::SetContext(ZizEdovive* context) {
  m_context = context;
  return context ? 1 : 0;
}

void GeoLayersDialog::SetEntry(QListWidgetItem* item, const QString& name, int value) {
  item->setText((value != 0 ? "+" : "-") + name);
  item->setData(Qt::UserRole, value);
}

int GeoLayersDialog::OnInitDialog() {
  m_list->clear();
  ViewGroupList* groups = m_context ? Draw_GetViewGroups(m_context) : nullptr;
  if (!groups) return 0;
  std::vector<std::pair<std::string, int>> pairs;
  for (std::size_t i = 0; i < groups->names.size(); ++i) pairs.emplace_back(groups->names[i], groups->values[i]);
  Draw_FreeViewGroups(groups);
  // Byte order of the names: "A" before "a" before "b".
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
  for (const auto& [name, value] : pairs) {
    auto* item = new QListWidgetItem(m_list);
    SetEntry(item, QString::fromStdString(name), value);
  }
  return 1;
}

void GeoLayersDialog::ToggleLayer() {
  const int row = m_list->currentRow();
  QListWidgetItem* item = row >= 0 ? m_list->item(row) : nullptr;
  if (!item) return;
  const bool shown = item->data(Qt::UserRole).toInt() != 0;
  SetEntry(item, item->text().mid(1), shown ? 0 : 1);
  m_list->setCurrentRow(row);
}

void GeoLayersDialog::SetAllLayers(int value) {
  for (int row = 0; row < m_list->count(); ++row) {
    QListWidgetItem* item = m_list->item(row);
    SetEntry(item, item->text().mid(1), value);
  }
}

void GeoLayersDialog::accept() {
  if (m_context && m_context->displayGroups) {
    Draw_LockView(m_context, DRAW_LOCK_SHARED, -1);
    for (int row = 0; row < m_list->count(); ++row) {
      const QListWidgetItem* item = m_list->item(row);
      const std::string name = item->text().mid(1).toStdString();
      Load_GroupSet(m_context->displayGroups, name.c_str(), item->data(Qt::UserRole).toInt());
    }
    Draw_UnlockView(m_context, DRAW_LOCK_SHARED);
  }
  QDialog::accept();
}

int GeoLayersDialog::exec() {
  OnInitDialog();
  return QDialog::exec();
}

// --- The up-down control -------------------------------------------------------------------------

UpDownControl::UpDownControl(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_minimum(minimum), m_maximum(maximum) {
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const int step : {1, -1}) {
    auto* button = new QToolButton(this);
    button->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
    button->setObjectName(step > 0 ? "up" : "down");
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setAutoRepeat(true);
    connect(button, &QToolButton::clicked, this, [this, step] { StepBy(step); });
    layout->addWidget(button);
  }
}

void UpDownControl::StepBy(int steps) {
  const std::optional<long> current = leadingNumber(m_buddy->text().toStdString());
  const int span = m_maximum - m_minimum + 1;
  int value = current ? static_cast<int>(std::clamp<long>(*current, m_minimum, m_maximum)) : m_minimum;
  value = m_minimum + (((value - m_minimum + steps) % span) + span) % span;
  m_buddy->setText(QString::number(value));
}

void UpDownControl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) return StepBy(1);
  if (event->key() == Qt::Key_Down) return StepBy(-1);
  QWidget::keyPressEvent(event);
}

// --- Transparency ----------------------------------------------------------------------------------

CtxSetTranspDlg::CtxSetTranspDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kDlgTransparency));
  setWindowTitle("Set transparency");
  setFixedSize(dialogRect(0, 0, 180, 45).size());
  auto* label = new QLabel("Percentage:", this);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setGeometry(dialogRect(7, 9, 50, 10));
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QString::number(kCtlTransparencyEdit));
  m_edit->setGeometry(dialogRect(62, 7, 40, 14));
  m_spin = new UpDownControl(m_edit, kMinimumPercent, kMaximumPercent, this);
  m_spin->setObjectName(QString::number(kCtlTransparencySpin));
  m_spin->setGeometry(dialogRect(102, 7, 10, 14));
  auto* ok = addButton(this, kIdOk, "OK", dialogRect(123, 7, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(addButton(this, kIdCancel, "Cancel", dialogRect(123, 24, 50, 14)), &QPushButton::clicked, this,
          &QDialog::reject);
}

int CtxSetTranspDlg::OnInitDialog() {
  m_edit->setText(QString::number(m_percent));
  return 1;
}

void CtxSetTranspDlg::accept() {
  const std::optional<long> value = leadingNumber(m_edit->text().trimmed().toStdString());
  if (!value || *value < kMinimumPercent || *value > kMaximumPercent) {
    platform::ui::messageBox("Percentage must be in range 1 - 100", {}, platform::ui::kOk | platform::ui::kIconError);
    return;
  }
  m_percent = static_cast<int>(*value);
  QDialog::accept();
}

int CtxSetTranspDlg::exec() {
  OnInitDialog();
  return QDialog::exec();
}

// --- The document's dialogs ---------------------------------------------------------------------------

bool QtSheetDialogs::FeatureLayers(ZizEdovive* context) {
  GeoLayersDialog dialog(m_parent);
  if (!dialog.SetContext(context)) return false;
  return dialog.exec() == QDialog::Accepted;
}

bool QtSheetDialogs::Transparency(int& percent) {
  CtxSetTranspDlg dialog(m_parent);
  dialog.SetPercentage(percent);
  if (dialog.exec() != QDialog::Accepted) return false;
  percent = dialog.Percentage();
  return true;
}

bool QtSheetDialogs::ObjectDescription(CtxSheetDoc& document) { return RunObjectDescription(document, m_parent); }

void QtSheetDialogs::InspectionChartList(CtxSheetDoc& document) {
  CtxInspChartListDlg dialog(&document, m_parent);
  dialog.OnInitDialog();
  dialog.exec();
}
