// The object attribute sheet on a real paper-chart feature: geometry,
// choosers opened by keys and clicks, check boxes, the wheel, refused texts,
// cell moves and what the sheet paints.

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <cstring>
#include <deque>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "editor/attr_exchange.h"
#include "editor/dialogs/obj_attributes.h"
#include "platform/ui/file_dialog.h"
#include "tests/common/test_paths.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// The choosers, answered from a script and recorded.
class FakeChoosers : public editor::AttrChooserPort {
 public:
  int SimpleList(const std::string& entries, const QPoint&, int width) override {
    calls.push_back("list " + entries + " " + std::to_string(width));
    return next();
  }
  int Enumeration(const std::string& entries, const QPoint&, int) override {
    calls.push_back("enum " + entries);
    return next();
  }
  bool ListEditor(const editor::AttrRow&, const QPoint&, int, std::vector<std::uint16_t>& chosen) override {
    calls.push_back("checklist");
    chosen = listAnswer;
    return next() != 0;
  }
  int Colour(GraphDict_t*, const std::string& current, const QPoint&, int) override {
    calls.push_back("colour " + current);
    return next();
  }
  int GraphicPrimitive(int kind, GraphDict_t*, const std::string&, const QPoint&, int) override {
    calls.push_back("primitive " + std::to_string(kind));
    return next();
  }
  void TextPopup(int row, const QPoint& at, int width) override {
    calls.push_back("text " + std::to_string(row) + " " + std::to_string(width));
    lastAt = at;
  }
  int next() {
    if (answers.empty()) return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<std::string> calls;
  QPoint lastAt;
  std::deque<int> answers;
  std::vector<std::uint16_t> listAnswer;
};

// Attribute codes of the paper-chart dictionary, in its order.
const std::vector<int> kPaperCodes = {1651, 1653, 1655, 1656, 1658, 1659, 1660, 1661, 1662, 1663,
                                      1664, 1665, 1666, 1667, 1668, 1669, 1670, 1671, 1672, 1673};

class ObjAttributesTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(640, 520);
    m_dictionary = ch_DictionaryById(1650);
    ASSERT_NE(m_dictionary, nullptr);
    m_record = ch_CreateFeature(1651, chart->featureTable, m_dictionary);
    ASSERT_NE(m_record, nullptr);
    m_featureRow = ch_FeatureRow(chart->featureTable, m_record);
    m_dictionaryNumber = tableDictionaryNumber(m_dictionary);
    ASSERT_GE(m_dictionaryNumber, 0);
  }
  void TearDown() override {
    m_sheet = nullptr;
    m_parent.reset();
    EditorTest::TearDown();
  }

  void setAttr(int code, const void* data) {
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, m_featureRow), static_cast<std::int16_t>(code), data,
                             m_dictionary, chart->featureTable, kChSetReplace),
              0);
  }

  TVObjAttributes* build(const std::vector<int>& codes, std::uint32_t classCode = 1651, int width = 420) {
    m_sheet = new TVObjAttributes(&choosers);
    m_rect = QRect(10, 10, width, 100);
    const std::vector<int> numbers(codes.size(), m_dictionaryNumber);
    EXPECT_TRUE(m_sheet->Build(doc.get(), classCode, codes, numbers, chart, m_rect, m_parent.get()));
    m_sheet->LoadValues(chart->featureTable, m_featureRow);
    m_parent->show();
    QApplication::processEvents();
    return m_sheet;
  }
  int rowOf(int code) const {
    const auto& codes = m_sheet->AttributeCodes();
    return static_cast<int>(std::find(codes.begin(), codes.end(), code) - codes.begin());
  }
  void key(int code) { QTest::keyClick(m_sheet, static_cast<Qt::Key>(code)); }
  void clickCell(int row, int column) {
    QTest::mouseClick(m_sheet->viewport(), Qt::LeftButton, Qt::NoModifier, m_sheet->CellRect(row, column).center());
  }
  static std::vector<std::uint8_t> doubleBytes(double v) {
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  }

  FakeChoosers choosers;
  std::unique_ptr<QWidget> m_parent;
  TVObjAttributes* m_sheet = nullptr;
  QRect m_rect;
  DictHandle* m_dictionary = nullptr;
  ChFeature* m_record = nullptr;
  std::int32_t m_featureRow = -1;
  int m_dictionaryNumber = -1;
};

