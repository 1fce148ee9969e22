/*
 * Shows a document's charts in a table and runs the button and menu commands on the current row.
 * FillList builds the columns from the flags and then the rows, where FillCell finds its column by
 * the identity in the heading and leaves the chart pointer in the cell for later lookups. Buttons
 * and menu both go through OnListCommand to one table of operations. An operation that moves or
 * removes a chart changes the document first and the rows afterwards, because the row position is
 * computed from the document's state. The dialog supplies the table control and keeps its
 * placement and column widths in the shared settings.
 */
#include "workspace/widgets/ctx_chart_list.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <algorithm>

#include "chart/model/chart_handle.h"
#include "platform/ui/qt_support.h"
#include "support/geodesy/projection.h"
#include "workspace/chart_list_texts.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/widgets/context_menu.h"

namespace {

// Column identities of the dialog, in the order of display.
enum ColumnId { kName, kSource, kPriority, kScale, kDatum, kNorth, kSouth, kWest, kEast, kProperties, kPath };


// The pointer must be read back as void*, the type FillCell stores it with; a missing item gives
// null.
_chart_* ChartOfItem(const QTableWidgetItem* item) {
  return item ? static_cast<_chart_*>(item->data(kChartListChartRole).value<void*>()) : nullptr;
}

// The commands of the buttons and the menu: the number, the short caption
// that stands in for its button's icon (no icon resource exists for them) and
// the operation it runs. The hosts choose which of them they offer.
struct ListCommand {
  int id;
  const char* caption;
  int (CtxChartList::*run)();
};
constexpr ListCommand kListCommands[] = {
    {kCmdChartOverview, "Ov", &CtxChartList::ShowOverview},
    {kCmdChartOriginalScale, "1:1", &CtxChartList::SetOriginalScale},
    {kCmdMoveToForeground, "Up", &CtxChartList::MoveToForeground},
    {kCmdMoveToBackground, "Dn", &CtxChartList::MoveToBackground},
    {kCmdCloseChart, "X", &CtxChartList::CloseChart},
    {kCmdChartTransparency, "Tr", &CtxChartList::ToggleTransparency},
};

const ListCommand* FindListCommand(int id) {
  for (const ListCommand& command : kListCommands)
    if (command.id == id) return &command;
  return nullptr;
}

}  // namespace

// The width is a pointer to a settings member, so one description serves both to read the stored
// width and to write it back.
struct CtxChartList::Column {
  int identity;
  const char* heading;
  std::int32_t ChartListSettings::*width;
};

// Cuts the strip into images of 16 by 16 pixels, numbered from the left: image 2 covers x 32 to
// 47. A remainder narrower than 16 is dropped, so a strip 40 wide gives two images. The first call
// builds the vector, and as it holds QPixmaps, the application object must exist by then.
const std::vector<QPixmap>& ChartListImages() {
  static const std::vector<QPixmap> images = [] {
    Q_INIT_RESOURCE(chart_list_images);
    QPixmap strip(":/workspace/chart_list_images.xpm");
    // Magenta marks the transparent pixels of the strip.
    strip.setMask(strip.createMaskFromColor(QColor(255, 0, 255)));
    std::vector<QPixmap> cut;
    for (int x = 0; x + 16 <= strip.width(); x += 16) cut.push_back(strip.copy(x, 0, 16, 16));
    return cut;
  }();
  return images;
}

CtxChartList::~CtxChartList() { ReleaseControls(); }

QTableWidget* CtxChartList::List() { return qobject_cast<QTableWidget*>(GetControl(kListControl)); }

// A null document keeps the present one; the dialog relies on this when it calls
// FillList(nullptr).
void CtxChartList::SetDocument(CtxSheetDoc* document) {
  if (document) m_document = document;
}

// The position in this vector is the table's logical column index. FillList and SaveColumnWidths
// both build it anew, so the flags must not change between the two, or widths would be kept under
// the wrong setting.
std::vector<CtxChartList::Column> CtxChartList::ShownColumns() const {
  using S = ChartListSettings;
  const std::uint32_t f = m_columnFlags;
  std::vector<Column> columns{{kName, "Chart", &S::widName}};
  if (f & kShowSource) columns.push_back({kSource, "Source", &S::widSource});
  if (f & kShowPriority) columns.push_back({kPriority, "Priority", &S::widPrior});
  if (f & kShowScale) columns.push_back({kScale, "Scale", &S::widScale});
  if (f & kShowDatum) columns.push_back({kDatum, "Datum", &S::widEllips});
  if (f & kShowLimits) {
    columns.push_back({kNorth, "North", &S::widNorth});
    columns.push_back({kSouth, "South", &S::widSouth});
    columns.push_back({kWest, "West", &S::widWest});
    columns.push_back({kEast, "East", &S::widEast});
  }
  // The three word flags share a single column; ChartDialogProperties gets the flags as well when
  // its text is made.
  if (f & (kWordActive | kWordTransparent | kWordChanged)) columns.push_back({kProperties, "Properties", &S::widProper});
  if (f & kShowPath) columns.push_back({kPath, "Path", &S::widPath});
  return columns;
}

