#pragma once
// Stored attribute values: little-endian fields at any alignment, and the
// type numbers in their one reading.

#include <bit>
#include <cstdint>

namespace dictionary::detail {

// The attribute whose list values above 70 stand for "a/b" pairs.
inline constexpr std::uint16_t kSlashPairAttribute = 113;
inline constexpr int kSlashOffset = 70;

// 250, 251 and 252 as dictionaries store them (-6, -5, -4) or as written.
inline int normalisedType(int type) { return type >= -6 && type <= -4 ? type + 256 : type; }

inline std::uint32_t byteAt(const void* p, std::size_t i) { return static_cast<const std::uint8_t*>(p)[i]; }

inline std::uint16_t getU16(const void* p) { return static_cast<std::uint16_t>(byteAt(p, 0) | byteAt(p, 1) << 8); }
inline std::uint32_t getU32(const void* p) {
  return byteAt(p, 0) | byteAt(p, 1) << 8 | byteAt(p, 2) << 16 | byteAt(p, 3) << 24;
}
inline double getF64(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::bit_cast<double>(getU32(b) | static_cast<std::uint64_t>(getU32(b + 4)) << 32);
}

inline void putU8(void* p, std::uint8_t v) { static_cast<std::uint8_t*>(p)[0] = v; }
inline void putU16(void* p, std::uint16_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  putU16(b, static_cast<std::uint16_t>(v));
  putU16(b + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void putF64(void* p, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  auto* b = static_cast<std::uint8_t*>(p);
  putU32(b, static_cast<std::uint32_t>(bits));
  putU32(b + 4, static_cast<std::uint32_t>(bits >> 32));
}

// Units of a stored UTF-16 text before its zero unit.
inline std::size_t wideUnits(const void* p) {
  std::size_t n = 0;
  while (getU16(static_cast<const std::uint8_t*>(p) + 2 * n) != 0) ++n;
  return n;
}

}  // namespace dictionary::detail