TEST_F(ObjAttributesTest, FourteenRowsFitAndFifteenScroll) {
  const std::vector<int> fourteen(kPaperCodes.begin(), kPaperCodes.begin() + 14);
  TVObjAttributes* sheet = build(fourteen);
  const int h = sheet->RowHeight();
  EXPECT_EQ(sheet->RowCount(), 14);
  EXPECT_EQ(m_rect.height(), 15 * h);  // the column header and 14 rows
  EXPECT_EQ(sheet->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(sheet->verticalScrollBar()->isVisible());
  const int v = 420 / 5 * 3;
  EXPECT_EQ(sheet->RowHeaderWidth(), 420 - v - h);
  EXPECT_EQ(sheet->ColumnWidth(0), v - h);
  EXPECT_EQ(sheet->ColumnWidth(1), h);
  EXPECT_EQ(sheet->ColumnWidth(2), h);
  EXPECT_EQ(sheet->objectName(), QString::number(kObjAttributesSheetId));

  m_parent = std::make_unique<QWidget>();
  m_parent->resize(640, 520);
  const std::vector<int> fifteen(kPaperCodes.begin(), kPaperCodes.begin() + 15);
  sheet = build(fifteen);
  EXPECT_EQ(m_rect.height(), 15 * h);
  EXPECT_TRUE(sheet->verticalScrollBar()->isVisible());
  const int s = sheet->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
  const int v15 = (420 - s) / 5 * 3;
  EXPECT_EQ(sheet->RowHeaderWidth(), 420 - v15 - s - h);
  EXPECT_EQ(sheet->ColumnWidth(0), v15 - h);
  EXPECT_EQ(sheet->RowHeaderWidth() + sheet->ColumnWidth(0) + 2 * h + s, 420);
  EXPECT_EQ(sheet->verticalScrollBar()->maximum(), h);
}

TEST_F(ObjAttributesTest, EnterOnAValueWithAButtonOpensItsChooser) {
  setAttr(1672, doubleBytes(350).data());
  TVObjAttributes* sheet = build(kPaperCodes);
  const int rotation = rowOf(1672);
  ASSERT_TRUE(sheet->SetCurrentCell(rotation, 0));
  choosers.answers = {5};  // "+30"
  key(Qt::Key_Return);
  ASSERT_EQ(choosers.calls.size(), 1u);
  EXPECT_EQ(choosers.calls[0], "list 0|90|180|270|+30|+45|+60|+90|+180 50");
  EXPECT_EQ(sheet->CurrentColumn(), 1);
  EXPECT_EQ(sheet->Rows()[static_cast<std::size_t>(rotation)].text, "20.000000");
  EXPECT_EQ(sheet->Rows()[static_cast<std::size_t>(rotation)].modified, 1);

  // Enter on a row without a button opens nothing.
  choosers.calls.clear();
  ASSERT_TRUE(sheet->SetCurrentCell(rowOf(1653), 0));
  key(Qt::Key_Return);
  EXPECT_TRUE(choosers.calls.empty());
  // A click on the font button moves there; without a graphic library the
  // font list has nothing to offer and does not open.
  sheet->SetCurrentCell(rowOf(1668), 0);
  clickCell(rowOf(1670), 1);
  EXPECT_TRUE(choosers.calls.empty());
  EXPECT_EQ(sheet->CurrentRow(), rowOf(1670));
  EXPECT_EQ(sheet->CurrentColumn(), 1);
}

TEST_F(ObjAttributesTest, CheckBoxesToggleExceptOnReadOnlyRows) {
  TVObjAttributes* sheet = build(kPaperCodes);
  sheet->Rows()[3].readOnly = 1;
  clickCell(2, 2);
  EXPECT_EQ(sheet->Rows()[2].checked, 0);
  clickCell(2, 2);
  EXPECT_EQ(sheet->Rows()[2].checked, 1);
  clickCell(3, 2);
  EXPECT_EQ(sheet->Rows()[3].checked, 1);

  // Check mode checks a row whose value the user changes.
  sheet->checkMode = 1;
  const int width = rowOf(1660);
  sheet->Rows()[static_cast<std::size_t>(width)].checked = 0;
  sheet->SetCurrentCell(width, 0);
  QTest::keyClicks(sheet->RowEditor(width), "12.5");
  ASSERT_TRUE(sheet->CommitCurrentRow());
  EXPECT_EQ(sheet->Rows()[static_cast<std::size_t>(width)].checked, 1);
}

TEST_F(ObjAttributesTest, TheWheelMovesOneRowPerNotch) {
  TVObjAttributes* sheet = build(kPaperCodes);  // 20 rows, 14 shown
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(50, 50), sheet->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheet->viewport(), &event);
  };
  EXPECT_EQ(sheet->FirstVisibleRow(), 0);
  wheel(-120);
  EXPECT_EQ(sheet->FirstVisibleRow(), 1);
  wheel(-240);
  EXPECT_EQ(sheet->FirstVisibleRow(), 3);
  wheel(120);
  EXPECT_EQ(sheet->FirstVisibleRow(), 2);
  wheel(1200);
  EXPECT_EQ(sheet->FirstVisibleRow(), 0);
  wheel(-120 * 30);
  EXPECT_EQ(sheet->FirstVisibleRow(), 6);  // the last first row that keeps the sheet full
}

