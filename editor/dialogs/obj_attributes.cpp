// The object attribute sheet: building, loading, committing, choosers,
// painting, keys and the wheel.

#include "editor/dialogs/obj_attributes.h"
#include "editor/dialogs/value_popups.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

#include "appcore/chart_attachments.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "editor/attr_choosers.h"
#include "editor/attr_exchange.h"
#include "editor/drask_editor_doc.h"
#include "platform/ui/file_dialog.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_handle.h"

namespace {

using editor::AttrChooser;
using editor::AttrRow;

// The sunken frame round the sheet: outer lines in the button-shadow and
// highlight colours, inner lines in the dark 3D shadow colour.
class SunkenFrame : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  // Each line is one pixel wide, so the border takes two pixels in all, the same margin PlaceFrame
  // leaves round the sheet. The inner lines run along the top and left only.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect outer = rect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.setPen(palette().dark().color());
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(palette().light().color());
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(palette().shadow().color());
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
  }
};

// Values of these types are picked, not typed: Build makes no edit line for such rows, and
// DrawCurrentCell marks their value cell itself.
bool isChosenType(int type) { return editor::AttrIsChosenOnly(type); }

// The name of a graphic-library primitive of kind 1 (symbols), 2 (lines) or
// 3 (areas) at a place of its order list; empty when missing.
std::string primitiveName(int kind, GraphDict_t* library, int index) {
  // A chooser's answer is a place in the order list, so the name takes two lookups: place to key,
  // then key to node.
  std::uint32_t key = 0;
  const DictNode* node = nullptr;
  if (kind == 1) {
    key = GraphDict_GetSymbolOrderKey(index, library);
    node = GraphDict_GetSymbol(key, library);
  } else if (kind == 2) {
    key = GraphDict_GetLineOrderKey(index, library);
    node = GraphDict_GetLine(key, library);
  } else {
    key = GraphDict_GetAreaOrderKey(index, library);
    node = GraphDict_GetRegion(key, library);
  }
  return node && node->name ? node->name : "";
}

// The kinds are numbered as in primitiveName, and a value other than 1 or 2 likewise falls to
// areas.
int primitiveCount(int kind, GraphDict_t* library) {
  if (kind == 1) return GraphDict_GetSymbolOrderCount(library);
  if (kind == 2) return GraphDict_GetLineOrderCount(library);
  return GraphDict_GetAreaOrderCount(library);
}

}  // namespace

// A port passed in is only borrowed and must outlive the sheet. With null, Build makes a
// PopupChoosers that the sheet owns.
TVObjAttributes::TVObjAttributes(editor::AttrChooserPort* choosers) : m_choosers(choosers) {
  setFrameShape(QFrame::NoFrame);
  // The columns share the control's width exactly: nothing scrolls sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TVObjAttributes::~TVObjAttributes() {
  // The rows only borrow the editors that m_editors owns, so their pointers are dropped before the
  // editors are destroyed.
  for (AttrRow& row : m_rows) row.editor = nullptr;
  m_editors.clear();
  // The frame is a child of the sheet's parent, not of the sheet, and would stay on screen if it
  // were not deleted here.
  delete m_frame.data();
}

