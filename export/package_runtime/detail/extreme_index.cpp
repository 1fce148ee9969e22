/*
 * Turns the four extreme indices of a list into stored bytes and back. Writer and reader both take
 * the width from extremeSize, so no length is stored and both sides must be given the same n and
 * edge flag; indices read from a file then go through extremesInRange.
 */
#include "export/package_runtime/detail/extreme_index.h"

#include "platform/bytes/byte_io.h"

namespace runtime::detail {

std::uint32_t putExtremeBlock(std::uint8_t* out, std::uint32_t n, bool edge, const std::uint32_t index[4]) {
  const std::uint32_t size = extremeSize(n, edge);
  switch (size) {
    case 0:
      break;
    case 2:
      // Indices 3, 0, 14 and 7 become the bytes 0x30 and 0xE7.
      out[0] = static_cast<std::uint8_t>(index[0] * 16 + index[1]);
      out[1] = static_cast<std::uint8_t>(index[2] * 16 + index[3]);
      break;
    default:
      for (int k = 0; k < 4; ++k) platform::bytes::storeLe(out + k * (size / 4), index[k], size / 4);
  }
  return size;
}

void getExtremeBlock(const std::uint8_t* in, std::uint32_t n, bool edge, std::uint32_t index[4]) {
  const std::uint32_t size = extremeSize(n, edge);
  switch (size) {
    case 0:
      index[0] = index[1] = index[2] = index[3] = 0;
      break;
    case 2:
      index[0] = in[0] >> 4;
      index[1] = in[0] & 15u;
      index[2] = in[1] >> 4;
      index[3] = in[1] & 15u;
      break;
    default:
      for (int k = 0; k < 4; ++k)
        index[k] = static_cast<std::uint32_t>(platform::bytes::loadLe(in + k * (size / 4), size / 4));
  }
}

bool extremesInRange(const std::uint32_t index[4], std::uint32_t n) {
  for (int k = 0; k < 4; ++k)
    if (index[k] >= n && !(n == 0 && index[k] == 0)) return false;
  return true;
}

}  // namespace runtime::detail