TEST_F(ObjAttributesTest, ARefusedTextKeepsTheCurrentCell) {
  TVObjAttributes* sheet = build(kPaperCodes);
  const int priority = rowOf(1653);
  ASSERT_TRUE(sheet->SetCurrentCell(priority, 0));
  ASSERT_TRUE(sheet->RowEditor(priority)->isVisible());
  QTest::keyClicks(sheet->RowEditor(priority), "abc");
  key(Qt::Key_Down);
  EXPECT_EQ(sheet->CurrentRow(), priority);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Class number or drawing priority: Signed integer value required...");
  EXPECT_EQ(sheet->Rows()[static_cast<std::size_t>(priority)].text, "");

  sheet->RowEditor(priority)->clear();
  QTest::keyClicks(sheet->RowEditor(priority), "7");
  key(Qt::Key_Down);
  EXPECT_EQ(sheet->CurrentRow(), priority + 1);
  EXPECT_EQ(sheet->Rows()[static_cast<std::size_t>(priority)].text, "7");
}

TEST_F(ObjAttributesTest, CellMovesAndEditorActivation) {
  TVObjAttributes* sheet = build(kPaperCodes);
  const int priority = rowOf(1653);  // type 6 without a button
  ASSERT_TRUE(sheet->SetCurrentCell(priority, 1));
  EXPECT_EQ(sheet->CurrentColumn(), 0);
  EXPECT_TRUE(sheet->RowEditor(priority)->isVisible());

  const int flags = rowOf(1671);  // a list: chosen, no edit window
  ASSERT_TRUE(sheet->SetCurrentCell(flags, 0));
  EXPECT_EQ(sheet->RowEditor(flags), nullptr);
  EXPECT_FALSE(sheet->RowEditor(priority)->isVisible());

  const int label = rowOf(1668);
  sheet->Rows()[static_cast<std::size_t>(label)].readOnly = 1;
  ASSERT_TRUE(sheet->SetCurrentCell(label, 0));
  EXPECT_FALSE(sheet->RowEditor(label)->isVisible());

  const int offset = rowOf(1659);  // has a button: column 1 stays
  ASSERT_TRUE(sheet->SetCurrentCell(offset, 1));
  EXPECT_EQ(sheet->CurrentColumn(), 1);
  ASSERT_TRUE(sheet->SetCurrentCell(offset, 0));
  EXPECT_TRUE(sheet->RowEditor(offset)->isVisible());
  EXPECT_EQ(sheet->RowEditor(offset)->width(), sheet->ColumnWidth(0) - 1);
  EXPECT_EQ(sheet->RowEditor(priority)->width(), sheet->ColumnWidth(0) + sheet->RowHeight() - 1);
}

TEST_F(ObjAttributesTest, FilesAreChosenWithTheClassFilterAndItsRememberedIndex) {
  std::vector<platform::ui::FileDialogRequest> requests;
  const auto previous = platform::ui::setFileDialogPresenter([&](const platform::ui::FileDialogRequest& request) {
    requests.push_back(request);
    platform::ui::FileDialogAnswer answer;
    answer.result = platform::ui::kFileDialogOk;
    answer.paths = {"/data/images/harbour.gif"};
    answer.filterIndex = 2;
    return answer;
  });
  TVObjAttributes* sheet = build({1655}, 1662);
  clickCell(0, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].filter, "GIF files  (*.gif)|*.gif|JPG files  (*.jpg)|*.jpg|BMP files  (*.bmp)|*.bmp||");
  EXPECT_EQ(sheet->Rows()[0].text, "/data/images/harbour.gif");
  EXPECT_EQ(sheet->Rows()[0].modified, 1);
  // The index chosen last time is offered again; the same path in other
  // letter case changes nothing.
  sheet->Rows()[0].modified = 0;
  sheet->Rows()[0].SetValue("/DATA/images/HARBOUR.GIF");
  clickCell(0, 0);
  clickCell(0, 1);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].filterIndex, 2);
  EXPECT_EQ(sheet->Rows()[0].text, "/DATA/images/HARBOUR.GIF");
  EXPECT_EQ(sheet->Rows()[0].modified, 0);
  platform::ui::setFileDialogPresenter(previous);
}

