#include "kwlib/packed/checksum.h"

#include <array>

namespace kwlib {
namespace {

// Table form of the bitwise rule "state = (state >> 1) ^ constant when
// (state ^ bit) is odd": one lookup per byte gives the same value as eight
// steps. Table k holds the effect of a byte followed by k zero bytes, so
// eight bytes take eight independent lookups ("slicing by eight").
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t state = i;
    for (int bit = 0; bit < 8; ++bit) state = (state & 1) ? (state >> 1) ^ kCrc32Constant : state >> 1;
    tables[0][i] = state;
  }
  for (std::size_t k = 1; k < tables.size(); ++k)
    for (std::uint32_t i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  return tables;
}
constexpr CrcTables kTables = makeTables();

std::uint32_t loadLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

std::uint32_t crc32Continue(std::uint32_t state, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  const auto& t = kTables;
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = loadLe32(p) ^ state, high = loadLe32(p + 4);
    state = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
            t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; n > 0; --n, ++p) state = t[0][(state ^ *p) & 0xFF] ^ (state >> 8);
  return state;
}

}  // namespace kwlib

void Crc32_UpdateArray(const cArray* array, std::uint32_t* running) {
  const std::size_t n = std::size_t(array->count) * array->itemSize;
  *running = kwlib::crc32Continue(*running, array->items, array->items ? n : 0);
}
