// LZF blocks of any content: the library's decoder must never leave its
// blocks and must agree with liblzf on every input.

#include <lzf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kwlib/packed/lzf_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  // The first two bytes give the output's size.
  const std::uint32_t capacity = data[0] | data[1] << 8;
  const std::uint8_t* input = data + 2;
  const auto length = static_cast<std::uint32_t>(size - 2);
  std::vector<std::uint8_t> ours(capacity), reference(capacity);
  const std::uint32_t decoded = Lzf_Decode(input, length, ours.data(), capacity);
  const unsigned expected = length ? lzf_decompress(input, length, reference.data(), capacity) : 0;
  if (decoded != expected) std::abort();
  if (decoded && std::memcmp(ours.data(), reference.data(), decoded) != 0) std::abort();
  return 0;
}
