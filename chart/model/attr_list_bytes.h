#pragma once
// The header of a packed attribute list (u32 total size, u16 value count),
// read and written with shifts so the host byte order never matters.

#include <cstdint>

#include "chart/model/feature_types.h"

namespace chart::model::detail {

inline constexpr std::uint32_t kAttrListHeaderBytes = 6;

inline std::uint8_t* attrListBytes(ChAttrList* list) { return reinterpret_cast<std::uint8_t*>(list); }
inline const std::uint8_t* attrListBytes(const ChAttrList* list) {
  return reinterpret_cast<const std::uint8_t*>(list);
}

inline std::uint32_t attrListSize(const ChAttrList* list) {
  const std::uint8_t* b = attrListBytes(list);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

inline std::uint16_t attrListCount(const ChAttrList* list) {
  const std::uint8_t* b = attrListBytes(list);
  return static_cast<std::uint16_t>(b[4] | b[5] << 8);
}

inline void setAttrListHeader(ChAttrList* list, std::uint32_t size, std::uint16_t count) {
  std::uint8_t* b = attrListBytes(list);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(size >> (8 * i));
  b[4] = static_cast<std::uint8_t>(count);
  b[5] = static_cast<std::uint8_t>(count >> 8);
}

}  // namespace chart::model::detail
