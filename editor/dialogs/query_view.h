#pragma once
// TVQuery: the items of one query as a four-column sheet edited in place:
// connector, attribute, operator and value, one row per item. Entering a
// cell opens its editor (a combo or the value edit); an edit is taken into
// the query when the current cell moves, an attribute or operator is picked,
// or the owner commits before acting. A value the attribute cannot read
// asks whether to go on editing; No restores the value.

#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialogs/attr_chooser_port.h"
#include "platform/ui/tab_view.h"
#include "platform/ui/tab_view_editors.h"

class DraskEditorDoc;
class TVAttrEdit;
class QMouseEvent;

namespace editor {
class DraskQuery;
class DraskQueryItem;
}  // namespace editor

inline constexpr int kQuerySheetId = 17345;
inline constexpr int kQueryAttributeComboId = 991;
inline constexpr int kQueryOperatorComboId = 992;
inline constexpr int kQueryValueEditId = 993;

class TVQuery : public platform::ui::TabView {
 public:
  // Without choosers the list values open the list popup.
  explicit TVQuery(editor::AttrChooserPort* choosers = nullptr);
  ~TVQuery() override;

  // Builds the sheet over rect of the dialog (its bottom is moved to a whole
  // number of rows) and shows the query.
  bool Create(editor::DraskQuery* query, DraskEditorDoc* document, QWidget* dialog, QRect& rect);
  // Shows the query's items; with items the attribute of the first is current.
  void SetQuery(editor::DraskQuery* query);
  editor::DraskQuery* Query() const { return m_query; }
  // Commits, then inserts a copy of the current item (or a first item).
  void InsertRow(int position);
  void DeleteRow(int position);
  // Takes the open editor's value into the item; false keeps it open (a
  // value the user goes on editing).
  bool CommitEdit();
  void SetModified(bool modified);
  void SetChoosers(editor::AttrChooserPort* choosers) { m_choosers = choosers; }

  int RowHeight() const { return m_rowHeight; }
  // The text a cell shows.
  QString CellText(int row, int column) const;
  static QString HeaderText(int column);

  platform::ui::TabViewCombo* AttributeCombo() const { return m_attribute.get(); }
  platform::ui::TabViewCombo* ConnectorCombo() const { return m_connector.get(); }
  platform::ui::TabViewCombo* ValueCombo() const { return m_valueCombo.get(); }
  // The operator combo an item's attribute uses.
  platform::ui::TabViewCombo* OperatorCombo(const editor::DraskQueryItem& item) const;
  TVAttrEdit* ValueEdit() const { return m_valueEdit.get(); }

 protected:
  void DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawCurrentCell(QPainter& painter, const QRect& cell) override;
  void DrawColumnHeaderFrame(QPainter& painter, const QRect& cell) override;
  void DrawColumnHeader(QPainter& painter, int column, const QRect& cell) override;
  bool CanLeaveCell(int newColumn, int newRow) override;
  void OnCurrentCellChanged(int oldColumn, int oldRow) override;
  void StartEdit(int row, int column) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  editor::DraskQueryItem* currentItem() const;
  void openCellEditor();
  void fillAttributes(const editor::DraskQueryItem& item);
  void fillValues(const editor::DraskQueryItem& item);
  void openEditor(QWidget* editor);
  bool commitValue(editor::DraskQueryItem& item);
  void editSubquery(editor::DraskQueryItem& item);
  void editList(editor::DraskQueryItem& item, int row);
  // The label of the feature a 1683/1684 value designates; empty when none.
  std::u16string featureLabel(const editor::DraskQueryItem& item) const;
  std::unique_ptr<platform::ui::TabViewCombo> makeCombo(const QStringList& entries, int width, int id);

  editor::AttrChooserPort* m_choosers;
  std::unique_ptr<editor::AttrChooserPort> m_ownChoosers;
  DraskEditorDoc* m_document = nullptr;
  QWidget* m_dialog = nullptr;
  editor::DraskQuery* m_query = nullptr;
  int m_rowHeight = 0;
  bool m_clicking = false;
  bool m_refocus = false;
  std::unique_ptr<TVAttrEdit> m_valueEdit;
  std::unique_ptr<platform::ui::TabViewCombo> m_attribute;
  std::unique_ptr<platform::ui::TabViewCombo> m_textOperators;
  std::unique_ptr<platform::ui::TabViewCombo> m_numberOperators;
  std::unique_ptr<platform::ui::TabViewCombo> m_listOperators;
  std::unique_ptr<platform::ui::TabViewCombo> m_spatialOperators;
  std::unique_ptr<platform::ui::TabViewCombo> m_connector;
  std::unique_ptr<platform::ui::TabViewCombo> m_valueCombo;
};

// Same length and the same elements in order.
bool UShortArraysEqual(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b);
