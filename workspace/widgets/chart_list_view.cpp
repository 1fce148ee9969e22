#include "workspace/widgets/chart_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <span>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "formats/registry/chart_border.h"
#include "platform/gdi/fonts.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_support.h"
#include "presentation/draw/views.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection.h"
#include "workspace/chart_list_texts.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/widgets/context_menu.h"
#include "workspace/widgets/ctx_chart_list.h"
#include "workspace/workbench_document.h"

// A row of a list pane's command table: the command, its menu text, whether a
// separator stands before it, its handler, which runs on the selected row and
// refuses what that row cannot take, and when its item is checked and enabled
// (null: never checked, always enabled). The menu's rules hold for a pane over
// the main document with a selected row.
template <class Pane>
struct ListPaneCommand {
  int id;
  const char* text;
  bool separatorBefore;
  void (*run)(Pane& pane);
  bool (*checked)(Pane& pane, _chart_* chart);
  bool (*enabled)(Pane& pane, _chart_* chart);
};

namespace {

// The menu of the table's rows as they stand for the chart (or table) of the selected row.
template <class Pane>
std::vector<CtxMenuItem> MenuOfCommands(std::span<const ListPaneCommand<Pane>> commands, Pane& pane,
                                        _chart_* chart) {
  std::vector<CtxMenuItem> menu;
  for (const ListPaneCommand<Pane>& command : commands) {
    if (command.separatorBefore) menu.emplace_back();
    menu.push_back({command.id, command.text, command.checked && command.checked(pane, chart),
                    !command.enabled || command.enabled(pane, chart)});
  }
  return menu;
}

constexpr const char* kOpenAsChartError = "Visual Table is opened as plain chart and must be released before closing";

}  // namespace

QFont FontOfTextHandle(platform::gdi::HFONT handle) {
  platform::gdi::LOGFONTA description;
  if (!handle || !platform::gdi::GetObject(handle, &description)) return QApplication::font();
  QFont font(QString::fromLatin1(description.lfFaceName));
  if (description.lfHeight != 0) font.setPixelSize(std::abs(description.lfHeight));
  if (description.lfWeight != 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(description.lfWeight / 10 * 10, 100, 900)));
  font.setItalic(description.lfItalic != 0);
  return font;
}

namespace {

// Asks "Save changes to <file>?", naming the file Yes writes: false when the
// user cancels or saving fails.
bool OfferToSave(WorkbenchDocument& workbench, _chart_* chart) {
  const std::string path = workbench.SaveChartTarget(chart);
  const int answer = platform::ui::messageBox("Save changes to " + path + "?", {},
                                              platform::ui::kYesNoCancel | platform::ui::kIconWarning);
  if (answer == platform::ui::kIdCancel) return false;
  return answer != platform::ui::kIdYes || workbench.SaveChartFile(chart) != 0;
}

std::int32_t EventOf(std::int64_t hint) { return static_cast<std::int32_t>(hint & 0xFFFF); }
std::int32_t KindOf(std::int64_t hint) { return static_cast<std::int32_t>((hint >> 16) & 7); }
bool IsListChangeHint(std::int64_t hint) {
  const int kind = KindOf(hint);
  return EventOf(hint) == 1 && (kind == 1 || kind == 2 || kind == 4 || kind == 7);
}

}  // namespace

// --- What both panes share ---------------------------------------------------------

ChartListPane::ChartListPane(std::vector<ChartListColumn> columns, std::string stateSection, QWidget* parent)
    : QTableWidget(parent), m_columns(std::move(columns)), m_stateSection(std::move(stateSection)) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(false);
  setWordWrap(false);
  setIconSize(QSize(16, 16));
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(18);
  horizontalHeader()->setSortIndicatorShown(false);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
}

ChartListPane::~ChartListPane() {
  if (WorkbenchDocument* workbench = Workbench()) workbench->SaveListColumnState(horizontalHeader(), m_stateSection);
  SetDocument(nullptr);
}

