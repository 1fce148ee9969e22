/*
 * Shows the points of a geometry as an editable grid with buttons, shortcuts and a context menu.
 * The sheet object holds the rows and decides what may be edited; the pane sends it commands and
 * cell texts, then renders the grid again from its state. Attach must come first, as it hands over
 * the document and runs the initial update. One command table feeds buttons, keys and menu alike.
 * The m_busy counter marks changes made by the pane itself, so that they do not move the map, and
 * a shared list of panes lets new settings reach each open table.
 */
#include "workspace/widgets/geometry_sheet_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <array>

#include "appcore/shell/settings_store.h"
#include "chart/model/chart_dictionaries.h"
#include "platform/win/codepage.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/widgets/options_sheet.h"
#include "workspace/widgets/sizing_controls_manager.h"
#include "workspace/widgets/view_docking_bar.h"
#include "workspace/workbench_document.h"

Q_DECLARE_METATYPE(velgrid::GeometryRow)

namespace velgrid {
namespace {

constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;
// Cells are numbered from 0 to 7; cells 0 and 3 stay blank.
constexpr int kImageCount = 8;
// Has to agree with the header labels in SetupGrid and the texts in RenderRow.
constexpr int kColumns = 6;
constexpr int kCatalogueVersion = 33;  // "S57_3Eng1", the catalogue with the horizontal datums

// Non-owning pointers: a pane enters itself in its constructor and leaves in its destructor. The
// static inside the function is created at first use, whatever the start-up order.
std::vector<CGeometrySheetView*>& paneList() {
  static std::vector<CGeometrySheetView*> panes;
  return panes;
}

std::function<void(CGeometrySheetView&)>& optionsHandler() {
  static std::function<void(CGeometrySheetView&)> handler;
  return handler;
}

// Shared by all panes: the first one to be initialised reads the stored settings, and later ones
// must not read them again over changes made meanwhile.
bool settingsLoaded = false;

// Red sits in the lowest byte and blue in the third, so 0xC80000 gives red 0, green 0, blue 200.
QColor colourOf(std::uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>(colorref >> 8 & 0xFF),
                static_cast<int>(colorref >> 16 & 0xFF));
}

QString idName(int id) { return QString::number(id); }

}  // namespace

QPixmap GeometryRowImages() {
  // Drawn on the transparent colour of the strip, magenta, then made clear.
  QImage strip(kImageWidth * kImageCount, kImageHeight, QImage::Format_RGB32);
  // Antialiasing stays off while drawing: blended edge pixels would no longer equal the magenta
  // exactly and would survive the mask as a coloured fringe.
  strip.fill(QColor(255, 0, 255));
  QPainter p(&strip);
  const QColor ink(30, 30, 30), first(200, 40, 40), end(30, 140, 40), node(190, 150, 0);
  // Left edge of a picture in the strip; cell 5 begins at x 80.
  const auto cell = [](int i) { return QPoint(i * kImageWidth, 0); };
  // 1 vertex: a small dot on a line.
  p.setPen(QPen(ink, 1));
  p.drawLine(cell(1) + QPoint(1, 7), cell(1) + QPoint(14, 7));
  p.setBrush(ink);
  p.drawEllipse(cell(1) + QPoint(6, 5), 4, 4);
  // 2 node between edges: a filled square.
  p.setBrush(node);
  p.drawRect(QRect(cell(2) + QPoint(3, 3), QSize(9, 9)));
  // 4 first node of a chain, 5 its end: arrows out of and into a square.
  for (const auto& [i, colour, outwards] : {std::tuple{4, first, true}, std::tuple{5, end, false}}) {
    p.setBrush(colour);
    p.setPen(QPen(colour, 1));
    p.drawRect(QRect(cell(i) + QPoint(1, 4), QSize(6, 6)));
    p.drawLine(cell(i) + QPoint(8, 7), cell(i) + QPoint(14, 7));
    // Both strokes of the head run from the tip back to x 11. With the tip at 14 the arrow points
    // away from the square, with the tip at 8 towards it.
    const int tip = outwards ? 14 : 8;
    const int back = outwards ? 11 : 11;
    p.drawLine(cell(i) + QPoint(tip, 7), cell(i) + QPoint(back, 4));
    p.drawLine(cell(i) + QPoint(tip, 7), cell(i) + QPoint(back, 10));
  }
  // 6 end of a ring, 7 its first node: circles.
  for (const auto& [i, colour] : {std::pair{6, end}, std::pair{7, first}}) {
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    // Centre and radii, not a rectangle: the ring reaches from 2 to 12 in the cell, and the dot
    // inside has radius 1.
    p.drawEllipse(cell(i) + QPoint(7, 7), 5, 5);
    p.setBrush(colour);
    p.drawEllipse(cell(i) + QPoint(7, 7), 1, 1);
  }
  p.end();
  QPixmap pixmap = QPixmap::fromImage(strip);
  pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
  return pixmap;
}

