#include "bridge/gen_option_dialog_widget.h"

#include <string>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

namespace {

// The rows of each dialog, left to right; the buttons go below.
const std::vector<std::vector<int>>& rowsOf(int dialog) {
  static const std::vector<std::vector<int>> options = {
      {kIdGenPerpendicular},
      {kIdGenAngleAlgorithm},
      {kIdGenDistanceLabel, kIdGenDistanceEdit, kIdGenDistanceSpin, kIdGenDistanceUnit},
      {kIdGenAngleLabel, kIdGenAngleEdit, kIdGenAngleSpin, kIdGenAngleUnit}};
  static const std::vector<std::vector<int>> smoothing = {
      {kIdSmoothMcMaster, kIdSmoothSpline},
      {kIdSmoothWindowLabel, kIdSmoothWindowList},
      {kIdSmoothRepeatLabel, kIdSmoothRepeatEdit, kIdSmoothRepeatSpin},
      {kIdSmoothMiddle, kIdSmoothRight, kIdSmoothLeft},
      {kIdSmoothTensionLabel, kIdSmoothTensionEdit, kIdSmoothTensionSpin, kIdSmoothTensionUnit}};
  return dialog == kIdSmoothOptDialog ? smoothing : options;
}

// Dialog texts mark a literal ampersand by doubling it, as Qt does.
QString controlText(const GenControl& control) { return QString::fromUtf8(control.text); }

// The edit whose number an up-down control steps.
constexpr std::pair<int, int> kSpinEdits[] = {{kIdGenDistanceSpin, kIdGenDistanceEdit},
                                              {kIdGenAngleSpin, kIdGenAngleEdit},
                                              {kIdSmoothRepeatSpin, kIdSmoothRepeatEdit},
                                              {kIdSmoothTensionSpin, kIdSmoothTensionEdit}};

int editOfSpin(int spin) {
  for (auto [each, edit] : kSpinEdits)
    if (each == spin) return edit;
  return 0;
}

// The width that shows a spin box's arrows and none of its number: the
// number is the edit's.
int arrowsWidth(const QSpinBox& spin) {
  QStyleOptionSpinBox option;
  option.initFrom(&spin);
  option.rect = QRect(0, 0, 200, spin.sizeHint().height());
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
  const QRect arrows = spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &spin);
  return option.rect.width() - arrows.left() + 2;
}

const GenControl* controlOf(const GenDialogTemplate& dialog, int id) {
  for (const GenControl& control : dialog.controls)
    if (control.id == id) return &control;
  return nullptr;
}

}  // namespace

GenOptionDialogWidget::GenOptionDialogWidget(GenDialogModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  const GenDialogTemplate& dialog = model.dialog();
  setObjectName(QString::number(dialog.id));
  setWindowTitle(QString::fromUtf8(dialog.title));
  auto* grid = new QGridLayout;
  int row = 0;
  for (const std::vector<int>& ids : rowsOf(dialog.id)) {
    int column = 0;
    for (int id : ids) {
      const GenControl* control = controlOf(dialog, id);
      if (!control) continue;
      QWidget* widget = makeControl(*control);
      addControl(*control, widget);
      grid->addWidget(widget, row, column++);
    }
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (const GenControl& control : dialog.controls) {
    if (control.kind != GenControlKind::PushButton && control.kind != GenControlKind::DefaultButton) continue;
    auto* button = new QPushButton(controlText(control));
    button->setDefault(control.kind == GenControlKind::DefaultButton);
    addControl(control, button);
    connect(button, &QPushButton::clicked, this, [this, id = control.id] { done(id); });
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  showModel();
}

void GenOptionDialogWidget::addControl(const GenControl& control, QWidget* widget) {
  widget->setObjectName(QString::number(control.id));
  m_controls[control.id] = widget;
}

QWidget* GenOptionDialogWidget::makeControl(const GenControl& control) {
  const int id = control.id;
  switch (control.kind) {
    case GenControlKind::Radio: {
      auto* radio = new QRadioButton(controlText(control));
      // The model decides which radios go together; Qt's own grouping of
      // siblings would uncheck the other group's radio.
      radio->setAutoExclusive(false);
      connect(radio, &QRadioButton::clicked, this, [this, id] {
        m_model.click(id);
        showModel();
      });
      return radio;
    }
    case GenControlKind::Edit: {
      auto* edit = new QLineEdit;
      connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        m_model.setText(id, text.toStdString());
        showModel();
      });
      return edit;
    }
    case GenControlKind::Spin: {
      // An up-down control steps the number of the edit before it.
      auto* spin = new QSpinBox;
      spin->setRange(control.low, control.high);
      spin->setFixedWidth(arrowsWidth(*spin));
      const int buddy = editOfSpin(id);
      connect(spin, &QSpinBox::valueChanged, this, [this, buddy](int value) {
        m_model.setText(buddy, std::to_string(value));
        showModel();
      });
      return spin;
    }
    case GenControlKind::DropList: {
      auto* list = new QComboBox;
      for (const std::string& item : m_model.dialog().listItems) list->addItem(QString::fromStdString(item));
      connect(list, &QComboBox::activated, this, [this](int index) {
        m_model.selectListItem(index);
        showModel();
      });
      return list;
    }
    case GenControlKind::Text:
    case GenControlKind::PushButton:
    case GenControlKind::DefaultButton:
      break;
  }
  return new QLabel(controlText(control));
}

void GenOptionDialogWidget::showModel() {
  for (auto& [id, widget] : m_controls) {
    if (id == kIdOk || id == kIdCancel) continue;
    widget->setEnabled(m_model.enabled(id));
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) radio->setChecked(m_model.checked(id));
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      const QString text = QString::fromStdString(m_model.text(id));
      if (edit->text() != text) edit->setText(text);
    }
    if (auto* list = qobject_cast<QComboBox*>(widget)) list->setCurrentIndex(m_model.listSelection());
  }
  // The up-down controls follow their edits without stepping them back.
  for (auto [spin, edit] : kSpinEdits) {
    const auto found = m_controls.find(spin);
    if (found == m_controls.end()) continue;
    auto* box = static_cast<QSpinBox*>(found->second);
    const QSignalBlocker quiet(box);
    box->setValue(QString::fromStdString(m_model.text(edit)).toInt());
  }
}

int PresentGenOptionDialog(GenDialogModel& model, void* context) {
  GenOptionDialogWidget dialog(model, static_cast<QWidget*>(context));
  return dialog.exec() == kIdOk ? kIdOk : kIdCancel;
}