CtxSheetDoc* ChartListPane::SheetDocument() const {
  auto* document = dynamic_cast<CtxSheetDoc*>(GetDocument());
  return document && dynamic_cast<WorkbenchDocument*>(GetDocument()) ? document : nullptr;
}

WorkbenchDocument* ChartListPane::Workbench() const {
  auto* workbench = dynamic_cast<WorkbenchDocument*>(GetDocument());
  return workbench && dynamic_cast<CtxSheetDoc*>(GetDocument()) ? workbench : nullptr;
}

platform::ui::Rect ChartListPane::GetClientRect() const { return {0, 0, viewport()->width(), viewport()->height()}; }

void ChartListPane::OnInitialUpdate() {
  if (CtxSheetDoc* document = SheetDocument())
    if (platform::gdi::HFONT font = document->GetTextFont()) setFont(FontOfTextHandle(font));
  InsertColumns();
  if (WorkbenchDocument* workbench = Workbench()) workbench->RestoreListColumnState(horizontalHeader(), m_stateSection);
  m_ready = true;
  Refill();
}

void ChartListPane::InsertColumns() {
  setColumnCount(static_cast<int>(m_columns.size()));
  for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
    auto* heading = new QTableWidgetItem(QString::fromStdString(m_columns[i].heading));
    heading->setData(kChartListIdentityRole, m_columns[i].identity);
    heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(i, heading);
    setColumnWidth(i, m_columns[i].width);
  }
  // The picture column keeps its width: its divider cannot be dragged.
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  QObject::connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
    if (column == 0)
      QApplication::beep();
    else
      resizeColumnToContents(column);
  });
}

_chart_* ChartListPane::ChartOfRow(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  const QTableWidgetItem* cell = item(row, 0);
  return cell ? static_cast<_chart_*>(cell->data(kChartListChartRole).value<void*>()) : nullptr;
}

int ChartListPane::FindChartRow(_chart_* chart) const {
  for (int row = rowCount() - 1; row >= 0; --row)
    if (ChartOfRow(row) == chart) return row;
  return -1;
}

int ChartListPane::RowImage(int row) const {
  const QTableWidgetItem* cell = row >= 0 && row < rowCount() ? item(row, 0) : nullptr;
  return cell ? cell->data(kChartListImageRole).toInt() : 0;
}

int ChartListPane::InsertChartRow(_chart_* chart, int index) {
  if (!SheetDocument() || !chart) return -1;
  if (index < 0 || index > rowCount()) index = rowCount();
  insertRow(index);
  for (int column = 0; column < columnCount(); ++column) {
    auto* cell = new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setData(kChartListChartRole, QVariant::fromValue(static_cast<void*>(chart)));
    setItem(index, column, cell);
  }
  UpdateItem(index);
  return index;
}

void ChartListPane::SetCellText(int row, int identity, const std::string& text) {
  for (int column = 0; column < columnCount(); ++column)
    if (horizontalHeaderItem(column)->data(kChartListIdentityRole).toInt() == identity)
      if (QTableWidgetItem* cell = item(row, column)) cell->setText(QString::fromStdString(text));
}

void ChartListPane::SetRowImage(int row, int image) {
  const std::vector<QPixmap>& images = ChartListImages();
  for (int column = 0; column < columnCount(); ++column) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) continue;
    const bool pictureColumn = horizontalHeaderItem(column)->data(kChartListIdentityRole).toInt() == 0;
    cell->setData(kChartListImageRole, image);
    if (!pictureColumn || image < 0 || image >= static_cast<int>(images.size())) continue;
    // The picture is the same on a selected row: the style would tint it.
    QIcon icon;
    icon.addPixmap(images[static_cast<std::size_t>(image)], QIcon::Normal);
    icon.addPixmap(images[static_cast<std::size_t>(image)], QIcon::Selected);
    cell->setIcon(icon);
  }
}

void ChartListPane::SelectAfterRefill(_chart_* remembered) {
  if (rowCount() == 0) return;
  const int row = std::max(0, FindChartRow(remembered));
  setCurrentCell(row, 0);
  selectRow(row);
}

