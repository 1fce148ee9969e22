// The value chooser popups, the text popup and the spin popup on real
// widgets: hover, clicks, keys, placement, what they paint and what the
// spin popup writes into the chart.

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "appcore/chart_attachments.h"
#include "editor/dialogs/obj_attributes.h"
#include "editor/dialogs/text_popups.h"
#include "editor/dialogs/value_popups.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// Deleter for Library, so that a test which stops at a failed ASSERT still closes what it built.
struct LibraryCloser {
  void operator()(GraphDict_t* library) const { GraphDict_Close(library); }
};
using Library = std::unique_ptr<GraphDict_t, LibraryCloser>;

// Compiles and builds in two steps, the second only if the first gave a tree. A failure is
// recorded with the message and null comes back, so callers assert on the result before using it.
Library libraryFrom(const std::string& text) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(text.c_str(), message);
  EXPECT_NE(tree, nullptr) << message;
  GraphDict_t* library = tree ? GraphDict_Build(tree, GRAPHDICT_POINT_SCALE, message) : nullptr;
  EXPECT_NE(library, nullptr) << message;
  return Library(library);
}

class PopupTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Fixed areas make the expected positions independent of the machine's screen. The simple list
    // is held inside the first, 800 high; the enumeration's height follows the second.
    ChooserPopup::SetScreenAreasForTesting(QRect(0, 0, 1000, 800), QRect(0, 0, 1000, 780));
  }
  void TearDown() override {
    // The areas are set through a static call and would outlast this test, so they are emptied
    // again for the next one.
    ChooserPopup::SetScreenAreasForTesting({}, {});
    EditorTest::TearDown();
  }
  // Sends the hover straight to the widget with no button down. Delivery is immediate, so the
  // caller can check the current row or cell on the next line.
  static void move(QWidget* widget, const QPoint& at) {
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  // The raw eight bytes of the number, the form in which ch_EditSetAttr is handed a real value.
  static std::vector<std::uint8_t> doubleBytes(double v) {
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  }
};

