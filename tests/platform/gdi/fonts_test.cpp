/*
 * Checks how font descriptions become fonts and how text in them is measured. The fixture attaches
 * a font selection to a screen context; each test selects a description and then asks for extents,
 * widths, metrics or outlines. Expected widths come from two sources: advances read straight from
 * the font files with QRawFont, and a small test face with round numbers on a 1000-unit em. Font
 * files and symbol faces are registered for the whole process, so a test that adds one also
 * removes it. Further cases cover substitution of system faces, bad input and the stock font.
 */
#include "platform/gdi/fonts.h"

#include <gtest/gtest.h>

#include <QRawFont>

#include <cstring>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/win/files.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;
using kwtest::gdi::fontOf;
using kwtest::gdi::kTestFace;
using kwtest::gdi::testFontPath;

// A screen context with one font selected; the font goes with the fixture.
class GdiFonts : public GuiTest {
 protected:
  void SetUp() override {
    m_dc = createScreenDC();
    m_fonts.attach(m_dc);
  }
  void TearDown() override {
    // The selection works on m_dc, so it is cleared before the context is deleted.
    m_fonts.clear();
    DeleteDC(m_dc);
  }
  void select(const LOGFONTA& logFont) { m_fonts.select(logFont); }
  SIZE extent(std::u16string_view text) {
    SIZE size;
    // The length is passed along because a string view need not end in a NUL.
    EXPECT_TRUE(GetTextExtentPoint32W(m_dc, text.data(), static_cast<int>(text.size()), &size));
    return size;
  }
  TEXTMETRIC metrics() {
    TEXTMETRIC tm;
    EXPECT_TRUE(GetTextMetrics(m_dc, &tm));
    return tm;
  }

  HDC m_dc = nullptr;
  kwtest::gdi::FontSelection m_fonts;
};

// Advances of a text in a font file's design units, read independently of the layer.
double designAdvance(const std::filesystem::path& file, std::u16string_view text) {
  // Loading the face at 2048 pixels per em keeps the measurement fine-grained; the last line of
  // the function scales the sum back to design units.
  QRawFont raw(QString::fromStdString(file.string()), 2048);
  const auto glyphs = raw.glyphIndexesForString(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  double sum = 0;
  for (const QPointF& advance : raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics)) sum += advance.x();
  return sum * raw.unitsPerEm() / 2048.0;
}

TEST_F(GdiFonts, DescriptionsKeepTheirSixtyBytesAndA31CharacterFace) {
  const std::string longFace(40, 'F');
  LOGFONTA logFont = fontOf(longFace, -12);
  // The face field has 32 bytes and the last is kept for the NUL, so 40 letters are cut to 31.
  EXPECT_EQ(faceNameOf(logFont), longFace.substr(0, 31));
  EXPECT_EQ(logFont.lfFaceName[31], '\0');
  // All 32 bytes are filled, yet the font made from this description reports 31 letters: creation
  // does not depend on a terminator in the input.
  std::memset(logFont.lfFaceName, 'x', sizeof logFont.lfFaceName);  // no terminating NUL
  const HFONT font = CreateFontIndirectA(&logFont);
  LOGFONTA back;
  ASSERT_EQ(GetObject(font, &back), 60);
  EXPECT_EQ(faceNameOf(back), std::string(31, 'x'));
  EXPECT_TRUE(DeleteObject(font));
  // The first five arguments are height, width, escapement, orientation and weight. Both angles
  // are in tenths of a degree, so 450 is 45 degrees.
  const HFONT made = CreateFontA(-9, 0, 450, 450, 700, 1, 0, 0, 1, 0, 0, 0, FIXED_PITCH, "Arial");
  ASSERT_EQ(GetObject(made, &back), 60);
  EXPECT_EQ(back.lfHeight, -9);
  EXPECT_EQ(back.lfEscapement, 450);
  EXPECT_EQ(back.lfWeight, 700);
  EXPECT_EQ(back.lfItalic, 1);
  EXPECT_EQ(back.lfPitchAndFamily, FIXED_PITCH);
  EXPECT_EQ(faceNameOf(back), "Arial");
  EXPECT_TRUE(DeleteObject(made));
  EXPECT_FALSE(CreateFontIndirectA(nullptr));
}

