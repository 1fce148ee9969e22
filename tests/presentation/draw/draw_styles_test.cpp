// Pens, brushes, fonts and text colours made from style records and
// selected into a drawing context's device context.

#include <gtest/gtest.h>

#include <QImage>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/presentation_library.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

namespace gdi = platform::gdi;

// Applies line, area, symbol and text styles to a device context over a small image, then checks
// which object ends up selected, how it is described and how many objects are still alive. SetUp
// makes the device fonts, selects the stock objects and takes two object counts: TearDown compares
// with the first, madeObjects() with the second. For pens, brushes and fonts the context keeps
// prior, made, selected and toDelete handles, and the tests follow a handle as it is made,
// selected, replaced and deleted.
class DrawStylesTest : public kwtest::gdi::GuiTest {
 protected:
  // The order matters: the first count is taken before anything is made, the second after the
  // device fonts and the stock selection, so that madeObjects() leaves those out. Only m_empty is
  // given a palette offset; tests switch to it through m_device.library.
  void SetUp() override {
    m_liveAtStart = gdi::liveObjectCount();
    m_dc = gdi::createImageDC(m_image);
    m_device.dc = m_dc;
    m_device.library = &m_s52;
    // Faces are numbered from 1 and the array from 0, so symbolFonts[2] has the face DX90-3.
    for (int i = 0; i < DRAW_SYMBOL_FONTS; ++i) m_device.symbolFonts[i] = makeFont("DX90-" + std::to_string(i + 1));
    for (int i = 0; i < DRAW_PATTERN_FONTS; ++i) m_device.patternFonts[i] = makeFont("tVEditor Patterns");
    m_context.state = &m_state;
    m_context.device = &m_device;
    Draw_SelectStockObjects(&m_context);
    m_fontsMade = gdi::liveObjectCount();
    m_empty.paletteOffset = DRAW_OTHER_LIBRARY_PALETTE_OFFSET;
  }

  // As a paint ends: the prior objects back, the last made ones deleted.
  void TearDown() override {
    // The prior objects go back in before anything is deleted, because GDI does not delete an
    // object that is still selected into a device context.
    gdi::SelectObject(m_dc, m_context.pens.prior);
    gdi::SelectObject(m_dc, m_context.brushes.prior);
    gdi::SelectObject(m_dc, m_context.fonts.prior);
    // A handle in made stays null when the test made no object of that kind, hence the check in
    // the loop.
    for (gdi::HGDIOBJ object :
         {gdi::HGDIOBJ(m_context.pens.made), gdi::HGDIOBJ(m_context.brushes.made), gdi::HGDIOBJ(m_context.fonts.made)})
      if (object) gdi::DeleteObject(object);
    // Replaced objects wait in toDelete until a later selection succeeds, so a test that ends
    // before that still has some to free here.
    for (gdi::HPEN pen : m_context.pens.toDelete) gdi::DeleteObject(pen);
    for (gdi::HBRUSH brush : m_context.brushes.toDelete) gdi::DeleteObject(brush);
    for (gdi::HFONT font : m_context.fonts.toDelete) gdi::DeleteObject(font);
    for (gdi::HFONT font : m_device.symbolFonts) gdi::DeleteObject(font);
    for (gdi::HFONT font : m_device.patternFonts) gdi::DeleteObject(font);
    gdi::DeleteDC(m_dc);
    // Holds only if everything counted since SetUp has been deleted, so a style object left behind
    // by any test fails that test here.
    EXPECT_EQ(gdi::liveObjectCount(), m_liveAtStart);
  }

  static gdi::HFONT makeFont(const std::string& face) {
    gdi::LOGFONTA logFont;
    logFont.lfHeight = -13;
    gdi::setFaceName(logFont, face);
    return gdi::CreateFontIndirectA(&logFont);
  }

  // Objects made by the styles, beyond the fonts of the device.
  std::size_t madeObjects() const { return gdi::liveObjectCount() - m_fontsMade; }