// The two vectors run in parallel, one entry per row, and a difference in length is refused before
// anything is changed. The rect is also an output: its bottom is moved to fit the column header
// and the visible rows, so the caller can lay out the rest below it.
bool TVObjAttributes::Build(DraskEditorDoc* document, std::uint32_t classCode, const std::vector<int>& attributeCodes,
                            const std::vector<int>& dictionaryNumbers, _chart_* chart, QRect& rect, QWidget* parent) {
  if (!parent || attributeCodes.size() != dictionaryNumbers.size()) return false;
  m_document = document;
  m_chart = chart;
  m_graphics = chart ? GetChartOutputObject(chart) : nullptr;
  m_classCode = classCode;
  m_codes = attributeCodes;
  m_dictionaryNumbers = dictionaryNumbers;
  // The row height also serves as the width of the button and check columns, which makes those
  // cells square.
  m_rowHeight = QFontMetrics(parent->font()).height() + 2;
  if (!m_choosers) {
    m_ownChoosers = std::make_unique<PopupChoosers>(this, chart);
    m_choosers = m_ownChoosers.get();
  }

  const int count = static_cast<int>(m_codes.size());
  const int h = m_rowHeight;
  const bool scrolls = count > kObjAttributesVisibleRows;
  // The row header and the three columns must add up to the width left beside the scroll bar. With
  // w 320, s 17 and h 18, v is 303 / 5 * 3 = 180; the header gets 105 and the columns 162, 18 and
  // 18, together 303.
  const int s = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1 : 0;
  const int w = rect.width();
  const int v = (w - s) / 5 * 3;
  // The column header takes one row above the value rows.
  rect.setBottom(rect.top() + h * (std::min(count, kObjAttributesVisibleRows) + 1) - 1);
  if (!Create(rect, parent, kObjAttributesSheetId)) return false;
  setFocusPolicy(Qt::StrongFocus);
  // The bar is fixed on or off instead of automatic, because the widths above set aside s pixels
  // for it in exactly the scrolling case.
  setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  ShowHeader(w - v - s - h);
  ShowColumnHeader(h);
  InsertColumns(0, 1, v - h);
  InsertColumns(1, 1, h);
  InsertColumns(2, 1, h);

  m_rows.assign(m_codes.size(), AttrRow());
  m_editors.resize(m_codes.size());
  for (int i = 0; i < count; ++i) {
    AttrRow& row = m_rows[static_cast<std::size_t>(i)];
    // Rows of one sheet may use different dictionaries, so attribute and class are looked up again
    // for each row. Without a chart the dictionary is null.
    DictHandle* dictionary = RowDictionary(i);
    row.dictionary = dictionary;
    row.attrItem = Dict_AttrItemByCode(m_codes[static_cast<std::size_t>(i)], dictionary);
    row.classItem = Dict_ObjectItemByCode(static_cast<int>(classCode), dictionary);
    InsertRows(i, 1, h);
    const int type = row.Type();
    // This has to be known before the edit line is made, since its width depends on it.
    row.hasButton = editor::AttrRowHasButton(row, classCode) ? 1 : 0;
    if (!isChosenType(type)) {
      auto edit = std::make_unique<TVAttrEdit>(type == 8);
      edit->setFrame(false);
      // Without a button the edit line also covers the button column. With column 0 at 162 and h
      // at 18 it is 161 wide beside a button and 179 without one. The pixel left free at the right
      // and bottom shows the cell's border lines.
      CreateCellEditor(edit.get(), (row.hasButton ? 0 : h) + ColumnWidth(0) - 1, h - 1, kObjAttributesEditId);
      row.editor = edit.get();
      m_editors[static_cast<std::size_t>(i)] = std::move(edit);
    }
    // LoadValues passes over attributes the feature does not have, so this null value is what
    // their rows start from.
    row.SetValue(nullptr);
  }
  // As a sibling stacked under the sheet, the frame shows only in the two pixels that stick out on
  // each side.
  m_frame = new SunkenFrame(parent);
  PlaceFrame();
  m_frame->show();
  m_frame->stackUnder(this);
  return true;
}

void TVObjAttributes::PlaceFrame() {
  // Move and resize events can arrive before Build has made the frame, hence the test.
  if (m_frame) m_frame->setGeometry(geometry().adjusted(-2, -2, 2, 2));
}

void TVObjAttributes::moveEvent(QMoveEvent* event) {
  TabView::moveEvent(event);
  // A sibling does not follow the sheet by itself, so the frame is placed again after each move
  // and resize.
  PlaceFrame();
}

void TVObjAttributes::resizeEvent(QResizeEvent* event) {
  TabView::resizeEvent(event);
  PlaceFrame();
}

// Turns the row's dictionary number into the dictionary held by the chart's feature table; null
// without a chart or for a row outside the sheet.
DictHandle* TVObjAttributes::RowDictionary(int row) const {
  if (!m_chart || row < 0 || row >= static_cast<int>(m_dictionaryNumbers.size())) return nullptr;
  return ch_ChartDictionary(m_chart->featureTable, m_dictionaryNumbers[static_cast<std::size_t>(row)]);
}