TEST_F(GdiFonts, ArialExtentsAreLiberationSansAdvances) {
  select(fontOf("Arial", -10));
  const SIZE size = extent(u"Harbour");
  // The advances are in units of a 2048-unit em, so 10 / 2048 scales them to the 10-pixel font.
  // Half a pixel is allowed for rounding to a whole extent.
  const double expected = designAdvance(kwtest::testDataDir() / "fonts" / "LiberationSans-Regular.ttf", u"Harbour") *
                          10.0 / 2048.0;
  EXPECT_NEAR(size.cx, expected, 0.5);
  const TEXTMETRIC tm = metrics();
  // The height of an extent comes from the font's ascent and descent, whatever letters the text
  // has.
  EXPECT_EQ(size.cy, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmHeight, size.cy);
}

TEST_F(GdiFonts, NegativeHeightsAreEmsAndPositiveOnesCells) {
  select(fontOf("Arial", -20));
  TEXTMETRIC tm = metrics();
  // The cell height includes the internal leading; taking it off leaves the em that a negative
  // height asks for.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20) << "a 20-pixel em";
  select(fontOf("Arial", 20));
  tm = metrics();
  // A positive height sets the whole cell, leading included, and rounding may move it by one
  // pixel.
  EXPECT_NEAR(tm.tmHeight, 20, 1) << "a 20-pixel cell";
  select(fontOf("Arial", 0));
  EXPECT_GT(metrics().tmHeight, 8) << "a default size";
  select(fontOf("Arial", 1));
  EXPECT_GE(metrics().tmHeight, 1);
  EXPECT_GE(extent(u"Harbour").cx, 0);
}

TEST_F(GdiFonts, SystemFacesResolveToTheLiberationFaces) {
  struct Case {
    const char* face;
    const char* file;
  };
  // Several faces share one file, and the lower-case entry checks that the lookup ignores case.
  const Case cases[] = {{"Arial", "LiberationSans-Regular.ttf"},
                        {"Times New Roman", "LiberationSerif-Regular.ttf"},
                        {"Courier New", "LiberationMono-Regular.ttf"},
                        {"MS Sans Serif", "LiberationSans-Regular.ttf"},
                        {"Tahoma", "LiberationSans-Regular.ttf"},
                        {"arial", "LiberationSans-Regular.ttf"}};
  for (const Case& c : cases) {
    // A large em keeps the half-pixel tolerance small against the width, so a face with other
    // advances stands out.
    select(fontOf(c.face, -100));
    const double expected = designAdvance(kwtest::testDataDir() / "fonts" / c.file, u"Wilhelmshaven") * 100 / 2048;
    EXPECT_NEAR(extent(u"Wilhelmshaven").cx, expected, 0.5) << c.face;
  }
  // A face nobody has still draws and measures with a substitute.
  select(fontOf("No Such Face Anywhere", -20));
  EXPECT_GT(extent(u"Harbour").cx, 20);
  EXPECT_FALSE(isFaceInstalled("No Such Face Anywhere"));
  EXPECT_FALSE(isFaceInstalled("Arial")) << "installed means without substitution";
  EXPECT_TRUE(isFaceInstalled("Liberation Sans"));
}

