// Soundings, values and texts: numerals, colours and limits, texts drawn at
// once or placed, their heights and offsets.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/fonts.h"
#include "presentation/draw/draw_texts.h"
#include "presentation/draw/label_placement.h"
#include "tests/presentation/draw/feature_drawing_fixture.h"

namespace {

namespace gdi = platform::gdi;
using kwtest::draw::FeatureDrawingTest;
using kwtest::gdi::RecordedPrimitive;

// Checks how depths, values and labels become output: first the split of a number into digit
// characters, then the colour, position, font and order of the recorded text calls. The drawing
// tests build their geometry, call begin(), and then set view options. Most gather the features
// with Draw_DrawFeature and hand the returned tag to Draw_Soundings, Draw_Value or Draw_Text.
// Texts either appear in the recording at once or wait in a label placement until
// Draw_LabelDrawAll.
TEST(SoundingDigits, WholeAndFractionCodes) {
  struct Case {
    std::int32_t value;
    std::string whole;
    std::string fraction;
    int digit;
  };
  // Values are in hundredths. Digit d of a positive whole part is character 88 + d, of a negative
  // one 87 - d, and the fraction is 88 + d for both signs. The hundredths are rounded down: 1234
  // gives tenth 3, but -1234 gives tenth 4. A tenth of 0 leaves the fraction empty.
  const Case cases[] = {
      {1234, {89, 90}, {91}, 3}, {1200, {89, 90}, "", 0},     {-50, {87}, {93}, 5},
      {-1234, {86, 85}, {92}, 4}, {5, {88}, "", 0},             {99999, {88 + 9, 88 + 9, 88 + 9}, {97}, 9},
  };
  for (const Case& c : cases) {
    std::string whole;
    std::string fraction;
    EXPECT_EQ(Draw_SoundingDigits(c.value, &whole, &fraction), c.digit) << c.value;
    EXPECT_EQ(whole, c.whole) << c.value;
    EXPECT_EQ(fraction, c.fraction) << c.value;
  }
}

class DrawTextsTest : public FeatureDrawingTest {
 protected:
  std::vector<RecordedPrimitive> drawn(const char* name) { return m_recording.named(name); }
};

TEST_F(DrawTextsTest, SoundingColoursByTheReferenceDepth) {
  makeTopology();
  begin();
  // The first depth, 5 m, is the usual reference and the last, 8 m, the alternative one.
  m_view->depthSettings.depths = {5.0, 10.0, 20.0, 8.0};
  struct Case {
    std::uint32_t flags;
    std::int16_t colourSwitch;
    std::int32_t depth;
    std::uint32_t colour;
  };
  // Depths are in hundredths of the reference's unit. Unless the flag or the switch turns
  // colouring on, even 6 m counts as shallow. A depth equal to the reference is still shallow: 500
  // against 5.0 is, 501 is not. Against the alternative 8.0, 700 is shallow and 801 deep.
  const Case cases[] = {
      {0, 0, 600, DRAW_SHALLOW_SOUNDING_COLOUR},
      {DRAW_VIEW_SOUNDINGS_BY_DEPTH, 0, 600, DRAW_DEEP_SOUNDING_COLOUR},
      {DRAW_VIEW_SOUNDINGS_BY_DEPTH, 0, 500, DRAW_SHALLOW_SOUNDING_COLOUR},
      {0, 1, 501, DRAW_DEEP_SOUNDING_COLOUR},
      {DRAW_VIEW_ALTERNATIVE_REFERENCE, 1, 700, DRAW_SHALLOW_SOUNDING_COLOUR},
      {DRAW_VIEW_ALTERNATIVE_REFERENCE, 1, 801, DRAW_DEEP_SOUNDING_COLOUR},
  };
  for (const Case& c : cases) {
    m_view->drawSettings.flags = c.flags;
    m_view->depthSettings.safetyEmphasis = c.colourSwitch;
    Draw_SoundingColour(&m_context, c.depth);
    EXPECT_EQ(m_context.textColour, c.colour) << c.flags << "/" << c.colourSwitch << "/" << c.depth;
  }
  m_view->drawSettings.flags = DRAW_VIEW_ALTERNATIVE_REFERENCE;
  EXPECT_EQ(Draw_SoundingReference(&m_context), 8.0);
  m_view->drawSettings.flags = 0;
  EXPECT_EQ(Draw_SoundingReference(&m_context), 5.0);
}

TEST_F(DrawTextsTest, SoundingsDeeperThanTheLimitOnlyWithTheSwitch) {
  makeTopology();
  const ChElementRef set = soundings({{40, 50}, {120, 50}, {200, 50}}, {400, 600, -120});
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &set, 1, 0);
  ASSERT_NE(tag, nullptr);
  // 4 m, 6 m and a drying 1.2 m: whole digits, then a fraction digit where
  // there is one.
  const std::vector<std::u16string> all{u"\\", u"^", u"V", u"Z"};
  // Only "^", the 6 m sounding (88 + 6 = 94), drops out; the 4 m and the drying sounding stay.
  const std::vector<std::u16string> limited{u"\\", u"V", u"Z"};
  for (const std::int16_t limitSwitch : {0, 1}) {
    SCOPED_TRACE(limitSwitch);
    m_view->depthSettings.soundingLimit = limitSwitch;
    m_recording.clear();
    EXPECT_EQ(Draw_Soundings(&m_context, nullptr, tag, 1), DRAW_OK);
    std::vector<std::u16string> texts;
    for (const RecordedPrimitive& output : drawn("TextOutA")) texts.push_back(output.text);
    EXPECT_EQ(texts, limitSwitch ? limited : all);
  }
  // The fraction sits right of and below the whole digits, in the smaller
  // digits font.
  const auto outputs = drawn("TextOutA");
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_GT(outputs[2].points[0].x, outputs[1].points[0].x);
  EXPECT_GT(outputs[2].points[0].y, outputs[1].points[0].y);
  EXPECT_EQ(outputs[1].textAlign, gdi::TA_BASELINE);
  EXPECT_EQ(std::string(outputs[1].font.lfFaceName), "Digits");
  // Font heights may be negative in GDI, so only their sizes are compared.
  EXPECT_LT(std::abs(outputs[2].font.lfHeight), std::abs(outputs[1].font.lfHeight));
}