// ---- The delegate -------------------------------------------------------------------------------

QWidget* GeometryCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  // Returning null keeps the editor from opening. The sheet is asked again here, as its answer may
  // have changed since the cell's flags were set.
  if (!m_view.BeginCellEdit(index.row(), index.column())) return nullptr;
  return QStyledItemDelegate::createEditor(parent, option, index);
}

void GeometryCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  (void)model;
  const auto* line = qobject_cast<QLineEdit*>(editor);
  if (!line) return;
  // The pane writes the accepted cell (and its neighbours) itself; a refused text goes.
  if (m_view.EndCellEdit(index.row(), index.column(), line->text()) == EditOutcome::kRefusedBeep) QApplication::beep();
}

// ---- The pane's commands ---------------------------------------------------------------------------

// The pane's commands, a row each in the order of the context menu (menu
// 156): the number, the form's button that runs it too (0: none), the menu
// text (null: keys or buttons only), the keys of accelerator table 157, how
// it runs on the current row (giving the row to focus afterwards) and when
// it is enabled and checked. A row without a handler holds its key and is
// never enabled.
struct CGeometrySheetView::Command {
  int id;
  // RunCommand accepts this number as well as the command's own, which is how a clicked button
  // finds its row.
  int button;
  const char* text;
  bool separatorBefore;
  std::array<QKeyCombination, 2> keys;  // unused slots Qt::Key_unknown
  // A negative result leaves the focus where it is; setting beep sounds the signal after the
  // command.
  int (*run)(CGeometrySheetView& pane, int row, bool& beep);
  // May be null only where run is null too, since IsCommandEnabled tests run first and then calls
  // this unchecked.
  bool (*enabled)(const CGeometrySheetView& pane, int row);
  bool (*checked)(const CGeometrySheetView& pane);  // null: no check mark
};