TEST_F(PopupTest, SimpleListHoverClickAndDismissals) {
  DraskSimpleListDlg popup(100, 100, 120, "first||second|third");
  popup.show();
  QListWidget* list = popup.findChild<QListWidget*>(QString::number(kSimpleListBoxId));
  ASSERT_NE(list, nullptr);
  // The doubled bar adds no row.
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 0);
  const QPoint second = list->visualItemRect(list->item(1)).center();
  QTest::mouseMove(list->viewport(), second);
  // The move is also sent directly, so the check does not rest on the simulated cursor alone.
  move(list->viewport(), second);
  EXPECT_EQ(list->currentRow(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
  // Answers count from 1, so the row at index 1 gives 2. That leaves 0 free to mean that nothing
  // was chosen.
  EXPECT_EQ(popup.result(), 2);

  const struct {
    const char* what;
    std::function<void(DraskSimpleListDlg&)> act;
    int result;
  } cases[] = {
      {"right click", [](DraskSimpleListDlg& p) {
         QTest::mouseClick(p.List()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
       }, 0},
      {"Esc", [](DraskSimpleListDlg& p) { QTest::keyClick(p.List(), Qt::Key_Escape); }, 0},
      {"Enter", [](DraskSimpleListDlg& p) { QTest::keyClick(p.List(), Qt::Key_Return); }, 1},
      {"outside", [](DraskSimpleListDlg& p) {
         // The position is relative to the popup, so negative coordinates lie beyond its top left
         // corner.
         QTest::mouseClick(&p, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
       }, 0},
  };
  for (const auto& c : cases) {
    DraskSimpleListDlg other(100, 100, 120, "a|b");
    other.show();
    // No case expects -5, so a dismissal that failed to set a result would show up instead of
    // passing on a 0 that was already there.
    other.setResult(-5);
    c.act(other);
    EXPECT_EQ(other.result(), c.result) << c.what;
  }
  // Kept one pixel inside the desktop.
  DraskSimpleListDlg corner(990, 790, 120, "a|b");
  // QRect::right() is the last pixel inside, so a desktop 1000 wide ends at 999 and one pixel
  // further in is 998. The bottom follows in the same way from 800.
  EXPECT_EQ(corner.geometry().right(), 998);
  EXPECT_EQ(corner.geometry().bottom(), 798);
  DraskSimpleListDlg before(-50, -50, 120, "a|b");
  EXPECT_EQ(before.geometry().topLeft(), QPoint(1, 1));
}

TEST_F(PopupTest, EnumerationScrollsOnASmallScreenAndChoosesByClick) {
  // Replaces the fixture's areas with a low screen, so that 200 rows cannot fit; TearDown clears
  // these too.
  ChooserPopup::SetScreenAreasForTesting(QRect(0, 0, 1000, 300), QRect(0, 0, 1000, 200));
  std::string entries;
  for (int i = 1; i <= 200; ++i) entries += "value " + std::to_string(i) + "|";
  DraskEnumDlg popup(10, 10, 150, entries, 0);
  popup.show();
  TVEnum* sheet = popup.Sheet();
  const int h = sheet->RowHeight();
  EXPECT_EQ(sheet->RowCount(), 200);
  EXPECT_TRUE(sheet->verticalScrollBar()->isVisible());
  // The height is the number of whole rows that fit in 200 pixels, less one. With rows of 16,
  // twelve fit, so eleven are shown and the sheet is 176 high. The integer division is what keeps
  // the last row from being cut.
  EXPECT_EQ(sheet->height(), (200 / h - 1) * h);
  EXPECT_LE(popup.geometry().bottom(), 199);
  move(sheet->viewport(), sheet->CellRect(3, 0).center());
  EXPECT_EQ(sheet->CurrentRow(), 3);
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->CellRect(3, 0).center());
  // Hover made row 3 current without closing the popup; the click then answers the row's number
  // from 1.
  EXPECT_EQ(popup.result(), 4);

  // Both dismissals must replace the -5 with 0, which no row can answer. The three entries fit, so
  // no scroll bar appears.
  for (const bool right : {true, false}) {
    DraskEnumDlg other(10, 10, 150, "a|b|c", 0);
    other.show();
    other.setResult(-5);
    if (right) {
      QTest::mouseClick(other.Sheet()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    } else {
      QTest::keyClick(other.Sheet(), Qt::Key_Escape);
    }
    EXPECT_EQ(other.result(), 0) << right;
    EXPECT_FALSE(other.Sheet()->verticalScrollBar()->isVisible());
  }
}

// Checks what is painted as well as what is answered: swatches are read from a grabbed image, then
// hover, click and dismissal are tried on the same library.
TEST_F(PopupTest, ColoursShowSwatchesAndAnswerTableNumbers) {
  Library library = libraryFrom(R"(
colors {
  sea { ubyte rgb { 0 0 200 } }
  land { ubyte rgb { 200 150 0 } }
  plain { int4 nothing 1; }
}
)");
  ASSERT_TRUE(library);
  DraskColorDlg popup(10, 10, 300, library.get(), "land");
  popup.show();
  TVColor* sheet = popup.Sheet();
  // Four cells in three columns fill one row and a third of the next, so two places in the second
  // row hold no colour.
  EXPECT_EQ(sheet->ColumnCount(), 3);
  // Cells are numbered along the rows: row 0, column 1 is cell 1, and row 1, column 0 is cell 3.
  EXPECT_EQ(sheet->RowCount(), 2);
  // Cells: no color, land, plain, sea; "land" is current.
  EXPECT_EQ(sheet->CellIndex(sheet->CurrentRow(), sheet->CurrentColumn()), 1);
  const QImage image = sheet->grab().toImage();
  const int h = sheet->RowHeight();
  // Samples a point well inside the swatch: half a row height in from its left edge at 3, and
  // halfway down the row.
  auto swatch = [&](int row, int column) {
    const QRect cell = sheet->CellRect(row, column);
    return image.pixelColor(cell.left() + 3 + h / 2, cell.top() + h / 2);
  };
  EXPECT_EQ(swatch(0, 1), QColor(200, 150, 0));
  // The entry "plain" has no rgb value, yet it keeps its cell and is painted white.
  EXPECT_EQ(swatch(0, 2), QColor(Qt::white));
  EXPECT_EQ(swatch(1, 0), QColor(0, 0, 200));
  // Cell 0: a black box crossed by its diagonals.
  const QRect none = sheet->CellRect(0, 0);
  // The left edge of the box at half its height, a point that the diagonals do not reach, so black
  // here proves the outline. With rows of 20 it lies 3 across and 9 down.
  EXPECT_EQ(image.pixelColor(none.left() + 3, none.top() + 3 + (h - 8) / 2), QColor(Qt::black));
  // The middle of the box, where its diagonals cross.
  EXPECT_LT(image.pixelColor(none.left() + 3 + (h - 3) / 2, none.top() + 3 + (h - 8) / 2).lightness(), 100);

  // Hover only over cells that hold a colour; a click answers its number.
  move(sheet->viewport(), sheet->CellRect(1, 2).center());
  // Row 1, column 2 would be cell 5, but the cells end at 3, so "land" stays current.
  EXPECT_EQ(sheet->CellIndex(sheet->CurrentRow(), sheet->CurrentColumn()), 1);
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->CellRect(1, 0).center());
  int sea = 0;
  // The answer is the colour's place in the library's own table plus one, not its place among the
  // sorted cells, so it has to be looked up by name.
  for (int i = 0; i < GraphDict_GetColourCount(library.get()); ++i)
    if (std::string(GraphDict_GetColour(i, library.get())->name) == "sea") sea = i + 1;
  EXPECT_EQ(popup.result(), sea);

  DraskColorDlg unknown(10, 10, 300, library.get(), "nothing like it");
  unknown.show();
  // A name the library does not hold starts the popup on the "no color" cell.
  EXPECT_EQ(unknown.Sheet()->CellIndex(unknown.Sheet()->CurrentRow(), unknown.Sheet()->CurrentColumn()), 0);
  QTest::mouseClick(unknown.Sheet()->viewport(), Qt::LeftButton, Qt::NoModifier, unknown.Sheet()->CellRect(0, 0).center());
  EXPECT_EQ(unknown.result(), 0);
  for (const bool right : {true, false}) {
    DraskColorDlg other(10, 10, 300, library.get(), "");
    other.show();
    if (right) {
      QTest::mouseClick(other.Sheet()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    } else {
      QTest::keyClick(other.Sheet(), Qt::Key_Escape);
    }
    // Dismissal answers -1 here, not 0 as in the other choosers, because 0 is the valid answer "no
    // color".
    EXPECT_EQ(other.result(), -1) << right;
  }
}

TEST_F(PopupTest, ManyColoursShowTenRowsOfThree) {
  std::string text = "colors {\n";
  // Starting the names at c100 gives them all three digits, so sorting by name keeps them in
  // number order.
  for (int i = 0; i < 40; ++i) text += "  c" + std::to_string(100 + i) + " { ubyte rgb { " + std::to_string(i) + " 0 0 } }\n";
  Library library = libraryFrom(text + "}\n");
  ASSERT_TRUE(library);
  DraskColorDlg popup(10, 10, 300, library.get(), "");
  popup.show();
  TVColor* sheet = popup.Sheet();
  // 40 colours and the "no color" cell make 41, and 13 rows of three hold only 39.
  EXPECT_EQ(sheet->RowCount(), 14);
  EXPECT_EQ(sheet->height(), 10 * sheet->RowHeight());
  EXPECT_TRUE(sheet->verticalScrollBar()->isVisible());
  // The scroll bar's room comes off before the width is shared out. With a bar of 16, room is 17,
  // each column gets 283 / 3 = 94, and the sheet is 3 * 94 + 17 = 299 wide: the remainder of the
  // division is given up, not spread.
  const int room = sheet->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
  EXPECT_EQ(sheet->ColumnWidth(0), (300 - room) / 3);
  EXPECT_EQ(sheet->width(), 3 * sheet->ColumnWidth(0) + room);
}

class ListPopupTest : public PopupTest {
 protected:
  // The row only points at the fixture's dictionary, so it and a popup made from it must not
  // outlive m_dictionary.
  editor::AttrRow listRow() {
    editor::AttrRow row;
    DictHandle* paper = ch_DictionaryById(1650);
    row.dictionary = m_dictionary.get();
    row.attrItem = Dict_FindAttrByAcronym("LIST", m_dictionary.get());
    (void)paper;
    row.SetValue(nullptr);
    // A zero and a repeat are put in on purpose: only value 3 may show a tick, and it may come
    // back only once.
    row.listValues = {3, 0, 3};
    return row;
  }
  // Opens a small dictionary of its own with four named values, so the number of rows and their
  // order are known to the tests.
  void SetUp() override {
    PopupTest::SetUp();
    char message[DICT_ERROR_TEXT_SIZE] = {};
    DictTree* tree = Dict_CompileText(R"(
idcode ListOfAllObjects { };
idcode ListOfAllAttributes { LIST };
LIST { uint2 dx90code 2; byte type 2; string values { "one" "two" "three" "four" }; }
)", message);
    ASSERT_NE(tree, nullptr) << message;
    int error = 0;
    m_dictionary.reset(Dict_OpenTree(tree, &error));
  }
  struct Closer {
    void operator()(DictHandle* d) const { Dict_Close(d); }
  };
  // Closed when the fixture object is destroyed, which is after TearDown and after the popups
  // local to a test.
  std::unique_ptr<DictHandle, Closer> m_dictionary;
};

TEST_F(PopupTest, ListEditorsShowAtMostSixteenRows) {
  std::string values;
  // Twenty values, four more than the sheet will show at once.
  for (int i = 1; i <= 20; ++i) values += " \"v" + std::to_string(i) + "\"";
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(("idcode ListOfAllObjects { };\nidcode ListOfAllAttributes { MANY };\n"
                                     "MANY { uint2 dx90code 3; byte type 22; string values {" + values + " }; }\n").c_str(),
                                    message);
  ASSERT_NE(tree, nullptr) << message;
  int error = 0;
  DictHandle* many = Dict_OpenTree(tree, &error);
  ASSERT_NE(many, nullptr);
  editor::AttrRow row;
  row.dictionary = many;
  row.attrItem = Dict_FindAttrByAcronym("MANY", many);
  row.SetValue(nullptr);
  {
    // The inner block ends the popup before Dict_Close, because the row it was given points into
    // that dictionary.
    EdiListDlg popup(10, 10, 120, row);
    popup.show();
    EXPECT_EQ(popup.Sheet()->RowCount(), 20);
    // The height stops at sixteen rows while the row count stays at twenty; the scroll bar reaches
    // the rest.
    EXPECT_EQ(popup.Sheet()->height(), 16 * popup.Sheet()->RowHeight());
    EXPECT_TRUE(popup.Sheet()->verticalScrollBar()->isVisible());
  }
  Dict_Close(many);
}

TEST_F(ListPopupTest, ChecksToggleAndTheListComesBackInOrder) {
  EdiListDlg popup(10, 10, 60, listRow());
  popup.show();
  TVList* sheet = popup.Sheet();
  ASSERT_EQ(sheet->RowCount(), 4);
  // The width passed in is a lower bound: the sheet may be wider, not narrower.
  EXPECT_GE(sheet->width(), 60);
  const QImage image = sheet->grab().toImage();
  const int h = sheet->RowHeight();
  // Counts dark pixels strictly inside the check box. The offsets leave out its border, which is
  // drawn on unmarked rows too and would otherwise count as a tick.
  auto tickPixels = [&](int row) {
    const QRect cell = sheet->CellRect(row, 0);
    int dark = 0;
    for (int y = cell.top() + 4; y < cell.top() + h - 5; ++y)
      for (int x = cell.left() + 5; x < cell.left() + h - 4; ++x) dark += image.pixelColor(x, y).lightness() < 60;
    return dark;
  };
  EXPECT_EQ(tickPixels(0), 0);
  EXPECT_EQ(tickPixels(1), 0);
  // Row 2 stands for value 3, the only one the row holds.
  EXPECT_GT(tickPixels(2), 6);
  EXPECT_EQ(tickPixels(3), 0);
  // The box is drawn on every row.
  const QRect first = sheet->CellRect(0, 0);
  EXPECT_EQ(image.pixelColor(first.left() + 4, first.top() + 6), QColor(Qt::black));

  // In this popup a click or Enter toggles a mark and leaves the popup open, so several values can
  // be set in one go.
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->CellRect(0, 0).center());
  EXPECT_TRUE(sheet->IsMarked(0));
  QTest::keyClick(sheet, Qt::Key_Down);
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_TRUE(sheet->IsMarked(1));
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Escape keeps the marks here: the result is 1, where the single-choice popups answer 0 or -1.
  EXPECT_EQ(popup.result(), 1);
  // 1 and 2 were just marked and 3 came from the row; the list follows the offer, not the order of
  // marking.
  EXPECT_EQ(popup.Chosen(), (std::vector<std::uint16_t>{1, 2, 3}));

  EdiListDlg outside(10, 10, 60, listRow());
  outside.show();
  QTest::mouseClick(&outside, Qt::LeftButton, Qt::NoModifier, QPoint(-10, -10));
  // Clicking outside accepts as well. Nothing was toggled, yet the zero and the repeat are gone
  // from the list.
  EXPECT_EQ(outside.result(), 1);
  EXPECT_EQ(outside.Chosen(), (std::vector<std::uint16_t>{3}));
}

// The sheet of the attribute dialog with a text row, for the text popup.
class SheetPopupTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(600, 400);
    DictHandle* paper = ch_DictionaryById(1650);
    ASSERT_NE(ch_CreateFeature(1651, chart->featureTable, paper), nullptr);
    const int number = tableDictionaryNumber(paper);
    m_sheet = new TVObjAttributes();
    QRect rect(10, 10, 400, 100);
    // The three codes become rows 0, 1 and 2 in this order. The text popup test edits row 0 and
    // the symbol tests pass row 2.
    ASSERT_TRUE(m_sheet->Build(doc.get(), 1651, {1668, 1653, 1655}, {number, number, number}, chart, rect,
                               m_parent.get()));
    m_parent->show();
  }
  void TearDown() override {
    // The sheet was built under m_parent on doc and chart, so it has to go before the base class
    // tears down. m_sheet is not deleted separately and must not be used after this.
    m_parent.reset();
    PopupTest::TearDown();
  }
  std::unique_ptr<QWidget> m_parent;
  TVObjAttributes* m_sheet = nullptr;
};

