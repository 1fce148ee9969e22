// Text along lines, patterns along lines, texts in areas, haloed text,
// turned glyphs and pattern fills, checked on what they draw.

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/label_placement.h"
#include "presentation/draw/text_primitives.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

namespace gdi = platform::gdi;
using kwtest::gdi::RecordedPrimitive;
using kwtest::gdi::RecordingDC;

// A negative height asks for that character height and a positive one for the cell height, as in
// the Windows font mapper; the tests pass negative heights.
gdi::LOGFONTA arial(int height) {
  gdi::LOGFONTA logFont;
  logFont.lfHeight = height;
  gdi::setFaceName(logFont, "Arial");
  return logFont;
}

// A drawing context over a device context, for the colours of halos.
struct ContextOver {
  // The context points at the state and device inside this same object, so it must outlive every
  // use of the context, and a copy would still point into the original.
  explicit ContextOver(gdi::HDC dc) {
    device.dc = dc;
    context.state = &state;
    context.device = &device;
  }
  DrawState state;
  DrawDevice device;
  DrawContext context;
};

// Nine copies for texts whose kind flag is set, as placed labels get them.
TextEffects haloOf(ContextOver& over, std::uint32_t mainColour, std::uint32_t haloColour) {
  // The halo colour goes through the label code, which also sets up the copies and their offsets;
  // only the main colour is filled in afterwards.
  TextEffects halo = Draw_LabelHalo(DRAW_VIEW_HALO_A, static_cast<std::int32_t>(haloColour), &over.context);
  halo.mainColour = mainColour;
  return halo;
}

// The texts output, joined.
std::u16string drawnText(const std::vector<RecordedPrimitive>& outputs) {
  std::u16string text;
  for (const RecordedPrimitive& output : outputs) text += output.text;
  return text;
}

class TextPrimitivesTest : public kwtest::gdi::GuiTest {
 protected:
  // Counts the gdi objects before the test so that TearDown can compare. Objects made in a test
  // body must be released there, or the check fails for the test's own leftovers rather than for a
  // routine's.
  void SetUp() override { m_live = gdi::liveObjectCount(); }
  void TearDown() override { EXPECT_EQ(gdi::liveObjectCount(), m_live) << "a routine left an object behind"; }

  // Runs a routine with "Arial" selected and checks that the font, colour
  // and alignment are as before afterwards.
  template <typename Routine>
  void withFont(RecordingDC& recording, int height, Routine routine) {
    const gdi::LOGFONTA logFont = arial(height);
    const gdi::HFONT font = gdi::CreateFontIndirectA(&logFont);
    const gdi::HFONT previous = gdi::SelectObject(recording.dc(), font);
    // An unusual colour, so that a routine which resets the text colour to plain black instead of
    // restoring it is noticed.
    gdi::SetTextColor(recording.dc(), 0x000001);
    gdi::SetTextAlign(recording.dc(), gdi::TA_LEFT | gdi::TA_TOP);
    routine(recording.dc());
    EXPECT_EQ(gdi::HFONT(gdi::GetCurrentObject(recording.dc(), gdi::OBJ_FONT)), font);
    EXPECT_EQ(gdi::GetTextColor(recording.dc()), 0x000001u);
    EXPECT_EQ(gdi::GetTextAlign(recording.dc()), gdi::TA_LEFT | gdi::TA_TOP);
    // The font has to be out of the device context before it is deleted, so the previous one goes
    // back first.
    gdi::SelectObject(recording.dc(), previous);
    gdi::DeleteObject(font);
  }

  std::size_t m_live = 0;
};

TEST_F(TextPrimitivesTest, ALevelLineTakesTheTextInOnePiece) {
  RecordingDC recording;
  const DrawPoint line[] = {{20, 100}, {220, 100}};
  const gdi::LOGFONTA font = arial(-12);
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_TextAlongLineSimple(dc, u"Harbour", DRAW_JUSTIFY_CENTRE, 0, line, 2, &font), DRAW_OK);
  });
  const auto outputs = recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].text, u"Harbour");
  // The middle of the line, (20 + 220) / 2, with the text centred on it.
  EXPECT_EQ(outputs[0].points.at(0).x, 120);
  EXPECT_EQ(outputs[0].points.at(0).y, 100 + 12 / 3);  // baseline shift of a third of the height
  EXPECT_EQ(outputs[0].font.lfEscapement, 0);
  EXPECT_EQ(outputs[0].textAlign, gdi::TA_CENTER | gdi::TA_BASELINE);
}

