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

class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class TVObjAttributes;
class TVQuery;

namespace app {

class RuleContainer;
class TorvaneDoc;

class DraskVisualDlg : public QDialog {
 public:
  DraskVisualDlg(TorvaneDoc& document, RuleContainer& rules, QWidget* parent = nullptr);
  // Makes the rule current: its query items and primitives shown (the
  // primitive of selectRow selected, else the first), its circle highlighted.
  void SelectRule(int index, std::int32_t selectRow = -1);
  QListWidget* Primitives() const { return m_primitives; }
  TVQuery* Items() const { return m_items; }
  QComboBox* Rules() const { return m_ruleBox; }
  void reject() override;
  void done(int result) override;

 private:
  void fillRules();
  void fillItems();
  void OnNew();
  void OnCopy();
  void OnDelete();
  void OnSort();
  void OnAddPrimitive();
  void OnEditPrimitive();
  void OnDeletePrimitive();
  void OnAddItem(bool insert);
  void OnDeleteItem();
  std::int32_t selectedPrimitive() const;
  void redraw();

  TorvaneDoc& m_document;
  RuleContainer& m_rules;
  QComboBox* m_ruleBox = nullptr;
  TVQuery* m_items = nullptr;
  QListWidget* m_primitives = nullptr;
  QPushButton* m_edit = nullptr;
  QPushButton* m_deletePrimitive = nullptr;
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
