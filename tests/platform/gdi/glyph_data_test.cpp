// Glyph outlines, bitmaps and metrics through a matrix, font tables, the
// character extra and extended pens: the calls the output engine's glyph and
// line drawing build on.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bytes/byte_io.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::fontOf;
using kwtest::gdi::kTestFace;
using kwtest::gdi::testFontPath;

// Gives each test a white 200 × 200 picture with the test face selected at a 100-pixel em. The
// face has 1000 units per em, so ten units make one pixel and an H advances by 70. No test here
// installs the face itself.
class GlyphData : public kwtest::gdi::TestFaceSuite {
 protected:
  void SetUp() override {
    m_image = QImage(200, 200, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_dc = createImageDC(m_image);
    m_fonts.attach(m_dc);
    m_fonts.select(fontOf(kTestFace, -100));
  }
  void TearDown() override {
    // The font leaves the context before the context is deleted.
    m_fonts.clear();
    DeleteDC(m_dc);
  }

  QImage m_image;
  HDC m_dc = nullptr;
  kwtest::gdi::FontSelection m_fonts;
};

// One closed outline, flattened out of the native records. The two lists differ in length: a
// record adds one entry to curveTypes but may add many to points.
struct Contour {
  std::vector<std::pair<double, double>> points;  // start point and every curve point
  std::vector<std::uint16_t> curveTypes;
};

// One 16.16 point, x first.
std::pair<double, double> fixedPoint(platform::bytes::ByteReader& reader) {
  // The two reads stand in separate statements because each moves the reader on, and x must be
  // taken before y.
  const double x = reader.i32le() / 65536.0;
  const double y = reader.i32le() / 65536.0;
  return {x, y};
}

// Reads the native outline layout field by field.
std::vector<Contour> contoursOf(const std::vector<std::byte>& data) {
  std::vector<Contour> contours;
  platform::bytes::ByteReader reader{std::span<const std::byte>(data)};
  while (reader.remaining() > 0) {
    // The stored size counts the header too, so the end is measured from here and not from the
    // position after the header.
    const std::size_t start = reader.position();
    const std::uint32_t size = reader.u32le();
    // 24 is the polygon type that heads each contour. Size, type and start point together take 16
    // bytes.
    EXPECT_EQ(reader.u32le(), 24u);
    Contour contour;
    contour.points.push_back(fixedPoint(reader));
    // Each record is a type, a count and that many points of 8 bytes. A contour with a single
    // record of three points is thus 16 + 4 + 24 = 44 bytes long. The ok() test also ends the loop
    // on truncated data.
    while (reader.ok() && reader.position() < start + size) {
      contour.curveTypes.push_back(reader.u16le());
      const std::uint16_t count = reader.u16le();
      for (std::uint16_t i = 0; i < count; ++i) contour.points.push_back(fixedPoint(reader));
    }
    EXPECT_EQ(reader.position(), start + size);
    EXPECT_TRUE(reader.ok());
    // A failed read ends the parse, so a half-read contour is not added to the result.
    if (!reader.ok()) break;
    contours.push_back(contour);
  }
  return contours;
}

TEST_F(GlyphData, NativeOutlinesFollowTheMatrix) {
  GLYPHMETRICS metrics;
  // Without a buffer the call only returns the size needed; the second call, given exactly that
  // size, fills the data.
  const std::uint32_t size = GetGlyphOutlineW(m_dc, 'H', GGO_NATIVE, &metrics, 0, nullptr);
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, 0u);
  std::vector<std::byte> data(size);
  ASSERT_EQ(GetGlyphOutlineW(m_dc, 'H', GGO_NATIVE, &metrics, size, data.data()), size);
  const std::vector<Contour> contours = contoursOf(data);
  ASSERT_EQ(contours.size(), 3u) << "the H is three rectangles";
  for (const Contour& contour : contours) {
    for (auto [x, y] : contour.points) {
      // The H spans 100 to 600 units across and 0 to 700 up, hence 10 to 60 and 0 to 70 pixels.
      // The margin allows for 16.16 rounding.
      EXPECT_GE(x, 10 - 1e-3);
      EXPECT_LE(x, 60 + 1e-3);
      EXPECT_GE(y, -1e-3);
      EXPECT_LE(y, 70 + 1e-3) << "y grows upwards from the baseline";
    }
    for (std::uint16_t type : contour.curveTypes) EXPECT_EQ(type, 1) << "rectangles are straight pieces";
  }
  EXPECT_EQ(GetGlyphOutlineW(m_dc, 'H', GGO_NATIVE, &metrics, size - 1, data.data()), GDI_ERROR) << "too small";
  // Mirrored in x: the ink moves to the other side of the origin.
  const MAT2 mirror{fixedOf(-1), fixedOf(0), fixedOf(0), fixedOf(1)};
  ASSERT_NE(GetGlyphOutlineW(m_dc, 'H', GGO_METRICS, &metrics, 0, nullptr, &mirror), GDI_ERROR);
  // Negating x turns the span 10 to 60 into -60 to -10. The left edge is then -60, the width stays
  // 50 and the advance changes sign.
  EXPECT_EQ(metrics.gmptGlyphOrigin, (POINT{-60, 70}));
  EXPECT_EQ(metrics.gmBlackBoxX, 50u);
  EXPECT_EQ(metrics.gmCellIncX, -70);
  // Slanted by x += y: the top moves right by the glyph's height.
  const MAT2 slant{fixedOf(1), fixedOf(0), fixedOf(1), fixedOf(1)};
  ASSERT_NE(GetGlyphOutlineW(m_dc, 'H', GGO_METRICS, &metrics, 0, nullptr, &slant), GDI_ERROR);
  // The foot stays at x = 10 because y is 0 there, while the top right corner moves from 60 to 60
  // + 70 = 130. The box is therefore 120 wide.
  EXPECT_EQ(metrics.gmptGlyphOrigin.x, 10);
  EXPECT_EQ(metrics.gmBlackBoxX, 50u + 70u);
}