// The line is straight but not level, which is enough to place the characters one by one, each in
// a font turned to the line's direction.
TEST_F(TextPrimitivesTest, ABentLineTakesOneCharacterAtATimeTurnedWithIt) {
  RecordingDC recording;
  const DrawPoint down[] = {{100, 10}, {100, 240}};
  const gdi::LOGFONTA font = arial(-12);
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_TextAlongLineSimple(dc, u"Pier", DRAW_JUSTIFY_START, 2, down, 2, &font), DRAW_OK);
  });
  const auto outputs = recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_EQ(drawnText(outputs), u"Pier");
  for (const RecordedPrimitive& output : outputs) {
    EXPECT_EQ(output.font.lfEscapement, 2700);  // down the screen: 360 - 90 degrees
    EXPECT_EQ(output.points.at(0).x, 100);
    EXPECT_EQ(output.textAlign, gdi::TA_CENTER | gdi::TA_BOTTOM);
  }
  // The text starts at the first point of the line, so its first character stands above its last.
  EXPECT_LT(outputs[0].points.at(0).y, outputs[3].points.at(0).y);
}

// The text is cut until it fits with three dots after it. The line runs 70 across and 10 down,
// about 70.7 long, hence the limit of 71 on the width drawn.
TEST_F(TextPrimitivesTest, TooLongForItsLineTheTextEndsInDots) {
  RecordingDC recording;
  const DrawPoint shortLine[] = {{10, 50}, {80, 60}};
  const gdi::LOGFONTA font = arial(-12);
  std::u16string drawn;
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_TextAlongLineSimple(dc, u"A rather long harbour name", DRAW_JUSTIFY_START, 1, shortLine, 2, &font),
              DRAW_OK);
    // Taken inside the routine because the width has to be measured while the same font is still
    // selected.
    drawn = drawnText(recording.named("TextOutW"));
    EXPECT_LE(Draw_TextWidth(dc, drawn.data(), static_cast<int>(drawn.size())), 71);
  });
  // Three dots and at least one character of the text.
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(drawn.substr(drawn.size() - 3), u"...");
  // What stands before the dots must be the unchanged beginning of the text.
  EXPECT_EQ(std::u16string(u"A rather long harbour name").substr(0, drawn.size() - 3), drawn.substr(0, drawn.size() - 3));
  // Without shortening nothing is drawn.
  recording.clear();
  TextEffectsRef keepWhole;
  keepWhole.noShortening = 1;
  withFont(recording, -12, [&](gdi::HDC dc) {
    Draw_TextAlongLine(dc, u"A rather long harbour name", DRAW_JUSTIFY_START, 1, shortLine, 2, &font, &keepWhole);
  });
  EXPECT_TRUE(recording.named("TextOutW").empty());
}

// The offset is added across the line, so y = 100 + 7 = 107 for each character. Although the line
// is level, the text comes out as four single characters here, which lets the test see how they
// are spread.
TEST_F(TextPrimitivesTest, TheVerticalOffsetMovesCharactersAcrossTheLine) {
  RecordingDC recording;
  const DrawPoint level[] = {{10, 100}, {240, 100}};
  const gdi::LOGFONTA font = arial(-12);
  TextEffectsRef across;
  across.verticalOffset = 7;
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_TextAlongLine(dc, u"Quay", DRAW_JUSTIFY_FIT, 1, level, 2, &font, &across), DRAW_OK);
  });
  const auto outputs = recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 4u);
  for (const RecordedPrimitive& output : outputs) EXPECT_EQ(output.points.at(0).y, 107);
  // Spread over the whole line: the first character near the start, the last near the end.
  EXPECT_LT(outputs.front().points.at(0).x, 30);
  // The line runs from 10 to 240, so both end characters must lie within 20 of its ends.
  EXPECT_GT(outputs.back().points.at(0).x, 220);
  EXPECT_EQ(Draw_TextAlongLine(nullptr, u"Quay", 0, 1, level, 2, &font, nullptr), DRAW_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Draw_TextAlongLine(recording.dc(), u"Quay", 0, 1, level, 2, nullptr, nullptr), DRAW_ERR_BAD_ARGUMENT);
}

