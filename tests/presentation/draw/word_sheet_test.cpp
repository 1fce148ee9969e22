// The drawing of words together, with the private fonts: soundings, a
// pattern-filled area clipped at the window with its outline, point
// symbols and a text along a line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/fonts.h"
#include "presentation/draw/draw_texts.h"
#include "presentation/draw/draw_words.h"
#include "tests/common/test_paths.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/presentation/draw/feature_drawing_fixture.h"

namespace {

namespace gdi = platform::gdi;

// Calls the word functions one after another on a single drawing context and compares the
// resulting picture with a stored golden image. The fonts listed here are installed once for the
// whole suite and removed after it. Each word is given the tag that Draw_DrawFeature returned for
// its feature, so the feature always comes before its word. Only the finished picture is compared,
// so a mismatch may come from any of the words or from their order.
const char* const kFontFiles[] = {"Digits.ttf",   "Pattern.fon",  "Symbol_1.ttf", "Symbol_2.ttf", "Symbol_3.ttf",
                                  "Symbol_4.ttf", "Symbol_5.ttf", "Symbol_6.ttf", "Symbol_7.ttf"};

std::string fontPath(const char* file) { return (kwtest::binaryDir() / "bin" / file).string(); }

class WordSheetTest : public kwtest::draw::FeatureDrawingTest {
 protected:
  // A result of 1 means that the file brought exactly one font. The loop stops at the first one
  // that fails, with its name in the message.
  static void SetUpTestSuite() {
    FeatureDrawingTest::SetUpTestSuite();
    for (const char* file : kFontFiles)
      ASSERT_EQ(gdi::AddFontResourceExA(fontPath(file), gdi::FR_PRIVATE, nullptr), 1) << file;
  }
  static void TearDownTestSuite() {
    // Path and flag are the same as at installation, since a private font is removed by the pair
    // it was added with.
    for (const char* file : kFontFiles) gdi::RemoveFontResourceExA(fontPath(file), gdi::FR_PRIVATE, nullptr);
  }

  // The devices make their fonts when they are created: again, now that the
  // private faces are there.
  void remakeDeviceFonts() {
    // The stock font is selected first because GDI does not delete a font that is still selected
    // into a device context.
    Draw_SelectFont(m_context.fonts.stock, &m_context);
    Draw_DeleteDeviceFonts(m_context.device);
    Draw_CreateSymbolFonts(m_context.device, m_dc, 9, 6, 16);
  }
};

TEST_F(WordSheetTest, SoundingsFillsOutlinesSymbolsAndTextsMatchTheirGolden) {
  makeTopology();
  // Positions and values pair up by index: 1234 belongs to (30, 40) and 2980 to (60, 80). The -50
  // covers a value below zero.
  const ChElementRef depths = soundings({{30, 40}, {80, 30}, {130, 45}, {60, 80}}, {1234, 560, -50, 2980});
  const ChElementRef basin = area({square(150, 120, 320, 230)});
  const ChElementRef marks[] = {node(40, 140), node(80, 140), node(120, 140)};
  const ChElementRef quay = line({chMakeRef(edge({{20, 200}, {70, 185}, {130, 200}}), 0)});
  begin();
  remakeDeviceFonts();
  // The ground is painted white before the first word, so the picture does not depend on what the
  // bitmap held.
  gdi::PatBlt(m_dc, 0, 0, kSize, kSize, gdi::WHITENESS);
  // Assigned, not or-ed in: this is the only flag set while the words are drawn.
  m_view->drawSettings.flags = DRAW_VIEW_DIRECT_TEXTS;

  EXPECT_EQ(Draw_Soundings(&m_context, nullptr, Draw_DrawFeature(&m_context, &depths, 1, 0), 1), DRAW_OK);

  PresItem areaItem;
  areaItem.flags = kChGeomArea << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  m_context.device->areaFlag = -1;
  // The same tag serves the fill and the outline. The outline follows the fill so that the pattern
  // does not cover it.
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &basin, 1, 0);
  const DrawAreaStyle pattern{0x02C08040, 1u << 16 | 33};
  EXPECT_EQ(Draw_AreaFill(&m_context, &pattern, tag, 1, &areaItem), DRAW_OK);
  const DrawLineStyle outline{0x02A00000, 0, 2};
  EXPECT_EQ(Draw_LineStyle(&m_context, &outline, tag, 1, &areaItem), DRAW_OK);
  m_context.device->areaFlag = 0;

  // A flagstaff, a wreck turned by 45 degrees and a topmark.
  const std::uint32_t symbols[] = {14, 157 | 45u << DRAW_SYMBOL_ROTATION_SHIFT, 259};
  for (int i = 0; i < 3; ++i) {
    // A symbol's value holds its number in the low bits and the turn in degrees from
    // DRAW_SYMBOL_ROTATION_SHIFT upward; the first and last have no turn.
    const DrawSymbolStyle symbol{0x02006000, symbols[i]};
    EXPECT_EQ(Draw_Symbol(&m_context, &symbol, Draw_DrawFeature(&m_context, &marks[i], 1, 0), 1, nullptr), DRAW_OK);
  }

  // Centred along the line, on it.
  const LabelTextRecord text = textRecord("Fish Quay", -9, 1 << 3 | 2 << 6);
  // This item carries the line itself besides its kind, whereas the area's item gave the kind
  // alone.
  PresItem lineItem;
  lineItem.geometry = quay;
  lineItem.flags = kChGeomLine << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  EXPECT_EQ(Draw_Text(&m_context, &text, Draw_DrawFeature(&m_context, &quay, 1, 0), 1, &lineItem), DRAW_OK);

  EXPECT_EQ(Draw_GetError(&m_context), DRAW_OK);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(m_recording.image(), "draw", "word_sheet", {16, 0.004}));
}

}  // namespace
