// Printing an area through the print system to PDF: two pages in one row,
// rendered back to pictures with pdftoppm; each page's frame is unbroken
// where it lies on the area's edge and broken where the area goes on.

#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>

#include "formats/registry/load_library.h"
#include "output/engine/print_area.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/views.h"
#include "support/tool/tool_library.h"
#include "tests/common/program_run.h"
#include "tests/output/engine/frame_pixels.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

namespace gdi = platform::gdi;
namespace fs = std::filesystem;
constexpr double kDegree = std::numbers::pi / 180;
// Used for printing and for rendering the PDF back, so one pixel of the picture is one printer dot
// and 20 mm is 79 pixels.
constexpr int kPrinterDpi = 100;

// The frame on a rendered page: the outermost dark columns over a band of
// rows, then the outermost dark rows over a band of columns between them
// (a band, so that a gap of a dash-dot edge cannot hide the edge).
struct Frame {
  // A value of -1 stands for an edge that was not found.
  int left = -1, top = -1, right = -1, bottom = -1;
};
Frame findFrame(const QImage& image) {
  // Starts inside out, so the first dark pixel sets both sides.
  Frame frame{image.width(), image.height(), -1, -1};
  for (int y = image.height() / 4 - 20; y < image.height() / 4 + 20; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!kwtest::print::isDarkPixel(image, x, y)) continue;
      frame.left = std::min(frame.left, x);
      frame.right = std::max(frame.right, x);
    }
  }
  // No dark pixel was found and left still holds the image width, so a frame of -1 is returned for
  // the caller to catch.
  if (frame.right < 0) return Frame{};
  const int middle = (frame.left + frame.right) / 2;
  for (int x = middle - 20; x < middle + 20; ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (!kwtest::print::isDarkPixel(image, x, y)) continue;
      frame.top = std::min(frame.top, y);
      frame.bottom = std::max(frame.bottom, y);
    }
  }
  return frame;
}

TEST(PrintToPdfTest, TwoPagesInARowAreFramedSolidOutsideAndDashDotWhereTheyJoin) {
  // Qt's printing and painting classes need the application object first.
  kwtest::gdi::ensureGuiApplication();
  ASSERT_EQ(Tool_InitLibrary(), 1);
  ASSERT_EQ(Load_Init(), 1);
  ZizEdovive* view = Draw_OpenView("print to pdf", nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(view, nullptr);
  // The process id keeps runs at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("print_pdf_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path pdf = folder / "area.pdf";

  output::CPrintZizEdovive printout(view, output::PrintArea{1 * kDegree, 10 * kDegree, 0, 12.5 * kDegree}, 1e6);
  {
    // The printer and painter end with this block. That finishes the PDF, which is read back
    // below.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setResolution(kPrinterDpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Places the origin at the corner of the paper. Otherwise Qt would start at its own margins
    // and the 20 mm would be added to them.
    printer.setFullPage(true);
    QPainter painter(&printer);
    const gdi::HDC dc = gdi::createPainterDC(painter, gdi::DT_RASPRINTER);
    gdi::setLogicalDpi(dc, printer.resolution(), printer.resolution());
    const output::PrintContexts contexts{dc, dc};
    output::PrintInfo info;
    ASSERT_EQ(printout.BeginPrinting(contexts, &info), 2);
    for (int page = 1; page <= info.maxPage; ++page) {
      // A QPrinter starts with its first page open, so a page is begun just from the second on.
      if (page > 1) printer.newPage();
      info.currentPage = page;
      printout.PrintPage(contexts, &info);
    }
    printout.EndPrinting(contexts, &info);
    // The context draws through the painter and so goes before it.
    gdi::DeleteDC(dc);
  }
  Draw_CloseView(view);
  Load_Exit();
  Tool_ReleaseLibrary();

  // The program adds the page number to the prefix, giving page-1.png and page-2.png.
  const auto rendered = kwtest::runProgramAt(
      "pdftoppm", {"-r", std::to_string(kPrinterDpi), "-png", pdf.string(), (folder / "page").string()});
  ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    QImage image(QString::fromStdString((folder / ("page-" + std::to_string(page) + ".png")).string()));
    ASSERT_FALSE(image.isNull());
    const Frame f = findFrame(image);
    ASSERT_GE(f.left, 0);
    ASSERT_GE(f.top, 0);
    EXPECT_NEAR(f.left, 79, 2) << "20 mm margin";
    EXPECT_NEAR(f.top, 79, 2);
    const double top = kwtest::print::darkShareAlong(image, f.left, f.top, f.right, f.top);
    const double bottom = kwtest::print::darkShareAlong(image, f.left, f.bottom, f.right, f.bottom);
    const double left = kwtest::print::darkShareAlong(image, f.left, f.top, f.left, f.bottom);
    const double right = kwtest::print::darkShareAlong(image, f.right, f.top, f.right, f.bottom);
    EXPECT_GT(top, 0.99) << "no gaps on the area's edge";
    EXPECT_GT(bottom, 0.99);
    // The outer edge is the left one on page 1 and the right one on page 2; the opposite side of
    // each is the join.
    EXPECT_GT(page == 1 ? left : right, 0.99);
    EXPECT_LT(page == 1 ? right : left, 0.9) << "dash-dot where the area goes on";
  }
  // After a failure the PDF and the pictures stay for inspection.
  if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace
