#pragma once
// Attribute value texts of S-57 and DX90 records turned into the stored form
// of the dictionary's value type.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DictHandle;

namespace formats::s57 {

enum class ValueResult {
  kStored,   // the value is in out
  kDelete,   // an update's delete mark (the byte 0x7F)
  kRefused,  // the text does not convert
};

struct ValueText {
  std::string_view bytes;  // the text, or UTF-16 units as little-endian byte pairs when wide (the caller's)
  bool wide = false;
  bool ofFeature = true;   // feature attributes get the special forms of code 400
  bool ofUpdate = false;   // the delete mark counts only in updates
};

// Converts the text of attribute item; nonSignificantZeros tells a number
// written with leading or trailing zeros (stored all the same).
ValueResult S57_ParseAttrValue(const DictHandle* dictionary, std::int16_t item, const ValueText& text,
                           std::vector<std::uint8_t>& out, bool* nonSignificantZeros = nullptr);

}  // namespace formats::s57
