#pragma once
// The dialogs that edit a visual table's rules: "Visualisation rules"
// (29517: the rules, the current rule's query items and its graphic
// primitives), "Create Object" (140: a primitive's class), the primitive's
// attributes and geometry (29522) and "Sorted rules" (161). All are modal;
// controls carry their dialog ids as object names. Positions are kept for the
// run.

#include <QDialog>
#include <QPoint>

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "editor/dialogs/filter_dialog.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class TVObjAttributes;
class TVQuery;

namespace editor {
class DraskQuery;
}

namespace app {

class RuleContainer;
class TorvaneDoc;

// The query dialog's rule form: the base shows the current rule's query and
// runs the rule combo, New, Delete and the item buttons over the rule
// container; this dialog adds Copy, Sort and the rule's primitives.
class DraskVisualDlg : public DraskFilterDlg {
 public:
  DraskVisualDlg(TorvaneDoc& document, RuleContainer& rules, QWidget* parent = nullptr);
  // Makes the rule current: its query items and primitives shown (the
  // primitive of selectRow selected, else the first), its circle highlighted.
  void SelectRule(int index, std::int32_t selectRow = -1);
  // The base's step, then the rule's primitives and its highlighted circle.
  void SetQuery(editor::DraskQuery* query) override;
  QListWidget* Primitives() const { return m_primitives; }
  TVQuery* Items() const { return Sheet(); }
  QComboBox* Rules() const { return m_ruleBox; }
  void done(int result) override;

 private:
  void OnCopy();
  void OnSort();
  void OnAddPrimitive();
  void OnEditPrimitive();
  void OnDeletePrimitive();
  std::int32_t selectedPrimitive() const;
  void redraw();

  TorvaneDoc& m_document;
  RuleContainer& m_rules;
  QueryNameCombo* m_ruleBox = nullptr;
  QListWidget* m_primitives = nullptr;
  QPushButton* m_edit = nullptr;
  QPushButton* m_deletePrimitive = nullptr;
  std::int32_t m_selectRow = -1;  // the primitive SetQuery selects
  static QPoint s_position;
};

class DraskNewVisualObjectDlg : public QDialog {
 public:
  explicit DraskNewVisualObjectDlg(QWidget* parent = nullptr);
  // The chosen class after OK, 0 before.
  int ChosenClass() const { return m_class; }
  void accept() override;

 private:
  QListWidget* m_list = nullptr;
  int m_class = 0;
  static int s_lastPosition;
};

class EdiVisualObjectDlg : public QDialog {
 public:
  // The attributes of the feature at row of the table; the geometry kind
  // preselected from its present geometry (a point without one).
  EdiVisualObjectDlg(TorvaneDoc& document, _chart_* table, std::int32_t row, QWidget* parent = nullptr);
  // 1 point, 4 contour, 8 area.
  int ChosenKind() const;
  void accept() override;

 private:
  TorvaneDoc& m_document;
  _chart_* m_table;
  std::int32_t m_row;
  TVObjAttributes* m_sheet = nullptr;
  QRadioButton* m_point = nullptr;
  QRadioButton* m_contour = nullptr;
  QRadioButton* m_area = nullptr;
  static QPoint s_position;
};

class DraskSortRuleDlg : public QDialog {
 public:
  DraskSortRuleDlg(TorvaneDoc& document, _chart_* table, QWidget* parent = nullptr);
  QListWidget* List() const { return m_list; }
  void accept() override;

 private:
  void move(int step);

  TorvaneDoc& m_document;
  _chart_* m_table;
  QListWidget* m_list = nullptr;
};

}  // namespace app
