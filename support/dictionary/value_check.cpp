// Dict_CheckValue: whether a stored value is allowed for its attribute.

#include <algorithm>

#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/detail/value_bytes.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace {

using namespace dictionary::detail;

constexpr std::size_t kMaxTextBytes = 65535;

// Both bounds are inclusive, and a bound whose key is absent sets no limit.
bool inLimits(std::int16_t item, const DictHandle* handle, double value) {
  if (Dict_ItemHasKey(DICT_KEY_MIN, item, handle) && value < Dict_GetAttrMin(item, handle)) return false;
  if (Dict_ItemHasKey(DICT_KEY_MAX, item, handle) && value > Dict_GetAttrMax(item, handle)) return false;
  return true;
}

bool isAlnum(std::uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A narrow list is a count byte followed by byte elements. A wide list has a two-byte count, then
// two-byte elements starting at offset 2. Zero elements pass: with 3 values, the bytes 2, 0, 3 are
// accepted and 2, 1, 4 are refused at the 4.
bool listInRange(const void* value, bool wide, long long values) {
  const auto* p = static_cast<const std::uint8_t*>(value);
  const int count = wide ? getU16(p) : p[0];
  for (int i = 0; i < count; ++i) {
    const long long element = wide ? getU16(p + 2 + 2 * i) : p[1 + i];
    if (element > values) return false;
  }
  return true;
}

}  // namespace

int Dict_CheckValue(std::int16_t item, const DictHandle* handle, const void* value) {
  const int type = normalisedType(Dict_GetAttrType(item, handle));
  // Types of varying length also have size 0, so they are named here. The other types of size 0
  // must be refused before the null test, which reports them as null and would let them through.
  if (Dict_TypeSize(type) == 0 && type != 2 && type != 8 && type != 12 && type != 13 && type != 22) return 0;
  // Null is allowed whatever the limits say: 127 in type 4 passes even with a maximum of 100. A
  // null pointer also ends here, before the cases below read through it.
  if (Dict_IsNullValue(item, handle, value)) return 1;
  const long long values = std::max(0, Dict_GetListCount(DICT_KEY_VALUES, item, handle));
  switch (type) {
    case 1:
      return byteAt(value, 0) <= values;
    case 14:
      return getU16(value) <= values;
    case 2:
      return listInRange(value, false, values);
    case 22:
      return listInRange(value, true, values);
    case 3:
    case 11:
      return inLimits(item, handle, getF64(value));
    case 4:
      return inLimits(item, handle, static_cast<std::int8_t>(byteAt(value, 0)));
    case 5:
      return inLimits(item, handle, static_cast<std::int16_t>(getU16(value)));
    case 6:
      return inLimits(item, handle, static_cast<std::int32_t>(getU32(value)));
    case 250:
      return inLimits(item, handle, getU32(value));
    case 251:
      return inLimits(item, handle, getU16(value));
    case 252:
      return inLimits(item, handle, byteAt(value, 0));
    case 7:
      // Negative seconds have already passed as null, so the only number refused here is zero.
      return static_cast<std::int32_t>(getU32(value)) > 0;
    case 8:
      return Tool_NationalTextLength(static_cast<const char*>(value)) < kMaxTextBytes;
    case 13:
      return Tool_NationalTextLength(static_cast<const char*>(value) + 3) < kMaxTextBytes;
    case 12:
      return wideUnits(value) < kMaxTextBytes;
    case 9: {
      const std::uint32_t date = getU32(value);
      // The date is the decimal number yyyymmdd: 20240315 splits into day 15, month 3 and year
      // 2024. Zero parts pass and stand for unknown ones, which the formatter shows as dashes.
      return date % 100 < 32 && date % 10000 / 100 <= 12 && date / 10000 <= 9999;
    }
    case 10:
      return isAlnum(byteAt(value, 0)) && isAlnum(byteAt(value, 1));
    default:
      return 0;
  }
}