// Null also for a valid row of a chosen type, because Build leaves its slot empty. Callers must
// test the result.
TVAttrEdit* TVObjAttributes::RowEditor(int row) const {
  if (row < 0 || row >= static_cast<int>(m_editors.size())) return nullptr;
  return m_editors[static_cast<std::size_t>(row)].get();
}

// Fills the rows from one feature by matching attribute codes. If the feature row does not exist,
// the sheet stays as it is.
void TVObjAttributes::LoadValues(ChFeatureTable* table, std::int32_t featureRow) {
  const ChFeature* record = ch_FeatureAt(table, featureRow);
  if (!record) return;
  DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  const std::int16_t classItem = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
  const ChAttrList* list = ch_GetFeatureAttrList(record);
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(list, static_cast<std::int16_t>(m_codes[i]), &type);
    // An attribute the feature lacks leaves its row alone, including the dictionary given by
    // Build.
    if (!data) continue;
    AttrRow& row = m_rows[i];
    // The row is tied to the feature's own dictionary before SetValue is called, replacing the
    // items that Build looked up.
    row.classItem = classItem;
    row.attrItem = Dict_AttrItemByCode(m_codes[i], dictionary);
    row.dictionary = dictionary;
    row.SetValue(data);
  }
  viewport()->update();
}

// Returns false only when CommitText answers -1. An empty sheet or no current cell gives true, so
// nothing holds the user back.
bool TVObjAttributes::CommitCurrentRow() {
  const int current = CurrentRow();
  if (m_rows.empty() || current < 0) return true;
  AttrRow& row = m_rows[static_cast<std::size_t>(current)];
  // The copy is taken before the commit so that a real change can be told from a mere visit to the
  // cell.
  AttrRow before;
  before.CopyFrom(row);
  const int result = row.CommitText();
  // In check mode a changed value ticks its row, but only when the value cell is the one being
  // left; a commit from the check column does not undo the user's own unticking.
  if (checkMode && CurrentColumn() == 0 && !row.Equals(before) && !row.checked) {
    row.checked = 1;
    viewport()->update(CellRect(current, 2));
  }
  return result != -1;
}

bool TVObjAttributes::CopyToFile(std::uint32_t classCode) {
  return editor::CopyAttributesToFile(classCode, m_rows);
}

void TVObjAttributes::PasteFromFile(bool checkedOnly) {
  editor::PasteAttributesFromFile(m_rows, checkedOnly);
  viewport()->update();
}

// Stores a text that was edited outside the cell, going through the row's edit line when it has
// one, so that it passes the same CommitText as typed text. Only the result 1 marks the row as
// changed.
void TVObjAttributes::TakePopupText(int row, const std::string& nationalBytes) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  AttrRow& target = m_rows[static_cast<std::size_t>(row)];
  if (target.editor) {
    target.editor->SetNationalBytes(nationalBytes);
    // Text set by code does not count as a user's edit in a Qt line edit, so the modified flag is
    // raised by hand before the commit.
    if (auto* edit = RowEditor(row)) edit->setModified(true);
  }
  if (target.CommitText() == 1) AfterChange(row, true);
}

// The target cell plays no part: the answer depends only on whether the current row's text can be
// committed.
bool TVObjAttributes::CanLeaveCell(int, int) { return CommitCurrentRow(); }

void TVObjAttributes::OnCurrentCellChanged(int, int) {
  const int row = CurrentRow();
  const int column = CurrentColumn();
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column == 2) return;
  const AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  // Without a button, columns 0 and 1 are drawn as one value cell, so landing on the second half
  // is sent to the first.
  if (column == 1 && !current.hasButton) {
    SetCurrentCell(row, 0);
    return;
  }
  // Read-only rows and chosen types get no edit line; their text stays painted by DrawCell.
  if (column != 0 || current.readOnly || isChosenType(current.Type())) return;
  if (TVAttrEdit* edit = RowEditor(row)) ActivateEditor(edit);
}

// The row number is not tested here, so callers must pass a valid one. Passing false for checks
// marks the value as modified without ticking the row.
void TVObjAttributes::AfterChange(int row, bool checks) {
  AttrRow& changed = m_rows[static_cast<std::size_t>(row)];
  changed.modified = 1;
  if (checks && checkMode && !changed.checked) changed.checked = 1;
  viewport()->update();
}