TEST_F(ObjAttributesTest, TextsWithAChooserKeyOpenTheTextPopupUnderTheButton) {
  DictHandle* notes = addDictionary(R"(
idcode ListOfAllObjects { THING };
idcode ListOfAllAttributes { NOTE };
THING { uint2 dx90code 1651; idcode group_A { NOTE }; }
NOTE { uint2 dx90code 41; byte type 8; string title "Note"; byte +2119119167 1; }
)");
  ASSERT_NE(notes, nullptr);
  ASSERT_NE(ch_CreateFeature(1651, chart->featureTable, notes), nullptr);
  const int number = tableDictionaryNumber(notes);
  ASSERT_GE(number, 0);
  m_sheet = new TVObjAttributes(&choosers);
  QRect rect(10, 10, 420, 100);
  ASSERT_TRUE(m_sheet->Build(doc.get(), 1651, {41}, {number}, chart, rect, m_parent.get()));
  m_parent->show();
  ASSERT_EQ(m_sheet->Rows()[0].hasButton, 1);
  clickCell(0, 1);
  ASSERT_EQ(choosers.calls, std::vector<std::string>{"text 0 400"});
  const QRect button = m_sheet->CellRect(0, 1);
  EXPECT_EQ(choosers.lastAt, m_sheet->viewport()->mapToGlobal(QPoint(button.right() + 1 - 400, button.bottom() + 1)));
}

TEST_F(ObjAttributesTest, CopyAndPasteThroughTheSheet) {
  const std::vector<std::uint8_t> label{'A', '|', 'b', 0};
  setAttr(1668, label.data());
  setAttr(1659, doubleBytes(10).data());
  // The exchange file lies beside the program: here in a folder of the test's own.
  const kwtest::ScratchFolder program("obj_attributes_exchange");
  platform::win::setProgramFolderForTesting(program.path());
  TVObjAttributes* sheet = build(kPaperCodes);
  ASSERT_TRUE(sheet->CopyToFile(1651));
  for (auto& row : sheet->Rows()) row.SetValue(nullptr);
  sheet->PasteFromFile(true);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(sheet->Rows()[static_cast<std::size_t>(rowOf(1668))].GetValue(out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{27, 2, 'A', 0, '|', 0, 'b', 0, 0, 0}));
  ASSERT_TRUE(sheet->Rows()[static_cast<std::size_t>(rowOf(1659))].GetValue(out));
  EXPECT_EQ(out, doubleBytes(10));
  platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
}

