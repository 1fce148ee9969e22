// RIPEMD-160 against the published test vectors (checked once against an
// independent implementation), around the padding boundaries too.

#include "support/tool/ripemd160.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Two digits for a byte, with "%02x" keeping the leading zero, and a third character for the
// terminator. The 20-byte digest becomes 40 digits.
std::string hex(const std::array<std::uint8_t, TOOL_RIPEMD160_SIZE>& digest) {
  std::string text;
  char byte[3];
  for (const std::uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

TEST(Ripemd160, PublishedVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // Padding adds one marker byte and an 8-byte bit count. 55 + 1 + 8 is exactly 64, one block,
  // while 56 bytes need 65 and spill into a second.
  const Case cases[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
      // The last byte that fits the final block with the bit count, the
      // first that does not, and a whole block.
      {std::string(55, 'x'), "c35538a4ab9792cab98479aa3ae2cc435c699b64"},
      {std::string(56, 'x'), "af13b5ead9b74a9a6b97c4a612ddfd0baf61ff11"},
      {std::string(64, 'x'), "bab3f04cc25d952a882718636600f5b22307ac41"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(Tool_Ripemd160(c.input.data(), c.input.size())), c.digest) << c.input.size();
}

// A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own after a
// long run of chained ones.
TEST(Ripemd160, MillionLetters) {
  const std::string input(1000000, 'a');
  EXPECT_EQ(hex(Tool_Ripemd160(input.data(), input.size())), "52783243c1697bdbe16d37f97f68f08325dc1528");
}

// The standard start has 0x67452301 in word 0 and 0xEFCDAB89 in word 1. Here the words are ordered
// differently, so the result is not the "abc" digest from the table above.
TEST(Ripemd160, SystemStartFoldsAbcIntoTheMapIdentifier) {
  ToolRipemd160State state = Tool_Ripemd160InitSystemOrder();
  EXPECT_EQ(state[0], 0xEFCDAB89u);
  EXPECT_EQ(state[3], 0x67452301u);
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  Tool_Ripemd160Final(state, abc, 3, 0);
  // Final has updated the state in place. Its five words are folded into one: words 0, 2 and 4 are
  // XORed, words 1 and 3 likewise, and the two results are added modulo 2^32.
  EXPECT_EQ((state[0] ^ state[2] ^ state[4]) + (state[1] ^ state[3]), 0xE4E15834u);
}

}  // namespace
