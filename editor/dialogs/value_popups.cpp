// The value chooser popups.

#include "editor/dialogs/value_popups.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "appcore/chart_attachments.h"
#include "editor/dialogs/obj_attributes.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "editor/dialogs/text_popups.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_handle.h"

namespace {

// Lets the user pick an attribute value from a popup and returns the choice to the attribute
// sheet. PopupChoosers creates a popup for one question, runs it and passes on its result: mostly
// the chosen row plus one, for colours a colour result, and for the list editor a separate set of
// values. The table popups work out row height and size from their entries in Build and then place
// themselves with PlaceInside, so Build must come first. The two rectangles here replace the real
// screen areas while they are not empty.
QRect g_desktopForTesting;
QRect g_workAreaForTesting;

int scrollBarRoom(const QWidget* widget) { return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1; }

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255. A negative value
// stands for no usable colour and shows as white.
QColor rgbColour(std::int32_t rgb) {
  if (rgb < 0) return Qt::white;
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The check box and tick the list editor and the attribute sheet share.
void drawTick(QPainter& painter, const QPoint& origin, int x0, int h) {
  // Three strokes one pixel apart make the tick thick. With h = 20, y runs from 8 to 10, and the
  // first stroke goes from height 8 down to 11 and up to 4.
  for (int y = h / 2 - 2; y <= h / 2; ++y) {
    const QPoint start = origin + QPoint(x0, y);
    const QPoint middle = origin + QPoint(x0 + 3, y + 3);
    const QPoint end = origin + QPoint(x0 + 10, y - 4);
    painter.drawLine(start, middle);
    painter.drawLine(middle, end);
  }
}

}  // namespace

// --- ChooserPopup -----------------------------------------------------------------------------

ChooserPopup::ChooserPopup(int x, int y, int width, int dismissed, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), m_x(x), m_y(y), m_width(width), m_dismissed(dismissed) {}

// Passing empty rectangles switches the override off again, since both area methods test for that.
void ChooserPopup::SetScreenAreasForTesting(const QRect& desktop, const QRect& workArea) {
  g_desktopForTesting = desktop;
  g_workAreaForTesting = workArea;
}

QRect ChooserPopup::DesktopArea() {
  if (!g_desktopForTesting.isEmpty()) return g_desktopForTesting;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

QRect ChooserPopup::WorkArea() {
  if (!g_workAreaForTesting.isEmpty()) return g_workAreaForTesting;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // availableGeometry leaves out space the system reserves, such as a task bar; DesktopArea
  // includes it.
  return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

// Shifts the requested position back from the right and bottom edge, then in from the left and
// top, which win if the popup is too large. With a 1920-pixel area from 0 and margin 1, a popup
// 200 wide asked for at 1800 lands at 1719.
void ChooserPopup::PlaceInside(const QSize& size, const QRect& area, int margin) {
  const QRect inner = area.adjusted(margin, margin, -margin, -margin);
  int x = m_x, y = m_y;
  if (x + size.width() > inner.right() + 1) x = inner.right() + 1 - size.width();
  if (y + size.height() > inner.bottom() + 1) y = inner.bottom() + 1 - size.height();
  x = std::max(x, inner.left());
  y = std::max(y, inner.top());
  setGeometry(QRect(QPoint(x, y), size));
}

void ChooserPopup::mousePressEvent(QMouseEvent* event) {
  // A Qt popup window also receives presses made outside it, with positions beyond its own
  // rectangle.
  if (!rect().contains(event->position().toPoint())) {
    OnClickOutside();
    return;
  }
  QDialog::mousePressEvent(event);
}

// --- PopupSheet -------------------------------------------------------------------------------

PopupSheet::PopupSheet(ChooserPopup* popup) : TabView(popup), m_popup(popup) {
  setFrameShape(QFrame::NoFrame);
  // The columns are made as wide as the popup: nothing scrolls sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, move events would arrive just while a button is held, and the current cell
  // couldn't follow the pointer.
  viewport()->setMouseTracking(true);
}

void PopupSheet::DrawCellFrame(QPainter& painter, int, int, const QRect& cell) {
  painter.fillRect(cell, palette().base());
  painter.setPen(palette().color(QPalette::Text));
}

void PopupSheet::DrawCurrentCell(QPainter& painter, const QRect& cell) {
  QPen dotted(palette().color(QPalette::Text));
  dotted.setStyle(Qt::DotLine);
  painter.setPen(dotted);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(cell.adjusted(1, 1, -3, -3));
}

// Makes the choosable cell under the pointer current; the comparison avoids setting it again for
// each move within the same cell.
void PopupSheet::mouseMoveEvent(QMouseEvent* event) {
  const int row = RowAt(static_cast<int>(event->position().y()));
  const int column = ColumnAt(static_cast<int>(event->position().x()));
  if (IsChoosable(row, column) && (row != CurrentRow() || column != CurrentColumn())) SetCurrentCell(row, column);
}

// A right press is tested before the cell, so it counts wherever it lands. A left press on a cell
// that can't be chosen is dropped, and others go on to TabView.
void PopupSheet::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    OnRightClick();
    return;
  }
  const int row = RowAt(static_cast<int>(event->position().y()));
  const int column = ColumnAt(static_cast<int>(event->position().x()));
  if (!IsChoosable(row, column)) return;
  TabView::mousePressEvent(event);
}

void PopupSheet::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units, so a delta of 240 scrolls two rows up. Less than a full notch in one
  // event divides to 0 and scrolls nothing.
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0) ScrollToRow(FirstVisibleRow() - notches);
  event->accept();
}

