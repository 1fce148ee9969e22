#pragma once
// A deterministic walk of coordinates for generated benchmark maps: the same
// seed gives the same map on every machine, so runs compare.

#include <cstdint>

namespace bench {

class CoordinateWalk {
 public:
  explicit CoordinateWalk(unsigned seed) : m_seed(seed) {}
  // The next value in [0, span).
  std::int32_t next(std::int32_t span) {
    m_seed = m_seed * 1103515245u + 12345u;
    return static_cast<std::int32_t>((m_seed >> 8) % static_cast<unsigned>(span));
  }

 private:
  unsigned m_seed;
};

}  // namespace bench