// Needs a document and a list, which InsertChartItem has checked. A chart without a projection
// leaves the scale, datum and limit cells blank.
void CtxChartList::FillCell(int row, int identity, _chart_* chart) {
  CtxSheetDoc& doc = *m_document;
  const GeodProjection* projection = chart->projection;
  std::string text;
  switch (identity) {
    case kName: text = ChartFileNameText(chart); break;
    case kSource: text = ChartSourceText(chart, doc.GetNewestDictionary(chart), false, ChartListStyle::kDialog); break;
    case kPriority:
      // A background chart shows no priority, as the list orders only the foreground charts by it.
      if (!doc.IsInBackground(chart)) text = std::to_string(doc.GetChartPriority(chart));
      break;
    case kScale: text = projection ? ChartScaleText(projection->scale) : ""; break;
    case kDatum: text = projection ? std::string(geodDatumText(*projection)) : ""; break;
    // The bounds are stored north, west, south, east, while the columns run north, south, west,
    // east; hence the indices 0, 2, 1, 3 in column order.
    case kNorth: text = projection ? LatitudeText(projection->geoBounds[0]) : ""; break;
    case kWest: text = projection ? LongitudeText(projection->geoBounds[1]) : ""; break;
    case kSouth: text = projection ? LatitudeText(projection->geoBounds[2]) : ""; break;
    case kEast: text = projection ? LongitudeText(projection->geoBounds[3]) : ""; break;
    case kProperties: {
      ChartStateWords state;
      state.changed = ChartHasUnsavedChanges(chart);
      state.active = chart == doc.GetActiveChart();
      state.transparent = doc.IsInBackground(chart);
      text = ChartDialogProperties(state, m_columnFlags);
      break;
    }
    case kPath: text = ChartFolderText(chart); break;
    default: break;
  }
  QTableWidget* list = List();
  // Headings keep their logical index when the user drags a column, so the search finds the cell
  // wherever the column is displayed.
  for (int column = 0; column < list->columnCount(); ++column) {
    if (list->horizontalHeaderItem(column)->data(kChartListIdentityRole).toInt() != identity) continue;
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(kChartListChartRole, QVariant::fromValue(static_cast<void*>(chart)));
    list->setItem(row, column, item);
  }
}

// A negative index or one past the end appends the row. The new row becomes the current one, so
// the last insertion of a series decides the selection.
int CtxChartList::InsertChartItem(_chart_* chart, int index) {
  QTableWidget* list = List();
  if (!list || !chart || !m_document) return -1;
  if (index < 0 || index > list->rowCount()) index = list->rowCount();
  list->insertRow(index);
  for (const Column& column : ShownColumns()) FillCell(index, column.identity, chart);
  list->setCurrentCell(index, 0);
  return index;
}

void CtxChartList::FillList(CtxSheetDoc* document) {
  SetDocument(document);
  QTableWidget* list = List();
  if (!list) return;
  // The rows go first, so that no old cell remains under a column that may now have another
  // identity.
  list->setRowCount(0);
  const std::vector<Column> columns = ShownColumns();
  list->setColumnCount(static_cast<int>(columns.size()));
  const ChartListSettings& settings = ChartListSettingsInUse();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    auto* heading = new QTableWidgetItem(columns[i].heading);
    heading->setData(kChartListIdentityRole, columns[i].identity);
    heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setHorizontalHeaderItem(i, heading);
    list->setColumnWidth(i, settings.*columns[i].width);
  }
  if (m_document) {
    // The walk gives each context's charts by falling priority: inserting at
    // the top turns them round.
    for (_chart_* chart = m_document->GetNextChart(nullptr); chart; chart = m_document->GetNextChart(chart))
      if (m_document->IsInBackground(chart)) InsertChartItem(chart, 0);
    // The background charts are already in, so the foreground ones push them down. If the walk
    // gives foreground A with priority 5, foreground B with 3 and background C, the rows end as B,
    // A, C, with row 0 current.
    for (_chart_* chart = m_document->GetNextChart(nullptr); chart; chart = m_document->GetNextChart(chart))
      if (!m_document->IsInBackground(chart)) InsertChartItem(chart, 0);
  }
  list->setGeometry(kListLeft, kListTop, list->width(), kListHeight);
}

