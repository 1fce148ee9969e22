#pragma once
// velgrid::CGeometrySheetView: the "Coordinate Table" pane. A form with the
// "Tree" button, the datum and unit lists, the "New vertex", "New node" and
// "Del" buttons and the grid of the shown element's points; it shows the rows
// of a velgrid::GeometrySheet and hands typed cells, buttons, keys and its
// context menu to it. Controls carry their numbers as object names.

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/ui/doc_view.h"
#include "workspace/geometry_sheet.h"

class QComboBox;
class QMenu;
class QPushButton;
class CSizingControlsManager;

namespace velgrid {

// Controls and commands of the pane.
inline constexpr int kDlgGeometrySheet = 155;
inline constexpr int kCtlTreeButton = 1031;
inline constexpr int kCtlNewNode = 1032;
inline constexpr int kCtlDelete = 1033;
inline constexpr int kCtlDatumCombo = 1034;
inline constexpr int kCtlUnitCombo = 1035;
inline constexpr int kCtlGrid = 1036;
inline constexpr int kCtlNewVertex = 1037;
inline constexpr int kMenuGeometrySheet = 156;
inline constexpr int kAccelGeometrySheet = 157;
inline constexpr int kBmpGeometryRows = 158;
inline constexpr int kCmdFollowHighlight = 32857;
inline constexpr int kCmdFollowOverview = 32858;
inline constexpr int kCmdInsertVertexBefore = 32859;
inline constexpr int kCmdDeletePoint = 32860;
inline constexpr int kCmdSheetProperties = 32861;
inline constexpr int kCmdSheetOptions = 32862;
inline constexpr int kCmdInsertVertexAfter = 32866;
inline constexpr int kCmdNewNode = 32867;
inline constexpr int kCmdCopyCoordinate = 32902;
inline constexpr int kCmdPasteCoordinate = 32903;

// The grid control of the pane: the toolkit's table as it is.
class CGSGridCtrl : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
};

// The eight 16 x 15 images of the rows' kinds (bitmap 158), in one strip.
QPixmap GeometryRowImages();

class CGeometrySheetView : public QWidget, public platform::ui::View {
 public:
  explicit CGeometrySheetView(QWidget* parent = nullptr);
  ~CGeometrySheetView() override;

  // Attaches the pane to the document and gives it its first update.
  void Attach(CtxSheetDoc* document, WorkbenchDocument* port);
  void OnInitialUpdate();

  GeometrySheet& Sheet() { return m_sheet; }
  CGSGridCtrl* Grid() const { return m_grid; }
  QComboBox* DatumCombo() const { return m_datum; }
  QComboBox* UnitCombo() const { return m_unit; }
  QPushButton* Button(int id) const;
  // The grid's focus row, -1 for none.
  int CurrentRow() const;
  void SetCurrentRow(int row, int column = 1);

  // Runs a command of the pane (buttons, menu, keys), a button by its control
  // number; false when it is not one.
  bool RunCommand(int id);
  bool IsCommandEnabled(int id) const;
  // The context menu (menu 156) as it would open now; the caller owns it.
  QMenu* BuildContextMenu();
  // Called with the command the "Options..." item asks for (the workbench opens its sheet).
  static void SetOptionsHandler(std::function<void(CGeometrySheetView&)> handler);

  // Every pane of the process; each one rebuilt (the options page's Apply).
  static const std::vector<CGeometrySheetView*>& Panes();
  static void RebuildAllPanes();
  void Rebuild();

  // platform::ui::View
  platform::ui::Rect GetClientRect() const override;
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

  // The cell edit checks of the grid's delegate.
  bool BeginCellEdit(int row, int column);
  EditOutcome EndCellEdit(int row, int column, const QString& text);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // A row of the pane's command table (in the source).
  struct Command;
  static std::span<const Command> Commands();
  static const Command* FindCommand(int id);

  void BuildForm();
  void BuildShortcuts();
  void SetupGrid();
  void FillDatumCombo();
  void FillUnitCombo();
  void ApplyDatum();
  void Refill();
  void Render();
  void RenderRow(int row);
  void UpdateControls();
  void OnCurrentCellChanged(int row);
  void ShowContextMenuAt(const QPoint& global);
  void ShowOptions();

  GeometrySheet m_sheet;
  CtxSheetDoc* m_doc = nullptr;
  WorkbenchDocument* m_port = nullptr;
  CGSGridCtrl* m_grid = nullptr;
  QComboBox* m_datum = nullptr;
  QComboBox* m_unit = nullptr;
  std::vector<DatumItem> m_datums;
  std::unique_ptr<CSizingControlsManager> m_layout;
  QPixmap m_images;
  QSize m_designSize;  // the form as made, the smallest it lays out
  int m_busy = 0;
  int m_lastRow = -1;
  bool m_initialised = false;
};

// Runs the pane's begin and end checks around the grid's in-place editor.
class GeometryCellDelegate : public QStyledItemDelegate {
 public:
  explicit GeometryCellDelegate(CGeometrySheetView& view) : QStyledItemDelegate(&view), m_view(view) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  CGeometrySheetView& m_view;
};

}  // namespace velgrid