bool ChartListPane::TakeFontHint(std::int64_t hint, void* object) {
  if (EventOf(hint) != 5) return false;
  if (object) setFont(FontOfTextHandle(*static_cast<platform::gdi::HFONT*>(object)));
  return true;
}

QMenu* ChartListPane::BuildContextMenu() {
  const std::vector<CtxMenuItem> items = ContextMenuItems();
  if (items.empty()) return nullptr;
  return MenuOfEntries(this, MenuId(), items, kCmdSetActive, [this](int command) { OnCommand(command); });
}

void ChartListPane::contextMenuEvent(QContextMenuEvent* event) {
  QPoint at;
  if (event->reason() == QContextMenuEvent::Keyboard) {
    const int row = currentRow();
    if (row < 0) return;
    at = viewport()->mapToGlobal(visualRect(model()->index(row, 0)).topLeft() + QPoint(5, 5));
  } else {
    const int row = rowAt(viewport()->mapFromGlobal(event->globalPos()).y());
    if (row < 0) return;
    setCurrentCell(row, currentColumn() < 0 ? 0 : currentColumn());
    at = event->globalPos();
  }
  if (QMenu* menu = BuildContextMenu()) {
    menu->exec(at);
    delete menu;
  }
}

void ChartListPane::keyPressEvent(QKeyEvent* event) {
  // The pane's accelerators: Delete closes, Enter opens.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    OnCommand(kCmdCloseChart);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    OnCommand(kCmdSetActive);
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void ChartListPane::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  OnCommand(kCmdSetActive);
}

// --- The chart list pane -----------------------------------------------------------

CChartListView::CChartListView(QWidget* parent)
    : ChartListPane({{0, 24, " ", 0},
                     {0, 100, "Chart", 1},
                     {0, 80, "Source", 3},
                     {0, 80, "Scale", 4},
                     {0, 50, "Datum", 5},
                     {0, 100, "North", 6},
                     {0, 100, "South", 7},
                     {0, 100, "West", 8},
                     {0, 100, "East", 9},
                     {0, 100, "Properties", 10},
                     {0, 250, "Path", 11}},
                    "ChartList", parent) {
  setMouseTracking(false);
  for (const ListPaneCommand<CChartListView>& command : Commands())
    AddCommand(command.id, [this, run = command.run](int) { run(*this); });
}

std::span<const ListPaneCommand<CChartListView>> CChartListView::Commands() {
  using P = CChartListView;
  // The operation runs on the selected chart under the wait cursor; without one nothing happens.
  static constexpr auto onChart = [](P& p, void (*operation)(P& pane, CtxSheetDoc& document, _chart_* chart)) {
    CtxSheetDoc* document = p.SheetDocument();
    _chart_* chart = p.GetSelectedChart();
    if (!document || !chart) return;
    platform::ui::WaitCursor wait;
    operation(p, *document, chart);
  };
  static const ListPaneCommand<P> kCommands[] = {
      {kCmdSetActive, "Set Active", false,
       [](P& p) {
         if (p.GetSelectedChart() && p.SheetDocument()) p.OnSetActive();
       },
       [](P& p, _chart_* chart) { return chart == p.SheetDocument()->GetActiveChart(); },
       [](P& p, _chart_* chart) {
         WorkbenchDocument& workbench = *p.Workbench();
         return (workbench.EditAllCharts() || workbench.IsPaperChartHandle(chart)) && !workbench.EditModeRunning();
       }},
      {kCmdChartOverview, "&Overview", false,
       [](P& p) {
         onChart(p, [](P&, CtxSheetDoc& document, _chart_* chart) {
           if (document.ZoomToChart(chart)) document.UpdateViews(0);
         });
       },
       nullptr, nullptr},
      {kCmdChartOriginalScale, "Original Scale", false,
       [](P& p) {
         onChart(p, [](P&, CtxSheetDoc& document, _chart_* chart) {
           if (chart->projection && document.DoViewCommand(::kCmdOriginalScale, chart)) document.UpdateViews(0);
         });
       },
       nullptr, nullptr},
      {kCmdMoveToForeground, "Move to Foreground", true, [](P& p) { p.OnSwap(-1); }, nullptr, nullptr},
      {kCmdMoveToBackground, "Move to Background", false, [](P& p) { p.OnSwap(1); }, nullptr, nullptr},
      {kCmdChartTransparency, "Transparency", true,
       [](P& p) {
         onChart(p, [](P&, CtxSheetDoc& document, _chart_* chart) {
           const int moved = document.IsInBackground(chart) ? document.MoveChartToForeground(chart)
                                                            : document.MoveChartToBackground(chart);
           if (moved) document.UpdateViews(1);
         });
       },
       [](P& p, _chart_* chart) { return p.SheetDocument()->IsInBackground(chart); }, nullptr},
      {kCmdChartVisibility, "Visibility", true,
       [](P& p) {
         onChart(p, [](P& pane, CtxSheetDoc& document, _chart_* chart) {
           pane.Workbench()->ToggleChartVisibility(chart);
           // No document notice follows a visibility change: the row is refreshed here.
           pane.UpdateItem(pane.FindChartRow(chart));
           document.UpdateViews(1);
         });
       },
       [](P& p, _chart_* chart) { return p.Workbench()->IsChartVisible(chart) != 0; }, nullptr},
      // The active chart is not closed while an edit mode runs on it.
      {kCmdCloseChart, "Close\tDel", true,
       [](P& p) {
         if (p.GetSelectedChart() && p.SheetDocument()) p.OnClose();
       },
       nullptr,
       [](P& p, _chart_* chart) {
         return !(chart == p.SheetDocument()->GetActiveChart() && p.Workbench()->EditModeRunning());
       }},
  };
  return kCommands;
}

