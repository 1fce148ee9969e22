#pragma once
// Stored attribute values: little-endian fields at any alignment, and the
// type numbers in their one reading.

#include <cstddef>
#include <cstdint>

#include "platform/bytes/byte_io.h"

namespace dictionary::detail {

// The attribute whose list values above 70 stand for "a/b" pairs.
inline constexpr std::uint16_t kSlashPairAttribute = 113;
inline constexpr int kSlashOffset = 70;

// 250, 251 and 252 as dictionaries store them (-6, -5, -4) or as written.
inline int normalisedType(int type) { return type >= -6 && type <= -4 ? type + 256 : type; }

inline std::uint32_t byteAt(const void* p, std::size_t i) { return static_cast<const std::uint8_t*>(p)[i]; }

inline std::uint16_t getU16(const void* p) { return platform::bytes::loadU16le(p); }
inline std::uint32_t getU32(const void* p) { return platform::bytes::loadU32le(p); }
inline double getF64(const void* p) { return platform::bytes::loadF64le(p); }

inline void putU8(void* p, std::uint8_t v) { static_cast<std::uint8_t*>(p)[0] = v; }
inline void putU16(void* p, std::uint16_t v) { platform::bytes::storeU16le(p, v); }
inline void putU32(void* p, std::uint32_t v) { platform::bytes::storeU32le(p, v); }
inline void putF64(void* p, double v) { platform::bytes::storeF64le(p, v); }

// Units of a stored UTF-16 text before its zero unit.
inline std::size_t wideUnits(const void* p) {
  std::size_t n = 0;
  while (getU16(static_cast<const std::uint8_t*>(p) + 2 * n) != 0) ++n;
  return n;
}

}  // namespace dictionary::detail
