#pragma once
// The two places a user picks a display scale: the toolbar's scale box and
// the "Scale select" dialog. Both list the standard scales and hand the
// chosen one to the main frame.

#include <QComboBox>
#include <QDialog>
#include <optional>

#include "workspace/map_scale_target.h"

// The editable scale box of the main toolbar (command 1506): choosing an
// entry whose text holds a scale sends that scale.
class CScaleComboButton : public QComboBox {
 public:
  CScaleComboButton(MapScaleTarget* target, QWidget* parent = nullptr);

 private:
  void OnItemChosen(int index);
  MapScaleTarget* m_target;
};

// "Scale select" (dialog 930): the combo 958 with the standard scales and
// the current one; OK sends the typed scale, Cancel the scale in force when
// the dialog opened.
class CSelectChartScaleDlg : public QDialog {
 public:
  CSelectChartScaleDlg(std::optional<QPoint> position, double currentScale, MapScaleTarget* target,
                       QWidget* parent = nullptr);
  QComboBox* ScaleCombo() const { return m_combo; }
  double ChosenScale() const { return m_chosen; }
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<QPoint> m_position;
  double m_initial;
  double m_chosen;
  MapScaleTarget* m_target;
  QComboBox* m_combo = nullptr;
};

// Fills a box with the texts of the standard scales, in order.
void FillStandardScales(QComboBox* box);
