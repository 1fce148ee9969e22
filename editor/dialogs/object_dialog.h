#pragma once
// EdiObjectDlg: the object dialog. One feature's attribute values in the
// attribute sheet and the kind of its geometry (point, contour, area), with
// buttons that hand the geometry over to editing on the chart. A new object
// exists only in the sheet until the first Apply creates the feature; from
// then on the dialog edits that feature. Cancel never undoes an Apply.

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <set>
#include <string>

class DraskEditorDoc;
class DictHandle;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TVObjAttributes;
struct _chart_;
struct DictNode;

inline constexpr int kObjectDialogId = 501;

class EdiObjectDlg : public QDialog {
 public:
  // A new object of the class item (bit 15 set: unknown) in the dictionary;
  // chart null: the document's active chart.
  EdiObjectDlg(DraskEditorDoc* document, DictHandle* dictionary, std::uint16_t classItem, _chart_* chart,
               int templateId = kObjectDialogId, QWidget* parent = nullptr);
  // An existing object of the chart.
  EdiObjectDlg(DraskEditorDoc* document, std::int32_t row, _chart_* chart, int templateId = kObjectDialogId,
               QWidget* parent = nullptr);
  ~EdiObjectDlg() override;

  // Builds the controls; false when the class is unknown (the dialog is then
  // cancelled before it shows).
  bool Initialise();
  int exec() override;

  // Writes the sheet into the chart (the geometry removed when its kind is
  // no longer the selected one and change is allowed); false only when the
  // current row's text was refused or a new feature could not be made.
  bool ApplyChanges(bool allowGeometryChange);

  // 1 node, 4 line or 2D edge, 2 3D edge, 8 area; 0 none.
  static int GeometryKindOf(std::uint32_t geometryRef);

  virtual void UpdateGeometryButtons();
  void UpdateGeometryLabel();
  void OnPoint() { selectKind(1); }
  void OnContour() { selectKind(4); }
  void OnArea() { selectKind(8); }
  void OnApply() { ApplyChanges(true); }
  void OnOK();
  void OnCancel();
  void OnCopy();
  void OnPaste();
  void OnEditGeometry();
  void OnNewGeometry();
  void OnStyleSelected(int index);

  std::int32_t FeatureRow() const { return m_row; }
  int SelectedKind() const { return m_selectedKind; }
  int AllowedKinds() const { return m_allowedKinds; }
  TVObjAttributes* Sheet() const { return m_sheet; }

  // The acronyms of the attributes left unchecked when the last dialog closed.
  static std::set<std::string>& UncheckedAttributes();
  // Where the last dialog closed; (-32000, -32000) for none.
  static QPoint& LastPosition();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void reject() override { OnCancel(); }

 private:
  void buildControls();
  void fillStyles();
  void buildSheet();
  void readGeometry();
  void selectKind(int kind);
  bool hasGeometry(std::uint32_t* ref = nullptr) const;
  std::string objectLabel() const;
  bool applyNew();
  bool applyExisting(bool allowGeometryChange, bool& geometryRemoved, std::uint32_t& oldGeometry);
  void closeWith(int result);
  void saveUncheckedAttributes();
  std::uint16_t classCode() const;

  DraskEditorDoc* m_document;
  int m_selectedKind = 0;
  int m_allowedKinds = 0;
  std::int32_t m_row = -1;
  DictHandle* m_dictionary = nullptr;
  std::uint16_t m_classItem = 0x8000;
  _chart_* m_chart = nullptr;
  TVObjAttributes* m_sheet = nullptr;
  bool m_initialised = false;
  bool m_valid = false;  // the class is known: the dialog may show

  QGroupBox* m_attributesBox = nullptr;
  QGroupBox* m_geometryBox = nullptr;
  QComboBox* m_styles = nullptr;
  QRadioButton* m_point = nullptr;
  QRadioButton* m_contour = nullptr;
  QRadioButton* m_area = nullptr;
  QPushButton* m_new = nullptr;
  QPushButton* m_edit = nullptr;
};