TEST_F(SheetPopupTest, TextPopupStoresLinesWithBars) {
  PopupChoosers choosers(m_sheet, chart);
  m_sheet->checkMode = 1;
  // Starts the row unchecked while checks are in use, so that the 1 found below must come from
  // storing the text.
  m_sheet->Rows()[0].checked = 0;
  const QPoint at(300, 200);
  choosers.TextPopup(0, at, 400);
  auto popups = m_parent->findChildren<EdiTextDlg*>();
  ASSERT_EQ(popups.size(), 1);
  EdiTextDlg* popup = popups[0];
  EXPECT_EQ(popup->width(), 400);
  EXPECT_EQ(popup->pos(), at);
  popup->Editor()->setPlainText(QStringLiteral("first line\nsecond\nthird"));
  // Closing is what stores the text; there is no separate confirmation. The popup is not touched
  // after this line.
  popup->close();
  QApplication::processEvents();
  const editor::AttrRow& row = m_sheet->Rows()[0];
  // Line breaks become bars, both in the row's text and in the stored bytes, which also end with a
  // zero.
  EXPECT_EQ(NationalToQString(row.rawText), QStringLiteral("first line|second|third"));
  EXPECT_EQ(row.modified, 1);
  EXPECT_EQ(row.checked, 1);
  std::vector<std::uint8_t> stored;
  ASSERT_TRUE(row.GetValue(stored));
  EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("first line|second|third") + '\0');
}

