#include "support/tool/ripemd160.h"

#include <algorithm>
#include <iterator>

namespace {

// Word order, rotations and constants of the two lines, eighty steps each, in
// five rounds of sixteen.
constexpr std::uint8_t kLeftWord[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,  10, 6,  15, 3,  12, 0, 9,
    5, 2, 14, 11, 8,  3,  10, 14, 4, 9, 15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0, 8,
    12, 4, 13, 3, 7,  15, 14, 5,  6, 2, 4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr std::uint8_t kRightWord[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7, 0,  13, 5,  10, 14, 15, 8,
    12, 4,  9,  1, 2, 15, 5,  1,  3,  7,  14, 6,  9,  11, 8,  12, 2,  10, 0,  4, 13, 8,  6,  4,  1,  3,  11,
    15, 0,  5,  12, 2, 13, 9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6,  2, 13, 14, 0,  3,  9,  11};
constexpr std::uint8_t kLeftShift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15,
    9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15,
    9,  8,  9,  14, 5,  6,  8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t kRightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12,
    7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14,
    6,  14, 6,  9,  12, 9,  12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr std::uint32_t kLeftConstant[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xA953FD4Eu};
constexpr std::uint32_t kRightConstant[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u, 0x00000000u};

constexpr std::uint32_t rotateLeft(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The round function of round 0 to 4 (the right line runs them backwards).
constexpr std::uint32_t roundFunction(int round, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
  }
}

}  // namespace

void Ripemd160InitStandard(Ripemd160State& state) {
  state = {{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}};
}

void Ripemd160Init(Ripemd160State& state) {
  state = {{0xEFCDAB89u, 0x98BADCFEu, 0xC3D2E1F0u, 0x67452301u, 0x10325476u}};
}

void Ripemd160Compress(Ripemd160State& state, const std::uint32_t block[16]) {
  std::uint32_t a = state.words[0], b = state.words[1], c = state.words[2], d = state.words[3], e = state.words[4];
  std::uint32_t ar = a, br = b, cr = c, dr = d, er = e;
  for (int j = 0; j < 80; ++j) {
    const int round = j / 16;
    std::uint32_t t = rotateLeft(a + roundFunction(round, b, c, d) + block[kLeftWord[j]] + kLeftConstant[round],
                                 kLeftShift[j]) +
                      e;
    a = e;
    e = d;
    d = rotateLeft(c, 10);
    c = b;
    b = t;
    t = rotateLeft(ar + roundFunction(4 - round, br, cr, dr) + block[kRightWord[j]] + kRightConstant[round],
                   kRightShift[j]) +
        er;
    ar = er;
    er = dr;
    dr = rotateLeft(cr, 10);
    cr = br;
    br = t;
  }
  const std::uint32_t t = state.words[1] + c + dr;
  state.words[1] = state.words[2] + d + er;
  state.words[2] = state.words[3] + e + ar;
  state.words[3] = state.words[4] + a + br;
  state.words[4] = state.words[0] + b + cr;
  state.words[0] = t;
}

void Ripemd160Final(Ripemd160State& state, std::uint32_t totalBytes, std::span<const std::uint8_t> tail,
                    std::uint32_t lengthHigh) {
  std::uint32_t block[16] = {};
  const std::size_t count = totalBytes & 63u;
  for (std::size_t i = 0; i < count && i < tail.size(); ++i) block[i / 4] ^= std::uint32_t{tail[i]} << (8 * (i % 4));
  block[count / 4] ^= 0x80u << (8 * (count % 4));
  if (count > 55) {
    Ripemd160Compress(state, block);
    std::fill(std::begin(block), std::end(block), 0u);
  }
  block[14] = totalBytes << 3;
  block[15] = (totalBytes >> 29) | (lengthHigh << 3);
  Ripemd160Compress(state, block);
}

void Ripemd160BlockWords(const std::uint8_t* bytes, std::uint32_t words[16]) {
  for (int i = 0; i < 16; ++i)
    words[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
               std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
}

void Ripemd160Digest(Ripemd160State& state, std::span<const std::uint8_t> message) {
  std::size_t offset = 0;
  std::uint32_t words[16];
  for (; message.size() - offset >= 64; offset += 64) {
    Ripemd160BlockWords(message.data() + offset, words);
    Ripemd160Compress(state, words);
  }
  Ripemd160Final(state, static_cast<std::uint32_t>(message.size()), message.subspan(offset),
                 static_cast<std::uint32_t>(static_cast<std::uint64_t>(message.size()) >> 32));
}
