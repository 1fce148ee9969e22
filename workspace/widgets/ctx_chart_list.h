#pragma once
// CtxChartList: the charts of a document as rows of a report list (control
// 1630) with a column of command buttons on its left and a context menu:
// zoom to a chart, show it at its own scale, swap its priority with a
// neighbour, move it between the foreground and the background context,
// close it. The host supplies the controls (GetControl); CtxChartListDlg is
// the plain host, the resizable "Chart List" dialog (1629) that remembers
// its column widths and rectangle in the process-wide chart-list settings.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/ctx_tree_view.h"

class CtxSheetDoc;
class QMenu;
class QPushButton;
class QTableWidget;
struct _chart_;

class CtxChartList {
 public:
  // Commands of the buttons and the menu.
  static constexpr int kListControl = 1630;
  // Column flags: which optional columns and property words show.
  static constexpr std::uint32_t kShowSource = 0x001;
  static constexpr std::uint32_t kShowScale = 0x002;
  static constexpr std::uint32_t kShowDatum = 0x004;
  static constexpr std::uint32_t kShowLimits = 0x008;
  static constexpr std::uint32_t kShowPath = 0x010;
  static constexpr std::uint32_t kShowPriority = 0x020;
  static constexpr std::uint32_t kWordActive = 0x040;
  static constexpr std::uint32_t kWordTransparent = 0x080;
  static constexpr std::uint32_t kWordChanged = 0x100;
  // Where the buttons and the list sit in the host.
  static constexpr int kListLeft = 37;
  static constexpr int kListTop = 5;
  static constexpr int kListHeight = 125;

  explicit CtxChartList(CtxSheetDoc* document) : m_document(document) {}
  virtual ~CtxChartList();
  CtxChartList(const CtxChartList&) = delete;
  CtxChartList& operator=(const CtxChartList&) = delete;

  // 1. The host's control of that number (the list is 1630).
  virtual QWidget* GetControl(int id) = 0;
  // 2. to 7. The commands: 1 when they did something, else 0.
  virtual int ShowOverview();
  virtual int SetOriginalScale();
  virtual int MoveToForeground();
  virtual int MoveToBackground();
  virtual int CloseChart();
  virtual int ToggleTransparency();
  // 8. A row for the chart at the index (the end when negative), filled and
  // focused; the index used.
  virtual int InsertChartItem(_chart_* chart, int index);

  std::uint32_t ColumnFlags() const { return m_columnFlags; }
  void SetColumnFlags(std::uint32_t flags) { m_columnFlags = flags; }
  CtxSheetDoc* Document() const { return m_document; }
  // A null document is ignored.
  void SetDocument(CtxSheetDoc* document);
  // Columns, then the foreground charts by rising priority, then the
  // background charts by rising priority.
  void FillList(CtxSheetDoc* document);
  // A 24 × 24 button sending the command, in the host's button column. 1/0.
  int AddButton(QWidget* host, int command, int iconId);
  // Command 0 without text adds a separator.
  void AddMenuItem(int command, const char* text);
  // The row's chart (a negative index: the focused row); null when none.
  _chart_* GetChart(int index);
  // The chart's row searched from the last; -1 when absent.
  int FindChart(_chart_* chart);
  int GetCount();
  void FocusList();
  void DeleteRow(int index);
  void InsertChartSorted(_chart_* chart);
  // The chart's row deleted and inserted by its order again: 1, or 0 without a row.
  int RepositionChart(_chart_* chart);
  // Each shown column's width (at least 10) into its setting.
  void SaveColumnWidths();
  // The menu as it would show now: empty without rows or without items.
  std::vector<CtxMenuItem> ContextMenuItems();
  QMenu* BuildContextMenu(QWidget* host);
  void ShowContextMenu(QWidget* host);
  // Runs a command of the buttons and the menu: whether it was one of them.
  bool OnListCommand(int command);
  void ReleaseControls();
  const std::vector<QPushButton*>& Buttons() const { return m_buttons; }

 protected:
  QTableWidget* List();

 private:
  struct Column;
  std::vector<Column> ShownColumns() const;
  void FillCell(int row, int identity, _chart_* chart);
  // Exchanges the priorities of the focused chart and its neighbour.
  int SwapWithNeighbour(int step);

  std::uint32_t m_columnFlags = 31;
  std::vector<int> m_menuCommands;
  std::vector<std::string> m_menuTexts;
  std::vector<QPushButton*> m_buttons;
  std::vector<int> m_buttonIcons;
  CtxSheetDoc* m_document = nullptr;
};

class CtxChartListDlg : public QDialog, public CtxChartList {
 public:
  static constexpr int kTemplate = 1629;
  CtxChartListDlg(CtxSheetDoc* document, int templateId = kTemplate, QWidget* parent = nullptr);
  ~CtxChartListDlg() override;

  QWidget* GetControl(int id) override;
  // Fills the list, adds the five buttons and the menu, sizes the dialog.
  virtual int OnInitDialog();
  // The remembered rectangle, or the size around the list and the buttons.
  void FitToContents();
  // The smallest outer width and height: 25 per button + 9 + the frame's height.
  int MinimumTrackSize() const;
  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The widths and the rectangle go to the settings once.
  void SaveOnClose();
  QTableWidget* m_list = nullptr;
  bool m_saved = false;
};

// Data roles of the chart lists' cells (the row's chart, the row's image)
// and headings (the column's identity).
inline constexpr int kChartListChartRole = Qt::UserRole;
inline constexpr int kChartListIdentityRole = Qt::UserRole + 1;
inline constexpr int kChartListImageRole = Qt::UserRole + 2;

// The images of the chart lists (bitmap 154): 16 × 16 pixels, magenta
// transparent; index 0 is empty.
const std::vector<QPixmap>& ChartListImages();
