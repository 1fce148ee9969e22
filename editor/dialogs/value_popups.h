#pragma once
// The small borderless popups that open under an attribute cell: a plain
// list, an enumeration, the graphic library's colours, its symbols, line
// and area styles, and the check list of list attributes. Each runs modally
// (Run) and answers a number; mapping numbers to values is the sheet's.
// Popups grab the mouse: the row under the pointer becomes current, a click
// chooses, and a click outside or a right click dismisses as each one says.

#include <QDialog>
#include <QListWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/attr_row.h"
#include "editor/dialogs/attr_chooser_port.h"
#include "editor/value_choosers.h"
#include "platform/ui/tab_view.h"

class TVObjAttributes;
struct _chart_;

inline constexpr int kSimpleListBoxId = 932;

// Common to the popups: placement at (x, y) with the given width, kept in
// the screen's area, and the answer of a dismissal.
class ChooserPopup : public QDialog {
 public:
  ChooserPopup(int x, int y, int width, int dismissed, QWidget* parent);
  int Run() { return exec(); }
  // Ends the popup with its dismissal answer.
  void reject() override { done(m_dismissed); }

  // The desktop and work areas popups are kept in; empty rectangles ask the
  // primary screen again.
  static void SetScreenAreasForTesting(const QRect& desktop, const QRect& workArea);
  static QRect DesktopArea();
  static QRect WorkArea();

 protected:
  // Moves to (x, y) with that size, kept inside the area with a margin.
  void PlaceInside(const QSize& size, const QRect& area, int margin = 0);
  void mousePressEvent(QMouseEvent* event) override;
  // A click outside the popup; dismisses unless a popup says otherwise.
  virtual void OnClickOutside() { reject(); }

  int m_x, m_y, m_width;
  int m_dismissed;
};

// The sheets inside the popups: no grid lines, the window colour, hover.
class PopupSheet : public platform::ui::TabView {
 public:
  explicit PopupSheet(ChooserPopup* popup);

 protected:
  void DrawCellFrame(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawCurrentCell(QPainter& painter, const QRect& cell) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Whether the hover may make the cell current.
  virtual bool IsChoosable(int row, int column) const { return row >= 0 && column >= 0; }
  // A right click: dismisses unless a popup says otherwise.
  virtual void OnRightClick();
  ChooserPopup* m_popup;
};

// --- The plain list ------------------------------------------------------------------

class DraskSimpleListDlg : public ChooserPopup {
 public:
  DraskSimpleListDlg(int x, int y, int width, const std::string& entries, QWidget* parent = nullptr);
  QListWidget* List() const { return m_list; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListWidget* m_list;
};

// --- The enumeration -------------------------------------------------------------------

class TVEnum : public PopupSheet {
 public:
  explicit TVEnum(ChooserPopup* popup);
  void Build(const std::vector<std::string>& entries, int width, int visibleRows, int current);
  int RowHeight() const { return m_rowHeight; }

 protected:
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void StartEdit(int row, int column) override;
  bool OnKeyDown(QKeyEvent* event) override;

 private:
  std::vector<std::string> m_entries;
  int m_rowHeight = 0;
};

class DraskEnumDlg : public ChooserPopup {
 public:
  DraskEnumDlg(int x, int y, int width, const std::string& entries, int current, QWidget* parent = nullptr);
  TVEnum* Sheet() const { return m_sheet; }

 private:
  TVEnum* m_sheet;
};

// --- Colours ----------------------------------------------------------------------------

class TVColor : public PopupSheet {
 public:
  TVColor(ChooserPopup* popup, GraphDict_t* library);
  // Builds for the popup width; returns the width of the three columns.
  int Build(int width, const std::string& current);
  int RowHeight() const { return m_rowHeight; }
  // The cell of (row, column), -1 outside the colours.
  int CellIndex(int row, int column) const;
  int ChosenColour() const;

 protected:
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawCurrentCell(QPainter& painter, const QRect& cell) override;
  bool CanLeaveCell(int, int) override { return true; }
  void StartEdit(int row, int column) override;
  bool OnKeyDown(QKeyEvent* event) override;
  bool IsChoosable(int row, int column) const override { return CellIndex(row, column) >= 0; }