// The eight halo copies are drawn before the text itself, so the main colour ends up on top of
// them. The colours are passed with a top byte of 02 but recorded without it: 0x020000FF arrives
// as 0x0000FF, which is red because the low byte holds red.
TEST_F(TextPrimitivesTest, HaloCopiesComeFirstAndTheMainColourLast) {
  RecordingDC recording;
  ContextOver context(recording.dc());
  const TextEffects halo = haloOf(context, 0x020000FF, 0x02FFFFFF);
  EXPECT_TRUE(Draw_TextWithEffects(recording.dc(), 50, 60, u"Buoy", 4, &halo, 1));
  const auto outputs = recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 9u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(outputs[i].textColour, 0xFFFFFFu) << i;
  // The offset of this copy is one left and one down from (50, 60).
  EXPECT_EQ(outputs[0].points.at(0).x, 49);  // the last offset first
  EXPECT_EQ(outputs[0].points.at(0).y, 61);
  EXPECT_EQ(outputs[8].textColour, 0x0000FFu);
  EXPECT_EQ(outputs[8].points.at(0).x, 50);
  EXPECT_EQ(outputs[8].points.at(0).y, 60);
  // Texts of the other kind get one copy.
  recording.clear();
  // The last argument gives the kind of the text, and this halo has its flag set for kind 1 only,
  // so kind 0 is drawn plainly.
  EXPECT_TRUE(Draw_TextWithEffects(recording.dc(), 50, 60, u"Buoy", 4, &halo, 0));
  EXPECT_EQ(recording.named("TextOutW").size(), 1u);
}

TEST_F(TextPrimitivesTest, TextsInAreas) {
  RecordingDC recording;
  // Polygons are closed by repeating the first point, so a rectangle has five points. This one is
  // 10 wide, too little for the word, and the routine then returns -1 without drawing.
  const DrawPoint narrow[] = {{95, 50}, {105, 50}, {105, 150}, {95, 150}, {95, 50}};
  const DrawPoint wide[] = {{20, 50}, {180, 50}, {180, 150}, {20, 150}, {20, 50}};
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_TextInArea(dc, u"Anchorage", 9, 100, 100, narrow, 5, nullptr), -1);
    EXPECT_TRUE(recording.named("TextOutW").empty());
    EXPECT_EQ(Draw_TextInArea(dc, u"Bay", 3, 100, 100, wide, 5, nullptr), DRAW_OK);
  });
  auto outputs = recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 3u);
  // In the wide area the three letters are drawn singly at equal steps. Over a width of 160 the
  // step must be at least 50, with the first letter at most 2 from the left edge at 20.
  const int spacing = outputs[1].points.at(0).x - outputs[0].points.at(0).x;
  EXPECT_GE(spacing, 50);
  EXPECT_EQ(outputs[2].points.at(0).x - outputs[1].points.at(0).x, spacing);
  EXPECT_LE(outputs[0].points.at(0).x, 22);

  recording.clear();
  std::u16string words = u"North Harbour Basin";
  withFont(recording, -12, [&](gdi::HDC dc) {
    // Wide enough for two of the three words.
    const int twoWords = Draw_TextWidth(dc, words.data(), 13) + 2;
    const DrawPoint fits[] = {{100 - twoWords / 2, 50}, {100 + twoWords / 2, 50}, {100 + twoWords / 2, 150},
                              {100 - twoWords / 2, 150}, {100 - twoWords / 2, 50}};
    EXPECT_EQ(Draw_TextInAreaWrapped(dc, words.data(), static_cast<int>(words.size()), 100, 100, fits, 5, nullptr),
              DRAW_OK);
  });
  outputs = recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].text, u"North Harbour");
  EXPECT_EQ(outputs[1].text, u"Basin");
  // y grows downwards, so the second row lies below the first.
  EXPECT_GT(outputs[1].points.at(0).y, outputs[0].points.at(0).y);
}

