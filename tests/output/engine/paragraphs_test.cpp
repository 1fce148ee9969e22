/*
 * Checks how paragraph text is cut into words and where those words land. Splitting is tested
 * alone on strings. Placing is tested by building a paragraph feature, drawing it through a probe
 * that overrides the call receiving each word, and comparing the recorded positions. A further
 * case draws real pixels and compares them with a stored picture. The fixture's engine collects
 * messages, which show missing attributes.
 */
#include "output/engine/paragraphs.h"

#include <gtest/gtest.h>

#include <string>

#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "presentation/fontmeasure/gdi_font_measurer.h"
#include "presentation/graphdict/font_measurer.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PointD;
using output::StringBorders;
using output::test::MeasuredLibraryEngineTest;
using output::test::ScriptedEngine;

// An entry with count 0 is a line break and is written here as "|", whether the text held a
// newline or a bar. Other entries are cut out of the text by start and count.
std::vector<std::u16string> wordsOf(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (const auto& w : output::SplitParagraphWords(text))
    out.push_back(w.count == 0 ? u"|" : std::u16string(text.substr(static_cast<std::size_t>(w.start),
                                                                   static_cast<std::size_t>(w.count))));
  return out;
}

// Blanks at the start of a line stay with its first word, as in "  b", while blanks between words
// and at the end are dropped. Two breaks in a row give two entries, which keeps the empty line.
TEST(ParagraphWords, BreaksBlanksAndEmptyLines) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> words;
  } cases[] = {
      {u"one two", {u"one", u"two"}},
      {u"one\ntwo", {u"one", u"|", u"two"}},
      {u"one|two", {u"one", u"|", u"two"}},
      {u"one||two", {u"one", u"|", u"|", u"two"}},
      {u"  lead in", {u"  lead", u"in"}},
      {u"a\n  b", {u"a", u"|", u"  b"}},
      {u"a  b ", {u"a", u"b"}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << std::string(c.text.begin(), c.text.end());
}

struct PlacedWord {
  std::u16string text;
  PointD at;
};

class WordProbe : public PCDrawer {
 public:
  using PCDrawer::PCDrawer;
  // Records the word with the first of its points before anything else, so positions are available
  // even when drawing is off and the base method is not called.
  void PlaceTextAlongLine(gdi::HDC dc, const gdi::COLORREF* colour, std::u16string_view text, const double* widths,
                          const double* advances, int count, const PointD* points, const char* face, double height,
                          double start, double end, int first, int mode, double offset, double angle,
                          const std::uint8_t* styles, double slant, double spacing, StringBorders* borders) override {
    words.push_back(PlacedWord{std::u16string(text), points[0]});
    if (draw)
      PCDrawer::PlaceTextAlongLine(dc, colour, text, widths, advances, count, points, face, height, start, end, first,
                                   mode, offset, angle, styles, slant, spacing, borders);
  }
  bool draw = false;
  std::vector<PlacedWord> words;
};

class ParagraphTest : public MeasuredLibraryEngineTest {
 protected:
  // An empty frame value leaves the width attribute out altogether, so that lines end at breaks in
  // the text and nowhere else.
  std::int32_t paragraph(const std::u16string& text, std::optional<double> frame, int align, std::int32_t x = 0,
                         std::int32_t y = 0) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassParagraph, build.node(x, y));
    build.setWideText(row, output::kAttrLabelText, text);
    build.setText(row, output::kAttrFontName, "Arial");
    build.setDouble(row, output::kAttrFontSize, 1);
    build.setText(row, output::kAttrColour, "#000000");
    if (frame) build.setDouble(row, output::kAttrWidth, *frame);
    build.setByte(row, output::kAttrHorizontalAlignment, static_cast<std::uint8_t>(align));
    return row;
  }
  std::vector<PlacedWord> place(std::int32_t row) {
    // A new probe for each call, so the returned list holds the words of this paragraph alone.
    WordProbe drawer(&m_engine);
    drawer.visibilityTest = 0;
    drawer.unitsPerPoint = 35.27777777777778;
    drawer.DrawParagraph(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
    return drawer.words;
  }
  kwtest::gdi::RecordingDC m_recording{200, 100};
  ScriptedEngine m_engine{nullptr};
};