// The typed letters are at once the stored text and the search key. Each key press writes the row
// and then moves to the best match, in the order given by symbolorder: anchor 0, buoy 1, bush 2,
// beacon 3.
TEST_F(SheetPopupTest, SymbolTypeAheadStoresTheTextAtOnce) {
  Library library = libraryFrom(R"(
define symbolorder +884531386
symbols { anchor { real8 scale 1; } buoy { real8 scale 1; } bush { real8 scale 1; } beacon { real8 scale 1; } }
idcode symbolorder { anchor buoy bush beacon };
)");
  ASSERT_TRUE(library);
  // The chart gets a plain pointer while the test keeps ownership, so the pointer is taken out
  // again at the end, before the library closes.
  SetChartOutputObject(chart, library.get());
  DraskGraphPrimDlg popup(10, 10, 200, chart, 1, m_sheet, 2);
  popup.show();
  TVGraphPrim* sheet = popup.Sheet();
  EXPECT_EQ(sheet->CurrentRow(), 0);
  const editor::AttrRow& style = m_sheet->Rows()[2];
  QTest::keyClick(sheet, Qt::Key_B);
  EXPECT_EQ(style.text, "b");
  EXPECT_EQ(sheet->CurrentRow(), 1);  // buoy, bush and beacon share "b": the earliest
  QTest::keyClick(sheet, Qt::Key_U);
  EXPECT_EQ(style.text, "bu");
  EXPECT_EQ(style.modified, 1);
  // buoy and bush match "bu" equally well, so the earlier row stays current until the "s" decides
  // for bush.
  EXPECT_EQ(sheet->CurrentRow(), 1);
  QTest::keyClick(sheet, Qt::Key_S);
  EXPECT_EQ(sheet->CurrentRow(), 2);
  // Two steps back from "bus" leave "b", so the next letter gives "be" and finds beacon.
  QTest::keyClick(sheet, Qt::Key_Backspace);
  QTest::keyClick(sheet, Qt::Key_Backspace);
  QTest::keyClick(sheet, Qt::Key_E);
  EXPECT_EQ(style.text, "be");
  EXPECT_EQ(sheet->CurrentRow(), 3);
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Escape answers 0 but does not undo anything: "be" was already stored by the key presses.
  EXPECT_EQ(popup.result(), 0);
  std::vector<std::uint8_t> stored;
  ASSERT_TRUE(style.GetValue(stored));
  EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("be") + '\0');
  SetChartOutputObject(chart, nullptr);
}

