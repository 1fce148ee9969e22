#pragma once
// The process-wide bound of decoded sizes: a packed stream or a zip member
// whose declared decoded size exceeds it is refused before anything is
// allocated, whatever its header claims. Callers that need more raise it
// (and may lower it again with the scope below). One thread sets it.

#include <cstdint>

namespace kwlib {

inline constexpr std::uint64_t kDefaultDecodeBound = std::uint64_t(1) << 30;  // 1 GiB

std::uint64_t DecodeBound();
void SetDecodeBound(std::uint64_t bytes);

// Sets the bound for its lifetime and restores the one before.
class DecodeBoundScope {
 public:
  explicit DecodeBoundScope(std::uint64_t bytes) : m_previous(DecodeBound()) { SetDecodeBound(bytes); }
  ~DecodeBoundScope() { SetDecodeBound(m_previous); }
  DecodeBoundScope(const DecodeBoundScope&) = delete;
  DecodeBoundScope& operator=(const DecodeBoundScope&) = delete;

 private:
  std::uint64_t m_previous;
};

}  // namespace kwlib
