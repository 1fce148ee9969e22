/*
 * Expands an LZF block in one pass, with ip and op as the read and write positions; both only move
 * forward.
 */
#include "kwlib/packed/lzf_decode.h"

std::uint32_t Lzf_Decode(const void* input, std::uint32_t length, void* output, std::uint32_t size) {
  const auto* in = static_cast<const std::uint8_t*>(input);
  auto* out = static_cast<std::uint8_t*>(output);
  std::uint32_t ip = 0, op = 0;
  while (ip < length) {
    const std::uint32_t control = in[ip++];
    if (control < 32) {
      const std::uint32_t run = control + 1;
      // Compared with the space left, since ip + run could wrap around in 32 bits.
      if (run > length - ip || run > size - op) return 0;
      for (std::uint32_t i = 0; i < run; ++i) out[op++] = in[ip++];
      continue;
    }
    std::uint32_t code = control >> 5;
    if (code == 7) {
      if (ip >= length) return 0;
      code += in[ip++];
    }
    if (ip >= length) return 0;
    // Control 0x21 followed by 0x05 gives distance 256 + 5 + 1 = 262 and count 1 + 2 = 3.
    const std::uint32_t distance = ((control & 31) << 8) + in[ip++] + 1;
    const std::uint32_t count = code + 2;
    if (count > size - op || distance > op) return 0;
    // One by one: the source may overlap the bytes being written.
    for (std::uint32_t i = 0; i < count; ++i, ++op) out[op] = out[op - distance];
  }
  // Empty input also returns 0.
  return op;
}