// The number of buttons so far fixes the place: the third one gets y = 5 + 25 * 2 = 55. A nonzero
// iconId selects the caption in place of the command; the click still runs the command.
int CtxChartList::AddButton(QWidget* host, int command, int iconId) {
  if (!host) return 0;
  auto* button = new QPushButton(host);
  const int i = static_cast<int>(m_buttons.size());
  button->setObjectName(QString::number(command));
  button->setGeometry(7, 5 + 25 * i, 24, 24);
  button->setFocusPolicy(Qt::TabFocus);
  if (const ListCommand* icon = FindListCommand(iconId ? iconId : command)) button->setText(icon->caption);
  QObject::connect(button, &QPushButton::clicked, host, [this, command] { OnListCommand(command); });
  button->show();
  m_buttons.push_back(button);
  m_buttonIcons.push_back(iconId ? iconId : command);
  return 1;
}

// Command 0 makes a separator. The commands and texts are parallel vectors, so both must grow
// together.
void CtxChartList::AddMenuItem(int command, const char* text) {
  m_menuCommands.push_back(command);
  m_menuTexts.push_back(text ? text : "");
}

// A negative index means the current row; null is returned when there is none or the index is past
// the end. The chart is read from column 0, the name column, which is present whatever the flags
// are.
_chart_* CtxChartList::GetChart(int index) {
  QTableWidget* list = List();
  if (!list) return nullptr;
  if (index < 0) index = list->currentRow();
  if (index < 0 || index >= list->rowCount()) return nullptr;
  return ChartOfItem(list->item(index, 0));
}

int CtxChartList::FindChart(_chart_* chart) {
  for (int row = GetCount() - 1; row >= 0; --row)
    if (GetChart(row) == chart) return row;
  return -1;
}

int CtxChartList::GetCount() {
  QTableWidget* list = List();
  return list ? list->rowCount() : 0;
}

void CtxChartList::FocusList() {
  if (QTableWidget* list = List()) list->setFocus();
}

void CtxChartList::DeleteRow(int index) {
  if (QTableWidget* list = List(); list && index >= 0 && index < list->rowCount()) list->removeRow(index);
}

// A background chart goes to the end; a foreground one goes before the first background row or the
// first higher priority, thus after its equals. With rows 2, 4, 4 and a background chart, a new 3
// lands at row 1 and a new 4 at row 3. The chart must not be in the list yet.
void CtxChartList::InsertChartSorted(_chart_* chart) {
  if (!m_document) return;
  int row = GetCount();
  if (!m_document->IsInBackground(chart)) {
    const std::int32_t priority = m_document->GetChartPriority(chart);
    for (int i = 0; i < GetCount(); ++i) {
      _chart_* other = GetChart(i);
      if (m_document->IsInBackground(other) || m_document->GetChartPriority(other) > priority) {
        row = i;
        break;
      }
    }
  }
  InsertChartItem(chart, row);
}

// Building the row anew also refreshes its texts and makes it current. The document must already
// hold the new priority or background state.
int CtxChartList::RepositionChart(_chart_* chart) {
  const int row = FindChart(chart);
  if (row < 0) return 0;
  DeleteRow(row);
  InsertChartSorted(chart);
  return 1;
}

// Logical indices are used on both sides, so columns the user has moved still save to their own
// settings.
void CtxChartList::SaveColumnWidths() {
  QTableWidget* list = List();
  if (!list) return;
  ChartListSettings& settings = ChartListSettingsInUse();
  const std::vector<Column> columns = ShownColumns();
  for (int i = 0; i < list->columnCount() && i < static_cast<int>(columns.size()); ++i)
    settings.*columns[i].width = std::max(kChartListMinimumWidth, list->columnWidth(i));
}

// Passes 0 to UpdateViews, as SetOriginalScale does; the commands that change the order or the set
// of charts pass 1.
int CtxChartList::ShowOverview() {
  FocusList();
  _chart_* chart = GetChart(-1);
  if (!chart || !m_document) return 0;
  platform::ui::WaitCursor wait;
  if (!m_document->ZoomToChart(chart)) return 0;
  m_document->UpdateViews(0);
  return 1;
}

int CtxChartList::SetOriginalScale() {
  FocusList();
  _chart_* chart = GetChart(-1);
  if (!chart || !m_document || !chart->projection) return 0;
  platform::ui::WaitCursor wait;
  if (!m_document->DoViewCommand(::kCmdOriginalScale, chart)) return 0;
  m_document->UpdateViews(0);
  return 1;
}

