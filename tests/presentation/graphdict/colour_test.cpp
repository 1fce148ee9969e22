// Colours of the colour table and of elements, completed between RGB and
// CMYK.

#include <gtest/gtest.h>

#include <string>

#include "tests/presentation/graphdict/graph_dict_fixture.h"

namespace graphdict::test {
namespace {

// Checks that a colour read from the graphic dictionary comes out whole: a packed rgb value, cyan,
// magenta, yellow and black as shares of 1, and a name. The table-driven tests pair a key or an
// element with an ExpectedColour and pass the result to expectColour. The name goes into the
// caller's buffer, so name and nameSize are set before the lookup. Red sits in the lowest byte of
// rgb: 0x0000FF is red and 0xFF0000 is blue.
struct ExpectedColour {
  std::int32_t rgb;
  double cyan, magenta, yellow, black;
  const char* name;
};

// The checks are non-fatal, so one bad row reports all its wrong fields and the loop goes on; what
// names the row.
void expectColour(const GraphColour& colour, const ExpectedColour& expected, const std::string& what) {
  EXPECT_EQ(colour.rgb, expected.rgb) << what;
  EXPECT_DOUBLE_EQ(colour.cyan, expected.cyan) << what;
  EXPECT_DOUBLE_EQ(colour.magenta, expected.magenta) << what;
  EXPECT_DOUBLE_EQ(colour.yellow, expected.yellow) << what;
  EXPECT_DOUBLE_EQ(colour.black, expected.black) << what;
  EXPECT_STREQ(colour.name, expected.name) << what;
}

class ColourTest : public SampleLibraryTest {};

TEST_F(ColourTest, TableColoursAreCompletedFromWhatTheyGive) {
  const struct {
    const char* key;
    ExpectedColour colour;
  } cases[] = {
      {"red", {0x0000FF, 0, 1, 1, 0, "red"}},
      {"ink", {0, 0, 0, 0, 1, "ink"}},
      // (0.5 + 0.6) * 255 passes 255: no red; (0 + 0.6) * 255 = 153.
      {"teal", {102 << 8 | 102 << 16, 0.5, 0, 0, 0.6, "teal"}},
      // Both given: both kept as they are.
      {"grey", {0x808080, 0.1, 0.1, 0.1, 0.4, "grey"}},
  };
  for (const auto& c : cases) {
    // A fresh buffer for each row keeps the previous row's name from passing the check.
    char name[16] = {};
    GraphColour colour;
    colour.name = name;
    colour.nameSize = sizeof name;
    EXPECT_EQ(GraphDict_GetColor(Dict_NameKey(c.key), dict(), &colour), 1) << c.key;
    expectColour(colour, c.colour, c.key);
  }
}

TEST_F(ColourTest, ColoursWithoutValuesAreNotFound) {
  for (const char* key : {"blank", "short_rgb", "nosuch"}) {
    GraphColour colour;
    // A marker value: a failed lookup must leave the caller's colour alone as well as return 0.
    colour.rgb = 12345;
    EXPECT_EQ(GraphDict_GetColor(Dict_NameKey(key), dict(), &colour), 0) << key;
    EXPECT_EQ(colour.rgb, 12345) << key;
  }
  GraphColour colour;
  EXPECT_EQ(GraphDict_GetColor(Dict_NameKey("red"), nullptr, &colour), 0);
}

TEST_F(ColourTest, ColourNamesAreCutToTheCallersBuffer) {
  // Room for two characters and the terminator; cutting the name does not make the lookup fail.
  char name[3] = {};
  GraphColour colour;
  colour.name = name;
  colour.nameSize = sizeof name;
  EXPECT_EQ(GraphDict_GetColor(Dict_NameKey("teal"), dict(), &colour), 1);
  EXPECT_STREQ(name, "te");
  GraphColour nameless;  // no buffer: no name, no write
  EXPECT_EQ(GraphDict_GetColor(Dict_NameKey("teal"), dict(), &nameless), 1);
  EXPECT_EQ(nameless.rgb, 102 << 8 | 102 << 16);
}

TEST_F(ColourTest, ElementColoursInlineByKeyByTextOrUnknown) {
  const struct {
    const DictNode* element;
    int result;
    ExpectedColour colour;
    const char* what;
  } cases[] = {
      {symbol("buoy"), 1, {0x0000FF, 0, 1, 1, 0, "red"}, "by key"},
      {symbol("top"), 1, {0x0000FF, 0, 1, 1, 0, "#FF0000"}, "by text"},
      {GraphDict_GetPart(0, line("road"), dict()), 1, {0xFF0000, 1, 1, 0, 0, "-noname-"}, "inline"},
      {GraphDict_GetRegion(Dict_NameKey("park"), dict()), 1, {0, 0, 0, 0, 1, "ink"}, "by key, CMYK"},
      {symbol("bad_colour_text"), 0, {0, 0, 0, 0, 1, "-unknown-"}, "unreadable text"},
      {symbol("inline_font"), 0, {0, 0, 0, 0, 1, "-unknown-"}, "no colour"},
      {nullptr, 0, {0, 0, 0, 0, 1, "-unknown-"}, "null element"},
  };
  for (const auto& c : cases) {
    // Unlike GraphDict_GetColor, a failed GraphDict_GetElemColor does write its output: black,
    // named -unknown-. The prefilled text proves that the name was replaced.
    char name[16] = "unchanged";
    GraphColour colour;
    colour.name = name;
    colour.nameSize = sizeof name;
    EXPECT_EQ(GraphDict_GetElemColor(c.element, dict(), &colour), c.result) << c.what;
    expectColour(colour, c.colour, c.what);
  }
}

// An inline colour node settles the matter even when it holds no usable value: the string #00FF00
// beside it is not used instead, and the result is 0 with black filled in.
TEST(ColourInline, AnInlineColourWithoutValuesIsUnknown) {
  const auto dict = libraryFromText("symbols { s { color { int4 other 1; } string +4264808033 \"#00FF00\"; } }");
  ASSERT_NE(dict, nullptr);
  GraphColour colour;
  EXPECT_EQ(GraphDict_GetElemColor(GraphDict_GetSymbol(Dict_NameKey("s"), dict.get()), dict.get(), &colour), 0);
  EXPECT_EQ(colour.rgb, 0);
  EXPECT_EQ(colour.black, 1);
}

// Out-of-range shares must not spill into neighbouring bytes. Cyan at -500 percent would make red
// 255 * 6 = 1530, but it stops at 255; the huge yellow stops blue at 0. With green at 255 that
// gives 0x00FFFF.
TEST(ColourInline, DamagedPercentagesStayWithinAByte) {
  const auto dict = libraryFromText("colors { odd { real8 cmyk { -500 0 1e300 0 } } }");
  ASSERT_NE(dict, nullptr);
  GraphColour colour;
  ASSERT_EQ(GraphDict_GetColor(Dict_NameKey("odd"), dict.get(), &colour), 1);
  EXPECT_EQ(colour.rgb, 0x00FFFF);
}

}  // namespace
}  // namespace graphdict::test
