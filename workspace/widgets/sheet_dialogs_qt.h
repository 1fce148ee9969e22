#pragma once
// The dialogs of the base document's commands as widgets: "Feature layers"
// (GeoLayersDialog, 1613) switches a chart context's display groups on and
// off; "Set transparency" (CtxSetTranspDlg, 1251) edits the percentage of
// the background charts' blend. QtSheetDialogs runs them for the document.

#include <QDialog>
#include <QWidget>

#include "workspace/sheet_dialogs.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

class GeoLayersDialog : public QDialog {
 public:
  explicit GeoLayersDialog(QWidget* parent = nullptr);
  // 1 when the context is not null; the groups are listed when the dialog opens.
  int SetContext(ZizEdovive* context);
  // Fills the list: one "+name" or "-name" line per group in byte order of the
  // names, its value as the line's data. 0 when there is nothing to list.
  int OnInitDialog();
  // Double click: the selected line switches between shown and hidden.
  void ToggleLayer();
  // "Select all" (1) and "Unselect all" (0).
  void SetAllLayers(int value);
  void accept() override;
  int exec() override;

 private:
  static void SetEntry(QListWidgetItem* item, const QString& name, int value);

  ZizEdovive* m_context = nullptr;
  QListWidget* m_list = nullptr;
};

// An up-down control beside an edit: its steps set the edit's number,
// wrapping around at the ends of its range.
class UpDownControl : public QWidget {
 public:
  UpDownControl(QLineEdit* buddy, int minimum, int maximum, QWidget* parent = nullptr);
  void StepBy(int steps);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* m_buddy;
  int m_minimum;
  int m_maximum;
};

class CtxSetTranspDlg : public QDialog {
 public:
  explicit CtxSetTranspDlg(QWidget* parent = nullptr);
  // The opener sets the percentage before the dialog runs and reads it after OK.
  void SetPercentage(int percent) { m_percent = percent; }
  int Percentage() const { return m_percent; }
  int OnInitDialog();
  // Takes the edit's value when it is 1 to 100; else tells the user and stays open.
  void accept() override;
  int exec() override;

 private:
  int m_percent = 0;
  QLineEdit* m_edit = nullptr;
  UpDownControl* m_spin = nullptr;
};

// The dialogs above as the document's dialogs, parented to the given window.
class QtSheetDialogs : public SheetDialogs {
 public:
  explicit QtSheetDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
  bool FeatureLayers(ZizEdovive* context) override;
  bool Transparency(int& percent) override;
  bool ObjectDescription(CtxSheetDoc& document) override;
  void InspectionChartList(CtxSheetDoc& document) override;

 private:
  QWidget* m_parent;
};