void PopupSheet::OnRightClick() { m_popup->reject(); }

// --- DraskSimpleListDlg -----------------------------------------------------------------------

DraskSimpleListDlg::DraskSimpleListDlg(int x, int y, int width, const std::string& entries, QWidget* parent)
    : ChooserPopup(x, y, width, 0, parent), m_list(new QListWidget(this)) {
  m_list->setObjectName(QString::number(kSimpleListBoxId));
  m_list->setMouseTracking(true);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const std::string& entry : editor::SplitChooserEntries(entries, editor::kSimpleListTextLimit)) {
    m_list->addItem(AnsiToQString(entry));
  }
  // Starts at 2 for the layout's margin of one pixel above and below. The scroll bars are off, so
  // the height has to cover the rows in full.
  int height = 2;
  for (int i = 0; i < m_list->count(); ++i) height += m_list->sizeHintForRow(i);
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(m_list);
  PlaceInside(QSize(width, height), DesktopArea(), 1);
  // Mouse events go to the viewport and key events to the list itself, so the filter is needed on
  // both.
  m_list->viewport()->installEventFilter(this);
  m_list->installEventFilter(this);
  // itemEntered needs the mouse tracking set above. It makes the hovered entry current, which lets
  // a single press choose it in eventFilter.
  connect(m_list, &QListWidget::itemEntered, m_list, [this](QListWidgetItem* item) { m_list->setCurrentItem(item); });
}

bool DraskSimpleListDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      done(0);
      return true;
    }
    QListWidgetItem* item = m_list->itemAt(mouse->position().toPoint());
    if (watched == m_list->viewport() && item) {
      // Hovering has normally made the item current, so one press picks it. A press on another
      // item just selects it, and a double click picks at once. The result is row + 1, because 0
      // means dismissed.
      if (item == m_list->currentItem() || event->type() == QEvent::MouseButtonDblClick) {
        done(m_list->row(item) + 1);
      } else {
        m_list->setCurrentItem(item);
      }
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // With no current entry currentRow is -1, so an empty list returns 0, the same as a
      // dismissal.
      done(m_list->currentRow() + 1);
      return true;
    }
    if (key == Qt::Key_Escape) {
      done(0);
      return true;
    }
  }
  return ChooserPopup::eventFilter(watched, event);
}

// --- DraskEnumDlg -------------------------------------------------------------------------------

TVEnum::TVEnum(ChooserPopup* popup) : PopupSheet(popup) {}

