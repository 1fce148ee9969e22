// Search-key folding of accented letters.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "convert/diacritics.h"
#include "tests/common/test_paths.h"

namespace {

// Checks how accented letters are folded to plain ones: by sample words, by the length from which
// text comes back unfolded, and code point by code point against a table in the test data.
// RemoveDiacritics is used in two forms, one returning a string and one writing to the caller's
// buffer.
TEST(DiacriticsTest, Words) {
  struct Case {
    std::u16string text;
    std::u16string folded;
  };
  // One letter may become two, as ß gives ss, while Þ and the signs × and ÷ pass through
  // unchanged.
  const Case cases[] = {
      {u"Łódź", u"Lodz"},   {u"Straße", u"Strasse"}, {u"Ёлка ёж", u"Елка еж"}, {u"×÷Þþĸ", u"×÷Þþĸ"},
      {u"Œuvre", u"OEuvre"}, {u"Ærø", u"AEro"},       {u"Ắ Ỹ", u"A Y"},         {u"Привет", u"Привет"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveDiacritics(c.text), c.folded);
}

TEST(DiacriticsTest, LongTextsComeBackUncopied) {
  const std::u16string long120(120, u'é');
  // Room for each letter to double, plus the terminator: 241 units.
  char16_t out[2 * 120 + 1];
  // Pointers are compared here: at 120 units the input itself comes back, at 119 the filled buffer
  // does.
  EXPECT_EQ(RemoveDiacritics(long120.c_str(), long120.size(), out), long120.c_str());
  EXPECT_EQ(RemoveDiacritics(long120), long120);
  const std::u16string short119(119, u'é');
  EXPECT_EQ(RemoveDiacritics(short119.c_str(), short119.size(), out), out);
  EXPECT_EQ(std::u16string(out), std::u16string(119, u'e'));
}

TEST(DiacriticsTest, EveryCodePointOfTheFoldedRanges) {
  std::ifstream table(kwtest::testDataDir() / "import" / "diacritics.txt");
  ASSERT_TRUE(table) << "diacritics.txt missing";
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned code = 0;
    fields >> std::hex >> code;
    std::u16string expected;
    // The first number of a row is the code point, the rest its folded units; reading stops at the
    // end of the row.
    for (unsigned unit = 0; fields >> std::hex >> unit;) expected.push_back(static_cast<char16_t>(unit));
    EXPECT_EQ(RemoveDiacritics(std::u16string(1, static_cast<char16_t>(code))), expected) << std::hex << code;
    ++rows;
  }
  // A table cut short would pass with fewer checks, so the 537 rows are counted.
  EXPECT_EQ(rows, 191 + 250 + 96);
}

}  // namespace