TEST_F(GlyphData, TheFontsEscapementTurnsTheGlyph) {
  // 900 tenths of a degree is a quarter turn counter-clockwise, with no matrix passed to the
  // calls.
  m_fonts.select(fontOf(kTestFace, -100, 900));
  GLYPHMETRICS metrics;
  ASSERT_NE(GetGlyphOutlineW(m_dc, 'H', GGO_METRICS, &metrics, 0, nullptr), GDI_ERROR);
  EXPECT_EQ(metrics.gmCellIncX, 0);
  EXPECT_EQ(metrics.gmCellIncY, 70) << "the advance turns upwards";
  // The turn takes (x, y) to (-y, x), so the box 10 to 60 by 0 to 70 becomes -70 to 0 by 10 to 60.
  // Its upper left corner is (-70, 60), and width and height change places.
  EXPECT_EQ(metrics.gmptGlyphOrigin, (POINT{-70, 60}));
  EXPECT_EQ(metrics.gmBlackBoxX, 70u);
  EXPECT_EQ(metrics.gmBlackBoxY, 50u);
}

TEST_F(GlyphData, BitmapsHoldTheBlackBoxRowByRow) {
  GLYPHMETRICS metrics;
  const std::uint32_t size = GetGlyphOutlineW(m_dc, 'A', GGO_BITMAP, &metrics, 0, nullptr);
  ASSERT_NE(size, GDI_ERROR);
  EXPECT_EQ(metrics.gmBlackBoxX, 50u);
  EXPECT_EQ(metrics.gmBlackBoxY, 70u);
  // Rows are padded to whole 32-bit units: 50 bits take 8 bytes, and 70 rows make 560.
  EXPECT_EQ(size, 8u * 70u) << "50 bits padded to 64";
  std::vector<std::uint8_t> bits(size);
  ASSERT_EQ(GetGlyphOutlineW(m_dc, 'A', GGO_BITMAP, &metrics, size, bits.data()), size);
  // The leftmost pixel is the highest bit of the first byte. Byte 6 starts at pixel 48, so its two
  // inked pixels give 0xC0, and byte 7 is padding alone.
  EXPECT_EQ(bits[0], 0xFF);
  EXPECT_EQ(bits[6], 0xC0) << "bits 48 and 49 are the last of the row";
  EXPECT_EQ(bits[7], 0x00);
  EXPECT_EQ(bits[8 * 69 + 3], 0xFF) << "the last row";
  EXPECT_EQ(GetGlyphOutlineW(m_dc, 'Z', GGO_BITMAP, &metrics, 0, nullptr), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineW(m_dc, 'A', 9, &metrics, 0, nullptr), GDI_ERROR);
}

TEST_F(GlyphData, FontTablesComeByTheirTag) {
  const std::uint32_t cmap = fontTableTag('c', 'm', 'a', 'p');
  // With no buffer the call returns the table's length, which sizes the buffer for the real read.
  const std::uint32_t size = GetFontData(m_dc, cmap, 0, nullptr, 0);
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, 4u);
  std::vector<std::uint8_t> table(size);
  ASSERT_EQ(GetFontData(m_dc, cmap, 0, table.data(), size), size);
  EXPECT_EQ(table[0] << 8 | table[1], 0) << "cmap version 0, big-endian";
  EXPECT_GE(table[2] << 8 | table[3], 1) << "at least one encoding record";
  std::uint8_t tail[2];
  // The offset counts from the start of the table, so this reads its last two bytes on their own.
  EXPECT_EQ(GetFontData(m_dc, cmap, size - 2, tail, 2), 2u);
  EXPECT_EQ(tail[1], table[size - 1]);
  EXPECT_EQ(GetFontData(m_dc, fontTableTag('n', 'o', 'n', 'e'), 0, nullptr, 0), GDI_ERROR);
  // An offset past the end is an error even when only the length is asked for.
  EXPECT_EQ(GetFontData(m_dc, cmap, size + 1, nullptr, 0), GDI_ERROR);
}