int CChartListView::InsertChart(_chart_* chart, int index) { return InsertChartRow(chart, index); }

int CChartListView::UpdateItem(int index) {
  CtxSheetDoc* document = SheetDocument();
  WorkbenchDocument* workbench = Workbench();
  _chart_* chart = ChartOfRow(index);
  if (!document || !chart) return 0;
  // A chart drawn in a projection of its own is described in that one.
  GeodProjection* own = chart->projection;
  GeodProjection* described = chart->secondProjection ? chart->secondProjection : chart->projection;
  SetCellText(index, 1, ChartFileNameText(chart));
  SetCellText(index, 3, ChartSourceText(chart, document->GetNewestDictionary(chart),
                                        workbench->IsPaperChartHandle(chart), ChartListStyle::kPane));
  SetCellText(index, 4, described ? ChartScaleText(described->scale) : "");
  SetCellText(index, 5, described ? std::string(geodDatumText(*described)) : "");
  double border[4] = {0, 0, 0, 0};
  chart->projection = described;
  const bool bordered = Load_GetChartGeoBorder(chart, border) == 0;
  chart->projection = own;
  SetCellText(index, 6, bordered ? LatitudeText(border[0]) : "");
  SetCellText(index, 8, bordered ? LongitudeText(std::remainder(border[1], 2 * M_PI)) : "");
  SetCellText(index, 7, bordered ? LatitudeText(border[2]) : "");
  SetCellText(index, 9, bordered ? LongitudeText(std::remainder(border[3], 2 * M_PI)) : "");
  ChartStateWords state;
  state.readOnly = workbench->ChartIsReadOnly(chart);
  state.changed = ChartHasUnsavedChanges(chart);
  state.invisible = !workbench->IsChartVisible(chart);
  state.active = chart == document->GetActiveChart();
  state.transparent = document->IsInBackground(chart);
  SetCellText(index, 10, ChartPaneProperties(state));
  SetCellText(index, 11, ChartFolderText(chart));
  int image = (state.transparent ? 2 : 1) + (state.changed ? 2 : 0);
  if (state.active) image += 4;
  SetRowImage(index, image);
  return 1;
}

