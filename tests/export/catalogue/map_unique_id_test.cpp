// The map identifier against values of an independent reference
// (tests/data/make/map_unique_id_values.py).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "export/catalogue/map_unique_id.h"

namespace {

// 10 letters plus 61 make 71 bytes: one full 64-byte block and a rest of 7. Index 10 lies in the
// full block, so the high byte never reaches the final step.
std::string seventyOneBytesWithE9() {
  std::string text = "abcdefghij";
  text.append(61, 'k');
  text[10] = static_cast<char>(0xE9);
  return text;
}

TEST(MapUniqueId, MatchesTheReferenceAcrossBlockBoundaries) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t expected;
  };
  // Padding adds one marker byte and an 8-byte length: 55 + 1 + 8 = 64 just fits one block, while
  // 56 spills into a second.
  const Case cases[] = {
      {"empty text is not 0", "", 0x8991BF4Au},
      {"abc", "abc", 0xE4E15834u},
      {"55 bytes: one final block", std::string(55, 'x'), 0xCB4EA8B9u},
      {"56 bytes: two final blocks", std::string(56, 'x'), 0x95C0EB22u},
      {"one full block, empty rest", std::string(64, 'y'), 0xAD3CD7AFu},
      {"byte above 127 in a full block is sign-extended", seventyOneBytesWithE9(), 0xE2D3110Eu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapUniqueId(c.text.c_str()), c.expected) << c.name;
  }
}

TEST(MapUniqueId, AbcPrintsSignedAsTheCatalogueWritesIt) {
  // 0xE4E15834 is 3839973428; less 2^32 that gives -454993868.
  EXPECT_EQ(static_cast<std::int32_t>(MapUniqueId("abc")), -454993868);
}

TEST(MapUniqueId, DiffersFromReadingFullBlocksUnsigned) {
  // The same text read with unsigned bytes gives this value.
  EXPECT_NE(MapUniqueId(seventyOneBytesWithE9().c_str()), 0x931579D9u);
}

TEST(MapUniqueId, FinalTakesTheRestUnsigned) {
  // A byte above 127 in the last partial block enters as it is.
  ToolRipemd160State viaFinal;
  UidHash_Init(viaFinal);
  const std::uint8_t rest[] = {0x61, 0xE9};
  UidHash_Final(2, rest, viaFinal, 0);
  ToolRipemd160State viaDigest = Tool_Ripemd160InitSystemOrder();
  Tool_Ripemd160Digest(viaDigest, rest, 2);
  EXPECT_EQ(viaFinal, viaDigest);
  const char text[] = {'a', static_cast<char>(0xE9), 0};
  // Two bytes fill no block, so the final step alone yields the state. Its five words fold into 32
  // bits: even words XORed, plus odd words XORed, wrapping on overflow.
  EXPECT_EQ(MapUniqueId(text), (viaFinal[0] ^ viaFinal[2] ^ viaFinal[4]) + (viaFinal[1] ^ viaFinal[3]));
}

}  // namespace
