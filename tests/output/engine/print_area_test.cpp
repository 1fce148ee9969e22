// Printing an area of a view: the printable part inside the margins, pages
// row by row at true scale, the frame of each page and the view left as it
// was. Pages are printed onto image contexts of the printer's resolution.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <numbers>
#include <vector>

#include "formats/registry/load_library.h"
#include "output/engine/print_area.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"
#include "tests/output/engine/frame_pixels.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

namespace gdi = platform::gdi;
using output::CPrintZizEdovive;
using output::PrintArea;
using output::PrintContexts;

// The print area and geodesy calls take radians, while the cases are written in degrees.
constexpr double kDeg = std::numbers::pi / 180;

// A printer page: an image of the page size at its resolution.
class PrinterPage {
 public:
  // The default page is 827 by 1169 pixels at 100 dpi and 827 by 2338 at 100 by 200: the paper
  // stays the same and the pixel shape changes.
  PrinterPage(int dpiX, int dpiY, double widthInches = 8.27, double heightInches = 11.69)
      : m_image(static_cast<int>(widthInches * dpiX), static_cast<int>(heightInches * dpiY), QImage::Format_RGB32) {
    // A QImage created by size holds undefined pixels, so without the fill the searches for dark
    // pixels could hit garbage.
    m_image.fill(Qt::white);
    m_dc = gdi::createImageDC(m_image);
    gdi::setLogicalDpi(m_dc, dpiX, dpiY);
  }
  // The context draws into the image and must go first; the image member is destroyed after this
  // body.
  ~PrinterPage() { gdi::DeleteDC(m_dc); }
  gdi::HDC dc() const { return m_dc; }
  // One device serves as both members of the pair, as in a direct print. The preview check builds
  // the pair from two pages instead.
  PrintContexts contexts() const { return PrintContexts{m_dc, m_dc}; }
  // Reads the pixels (the context's painter is closed first).
  const QImage& image() {
    gdi::GetPixel(m_dc, 0, 0);
    return m_image;
  }

 private:
  QImage m_image;
  gdi::HDC m_dc = nullptr;
};

using kwtest::print::darkShareAlong;
using kwtest::print::isDarkPixel;

class PrintAreaTest : public kwtest::gdi::GuiTest {
 protected:
  // The libraries must be up before a view is opened, and the teardown runs in the reverse order.
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    m_view = Draw_OpenView("print area", nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(m_view, nullptr);
  }
  void TearDown() override {
    Draw_CloseView(m_view);
    Load_Exit();
    Tool_ReleaseLibrary();
  }
  // Device units per degree of longitude along the equator and of latitude
  // from the equator up at that resolution and scale, from the view's projection.
  GeodXY dotsPerDegree(int dpi, double scale) const {
    // Works on a copy, so the view keeps its scale and units.
    GeodProjection record = m_view->projection;
    Geod_SetScale(scale, &record);
    // Dots per millimetre: 100 dpi gives 100 / 25.4, about 3.94.
    Geod_SetUnits(dpi / 25.4, &record);
    GeodXY origin, east, north;
    Geod_GeoToPlane(GeodGeoPoint{0, 10 * kDeg}, &origin, record);
    Geod_GeoToPlane(GeodGeoPoint{0, 11 * kDeg}, &east, record);
    Geod_GeoToPlane(GeodGeoPoint{1 * kDeg, 10 * kDeg}, &north, record);
    // Distances alone matter, so the sign of either axis is dropped.
    return GeodXY{std::fabs(east.x - origin.x), std::fabs(north.y - origin.y)};
  }
  // Arguments go north, west, south, east, the same order as the struct, so area(1, 10, 0, 11)
  // covers one degree each way from the equator and 10 degrees east.
  static PrintArea area(double north, double west, double south, double east) {
    return PrintArea{north * kDeg, west * kDeg, south * kDeg, east * kDeg};
  }

  ZizEdovive* m_view = nullptr;
};

