#include "script/db/binary_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace binary_text_test {

using script::db::DecodeBinaryText;
using script::db::EncodeBinaryText;
using script::db::EncodeBinaryWord;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(BinaryText, KnownFormsAndRoundTrips) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, "0"},
      {bytesOf("abc"), "1MOY0#"},
      {{0, 0, 0, 0}, "0&#"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "0&2\\=x"},  // five digits: no "#"
      {{7}, "3-#"},
      {{1, 2, 3, 4, 5}, "30bX>'+#"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBinaryText(c.bytes), c.text);
    EXPECT_EQ(DecodeBinaryText(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(EncodeBinaryWord(0), "&#");
  std::vector<std::uint8_t> all(1000);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t n = 0; n < 12; ++n) {
    const std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n * 83 % 1000));
    EXPECT_EQ(DecodeBinaryText(EncodeBinaryText(part)), part);
  }
  // The stored form ends with a zero byte.
  EXPECT_EQ(DecodeBinaryText(std::string("1MOY0#\0", 7)), bytesOf("abc"));
}

TEST(BinaryText, DamagedTextsAreRefused) {
  const std::string damaged[] = {
      "",          // no count character
      "4&#",       // a count character outside 0 to 3
      "1",         // a tail of one missing byte, but no group
      "0&",        // a short group without its "#"
      "0{{{{{",    // a character outside the digits
      "0zzzzz",    // five digits beyond 32 bits
      "0&#!",      // a character after the last group
      "0##",       // an empty group
  };
  for (const std::string& text : damaged) EXPECT_FALSE(DecodeBinaryText(text)) << text;
}

}  // namespace binary_text_test
