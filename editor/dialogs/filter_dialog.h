#pragma once
// DraskFilterDlg: "Query" (29007) builds the queries of one query container:
// the query names in an editable combo (typing renames), New, Delete, Load
// and Save Query, the item sheet with Add, Insert and Delete, Inversed and
// how the result joins the set (Set, Intersect, Combine). "Subquery" (29008)
// edits one nested query's items. Flags and names change the queries at
// once; Cancel only tells the caller not to evaluate.

#include <QComboBox>
#include <QDialog>

#include <functional>

class DraskEditorDoc;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TVQuery;

namespace editor {
class AttrChooserPort;
class DraskQuery;
class QueryContainer;
}  // namespace editor

inline constexpr int kQueryDialogId = 29007;
inline constexpr int kSubqueryDialogId = 29008;

// The query-name combo: its list is refilled each time it drops down.
class QueryNameCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> beforeDropDown;
  void showPopup() override;
};

class DraskFilterDlg : public QDialog {
 public:
  // "Query" on a container (a container without queries gets one).
  DraskFilterDlg(editor::QueryContainer* container, DraskEditorDoc* document, int templateId = kQueryDialogId,
                 QWidget* parent = nullptr);
  // "Subquery" on one nested query.
  DraskFilterDlg(editor::DraskQuery* query, DraskEditorDoc* document, int templateId = kSubqueryDialogId,
                 QWidget* parent = nullptr);

  // Shows the query with its name, flags and buttons.
  virtual void SetQuery(editor::DraskQuery* query);
  TVQuery* Sheet() const { return m_sheet; }
  editor::QueryContainer* Container() const { return m_container; }
  editor::DraskQuery* Query() const { return m_query; }
  // The sheet's list values ask these choosers (tests answer).
  void SetChoosers(editor::AttrChooserPort* choosers);

  void OnNewQuery();
  void OnDeleteQuery();
  void OnLoadQuery();
  void OnSaveQuery();
  // OK and Cancel (Close, Esc) wait for the sheet to take its edit.
  void accept() override;
  void reject() override;

 protected:
  // The controls a derived dialog with a template of its own hands over: the
  // query-name combo (sorted by the base; typing renames only when it is
  // editable), New, Delete, the item buttons and the sheet it created.
  struct Controls {
    QueryNameCombo* names = nullptr;
    QPushButton* newQuery = nullptr;
    QPushButton* deleteQuery = nullptr;
    QPushButton* add = nullptr;
    QPushButton* insert = nullptr;
    QPushButton* remove = nullptr;
    TVQuery* sheet = nullptr;
  };
  // Builds nothing: the derived dialog lays out its template and calls
  // AttachControls, then SetQuery.
  DraskFilterDlg(editor::QueryContainer* container, DraskEditorDoc* document, QWidget* parent);
  void AttachControls(const Controls& controls);

 private:
  void build(int templateId);
  void connectNames();
  void connectItemButtons(QPushButton* add);
  void updateButtons();
  void updateCaption();
  void fillNames();
  void onNameChosen(int index);
  void onNameEdited(const QString& text);
  void setFlags(bool intersect, bool combine);
  int containerIndex() const;
  QPushButton* placedButton(const char* text, int id, int x, int y, int width);
  QRect dialogUnits(int x, int y, int width, int height) const;

  editor::QueryContainer* m_container = nullptr;
  editor::DraskQuery* m_query = nullptr;
  DraskEditorDoc* m_document = nullptr;
  TVQuery* m_sheet = nullptr;
  QueryNameCombo* m_names = nullptr;
  QGroupBox* m_current = nullptr;
  QPushButton* m_deleteQuery = nullptr;
  QPushButton* m_insert = nullptr;
  QPushButton* m_delete = nullptr;
  QCheckBox* m_inversed = nullptr;
  QRadioButton* m_set = nullptr;
  QRadioButton* m_intersect = nullptr;
  QRadioButton* m_combine = nullptr;
};