// Sizes the table to its entries up to visibleRows and shows the scroll bar beyond that, taking
// its room from the column. An empty list still gets the height of one row but no current cell.
void TVEnum::Build(const std::vector<std::string>& entries, int width, int visibleRows, int current) {
  m_entries = entries;
  m_rowHeight = fontMetrics().height() + 2;
  const bool scrolls = static_cast<int>(entries.size()) > visibleRows;
  setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  resize(width, m_rowHeight * std::max(1, std::min(visibleRows, static_cast<int>(entries.size()))));
  InsertColumns(0, 1, width - (scrolls ? scrollBarRoom(this) : 0));
  InsertRows(0, static_cast<int>(entries.size()), m_rowHeight);
  if (!entries.empty()) SetCurrentCell(std::clamp(current, 0, static_cast<int>(entries.size()) - 1), 0);
}

void TVEnum::DrawCell(QPainter& painter, int row, int, const QRect& cell) {
  painter.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   AnsiToQString(m_entries[static_cast<std::size_t>(row)]));
}

// Row 0 is reported as 1, which keeps 0 free for a dismissed popup.
void TVEnum::StartEdit(int row, int) { m_popup->done(row + 1); }

bool TVEnum::OnKeyDown(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return false;
  m_popup->reject();
  return true;
}

DraskEnumDlg::DraskEnumDlg(int x, int y, int width, const std::string& entries, int current, QWidget* parent)
    : ChooserPopup(x, y, width, 0, parent), m_sheet(new TVEnum(this)) {
  const std::vector<std::string> names = editor::SplitChooserEntries(entries);
  const int rowHeight = m_sheet->fontMetrics().height() + 2;
  // Shows one row fewer than would fit: 1040 pixels at 18 per row give 57, so 56 are visible. The
  // outer max keeps at least one row.
  const int visible = std::max(1, WorkArea().height() / rowHeight - 1);
  m_sheet->Build(names, width, visible, current);
  m_sheet->move(0, 0);
  PlaceInside(m_sheet->size(), WorkArea());
  m_sheet->setFocus();
}

// --- DraskColorDlg ------------------------------------------------------------------------------

TVColor::TVColor(ChooserPopup* popup, GraphDict_t* library) : PopupSheet(popup), m_library(library) {}

// Lays the colours out row by row and returns the width in use, which can differ from the one
// asked for, as each column gets a whole number of pixels.
int TVColor::Build(int width, const std::string& current) {
  m_cells = editor::ColourCells(m_library);
  m_rowHeight = fontMetrics().height() + 2;
  // Rounds up so that a partly filled last row counts: ten cells in three columns would need (10 +
  // 2) / 3 = 4 rows.
  const int rows = (static_cast<int>(m_cells.size()) + editor::kColourColumns - 1) / editor::kColourColumns;
  // The bar is already on when the rows exactly fill the view, unlike in TVEnum, which waits for
  // one more.
  const bool scrolls = rows >= editor::kColourVisibleRows;
  const int room = scrolls ? scrollBarRoom(this) : 0;
  const int column = std::max(1, (width - room) / editor::kColourColumns);
  setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int shown = std::min(rows, editor::kColourVisibleRows);
  resize(column * editor::kColourColumns + room, m_rowHeight * shown);
  InsertColumns(0, editor::kColourColumns, column);
  InsertRows(0, rows, m_rowHeight);
  const int cell = editor::InitialColourCell(m_cells, current);
  SetCurrentCell(cell / editor::kColourColumns, cell % editor::kColourColumns);
  return column * editor::kColourColumns + room;
}

// Gives -1 for the unused places after the last colour as well as for positions outside the table;
// drawing, framing and choosing all test for it.
int TVColor::CellIndex(int row, int column) const {
  if (row < 0 || column < 0 || column >= editor::kColourColumns) return -1;
  const int cell = row * editor::kColourColumns + column;
  return cell < static_cast<int>(m_cells.size()) ? cell : -1;
}