TEST_F(TextPrimitivesTest, PatternsAlongLinesAndTurnedGlyphs) {
  RecordingDC recording;
  const DrawPoint line[] = {{10, 100}, {110, 100}};
  const gdi::LOGFONTA font = arial(-10);
  // The selected font has height -12 and the pattern's own -10, so the routine must select its
  // font and put the other back, which withFont checks.
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_PatternAlongLine(dc, &font, "-+", line, 2, 0x00FF00, 10), DRAW_OK);
  });
  const auto outputs = recording.named("TextOutA");
  ASSERT_GE(outputs.size(), 4u);
  EXPECT_EQ(outputs[0].textColour, 0x00FF00u);
  EXPECT_EQ(outputs[0].textAlign, gdi::TA_BASELINE | gdi::TA_CENTER);
  // The characters of the pattern are output one at a time, in turn, and none is placed past the
  // line's end at x = 110.
  EXPECT_EQ(outputs[0].text, u"-");
  EXPECT_EQ(outputs[1].text, u"+");
  EXPECT_LE(outputs.back().points.at(0).x, 110);

  recording.clear();
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_RotatedGlyph(dc, u'A', 40, 40, 30, 0x0000FF), DRAW_OK);
  });
  const auto glyphs = recording.named("TextOutW");
  ASSERT_EQ(glyphs.size(), 1u);
  // The angle is given in degrees and the font takes tenths of a degree, so 30 becomes 300. The
  // height stays that of the font selected by the caller.
  EXPECT_EQ(glyphs[0].font.lfEscapement, 300);
  EXPECT_EQ(glyphs[0].font.lfHeight, -12);
  EXPECT_EQ(glyphs[0].textColour, 0x0000FFu);
}

TEST_F(TextPrimitivesTest, PatternFillsClipRowsToThePolygon) {
  RecordingDC recording;
  const DrawPoint square[] = {{20, 20}, {120, 20}, {120, 120}, {20, 120}, {20, 20}};
  // The number of points in each polygon, so this array has one element for each polygon counted
  // in the call.
  const std::int32_t sizes[] = {5};
  withFont(recording, -12, [&](gdi::HDC dc) {
    EXPECT_EQ(Draw_TextPatternFill(dc, 'x', 0x808080, 1, square, sizes, nullptr, true, 25), DRAW_OK);
  });
  const auto rows = recording.named("TextOutA");
  // The next row would be at 120, the polygon's lower edge, and is not drawn.
  ASSERT_EQ(rows.size(), 4u);  // rows at 20, 45, 70, 95
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].points.at(0).y, 20 + 25 * static_cast<int>(i));
    // Every second row begins with a space, which shifts its marks against those of the rows above
    // and below.
    EXPECT_EQ(rows[i].text.front(), i % 2 ? u' ' : u'x');
    ASSERT_TRUE(rows[i].clipBox);
    EXPECT_EQ(rows[i].clipBox->left, 20);
    EXPECT_EQ(rows[i].textColour, 0x808080u);
  }
  // Afterwards the clip is the one given back: none.
  gdi::RECT box;
  gdi::GetClipBox(recording.dc(), &box);
  // The whole width of the recording surface, so no clip from the fill remains.
  EXPECT_EQ(box.right, 256);
  EXPECT_EQ(Draw_TextPatternFill(recording.dc(), 'x', 0, 0, square, sizes, nullptr, false, 0), DRAW_ERR_BAD_ARGUMENT);

  // A character without extent draws nothing and puts the given clip back;
  // one with extent in the same font fills.
  const std::string marks = (kwtest::testDataDir() / "draw" / "DrawPatternMarks.ttf").string();
  // The call returns the number of fonts added. FR_PRIVATE keeps the font to this process, and the
  // removal at the end must pass the same flags.
  ASSERT_EQ(gdi::AddFontResourceExA(marks, gdi::FR_PRIVATE, nullptr), 1);
  const gdi::LOGFONTA marksFont = kwtest::gdi::fontOf("DrawPatternMarks", -12);
  const gdi::HFONT font = gdi::CreateFontIndirectA(&marksFont);
  const gdi::HFONT previous = gdi::SelectObject(recording.dc(), font);
  // Serves as the clip the caller had before the fill, which the routine must select again when it
  // is done.
  const gdi::HRGN given = gdi::CreateRectRgn(10, 10, 60, 70);
  const struct {
    char character;
    int result;
    bool drawn;
  } characters[] = {{'z', DRAW_ERR_NO_EXTENT, false}, {'A', DRAW_OK, true}};
  for (const auto& c : characters) {
    SCOPED_TRACE(c.character);
    recording.clear();
    // Clears the clip before each call, so the box read afterwards can only come from the routine
    // putting the given region back, even when it returns an error.
    gdi::SelectClipRgn(recording.dc(), nullptr);
    EXPECT_EQ(Draw_TextPatternFill(recording.dc(), c.character, 0x808080, 1, square, sizes, given, false, 25),
              c.result);
    EXPECT_EQ(!recording.named("TextOutA").empty(), c.drawn);
    gdi::GetClipBox(recording.dc(), &box);
    // The parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(box, (gdi::RECT{10, 10, 60, 70}));
  }
  gdi::SelectClipRgn(recording.dc(), nullptr);
  gdi::SelectObject(recording.dc(), previous);
  // The font is deleted only after it has been deselected and before its resource is removed. The
  // region can go last because selecting it as a clip used a copy.
  gdi::DeleteObject(font);
  gdi::RemoveFontResourceExA(marks, gdi::FR_PRIVATE, nullptr);
  gdi::DeleteObject(given);
}

}  // namespace