  QImage m_image{32, 32, QImage::Format_ARGB32};
  gdi::HDC m_dc = nullptr;
  PresentationLibrary m_s52;
  PresentationLibrary m_empty;
  DrawState m_state;
  DrawDevice m_device;
  DrawContext m_context;
  std::size_t m_liveAtStart = 0;
  std::size_t m_fontsMade = 0;
};

// Colour 5 becomes 0x1000005, a palette index marked by the high byte 1. The second library adds
// its offset of 100: 5 + 100 = 105 = 0x69. A high byte of 2 marks a direct colour, whose low three
// bytes are used as they stand.
TEST_F(DrawStylesTest, ColourValues) {
  EXPECT_EQ(Draw_ColourValue(5, &m_context), 0x1000005u);
  m_device.library = &m_empty;
  EXPECT_EQ(Draw_ColourValue(5, &m_context), 0x1000069u);
  EXPECT_EQ(Draw_ColourValue(0x020000FF, &m_context), 0x0000FFu);  // direct colours take no offset
  // The index is cut to 16 bits after the offset is added: 0xFFFFFF + 100 = 0x1000063, which
  // leaves 0x63.
  EXPECT_EQ(Draw_ColourValue(0xFFFFFF, &m_context), 0x1000000u | ((0xFFFFFF + 100) & 0xFFFF));
  // Without a library there is no offset, and the call still gives a palette index.
  m_device.library = nullptr;
  EXPECT_EQ(Draw_ColourValue(5, &m_context), 0x1000005u);
}

TEST_F(DrawStylesTest, EqualLineRecordsMakeOnePen) {
  const DrawLineStyle line{5, 0, 2};
  ASSERT_EQ(Draw_ApplyLineStyle(&line, &m_context), DRAW_OK);
  const gdi::HPEN pen = m_context.pens.selected;
  ASSERT_EQ(Draw_ApplyLineStyle(&line, &m_context), DRAW_OK);
  // The same handle together with a count of one shows that the second call reused the pen instead
  // of making an equal one.
  EXPECT_EQ(m_context.pens.selected, pen);
  EXPECT_EQ(madeObjects(), 1u);
  gdi::LOGPEN described;
  ASSERT_NE(gdi::GetObject(pen, &described), 0);
  EXPECT_EQ(described.lopnStyle, static_cast<gdi::UINT>(gdi::PS_SOLID));
  EXPECT_EQ(described.lopnWidth.x, 2);
  EXPECT_EQ(described.lopnColor, 0x1000005u);

  // Another record: a new pen, and the old one goes once the new one is in.
  const DrawLineStyle dashed{5, -1, 1};
  ASSERT_EQ(Draw_ApplyLineStyle(&dashed, &m_context), DRAW_OK);
  // The new pen is made while the old one still exists, so the handles must differ; the count of
  // one then shows that the old pen was deleted.
  EXPECT_NE(m_context.pens.selected, pen);
  EXPECT_EQ(madeObjects(), 1u);
  const DrawLineStyle dotted{5, -2, 1};
  // Draw_MakePen answers with the prior pen when it makes none, so any other handle means that
  // style -2 is known.
  EXPECT_NE(Draw_MakePen(&dotted, &m_context), m_context.pens.prior);
  // An unknown style changes nothing.
  const DrawLineStyle unknown{5, -3, 1};
  EXPECT_EQ(Draw_MakePen(&unknown, &m_context), m_context.pens.prior);
  EXPECT_EQ(Draw_MakePen(nullptr, &m_context), m_context.pens.prior);
}

// With a palette offset in force an equal record does not bring the old pen back. The second call
// makes another pen, and the count stays at one because the first is deleted once it is replaced.
TEST_F(DrawStylesTest, LibrariesWithAnOffsetMakeEachPenAnew) {
  m_device.library = &m_empty;
  const DrawLineStyle line{5, 0, 1};
  ASSERT_EQ(Draw_ApplyLineStyle(&line, &m_context), DRAW_OK);
  const gdi::HPEN first = m_context.pens.selected;
  ASSERT_EQ(Draw_ApplyLineStyle(&line, &m_context), DRAW_OK);
  EXPECT_NE(m_context.pens.selected, first);
  EXPECT_EQ(madeObjects(), 1u);
}