int CChartListView::Refill() {
  CtxSheetDoc* document = SheetDocument();
  if (!document) return 0;
  _chart_* remembered = GetSelectedChart();
  setRowCount(0);
  const auto isEditChart = [](_chart_* chart) { return chart->name && std::string(chart->name) == ",,,"; };
  for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart))
    if (!document->IsInBackground(chart) && !isEditChart(chart)) InsertChart(chart, 0);
  for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart))
    if (document->IsInBackground(chart) && !isEditChart(chart)) InsertChart(chart, 0);
  SelectAfterRefill(remembered);
  return 1;
}

std::vector<CtxMenuItem> CChartListView::ContextMenuItems() {
  _chart_* chart = GetSelectedChart();
  if (!SheetDocument() || !chart) return {};
  return MenuOfCommands(Commands(), *this, chart);
}

void CChartListView::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  (void)sender;
  if (!IsReady() || TakeFontHint(hint, object)) return;
  const bool formatChange = EventOf(hint) == 4 && KindOf(hint) == 2 && ((hint >> 24) & 0xFF) == 4;
  if (IsListChangeHint(hint) || formatChange) Refill();
}

void CChartListView::OnSetActive() {
  CtxSheetDoc& document = *SheetDocument();
  WorkbenchDocument& workbench = *Workbench();
  _chart_* chart = GetSelectedChart();
  if (workbench.EditModeRunning()) return;
  if (!workbench.EditAllCharts() && !workbench.IsPaperChartHandle(chart)) return;
  platform::ui::WaitCursor wait;
  if (chart == document.GetActiveChart()) {
    document.SetActiveChart(nullptr);
  } else {
    // The chart's origin stays at its pixel, the view scaled as the chart's own scale changes.
    const double before = chart->projection ? chart->projection->scale : 0;
    const _xy_ origin{0, 0};
    _xy_ pixel{};
    document.PushChartTransform(chart);
    const bool projected = document.ProjectPointInt(origin, pixel) != 0;
    document.PopChartTransform();
    document.SetActiveChart(chart);
    if (projected && before != 0) {
      GeodGeoPoint geo{};
      document.ChartToGeo(origin, geo, chart);
      const double after = chart->projection ? chart->projection->scale : before;
      document.SetScale(document.GetScale() * after / before, &geo, pixel.x, pixel.y);
    }
  }
  document.UpdateViews(1);
}

void CChartListView::OnClose() {
  CtxSheetDoc& document = *SheetDocument();
  WorkbenchDocument& workbench = *Workbench();
  _chart_* chart = GetSelectedChart();
  platform::ui::WaitCursor wait;
  const bool activeChanged = chart == document.GetActiveChart() && document.IsModified();
  const bool paperChanged = workbench.IsPaperChartHandle(chart) && ChartHasUnsavedChanges(chart);
  if ((activeChanged || paperChanged) && !OfferToSave(workbench, chart)) return;
  if (document.CloseChart(chart)) document.UpdateViews(1);
}

void CChartListView::OnSwap(int step) {
  CtxSheetDoc* document = SheetDocument();
  _chart_* chart = GetSelectedChart();
  if (!document || !chart) return;
  const int row = FindChartRow(chart);
  _chart_* other = row + step >= 0 ? ChartOfRow(row + step) : nullptr;
  if (!other || document->IsInBackground(chart) || document->IsInBackground(other)) return;
  const std::int32_t mine = document->GetChartPriority(chart);
  const std::int32_t theirs = document->GetChartPriority(other);
  if (mine == theirs) return;
  platform::ui::WaitCursor wait;
  document->SetChartPriority(chart, theirs);
  document->SetChartPriority(other, mine);
  document->UpdateViews(1);
}

void CChartListView::DropChart(_chart_* dragged, _chart_* target) {
  CtxSheetDoc* document = SheetDocument();
  if (!document || !dragged) return;
  ZizEdovive* context =
      document->IsInBackground(dragged) ? document->GetBackgroundContext() : document->GetForegroundContext();
  if (!context || Draw_LockView(context, DRAW_LOCK_EXCLUSIVE, kDropLockTimeoutMs) != 0) return;
  std::int32_t priority = 0;
  if (target) {
    priority = document->GetChartPriority(target);
  } else {
    // The context's first chart has its highest priority.
    for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart))
      if (document->IsInBackground(chart) == document->IsInBackground(dragged)) {
        priority = document->GetChartPriority(chart) + 1;
        break;
      }
  }
  Workbench()->SetContextChartPriority(context, dragged, priority);
  Draw_UnlockView(context, DRAW_LOCK_EXCLUSIVE);
  document->UpdateViews(1);
}