std::span<const CGeometrySheetView::Command> CGeometrySheetView::Commands() {
  using P = CGeometrySheetView;
  const auto always = [](const P&, int) { return true; };
  // Static, so the span returned here and the pointers from FindCommand stay valid. The lambdas
  // capture nothing, which lets them convert to plain function pointers. Handlers whose sheet call
  // yields no row use the comma operator to hand back the current one. The order of rows with a
  // text is the order in the menu.
  static const Command kCommands[] = {
      {kCmdFollowHighlight, 0, "&Highlight", false, {},
       [](P& p, int row, bool&) { return p.m_sheet.ToggleFollowMode(1, p.m_lastRow), row; }, always,
       [](const P& p) { return p.m_sheet.FollowMode() == 1; }},
      {kCmdFollowOverview, 0, "&Overview", false, {},
       [](P& p, int row, bool&) { return p.m_sheet.ToggleFollowMode(2, p.m_lastRow), row; }, always,
       [](const P& p) { return p.m_sheet.FollowMode() == 2; }},
      {kCmdInsertVertexAfter, kCtlNewVertex, "&New Vertex\tCtrl+A", true, {Qt::CTRL | Qt::Key_A},
       [](P& p, int row, bool& beep) { return p.m_sheet.InsertVertexAfter(row, &beep); },
       [](const P& p, int row) { return p.m_sheet.CanInsertAfter(row); }, nullptr},
      {kCmdNewNode, kCtlNewNode, "New Node\tIns", false, {QKeyCombination(Qt::Key_Insert)},
       [](P& p, int row, bool&) { return p.m_sheet.NewNode(row); },
       [](const P& p, int row) { return p.m_sheet.CanNewNode(row); }, nullptr},
      {kCmdDeletePoint, kCtlDelete, "&Delete\tDel", false, {QKeyCombination(Qt::Key_Delete)},
       [](P& p, int row, bool&) { return p.m_sheet.DeletePoint(row); },
       [](const P& p, int row) { return p.m_sheet.CanDelete(row); }, nullptr},
      {kCmdCopyCoordinate, 0, "Copy Coordinate\tCtrl+C", true, {Qt::CTRL | Qt::Key_C},
       [](P& p, int row, bool&) { return p.m_sheet.CopyCoordinate(row), row; },
       [](const P& p, int) { return p.m_sheet.CanCopy(); }, nullptr},
      {kCmdPasteCoordinate, 0, "Paste Coordinate\tCtrl+V", false, {Qt::CTRL | Qt::Key_V},
       [](P& p, int row, bool&) { return p.m_sheet.PasteCoordinate(row), row; },
       [](const P& p, int) { return p.m_sheet.CanPaste(); }, nullptr},
      {kCmdSheetOptions, 0, "Options...", true, {}, [](P& p, int row, bool&) { return p.ShowOptions(), row; }, always,
       nullptr},
      // Keys and buttons only.
      {kCmdInsertVertexBefore, 0, nullptr, false, {},
       [](P& p, int row, bool& beep) { return p.m_sheet.InsertVertexBefore(row, &beep); },
       [](const P& p, int row) { return p.m_sheet.CanInsertBefore(row); }, nullptr},
      {kCmdUndo, 0, nullptr, false, {Qt::ALT | Qt::Key_Backspace, Qt::CTRL | Qt::Key_Z},
       [](P& p, int row, bool&) { return p.m_port ? p.m_port->UndoCommand() : void(), row; }, always, nullptr},
      {kCmdRedo, 0, nullptr, false, {Qt::CTRL | Qt::Key_Y},
       [](P& p, int row, bool&) { return p.m_port ? p.m_port->RedoCommand() : void(), row; }, always, nullptr},
      {kCtlTreeButton, kCtlTreeButton, nullptr, false, {},
       [](P& p, int row, bool&) { return p.m_sheet.LocateInTree(), row; },
       [](const P& p, int) { return p.m_sheet.CanLocateInTree(); }, nullptr},
      {kCmdSheetProperties, 0, nullptr, false, {Qt::ALT | Qt::Key_Return}, nullptr, nullptr, nullptr},
  };
  return kCommands;
}

const CGeometrySheetView::Command* CGeometrySheetView::FindCommand(int id) {
  for (const Command& command : Commands())
    if (command.id == id || (command.button != 0 && command.button == id)) return &command;
  return nullptr;
}

// ---- The pane -------------------------------------------------------------------------------------

CGeometrySheetView::CGeometrySheetView(QWidget* parent) : QWidget(parent), m_images(GeometryRowImages()) {
  setObjectName(idName(kDlgGeometrySheet));
  BuildForm();
  BuildShortcuts();
  paneList().push_back(this);
}

CGeometrySheetView::~CGeometrySheetView() {
  // Leaves the list first, so that RebuildAllPanes cannot reach a pane being destroyed.
  std::erase(paneList(), this);
  // A pane that was never initialised may not have loaded the settings, and saving then could
  // replace the stored ones with defaults.
  if (m_initialised) SaveSheetSettings(appcore::AppSettings());
  m_sheet.SetDocument(nullptr, nullptr);
  SetDocument(nullptr);
}

