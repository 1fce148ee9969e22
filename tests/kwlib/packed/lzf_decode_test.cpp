// The LZF block decoder: the format's items and every way damaged input could
// lead it outside its blocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwlib/packed/lzf_decode.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::uint8_t> input;
  // The room given to the decoder, not the length expected.
  std::uint32_t size;
  std::string expected;  // empty: the decode fails (returns 0)
};

// A control byte below 0x20 copies that many bytes plus one, so 0x02 takes three. 0x20 0x00 is a
// match of 1 + 2 = 3 bytes at distance 0 + 1 = 1, which turns "a" into "aaaa". 0xE0 takes a
// further length byte: 7 + 1 + 2 = 10, and the literal x before it makes 11.
TEST(LzfDecode, ItemsAndDamage) {
  const Case cases[] = {
      {"literal run", {0x02, 'a', 'b', 'c'}, 16, "abc"},
      {"match repeats overlapping bytes", {0x00, 'a', 0x20, 0x00}, 16, "aaaa"},
      {"long match", {0x00, 'x', 0xE0, 0x01, 0x00}, 64, std::string(11, 'x')},
      {"distance before the output", {0x20, 0x00}, 16, ""},
      {"literal run past the input", {0x05, 'a', 'b'}, 16, ""},
      {"literal run past the output", {0x02, 'a', 'b', 'c'}, 2, ""},
      {"match past the output", {0x00, 'a', 0x20, 0x00}, 3, ""},
      {"match without its distance byte", {0x00, 'a', 0x20}, 16, ""},
      {"long match without its length byte", {0x00, 'a', 0xE0}, 16, ""},
  };
  for (const Case& c : cases) {
    // Eight guard bytes follow the decoder's room, and the first of them must keep its 0xEE.
    std::vector<std::uint8_t> out(c.size + 8, 0xEE);
    const std::uint32_t length =
        Lzf_Decode(c.input.data(), static_cast<std::uint32_t>(c.input.size()), out.data(), c.size);
    EXPECT_EQ(length, c.expected.size()) << c.name;
    EXPECT_EQ(std::string(out.begin(), out.begin() + length), c.expected) << c.name;
    EXPECT_EQ(out[c.size], 0xEE) << c.name << ": wrote past the output";
  }
}

}  // namespace