void CChartListView::mousePressEvent(QMouseEvent* event) {
  ChartListPane::mousePressEvent(event);
  m_pressRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
  m_pressPoint = event->position().toPoint();
}

void CChartListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!IsDragging() && m_pressRow >= 0 && (event->buttons() & Qt::LeftButton) &&
      (at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
    BeginDrag(m_pressRow);
  if (IsDragging()) {
    TrackDrag(rowAt(at.y()));
    return;
  }
  ChartListPane::mouseMoveEvent(event);
}

void CChartListView::mouseReleaseEvent(QMouseEvent* event) {
  m_pressRow = -1;
  if (!IsDragging() || event->button() != Qt::LeftButton) {
    ChartListPane::mouseReleaseEvent(event);
    return;
  }
  _chart_* dragged = m_dragged;
  _chart_* target = EndDrag();
  if (target != dragged) DropChart(dragged, target);
}

void CChartListView::focusOutEvent(QFocusEvent* event) {
  if (IsDragging()) EndDrag();
  ChartListPane::focusOutEvent(event);
}

void CChartListView::BeginDrag(int row) {
  m_dragged = ChartOfRow(row);
  if (!m_dragged) return;
  SetDropTarget(row);
  grabMouse();
}

void CChartListView::TrackDrag(int row) {
  CtxSheetDoc* document = SheetDocument();
  if (!document || row == m_dropTarget) return;
  if (row < 0) {
    SetDropTarget(-1);
    return;
  }
  const bool background = document->IsInBackground(m_dragged);
  // Over a chart of the other context the target is the next row of the dragged chart's context.
  while (row < rowCount() && document->IsInBackground(ChartOfRow(row)) != background) ++row;
  SetDropTarget(row < rowCount() ? row : -1);
}

void CChartListView::SetDropTarget(int row) {
  const QBrush highlight = palette().brush(QPalette::Inactive, QPalette::Highlight);
  for (int r : {m_dropTarget, row}) {
    if (r < 0 || r >= rowCount()) continue;
    for (int column = 0; column < columnCount(); ++column)
      if (QTableWidgetItem* cell = item(r, column)) cell->setBackground(r == row ? highlight : QBrush());
  }
  m_dropTarget = row;
}

_chart_* CChartListView::EndDrag() {
  _chart_* target = ChartOfRow(m_dropTarget);
  SetDropTarget(-1);
  releaseMouse();
  m_dragged = nullptr;
  return target;
}

// --- The visual table pane ---------------------------------------------------------

CVisualTableView::CVisualTableView(QWidget* parent)
    : ChartListPane({{0, 24, " ", 0}, {0, 100, "Name", 1}, {0, 80, "Dictionary", 3}, {0, 100, "Properties", 10},
                     {0, 250, "Path", 11}},
                    "VisualTable", parent) {
  for (const ListPaneCommand<CVisualTableView>& command : Commands())
    AddCommand(command.id, [this, run = command.run](int) { run(*this); });
}