TEST_F(DrawTextsTest, ValuesAtPointsAndOnLines) {
  makeTopology();
  const ChElementRef point = node(60, 70);
  const ChElementRef road = line({chMakeRef(edge({{10, 100}, {110, 100}}), 0)});
  begin();
  PresItem lineItem;
  // The item carries the geometry kind in its flags. Without an item Draw_Value cannot place a
  // value on a line, as the third case shows.
  lineItem.flags = kChGeomLine << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  struct Case {
    const char* what;
    ChElementRef ref;
    const PresItem* item;
    int result;
    int x, y;  // where the whole digits are centred
  };
  const Case cases[] = {
      {"point", point, nullptr, DRAW_OK, 60, 70},
      {"line middle", road, &lineItem, DRAW_OK, 60, 100},
      {"line without item", road, nullptr, DRAW_ERR_NOT_FOUND, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The error is kept in the context, so it is reset to stop one case's failure from reaching
    // the next.
    Draw_SetError(DRAW_OK, &m_context);
    const std::uint8_t* tag = Draw_DrawFeature(&m_context, &c.ref, 1, 0);
    m_recording.clear();
    EXPECT_EQ(Draw_Value(&m_context, 250, tag, 1, c.item), c.result);
    const auto outputs = drawn("TextOutA");
    if (c.result != DRAW_OK) {
      EXPECT_TRUE(outputs.empty());
      continue;
    }
    ASSERT_EQ(outputs.size(), 2u);  // "2" and the fraction "5"
    EXPECT_EQ(outputs[0].text, u"Z");
    EXPECT_EQ(outputs[1].text, u"]");
    // The numeral is centred on the anchor, so its output starts at or left of it; the exact start
    // depends on the font's widths.
    EXPECT_LE(outputs[0].points[0].x, c.x);
    EXPECT_EQ(outputs[0].points[0].y, c.y);
  }
}

TEST_F(DrawTextsTest, TextsDrawnAtOnceOrPlaced) {
  makeTopology();
  // The two points are only 4 and 2 units apart, so their labels must overlap.
  const ChElementRef points[] = {node(50, 50), node(54, 52)};
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, points, 2, 0);
  const LabelTextRecord record = textRecord("Harbour", -10, 3 << 6);
  LabelPlacement* placement = Draw_LabelCreatePlacement(nullptr);
  m_context.device->labels = placement;
  struct Case {
    std::uint32_t flags;
    std::size_t atOnce;   // outputs during Draw_Text
    std::size_t atLast;   // outputs when the placement draws
  };
  // Placed, the older label of the two that overlap moves below the newer.
  const Case cases[] = {{DRAW_VIEW_DIRECT_TEXTS, 2, 0}, {0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    m_view->drawSettings.flags = c.flags;
    m_recording.clear();
    EXPECT_EQ(Draw_Text(&m_context, &record, tag, 1, nullptr), DRAW_OK);
    EXPECT_EQ(drawn("TextOutW").size(), c.atOnce);
    m_recording.clear();
    Draw_LabelDrawAll(placement, &m_context);
    const auto placed = drawn("TextOutW");
    EXPECT_EQ(placed.size(), c.atLast);
    // Labels are placed newest first, so index 1 is the label of the first point. It would
    // otherwise lie near y 50, and its new place is more than 5 units below the other point.
    if (placed.size() == 2) {
      EXPECT_GT(placed[1].points[0].y, 52 + 5);
    }
    // Requests stay in the placement after drawing, so they are cleared to keep them out of the
    // next case.
    placement->requests.clear();
  }
  // The device lets go of the placement before it is freed, so that it holds no dangling pointer.
  m_context.device->labels = nullptr;
  Draw_LabelFreePlacement(placement);
}

TEST_F(DrawTextsTest, TextHeightsAndOffsets) {
  makeTopology();
  const ChElementRef point = node(100, 100);
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &point, 1, 0);
  m_view->drawSettings.flags = DRAW_VIEW_DIRECT_TEXTS;
  const int dpi = gdi::GetDeviceCaps(m_dc, gdi::LOGPIXELSY);
  struct Case {
    const char* what;
    int height;
    std::int16_t adjustment;
    std::uint16_t layout;
    int result;
    bool drawn;
    int y;
  };
  // Twelve points in pixels: at 96 dots per inch, 12 * 96 / 72 = 16.
  const int h = gdi::MulDiv(12, dpi, 72);
  // With a height of 16 pixels, vertical code 0 moves the text down by 16 / 3 = 5, to y 105. A
  // style height of 0 is an error, but a height of 3 points that the adjustment of -3 brings to 0
  // merely draws nothing.
  const Case cases[] = {
      {"vertical code 3", -12, 0, 3 << 6, DRAW_OK, true, 100},
      {"vertical code 0: a third lower", -12, 0, 0, DRAW_OK, true, 100 + h / 3},
      {"style height 0", 0, 0, 0, DRAW_ERR_BAD_ARGUMENT, false, 0},
      {"adjusted to 0", -3, -3, 0, DRAW_OK, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Draw_SetError(DRAW_OK, &m_context);
    m_view->drawSettings.textSizeAdjustment = c.adjustment;
    const LabelTextRecord record = textRecord("Quay", c.height, c.layout);
    m_recording.clear();
    EXPECT_EQ(Draw_Text(&m_context, &record, tag, 1, nullptr), c.result);
    const auto outputs = drawn("TextOutW");
    ASSERT_EQ(outputs.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_EQ(outputs[0].text, u"Quay");
    EXPECT_EQ(outputs[0].points[0].y, c.y);
    EXPECT_EQ(std::abs(outputs[0].font.lfHeight), h);
    EXPECT_EQ(outputs[0].textColour, 0x000080u);
  }
  m_view->drawSettings.textSizeAdjustment = 0;
  // Offsets in body sizes: two thirds of the height each.
  LabelTextRecord moved = textRecord("Quay", -12, 3 << 6);
  moved.dx = 3;
  moved.dy = -3;
  m_recording.clear();
  EXPECT_EQ(Draw_Text(&m_context, &moved, tag, 1, nullptr), DRAW_OK);
  const auto outputs = drawn("TextOutW");
  ASSERT_EQ(outputs.size(), 1u);
  // With h = 16 the offset is 2 * 3 * 16 / 3 = 32 pixels, giving x 132, and y 68 for the negative
  // dy.
  EXPECT_EQ(outputs[0].points[0].x, 100 + 2 * 3 * h / 3);
  EXPECT_EQ(outputs[0].points[0].y, 100 + 2 * -3 * h / 3);
}

TEST_F(DrawTextsTest, TextsAlongLinesReadLeftToRight) {
  makeTopology();
  // The edge is stored from east to west, so text that simply followed its points would run right
  // to left and upside down.
  const std::int32_t westward = edge({{200, 120}, {20, 120}});
  const ChElementRef road = line({chMakeRef(westward, 0)});
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &road, 1, 0);
  m_view->drawSettings.flags = DRAW_VIEW_DIRECT_TEXTS;
  PresItem item;
  item.geometry = road;
  const LabelTextRecord record = textRecord("High Street", -10, 3 << 6);
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint16_t spacing;
  };
  const Case cases[] = {
      {"along the pieces", PRES_ITEM_TEXT_ALONG_LINE, 0},
      {"runs in list order", 0, 1},
      {"the whole line", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    item.flags = c.flags;
    LabelTextRecord laid = record;
    // The spacing goes into the low bits of the layout, beside the vertical code held from bit 6
    // up.
    laid.layout = static_cast<std::uint16_t>(record.layout | c.spacing);
    m_recording.clear();
    EXPECT_EQ(Draw_Text(&m_context, &laid, tag, 1, &item), DRAW_OK);
    const auto outputs = drawn("TextOutW");
    ASSERT_FALSE(outputs.empty());
    std::u16string text;
    // A layout may output single characters or longer pieces, so they are joined before the text
    // is compared.
    for (const RecordedPrimitive& output : outputs) text += output.text;
    EXPECT_EQ(text.substr(0, 4), u"High");
    // Upright (a level segment turns the text by 360 degrees), first
    // character westmost.
    for (const RecordedPrimitive& output : outputs) EXPECT_EQ(output.font.lfEscapement % 3600, 0);
    EXPECT_LE(outputs.front().points[0].x, outputs.back().points[0].x);
  }
}

TEST_F(DrawTextsTest, TextsInsideAreasBySpacing) {
  makeTopology();
  const ChElementRef lake = area({square(40, 40, 220, 140)});
  begin();
  const std::uint8_t* tag = Draw_DrawFeature(&m_context, &lake, 1, 0);
  PresItem item;
  item.flags = PRES_ITEM_TEXT_IN_AREA | kChGeomArea << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  LabelPlacement* placement = Draw_LabelCreatePlacement(nullptr);
  m_context.device->labels = placement;
  struct Case {
    const char* what;
    std::uint16_t spacing;
    bool direct;
    // Spacing 1 spreads the characters one by one, while 2 and 3 keep this short word whole.
    // Spacing 0 succeeds without drawing anything.
    std::vector<std::u16string> texts;  // output, in order
  };
  const Case cases[] = {
      {"spread", 1, true, {u"L", u"o", u"c", u"h"}},
      {"spread, placed: newest first", 1, false, {u"h", u"c", u"o", u"L"}},
      {"wrapped", 3, true, {u"Loch"}},
      {"at the centre", 2, true, {u"Loch"}},
      {"no layout", 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parentheses are needed because | binds tighter than ?:, and without them the direct
    // cases would lose DRAW_VIEW_CENTRE_LABELS.
    m_view->drawSettings.flags = (c.direct ? DRAW_VIEW_DIRECT_TEXTS : 0) | DRAW_VIEW_CENTRE_LABELS;
    const LabelTextRecord record = textRecord("Loch", -10, static_cast<std::uint16_t>(2 << 6 | c.spacing));
    m_recording.clear();
    EXPECT_EQ(Draw_Text(&m_context, &record, tag, 1, &item), DRAW_OK);
    if (!c.direct) {
      // Nothing may appear before the placement draws. It then puts out its newest request first,
      // which turns the letters of a spread text round.
      EXPECT_TRUE(m_recording.named("TextOutW").empty());
      Draw_LabelDrawAll(placement, &m_context);
      placement->requests.clear();
    }
    std::vector<std::u16string> texts;
    for (const RecordedPrimitive& output : m_recording.named("TextOutW")) {
      texts.push_back(output.text);
      EXPECT_GE(output.points[0].x, 40);
      EXPECT_LE(output.points[0].x, 220);
    }
    EXPECT_EQ(texts, c.texts);
  }
  m_context.device->labels = nullptr;
  Draw_LabelFreePlacement(placement);
}

}  // namespace