// Exchanges the priorities of the current chart and its neighbour; both must be in the foreground.
// With A at 2 above B at 3, step -1 on B gives B 2 and A 3, and B moves to the top.
int CtxChartList::SwapWithNeighbour(int step) {
  FocusList();
  QTableWidget* list = List();
  if (!list || !m_document) return 0;
  const int row = list->currentRow();
  _chart_* p = GetChart(row);
  // Step -1 from row 0 gives -1, which GetChart would take for the current row, so it is ruled out
  // here.
  _chart_* q = row + step >= 0 ? GetChart(row + step) : nullptr;
  if (!p || !q || m_document->IsInBackground(p) || m_document->IsInBackground(q)) return 0;
  const std::int32_t pPriority = m_document->GetChartPriority(p);
  const std::int32_t qPriority = m_document->GetChartPriority(q);
  // Exchanging equal values would change nothing.
  if (pPriority == qPriority) return 0;
  platform::ui::WaitCursor wait;
  m_document->SetChartPriority(p, qPriority);
  m_document->SetChartPriority(q, pPriority);
  // The neighbour's row needs redoing only for its priority text. The moved chart comes last, so
  // that it ends up as the current row.
  if (m_columnFlags & kShowPriority) RepositionChart(q);
  RepositionChart(p);
  m_document->UpdateViews(1);
  return 1;
}

int CtxChartList::MoveToForeground() { return SwapWithNeighbour(-1); }
int CtxChartList::MoveToBackground() { return SwapWithNeighbour(1); }

int CtxChartList::CloseChart() {
  FocusList();
  _chart_* chart = GetChart(-1);
  if (!chart || !m_document) return 0;
  platform::ui::WaitCursor wait;
  // The row is looked up before the removal, so the chart pointer is not needed once the document
  // has let go of it.
  const int row = FindChart(chart);
  if (!m_document->RemoveChart(chart)) return 0;
  DeleteRow(row);
  m_document->UpdateViews(1);
  return 1;
}

int CtxChartList::ToggleTransparency() {
  FocusList();
  _chart_* chart = GetChart(-1);
  if (!chart || !m_document) return 0;
  platform::ui::WaitCursor wait;
  const int moved = m_document->IsInBackground(chart) ? m_document->MoveChartToForeground(chart)
                                                      : m_document->MoveChartToBackground(chart);
  if (!moved) return 0;
  RepositionChart(chart);
  m_document->UpdateViews(1);
  return 1;
}

// The result tells whether the number is a list command, not whether its operation succeeded.
bool CtxChartList::OnListCommand(int command) {
  const ListCommand* row = FindListCommand(command);
  if (!row) return false;
  (this->*row->run)();
  return true;
}

std::vector<CtxMenuItem> CtxChartList::ContextMenuItems() {
  std::vector<CtxMenuItem> items;
  if (GetCount() == 0) return items;
  for (std::size_t i = 0; i < m_menuCommands.size(); ++i) items.push_back({m_menuCommands[i], m_menuTexts[i]});
  return items;
}

QMenu* CtxChartList::BuildContextMenu(QWidget* host) {
  const std::vector<CtxMenuItem> items = ContextMenuItems();
  if (items.empty()) return nullptr;
  return MenuOfEntries(host, 0, items, 0, [this](int command) { OnListCommand(command); });
}

void CtxChartList::ShowContextMenu(QWidget* host) {
  if (QMenu* menu = BuildContextMenu(host)) {
    // exec returns after the menu has closed, and a chosen command has run by then, so the menu
    // can be deleted.
    menu->exec(QCursor::pos());
    delete menu;
  }
  FocusList();
}

// Deleting a button also takes it out of its host's children, so Qt does not delete it again. A
// second call finds the vectors empty, which lets both destructors call it.
void CtxChartList::ReleaseControls() {
  while (!m_buttons.empty()) {
    delete m_buttons.back();
    m_buttons.pop_back();
  }
  m_buttonIcons.clear();
  m_menuCommands.clear();
  m_menuTexts.clear();
}

// --- The dialog --------------------------------------------------------------------