// When west is greater than east the range runs through 0: 350 to 10 holds 355, 5 and -5, which is
// 355 again, but not 20 or 180.
TEST(PrintGeometryTest, LongitudesRunEastwardAcrossTheSeam) {
  struct Case {
    double lon, west, east;
    int within;
  } cases[] = {{5, 0, 10, 1},    {0, 0, 10, 1},    {10, 0, 10, 1},   {11, 0, 10, 0},  {-1, 0, 10, 0},
               {355, 350, 10, 1}, {5, 350, 10, 1}, {-5, 350, 10, 1}, {20, 350, 10, 0}, {180, 350, 10, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(output::LongitudeWithin(c.lon * kDeg, c.west * kDeg, c.east * kDeg), c.within)
        << c.lon << " in " << c.west << ".." << c.east;
  const PrintArea seam{10 * kDeg, 350 * kDeg, -10 * kDeg, 10 * kDeg};
  EXPECT_EQ(output::AreaContainsPoint(seam, 0, 0), 1);
  EXPECT_EQ(output::AreaContainsPoint(seam, 10 * kDeg, 355 * kDeg), 1) << "edges included";
  EXPECT_EQ(output::AreaContainsPoint(seam, 11 * kDeg, 0), 0);
  EXPECT_EQ(output::AreaContainsPoint(seam, 0, 20 * kDeg), 0);

  gdi::POINT points[2] = {{100, 100}, {-30, 7}};
  // Multiplies x by 3/2 and y by 1/4. The second point shows the rounding: 7 / 4 = 1.75 becomes 2,
  // not 1.
  output::ScalePoints(2, points, 3, 2, 1, 4);
  EXPECT_EQ(points[0], (gdi::POINT{150, 25}));
  EXPECT_EQ(points[1], (gdi::POINT{-45, 2}));
}

TEST_F(PrintAreaTest, MarginsAreTwentyMillimetresOnEveryPrinter) {
  const CPrintZizEdovive printout(m_view, area(1, 0, 0, 1), 1e6);
  // At 1440 units to the inch, 1134 makes 20 mm: 0.7875 inch is 78.75 dots at 100 dpi, rounded to
  // 79, and 157.5 at 200 dpi, rounded to 158.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(printout.margins()[k], 1134);
  PrinterPage square(100, 100), tall(100, 200);
  const gdi::RECT a = printout.PrintableRect(square.contexts());
  EXPECT_EQ(a, (gdi::RECT{79, 79, 827 - 79, 1169 - 79}));
  const gdi::RECT b = printout.PrintableRect(tall.contexts());
  EXPECT_EQ(b, (gdi::RECT{79, 158, 827 - 79, 2338 - 158}));
  // A preview context at half the printer's resolution gets the rectangle in its units.
  PrinterPage preview(50, 50);
  const gdi::RECT c = printout.PrintableRect(PrintContexts{preview.dc(), square.dc()});
  // The printer's edges 79, 748 and 1090 are halved to 40, 374 and 545, with 39.5 rounded up.
  EXPECT_EQ(c, (gdi::RECT{40, 40, 374, 545}));
}

TEST_F(PrintAreaTest, AnAreaThatFitsIsOnePageFramedSolid) {
  PrinterPage printer(100, 100);
  // Noted before printing, because a page is drawn through this view at the print scale and the
  // view has to come back unchanged.
  const double scaleBefore = Draw_GetViewScale(m_view);
  const GeodProjection before = m_view->projection;
  GeodGeoBox extentBefore;
  Draw_GetViewExtent(m_view, &extentBefore);
  CPrintZizEdovive printout(m_view, area(1, 10, 0, 11), 1e6);
  output::PrintInfo info;
  EXPECT_EQ(printout.BeginPrinting(printer.contexts(), &info), 1);
  EXPECT_EQ(info.maxPage, 1);
  EXPECT_EQ(info.previewPages, 1);
  // Pages are numbered from 1 here, while the list in pages() starts at 0.
  info.currentPage = 1;
  printout.PrintPage(printer.contexts(), &info);
  EXPECT_EQ(Draw_GetViewScale(m_view), scaleBefore);
  EXPECT_EQ(m_view->projection.unitsPerMm, before.unitsPerMm);
  EXPECT_EQ(m_view->projection.centreLon, before.centreLon);
  GeodGeoBox extentAfter;
  Draw_GetViewExtent(m_view, &extentAfter);
  EXPECT_EQ(extentAfter.lat1, extentBefore.lat1);
  EXPECT_EQ(extentAfter.lon2, extentBefore.lon2);

  const GeodXY perDegree = dotsPerDegree(100, 1e6);
  const QImage& image = printer.image();
  // Left and top are known from the margin. Right and bottom are searched from the far side
  // inward, along row 300 and column 200, which meet the frame away from its corners. The first
  // dark pixel ends each search.
  gdi::RECT frame{79, 79, 0, 0};
  for (int x = image.width() - 1; x > 79 && frame.right == 0; --x) {
    if (isDarkPixel(image, x, 300)) frame.right = x;
  }
  for (int y = image.height() - 1; y > 79 && frame.bottom == 0; --y) {
    if (isDarkPixel(image, 200, y)) frame.bottom = y;
  }
  EXPECT_NEAR(frame.right - frame.left, perDegree.x, 2);
  EXPECT_NEAR(frame.bottom - frame.top, perDegree.y, 2);
  EXPECT_GT(darkShareAlong(image, frame.left, frame.top, frame.right, frame.top), 0.97);
  EXPECT_GT(darkShareAlong(image, frame.left, frame.bottom, frame.right, frame.bottom), 0.97);
  EXPECT_GT(darkShareAlong(image, frame.left, frame.top, frame.left, frame.bottom), 0.97);
  EXPECT_GT(darkShareAlong(image, frame.right, frame.top, frame.right, frame.bottom), 0.97);

  printout.EndPrinting(printer.contexts(), &info);
  // The list of pages filled by BeginPrinting lasts until EndPrinting.
  EXPECT_TRUE(printout.pages().empty());
}

TEST_F(PrintAreaTest, AWideAreaRunsOverPagesInARowWithDashDotJoins) {
  // The printable width is 669 dots, less than 2.5° of longitude at 1:1 000 000.
  CPrintZizEdovive printout(m_view, area(1, 10, 0, 12.5), 1e6);
  PrinterPage measure(100, 100);
  output::PrintInfo info;
  ASSERT_EQ(printout.BeginPrinting(measure.contexts(), &info), 2);
  const auto& pages = printout.pages();
  EXPECT_DOUBLE_EQ(pages[0].lat, 1 * kDeg);
  EXPECT_DOUBLE_EQ(pages[1].lat, 1 * kDeg) << "one row";
  EXPECT_DOUBLE_EQ(pages[0].lon, 10 * kDeg);
  // The second page starts where the first ended: 669 is the printable width, 748 - 79, turned
  // back into degrees.
  EXPECT_NEAR(pages[1].lon / kDeg, 10 + 669 / dotsPerDegree(100, 1e6).x, 0.01);

  struct Edges {
    double top, bottom, left, right;
  };
  std::vector<Edges> edges;
  for (int page = 1; page <= 2; ++page) {
    // Each sheet gets its own image, or the second frame would be drawn over the first.
    PrinterPage printer(100, 100);
    info.currentPage = page;
    printout.PrintPage(printer.contexts(), &info);
    const QImage& image = printer.image();
    int right = 0, bottom = 0;
    // This edge may be dash-dot, so a single row could fall into a gap. A column counts as the
    // edge when over 0.4 of it is dark, and the search stops before it reaches the left edge at
    // 79.
    for (int x = image.width() - 1; x > 80 && right == 0; --x) {
      if (darkShareAlong(image, x, 79, x, 400) > 0.4) right = x;
    }
    for (int y = image.height() - 1; y > 80 && bottom == 0; --y) {
      if (darkShareAlong(image, 79, y, 300, y) > 0.4) bottom = y;
    }
    edges.push_back(Edges{darkShareAlong(image, 79, 79, right, 79), darkShareAlong(image, 79, bottom, right, bottom),
                          darkShareAlong(image, 79, 79, 79, bottom), darkShareAlong(image, right, 79, right, bottom)});
  }
  EXPECT_GT(edges[0].top, 0.97);
  EXPECT_GT(edges[0].bottom, 0.97);
  EXPECT_GT(edges[0].left, 0.97);
  EXPECT_LT(edges[0].right, 0.9) << "the area goes on to the east";
  // The lower limit tells a broken edge from no edge at all.
  EXPECT_GT(edges[0].right, 0.3);
  EXPECT_LT(edges[1].left, 0.9) << "the area comes from the west";
  EXPECT_GT(edges[1].top, 0.97);
  EXPECT_GT(edges[1].bottom, 0.97);
  EXPECT_GT(edges[1].right, 0.97);
}

TEST_F(PrintAreaTest, TallAreasRunRowByRowAndTheLastRowEndsTheCount) {
  // The printable height of 1011 dots holds less than 5° of latitude at 1:1 000 000.
  CPrintZizEdovive printout(m_view, area(5, 10, 0, 12.5), 1e6);
  PrinterPage printer(100, 100);
  // Two columns by two rows: pages 0 and 1 share the top row, 2 and 3 the next.
  ASSERT_EQ(printout.Paginate(printer.contexts()), 4);
  const auto& pages = printout.pages();
  EXPECT_DOUBLE_EQ(pages[0].lat, pages[1].lat);
  EXPECT_DOUBLE_EQ(pages[2].lat, pages[3].lat);
  // The printable height is 1011, or 1090 - 79. The dots per degree are measured next to the
  // equator, so the tolerance is wider than for longitude.
  EXPECT_NEAR(pages[2].lat / kDeg, 5 - 1011 / dotsPerDegree(100, 1e6).y, 0.1);
  EXPECT_DOUBLE_EQ(pages[2].lon, 10 * kDeg) << "each row starts at the area's west";
  EXPECT_DOUBLE_EQ(pages[3].lon, pages[1].lon);
}

TEST_F(PrintAreaTest, AnAreaAcrossTheSeamIsPaginatedEastward) {
  const double step = 669 / dotsPerDegree(100, 5e6).x;  // degrees of longitude per page
  CPrintZizEdovive printout(m_view, area(2, 350, 0, 10), 5e6);
  PrinterPage printer(100, 100);
  const int count = printout.Paginate(printer.contexts());
  // A part page counts as a whole one: a step of 8 degrees would give 20 / 8 = 2.5, so 3 pages.
  ASSERT_EQ(count, static_cast<int>(std::ceil(20 / step)));
  const auto& pages = printout.pages();
  for (int k = 0; k < count; ++k) {
    // Brings the longitude to within half a turn of 350, so that it keeps growing past the seam: 5
    // becomes 350 + 15 = 365.
    const double lon = std::remainder(pages[static_cast<std::size_t>(k)].lon / kDeg - 350, 360) + 350;
    EXPECT_NEAR(lon, 350 + k * step, 0.05) << "page " << k + 1;
  }
}

TEST_F(PrintAreaTest, ATallerResolutionPrintsTheSamePhysicalPage) {
  CPrintZizEdovive printout(m_view, area(1, 10, 0, 11), 1e6);
  PrinterPage square(100, 100), tall(100, 200);
  gdi::RECT a = printout.PrintableRect(square.contexts());
  gdi::RECT b = printout.PrintableRect(tall.contexts());
  // PrintGeoPage takes the rectangle and the area by pointer and both are compared after the
  // calls, so each printer needs its own pair.
  PrintArea first = area(1, 10, 0, 11), second = area(1, 10, 0, 11);
  ASSERT_EQ(output::PrintGeoPage(square.dc(), &a, m_view, &first, 1e6, nullptr, 0), 1);
  ASSERT_EQ(output::PrintGeoPage(tall.dc(), &b, m_view, &second, 1e6, nullptr, 0), 1);
  EXPECT_EQ(b.right - b.left, a.right - a.left);
  EXPECT_NEAR(b.bottom - b.top, 2 * (a.bottom - a.top), 2) << "twice the rows for the same height";
  EXPECT_DOUBLE_EQ(first.south, second.south);

  // Drawn: the frame's bottom lies as far down the paper on both.
  PrintContexts contexts = tall.contexts();
  output::PrintInfo info;
  ASSERT_EQ(printout.BeginPrinting(contexts, &info), 1);
  info.currentPage = 1;
  printout.PrintPage(contexts, &info);
  const QImage& image = tall.image();
  int bottom = 0;
  for (int y = image.height() - 1; y > 0 && bottom == 0; --y) {
    if (isDarkPixel(image, 200, y)) bottom = y;
  }
  // Rows are twice as dense on this printer: the top margin is 158, and a degree takes twice the
  // rows it takes at 100 dpi.
  EXPECT_NEAR(bottom, 158 + 2 * dotsPerDegree(100, 1e6).y, 4);
}

TEST_F(PrintAreaTest, MissingPiecesAndEmptyPagesGiveNoPage) {
  PrinterPage printer(100, 100);
  gdi::RECT page{0, 0, 500, 500};
  PrintArea part = area(1, 10, 0, 11);
  // Each of these four calls leaves out one required pointer. The null handed in next to last is
  // allowed, as the successful calls elsewhere show.
  EXPECT_EQ(output::PrintGeoPage(nullptr, &page, m_view, &part, 1e6, nullptr, 0), 0);
  EXPECT_EQ(output::PrintGeoPage(printer.dc(), nullptr, m_view, &part, 1e6, nullptr, 0), 0);
  EXPECT_EQ(output::PrintGeoPage(printer.dc(), &page, nullptr, &part, 1e6, nullptr, 0), 0);
  EXPECT_EQ(output::PrintGeoPage(printer.dc(), &page, m_view, nullptr, 1e6, nullptr, 0), 0);
  PrintArea flat = area(0, 10, 0, 11);
  EXPECT_EQ(output::PrintGeoPage(printer.dc(), &page, m_view, &flat, 1e6, nullptr, 0), 0) << "no height";

  CPrintZizEdovive printout(m_view, area(1, 10, 0, 11), 1e6);
  output::PrintInfo info;
  info.currentPage = 1;
  printout.PrintPage(printer.contexts(), &info);  // before counting: no such page, nothing drawn
  const QImage& image = printer.image();
  // The frame's corner would be here if a page had been drawn.
  EXPECT_FALSE(isDarkPixel(image, 79, 79));
  printout.DrawHeader(printer.contexts(), u"", 0, 10, "Arial");
  printout.DrawFooter(printer.contexts(), u"", 0, 10, "Arial");
}

TEST_F(PrintAreaTest, HeadersAndFootersStandInTheBandsAroundThePrintablePart) {
  CPrintZizEdovive printout(m_view, area(1, 10, 0, 11), 1e6);
  PrinterPage printer(100, 100);
  printout.DrawHeader(printer.contexts(), u"Harbour approaches", gdi::DT_CENTER, 12, "Liberation Sans");
  // In GDI, bottom alignment takes effect only together with single-line mode.
  printout.DrawFooter(printer.contexts(), u"Sheet 1", gdi::DT_CENTER | gdi::DT_SINGLELINE | gdi::DT_BOTTOM, 12, "Liberation Sans");
  const QImage& image = printer.image();
  // The starting values make both band checks fail if no text was drawn.
  int top = image.height(), bottom = -1, inside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!isDarkPixel(image, x, y)) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      // Rows 79 to 1089 are the printable part.
      if (y >= 79 && y < 1169 - 79) ++inside;
    }
  }
  EXPECT_LT(top, 79) << "the header above the printable part";
  EXPECT_GE(bottom, 1169 - 79) << "the footer below it";
  EXPECT_EQ(inside, 0);
}

}  // namespace