int TVColor::ChosenColour() const {
  const int cell = CellIndex(CurrentRow(), CurrentColumn());
  return cell < 0 ? -1 : editor::ColourResult(m_cells, cell, m_library);
}

void TVColor::DrawCell(QPainter& painter, int row, int column, const QRect& cell) {
  const int index = CellIndex(row, column);
  if (index < 0) return;
  const int h = m_rowHeight;
  const QPoint o = cell.topLeft();
  painter.setPen(Qt::black);
  if (index == 0) {
    const QRect box(o + QPoint(3, 3), o + QPoint(h, h - 5));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    painter.drawText(QRect(o + QPoint(h + 5, 0), cell.bottomRight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("no color"));
    return;
  }
  const editor::ColourCell& colour = m_cells[static_cast<std::size_t>(index)];
  GraphColour value;
  const DictNode* node = GraphDict_GetColour(colour.colour, m_library);
  // Either lookup can fail; -1 then makes rgbColour paint the sample white.
  if (!node || !GraphDict_GetColor(node->key, m_library, &value)) value.rgb = -1;
  const QRect box(o + QPoint(3, 3), o + QPoint(h, h - 4));
  painter.fillRect(box, rgbColour(value.rgb));
  painter.drawRect(box);
  painter.drawText(QRect(o + QPoint(h + 5, 0), cell.bottomRight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   AnsiToQString(colour.name));
}

void TVColor::DrawCurrentCell(QPainter& painter, const QRect& cell) {
  if (CellIndex(CurrentRow(), CurrentColumn()) >= 0) PopupSheet::DrawCurrentCell(painter, cell);
}

void TVColor::StartEdit(int row, int column) {
  // The result comes from the current cell, while the test uses the cell passed in, so that cell
  // must already be current.
  if (CellIndex(row, column) >= 0) m_popup->done(ChosenColour());
}

bool TVColor::OnKeyDown(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return false;
  m_popup->reject();
  return true;
}

DraskColorDlg::DraskColorDlg(int x, int y, int width, GraphDict_t* library, const std::string& current,
                             QWidget* parent)
    : ChooserPopup(x, y, width, -1, parent), m_sheet(new TVColor(this, library)) {
  m_sheet->Build(width, current);
  m_sheet->move(0, 0);
  PlaceInside(m_sheet->size(), DesktopArea());
  m_sheet->setFocus();
}

// --- EdiListDlg ---------------------------------------------------------------------------------

TVList::TVList(ChooserPopup* popup, const editor::AttrRow& row) : PopupSheet(popup) {
  // The popup works on its own copy, so ticking entries doesn't touch the marks of the sheet's
  // row. classItem is set apart, and both steps must be done before OfferListValues reads the
  // copy.
  m_row.CopyFrom(row);
  m_row.classItem = row.classItem;
  m_offer = editor::OfferListValues(m_row);
}

int TVList::Build(int width) {
  const QFontMetrics metrics = fontMetrics();
  m_rowHeight = metrics.height() + 4;
  const int count = static_cast<int>(m_offer.offered.size());
  for (const std::uint16_t value : m_offer.offered) {
    // List values count from 1 and the dictionary's names from 0, so value 3 is looked up at index
    // 2. A value without a name is treated as having an empty one.
    const char* name = Dict_GetValueName(value - 1, m_row.attrItem, m_row.dictionary);
    width = std::max(width, metrics.horizontalAdvance(AnsiToQString(name ? name : "")));
  }
  // At most 16 rows show: 20 offered values give a table 16 rows high with a scroll bar.
  const bool scrolls = count > 16;
  setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  resize(width, m_rowHeight * std::max(1, std::min(count, 16)));
  InsertColumns(0, 1, width - (scrolls ? scrollBarRoom(this) : 0));
  InsertRows(0, count, m_rowHeight);
  if (count > 0) SetCurrentCell(0, 0);
  return width;
}

void TVList::DrawCell(QPainter& painter, int row, int, const QRect& cell) {
  const int h = m_rowHeight;
  const QPoint o = cell.topLeft();
  const std::uint16_t value = m_offer.offered[static_cast<std::size_t>(row)];
  const char* name = Dict_GetValueName(value - 1, m_row.attrItem, m_row.dictionary);
  painter.setPen(Qt::black);
  painter.drawRect(QRect(o + QPoint(4, 3), o + QPoint(h - 4, h - 5)));
  if (IsMarked(row)) drawTick(painter, o, 7, h);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(o + QPoint(h + 5, 0), cell.bottomRight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::number(value) + QStringLiteral(": ") + AnsiToQString(name ? name : ""));
}

void TVList::DrawCurrentCell(QPainter& painter, const QRect& cell) {
  QPen dotted(palette().color(QPalette::Text));
  dotted.setStyle(Qt::DotLine);
  painter.setPen(dotted);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(cell.topLeft() + QPoint(2, 1), cell.topLeft() + QPoint(cell.width() - 3, cell.height() - 2)));
}

// Toggles the tick and leaves the popup open, since several values can be chosen. The row indexes
// marked just as it indexes offered in DrawCell.
void TVList::StartEdit(int row, int) {
  if (row < 0 || row >= static_cast<int>(m_offer.marked.size())) return;
  m_offer.marked[static_cast<std::size_t>(row)] = !m_offer.marked[static_cast<std::size_t>(row)];
  viewport()->update();
}

bool TVList::OnKeyDown(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return false;
  m_popup->reject();
  return true;
}

EdiListDlg::EdiListDlg(int x, int y, int width, const editor::AttrRow& row, QWidget* parent)
    : ChooserPopup(x, y, width, 1, parent), m_sheet(new TVList(this, row)) {
  m_sheet->Build(width);
  m_sheet->move(0, 0);
  PlaceInside(m_sheet->size(), DesktopArea());
  m_sheet->setFocus();
}

// m_chosen must be filled before done(1) ends the popup, because ListEditor reads it once Run has
// returned 1.
void EdiListDlg::OnOK() {
  m_chosen = m_sheet->Collect();
  done(1);
}

// --- DraskGraphPrimDlg --------------------------------------------------------------------------

namespace {

// Goes in two steps, from the position in the library's order to a key and from the key to the
// entry. Kind 1 is symbols, 2 is lines and anything else is areas.
const DictNode* libraryEntry(int kind, GraphDict_t* library, int index) {
  if (kind == 1) return GraphDict_GetSymbol(GraphDict_GetSymbolOrderKey(index, library), library);
  if (kind == 2) return GraphDict_GetLine(GraphDict_GetLineOrderKey(index, library), library);
  return GraphDict_GetRegion(GraphDict_GetAreaOrderKey(index, library), library);
}

// Must tell the kinds apart as libraryEntry does, since this count bounds the indexes passed
// there.
int libraryEntryCount(int kind, GraphDict_t* library) {
  if (kind == 1) return GraphDict_GetSymbolOrderCount(library);
  if (kind == 2) return GraphDict_GetLineOrderCount(library);
  return GraphDict_GetAreaOrderCount(library);
}

// A national text as ANSI (the row's text for type-ahead).
std::string ansiOfNational(const std::string& bytes) {
  return platform::win::fromUtf16(NationalToQString(bytes).toStdU16String(), platform::win::ansiCodePage());
}

}  // namespace

TVGraphPrim::TVGraphPrim(ChooserPopup* popup, _chart_* chart, int kind, TVObjAttributes* owner, int row)
    : PopupSheet(popup),
      m_chart(chart),
      m_library(chart ? GetChartOutputObject(chart) : nullptr),
      m_kind(kind),
      m_owner(owner),
      m_ownerRow(row) {
  // A missing entry keeps its place with an empty name, so a row number stays equal to the
  // position in the library, and row + 1 still names the right entry.
  for (int i = 0; i < libraryEntryCount(kind, m_library); ++i) {
    const DictNode* node = libraryEntry(kind, m_library, i);
    m_present.push_back(node != nullptr);
    m_names.push_back(node && node->name ? node->name : "");
  }
}

void TVGraphPrim::Build(int width) {
  m_rowHeight = 8 * fontMetrics().averageCharWidth();
  const int count = EntryCount();
  const bool scrolls = count >= kGraphPrimVisibleRows;
  const int room = scrolls ? scrollBarRoom(this) : 0;
  setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  resize(width, m_rowHeight * std::clamp(count, 1, kGraphPrimVisibleRows));
  InsertColumns(0, 1, width - room);
  // An empty library gets one row, which carries the message from CellText.
  InsertRows(0, std::max(count, 1), m_rowHeight);
  if (count == 0) return;
  const editor::AttrRow* owning =
      m_owner && m_ownerRow >= 0 && m_ownerRow < static_cast<int>(m_owner->Rows().size())
          ? &m_owner->Rows()[static_cast<std::size_t>(m_ownerRow)]
          : nullptr;
  // Opens at the entry found for the text already in the owning row, or at the first entry when
  // there is no such row.
  const int current = owning ? editor::FindByPrefix(m_names, owning->text) : 0;
  SetCurrentCell(current, 0);
  ScrollToRow(current);
}

// The count is tested first, because with an empty library row 0 has no element in m_present.
QString TVGraphPrim::CellText(int row) const {
  if (EntryCount() == 0) return QStringLiteral("Graphic Library contains no values");
  if (!m_present[static_cast<std::size_t>(row)]) return QStringLiteral("??? - wrong value in the Graphic Library");
  return AnsiToQString(m_names[static_cast<std::size_t>(row)]);
}

QRect TVGraphPrim::PreviewBox(const QRect& cell) const {
  const int h = cell.height();
  return QRect(cell.topLeft() + QPoint(h + 5, 5), cell.topLeft() + QPoint(cell.width() - 10, h - 7));
}

void TVGraphPrim::DrawCell(QPainter& painter, int row, int, const QRect& cell) {
  painter.setPen(palette().color(QPalette::Text));
  if (EntryCount() == 0) {
    painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, CellText(row));
    return;
  }
  if (!m_present[static_cast<std::size_t>(row)]) {
    painter.drawText(cell.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, CellText(row));
    return;
  }
  painter.drawText(cell.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, CellText(row));
  DrawPreview(painter, row, cell);
}

void TVGraphPrim::DrawPreview(QPainter& painter, int row, const QRect& cell) {
  const std::string& name = m_names[static_cast<std::size_t>(row)];
  const int w = cell.width(), h = cell.height();
  const QRect box = PreviewBox(cell);
  if (m_kind == 3) {
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(box);
  }
  // The drawer paints into an image of the preview's own area, so that
  // nothing it draws reaches beyond it.
  const QRect area = m_kind == 3 ? box.adjusted(1, 1, 0, 0) : cell;
  // Symbols and lines get an image of the whole cell, areas one inside the frame just drawn, so
  // the coordinates below are relative to that image.
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter lives in this inner block so that it has ended before the image is drawn onto
    // the cell.
    QPainter imagePainter(&image);
    output::PCOutputI engine(m_chart);
    output::PCDrawer drawer(&engine);
    platform::gdi::HDC dc = platform::gdi::createPainterDC(imagePainter);
    if (m_kind == 1) {
      // Centres the symbol in the part to the right of a square of the cell's height: for 300 by
      // 64 that is x = 64 + 118 = 182 and y = 32.
      drawer.DrawSymbolAt(dc, m_library, name.c_str(), h + (w - h) / 2, h / 2);
    } else if (m_kind == 2) {
      const _xy_ line[2] = {{h + 5, h / 2}, {w - 10, h / 2}};
      drawer.PC_DrawLine(dc, m_library, name.c_str(), 2, line);
    } else {
      drawer.DrawRegionSample(dc, m_library, name.c_str(), area.width(), area.height());
    }
    // Released while imagePainter still exists, since the context was created on it.
    platform::gdi::DeleteDC(dc);
  }
  painter.drawImage(area.topLeft(), image);
}