// Gives the top left corner of a popup in screen coordinates. QRect's bottom is the last pixel row
// inside the cell, so adding 1 puts the popup directly below it. A negative dx shifts it to the
// left.
QPoint TVObjAttributes::UnderCell(int row, int column, int dx) const {
  const QRect cell = CellRect(row, column);
  return viewport()->mapToGlobal(QPoint(cell.left() + dx, cell.bottom() + 1));
}

// Lines up the popup's right edge with the button's. With the button ending at pixel 199 and a
// width of 120, the popup starts at 80 and covers 80 to 199.
QPoint TVObjAttributes::UnderButton(int row, int width) const {
  const QRect button = CellRect(row, 1);
  return viewport()->mapToGlobal(QPoint(button.right() + 1 - width, button.bottom() + 1));
}

void TVObjAttributes::StartEdit(int row, int column) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  // This comes before the check toggle, so a read-only row cannot be ticked by hand either.
  if (current.readOnly) return;
  const AttrChooser chooser = editor::ChooserFor(current, m_codes[static_cast<std::size_t>(row)], column, m_classCode);
  // Ticking needs no popup and is handled before the test for a chooser port.
  if (chooser == AttrChooser::ToggleCheck) {
    current.checked = current.checked ? 0 : 1;
    viewport()->update(CellRect(row, 2));
    return;
  }
  if (chooser == AttrChooser::None || !m_choosers) return;
  OpenChooser(row, column);
}

// Expects a valid row and a chooser port, both tested by StartEdit. Each branch asks the port for
// a choice and gives it to an Apply function; only when that reports true does AfterChange mark
// the row.
void TVObjAttributes::OpenChooser(int row, int column) {
  AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  const int code = m_codes[static_cast<std::size_t>(row)];
  const int wide = ColumnWidth(0) + ColumnWidth(1);
  const int column0 = ColumnWidth(0);
  switch (editor::ChooserFor(current, code, column, m_classCode)) {
    case AttrChooser::MirrorList:
      // The mirror choice does not check the row.
      if (editor::ApplyMirrorChoice(current, m_choosers->SimpleList(editor::MirrorEntries(current), UnderCell(row, 0), wide)))
        AfterChange(row, false);
      return;
    case AttrChooser::ListEditor: {
      std::vector<std::uint16_t> chosen;
      // The order matters: a list editor that was left without a choice must not reach
      // ApplyListChoice.
      if (m_choosers->ListEditor(current, UnderCell(row, 0), wide, chosen) && editor::ApplyListChoice(current, chosen))
        AfterChange(row, true);
      return;
    }
    case AttrChooser::Enumeration:
      if (editor::ApplyEnumerationChoice(
              current, m_choosers->Enumeration(editor::EnumerationEntries(current), UnderCell(row, 0), wide)))
        AfterChange(row, true);
      return;
    case AttrChooser::NumberList: {
      editor::NumberChooserList list;
      editor::NumberChooserFor(code, m_classCode, list);
      const int choice = m_choosers->SimpleList(list.entries, UnderButton(row, list.width), list.width);
      if (editor::ApplyNumberChoice(current, code, m_classCode, choice)) AfterChange(row, true);
      return;
    }
    case AttrChooser::SymbolPrimitive:
    case AttrChooser::LinePrimitive:
    case AttrChooser::AreaPrimitive:
      ChooseStyle(row);
      return;
    case AttrChooser::InsetChart: {
      std::string names;
      for (_chart_* chart = m_document ? m_document->GetNextChart(nullptr) : nullptr; chart;
           chart = m_document->GetNextChart(chart)) {
        // The feature's own chart, charts that fail IsPCChart and charts without a name are not
        // offered.
        if (chart == m_chart || !DraskEditorDoc::IsPCChart(chart) || !chart->name) continue;
        names += (names.empty() ? "" : "|") + std::filesystem::path(chart->name).filename().string();
      }
      if (names.empty()) return;
      const int choice = m_choosers->SimpleList(names, UnderCell(row, 0), wide);
      if (choice < 1) return;
      // Choices count from 1. For "a.x|b.x|c.x" and choice 2 the loop runs once and sets start to
      // 4; the next bar is at 7, so three characters, "b.x", are taken. For the last entry no bar
      // is found and substr stops at the end of the string.
      std::size_t start = 0;
      for (int i = 1; i < choice && start != std::string::npos; ++i) start = names.find('|', start) + 1;
      if (editor::ApplyChosenText(current, names.substr(start, names.find('|', start) - start))) AfterChange(row, true);
      return;
    }
    case AttrChooser::FilePath:
      ChooseFile(row);
      return;
    case AttrChooser::FontName: {
      const int count = GraphDict_GetTextCount(m_graphics);
      if (count <= 0) return;
      std::string entries;
      for (int i = 0; i < count; ++i) entries += std::string(GraphDict_GetText(i, m_graphics)) + "|";
      // The entry without a value follows the fonts, so with 3 fonts choice 4 applies an empty
      // text.
      const int choice = m_choosers->SimpleList(entries + editor::kNoValueEntry, UnderCell(row, 0), wide);
      if (choice < 1) return;
      const std::string chosen = choice <= count ? GraphDict_GetText(choice - 1, m_graphics) : "";
      if (editor::ApplyChosenText(current, chosen)) AfterChange(row, true);
      return;
    }
    case AttrChooser::Colour: {
      // The popup is wider than the cell but ends at the button's right edge. With column 0 at 162
      // and rows of 18 it starts 81 to the left and is 243 + 18 = 261 wide, ending at 180.
      const int choice = m_choosers->Colour(m_graphics, current.text, UnderCell(row, 0, -column0 / 2),
                                            column0 * 3 / 2 + m_rowHeight);
      // A negative answer changes nothing, 0 stands for no colour and applies an empty name, and n
      // from 1 up is the colour at place n - 1.
      if (choice < 0) return;
      const DictNode* colour = choice >= 1 ? GraphDict_GetColour(choice - 1, m_graphics) : nullptr;
      const std::string chosen = colour && colour->name ? colour->name : "";
      if (editor::ApplyChosenText(current, chosen)) AfterChange(row, true);
      return;
    }
    case AttrChooser::TextPopup:
      // Unlike the other choosers this call gives no result to apply here; TakePopupText is the
      // way in for a popup's text.
      m_choosers->TextPopup(row, UnderButton(row, 400), 400);
      return;
    default:
      return;
  }
}