TEST_F(SheetPopupTest, PreviewsAndComplaints) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  const std::string path = (kwtest::testDataDir() / "output" / "output_graphlib.shm").string();
  Library library(GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message));
  ASSERT_TRUE(library) << message;
  SetChartOutputObject(chart, library.get());
  for (const int kind : {1, 2, 3}) {
    DraskGraphPrimDlg popup(10, 10, 240, chart, kind, m_sheet, 2);
    popup.show();
    TVGraphPrim* sheet = popup.Sheet();
    ASSERT_GT(sheet->EntryCount(), 0) << kind;
    EXPECT_LE(sheet->height(), kGraphPrimVisibleRows * sheet->RowHeight());
    const QImage image = sheet->grab().toImage();
    // The background colour of the sheet. A pixel that differs from it counts as drawn.
    const QRgb base = sheet->palette().color(QPalette::Base).rgb();
    // The symbol "dot" is character 33 of a symbol face this machine lacks,
    // which the output engine draws as nothing; the other symbols draw.
    for (int row = kind == 1 ? 1 : 0; row < std::min(sheet->EntryCount(), kGraphPrimVisibleRows); ++row) {
      // For kinds 1 and 2 the box skips a square at the left as wide as the row is high, plus 5,
      // and stops 10 short of the right edge. A cell 240 by 40 is searched from 45 to 229.
      const QRect cell = sheet->CellRect(row, 0);
      // Inside the preview's part of the cell, clear of the focus rectangle.
      const QRect box = kind == 3 ? sheet->PreviewBox(cell).adjusted(2, 2, -1, -1)
                                  : QRect(cell.left() + cell.height() + 5, cell.top() + 3, cell.width() - cell.height() - 15,
                                          cell.height() - 6);
      int drawn = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) drawn += image.pixel(x, y) != base;
      EXPECT_GT(drawn, 0) << "kind " << kind << " row " << row << " " << sheet->CellText(row).toStdString();
    }
  }
  SetChartOutputObject(chart, nullptr);

  // An empty list and a broken entry say so.
  Library broken = libraryFrom(R"(
define symbolorder +884531386
symbols { anchor { real8 scale 1; } }
idcode symbolorder { anchor +42 };
)");
  SetChartOutputObject(chart, broken.get());
  // This library defines symbols only, so the list for kind 2 is empty. The popup then shows a
  // single row with the message.
  DraskGraphPrimDlg empty(10, 10, 240, chart, 2, m_sheet, 2);
  EXPECT_EQ(empty.Sheet()->RowCount(), 1);
  EXPECT_EQ(empty.Sheet()->CellText(0), "Graphic Library contains no values");
  DraskGraphPrimDlg wrong(10, 10, 240, chart, 1, m_sheet, 2);
  EXPECT_EQ(wrong.Sheet()->CellText(0), "anchor");
  // The entry +42 names no symbol. It keeps its row with a complaint, so the rows after a bad
  // entry would not shift.
  EXPECT_EQ(wrong.Sheet()->CellText(1), "??? - wrong value in the Graphic Library");
  wrong.show();
  const QImage image = wrong.Sheet()->grab().toImage();
  const QRect cell = wrong.Sheet()->CellRect(1, 0);
  int ink = 0;
  // Looks for dark pixels along the middle line of the row, to show that the complaint is painted
  // and not merely returned by CellText.
  for (int x = cell.left() + 10; x < cell.left() + 60; ++x) ink += image.pixelColor(x, cell.center().y()).lightness() < 128;
  EXPECT_GT(ink, 0);

  // Seven symbols: five rows shown, the rest scrolled to.
  Library seven = libraryFrom(R"(
define symbolorder +884531386
symbols { s1 { real8 scale 1; } s2 { real8 scale 1; } s3 { real8 scale 1; } s4 { real8 scale 1; }
          s5 { real8 scale 1; } s6 { real8 scale 1; } s7 { real8 scale 1; } }
idcode symbolorder { s1 s2 s3 s4 s5 s6 s7 };
)");
  // Locals are destroyed in reverse order, so the popup made below goes before the library it
  // shows.
  SetChartOutputObject(chart, seven.get());
  // Set before the popup is made, because the popup picks its starting row from the row's text.
  m_sheet->Rows()[2].SetValue("s7");
  DraskGraphPrimDlg many(10, 10, 240, chart, 1, m_sheet, 2);
  many.show();
  EXPECT_EQ(many.Sheet()->height(), kGraphPrimVisibleRows * many.Sheet()->RowHeight());
  EXPECT_TRUE(many.Sheet()->verticalScrollBar()->isVisible());
  EXPECT_EQ(many.Sheet()->CurrentRow(), 6);
  // The view scrolls just far enough to show row 6 as the last of five: 6 - 5 + 1 = 2.
  EXPECT_EQ(many.Sheet()->FirstVisibleRow(), 2);
  SetChartOutputObject(chart, nullptr);
}

class SpinPopupTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    m_paper = ch_DictionaryById(1650);
    m_record = ch_CreateFeature(1651, chart->featureTable, m_paper);
    ASSERT_NE(m_record, nullptr);
    m_row = ch_FeatureRow(chart->featureTable, m_record);
  }
  // Looks the attribute up anew on each call and goes through m_row, so a test can point m_row at
  // another feature. Null means that the feature does not have the attribute.
  const std::uint8_t* value(int code, std::uint8_t* type = nullptr) {
    std::uint8_t ignored = 0;
    return ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(chart->featureTable, m_row)),
                            static_cast<std::int16_t>(code), type ? type : &ignored);
  }
  // Copies eight bytes without a check, so the attribute must exist and hold a real number.
  double real(int code) {
    double v = 0;
    std::memcpy(&v, value(code), sizeof v);
    return v;
  }
  // With reset the popup is placed beside the cursor; without it, where the last one stood. The
  // caller closes it and then lets pending events run.
  ShiftsDlg* open(int code, bool reset = true) {
    auto* popup = new ShiftsDlg(doc.get(), m_row, code, reset);
    popup->show();
    return popup;
  }
  DictHandle* m_paper = nullptr;
  ChFeature* m_record = nullptr;
  std::int32_t m_row = -1;
};