void TVGraphPrim::StartEdit(int row, int) {
  if (EntryCount() > 0) m_popup->done(row + 1);
}

// Typing edits the text of the owning row itself and moves to the entry found for it. The change
// is made key by key, and the Escape branch doesn't undo it.
bool TVGraphPrim::OnKeyDown(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    m_popup->reject();
    return true;
  }
  if (!m_owner || m_ownerRow < 0 || m_ownerRow >= static_cast<int>(m_owner->Rows().size())) return false;
  editor::AttrRow& owning = m_owner->Rows()[static_cast<std::size_t>(m_ownerRow)];
  std::string typed = ansiOfNational(owning.text);
  const QString key = event->text();
  const bool character = key.size() == 1 && (key[0].isLetterOrNumber() || key[0] == QLatin1Char('_'));
  if (event->key() == Qt::Key_Backspace) {
    // Backspace on an empty text counts as handled, and the row isn't marked as modified.
    if (typed.empty()) return true;
    typed.pop_back();
  } else if (character) {
    // The key is lower-cased first, so A typed after lig gives liga.
    typed += platform::win::fromUtf16(key.toLower().toStdU16String(), platform::win::ansiCodePage());
  } else {
    return false;
  }
  if (typed.empty()) {
    owning.SetValue(nullptr);
  } else {
    owning.SetValue(typed.c_str());
  }
  owning.modified = 1;
  m_owner->viewport()->update();
  if (EntryCount() > 0) {
    const int found = editor::FindByPrefix(m_names, owning.text);
    SetCurrentCell(found, 0);
    ScrollToRow(found);
  }
  return true;
}