void TVObjAttributes::ChooseStyle(int row) {
  AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  // Asks for the button column's chooser whichever column was used, so the kind comes out the same
  // from either.
  const AttrChooser chooser = editor::ChooserFor(current, m_codes[static_cast<std::size_t>(row)], 1, m_classCode);
  const int kind = chooser == AttrChooser::SymbolPrimitive ? 1 : chooser == AttrChooser::LinePrimitive ? 2 : 3;
  if (primitiveCount(kind, m_graphics) <= 0) return;
  const int column0 = ColumnWidth(0), button = ColumnWidth(1);
  QPoint at = UnderCell(row, 0);
  int width = column0 + button;
  // The three popups differ in width but end together at the button's right edge. With column 0 at
  // 100 and a button of 18, symbols start at 0 and are 118 wide, lines at -100 with 218, areas at
  // -50 with 168.
  if (kind == 2) {
    at = UnderCell(row, 0, -column0);
    width = 2 * column0 + button;
  } else if (kind == 3) {
    at = UnderCell(row, 0, -column0 / 2);
    width = column0 * 3 / 2 + button;
  }
  const int choice = m_choosers->GraphicPrimitive(kind, m_graphics, current.text, at, width);
  // The choice counts from 1 while primitiveName takes a place from 0, hence the subtraction
  // below.
  if (choice < 1) return;
  if (editor::ApplyChosenText(current, primitiveName(kind, m_graphics, choice - 1))) AfterChange(row, true);
}

