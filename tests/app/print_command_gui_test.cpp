// File > Print Active Chart in the real main window: greyed without an active
// chart, the print dialog answered through the print presenter with a PDF
// printer, and the printed page, rendered back with pdftoppm, holds the
// chart: its sea and its land inside the page's margins.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QToolBar>

#include <filesystem>
#include <string>
#include <vector>

#include "app/frame_ids.h"
#include "platform/ui/print_dialog.h"
#include "tests/app/walkthrough_support.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

constexpr int kPageDpi = 50;

// The box of the page's pixels that are not white paper.
QRect PrintedBox(const QImage& page) {
  QRect box;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
  return box;
}

class PrintCommand : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([](const ui::MessageBoxRequest& request) {
      ADD_FAILURE() << "message box: " << request.text;
      return ui::defaultAnswer(request.style);
    });
    window().show();
    QApplication::processEvents();
    // The session's print dialog is answered here: a PDF printer in the
    // test folder, as the user would choose "Print to File".
    m_previous = ui::setPrintPresenter([this](const ui::PrintRequest& request, const ui::PrintPainter& paint) {
      titles.push_back(request.title);
      if (!answer) return false;
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf.string()));
      paint(printer);
      return true;
    });
  }
  void TearDown() override {
    ui::setPrintPresenter(std::move(m_previous));
    WindowSessionTest::TearDown();
  }
  QAction* printItem() {
    window().UpdateCommandUi();
    return menuItem(ids::kCmdFilePrint);
  }

  fs::path pdf = m_folder.path() / "chart.pdf";
  bool answer = true;
  std::vector<std::string> titles;

 private:
  ui::PrintPresenter m_previous;
};

TEST_F(PrintCommand, TheActiveChartIsPrintedOnAPageThatShowsItsSeaAndLand) {
  QAction* item = printItem();
  ASSERT_NE(item, nullptr) << "File > Print";
  EXPECT_FALSE(item->isEnabled()) << "nothing to print without an active chart";
  bool onToolBar = false;
  for (QAction* button : window().ToolBar(ids::kMainToolBar)->actions()) onToolBar |= button == item;
  EXPECT_TRUE(onToolBar) << "the main toolbar has the button";

  const fs::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  ASSERT_TRUE(m_session->OpenFile(cell.string()));
  ASSERT_TRUE(printItem()->isEnabled());

  // Cancelled in the dialog: nothing is printed.
  answer = false;
  printItem()->trigger();
  ASSERT_EQ(titles, std::vector<std::string>{"US5WA22M.000"}) << "the dialog was asked with the chart's name";
  EXPECT_FALSE(fs::exists(pdf));

  answer = true;
  printItem()->trigger();
  ASSERT_TRUE(fs::exists(pdf));
  const QImage page = app_test::RenderFirstPage(pdf, m_folder.path() / "page.png", kPageDpi);
  ASSERT_FALSE(page.isNull());

  // The chart fills a good part of the page, inside its margins.
  const QRect printed = PrintedBox(page);
  ASSERT_FALSE(printed.isEmpty());
  EXPECT_GT(printed.width() * printed.height(), page.width() * page.height() / 4);
  EXPECT_GT(printed.left(), 0);
  EXPECT_GT(printed.top(), 0);
  // Its drawing at the chart's own scale, the first page the cell's north-west:
  // the bay's water and the shore's land.
  const app_test::ColourShares shares = app_test::SharesOf(page, printed);
  EXPECT_GT(shares.water, 0.05) << "sea printed";
  EXPECT_GT(shares.land, 0.05) << "land printed";
}

}  // namespace
}  // namespace app
