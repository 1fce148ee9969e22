#include "kwlib/packed/checksum.h"

#include <array>

namespace kwlib {
namespace {

// Table form of the bitwise rule "state = (state >> 1) ^ constant when
// (state ^ bit) is odd": one lookup per byte gives the same value as eight steps.
constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t state = i;
    for (int bit = 0; bit < 8; ++bit) state = (state & 1) ? (state >> 1) ^ kCrc32Constant : state >> 1;
    table[i] = state;
  }
  return table;
}
constexpr auto kTable = makeTable();

}  // namespace

std::uint32_t crc32Continue(std::uint32_t state, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < n; ++i) state = kTable[(state ^ p[i]) & 0xFF] ^ (state >> 8);
  return state;
}

}  // namespace kwlib

void Crc32_UpdateArray(const cArray* array, std::uint32_t* running) {
  const std::size_t n = std::size_t(array->count) * array->itemSize;
  *running = kwlib::crc32Continue(*running, array->items, array->items ? n : 0);
}