 private:
  GraphDict_t* m_library;
  std::vector<editor::ColourCell> m_cells;
  int m_rowHeight = 0;
};

class DraskColorDlg : public ChooserPopup {
 public:
  DraskColorDlg(int x, int y, int width, GraphDict_t* library, const std::string& current, QWidget* parent = nullptr);
  TVColor* Sheet() const { return m_sheet; }

 private:
  TVColor* m_sheet;
};

// --- The list editor ----------------------------------------------------------------------

class TVList : public PopupSheet {
 public:
  TVList(ChooserPopup* popup, const editor::AttrRow& row);
  // Builds at least as wide as width; returns the width used.
  int Build(int width);
  int RowHeight() const { return m_rowHeight; }
  std::vector<std::uint16_t> Collect() const { return editor::CollectListValues(m_offer); }
  bool IsMarked(int row) const { return m_offer.marked[static_cast<std::size_t>(row)]; }

 protected:
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void DrawCurrentCell(QPainter& painter, const QRect& cell) override;
  void StartEdit(int row, int column) override;
  bool OnKeyDown(QKeyEvent* event) override;
  void OnRightClick() override {}

 private:
  editor::AttrRow m_row;
  editor::ListOffer m_offer;
  int m_rowHeight = 0;
};

class EdiListDlg : public ChooserPopup {
 public:
  EdiListDlg(int x, int y, int width, const editor::AttrRow& row, QWidget* parent = nullptr);
  TVList* Sheet() const { return m_sheet; }
  // The list the popup ended with.
  const std::vector<std::uint16_t>& Chosen() const { return m_chosen; }
  // Esc and dismissals end the list editor with OK.
  void reject() override { OnOK(); }

 protected:
  void OnClickOutside() override { OnOK(); }

 private:
  void OnOK();
  TVList* m_sheet;
  std::vector<std::uint16_t> m_chosen;
};

// --- Graphic-library primitives ---------------------------------------------------------------

inline constexpr int kGraphPrimVisibleRows = 5;

class TVGraphPrim : public PopupSheet {
 public:
  // Kind 1 symbols, 2 line styles, 3 area styles; the owning sheet's row
  // takes what the user types.
  TVGraphPrim(ChooserPopup* popup, _chart_* chart, int kind, TVObjAttributes* owner, int row);
  void Build(int width);
  int RowHeight() const { return m_rowHeight; }
  int EntryCount() const { return static_cast<int>(m_names.size()); }
  // The text a row shows (the entry's name or the library's complaint).
  QString CellText(int row) const;
  // The rectangle of a row's preview within its cell.
  QRect PreviewBox(const QRect& cell) const;

 protected:
  void DrawCell(QPainter& painter, int row, int column, const QRect& cell) override;
  void StartEdit(int row, int column) override;
  bool OnKeyDown(QKeyEvent* event) override;

 private:
  void DrawPreview(QPainter& painter, int row, const QRect& cell);
  _chart_* m_chart;
  GraphDict_t* m_library;
  int m_kind;
  TVObjAttributes* m_owner;
  int m_ownerRow;
  std::vector<std::string> m_names;  // empty for an entry the library lacks
  std::vector<bool> m_present;
  int m_rowHeight = 0;
};

class DraskGraphPrimDlg : public ChooserPopup {
 public:
  DraskGraphPrimDlg(int x, int y, int width, _chart_* chart, int kind, TVObjAttributes* owner, int row,
                    QWidget* parent = nullptr);
  TVGraphPrim* Sheet() const { return m_sheet; }

 private:
  TVGraphPrim* m_sheet;
};

// --- The popups the attribute sheet opens ---------------------------------------------------

// Runs the popups above for a sheet (the text popup opens modeless).
class PopupChoosers : public editor::AttrChooserPort {
 public:
  PopupChoosers(TVObjAttributes* sheet, _chart_* chart) : m_sheet(sheet), m_chart(chart) {}
  int SimpleList(const std::string& entries, const QPoint& at, int width) override;
  int Enumeration(const std::string& entries, const QPoint& at, int width) override;
  bool ListEditor(const editor::AttrRow& row, const QPoint& at, int width, std::vector<std::uint16_t>& chosen) override;
  int Colour(GraphDict_t* library, const std::string& current, const QPoint& at, int width) override;
  int GraphicPrimitive(int kind, GraphDict_t* library, const std::string& current, const QPoint& at,
                       int width) override;
  void TextPopup(int row, const QPoint& at, int width) override;

 private:
  TVObjAttributes* m_sheet;
  _chart_* m_chart;
};