CtxChartListDlg::CtxChartListDlg(CtxSheetDoc* document, int templateId, QWidget* parent)
    : QDialog(parent), CtxChartList(document) {
  setObjectName(QString::number(templateId));
  setWindowTitle("Chart List");
  setSizeGripEnabled(true);
  m_list = new QTableWidget(this);
  // The object name is the control's number, the same scheme by which GetControl finds the
  // buttons.
  m_list->setObjectName(QString::number(kListControl));
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->verticalHeader()->hide();
  m_list->verticalHeader()->setDefaultSectionSize(18);
  m_list->setShowGrid(false);
  m_list->setWordWrap(false);
  m_list->horizontalHeader()->setSectionsMovable(true);
  // Widths below 10 are the list's own rule, applied when they are kept.
  m_list->horizontalHeader()->setMinimumSectionSize(1);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_list->setGeometry(kListLeft, kListTop, 400, kListHeight);
  QObject::connect(m_list, &QWidget::customContextMenuRequested, this, [this] { ShowContextMenu(this); });
}

// Saving belongs here, not in the base destructor: it needs the dialog's GetControl and frame,
// which are gone by then.
CtxChartListDlg::~CtxChartListDlg() {
  SaveOnClose();
  ReleaseControls();
}

QWidget* CtxChartListDlg::GetControl(int id) {
  if (id == kListControl) return m_list;
  return findChild<QWidget*>(QString::number(id));
}

// The order matters: FillList sets the list's geometry and AddButton the button count, and
// FitToContents computes the size from both.
int CtxChartListDlg::OnInitDialog() {
  FillList(nullptr);
  for (int command : {kCmdChartOverview, kCmdChartOriginalScale, kCmdMoveToForeground, kCmdMoveToBackground, kCmdCloseChart})
    AddButton(this, command, command);
  FitToContents();
  AddMenuItem(kCmdChartOverview, "Overview");
  AddMenuItem(kCmdChartOriginalScale, "Original Scale");
  AddMenuItem(0, nullptr);
  AddMenuItem(kCmdMoveToForeground, "Move to Foreground");
  AddMenuItem(kCmdMoveToBackground, "Move to Background");
  AddMenuItem(0, nullptr);
  AddMenuItem(kCmdCloseChart, "Remove");
  return 1;
}

void CtxChartListDlg::FitToContents() {
  ChartListSettings& settings = ChartListSettingsInUse();
  // The frame's size is known once the window exists.
  if (!testAttribute(Qt::WA_WState_Created)) create();
  const int frameWidth = frameGeometry().width() - width();
  const int frameHeight = frameGeometry().height() - height();
  // A width of 0 means no size is stored yet. Stored sizes include the frame, while resize takes
  // the inner size, so the frame is subtracted.
  if (settings.sizeX != 0) {
    move(settings.startX, settings.startY);
    resize(settings.sizeX - frameWidth, settings.sizeY - frameHeight);
    return;
  }
  const QRect list = m_list->geometry();
  const int buttons = static_cast<int>(Buttons().size());
  // Beyond three buttons their column decides the height: the fifth starts at 105 and is 24 high,
  // so it ends at 129 = 25 * 5 + 4.
  const int bottom = buttons <= 3 ? list.y() + list.height() : 25 * buttons + 4;
  resize(list.x() + list.width() + 5, bottom + list.y());
  settings.sizeX = width() + frameWidth;
  settings.sizeY = height() + frameHeight;
}

// An outer height: five buttons need 25 * 5 + 9 = 134 plus the frame. resizeEvent uses the same
// figure for the width.
int CtxChartListDlg::MinimumTrackSize() const {
  return 25 * static_cast<int>(Buttons().size()) + 9 + (frameGeometry().height() - height());
}

void CtxChartListDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int frameWidth = frameGeometry().width() - width();
  const int frameHeight = frameGeometry().height() - height();
  const int minimum = MinimumTrackSize();
  setMinimumSize(std::max(0, minimum - frameWidth), std::max(0, minimum - frameHeight));
  const QRect list = m_list->geometry();
  // The list's top offset also serves as its right and bottom margin, so the list follows the
  // window's size.
  m_list->setGeometry(list.x(), list.y(), width() - list.x() - list.y(), height() - 2 * list.y());
}

// Runs once: normally from done, otherwise from the destructor. The outer frame is stored, as
// FitToContents expects.
void CtxChartListDlg::SaveOnClose() {
  if (m_saved) return;
  m_saved = true;
  SaveColumnWidths();
  ChartListSettings& settings = ChartListSettingsInUse();
  const QRect outer = frameGeometry();
  settings.startX = outer.x();
  settings.startY = outer.y();
  settings.sizeX = outer.width();
  settings.sizeY = outer.height();
}

// Accepting, rejecting and closing a QDialog pass through done, so the placement is saved before
// the window is hidden.
void CtxChartListDlg::done(int result) {
  SaveOnClose();
  QDialog::done(result);
}
