#pragma once
// The fixed numbers of the stored identifier and attribute block (layout in
// element_attr_block.h), shared by its reader and writer so the two cannot
// drift apart.

#include <cstddef>
#include <cstdint>

#include "chart/model/element_attrs.h"

namespace chart::model::detail {

inline constexpr std::size_t kAttrBlockHeaderBytes = 64;
inline constexpr std::uint32_t kAttrBlockVersion = 1;
// Identifier lengths of the long (form 1) and short (form 0) forms.
inline constexpr std::size_t kLongIdBytes = 10;
inline constexpr std::size_t kShortIdBytes = 7;

// Element byte bits: compact attributes 401 (8 bytes), 400 and 402 (1 byte
// each) follow the element byte; other attributes go to sections 3 and 4.
inline constexpr std::uint8_t kHas401 = 0x01;
inline constexpr std::uint8_t kHas400 = 0x02;
inline constexpr std::uint8_t kHas402 = 0x04;
inline constexpr std::uint8_t kHasOthers = 0x10;
inline constexpr std::uint8_t kElementAttrBits = kHas401 | kHas400 | kHas402 | kHasOthers;

// The element byte bit of an attribute that travels in its compact length
// beside the identifier; 0 for one that goes with the other attributes.
inline std::uint8_t compactAttrBit(std::uint16_t code, std::uint16_t length) {
  if (code == kChCompactAttr401 && length == 8) return kHas401;
  if (code == kChCompactAttr400 && length == 1) return kHas400;
  if (code == kChCompactAttr402 && length == 1) return kHas402;
  return 0;
}

}  // namespace chart::model::detail
