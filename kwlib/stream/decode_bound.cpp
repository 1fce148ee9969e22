#include "kwlib/stream/decode_bound.h"

#include <atomic>

namespace kwlib {
namespace {

std::atomic<std::uint64_t>& decodeBoundValue() {
  static std::atomic<std::uint64_t> bound{kDefaultDecodeBound};
  return bound;
}

}  // namespace

std::uint64_t DecodeBound() { return decodeBoundValue().load(std::memory_order_relaxed); }
void SetDecodeBound(std::uint64_t bytes) { decodeBoundValue().store(bytes, std::memory_order_relaxed); }

}  // namespace kwlib