std::span<const ListPaneCommand<CVisualTableView>> CVisualTableView::Commands() {
  using P = CVisualTableView;
  static constexpr auto changed = [](_chart_* table) {
    return table->featureTable && table->featureTable->changeCounter != 0;
  };
  static const ListPaneCommand<P> kCommands[] = {
      {kCmdApplyVisualTable, "Apply", false,
       [](P& p) {
         CtxSheetDoc* document = p.SheetDocument();
         _chart_* table = p.GetSelectedChart();
         if (document && table && document->GetActiveChart())
           p.Workbench()->ApplyVisualTableTo(document->GetActiveChart(), table);
       },
       nullptr,
       [](P& p, _chart_*) { return p.SheetDocument()->GetActiveChart() && !p.Workbench()->EditModeRunning(); }},
      {kCmdSetActive, "Edit", true,
       [](P& p) {
         _chart_* table = p.GetSelectedChart();
         if (table && p.SheetDocument() && !p.Workbench()->EditModeRunning()) p.Workbench()->EditVisualTable(table);
       },
       nullptr, [](P& p, _chart_*) { return !p.Workbench()->EditModeRunning(); }},
      {kCmdFileSave, "Save", true, [](P& p) { p.OnSave(); }, nullptr,
       [](P& p, _chart_* table) { return table && !p.IsOpenAsChart(table) && changed(table); }},
      {kCmdCloseChart, "Close\tDel", true, [](P& p) { p.OnClose(); }, nullptr,
       [](P& p, _chart_* table) { return !p.IsOpenAsChart(table); }},
  };
  return kCommands;
}

int CVisualTableView::InsertTable(_chart_* table, int index) { return InsertChartRow(table, index); }

int CVisualTableView::UpdateItem(int index) {
  WorkbenchDocument* workbench = Workbench();
  _chart_* table = ChartOfRow(index);
  if (!workbench || !table) return 0;
  int dictionaryId = 0;
  std::string dictionary;
  if (workbench->VisualTableDictionary(table, dictionaryId, dictionary))
    if (const DictHandle* loaded = ch_DictionaryById(dictionaryId))
      if (const char* title = Dict_GetTitle(loaded)) dictionary = title;
  const bool changed = table->featureTable && table->featureTable->changeCounter != 0;
  SetCellText(index, 1, ChartFileNameText(table));
  SetCellText(index, 3, dictionary);
  SetCellText(index, 10, changed ? "Changed; " : "");
  SetCellText(index, 11, ChartFolderText(table));
  SetRowImage(index, changed ? kImageChangedTable : kImageTable);
  return 1;
}

int CVisualTableView::Refill() {
  WorkbenchDocument* workbench = Workbench();
  if (!workbench) return 0;
  _chart_* remembered = GetSelectedChart();
  setRowCount(0);
  for (_chart_* table : workbench->VisualTableList()) InsertTable(table, 0);
  SelectAfterRefill(remembered);
  return 1;
}

bool CVisualTableView::IsOpenAsChart(_chart_* table) const {
  CtxSheetDoc* document = SheetDocument();
  if (!document || !table) return false;
  for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart))
    if (chart == table) return true;
  return false;
}

// The menu shows over any row, the selected one or none.
std::vector<CtxMenuItem> CVisualTableView::ContextMenuItems() {
  if (!SheetDocument() || rowCount() == 0) return {};
  return MenuOfCommands(Commands(), *this, GetSelectedChart());
}

void CVisualTableView::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  (void)sender;
  if (!IsReady() || TakeFontHint(hint, object)) return;
  if (IsListChangeHint(hint)) Refill();
}

void CVisualTableView::OnSave() {
  _chart_* table = GetSelectedChart();
  if (!table || !SheetDocument()) return;
  if (IsOpenAsChart(table)) {
    platform::ui::messageBox(kOpenAsChartError, {}, platform::ui::kOk | platform::ui::kIconError);
    return;
  }
  platform::ui::WaitCursor wait;
  if (table->featureTable && table->featureTable->changeCounter != 0) Workbench()->SaveChartFile(table);
  Refill();
}

void CVisualTableView::OnClose() {
  _chart_* table = GetSelectedChart();
  if (!table || !SheetDocument()) return;
  if (IsOpenAsChart(table)) {
    platform::ui::messageBox(kOpenAsChartError, {}, platform::ui::kOk | platform::ui::kIconError);
    return;
  }
  platform::ui::WaitCursor wait;
  WorkbenchDocument& workbench = *Workbench();
  if (table->featureTable && table->featureTable->changeCounter != 0 && !OfferToSave(workbench, table)) return;
  workbench.CloseVisualTable(table);
  Refill();
}