// A style above 0 stands for a character drawn along the line, so applying it selects a font and
// leaves the stock pen in place.
TEST_F(DrawStylesTest, PositiveLineStylesSelectTheFirstSymbolFont) {
  const DrawLineStyle glyphs{5, 36, 1};
  ASSERT_EQ(Draw_ApplyLineStyle(&glyphs, &m_context), DRAW_OK);
  EXPECT_EQ(m_context.fonts.selected, m_device.symbolFonts[0]);
  EXPECT_EQ(m_context.pens.selected, m_context.pens.stock);
}

// Pattern 0 gives a solid brush and the listed values near 65535 give hatched ones. Other patterns
// are characters, and their upper 16 bits choose the font.
TEST_F(DrawStylesTest, AreaFillsSolidHatchedOrPatterned) {
  const struct {
    std::uint32_t pattern;
    int hatch;  // -1: solid, -2: a font
  } brushes[] = {{0, -1}, {65533, gdi::HS_VERTICAL}, {65529 | 0x8000u, gdi::HS_BDIAGONAL}, {65530, gdi::HS_BDIAGONAL},
                 {65535, gdi::HS_CROSS}};
  for (const auto& c : brushes) {
    const DrawAreaStyle area{7, c.pattern};
    ASSERT_EQ(Draw_ApplyAreaStyle(&area, &m_context), DRAW_OK);
    EXPECT_EQ(m_context.pens.selected, m_context.pens.stock) << c.pattern;
    gdi::LOGBRUSH described;
    ASSERT_NE(gdi::GetObject(m_context.brushes.selected, &described), 0) << c.pattern;
    EXPECT_EQ(described.lbColor, 0x1000007u);
    if (c.hatch == -1) {
      EXPECT_EQ(described.lbStyle, gdi::BS_SOLID) << c.pattern;
    } else {
      EXPECT_EQ(described.lbStyle, gdi::BS_HATCHED) << c.pattern;
      EXPECT_EQ(described.lbHatch, static_cast<std::uintptr_t>(c.hatch)) << c.pattern;
    }
  }
  // Five different brushes were applied, yet one is left: each successful selection deletes the
  // brush it replaces.
  EXPECT_EQ(madeObjects(), 1u);

  // Upper halves 0 to 2 choose a pattern font. For symbol fonts 8 is subtracted, so 9 gives
  // symbolFonts[1] and 14 gives symbolFonts[6]. The values 5 and 15 fit neither range and give the
  // stock font.
  const struct {
    std::uint32_t pattern;
    gdi::HFONT font;
  } fonts[] = {{33, m_device.patternFonts[0]},
               {1u << 16 | 34, m_device.patternFonts[1]},
               {2u << 16 | 35, m_device.patternFonts[2]},
               {9u << 16 | 36, m_device.symbolFonts[1]},
               {14u << 16 | 37, m_device.symbolFonts[6]},
               {5u << 16 | 38, m_context.fonts.stock},
               {15u << 16 | 39, m_context.fonts.stock}};
  for (const auto& c : fonts) {
    const DrawAreaStyle area{7, c.pattern};
    ASSERT_EQ(Draw_ApplyAreaStyle(&area, &m_context), DRAW_OK);
    EXPECT_EQ(m_context.fonts.selected, c.font) << c.pattern;
  }
}