void CGeometrySheetView::BuildForm() {
  // The top row from left to right, each control as wide as its text needs;
  // the grid fills the row's width below it.
  constexpr int kMargin = 4, kGap = 4, kRowHeight = 22, kGridHeight = 116;
  int x = kMargin;
  const auto place = [&](QWidget* control, int width) {
    // Places a control at x and moves x past it, so the order of the calls below is the order on
    // screen.
    control->setGeometry(x, kMargin, width, kRowHeight);
    x += width + kGap;
  };
  const auto button = [&](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(idName(id));
    b->setToolTip(QString());
    connect(b, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
    // Text width plus 14, but at least 26: a text of 30 pixels gives 44, one of 10 gives 26.
    place(b, std::max(b->fontMetrics().horizontalAdvance(b->text()) + 14, 26));
  };
  button(kCtlTreeButton, "Tree");
  m_datum = new QComboBox(this);
  m_datum->setObjectName(idName(kCtlDatumCombo));
  place(m_datum, 150);
  m_unit = new QComboBox(this);
  m_unit->setObjectName(idName(kCtlUnitCombo));
  place(m_unit, 62);
  button(kCtlNewVertex, "New vertex");
  button(kCtlNewNode, "New node");
  button(kCtlDelete, "Del");
  // The last control left a gap behind it that becomes the right margin. The height is 4 + 22 + 4
  // + 116 + 4 = 150. OnInitialUpdate uses this size as the layout's base and minimum.
  m_designSize = QSize(x - kGap + kMargin, kMargin + kRowHeight + kGap + kGridHeight + kMargin);
  m_grid = new CGSGridCtrl(this);
  m_grid->setObjectName(idName(kCtlGrid));
  m_grid->setGeometry(kMargin, kMargin + kRowHeight + kGap, m_designSize.width() - 2 * kMargin, kGridHeight);
  m_grid->setItemDelegate(new GeometryCellDelegate(*this));
  m_grid->verticalHeader()->hide();
  m_grid->setWordWrap(false);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  m_grid->setIconSize(QSize(kImageWidth, kImageHeight));
  resize(m_designSize);
  connect(m_grid, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { OnCurrentCellChanged(row); });
  // activated fires only for a choice by the user, not for setCurrentIndex; code that sets the
  // index must call ApplyDatum itself, as OnUpdate does.
  connect(m_datum, &QComboBox::activated, this, [this] { ApplyDatum(); });
  connect(m_unit, &QComboBox::activated, this, [this] { ApplyDatum(); });
}

void CGeometrySheetView::BuildShortcuts() {
  // Accelerator table 157, ahead of the form's own keys.
  for (const Command& command : Commands()) {
    for (const QKeyCombination key : command.keys) {
      if (key.key() == Qt::Key_unknown) continue;  // an empty slot
      auto* action = new QAction(this);
      action->setObjectName(QStringLiteral("accel%1_%2").arg(kAccelGeometrySheet).arg(command.id));
      action->setShortcut(key);
      // The keys work while the focus is in the pane or one of its children, such as the grid, and
      // leave the rest of the window alone.
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      connect(action, &QAction::triggered, this, [this, id = command.id] {
        // The actions are never disabled, and RunCommand does not test either, so the state is
        // checked at the moment of the key press.
        if (IsCommandEnabled(id)) RunCommand(id);
      });
      addAction(action);
    }
  }
}

QPushButton* CGeometrySheetView::Button(int id) const { return findChild<QPushButton*>(idName(id)); }

// The document must be set on the pane and on the sheet before the initial update, which reads the
// display datum from it and fills the rows. Attaching again skips the one-time set-up and keeps
// the datum and unit chosen in the combo boxes.
void CGeometrySheetView::Attach(CtxSheetDoc* document, WorkbenchDocument* port) {
  m_doc = document;
  m_port = port;
  SetDocument(document);
  m_sheet.SetDocument(document, port);
  OnInitialUpdate();
}

void CGeometrySheetView::OnInitialUpdate() {
  if (!m_initialised) {
    if (!settingsLoaded) {
      LoadSheetSettings(appcore::AppSettings());
      settingsLoaded = true;
    }
    FillDatumCombo();
    FillUnitCombo();
    m_layout = std::make_unique<CSizingControlsManager>();
    const QSize grown = size();
    // The layout manager is given the form at its design size, the one the control positions were
    // worked out for; the earlier size is put back at the end, enlarged if it was below the design
    // size.
    resize(m_designSize);
    m_layout->Attach(this, false, m_designSize);
    m_layout->AddControl(m_grid, 1, 1);
    m_layout->AddControl(m_datum, 1, 0);
    for (QWidget* moving : {static_cast<QWidget*>(m_unit), static_cast<QWidget*>(Button(kCtlNewVertex)),
                            static_cast<QWidget*>(Button(kCtlNewNode)), static_cast<QWidget*>(Button(kCtlDelete))})
      m_layout->AddControl(moving, 2, 0);
    // Without a primary screen a fixed size stands in as the upper limit.
    const QSize screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize(4096, 4096);
    m_layout->SetMinMaxSize(m_designSize, screen, false);
    // The frame keeps the size it had before the form was fitted.
    resize(grown.expandedTo(m_designSize));
    m_initialised = true;
  }
  // The empty grid comes first, since ApplyDatum ends in a refill that writes the rows into it.
  SetupGrid();
  ApplyDatum();
}

void CGeometrySheetView::FillDatumCombo() {
  m_datums = BuildDatumList(ch_DictionaryById(kCatalogueVersion));
  m_datum->clear();
  // Items go in the order of m_datums, so a combo index is also an index into that vector;
  // ApplyDatum relies on this.
  for (const DatumItem& item : m_datums) m_datum->addItem(QString::fromStdString(item.text));
  // A negative index leaves the box without a choice, and OnUpdate tries again later.
  m_datum->setCurrentIndex(FindDatumItem(m_datums, GeometrySheet::DisplayDatumCode(m_doc)));
}

void CGeometrySheetView::FillUnitCombo() {
  m_unit->clear();
  // The unit travels as the item's data, from which ApplyDatum reads it back.
  for (const UnitItem& item : kUnitItems) m_unit->addItem(QString::fromLatin1(item.text), item.unit);
  m_unit->setCurrentIndex(0);
}

// Hands the chosen datum and unit to the sheet and refills the grid. With nothing chosen (index
// -1) the code is null and the sheet's present unit is passed back to it.
void CGeometrySheetView::ApplyDatum() {
  const int chosen = m_datum->currentIndex();
  const char* code = chosen >= 0 && chosen < static_cast<int>(m_datums.size())
                         ? m_datums[static_cast<std::size_t>(chosen)].code.c_str()
                         : nullptr;
  m_sheet.UpdateDatum(code, code ? m_unit->currentData().toInt() : m_sheet.Unit());
  Refill();
}

void CGeometrySheetView::SetupGrid() {
  // Clearing the grid moves the current cell, which must not be taken for a move by the user.
  ++m_busy;
  m_grid->clear();
  m_grid->setRowCount(0);
  m_grid->setColumnCount(kColumns);
  // The grid writes in the document's pane font.
  std::string face;
  int points = 0;
  // Set before the first column is measured below, because its width follows from the grid's font.
  if (m_port && m_port->PaneFont(face, points) && points > 0) m_grid->setFont(QFont(QString::fromStdString(face), points));
  m_grid->setHorizontalHeaderLabels({QString(), "Latitude", "Longitude", "Bearing", "Range", "Height"});
  QHeaderView* header = m_grid->horizontalHeader();
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  // Fits a label of two five-character names, with 16 pixels for the icon and 16 to spare.
  m_grid->setColumnWidth(0, m_grid->fontMetrics().horizontalAdvance("[xxxxx]: [xxxxx]") + 16 + kImageWidth);
  // The coordinates, bearing and range keep their whole texts; the height takes what is left.
  for (int c = 1; c < kColumns; ++c)
    header->setSectionResizeMode(c, c == kColumns - 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  --m_busy;
}

void CGeometrySheetView::Rebuild() {
  SetupGrid();
  Refill();
}

// Reads the rows from the sheet anew, whereas Render only draws those it already holds. The focus
// is noted beforehand, as fewer rows can displace it: row 7 in a sheet that now has 5 rows becomes
// row 4. The column is at least 1, which keeps the focus off the label column.
void CGeometrySheetView::Refill() {
  ++m_busy;
  const int row = CurrentRow();
  const int column = m_grid->currentColumn();
  m_sheet.Refill();
  Render();
  // The focus cell stays, clamped into the rows.
  if (m_sheet.RowCount() > 0 && row >= 0)
    SetCurrentRow(std::min(row, m_sheet.RowCount() - 1), std::max(column, 1));
  --m_busy;
}

void CGeometrySheetView::Render() {
  ++m_busy;
  // Holds back repainting until all cells are written.
  m_grid->setUpdatesEnabled(false);
  if (QTableWidgetItem* corner = m_grid->horizontalHeaderItem(0)) corner->setText(QString::fromStdString(m_sheet.CornerText()));
  else m_grid->setHorizontalHeaderItem(0, new QTableWidgetItem(QString::fromStdString(m_sheet.CornerText())));
  // Set only on a difference; surviving rows keep their items, which RenderRow then reuses.
  if (m_grid->rowCount() != m_sheet.RowCount()) m_grid->setRowCount(m_sheet.RowCount());
  for (int r = 0; r < m_sheet.RowCount(); ++r) RenderRow(r);
  m_grid->setUpdatesEnabled(true);
  --m_busy;
  UpdateControls();
}

// Brings one grid row in line with the sheet. A sheet row can be empty: it then gets no stored
// data, icon, colour or editable cell. Since items are reused, each property is written on every
// pass, also when it goes back to its default.
void CGeometrySheetView::RenderRow(int r) {
  const SheetRow& row = m_sheet.Row(r);
  const RowTexts texts = m_sheet.Texts(r);
  const QString cells[kColumns] = {QString::fromStdString(texts.label),    QString::fromStdString(texts.latitude),
                                   QString::fromStdString(texts.longitude), QString::fromStdString(texts.bearing),
                                   QString::fromStdString(texts.range),    QString::fromStdString(texts.height)};
  const std::uint32_t colour = row ? SheetSettings().ColourOfKind(row->Kind()) : kGridDefaultColour;
  for (int c = 0; c < kColumns; ++c) {
    QTableWidgetItem* item = m_grid->item(r, c);
    if (!item) {
      item = new QTableWidgetItem;
      m_grid->setItem(r, c, item);
    }
    item->setText(cells[c]);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The label column is never editable; for the others this flag decides whether a double click
    // or a typed key tries to open an editor.
    if (row && c > 0 && m_sheet.CanEditCell(r, c)) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (c == 0) {
      item->setData(Qt::UserRole, row ? QVariant::fromValue(*row) : QVariant());
      const int image = row ? ImageOfKind(row->Kind()) : -1;
      // Cell 0 of the strip is blank, so 0 and -1 both mean no icon. Image 4 is cut out from x 64.
      item->setIcon(image > 0 ? QIcon(m_images.copy(image * kImageWidth, 0, kImageWidth, kImageHeight)) : QIcon());
    } else if (colour != kGridDefaultColour) {
      item->setBackground(colourOf(colour));
    } else {
      // An empty brush removes the colour an earlier kind of row may have left on the item.
      item->setBackground(QBrush());
    }
  }
}

int CGeometrySheetView::CurrentRow() const { return m_grid->currentRow(); }

void CGeometrySheetView::SetCurrentRow(int row, int column) {
  // Callers may pass -1, for example when a command has emptied the sheet and RowCount() - 1 is
  // below zero.
  if (row < 0 || row >= m_grid->rowCount()) return;
  m_grid->setCurrentCell(row, column);
  if (QTableWidgetItem* item = m_grid->item(row, column)) m_grid->scrollToItem(item);
}

void CGeometrySheetView::OnCurrentCellChanged(int row) {
  // Comes before the early return, because the buttons depend on the current row even when the
  // pane itself moved it.
  UpdateControls();
  // Only a move by the user to another row is shown on the map; the signal also comes for a change
  // of column within the row. While busy, m_lastRow keeps its old value too.
  if (m_busy > 0 || row == m_lastRow) return;
  m_lastRow = row;
  m_sheet.ShowRowOnMap(row);
}

void CGeometrySheetView::UpdateControls() {
  for (const Command& command : Commands())
    if (QPushButton* b = command.button ? Button(command.button) : nullptr) b->setEnabled(IsCommandEnabled(command.id));
}

bool CGeometrySheetView::IsCommandEnabled(int id) const {
  const Command* command = FindCommand(id);
  // The order matters: a command without a handler has no enabled function to call.
  return command && command->run && command->enabled(*this, CurrentRow());
}

// The workbench's handler, else the coordinate table's page of the options.
void CGeometrySheetView::ShowOptions() {
  // A handler set by SetOptionsHandler takes precedence; without one, the dialog needs the
  // workbench document.
  if (optionsHandler()) {
    optionsHandler()(*this);
  } else if (m_port) {
    COptionsPropertySheet sheet(m_doc, m_port, COptionsPropertySheet::Pages::kCoordinateTable, this);
    sheet.exec();
  }
}

// Runs a command by its own or its button's number on the current row, then draws the sheet again
// and sets the focus. It does not ask whether the command is enabled: buttons and menu items are
// disabled beforehand, and shortcuts check for themselves. True means that a handler ran, not that
// it changed something.
bool CGeometrySheetView::RunCommand(int id) {
  const Command* command = FindCommand(id);
  if (!command || !command->run) return false;
  bool beep = false;
  // Held across the whole run, so neither the drawing nor the new focus row moves the map.
  ++m_busy;
  const int focus = command->run(*this, CurrentRow(), beep);
  if (beep) QApplication::beep();
  Render();
  const int column = std::max(m_grid->currentColumn(), 1);
  m_grid->setFocus();
  // Clamped to the last row, since the command may have removed some.
  if (focus >= 0) SetCurrentRow(std::min(focus, m_sheet.RowCount() - 1), column);
  --m_busy;
  return true;
}

// Built afresh for each opening, so the enabled states and check marks fit the current row. The
// caller sees to the menu's deletion.
QMenu* CGeometrySheetView::BuildContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(idName(kMenuGeometrySheet));
  for (const Command& command : Commands()) {
    if (!command.text) continue;
    if (command.separatorBefore) menu->addSeparator();
    QAction* action = menu->addAction(QString::fromLatin1(command.text));
    action->setObjectName(idName(command.id));
    action->setEnabled(IsCommandEnabled(command.id));
    action->setCheckable(command.checked != nullptr);
    if (command.checked) action->setChecked(command.checked(*this));
    connect(action, &QAction::triggered, this, [this, id = command.id] { RunCommand(id); });
  }
  return menu;
}

void CGeometrySheetView::ShowContextMenuAt(const QPoint& global) {
  QMenu* menu = BuildContextMenu();
  // popup() returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The docking bar around the pane closes the menu on Alt.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* bar = dynamic_cast<CViewDockingControlBar*>(w)) bar->SetOpenMenu(menu);
  menu->popup(global);
}

void CGeometrySheetView::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    if (!m_grid->hasFocus()) return;
    const QModelIndex focus = m_grid->currentIndex();
    // From the keyboard the menu opens just inside the focused cell, or at the grid's corner if
    // there is none.
    const QPoint corner = focus.isValid() ? m_grid->visualRect(focus).topLeft() : QPoint(0, 0);
    ShowContextMenuAt(m_grid->viewport()->mapToGlobal(corner + QPoint(5, 5)));
    return;
  }
  const QPoint inGrid = m_grid->viewport()->mapFromGlobal(event->globalPos());
  // Clicks on the buttons or the grid's header open no menu.
  if (!m_grid->viewport()->rect().contains(inGrid)) return;
  m_grid->setFocus();
  const QModelIndex clicked = m_grid->indexAt(inGrid);
  // Done before the menu is built, because its commands are enabled for the current row and act on
  // it. A click below the last row keeps the present cell.
  if (clicked.isValid()) m_grid->setCurrentIndex(clicked);
  ShowContextMenuAt(event->globalPos());
}