TEST_F(GlyphData, CharacterExtraWidensTextAndExtents) {
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32W(m_dc, u"HH", 2, &size));
  EXPECT_EQ(size.cx, 140);
  EXPECT_EQ(SetTextCharacterExtra(m_dc, 10), 0);
  EXPECT_EQ(GetTextCharacterExtra(m_dc), 10);
  ASSERT_TRUE(GetTextExtentPoint32W(m_dc, u"HH", 2, &size));
  // The extra follows every character, the last one included: 2 × (70 + 10) = 160.
  EXPECT_EQ(size.cx, 160);
  // With baseline alignment the H stands on y = 150 and reaches up 70 pixels, so row 120 cuts
  // through its stems.
  SetTextAlign(m_dc, TA_LEFT | TA_BASELINE);
  TextOutW(m_dc, 0, 150, u"HH", 2);
  GetPixel(m_dc, 0, 0);
  // The second H starts at 70 + 10: its left stem covers 90..99.
  EXPECT_EQ(m_image.pixel(92, 120), qRgb(0, 0, 0));
  // Without the extra the second H would start at 70 and its stem would cover 80 to 89, which
  // would make this pixel black.
  EXPECT_EQ(m_image.pixel(82, 120), qRgb(255, 255, 255));
}

TEST_F(GlyphData, GeometricPensKeepTheirEndsAndJoins) {
  const LOGBRUSH red{BS_SOLID, RGB(255, 0, 0), 0};
  const HPEN flat = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 3, &red, 0, nullptr);
  ASSERT_TRUE(flat);
  EXTLOGPEN described;
  ASSERT_GT(GetObject(flat, &described), 0);
  // PS_SOLID is zero, so it leaves no trace in the style that is read back.
  EXPECT_EQ(described.elpPenStyle, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL);
  EXPECT_EQ(described.elpWidth, 3u);
  const HPEN previous = SelectObject(m_dc, flat);
  MoveToEx(m_dc, 20, 20, nullptr);
  LineTo(m_dc, 60, 20);
  SelectObject(m_dc, previous);
  GetPixel(m_dc, 0, 0);
  EXPECT_EQ(m_image.pixel(20, 20), qRgb(255, 0, 0));
  EXPECT_EQ(m_image.pixel(18, 20), qRgb(255, 255, 255)) << "flat ends stop at the end points";
  // The width is centred on the line, so a pen of 3 at y = 20 covers rows 19 to 21.
  EXPECT_EQ(m_image.pixel(40, 21), qRgb(255, 0, 0)) << "three pixels wide";
  EXPECT_TRUE(DeleteObject(flat));
  // Cosmetic pens are one pixel; other brushes and user styles are refused.
  const LOGBRUSH hatched{BS_HATCHED, 0, HS_CROSS};
  // A successful deletion proves that the pen was created, and it leaves nothing behind.
  EXPECT_TRUE(DeleteObject(ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &red, 0, nullptr)));
  EXPECT_FALSE(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &red, 0, nullptr));
  EXPECT_FALSE(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &hatched, 0, nullptr));
  const std::uint32_t dashes[] = {4, 2};
  // Style 7 is the user style; it is refused even though a valid dash list of two lengths comes
  // with it.
  EXPECT_FALSE(ExtCreatePen(PS_GEOMETRIC | 7, 3, &red, 2, dashes));
  EXPECT_FALSE(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, nullptr, 0, nullptr));
}

TEST_F(GlyphData, BezierCurvesPassTheirEnds) {
  // The points are the start, two controls and the end; the curve touches only the first and last
  // of them.
  const POINT curve[4] = {{10, 100}, {10, 20}, {190, 20}, {190, 100}};
  ASSERT_TRUE(PolyBezier(m_dc, curve, 4));
  GetPixel(m_dc, 0, 0);
  EXPECT_NE(m_image.pixel(10, 99), qRgb(255, 255, 255));
  // Halfway along, y is (100 + 3 × 20 + 3 × 20 + 100) / 8 = 40 and x is (10 + 30 + 570 + 190) / 8
  // = 100.
  EXPECT_NE(m_image.pixel(100, 40), qRgb(255, 255, 255)) << "the curve's top lies at 3/4 of the way to the controls";
  // The curve is neither closed nor filled, so the middle of the straight line between its ends
  // stays white.
  EXPECT_EQ(m_image.pixel(100, 100), qRgb(255, 255, 255));
  // A curve needs its start plus three points per piece, so a count of 3 is refused.
  EXPECT_FALSE(PolyBezier(m_dc, curve, 3));
  EXPECT_FALSE(PolyBezier(m_dc, nullptr, 4));
}

}  // namespace