TEST_F(ParagraphTest, PointParagraphsWithoutFrameBreakOnlyAtBreaks) {
  const auto words = place(paragraph(u"one two three|four\nfive", std::nullopt, 2));
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[0].at.y, words[2].at.y);
  EXPECT_LT(words[2].at.y, words[3].at.y);
  EXPECT_LT(words[3].at.y, words[4].at.y);
  EXPECT_EQ(words[0].at.x, 0) << "left-aligned without a frame";
  EXPECT_EQ(words[3].at.x, 0);
  const double lineHeight = words[3].at.y - words[0].at.y;
  EXPECT_NEAR(lineHeight, 35.27777777777778, 1e-6) << "one font height (1 point)";
}

TEST_F(ParagraphTest, FramesWrapAndAlignTheLines) {
  // Measure the words once, unwrapped.
  const auto free = place(paragraph(u"aa bb cc dd", std::nullopt, 0));
  ASSERT_EQ(free.size(), 4u);
  const double word = free[1].at.x - free[0].at.x;  // a word and a space
  // Two words take somewhat less than two pitches and three take nearly three, so 2.5 pitches
  // admit two. Five words then fall into lines of 2, 2 and 1, which is why index 2 starts the
  // second line and index 4 stands alone.
  const double frame = 2.5 * word;                  // two words a line
  const auto lines = [&](int align) { return place(paragraph(u"aa bb cc dd ee", frame, align)); };
  const auto left = lines(0);
  ASSERT_EQ(left.size(), 5u);
  EXPECT_EQ(left[0].at.y, left[1].at.y);
  EXPECT_LT(left[1].at.y, left[2].at.y);
  EXPECT_EQ(left[2].at.x, 0);
  const auto right = lines(2);
  EXPECT_GT(right[0].at.x, 0);
  const auto justified = lines(4);
  const auto all = lines(5);
  EXPECT_GT(justified[1].at.x, left[1].at.x) << "stretched to the frame";
  EXPECT_EQ(justified[4].at.x, 0) << "a single last word";
  EXPECT_EQ(all[4].at.x, 0);
  // A word wider than the frame stands alone.
  const auto wide = place(paragraph(u"a verylongword b", word, 0));
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_LT(wide[0].at.y, wide[1].at.y);
  EXPECT_LT(wide[1].at.y, wide[2].at.y);
}

TEST_F(ParagraphTest, MissingAttributesAreLoggedAndSubstituted) {
  auto build = builder();
  const std::int32_t row = build.pointFeature(output::kClassParagraph, build.node(0, 0));
  build.setWideText(row, output::kAttrLabelText, u"text");
  WordProbe drawer(&m_engine);
  m_engine.messages.clear();
  drawer.DrawParagraph(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
  // Messages count features from 1, so row 4 would be reported as #5. Comparing the exact list
  // also fixes the order: height, name, colour.
  const std::string n = std::to_string(row + 1);
  EXPECT_EQ(m_engine.messages, (std::vector<std::string>{"*** paragraph #" + n + ": unknown font height",
                                                         "*** paragraph #" + n + ": unknown font name",
                                                         "*** paragraph #" + n + ": no color"}));
}

TEST_F(ParagraphTest, ParagraphsMatchTheirPicture) {
  WordProbe drawer(&m_engine);
  drawer.draw = true;
  drawer.unitsPerPoint = 35.27777777777778;
  // The background is painted before the text, since the whole image is compared.
  gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  const std::u16string text = u"Anchorage for small craft|keep clear of cables";
  const int aligns[] = {0, 2, 3, 5};
  for (int k = 0; k < 4; ++k) {
    // Four cells of 100 by 50, each inset by 5: k = 3 goes to x 105, y 55, and its frame of 90
    // ends at 195, inside the image width of 200.
    const std::int32_t row = paragraph(text, 90, aligns[k], 5 + (k % 2) * 100, 5 + (k / 2) * 50);
    // Replaces the size of 1 set by the helper: 0.3 times 35.28 gives lines about 10.6 units high,
    // so that several fit in a cell.
    builder().setDouble(row, output::kAttrFontSize, 0.3);
    drawer.DrawParagraph(m_recording.dc(), m_chart, featureAt(row), -1, nullptr);
  }
  EXPECT_TRUE(m_engine.messages.empty());
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_paragraphs", {40, 0.01}));
}

}  // namespace