TEST_F(SpinPopupTest, TypedNumbersWriteTheAttribute) {
  const std::vector<std::uint8_t> one = doubleBytes(1);
  // Stored before opening, so the popup starts at 1 and the texts to be ignored have a known
  // number to leave alone.
  ASSERT_EQ(ch_EditSetAttr(m_record, 1658, one.data(), m_paper, chart->featureTable, kChSetReplace), 0);
  ShiftsDlg* popup = open(1658);
  EXPECT_EQ(popup->Edit()->text(), "1");
  // These bounds do not stop typed numbers here: 3000000000 below ends at 2147483647, not at
  // 100000.
  EXPECT_EQ(popup->Minimum(), -100000);
  EXPECT_EQ(popup->Maximum(), 100000);
  // Text that is not yet a number, such as a lone minus sign on the way to -5, must leave the
  // stored value as it was.
  for (const char* ignored : {"-", "-0", "12a"}) {
    popup->Edit()->setText(ignored);
    EXPECT_EQ(real(1658), 1) << ignored;
  }
  popup->Edit()->setText("25");
  EXPECT_EQ(real(1658), 25);
  // Without dictionary limits typed numbers stop at the 32-bit range.
  popup->Edit()->setText("3000000000");
  EXPECT_EQ(real(1658), 2147483647);
  EXPECT_EQ(popup->Edit()->text(), "2147483647");
  popup->Edit()->setText("25");
  EXPECT_TRUE(doc->IsModified());
  // Spun down from 1 to 0: the attribute goes.
  popup->Edit()->setText("1");
  QTest::mouseClick(popup->Spin()->Down(), Qt::LeftButton);
  EXPECT_EQ(popup->Edit()->text(), "0");
  EXPECT_EQ(value(1658), nullptr);
  popup->close();
  QApplication::processEvents();

  // The priority stores 0 as a number.
  popup = open(1653);
  // 5 goes in first, so that the 0 is a real change. Unlike 1658, which is removed at 0, this
  // attribute stays and holds a four-byte 0.
  popup->Edit()->setText("5");
  popup->Edit()->setText("0");
  std::uint8_t type = 0;
  ASSERT_NE(value(1653, &type), nullptr);
  EXPECT_EQ(type, 6);
  std::int32_t stored = -1;
  std::memcpy(&stored, value(1653), sizeof stored);
  EXPECT_EQ(stored, 0);
  popup->close();
  QApplication::processEvents();
}

