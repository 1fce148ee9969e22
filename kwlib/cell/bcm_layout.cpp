#include "kwlib/cell/bcm_layout.h"

#include <cstring>

#include "kwlib/packed/scramble.h"

namespace kwlib::cell::bcm {

void makeCellKey(std::string_view namePart, std::uint8_t (&key)[kKeySize]) {
  std::memcpy(key, kSystemBaseKey, kKeySize);
  KeyBlock_MixText(key, static_cast<std::uint32_t>(namePart.size()),
                   reinterpret_cast<const std::uint8_t*>(namePart.data()));
}

}  // namespace kwlib::cell::bcm