// One handler serves all panes; an empty function brings back the built-in options page.
void CGeometrySheetView::SetOptionsHandler(std::function<void(CGeometrySheetView&)> handler) {
  optionsHandler() = std::move(handler);
}

const std::vector<CGeometrySheetView*>& CGeometrySheetView::Panes() { return paneList(); }

void CGeometrySheetView::RebuildAllPanes() {
  // Rebuild must not create or destroy a pane, as that would change the list during the loop.
  for (CGeometrySheetView* pane : paneList()) pane->Rebuild();
}

platform::ui::Rect CGeometrySheetView::GetClientRect() const { return {0, 0, width(), height()}; }

void CGeometrySheetView::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  (void)sender;
  // A pane made before the document had its display projection chooses the datum once it has one.
  if (m_initialised && m_datum->currentIndex() < 0) {
    const int display = FindDatumItem(m_datums, GeometrySheet::DisplayDatumCode(m_doc));
    if (display >= 0) {
      m_datum->setCurrentIndex(display);
      ApplyDatum();
    }
  }
  // Only the low 16 bits count, so 0x10005 matches as well. The grid is set up before the sheet
  // handles the hint, so that a Render after it fills the new grid; the pane font is read again on
  // the way.
  if ((hint & 0xFFFF) == 5) SetupGrid();
  if (m_sheet.OnUpdate(hint, object)) {
    ++m_busy;
    Render();
    --m_busy;
  }
}

bool CGeometrySheetView::BeginCellEdit(int row, int column) { return m_sheet.CanEditCell(row, column); }

// Hands the text to the sheet and draws all rows whatever the outcome: an accepted value can alter
// neighbouring cells, and after a refusal the cell must show the sheet's value again.
EditOutcome CGeometrySheetView::EndCellEdit(int row, int column, const QString& text) {
  const EditOutcome outcome = m_sheet.EditCell(row, column, text.toStdString());
  ++m_busy;
  Render();
  --m_busy;
  return outcome;
}

}  // namespace velgrid
