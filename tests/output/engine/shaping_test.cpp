/*
 * Checks the shaping of right-to-left text at two levels. ShapeRightToLeft is called directly and
 * rewrites a string in place into display order, with joined Arabic forms where the font has them.
 * PreparePaperChartText is then run on text features, and the attribute it stores, empties or
 * removes is read back. The last case ties the two together by taking the direct result as the
 * expected attribute.
 */
#include "output/engine/shaping.h"

#include <gtest/gtest.h>

#include <string>

#include "chart/model/attr_list.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

namespace gdi = platform::gdi;
using output::test::EngineTest;

class ShapingTest : public kwtest::gdi::TestFaceSuite {
 protected:
  // Changes the text in place; the result tells which script was handled. The face matters, since
  // the joined forms depend on what the font offers.
  int shape(std::u16string& text, const char* face = "DejaVu Sans") {
    return output::ShapeRightToLeft(m_recording.dc(), text, face);
  }
  kwtest::gdi::RecordingDC m_recording{50, 50};
};

TEST_F(ShapingTest, HebrewIsReversedAndArabicJoinedIntoPresentationForms) {
  const struct {
    std::u16string text;
    int result;
    std::u16string shaped;
  } cases[] = {
      {u"Chart 12", output::kShapedNothing, u"Chart 12"},
      {u"\u05E9\u05DC\u05D5\u05DD", output::kShapedHebrew, u"\u05DD\u05D5\u05DC\u05E9"},
      // kaf, teh, beh, teh: final teh, medial beh, medial teh, initial kaf in display order.
      {u"\u0643\u062A\u0628\u062A", output::kShapedArabic, u"\uFE96\uFE92\uFE98\uFEDB"},
      // seen, lam, alef, meem: the lam-alef ligature makes three characters; the
      // isolated meem is drawn with the basic letter's glyph and stays that letter.
      {u"\u0633\u0644\u0627\u0645", output::kShapedArabic, u"\u0645\uFEFC\uFEB3"},
      {u"", output::kShapedNothing, u""},
  };
  for (const auto& c : cases) {
    // Shaping overwrites its argument, so it works on a copy and the table keeps the logical text
    // for the failure message.
    std::u16string text = c.text;
    EXPECT_EQ(shape(text), c.result);
    EXPECT_EQ(text, c.shaped) << std::string(c.text.begin(), c.text.end());
  }
  // These are all Hebrew letters, yet the text is turned down as a whole for its length, while the
  // four-letter word in the table is reversed.
  std::u16string tooLong(65535, u'\u05D0');
  EXPECT_EQ(shape(tooLong), output::kShapedNothing);
}

TEST_F(ShapingTest, WithoutATableTheReorderedLettersStay) {
  // With a null table the glyph number plays no part, and the character passed as the third
  // argument comes back.
  EXPECT_EQ(output::GlyphToChar(nullptr, 7, u'\u0643'), u'\u0643');
  EXPECT_EQ(output::GlyphToChar(nullptr, 7, u'A'), u'A');
  // The test face has no Arabic forms: the letters are reordered only.
  std::u16string text = u"\u0643\u062A";
  shape(text, kwtest::gdi::kTestFace);
  EXPECT_EQ(text, u"\u062A\u0643");
}

class PaperTextTest : public EngineTest {
 protected:
  // A null pointer leaves the attribute off altogether, which is a different case from storing an
  // empty text.
  std::int32_t textFeature(const char* font, const std::u16string* text) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassTextObject, build.node(0, 0));
    if (font) build.setText(row, output::kAttrFontName, font);
    if (text) build.setWideText(row, output::kAttrLabelText, *text);
    return row;
  }
  void prepare(std::int32_t row) {
    output::PreparePaperChartText(paperChart(), m_recording.dc(), featureAt(row), m_chart->featureTable);
  }
  // The two lead bytes of a shaped text, 27 and 2, do not show up in the string returned here.
  std::u16string displayText(std::int32_t row) {
    return output::AttrWideText(output::FindFeatureAttr(featureAt(row), output::kAttrTextInDisplayOrder));
  }
  kwtest::gdi::RecordingDC m_recording{50, 50};
};

TEST_F(PaperTextTest, TheDisplayTextFollowsTextAndFont) {
  const std::u16string latin = u"Harbour";
  const std::u16string arabic = u"\u0643\u062A\u0628\u062A";
  const std::int32_t plain = textFeature("DejaVu Sans", &latin);
  prepare(plain);
  // Latin text needs no shaping, but the attribute is still written, with a zero as its first
  // byte. Presence is asserted first because the data is read next.
  const output::AttrValue empty = output::FindFeatureAttr(featureAt(plain), output::kAttrTextInDisplayOrder);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.data[0], 0) << "an empty text";

  const std::int32_t shaped = textFeature("DejaVu Sans", &arabic);
  prepare(shaped);
  const output::AttrValue tagged = output::FindFeatureAttr(featureAt(shaped), output::kAttrTextInDisplayOrder);
  ASSERT_TRUE(tagged);
  EXPECT_EQ(tagged.data[0], 27);
  EXPECT_EQ(tagged.data[1], 2);
  EXPECT_EQ(displayText(shaped), u"\uFE96\uFE92\uFE98\uFEDB");

  // Without a font, or without text, the display text goes.
  const std::int32_t fontless = textFeature(nullptr, &arabic);
  // The old value is planted so that the check proves a removal and not just that nothing was
  // written.
  builder().setText(fontless, output::kAttrTextInDisplayOrder, "stale");
  prepare(fontless);
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(fontless), output::kAttrTextInDisplayOrder));
  const std::int32_t textless = textFeature("DejaVu Sans", nullptr);
  builder().setText(textless, output::kAttrTextInDisplayOrder, "stale");
  prepare(textless);
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(textless), output::kAttrTextInDisplayOrder));

  // A long text shapes as a short one does.
  std::u16string longText;
  // Four letters and a space per round make 5000 units after 1000 rounds, well below the 65535
  // refused above.
  for (int i = 0; i < 1000; ++i) longText += arabic + u" ";
  ASSERT_EQ(longText.size(), 5000u);
  const std::int32_t big = textFeature("DejaVu Sans", &longText);
  prepare(big);
  // The expected text comes from the shaper itself, so the final search for the known joined word
  // guards against both sides being wrong in the same way.
  std::u16string expected = longText;
  ASSERT_EQ(output::ShapeRightToLeft(m_recording.dc(), expected, "DejaVu Sans"), output::kShapedArabic);
  EXPECT_EQ(displayText(big), expected);
  EXPECT_NE(displayText(big).find(u"\uFE96\uFE92\uFE98\uFEDB"), std::u16string::npos);
}

}  // namespace