TEST_F(SpinPopupTest, TheDictionarysLimitsBoundTheNumber) {
  DictHandle* limited = addDictionary(R"(
idcode ListOfAllObjects { THING };
idcode ListOfAllAttributes { SIZE };
THING { uint2 dx90code 1651; idcode group_A { SIZE }; }
SIZE { uint2 dx90code 1661; byte type 3; real8 min -20; real8 max 300; }
)");
  ASSERT_NE(limited, nullptr);
  ChFeature* record = ch_CreateFeature(1651, chart->featureTable, limited);
  ASSERT_NE(record, nullptr);
  // Both open() and real() go through m_row, so it must point at the new feature before the popup
  // is opened.
  m_row = ch_FeatureRow(chart->featureTable, record);
  ShiftsDlg* popup = open(1661);
  EXPECT_EQ(popup->Minimum(), -20);
  EXPECT_EQ(popup->Maximum(), 300);
  popup->Edit()->setText("500");
  // A typed number is cut to the nearer limit, and the edit field is rewritten to show what was
  // stored: 500 becomes 300 and -50 becomes -20.
  EXPECT_EQ(real(1661), 300);
  EXPECT_EQ(popup->Edit()->text(), "300");
  popup->Edit()->setText("-50");
  EXPECT_EQ(real(1661), -20);
  EXPECT_EQ(popup->Edit()->text(), "-20");
  popup->close();
  QApplication::processEvents();
}

TEST_F(SpinPopupTest, HeldArrowsAccelerateExceptForCellsAndPriorities) {
  for (const int code : {1658, 1677, 1653}) {
    ShiftsDlg* popup = open(code);
    std::int64_t now = 0;
    // The popup reads the test's own time by reference, so the holding time is set exactly and
    // nothing has to wait. The variable must outlive the popup's use of it.
    popup->Spin()->SetClock([&now] { return now; });
    popup->Edit()->setText("0");
    Q_EMIT popup->Spin()->Up()->pressed();
    EXPECT_EQ(popup->Edit()->text(), "1") << code;
    now = 500;
    popup->Spin()->RepeatStep();
    EXPECT_EQ(popup->Edit()->text(), "2") << code;
    now = 1500;
    popup->Spin()->RepeatStep();
    // For 1658 the step grows with the time held: 1 at the press and at 500, 10 at 1500 and 100 at
    // 2500, giving 1, 2, 12 and 112. The other two codes keep to steps of 1.
    const int accelerated = code == 1658 ? 12 : 3;
    EXPECT_EQ(popup->Edit()->text(), QString::number(accelerated)) << code;
    now = 2500;
    popup->Spin()->RepeatStep();
    EXPECT_EQ(popup->Edit()->text(), QString::number(code == 1658 ? 112 : 4)) << code;
    Q_EMIT popup->Spin()->Up()->released();
    popup->close();
    QApplication::processEvents();
  }
  // Nothing was written while the arrow was held; the release wrote once.
  double v = 0;
  std::memcpy(&v, value(1658), sizeof v);
  EXPECT_EQ(v, 112);
}

TEST_F(SpinPopupTest, PlacedBesideTheCursorAndRememberedUntilReset) {
  QCursor::setPos(400, 300);
  ShiftsDlg* first = open(1658, true);
  // Read back instead of assuming 400, 300, since a platform may not put the cursor exactly where
  // it was asked to.
  const QPoint cursor = QCursor::pos();
  const auto expected = editor::PlaceSpinPopup(cursor.x(), cursor.y(), first->width(), first->height(), 0, 0, 1000, 800);
  EXPECT_EQ(first->pos(), QPoint(expected.x, expected.y));
  first->close();
  // The cursor moves away before the second popup opens without reset, so a match with the first
  // position can only come from the remembered place.
  QCursor::setPos(700, 600);
  ShiftsDlg* second = open(1658, false);
  EXPECT_EQ(second->pos(), QPoint(expected.x, expected.y));
  second->close();
  QApplication::processEvents();
}

TEST_F(SpinPopupTest, ClosingPicksPairedModesAndTellsTheTree) {
  doc->SetEditMode(570);
  ShiftsDlg* popup = open(1658);
  // -1 is not a row, so it shows whether the callback ran even if the feature is in row 0.
  std::int32_t told = -1;
  popup->featureChanged = [&told](std::int32_t row) { told = row; };
  // Puts an entry into the selection, so that the count of 0 below proves that closing emptied it.
  doc->Selection().Add({kCtxSelectNode, 1, 0, chart});
  popup->close();
  QApplication::processEvents();
  EXPECT_EQ(told, m_row);
  EXPECT_EQ(doc->Selection().Count(), 0);
  // The row number sits above the low byte, which holds 0x40: row 3 would give 0x340. The shift
  // binds tighter than the or, so no brackets are needed.
  EXPECT_EQ(doc->GetPickState(), static_cast<std::uint32_t>(m_row) << 8 | 0x40);
}

}  // namespace
}  // namespace editor_test