void TVObjAttributes::ChooseFile(int row) {
  AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  platform::ui::CFileDialogEx dialog(true, {}, {}, editor::AttrFileFilter(m_classCode));
  // AttrFileFilterIndex hands out a reference, so the filter picked last is offered again the next
  // time. It is written back only after OK; a cancelled dialog leaves it alone.
  dialog.Request().filterIndex = editor::AttrFileFilterIndex();
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return;
  editor::AttrFileFilterIndex() = dialog.GetFilterIndex();
  // The path is stored relative to the chart file; without a chart or a chart name the base is an
  // empty string.
  const std::string chart = m_chart && m_chart->name ? m_chart->name : "";
  const std::string chosen = editor::PathRelativeToChart(dialog.GetPathName(), chart);
  if (editor::ApplyChosenText(current, chosen, true)) AfterChange(row, true);
}

bool TVObjAttributes::OnKeyDown(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  const int row = CurrentRow();
  if (row < 0 || CurrentColumn() != 0 || !m_rows[static_cast<std::size_t>(row)].hasButton) return false;
  // The move to the button can be refused, for instance when the typed text does not commit, and
  // then no chooser opens. The key counts as handled in both cases.
  if (SetCurrentCell(row, 1)) StartEdit(row, 1);
  return true;
}

void TVObjAttributes::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one notch. A delta of 240 scrolls two rows up; anything smaller than
  // 120 divides to 0 and is dropped.
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0 && RowCount() > 0) ScrollToRow(FirstVisibleRow() - notches);
  event->accept();
}

// Left empty because DrawCellBackground draws the cell borders itself, and a second frame would
// cover them.
void TVObjAttributes::DrawCellFrame(QPainter&, int, int, const QRect&) {}

void TVObjAttributes::DrawCellBackground(QPainter& painter, int row, const QRect& cell) {
  const bool readOnly = m_rows[static_cast<std::size_t>(row)].readOnly;
  painter.fillRect(cell, readOnly ? palette().button() : palette().base());
  painter.setPen(readOnly ? palette().dark().color() : palette().mid().color());
  // Only the right and bottom edges are drawn, so neighbouring cells share a single line instead
  // of showing two.
  painter.drawLine(cell.topRight(), cell.bottomRight());
  painter.drawLine(cell.bottomLeft(), cell.bottomRight());
}

void TVObjAttributes::DrawButton(QPainter& painter, const QRect& cell) {
  const QRect face = cell.adjusted(2, 2, -2, -2);
  painter.fillRect(face, palette().button());
  // For a cell of 18 pixels, numbered 0 to 17, the face covers 2 to 15, the two bevels run from 2
  // to 14 and from 3 to 13, and the black outline lies at 1 and 16. A one-pixel drawRect reaches
  // one pixel past the rectangle's width, which the smaller edge allows for.
  const QRect edge = face.adjusted(0, 0, -1, -1);
  for (int i = 0; i < 2; ++i) {
    const QRect bevel = edge.adjusted(i, i, -i, -i);
    painter.setPen(palette().light().color());
    painter.drawLine(bevel.topLeft(), bevel.topRight());
    painter.drawLine(bevel.topLeft(), bevel.bottomLeft());
    painter.setPen(palette().dark().color());
    painter.drawLine(bevel.bottomLeft(), bevel.bottomRight());
    painter.drawLine(bevel.topRight(), bevel.bottomRight());
  }
  painter.setPen(Qt::black);
  painter.drawRect(edge.adjusted(-1, -1, 1, 1));
}

void TVObjAttributes::DrawCell(QPainter& painter, int row, int column, const QRect& cell) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  const AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  const QColor textColour =
      current.readOnly ? palette().color(QPalette::Disabled, QPalette::Text) : palette().color(QPalette::WindowText);
  if (column == 0) {
    // Without a button the value is painted across the button column too. Column 1 then draws
    // nothing for this row, so the text is not painted over.
    const QRect value = current.hasButton ? cell : cell.adjusted(0, 0, m_rowHeight, 0);
    painter.setClipRect(value, Qt::IntersectClip);
    DrawCellBackground(painter, row, value);
    QString shown = current.rawText.empty() ? AnsiToQString(current.text) : NationalToQString(current.rawText);
    // Only the part before the first bar is shown: "abc|def" appears as "abc". With no bar indexOf
    // gives -1, and left then returns the whole string.
    if (!current.rawText.empty()) shown = shown.left(shown.indexOf(QLatin1Char('|')));
    painter.setPen(textColour);
    painter.drawText(value.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
  } else if (column == 1 && current.hasButton) {
    DrawButton(painter, cell);
  } else if (column == 2) {
    DrawCellBackground(painter, row, cell);
    const int h = m_rowHeight;
    painter.setPen(Qt::black);
    painter.drawRect(QRect(cell.topLeft() + QPoint(3, 3), cell.topLeft() + QPoint(h - 5, h - 5)));
    if (current.checked) {
      // The tick is one stroke repeated on three neighbouring pixel rows to make it thicker. With
      // h at 18, y runs from 7 to 9, and the first pass goes from (5, 7) through (8, 10) to (15,
      // 3).
      for (int y = h / 2 - 2; y <= h / 2; ++y) {
        const QPoint start = cell.topLeft() + QPoint(5, y);
        const QPoint middle = cell.topLeft() + QPoint(8, y + 3);
        const QPoint end = cell.topLeft() + QPoint(15, y - 4);
        painter.drawLine(start, middle);
        painter.drawLine(middle, end);
      }
    }
  }
}

