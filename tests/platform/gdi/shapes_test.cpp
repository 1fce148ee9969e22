/*
 * Draws lines, rectangles, arcs, polygons and hatches onto a small image and checks the pixels
 * that come out. The fixture pairs an image with a device context made on it; tests draw through
 * the context and read the image. Helpers turn rows and columns into strings of dots and hashes or
 * count the pixels that are not white, so expected shapes can be read in the code. Objects are
 * selected out before they are deleted, because a selected object cannot be deleted. The last test
 * compares a whole sheet of shapes with a stored picture.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;

class GdiShapes : public GuiTest {
 protected:
  void SetUp() override { reset(40, 40); }
  void TearDown() override { DeleteDC(m_dc); }

  // Deletes the old context before the image it was made on is replaced. Selected objects and
  // modes go with that context, so tests select their brushes again after a reset. On the first
  // call, from SetUp, there is no context yet.
  void reset(int width, int height) {
    if (m_dc) DeleteDC(m_dc);
    m_image = QImage(width, height, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_dc = createImageDC(m_image);
  }
  // Row y from x0 to x1 (exclusive): '.' white, '#' anything else.
  std::string row(int y, int x0, int x1) {
    // The colour is dropped. GetPixel is called only for its effect on the context before the
    // image is read directly.
    GetPixel(m_dc, 0, 0);
    std::string text;
    for (int x = x0; x < x1; ++x) text += m_image.pixel(x, y) == qRgb(255, 255, 255) ? '.' : '#';
    return text;
  }
  std::string column(int x, int y0, int y1) {
    GetPixel(m_dc, 0, 0);
    std::string text;
    for (int y = y0; y < y1; ++y) text += m_image.pixel(x, y) == qRgb(255, 255, 255) ? '.' : '#';
    return text;
  }
  // QRect's bottom() and right() name the last row and column inside it, hence the inclusive
  // loops. QRect(24, 8, 8, 8) covers columns 24 to 31 and rows 8 to 15, 64 pixels.
  int inkCount(QRect area) {
    GetPixel(m_dc, 0, 0);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) count += m_image.pixel(x, y) != qRgb(255, 255, 255);
    }
    return count;
  }

  QImage m_image;
  HDC m_dc = nullptr;
};

TEST_F(GdiShapes, LinesLeaveOutTheirLastPoint) {
  MoveToEx(m_dc, 2, 1, nullptr);
  LineTo(m_dc, 8, 1);
  // From 2 to 8 the line paints columns 2 to 7, six pixels.
  EXPECT_EQ(row(1, 0, 10), "..######..");
  const POINT line[3] = {{2, 3}, {6, 3}, {6, 6}};
  Polyline(m_dc, line, 3);
  // The corner (6, 3) is painted because the second segment starts there. Only the end of the
  // whole polyline, (6, 6), stays blank.
  EXPECT_EQ(row(3, 0, 10), "..#####...");
  EXPECT_EQ(column(6, 3, 8), "###..");
  POINT position;
  // MoveToEx hands back the position it replaces. It is still where LineTo ended, so the Polyline
  // in between did not move it.
  MoveToEx(m_dc, 0, 0, &position);
  EXPECT_EQ(position, (POINT{8, 1})) << "LineTo moves the current position";
}

// A pen draws as itself whichever pen drew before it: pens that differ in
// one thing only (colour, width, style, kind, the mix mode they meet) each
// draw their own line right after the other, as the pen does in a thread
// that drew nothing before.
TEST_F(GdiShapes, EachPenDrawsAsItselfAfterAnyOther) {
  struct Pen {
    const char* name;
    std::uint32_t style;
    int width;
    COLORREF colour;
    bool extended;
    int mixMode;
    std::uint8_t paletteRed = 0;  // with a palette of one entry of this red
  };
  // The first pen is the base that others vary. The two palette pens have the same colour number
  // and differ only in the palette selected while they draw, so the number alone does not tell
  // them apart.
  const Pen pens[] = {
      {"solid", PS_SOLID, 1, RGB(0, 0, 0), false, R2_COPYPEN},
      {"red", PS_SOLID, 1, RGB(200, 0, 0), false, R2_COPYPEN},
      {"wide", PS_SOLID, 5, RGB(0, 0, 0), false, R2_COPYPEN},
      {"dashed", PS_DASH, 1, RGB(0, 0, 0), false, R2_COPYPEN},
      {"geometric", PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 5, RGB(0, 0, 0), true, R2_COPYPEN},
      {"inverting", PS_SOLID, 1, RGB(0, 0, 0), false, R2_NOT},
      {"whitening", PS_SOLID, 1, RGB(0, 0, 0), false, R2_WHITE},
      {"palette red", PS_SOLID, 1, PALETTEINDEX(0), false, R2_COPYPEN, 200},
      {"palette dark red", PS_SOLID, 1, PALETTEINDEX(0), false, R2_COPYPEN, 90},
  };
  // The last line of the pens drawn one below the other, as it came out.
  const auto lastLine = [](std::vector<Pen> sequence) {
    // Each pen gets a band of 16 rows with its line on row 8 of the band. The grey ground makes
    // both the inverting and the whitening pen visible.
    QImage image(40, 16 * static_cast<int>(sequence.size()), QImage::Format_RGB32);
    image.fill(Qt::gray);
    const HDC dc = createImageDC(image);
    int y = 8;
    for (const Pen& pen : sequence) {
      LOGBRUSH brush;
      brush.lbStyle = BS_SOLID;
      brush.lbColor = pen.colour;
      const HPEN made = pen.extended
                            ? ExtCreatePen(pen.style, static_cast<std::uint32_t>(pen.width), &brush, 0, nullptr)
                            : CreatePen(static_cast<int>(pen.style), pen.width, pen.colour);
      const HGDIOBJ previous = SelectObject(dc, made);
      const int mixMode = SetROP2(dc, pen.mixMode);
      const PALETTEENTRY entry{pen.paletteRed, 0, 0, 0};
      const HPALETTE palette = pen.paletteRed ? CreatePalette(0x300, std::span(&entry, 1)) : nullptr;
      const HPALETTE previousPalette = palette ? SelectPalette(dc, palette, false) : nullptr;
      MoveToEx(dc, 4, y, nullptr);
      LineTo(dc, 36, y);
      // The palette has to stay selected until the line is drawn, since it gives the pen its
      // colour. It is then selected out before it is deleted.
      if (palette) {
        SelectPalette(dc, previousPalette, false);
        DeleteObject(palette);
      }
      SetROP2(dc, mixMode);
      SelectObject(dc, previous);
      DeleteObject(made);
      y += 16;
    }
    GetPixel(dc, 0, 0);
    DeleteDC(dc);
    // Returns the last band alone, so the result shows the final pen and nothing of the earlier
    // ones, whatever the length of the sequence.
    return image.copy(0, image.height() - 16, 40, 16);
  };
  for (const Pen& pen : pens) {
    QImage fresh;
    // A new thread has drawn nothing yet, so state kept per thread cannot colour the reference.
    // The join comes first because the thread writes to the local image.
    std::thread([&] { fresh = lastLine({pen}); }).join();
    // The list includes the pen itself, so with nine pens 81 ordered pairs are drawn.
    for (const Pen& before : pens)
      EXPECT_EQ(lastLine({before, pen}), fresh) << pen.name << " after " << before.name;
  }
}

TEST_F(GdiShapes, RectanglesLeaveOutRightAndBottomEdges) {
  Rectangle(m_dc, 2, 2, 8, 6);
  // The fresh context outlines in black and fills with white, so only the border shows: columns 2
  // to 7 and rows 2 to 5.
  EXPECT_EQ(row(2, 0, 10), "..######..");
  EXPECT_EQ(row(4, 0, 10), "..#....#..");
  EXPECT_EQ(row(5, 0, 10), "..######..");
  EXPECT_EQ(row(6, 0, 10), "..........");
  // Without a pen the fill is one pixel smaller on both sides.
  SelectObject(m_dc, HPEN(GetStockObject(NULL_PEN)));
  SelectObject(m_dc, HBRUSH(GetStockObject(BLACK_BRUSH)));
  Rectangle(m_dc, 2, 10, 8, 14);
  // The rectangle runs from 2 to 8 and from 10 to 14, but without a pen the fill stops at column 6
  // and row 12.
  EXPECT_EQ(row(10, 0, 10), "..#####...");
  EXPECT_EQ(column(2, 9, 15), ".###..");
  // PatBlt fills exactly its rectangle, in either direction.
  PatBlt(m_dc, 8, 20, -6, 2, PATCOPY);
  // A width of -6 from column 8 covers columns 2 to 7, the same pixels as a width of 6 from column
  // 2.
  EXPECT_EQ(row(20, 0, 10), "..######..");
  EXPECT_EQ(column(4, 19, 23), ".##.");
}

TEST_F(GdiShapes, DashedPensDashOnlyAtOnePixel) {
  struct Case {
    int style;
    int width;
    bool gaps;
  };
  // A dotted pen of width 0 still has gaps, so it counts as one pixel wide. From two pixels on,
  // the dash styles come out solid.
  const Case cases[] = {{PS_SOLID, 1, false}, {PS_DASH, 1, true}, {PS_DOT, 0, true}, {PS_DASHDOT, 1, true},
                        {PS_DASH, 3, false},  {PS_DOT, 3, false}, {PS_DASHDOTDOT, 2, false}};
  for (const Case& c : cases) {
    reset(40, 10);
    const HPEN pen = CreatePen(c.style, c.width, RGB(0, 0, 0));
    const HPEN previous = SelectObject(m_dc, pen);
    MoveToEx(m_dc, 0, 5, nullptr);
    LineTo(m_dc, 40, 5);
    SelectObject(m_dc, previous);
    EXPECT_TRUE(DeleteObject(pen));
    const std::string line = row(5, 0, 36);
    EXPECT_EQ(line.find('.') != std::string::npos, c.gaps) << c.style << "/" << c.width << ": " << line;
    if (c.width == 3) {
      // A pen of width 3 is centred on its line: for row 5 it paints rows 4, 5 and 6.
      EXPECT_EQ(column(20, 2, 9), "..###..") << c.style;
    }
  }
  reset(40, 10);
  const HPEN dot = CreatePen(PS_DOT, 1, 0);
  SelectObject(m_dc, dot);
  MoveToEx(m_dc, 0, 5, nullptr);
  LineTo(m_dc, 12, 5);
  // A dot is three pixels on and three off, so twelve pixels show the pattern exactly twice.
  EXPECT_EQ(row(5, 0, 12), "###...###...");
  // The stock pen takes the dotted one's place in the context, so that the dotted pen can be
  // deleted.
  SelectObject(m_dc, HPEN(GetStockObject(BLACK_PEN)));
  DeleteObject(dot);
}

TEST_F(GdiShapes, BackgroundModeDecidesWhatFillsHatchAndDashGaps) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    reset(16, 16);
    // Red ground and blue background colour tell the two modes apart: a gap stays red when
    // transparent and turns blue when opaque.
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 16, 16};
    FillRect(m_dc, &all, red);
    SetBkMode(m_dc, mode);
    SetBkColor(m_dc, RGB(0, 0, 255));
    const HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
    SelectObject(m_dc, HPEN(GetStockObject(NULL_PEN)));
    const HBRUSH previous = SelectObject(m_dc, hatch);
    PatBlt(m_dc, 0, 0, 16, 8, PATCOPY);
    const HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    // The returned pen can be dropped because it is the stock NULL_PEN selected above, which needs
    // no clean-up.
    SelectObject(m_dc, dash);
    MoveToEx(m_dc, 0, 12, nullptr);
    LineTo(m_dc, 16, 12);
    GetPixel(m_dc, 0, 0);
    const QRgb gap = mode == OPAQUE ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
    EXPECT_EQ(m_image.pixel(3, 0), qRgb(0, 0, 0)) << "hatch line at device row 0";
    EXPECT_EQ(m_image.pixel(3, 4), gap) << "hatch gap, mode " << mode;
    // 20 % 16 is 4, a pixel inside the first dash, so it is black in both modes.
    EXPECT_EQ(m_image.pixel(20 % 16, 12), qRgb(0, 0, 0));
    SelectObject(m_dc, previous);
    SelectObject(m_dc, HPEN(GetStockObject(BLACK_PEN)));
    for (HGDIOBJ h : {HGDIOBJ(red), HGDIOBJ(hatch), HGDIOBJ(dash)}) EXPECT_TRUE(DeleteObject(h));
  }
}

TEST_F(GdiShapes, HatchesStayAlignedToTheDeviceOrigin) {
  const HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  SelectObject(m_dc, hatch);
  SelectObject(m_dc, HPEN(GetStockObject(NULL_PEN)));
  // Moves the first rectangle to device position (3, 5). A hatch anchored to the shape would then
  // have lines at columns 3, 11 and 19 and not at 8, 16 and 24.
  SetViewportOrgEx(m_dc, 3, 5, nullptr);
  Rectangle(m_dc, 0, 0, 30, 30);
  SetViewportOrgEx(m_dc, 0, 0, nullptr);
  Rectangle(m_dc, 1, 1, 3, 30);
  // Cross lines lie on device rows and columns divisible by 8, wherever the shapes start.
  for (int y = 6; y < 30; ++y) {
    for (int x = 4; x < 30; ++x) {
      const bool line = x % 8 == 0 || y % 8 == 0;
      EXPECT_EQ(m_image.pixel(x, y) == qRgb(0, 0, 0), line) << x << "," << y;
    }
  }
  SelectObject(m_dc, HBRUSH(GetStockObject(WHITE_BRUSH)));
  DeleteObject(hatch);
}

TEST_F(GdiShapes, ArcsRunCounterClockwiseFromStartToEndRadial) {
  // From the right radial to the top radial: the upper right quarter only.
  Arc(m_dc, 0, 0, 40, 40, 40, 20, 20, 0);
  // The ellipse is centred on (20, 20), and the areas keep a small distance from its axes so that
  // an end pixel spilling over does not matter. The limit of 10 shows that an arc is there without
  // fixing its exact pixels.
  EXPECT_GT(inkCount(QRect(21, 0, 19, 19)), 10);
  EXPECT_EQ(inkCount(QRect(0, 0, 18, 40)), 0);
  EXPECT_EQ(inkCount(QRect(0, 22, 40, 18)), 0);
  // The other way round: three quarters, none of them upper right.
  reset(40, 40);
  Arc(m_dc, 0, 0, 40, 40, 20, 0, 40, 20);
  EXPECT_EQ(inkCount(QRect(22, 0, 18, 18)), 0);
  EXPECT_GT(inkCount(QRect(0, 0, 19, 19)), 10);
  EXPECT_GT(inkCount(QRect(0, 21, 19, 19)), 10);
  EXPECT_GT(inkCount(QRect(21, 21, 19, 19)), 10);
  // Equal radials: the whole ellipse.
  reset(40, 40);
  Arc(m_dc, 0, 0, 40, 40, 40, 20, 40, 20);
  for (QRect quarter : {QRect(0, 0, 19, 19), QRect(21, 0, 19, 19), QRect(0, 21, 19, 19), QRect(21, 21, 19, 19)}) {
    EXPECT_GT(inkCount(quarter), 10);
  }
}

TEST_F(GdiShapes, ChordsAndPiesFillWhatTheirOutlineEncloses) {
  SelectObject(m_dc, HBRUSH(GetStockObject(BLACK_BRUSH)));
  Pie(m_dc, 0, 0, 40, 40, 40, 20, 20, 0);
  // The far corner of this block, pixel (31, 8), lies about 16 pixels from the centre, within the
  // radius of 20, so the whole block must be filled.
  EXPECT_EQ(inkCount(QRect(24, 8, 8, 8)), 64) << "inside the quarter";
  EXPECT_EQ(inkCount(QRect(4, 24, 8, 8)), 0);
  reset(40, 40);
  SelectObject(m_dc, HBRUSH(GetStockObject(BLACK_BRUSH)));
  Chord(m_dc, 0, 0, 40, 40, 40, 20, 20, 0);
  // The chord runs from (40, 20) to (20, 0), which is y = x - 20. At column 30 it lies at row 10,
  // so rows 5 to 7 are between it and the arc.
  EXPECT_EQ(inkCount(QRect(30, 5, 3, 3)), 9) << "between arc and chord";
  // At column 24 the chord is at row 4, so rows 14 to 16 lie on the centre's side of it. A pie
  // would fill them, a chord does not.
  EXPECT_EQ(inkCount(QRect(22, 14, 3, 3)), 0) << "inside the quarter but below the chord";
  ArcTo(m_dc, 0, 0, 40, 40, 0, 20, 20, 40);
  POINT position;
  MoveToEx(m_dc, 0, 0, &position);
  // ArcTo leaves the current position at the end of its arc, here the bottom of the ellipse. The
  // tolerance allows for the box leaving out its lower edge.
  EXPECT_NEAR(position.x, 20, 1);
  EXPECT_NEAR(position.y, 39, 1);
  MoveToEx(m_dc, 20, 20, nullptr);
  AngleArc(m_dc, 20, 20, 10, 0.0f, 90.0f);
  MoveToEx(m_dc, 0, 0, &position);
  // The end point is (20 + 10 cos 90°, 20 - 10 sin 90°) = (20, 10). The sine is subtracted because
  // device rows grow downwards.
  EXPECT_EQ(position, (POINT{20, 10})) << "a quarter counter-clockwise from east ends north";
}

TEST_F(GdiShapes, DegenerateInputDrawsNothing) {
  // Two outcomes are told apart. Too few points, a null array, a null context or an unknown raster
  // code make the call fail, while a shape without width or height succeeds and paints nothing.
  const POINT one[1] = {{5, 5}};
  EXPECT_FALSE(Polyline(m_dc, one, 1));
  EXPECT_FALSE(Polygon(m_dc, one, 1));
  EXPECT_FALSE(Polyline(m_dc, nullptr, 3));
  const int counts[] = {1};
  EXPECT_FALSE(PolyPolygon(m_dc, one, counts, 1));
  EXPECT_TRUE(Rectangle(m_dc, 5, 5, 5, 20));
  EXPECT_TRUE(Ellipse(m_dc, 5, 5, 20, 5));
  EXPECT_TRUE(Arc(m_dc, 5, 5, 5, 5, 0, 0, 1, 1));
  EXPECT_TRUE(PatBlt(m_dc, 5, 5, 0, 10, PATCOPY));
  EXPECT_FALSE(PatBlt(m_dc, 5, 5, 10, 10, 0x12345678));
  EXPECT_FALSE(LineTo(nullptr, 1, 1));
  EXPECT_EQ(inkCount(QRect(0, 0, 40, 40)), 0);
}

TEST_F(GdiShapes, CoordinatesNearTheIntegerLimitsDrawTheVisiblePart) {
  const POINT across[2] = {{INT_MIN, 10}, {INT_MAX, 10}};
  ASSERT_TRUE(Polyline(m_dc, across, 2));
  // The line is longer than an int can express, yet each of the 40 visible pixels must be painted,
  // the last one included since the end lies far outside.
  EXPECT_EQ(row(10, 0, 40), std::string(40, '#'));
  // The ends differ by 2³¹, one more than INT_MAX, so a plain int difference would overflow. The
  // line passes through every point with equal coordinates, (30, 30) among them.
  const POINT slanted[2] = {{-0x40000000, -0x40000000}, {0x40000000, 0x40000000}};
  Polyline(m_dc, slanted, 2);
  EXPECT_EQ(m_image.pixel(30, 30), qRgb(0, 0, 0)) << "the diagonal through the picture";
  reset(40, 40);
  SelectObject(m_dc, HBRUSH(GetStockObject(BLACK_BRUSH)));
  const POINT huge[3] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}};
  ASSERT_TRUE(Polygon(m_dc, huge, 3));
  // 40 * 40 = 1600, so the triangle covers the whole image.
  EXPECT_EQ(inkCount(QRect(0, 0, 40, 40)), 1600);
  reset(40, 40);
  SelectObject(m_dc, HBRUSH(GetStockObject(BLACK_BRUSH)));
  Rectangle(m_dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  Ellipse(m_dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(inkCount(QRect(0, 0, 40, 40)), 1600);
  // Adding the viewport origin to these coordinates gives about twice INT_MAX. Only the return
  // value is checked, as the rectangle is empty.
  SetViewportOrgEx(m_dc, INT_MAX, INT_MAX, nullptr);
  EXPECT_TRUE(Rectangle(m_dc, INT_MAX, INT_MAX, INT_MAX, INT_MAX));
}

TEST_F(GdiShapes, XorTwiceRestoresThePicture) {
  // A deep copy, so drawing into the image later cannot change it.
  const QImage before = m_image.copy();
  // The mode computes ~(P ^ D). With the black pen P is 0 and the result is ~D, so white turns
  // black at the first pass and white again at the second.
  SetROP2(m_dc, R2_NOTXORPEN);
  const POINT line[2] = {{0, 0}, {39, 39}};
  Polyline(m_dc, line, 2);
  EXPECT_GT(inkCount(QRect(0, 0, 40, 40)), 30);
  Polyline(m_dc, line, 2);
  GetPixel(m_dc, 0, 0);
  EXPECT_EQ(m_image, before);
}

TEST_F(GdiShapes, EveryMixModeCombinesBrushAndPictureBitwise) {
  // Each channel of the result is the mode's bitwise function of the brush
  // colour P and the picture colour D.
  struct Case {
    // Works on 32-bit values, so an inversion also sets the high bits. They are masked off with
    // 0xFF when the expected colour is put together.
    int mode;
    std::uint32_t (*mix)(std::uint32_t pen, std::uint32_t picture);
  };
  const Case cases[] = {
      {R2_BLACK, [](std::uint32_t, std::uint32_t) { return 0u; }},
      {R2_NOTMERGEPEN, [](std::uint32_t p, std::uint32_t d) { return ~(p | d); }},
      {R2_MASKNOTPEN, [](std::uint32_t p, std::uint32_t d) { return ~p & d; }},
      {R2_NOTCOPYPEN, [](std::uint32_t p, std::uint32_t) { return ~p; }},
      {R2_MASKPENNOT, [](std::uint32_t p, std::uint32_t d) { return p & ~d; }},
      {R2_NOT, [](std::uint32_t, std::uint32_t d) { return ~d; }},
      {R2_XORPEN, [](std::uint32_t p, std::uint32_t d) { return p ^ d; }},
      {R2_NOTMASKPEN, [](std::uint32_t p, std::uint32_t d) { return ~(p & d); }},
      {R2_MASKPEN, [](std::uint32_t p, std::uint32_t d) { return p & d; }},
      {R2_NOTXORPEN, [](std::uint32_t p, std::uint32_t d) { return ~(p ^ d); }},
      {R2_NOP, [](std::uint32_t, std::uint32_t d) { return d; }},
      {R2_MERGENOTPEN, [](std::uint32_t p, std::uint32_t d) { return ~p | d; }},
      {R2_COPYPEN, [](std::uint32_t p, std::uint32_t) { return p; }},
      {R2_MERGEPENNOT, [](std::uint32_t p, std::uint32_t d) { return p | ~d; }},
      {R2_MERGEPEN, [](std::uint32_t p, std::uint32_t d) { return p | d; }},
      {R2_WHITE, [](std::uint32_t, std::uint32_t) { return ~0u; }},
  };
  // The red channels 0x33 and 0x5A contain all four pairings of a brush bit with a picture bit, so
  // no two different bitwise functions give the same red. XOR, for example, gives 0x33 ^ 0x5A =
  // 0x69.
  const QRgb picture = qRgb(0x5A, 0x3C, 0xF0);
  const QRgb brushColour = qRgb(0x33, 0x66, 0xCC);
  const HBRUSH brush = CreateSolidBrush(RGB(qRed(brushColour), qGreen(brushColour), qBlue(brushColour)));
  for (const Case& c : cases) {
    reset(20, 20);
    m_image.fill(picture);
    // Without a pen only the brush paints, so the probed pixel depends on the brush colour alone.
    SelectObject(m_dc, HPEN(GetStockObject(NULL_PEN)));
    const HGDIOBJ previous = SelectObject(m_dc, brush);
    SetROP2(m_dc, c.mode);
    Rectangle(m_dc, 2, 2, 18, 18);
    // The brush serves every mode, so it is selected out each time, which also leaves it free for
    // the deletion after the loop.
    SelectObject(m_dc, previous);
    GetPixel(m_dc, 0, 0);
    const QRgb expected = qRgb(static_cast<int>(c.mix(qRed(brushColour), qRed(picture)) & 0xFF),
                               static_cast<int>(c.mix(qGreen(brushColour), qGreen(picture)) & 0xFF),
                               static_cast<int>(c.mix(qBlue(brushColour), qBlue(picture)) & 0xFF));
    EXPECT_EQ(QColor(m_image.pixel(10, 10)).name().toStdString(), QColor(expected).name().toStdString())
        << "mode " << c.mode;
    EXPECT_EQ(m_image.pixel(0, 0), picture) << "mode " << c.mode << " outside the rectangle";
  }
  DeleteObject(brush);
}

// Lines of every pen kind, the six hatches on both background modes, a ring
// with a hole and arcs both ways, as a golden picture.
TEST_F(GdiShapes, TestSheetMatchesItsGolden) {
  reset(256, 192);
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT};
  // Six lines start at rows 8 to 58 in steps of 10 and drop by 8 at the end, so the last one ends
  // at row 66, above the band that starts at 72.
  int y = 8;
  for (int width : {1, 3}) {
    for (int style : styles) {
      const HPEN pen = CreatePen(style, width, RGB(0, 0, 160));
      const HPEN previous = SelectObject(m_dc, pen);
      const POINT line[3] = {{8, y}, {100, y}, {120, y + 8}};
      Polyline(m_dc, line, 3);
      SelectObject(m_dc, previous);
      DeleteObject(pen);
      y += 10;
    }
  }
  // The band lies under the transparent row of hatches only, so their gaps show its yellow. The
  // opaque row sits below it and shows the background colour in its gaps.
  const HBRUSH band = CreateSolidBrush(RGB(255, 240, 160));
  const RECT bandRect{0, 72, 256, 104};
  FillRect(m_dc, &bandRect, band);
  SetBkColor(m_dc, RGB(160, 200, 255));
  for (int mode : {TRANSPARENT, OPAQUE}) {
    SetBkMode(m_dc, mode);
    for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
      const HBRUSH brush = CreateHatchBrush(hatch, RGB(160, 0, 0));
      const HBRUSH previous = SelectObject(m_dc, brush);
      // The six hatches start at columns 8 to 208 and are 34 wide, so the last ends at column 242
      // of 256.
      const int left = 8 + hatch * 40;
      const int top = mode == TRANSPARENT ? 76 : 110;
      Rectangle(m_dc, left, top, left + 34, top + 24);
      SelectObject(m_dc, previous);
      DeleteObject(brush);
    }
  }
  SetBkMode(m_dc, TRANSPARENT);
  const HBRUSH green = CreateSolidBrush(RGB(0, 150, 60));
  const HBRUSH previous = SelectObject(m_dc, green);
  // Both squares turn the same way, so the hole exists only under the alternate fill mode. A
  // winding fill would close it.
  const POINT ring[8] = {{140, 8}, {200, 8}, {200, 60}, {140, 60}, {155, 20}, {185, 20}, {185, 48}, {155, 48}};
  const int counts[2] = {4, 4};
  PolyPolygon(m_dc, ring, counts, 2);
  SelectObject(m_dc, previous);
  const HPEN arcPen = CreatePen(PS_SOLID, 2, RGB(200, 0, 120));
  const HPEN oldPen = SelectObject(m_dc, arcPen);
  Arc(m_dc, 8, 140, 58, 186, 58, 163, 33, 140);
  // The same ellipse 62 columns further right with its two radials swapped: the first arc is the
  // upper right quarter, this one the other three quarters.
  Arc(m_dc, 70, 140, 120, 186, 33 + 62, 140, 58 + 62, 163);
  SelectObject(m_dc, oldPen);
  // A stock brush, so it can stay selected and is missing from the deletions below.
  SelectObject(m_dc, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
  Pie(m_dc, 132, 140, 182, 186, 182, 163, 157, 140);
  Chord(m_dc, 194, 140, 244, 186, 244, 163, 219, 140);
  // All three have left the context by now: the band brush was only passed to FillRect, the other
  // two were swapped out above.
  for (HGDIOBJ h : {HGDIOBJ(band), HGDIOBJ(green), HGDIOBJ(arcPen)}) DeleteObject(h);
  GetPixel(m_dc, 0, 0);
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_image, "shapes_sheet", {8, 0.002}));
}

}  // namespace
