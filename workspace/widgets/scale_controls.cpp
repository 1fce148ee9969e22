#include "workspace/widgets/scale_controls.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "appcore/scale_text.h"

namespace {

constexpr int kCmdCustomScale = 1506;
constexpr int kScaleSelectDialog = 930;
constexpr int kScaleCombo = 958;
constexpr int kScaleOkId = 1;
constexpr int kScaleCancelId = 2;

// The screen area the dialog must stay in.
QRect DesktopRect(const QPoint& near) {
  const QScreen* screen = QGuiApplication::screenAt(near);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

// Added in one call: the list model then tells its views (the editable
// box's completer among them) once instead of once for each scale.
void FillStandardScales(QComboBox* box) {
  QStringList texts;
  texts.reserve(kStandardScaleCount);
  for (int index = 0; index < kStandardScaleCount; ++index) {
    double scale = 0;
    GetStandardScale(index, &scale);
    texts.append(QString::fromStdString(ScaleToText(scale)));
  }
  box->addItems(texts);
}

CScaleComboButton::CScaleComboButton(MapScaleTarget* target, QWidget* parent) : QComboBox(parent), m_target(target) {
  setObjectName(QString::number(kCmdCustomScale));
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  FillStandardScales(this);
  setCurrentIndex(0);
  connect(this, &QComboBox::activated, this, [this](int index) { OnItemChosen(index); });
}

void CScaleComboButton::OnItemChosen(int index) {
  if (index < 0 || !m_target) return;
  double scale = 0;
  if (ScaleFromText(itemText(index).toStdString(), &scale)) m_target->OnSetMapScale(scale);
}

CSelectChartScaleDlg::CSelectChartScaleDlg(std::optional<QPoint> position, double currentScale,
                                           MapScaleTarget* target, QWidget* parent)
    : QDialog(parent), m_position(position), m_initial(currentScale), m_chosen(currentScale), m_target(target) {
  setObjectName(QString::number(kScaleSelectDialog));
  setWindowTitle("Scale select");
  m_combo = new QComboBox(this);
  m_combo->setObjectName(QString::number(kScaleCombo));
  m_combo->setEditable(true);
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  FillStandardScales(m_combo);
  m_combo->setEditText(QString::fromStdString(ScaleToText(currentScale)));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(kScaleOkId));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(kScaleCancelId));
  connect(buttons, &QDialogButtonBox::accepted, this, &CSelectChartScaleDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSelectChartScaleDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_combo);
  layout->addWidget(buttons);
}

void CSelectChartScaleDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_position) return;
  // At the position, moved left and up as far as the desktop needs.
  const QRect desktop = DesktopRect(*m_position);
  const QSize size = frameGeometry().size();
  QPoint place = *m_position;
  if (desktop.isValid()) {
    place.setX(std::max(desktop.left(), std::min(place.x(), desktop.right() + 1 - size.width())));
    place.setY(std::max(desktop.top(), std::min(place.y(), desktop.bottom() + 1 - size.height())));
  }
  move(place);
}

void CSelectChartScaleDlg::accept() {
  double scale = m_chosen;
  // A text that holds no scale keeps the dialog open, without a message.
  if (!ScaleFromText(m_combo->currentText().toStdString(), &scale)) return;
  m_chosen = scale;
  if (m_target) m_target->OnSetMapScale(scale);
  QDialog::accept();
}

void CSelectChartScaleDlg::reject() {
  // Whatever was applied meanwhile is undone.
  if (m_target) m_target->OnSetMapScale(m_initial);
  QDialog::reject();
}