void TVObjAttributes::DrawCurrentCell(QPainter& painter, const QRect& cell) {
  const int row = CurrentRow();
  const int column = CurrentColumn();
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  const AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  // The dotted rectangle marks the cells that have no edit line to show the focus. In an editable
  // value cell the line's own cursor does that.
  const bool focus = current.readOnly || (column == 0 && isChosenType(current.Type())) ||
                     (column == 1 && current.hasButton) || column == 2;
  if (!focus) return;
  const int inset = column == 2 ? 1 : 2;
  QPen dotted(palette().color(QPalette::WindowText));
  dotted.setStyle(Qt::DotLine);
  painter.setPen(dotted);
  painter.setBrush(Qt::NoBrush);
  // The extra 1 on the right and bottom makes up for drawRect's additional pixel, so the gap to
  // the cell's edge is equal on all sides.
  painter.drawRect(cell.adjusted(inset, inset, -inset - 1, -inset - 1));
}

void TVObjAttributes::DrawRowHeader(QPainter& painter, int row, const QRect& cell) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  const AttrRow& current = m_rows[static_cast<std::size_t>(row)];
  // Build measured the row height with the parent's font, so the titles use the same one.
  painter.setFont(parentWidget() ? parentWidget()->font() : font());
  const QFontMetrics metrics = painter.fontMetrics();
  QString title = AnsiToQString(Dict_GetItemTitle(current.attrItem, current.dictionary));
  const int room = cell.width() - 20;
  // Characters are dropped from the end until the title and its dots fit. A cell 105 wide has room
  // for 85, so a title of up to 80 pixels stays whole. In a very narrow cell only the dots remain.
  if (room < metrics.horizontalAdvance(title) + 5) {
    while (!title.isEmpty() && room < metrics.horizontalAdvance(title + QStringLiteral("...")) + 5) title.chop(1);
    title += QStringLiteral("...");
  }
  // The title is right-aligned with 5 pixels free on the left and 16 on the right.
  const QRect text(cell.left() + 5, cell.top(), cell.width() - 16 - 5, cell.height());
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

// Light lines at the top and left and dark ones at the bottom and right make the header look
// raised. DrawCorner uses it too, so that the corner matches the column headers.
void TVObjAttributes::DrawColumnHeaderFrame(QPainter& painter, const QRect& cell) {
  painter.fillRect(cell, palette().button());
  const QRect& edge = cell;
  painter.setPen(palette().light().color());
  painter.drawLine(edge.topLeft(), edge.topRight());
  painter.drawLine(edge.topLeft(), edge.bottomLeft());
  painter.setPen(palette().shadow().color());
  painter.drawLine(edge.bottomLeft(), edge.bottomRight());
  painter.drawLine(edge.topRight(), edge.bottomRight());
}

void TVObjAttributes::DrawColumnHeader(QPainter& painter, int column, const QRect& cell) {
  // The button and check columns have no caption.
  if (column != 0) return;
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(cell.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("Attribute value"));
}

void TVObjAttributes::DrawCorner(QPainter& painter, const QRect& cell) {
  // The background has to come first, because its fill would cover the caption.
  DrawColumnHeaderFrame(painter, cell);
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(cell.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("Title"));
}
