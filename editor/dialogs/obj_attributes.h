#pragma once
// TVObjAttributes: the property sheet of one object's coded attributes.
// One row per attribute of the object's class: the title in the row header,
// the value in column 0, a chooser button in column 1 where the value is
// picked from a list (otherwise the value spans both), a check box in
// column 2. The rows hold the values; the owner (the object dialog or the
// batch editor, which sets check mode) writes them into the chart.

#include <QFrame>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/attr_row.h"
#include "editor/dialogs/attr_chooser_port.h"
#include "editor/dialogs/attr_edit.h"
#include "platform/ui/tab_view.h"

class DraskEditorDoc;
class DictHandle;
struct _chart_;
struct ChFeatureTable;

inline constexpr int kObjAttributesSheetId = 1301;
inline constexpr int kObjAttributesEditId = 1302;
// Rows shown before the sheet scrolls.
inline constexpr int kObjAttributesVisibleRows = 14;

class TVObjAttributes : public platform::ui::TabView {
 public:
  // Without choosers the sheet opens its own popups.
  explicit TVObjAttributes(editor::AttrChooserPort* choosers = nullptr);
  ~TVObjAttributes() override;

  // Creates the control and one row per attribute code in rect (its bottom
  // is set to the sheet's height); false when it cannot be made.
  bool Build(DraskEditorDoc* document, std::uint32_t classCode, const std::vector<int>& attributeCodes,
             const std::vector<int>& dictionaryNumbers, _chart_* chart, QRect& rect, QWidget* parent);
  // Sets every row from the feature's attribute list.
  void LoadValues(ChFeatureTable* table, std::int32_t featureRow);
  // Commits the current row's edit text; false when it was refused.
  bool CommitCurrentRow();
  bool CopyToFile(std::uint32_t classCode);
  void PasteFromFile(bool checkedOnly);
  DictHandle* RowDictionary(int row) const;
  // Stores a text popup's text in the row (committed and, in check mode, checked).
  void TakePopupText(int row, const std::string& nationalBytes);

  std::vector<editor::AttrRow>& Rows() { return m_rows; }
  const std::vector<int>& AttributeCodes() const { return m_codes; }
  int RowHeight() const { return m_rowHeight; }
  TVAttrEdit* RowEditor(int row) const;
  void SetChoosers(editor::AttrChooserPort* choosers) { m_choosers = choosers; }

  // 0 in the object dialog; the batch editor sets 1: a row whose value the
  // user changes gets checked.
  int checkMode = 0;

 protected:
  void DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawCurrentCell(QPainter& painter, const QRect& cell) override;
  void DrawRowHeader(QPainter& painter, int row, const QRect& cell) override;
  void DrawColumnHeaderFrame(QPainter& painter, const QRect& cell) override;
  void DrawColumnHeader(QPainter& painter, int column, const QRect& cell) override;
  void DrawCorner(QPainter& painter, const QRect& cell) override;
  bool CanLeaveCell(int newColumn, int newRow) override;
  void OnCurrentCellChanged(int oldColumn, int oldRow) override;
  void StartEdit(int row, int column) override;
  bool OnKeyDown(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DrawButton(QPainter& painter, const QRect& cell);
  void DrawCellBackground(QPainter& painter, int row, const QRect& cell);
  void OpenChooser(int row, int column);
  void ChooseStyle(int row);
  void ChooseFile(int row);
  void AfterChange(int row, bool checks);
  QPoint UnderCell(int row, int column, int dx = 0) const;
  QPoint UnderButton(int row, int width) const;
  void PlaceFrame();

  editor::AttrChooserPort* m_choosers;
  // The popups the sheet runs when its owner gives no other choosers.
  std::unique_ptr<editor::AttrChooserPort> m_ownChoosers;
  DraskEditorDoc* m_document = nullptr;
  _chart_* m_chart = nullptr;
  GraphDict_t* m_graphics = nullptr;
  std::uint32_t m_classCode = 0;
  std::vector<int> m_codes;
  std::vector<int> m_dictionaryNumbers;
  std::vector<editor::AttrRow> m_rows;
  std::vector<std::unique_ptr<TVAttrEdit>> m_editors;
  int m_rowHeight = 0;
  // The sunken frame round the control, drawn on the parent.
  QPointer<QFrame> m_frame;
};
