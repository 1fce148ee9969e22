// The update tree and the console pane as a cartographer sees them while
// stepping through the NOAA cell's updates: after two steps the first two
// records of the first update carry the applied tick, the third does not,
// and the console shows the step's description lines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTextBlock>

#include <filesystem>
#include <memory>

#include "app/console_view.h"
#include "app/torvane_doc.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/options.h"
#include "tests/app/app_fixture.h"
#include "workspace/resource.h"
#include "workspace/widgets/ctx_upd_pane.h"

namespace app {
namespace {

using app_test::AppTest;

// Steps a real document through update commands and judges the result by counting pixels in
// grabbed widget images. The suite setup compiles and registers one dictionary, and each test runs
// with the identifier attribute option switched on and put back afterwards. The document drives
// both widgets: the console is reached through the text view source, the tree through the update
// view. Both must be connected before the cell is opened, because opening and stepping fill them.
class UpdateTreeWindow : public AppTest {
 protected:
  static void SetUpTestSuite() {
    AppTest::SetUpTestSuite();
    // Edition 3.1 cells ask for the catalogue as dictionary version 33.
    std::string source = app_test::readText(kwtest::s57CatalogueSource().string());
    // The text must be present: with npos as position, replace would throw. 15 is the length of
    // "int4 version 3;", so nothing after the semicolon is touched.
    source.replace(source.find("int4 version 3;"), 15, "int4 version 33;");
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(source.c_str(), error);
    ASSERT_TRUE(tree) << error;
    std::snprintf(tree->title, sizeof tree->title, "%s", "S57_3Eng33");
    DictHandle* dictionary = Dict_OpenTree(tree, nullptr);
    ASSERT_TRUE(dictionary);
    ASSERT_TRUE(ch_AddDictionary(dictionary));
  }
  void SetUp() override {
    AppTest::SetUp();
    // The returned value is kept for TearDown, so that the option does not carry over into later
    // tests of the process.
    m_savedOption = Tool_SetOption(kChOptionIdAttrTables, 1);
  }
  void TearDown() override {
    Tool_SetOption(kChOptionIdAttrTables, m_savedOption);
    AppTest::TearDown();
  }

  std::string copyCell() {
    const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M";
    // Base cell and updates go together, .000 to .004. One digit after ".00" fits numbers up to 9.
    for (int n = 0; n <= 4; ++n) {
      const std::string name = "US5WA22M.00" + std::to_string(n);
      std::filesystem::copy_file(cell / name, m_folder.path() / name);
    }
    return m_folder.file("US5WA22M.000");
  }

 private:
  int m_savedOption = 0;
};

// Pixels of the applied tick's green inside the rectangle.
int tickPixels(const QImage& image, const QRect& rect) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // All three channels are tested: white has enough green but fails on red and blue, black
      // fails on green.
      if (c.green() > 120 && c.red() < 80 && c.blue() < 80) ++count;
    }
  return count;
}

// Pixels clearly darker than the background inside the rectangle.
int inkPixels(const QImage& image, const QRect& rect) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y).lightness() < 110) ++count;
  return count;
}

TEST_F(UpdateTreeWindow, TwoStepsShowTheirTicksInTheTreeAndTheirLinesInTheConsole) {
  auto document = std::make_unique<TorvaneDoc>();
  auto console = std::make_unique<ConsoleView>();
  console->SetDocument(document.get());
  document->SetTextViewSource([&console]() -> CtxTextView* { return console.get(); });
  auto updates = std::make_unique<CtxUpdView>();
  updates->SetDocument(document.get());
  auto pane = std::make_unique<CtxUpdPane>(*updates);
  for (QWidget* widget : {static_cast<QWidget*>(pane.get()), static_cast<QWidget*>(console.get())}) {
    // The widget is laid out and counts as visible without a window on the screen, so item
    // rectangles and grabs work.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(520, 700);
    widget->show();
  }

  ASSERT_EQ(document->CtxInspDoc::OnOpenDocument(copyCell()), 1);
  ASSERT_TRUE(document->OnCommand(kCmdStepUpdate));
  ASSERT_TRUE(document->OnCommand(kCmdStepUpdate));
  // An update of -1 asks for the root, a record of -1 for the update's own item; (1, 0) is the
  // first record of update 1.
  const QModelIndex root = updates->FindUpdateRecordItem(-1, -1);
  ASSERT_EQ(updates->Model().rowCount(root), 4);
  // Items under a collapsed parent have no valid visual rectangle, so both levels are opened
  // before rows are measured.
  pane->expand(root);
  pane->expand(updates->FindUpdateRecordItem(1, -1));
  pane->scrollToTop();
  QApplication::processEvents();

  // visualRect gives viewport coordinates, so the viewport is grabbed and not the whole pane.
  const QImage tree = pane->viewport()->grab().toImage();
  // Four update items, each drawn with its text.
  for (int number = 1; number <= 4; ++number) {
    const QRect row = pane->visualRect(updates->FindUpdateRecordItem(number, -1));
    ASSERT_TRUE(row.isValid()) << number;
    EXPECT_GT(inkPixels(tree, row), 20) << number;
  }
  for (int record = 0; record < 3; ++record) {
    const QRect row = pane->visualRect(updates->FindUpdateRecordItem(1, record));
    ASSERT_TRUE(row.isValid()) << record;
    // Just the first 20 pixels of the row, to keep the record's text out of the tick count.
    const QRect icon(row.left(), row.top(), 20, row.height());
    if (record < 2) EXPECT_GT(tickPixels(tree, icon), 6) << record;
    else EXPECT_EQ(tickPixels(tree, icon), 0) << record;
  }

  // The console holds the steps' lines; the first one is drawn.
  const QString shown = console->toPlainText();
  EXPECT_TRUE(shown.contains("Start updating procedure"));
  const std::string firstRecord = updates->ItemText(updates->FindUpdateRecordItem(1, 0));
  ASSERT_TRUE(shown.contains(QString::fromStdString(firstRecord)));
  const QTextBlock start = console->document()->find("Start updating procedure").block();
  // Scrolls the line into the viewport; otherwise the grab could miss it.
  console->setTextCursor(QTextCursor(start));
  console->centerCursor();
  QApplication::processEvents();
  const QImage lines = console->viewport()->grab().toImage();
  // The cursor rectangle is a thin caret at the line's start. It is widened by 300 pixels to the
  // right to cover text, and clipped below to stay inside the image.
  const QRect band = console->cursorRect(QTextCursor(start)).adjusted(0, -2, 300, 2);
  EXPECT_GT(inkPixels(lines, band.intersected(lines.rect())), 30);

  // The document goes before the console, because its text view source holds a reference to the
  // console pointer. Leaving this to the end of the scope would destroy the console first.
  pane.reset();
  updates.reset();
  document.reset();
}

}  // namespace
}  // namespace app
