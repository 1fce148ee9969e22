#pragma once
// The docked list panes of the main document: "Chart List" (CChartListView)
// shows one row per chart with its image, name, source, scale, datum,
// limits, property words and folder; it makes a chart active, shows or hides
// it, closes it (asking about unsaved changes) and reorders charts by
// dragging rows. "Visual Table List" (CVisualTableView) lists the visual
// tables and applies, edits, saves and closes them. Cell texts follow each
// column's identity, so the user may move columns. Both work only over a
// document that is a WorkbenchDocument; over any other every command does
// nothing.

#include <QTableWidget>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/handles.h"
#include "platform/ui/doc_view.h"
#include "workspace/ctx_tree_view.h"

class CtxSheetDoc;
class WorkbenchDocument;
struct _chart_;

// The workbench's text font (a handle of the device-context layer) as a widget font.
QFont FontOfTextHandle(platform::gdi::HFONT handle);

// A row of a list pane's command table (the tables are in the source).
template <class Pane>
struct ListPaneCommand;

struct ChartListColumn {
  int format = 0;  // 0: left-aligned
  int width = 0;
  std::string heading;
  int identity = 0;
};

// What the two panes share: columns by identity, row images, the stored
// column state, the font hint, Delete and Enter, the context menu.
class ChartListPane : public QTableWidget, public platform::ui::View {
 public:

  ChartListPane(std::vector<ChartListColumn> columns, std::string stateSection, QWidget* parent);
  ~ChartListPane() override;

  // Font, list style, images, columns, the stored column state; then the
  // pane is ready and filled.
  virtual void OnInitialUpdate();
  void InsertColumns();
  virtual int Refill() = 0;
  virtual int UpdateItem(int index) = 0;
  bool IsReady() const { return m_ready; }

  // The chart (or table) of the row; the row at the selection mark; the
  // row of a chart searched from the last; -1/null when none.
  _chart_* ChartOfRow(int row) const;
  _chart_* GetSelectedChart() const { return ChartOfRow(currentRow()); }
  int FindChartRow(_chart_* chart) const;
  // The image of the row's picture column (an index of ChartListImages).
  int RowImage(int row) const;

  // The context menu as it would show now (empty: none is shown).
  virtual std::vector<CtxMenuItem> ContextMenuItems() = 0;
  virtual int MenuId() const = 0;
  QMenu* BuildContextMenu();

  platform::ui::Rect GetClientRect() const override;

 protected:
  // The document and its workbench side, both null unless the document is the main one.
  CtxSheetDoc* SheetDocument() const;
  WorkbenchDocument* Workbench() const;
  // The cell of the column showing the identity (null when no column does).
  void SetCellText(int row, int identity, const std::string& text);
  void SetRowImage(int row, int image);
  int InsertChartRow(_chart_* chart, int index);
  // Selects the remembered chart's row, row 0 when it is gone.
  void SelectAfterRefill(_chart_* remembered);
  // Event 5 makes the font the list's; the rest is the pane's.
  bool TakeFontHint(std::int64_t hint, void* object);

  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::vector<ChartListColumn> m_columns;
  std::string m_stateSection;
  bool m_ready = false;
};

class CChartListView : public ChartListPane {
 public:
  static constexpr int kMenu = 105;
  // The time a drop waits for the context's drawing.
  static constexpr int kDropLockTimeoutMs = 1000;

  explicit CChartListView(QWidget* parent = nullptr);

  // A row for the chart at the index (the end when negative); -1 when the
  // document is not the main one.
  virtual int InsertChart(_chart_* chart, int index);
  int UpdateItem(int index) override;
  int Refill() override;
  std::vector<CtxMenuItem> ContextMenuItems() override;
  int MenuId() const override { return kMenu; }
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

  // The chart lands before the target (the end of its group without one).
  void DropChart(_chart_* dragged, _chart_* target);
  // Dragging: the row whose chart is dragged, the row it would land before.
  bool IsDragging() const { return m_dragged != nullptr; }
  int DropTargetRow() const { return m_dropTarget; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The pane's commands, a row each in the order of its menu (menu 105).
  static std::span<const ListPaneCommand<CChartListView>> Commands();
  void OnSetActive();
  void OnClose();
  void OnSwap(int step);
  void BeginDrag(int row);
  void TrackDrag(int row);
  void SetDropTarget(int row);
  // Ends the drag; the chart it targets (null without a target).
  _chart_* EndDrag();

  _chart_* m_dragged = nullptr;
  int m_dropTarget = -1;
  int m_pressRow = -1;
  QPoint m_pressPoint;
};

class CVisualTableView : public ChartListPane {
 public:
  static constexpr int kMenu = 110;
  static constexpr int kImageTable = 17;
  static constexpr int kImageChangedTable = 18;

  explicit CVisualTableView(QWidget* parent = nullptr);

  virtual int InsertTable(_chart_* table, int index);
  int UpdateItem(int index) override;
  int Refill() override;
  std::vector<CtxMenuItem> ContextMenuItems() override;
  int MenuId() const override { return kMenu; }
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

 private:
  // The pane's commands, a row each in the order of its menu (menu 110).
  static std::span<const ListPaneCommand<CVisualTableView>> Commands();
  // The table is also one of the document's charts.
  bool IsOpenAsChart(_chart_* table) const;
  void OnSave();
  void OnClose();
};
