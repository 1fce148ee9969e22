/*
 * Checks the checksum and the XOR routines for packed data. The checksum is compared with a slow
 * bitwise version kept here, over whole buffers, split ones and shifted starts. The XOR routines
 * mostly run on zeroed buffers, so the result is the key stream itself and shows where the key
 * starts over.
 */
#include "kwlib/packed/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kwlib/packed/scramble.h"

namespace {

// The rule as the stored formats define it, one bit at a time.
std::uint32_t bitwise(std::uint32_t state, const std::string& bytes) {
  // Bits enter lowest first. The state is not inverted before or after, so a result can be passed
  // in again to go on with more bytes.
  for (unsigned char byte : bytes)
    for (int bit = 0; bit < 8; ++bit, byte >>= 1)
      state = ((state ^ byte) & 1) ? (state >> 1) ^ 0xEDB88321u : state >> 1;
  return state;
}

// Starting from 0 without a final inversion gives a value other than the common CRC-32. With
// length 0 the state comes back as it was, and the pointer may then be null.
TEST(Checksum, IsTheLibrarysOwnVariant) {
  EXPECT_EQ(kwlib::crc32Continue(0, "abc", 3), 0x5AEB2AAEu);
  EXPECT_NE(kwlib::crc32Continue(0, "abc", 3), 0x352441C2u);  // the common CRC-32 of "abc"
  EXPECT_EQ(kwlib::crc32Continue(0, nullptr, 0), 0u);
  EXPECT_EQ(kwlib::crc32Continue(0x1234, "", 0), 0x1234u);
}

TEST(Checksum, TableFormMatchesTheBitRuleAndContinues) {
  std::mt19937 random(7);
  std::string bytes(1000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  EXPECT_EQ(kwlib::crc32Continue(0, bytes.data(), bytes.size()), bitwise(0, bytes));
  const std::uint32_t half = kwlib::crc32Continue(0, bytes.data(), 400);
  EXPECT_EQ(kwlib::crc32Continue(half, bytes.data() + 400, 600), bitwise(0, bytes));

  // Every length and start around the eight-byte steps, continued from a set value.
  for (std::size_t start = 0; start < 9; ++start)
    for (std::size_t length = 0; length < 40; ++length)
      EXPECT_EQ(kwlib::crc32Continue(0xA5A5A5A5u, bytes.data() + start, length),
                bitwise(0xA5A5A5A5u, bytes.substr(start, length)))
          << start << " " << length;

  cArray array;
  cArray_Init(&array, 2, 4);
  // The memory belongs to the string, hence owns = 0 below. 10 items of 2 bytes make the 20 bytes
  // that are compared.
  array.items = bytes.data();
  array.count = 10;
  array.owns = 0;
  std::uint32_t running = 5;
  Crc32_UpdateArray(&array, &running);
  EXPECT_EQ(running, bitwise(5, bytes.substr(0, 20)));
}

TEST(Scramble, XorRoutinesUndoThemselves) {
  std::vector<std::uint8_t> key(32);
  // The values 1, 8 and so on up to 31 * 7 + 1 = 218 are distinct and fit a byte, so a period of
  // 31 cannot be taken for one of 32.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::vector<std::uint8_t> data(100, 0);
  Xor_Key31(key.data(), data.data(), 100);
  EXPECT_EQ(data[31], key[0]);
  EXPECT_EQ(data[62], key[0]);
  Xor_Cycle31(data.data(), 100, key.data());
  EXPECT_EQ(data, std::vector<std::uint8_t>(100, 0));
  Xor_Key32(key.data(), data.data(), 40);
  EXPECT_EQ(data[32], key[0]);
  Xor_Byte(key.data(), data.data(), 1);
  EXPECT_EQ(data[0], 0);

  std::vector<std::uint8_t> head(40, 0);
  Xor_Head32Word(head.data(), 0x04030201);
  // The word's low byte comes first and its four bytes repeat: offset 7 is 7 % 4 = 3, which holds
  // 4.
  EXPECT_EQ(head[0], 1);
  EXPECT_EQ(head[7], 4);
  EXPECT_EQ(head[32], 0);  // only the first 32 bytes
  std::vector<std::uint8_t> block(32, 0);
  const std::uint8_t text[] = {'a', 'b', 'c'};
  KeyBlock_MixText(block.data(), 3, text);
  // The three letters repeat through the block, so offset 3 is back at the first. A length of 0,
  // as below, changes nothing.
  EXPECT_EQ(block[3], 'a');
  KeyBlock_MixText(block.data(), 0, text);
  EXPECT_EQ(block[3], 'a');

  std::uint8_t copy[32];
  SearchKey_Get(copy);
  EXPECT_EQ(std::vector<std::uint8_t>(copy, copy + 32),
            std::vector<std::uint8_t>(kwlib::kSystemBaseKey, kwlib::kSystemBaseKey + 32));
}

}  // namespace
