#pragma once
// ParamsDlg: a sheet of name/value rows a script fills from an array of
// "name|value" texts; OK gives back the values. TVParams is its sheet: the
// names in the row header, the values in one column edited in place. Up to 10
// rows show at once; more scroll.

#include <QDialog>
#include <QLineEdit>
#include <QPoint>

#include <string>
#include <vector>

#include "platform/ui/tab_view.h"
#include "platform/ui/tab_view_editors.h"

namespace script::win32 {

class TVParams : public platform::ui::TabView {
 public:
  static constexpr int kVisibleRows = 10;

  // Splits each entry at its first "|" into name and value, sizes the sheet
  // inside the width and creates its editor.
  void Fill(const std::vector<std::u16string>& entries, QWidget* parent, QPoint origin, int width);
  // The values, with a pending edit taken over.
  const std::vector<std::u16string>& Values();
  int RowHeight() const { return m_rowHeight; }

 protected:
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawRowHeader(QPainter& painter, int row, const QRect& cell) override;
  bool CanLeaveCell(int newColumn, int newRow) override;
  void OnCurrentCellChanged(int oldColumn, int oldRow) override;

 private:
  void CommitEdit();

  std::vector<std::u16string> m_names, m_values;
  platform::ui::TabViewEdit m_editor;
  int m_rowHeight = 0;
};

class ParamsDlg : public QDialog {
 public:
  ParamsDlg(const QString& caption, std::vector<std::u16string> entries, QWidget* parent = nullptr);
  // The value of every row after OK.
  const std::vector<std::u16string>& Values() { return m_sheet->Values(); }
  TVParams* Sheet() const { return m_sheet; }
  static QPoint RememberedPosition() { return s_position; }

 private:
  TVParams* m_sheet;
  static QPoint s_position;
};

}  // namespace script::win32