namespace {

// What the primitives look like together: a text along a curve, a haloed
// label, a pattern-filled polygon and turned glyphs.
TEST_F(TextPrimitivesTest, SheetMatchesItsGolden) {
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  // With an opaque background each halo copy would paint its box over the copies drawn before it.
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const gdi::LOGFONTA font = arial(-14);
  const DrawPoint curve[] = {{10, 60}, {60, 30}, {120, 20}, {180, 30}, {240, 60}};
  gdi::SetTextColor(dc, gdi::RGB(0, 0, 160));
  Draw_TextAlongLineSimple(dc, u"Along the harbour wall", DRAW_JUSTIFY_CENTRE, 0, curve, 5, &font);

  ContextOver context(dc);
  const TextEffects halo = haloOf(context, 0x02000000, 0x02FFD000);
  const gdi::LOGFONTA labelFont = arial(-18);
  const gdi::HFONT label = gdi::CreateFontIndirectA(&labelFont);
  // This font stays selected to the end of the sheet, so the turned glyphs further down take their
  // height of -18 from it.
  const gdi::HFONT previous = gdi::SelectObject(dc, label);
  Draw_TextWithEffects(dc, 20, 110, u"Haloed", 6, &halo, 1);

  // The slanted right and lower edges show whether the rows are clipped to the polygon itself and
  // not just to its bounding box.
  const DrawPoint polygon[] = {{20, 140}, {120, 140}, {140, 240}, {20, 220}, {20, 140}};
  const std::int32_t sizes[] = {5};
  Draw_TextPatternFill(dc, '+', gdi::RGB(0, 128, 0), 1, polygon, sizes, nullptr, true, 14);

  // The glyphs are placed by the alignment in force, so it is set before they are drawn.
  gdi::SetTextAlign(dc, gdi::TA_BASELINE | gdi::TA_CENTER);
  // Four glyphs in two columns and two rows: i = 3 stands at (220, 210) and is turned by 135
  // degrees.
  for (int i = 0; i < 4; ++i) Draw_RotatedGlyph(dc, u'F', 170 + (i % 2) * 50, 150 + (i / 2) * 60, i * 45, gdi::RGB(160, 0, 0));
  gdi::SelectObject(dc, previous);
  gdi::DeleteObject(label);
  // Releases the font and the context before the comparison; the picture stays in the image, and
  // TearDown counts these objects as well.
  gdi::DeleteDC(dc);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "draw", "text_primitives_sheet", {16, 0.002}));
}

}  // namespace