TEST_F(GdiFonts, AFontFileInstallsForTheProcessAndGoesAgain) {
  const std::string path = testFontPath().string();
  // The face must be absent at the start, since the counted removals below rely on this test's
  // adds being the only ones.
  ASSERT_FALSE(isFaceInstalled(kTestFace));
  EXPECT_EQ(AddFontResourceExA(path, FR_PRIVATE, nullptr), 1);
  const auto info = findInstalledFace(kTestFace);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->family, kTestFace);
  EXPECT_EQ(info->emSize, 1000u);
  EXPECT_EQ(info->firstChar, 0x20u);
  EXPECT_EQ(info->lastChar, 0x2018u);
  EXPECT_TRUE(info->hasOutlines);

  select(fontOf(kTestFace, -20));
  // At this size one pixel is 50 units, so each H of 700 units takes 14 pixels.
  EXPECT_EQ(extent(u"HH").cx, 28) << "2 × 700 units at 20 pixels per 1000";
  const TEXTMETRIC tm = metrics();
  // Ascent 16 and descent 4 add up to the em of 20, which leaves no internal leading.
  EXPECT_EQ(tm.tmAscent, 16);
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmInternalLeading, 0);
  // The range includes both ends, so 'A' to 'A' + 1 fills two entries. An A of 600 units gives 600
  // × 20 / 1000 = 12.
  int widths[2];
  ASSERT_TRUE(GetCharWidth32W(m_dc, 'A', 'A' + 1, widths));
  EXPECT_EQ(widths[0], 12);
  EXPECT_EQ(widths[1], 10) << "'B' is missing: the empty glyph's advance";
  OUTLINETEXTMETRIC outline;
  EXPECT_EQ(GetOutlineTextMetricsA(m_dc, sizeof outline, &outline), sizeof outline);
  EXPECT_EQ(outline.otmEMSquare, 1000u);

  // At 100 pixels per 1000 units each pixel is ten units, so the glyph boxes come out in whole
  // pixels.
  select(fontOf(kTestFace, -100));
  GLYPHMETRICS glyph;
  ASSERT_NE(GetGlyphOutlineW(m_dc, 'H', GGO_METRICS, &glyph, 0, nullptr), GDI_ERROR);
  // The origin is the box's upper left corner, with y counted up from the baseline. The H
  // therefore covers x from 10 to 60 and y from 0 to 70.
  EXPECT_EQ(glyph.gmptGlyphOrigin, (POINT{10, 70}));
  EXPECT_EQ(glyph.gmBlackBoxX, 50u);
  EXPECT_EQ(glyph.gmBlackBoxY, 70u);
  EXPECT_EQ(glyph.gmCellIncX, 70);
  ASSERT_NE(GetGlyphOutlineW(m_dc, 'g', GGO_METRICS, &glyph, 0, nullptr), GDI_ERROR);
  // The top lies at 50 and the box is 70 high, so the g reaches 20 pixels below the baseline.
  EXPECT_EQ(glyph.gmptGlyphOrigin, (POINT{10, 50}));
  EXPECT_EQ(glyph.gmBlackBoxY, 70u);
  // Widths fall back to the empty glyph for a missing character, but an outline request fails.
  EXPECT_EQ(GetGlyphOutlineW(m_dc, 'Z', GGO_METRICS, &glyph, 0, nullptr), GDI_ERROR) << "missing glyph";
  EXPECT_EQ(GetGlyphOutlineW(m_dc, 'H', 9, &glyph, 0, nullptr), GDI_ERROR) << "an unknown format";
  m_fonts.clear();

  // Adds are counted: the face stays until the last remove.
  EXPECT_EQ(AddFontResourceExA(path, FR_PRIVATE, nullptr), 1);
  // The file has now been added twice: the first removal leaves one count, the second takes the
  // face away, and a third finds nothing to remove.
  EXPECT_TRUE(RemoveFontResourceExA(path, FR_PRIVATE, nullptr));
  EXPECT_TRUE(isFaceInstalled(kTestFace));
  EXPECT_TRUE(RemoveFontResourceExA(path, FR_PRIVATE, nullptr));
  EXPECT_FALSE(isFaceInstalled(kTestFace));
  EXPECT_FALSE(RemoveFontResourceExA(path, FR_PRIVATE, nullptr));
}

TEST_F(GdiFonts, BareFileNamesAreDataFilesAndMissingFilesAddNothing) {
  // A name without a folder is looked up in the program folder, which is pointed here at the
  // folder of the test font.
  platform::win::setProgramFolderForTesting(testFontPath().parent_path());
  EXPECT_EQ(AddFontResourceExA("GdiTestFace.ttf", FR_PRIVATE, nullptr), 1);
  EXPECT_TRUE(isFaceInstalled(kTestFace));
  EXPECT_TRUE(RemoveFontResourceExA("GdiTestFace.ttf", FR_PRIVATE, nullptr));
  EXPECT_EQ(AddFontResourceExA("Journal3.ttf", FR_PRIVATE, nullptr), 0);
  EXPECT_EQ(AddFontResourceExA("README.md", FR_PRIVATE, nullptr), 0) << "not a font";
  EXPECT_EQ(AddFontResourceExA("", FR_PRIVATE, nullptr), 0);
  // The folder is process-wide state, so the override is dropped before other tests run.
  platform::win::setProgramFolderForTesting({});
  EXPECT_FALSE(isFaceInstalled(kTestFace));
}

