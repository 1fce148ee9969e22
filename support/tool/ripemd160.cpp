/*
 * Turns a run of bytes into 20 digest bytes through five 32-bit state words that the caller holds.
 * A start state goes through Tool_Ripemd160Digest, which compresses each full block and hands the
 * rest to Tool_Ripemd160Final for padding and one or two last compressions. The finish mixes in
 * the total length, so it must come last and once per state.
 */
#include "support/tool/ripemd160.h"

#include <bit>

namespace {

// Word order, rotations and constants of the five rounds of both lines.
constexpr std::uint8_t kLeftWord[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,  10, 6,  15, 3,  12, 0, 9,
    5, 2, 14, 11, 8,  3,  10, 14, 4,  9, 15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0, 8,
    12, 4, 13, 3, 7, 15, 14, 5, 6, 2, 4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13};
// Each run of sixteen steps names every index from 0 to 15 once, so a round reads the whole block.
constexpr std::uint8_t kRightWord[80] = {
    5,  14, 7,  0,  9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,  0,  13, 5,  10, 14, 15, 8,
    12, 4,  9,  1,  2, 15, 5,  1,  3,  7,  14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13, 8,  6,  4,  1,  3,  11,
    15, 0, 5, 12, 2, 13, 9, 7, 10, 14, 12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11};
constexpr std::uint8_t kLeftShift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15,
    9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15,
    9, 8, 9, 14, 5, 6, 8, 6, 5, 12, 9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6};
constexpr std::uint8_t kRightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12,
    7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14,
    6, 14, 6, 9, 12, 9, 12, 5, 15, 8, 8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11};
constexpr std::uint32_t kLeftConstant[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr std::uint32_t kRightConstant[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};

// The round function of step j (0 to 79).
std::uint32_t roundFunction(int j, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  switch (j / 16) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
  }
}

}  // namespace

ToolRipemd160State Tool_Ripemd160Init() { return {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}; }

void Tool_Ripemd160Compress(ToolRipemd160State& state, const std::uint32_t words[16]) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  std::uint32_t ar = a, br = b, cr = c, dr = d, er = e;
  for (int j = 0; j < 80; ++j) {
    std::uint32_t t = std::rotl(a + roundFunction(j, b, c, d) + words[kLeftWord[j]] + kLeftConstant[j / 16],
                                kLeftShift[j]) +
                      e;
    // The registers move along one place, each read before it is overwritten; t holds the new b
    // until c has taken the old one.
    a = e;
    e = d;
    d = std::rotl(c, 10);
    c = b;
    b = t;
    // The right line takes the round functions backwards: at j = 0 it asks for step 79, x ^ (y |
    // ~z), while the left line uses x ^ y ^ z.
    t = std::rotl(ar + roundFunction(79 - j, br, cr, dr) + words[kRightWord[j]] + kRightConstant[j / 16],
                  kRightShift[j]) +
        er;
    ar = er;
    er = dr;
    dr = std::rotl(cr, 10);
    cr = br;
    br = t;
  }
  // The new first word waits in t because state[4] still needs the old state[0].
  const std::uint32_t t = state[1] + c + dr;
  state[1] = state[2] + d + er;
  state[2] = state[3] + e + ar;
  state[3] = state[4] + a + br;
  state[4] = state[0] + b + cr;
  state[0] = t;
}

void Tool_Ripemd160Final(ToolRipemd160State& state, const std::uint8_t* rest, std::uint32_t lengthLow,
                         std::uint32_t lengthHigh) {
  std::uint32_t words[16] = {};
  const std::uint32_t restBytes = lengthLow & 63;
  for (std::uint32_t i = 0; i < restBytes; ++i) words[i >> 2] ^= static_cast<std::uint32_t>(rest[i]) << (8 * (i & 3));
  // Marks the byte after the last one: with 3 bytes left this sets bit 31 of word 0.
  words[(lengthLow >> 2) & 15] ^= 1u << (8 * (lengthLow & 3) + 7);
  // The bit count needs words 14 and 15. After 55 bytes the mark still fits in word 13; after 56
  // it falls in word 14, so the count gets a zeroed block of its own.
  if (restBytes > 55) {
    Tool_Ripemd160Compress(state, words);
    for (std::uint32_t& word : words) word = 0;
  }
  // Bytes times 8 across two words: a lengthLow of 0x20000000 gives 0 here and carries 1 into word
  // 15.
  words[14] = lengthLow << 3;
  words[15] = (lengthLow >> 29) | (lengthHigh << 3);
  Tool_Ripemd160Compress(state, words);
}

std::array<std::uint8_t, TOOL_RIPEMD160_SIZE> Tool_Ripemd160Bytes(const ToolRipemd160State& state) {
  std::array<std::uint8_t, TOOL_RIPEMD160_SIZE> bytes{};
  for (std::size_t i = 0; i < TOOL_RIPEMD160_SIZE; ++i) bytes[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
  return bytes;
}

ToolRipemd160State Tool_Ripemd160InitSystemOrder() {
  return {0xEFCDAB89, 0x98BADCFE, 0xC3D2E1F0, 0x67452301, 0x10325476};
}

void Tool_Ripemd160Digest(ToolRipemd160State& state, const void* bytes, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::size_t done = 0;
  // Of 130 bytes two blocks run here and 2 bytes remain; of 128 none remain, yet the finish still
  // compresses a padding block.
  for (; count - done >= TOOL_RIPEMD160_BLOCK; done += TOOL_RIPEMD160_BLOCK) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* b = p + done + 4 * i;
      words[i] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                 static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    Tool_Ripemd160Compress(state, words);
  }
  // The finish takes the total, whose low six bits give the remainder. Widening to 64 bits first
  // keeps the shift by 32 defined where size_t has 32 bits.
  Tool_Ripemd160Final(state, p + done, static_cast<std::uint32_t>(count),
                      static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) >> 32));
}

std::array<std::uint8_t, TOOL_RIPEMD160_SIZE> Tool_Ripemd160(const void* bytes, std::size_t count) {
  ToolRipemd160State state = Tool_Ripemd160Init();
  Tool_Ripemd160Digest(state, bytes, count);
  return Tool_Ripemd160Bytes(state);
}