TEST_F(DrawStylesTest, SymbolsSelectTheirFontAndCharacter) {
  // Each font holds 73 symbols, starting at character 33. Symbol 437 = 5 * 73 + 72 is character
  // 105 of symbolFonts[5], and 511 = 7 * 73 lies past the last symbol font, so the stock font is
  // used. Rotation bits from bit 13 up change neither font nor character.
  const struct {
    std::uint32_t symbol;
    gdi::HFONT font;
    int character;
  } cases[] = {{0, m_device.symbolFonts[0], 33},    {72, m_device.symbolFonts[0], 105},
               {146, m_device.symbolFonts[2], 33},  {437, m_device.symbolFonts[5], 33 + 72},
               {511, m_context.fonts.stock, 33 + 0}, {146 | 45u << 13, m_device.symbolFonts[2], 33}};
  for (const auto& c : cases) {
    const DrawSymbolStyle symbol{9, c.symbol};
    int character = 0;
    ASSERT_EQ(Draw_ApplySymbolStyle(&symbol, &m_context, &character), DRAW_OK) << c.symbol;
    EXPECT_EQ(m_context.fonts.selected, c.font) << c.symbol;
    EXPECT_EQ(character, c.character) << c.symbol;
    EXPECT_EQ(gdi::GetTextColor(m_dc), 0x1000009u);
  }
  // Not drawn: nothing selected, nothing set.
  Draw_SetTextColour(3, &m_context);
  const gdi::HFONT before = m_context.fonts.selected;
  const DrawSymbolStyle hidden{9, 146 | 1u << 23};
  int character = -1;
  EXPECT_EQ(Draw_ApplySymbolStyle(&hidden, &m_context, &character), DRAW_OK);
  EXPECT_EQ(m_context.fonts.selected, before);
  EXPECT_EQ(character, -1);
  // The context keeps the colour code as it was given, 3, not the palette value derived from it.
  EXPECT_EQ(m_context.textColour, 3u);
  EXPECT_EQ(Draw_ApplySymbolStyle(nullptr, &m_context, &character), DRAW_ERR_BAD_ARGUMENT);
}

TEST_F(DrawStylesTest, TextStylesMakeAFontPerDescription) {
  gdi::LOGFONTA logFont;
  logFont.lfHeight = -12;
  gdi::setFaceName(logFont, "Arial");
  ASSERT_EQ(Draw_ApplyTextStyle(&logFont, 0x02123456, &m_context), DRAW_OK);
  const gdi::HFONT font = m_context.fonts.selected;
  EXPECT_EQ(gdi::GetTextColor(m_dc), 0x123456u);
  // Asking again with the same description returns the font already made; the changed weight below
  // is enough to need a new one.
  EXPECT_EQ(Draw_CreateFont(&logFont, &m_context), font);
  logFont.lfWeight = 700;
  ASSERT_EQ(Draw_ApplyTextStyle(&logFont, 4, &m_context), DRAW_OK);
  EXPECT_NE(m_context.fonts.selected, font);
  EXPECT_EQ(madeObjects(), 1u);
  EXPECT_EQ(Draw_ApplyTextStyle(nullptr, 4, &m_context), DRAW_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Draw_CreateFont(nullptr, &m_context), m_context.fonts.prior);
}

// Follows three pens through a failed selection. Making the second moves the first to toDelete,
// and the failure leaves it there because the device context may still hold it. Making the third
// adds the second, and the successful selection then deletes both.
TEST_F(DrawStylesTest, AFailedSelectionKeepsTheObjectToDeleteForTheNextSuccess) {
  const DrawLineStyle first{1, 0, 1};
  const DrawLineStyle second{2, 0, 1};
  const DrawLineStyle third{3, 0, 1};
  ASSERT_EQ(Draw_ApplyLineStyle(&first, &m_context), DRAW_OK);
  m_device.dc = nullptr;  // selections fail
  EXPECT_EQ(Draw_SelectPen(Draw_MakePen(&second, &m_context), &m_context), DRAW_ERR_SELECT_FAILED);
  EXPECT_EQ(m_context.pens.selected, m_context.pens.made);  // counted as selected
  EXPECT_EQ(m_context.pens.toDelete.size(), 1u);
  EXPECT_EQ(madeObjects(), 2u);
  m_device.dc = m_dc;
  // The first pen is still in the device context; once the third is
  // selected both waiting pens go.
  EXPECT_EQ(Draw_SelectPen(Draw_MakePen(&third, &m_context), &m_context), DRAW_OK);
  EXPECT_TRUE(m_context.pens.toDelete.empty());
  EXPECT_EQ(madeObjects(), 1u);
  // The null context is reported by its own error code here, while Draw_MakePen, which returns a
  // handle, answers with null.
  EXPECT_EQ(Draw_SelectPen(nullptr, nullptr), DRAW_ERR_NULL);
  EXPECT_EQ(Draw_MakePen(&first, nullptr), nullptr);
}

}  // namespace