TEST_F(GdiFonts, SymbolFacesTakeBytesAsCharacterCodes) {
  ASSERT_EQ(AddFontResourceExA(testFontPath().string(), FR_PRIVATE, nullptr), 1);
  select(fontOf(kTestFace, -20));
  SIZE size;
  // Page 1252 moves byte 145 to U+2018 (300 units); as a symbol face it stays U+0091 (500 units).
  ASSERT_TRUE(GetTextExtentPoint32A(m_dc, "\x91", 1, &size));
  // 300 units × 20 / 1000 = 6 pixels.
  EXPECT_EQ(size.cx, 6);
  // The name is registered in another spelling and still matches. The font is not selected again,
  // so the change takes effect on one already in use.
  registerSymbolFace("gdiTESTface");
  EXPECT_TRUE(isSymbolFace(kTestFace));
  ASSERT_TRUE(GetTextExtentPoint32A(m_dc, "\x91", 1, &size));
  // Now the byte is taken as the character code itself: 500 × 20 / 1000 = 10 pixels.
  EXPECT_EQ(size.cx, 10);
  int width;
  ASSERT_TRUE(GetCharWidth32A(m_dc, 145, 145, &width));
  EXPECT_EQ(width, 10);
  unregisterSymbolFace(kTestFace);
  ASSERT_TRUE(GetTextExtentPoint32A(m_dc, "\x91", 1, &size));
  EXPECT_EQ(size.cx, 6);
  select(fontOf("Arial", -40));
  SIZE wide;
  ASSERT_TRUE(GetTextExtentPoint32A(m_dc, "\x91", 1, &size));
  ASSERT_TRUE(GetTextExtentPoint32W(m_dc, u"\u2018", 1, &wide));
  // An ordinary face goes through page 1252, so the byte and the wide character U+2018 must
  // measure the same.
  EXPECT_EQ(size.cx, wide.cx);
  m_fonts.clear();
  EXPECT_TRUE(RemoveFontResourceExA(testFontPath().string(), FR_PRIVATE, nullptr));
}

TEST_F(GdiFonts, MeasuresOfEmptyAndOutOfRangeInput) {
  select(fontOf("Arial", -12));
  EXPECT_EQ(extent(u"").cx, 0);
  // Empty text has no width but still the full line height.
  EXPECT_EQ(extent(u"").cy, metrics().tmHeight);
  // The entries start at -1 so that a value of zero or more proves the call wrote them.
  int widths[3] = {-1, -1, -1};
  EXPECT_TRUE(GetCharWidth32W(m_dc, 0xE000, 0xE002, widths)) << "codes the face lacks";
  EXPECT_GE(widths[2], 0);
  // The byte version refuses a range that runs past 255, and the wide version below one whose end
  // comes before its start.
  EXPECT_FALSE(GetCharWidth32A(m_dc, 250, 300, widths));
  EXPECT_FALSE(GetCharWidth32W(m_dc, 5, 4, widths));
  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32W(m_dc, nullptr, 3, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"a", 1, &size));
  // A count of -1 is accepted and gives the NUL-terminated text a real width, unlike the null text
  // and null context above.
  EXPECT_TRUE(GetTextExtentPoint32W(m_dc, u"abc", -1, &size));
  EXPECT_GT(size.cx, 0);
}

TEST_F(GdiFonts, ContextsStartWithTheSystemFont) {
  const HFONT stock = HFONT(GetCurrentObject(m_dc, OBJ_FONT));
  EXPECT_EQ(stock, HFONT(GetStockObject(SYSTEM_FONT)));
  LOGFONTA logFont;
  ASSERT_EQ(GetObject(stock, &logFont), 60);
  EXPECT_EQ(logFont.lfWeight, FW_BOLD);
  EXPECT_GT(extent(u"Harbour").cx, 30);
  // Deleting a stock object reports success but removes nothing, so the handle still answers
  // afterwards.
  EXPECT_TRUE(DeleteObject(stock));
  EXPECT_EQ(GetObject(stock, &logFont), 60) << "stock fonts stay";
  // Size 0 with no buffer asks for the number of bytes needed.
  EXPECT_TRUE(GetOutlineTextMetricsA(m_dc, 0, nullptr) > 0);
}

}  // namespace
