// Any bytes as stored turn data: counts beyond the bytes are refused before
// anything is allocated, and the words of data that loads can be read.

#include <cstddef>
#include <cstdint>

#include "kwlib/route/ndx_turn_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KwIo::CBinStreamReadMemBuf stream(data, static_cast<std::uint32_t>(size));
  jRgNdxDataXi turns(nullptr);
  if (!turns.load(&stream, true, RouteMapIdentity{})) return 0;
  for (std::uint32_t x = 0; x < 2 * turns.edgeCount() && x < 64; ++x) turns.turnWord(turns.dirWord(x) >> 10);
  return 0;
}
