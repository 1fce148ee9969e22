#include "support/tool/ripemd160.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The published digest form: each word little-endian, as hexadecimal bytes.
std::string digestHex(const Ripemd160State& state) {
  std::string hex;
  char byte[3];
  for (const std::uint32_t word : state.words)
    for (int shift = 0; shift < 32; shift += 8) {
      std::snprintf(byte, sizeof byte, "%02x", (word >> shift) & 0xFFu);
      hex += byte;
    }
  return hex;
}

TEST(Ripemd160, StandardStartMeetsThePublishedVectors) {
  struct Case {
    std::string message, digest;
  };
  const std::vector<Case> cases = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      // Tails of 55 and 56 bytes: one final block, then two.
      {std::string(55, 'A'), "c4cf09138ab0b859b70c321375557430649190b4"},
      {std::string(56, 'A'), "6da64c99dd269139248fa73adfb40e19b8722196"},
      {std::string(64, 'A'), "76b192ac74796f9d41597324bd348fbed13d0ef3"},
      {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  for (const Case& c : cases) {
    Ripemd160State state;
    Ripemd160InitStandard(state);
    Ripemd160Digest(state, bytesOf(c.message));
    EXPECT_EQ(digestHex(state), c.digest) << c.message.size() << " bytes";
  }
}

TEST(Ripemd160, SystemStartFoldsAbcIntoTheMapIdentifier) {
  Ripemd160State state;
  Ripemd160Init(state);
  EXPECT_EQ(state.words[0], 0xEFCDAB89u);
  EXPECT_EQ(state.words[3], 0x67452301u);
  Ripemd160Final(state, 3, bytesOf("abc"), 0);
  const std::uint32_t folded =
      (state.words[0] ^ state.words[2] ^ state.words[4]) + (state.words[1] ^ state.words[3]);
  EXPECT_EQ(folded, 0xE4E15834u);
}

TEST(Ripemd160, FinalReadsOnlyTheTailOfTheLength) {
  // The final step takes the length modulo 64 from the total, whatever the
  // span holds beyond it.
  const std::string message(70, 'q');
  Ripemd160State whole, pieces;
  Ripemd160InitStandard(whole);
  Ripemd160Digest(whole, bytesOf(message));
  Ripemd160InitStandard(pieces);
  std::uint32_t words[16];
  Ripemd160BlockWords(bytesOf(message).data(), words);
  Ripemd160Compress(pieces, words);
  Ripemd160Final(pieces, 70, bytesOf(message).subspan(64));
  EXPECT_EQ(digestHex(pieces), digestHex(whole));
}

}  // namespace