DraskGraphPrimDlg::DraskGraphPrimDlg(int x, int y, int width, _chart_* chart, int kind, TVObjAttributes* owner, int row,
                                     QWidget* parent)
    : ChooserPopup(x, y, width, 0, parent), m_sheet(new TVGraphPrim(this, chart, kind, owner, row)) {
  m_sheet->Build(width);
  m_sheet->move(0, 0);
  PlaceInside(m_sheet->size(), DesktopArea());
  m_sheet->setFocus();
}

// --- PopupChoosers ------------------------------------------------------------------------------

int PopupChoosers::SimpleList(const std::string& entries, const QPoint& at, int width) {
  DraskSimpleListDlg popup(at.x(), at.y(), width, entries, m_sheet);
  return popup.Run();
}

int PopupChoosers::Enumeration(const std::string& entries, const QPoint& at, int width) {
  // The 0 makes the first entry current, whatever value the row holds.
  DraskEnumDlg popup(at.x(), at.y(), width, entries, 0, m_sheet);
  return popup.Run();
}

bool PopupChoosers::ListEditor(const editor::AttrRow& row, const QPoint& at, int width,
                               std::vector<std::uint16_t>& chosen) {
  EdiListDlg popup(at.x(), at.y(), width, row, m_sheet);
  // On other results chosen keeps what the caller had in it.
  if (popup.Run() != 1) return false;
  chosen = popup.Chosen();
  return true;
}

int PopupChoosers::Colour(GraphDict_t* library, const std::string& current, const QPoint& at, int width) {
  DraskColorDlg popup(at.x(), at.y(), width, library, current, m_sheet);
  return popup.Run();
}

int PopupChoosers::GraphicPrimitive(int kind, GraphDict_t*, const std::string&, const QPoint& at, int width) {
  // The library and name passed in aren't used: the popup gets its library from the chart and its
  // starting text from the sheet's current row.
  const int row = m_sheet->CurrentRow();
  DraskGraphPrimDlg popup(at.x(), at.y(), width, m_chart, kind, m_sheet, row, m_sheet);
  return popup.Run();
}

void PopupChoosers::TextPopup(int row, const QPoint& at, int width) {
  // Unlike the choosers above, this popup is modeless: show returns at once and there is no
  // result. It is made with new because it deletes itself on close, when it also hands a changed
  // text to the sheet.
  auto* popup = new EdiTextDlg(at.x(), at.y(), width, m_sheet, row);
  popup->show();
}
