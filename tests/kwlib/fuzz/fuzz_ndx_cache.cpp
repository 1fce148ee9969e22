// Any bytes as a stored route index cache: the reader must refuse damage
// without reading outside the bytes, and a cache that loads must answer.

#include <cstddef>
#include <cstdint>

#include "kwlib/route/ndx_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KwIo::CBinStreamReadMemBuf stream(data, static_cast<std::uint32_t>(size));
  // Identity 0 matches a stored identity of 0; the fuzzer finds it.
  const auto cache = jRgNdxCache::load(&stream, RouteMapIdentity{});
  if (cache == nullptr) return 0;
  for (std::uint32_t e = 0; e < cache->edgeCount && e < 64; ++e) {
    cache->isPassable(static_cast<std::int32_t>(e));
    cache->isPassable(-static_cast<std::int32_t>(e));
    cache->accessByte(e);
  }
  KwIo::CBinStreamUCharVec out;
  jRgNdxCache::save(*cache, RouteMapIdentity{}, &out);
  return 0;
}