// The sheet grabbed into an image: the value texts in their cells, the
// column header and corner, the grey read-only row, the check marks and
// the sunken frame.
TEST_F(ObjAttributesTest, PaintsHeadersRowsChecksAndFrame) {
  setAttr(1653, std::vector<std::uint8_t>{7, 0, 0, 0}.data());
  setAttr(1659, doubleBytes(12.5).data());
  const std::vector<int> codes = {1653, 1659, 1660, 1664};
  TVObjAttributes* sheet = build(codes, 1651, 300);
  sheet->Rows()[2].readOnly = 1;
  sheet->Rows()[1].checked = 0;
  sheet->viewport()->update();
  QApplication::processEvents();
  const QImage image = sheet->grab().toImage();
  const QPalette palette = sheet->palette();
  const int h = sheet->RowHeight();

  // Value texts: the cell as the sheet drew it equals the text drawn alone.
  auto expectText = [&](int row, const QString& text) {
    const QRect cell = sheet->CellRect(row, 0).translated(sheet->viewport()->pos());
    const QRect value = sheet->Rows()[static_cast<std::size_t>(row)].hasButton ? cell : cell.adjusted(0, 0, h, 0);
    QImage alone(value.size(), image.format());
    alone.fill(palette.color(QPalette::Base));
    QPainter painter(&alone);
    painter.setFont(sheet->font());
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawLine(value.width() - 1, 0, value.width() - 1, value.height() - 1);
    painter.drawLine(0, value.height() - 1, value.width() - 1, value.height() - 1);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(2, 2, value.width() - 2, value.height() - 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     text);
    painter.end();
    EXPECT_EQ(image.copy(value), alone) << text.toStdString();
  };
  expectText(0, "7");
  expectText(1, "12.500000");
  expectText(3, "");

  // Read-only rows are painted in the button face.
  const QRect grey = sheet->CellRect(2, 0).translated(sheet->viewport()->pos());
  EXPECT_EQ(image.pixel(grey.center() + QPoint(grey.width() / 4, 0)), palette.color(QPalette::Button).rgb());

  // Check marks only in checked rows: dark pixels inside the box.
  auto markPixels = [&](int row) {
    const QRect box = sheet->CellRect(row, 2).translated(sheet->viewport()->pos());
    int dark = 0;
    for (int y = box.top() + 4; y < box.top() + h - 5; ++y)
      for (int x = box.left() + 4; x < box.left() + h - 5; ++x) dark += image.pixelColor(x, y).lightness() < 60;
    return dark;
  };
  EXPECT_GT(markPixels(0), 6);
  EXPECT_EQ(markPixels(1), 0);

  // The header: corner and column 0 carry text on the raised face, the
  // other headers none.
  auto inkPixels = [&](const QRect& area) {
    int ink = 0;
    for (int y = area.top() + 2; y < area.bottom() - 1; ++y)
      for (int x = area.left() + 2; x < area.right() - 1; ++x)
        ink += image.pixel(x, y) != palette.color(QPalette::Button).rgb();
    return ink;
  };
  const int header = sheet->RowHeaderWidth();
  EXPECT_GT(inkPixels(QRect(0, 0, header, h)), 10);
  EXPECT_GT(inkPixels(QRect(header, 0, sheet->ColumnWidth(0), h)), 10);
  EXPECT_EQ(inkPixels(QRect(header + sheet->ColumnWidth(0), 0, h, h)), 0);
  EXPECT_EQ(image.pixel(header - 1, h / 2), palette.color(QPalette::Shadow).rgb());
  EXPECT_EQ(image.pixel(header + 3, h - 1), palette.color(QPalette::Shadow).rgb());

  // The sunken frame round the control, on the parent.
  const QImage parent = m_parent->grab().toImage();
  const QPoint corner = m_sheet->geometry().topLeft();
  EXPECT_EQ(parent.pixel(corner + QPoint(-2, 20)), palette.color(QPalette::Dark).rgb());
  EXPECT_EQ(parent.pixel(corner + QPoint(-1, 20)), palette.color(QPalette::Shadow).rgb());
  EXPECT_EQ(parent.pixel(corner + QPoint(m_sheet->width() + 1, 20)), palette.color(QPalette::Light).rgb());
  EXPECT_EQ(parent.pixel(corner + QPoint(20, -2)), palette.color(QPalette::Dark).rgb());
}

TEST_F(ObjAttributesTest, LongTitlesAreElidedWithDots) {
  const std::vector<int> codes = {1660, 1663};  // long titles
  TVObjAttributes* sheet = build(codes, 1651, 220);
  const QImage image = sheet->grab().toImage();
  const QFontMetrics metrics(m_parent->font());
  const int room = sheet->RowHeaderWidth() - 20;
  const QString title = "Line width or paragraph frame width";
  ASSERT_LT(room, metrics.horizontalAdvance(title) + 5);
  // The shown title: the longest start of the title that fits with "...".
  QString shown = title;
  while (!shown.isEmpty() && room < metrics.horizontalAdvance(shown + "...") + 5) shown.chop(1);
  shown += "...";
  const QRect cell(0, sheet->CellRect(0, 0).top() + sheet->viewport()->y(), sheet->RowHeaderWidth(), sheet->RowHeight());
  QImage alone(cell.size(), image.format());
  QPainter painter(&alone);
  // The row header's raised frame, then the title.
  const QPalette palette = sheet->palette();
  alone.fill(palette.color(QPalette::Button));
  painter.setPen(palette.color(QPalette::Dark));
  painter.drawLine(0, cell.height() - 1, cell.width() - 1, cell.height() - 1);
  painter.drawLine(cell.width() - 1, cell.height() - 1, cell.width() - 1, 0);
  painter.setPen(palette.color(QPalette::Light));
  painter.drawLine(0, cell.height() - 1, 0, 0);
  painter.drawLine(0, 0, cell.width() - 1, 0);
  painter.setFont(m_parent->font());
  painter.setPen(sheet->palette().color(QPalette::ButtonText));
  painter.drawText(QRect(5, 0, cell.width() - 21, cell.height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   shown);
  painter.end();
  EXPECT_EQ(image.copy(cell), alone);
}

}  // namespace
}  // namespace editor_test
