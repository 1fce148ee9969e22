// Dict_FormatValue: a stored value as the text users see and exports write.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "support/dictionary/detail/checked_format.h"
#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/detail/guarded.h"
#include "support/dictionary/detail/text_out.h"
#include "support/tool/civil_date.h"
#include "support/dictionary/detail/value_bytes.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace {

using namespace dictionary::detail;


struct FormattedAttribute {
  std::int16_t item;
  const DictHandle* handle;

  int type() const { return normalisedType(Dict_GetAttrType(item, handle)); }
  // A negative count becomes 0, so that valueName refuses every number.
  int valueCount() const { return std::max(0, Dict_GetListCount(DICT_KEY_VALUES, item, handle)); }

  // Name of value number k (1-based), or "Error: Code k".
  std::string valueName(int k) const {
    // Stored numbers start at 1 and the name list at 0, so number 1 reads name 0. A number outside
    // the list, or one without a name, gives the error text instead.
    const char* name = k >= 1 && k <= valueCount() ? Dict_GetValueName(k - 1, item, handle) : nullptr;
    return name ? std::string(name) : "Error: Code " + std::to_string(k);
  }

  // Through the attribute's format when it passes the checks, else the type's default.
  std::string formatted(const FormatArg& arg) const {
    // The attribute's own format is dictionary data, so it is used only if checkedFormat accepts
    // it for this argument. If the type's default is refused as well, the result is an empty
    // string.
    if (auto text = checkedFormat(Dict_GetValueFormat(item, handle), arg)) return *text;
    return checkedFormat(Dict_TypeFormat(type()), arg).value_or("");
  }
};

// A semicolon follows each element, the last one included, and a zero element leaves its place
// blank. With shift 0 the bytes 3, 5, 0, 7 give "5;;7;". The shift is added for display only; the
// parser subtracts it again.
std::string numberList(const FormattedAttribute& attr, const void* value) {
  const int count = static_cast<int>(byteAt(value, 0));
  const int shift = Dict_GetAttrShift(attr.item, attr.handle);
  const bool slashPairs = Dict_GetItemCode(attr.item, attr.handle) == kSlashPairAttribute;
  std::string out;
  for (int i = 0; i < count; ++i) {
    const int element = static_cast<int>(byteAt(value, 1 + static_cast<std::size_t>(i)));
    if (element != 0) {
      if (slashPairs && element > kSlashOffset) {
        // An element above the offset is the second half of a pair, so the semicolon written after
        // the previous element turns into a slash. With an offset of 70 and no shift, the elements
        // 3 and 75 first give "3;" and then "3/5;".
        if (!out.empty() && out.back() == ';') out.back() = '/';
        out += std::to_string(element - kSlashOffset + shift);
      } else {
        out += std::to_string(element + shift);
      }
    }
    out += ';';
  }
  return out;
}

// Works like numberList for two-byte elements, but writes value names, so no shift is applied.
// Zero elements keep their semicolon, which preserves the position of those after them.
std::string nameList(const FormattedAttribute& attr, const void* value) {
  const int count = getU16(value);
  std::string out;
  for (int i = 0; i < count; ++i) {
    const int element = getU16(static_cast<const std::uint8_t*>(value) + 2 + 2 * i);
    if (element != 0) out += attr.valueName(element);
    out += ';';
  }
  return out;
}

std::string listText(const FormattedAttribute& attr, const void* value, bool wide) {
  const int count = wide ? getU16(value) : static_cast<int>(byteAt(value, 0));
  // A single element is shown by name in both widths and without a trailing semicolon. With
  // several elements, a narrow list shows numbers and a wide one names.
  if (count == 1) {
    const int element = wide ? getU16(static_cast<const std::uint8_t*>(value) + 2) : static_cast<int>(byteAt(value, 1));
    return element == 0 ? DICT_EMPTY_VALUE_TEXT : attr.valueName(element);
  }
  return wide ? nameList(attr, value) : numberList(attr, value);
}

std::string realText(const FormattedAttribute& attr, double value) {
  // The factor is a multiplier, not a count of decimals: with 100, 2.347 becomes floor(234.7) =
  // 234 and then 2.34. Rounding goes towards minus infinity, so -2.341 becomes -2.35. Factor 0
  // means no rounding, which also keeps the division below away from zero.
  const std::int32_t factor = Dict_GetAttrPrecision(attr.item, attr.handle);
  if (factor != 0) {
    // floor(f * v) truncated to 32 bits, as the stored rounding defines it;
    // values beyond that range take the one result such a truncation gives.
    const double scaled = std::floor(factor * value);
    const std::int32_t whole = std::isfinite(scaled) && std::fabs(scaled) < 2147483648.0
                                   ? static_cast<std::int32_t>(scaled)
                                   : INT32_MIN;
    value = static_cast<double>(whole) / factor;
  }
  return attr.formatted({FormatArg::Real, 0, value});
}

// Seconds beyond the full minute are dropped: 45000 gives "12:30". Negative values are null for
// type 7 and are caught in Dict_FormatValue, so the remainders here are not negative.
std::string timeText(std::int32_t seconds) {
  char buffer[64];
  const int hour = seconds % 86400 / 3600;
  const int minute = seconds % 3600 / 60;
  // Less than one day is a bare time of day; from 86400 on, the whole days are turned into a date
  // and shown after the time.
  if (seconds < 86400) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", hour, minute);
  } else {
    int year, month, day;
    Tool_CivilFromDays(seconds / 86400, year, month, day);
    std::snprintf(buffer, sizeof buffer, "%02d:%02d %02d.%02d.%04d", hour, minute, day, month, year);
  }
  return buffer;
}

// Each part is judged by itself, so a partly unknown date still shows what is known: 20240300
// gives "--.03.2024". The number is split as in Dict_CheckValue.
std::string dateText(std::uint32_t value) {
  char buffer[64];
  const unsigned day = value % 100;
  const unsigned month = value % 10000 / 100;
  const unsigned year = value / 10000;
  std::string out;
  if (day >= 1 && day <= 31) {
    std::snprintf(buffer, sizeof buffer, "%02u.", day);
    out += buffer;
  } else {
    out += "--.";
  }
  if (month >= 1 && month <= 12) {
    std::snprintf(buffer, sizeof buffer, "%02u.", month);
    out += buffer;
  } else {
    out += "--.";
  }
  if (year >= 1 && year <= 9999) {
    std::snprintf(buffer, sizeof buffer, "%04u", year);
    out += buffer;
  } else {
    out += "--";
  }
  return out;
}

std::string codeText(const void* value) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const char first = upper(static_cast<char>(byteAt(value, 0)));
  // The second byte counts only after a non-zero first one. A null code has just its first byte
  // cleared, so the second may hold anything.
  const char second = first ? upper(static_cast<char>(byteAt(value, 1))) : 0;
  std::string out(1, first);
  if (second) out.push_back(second);
  // "%2.2s": right-aligned in two places.
  if (out.size() < 2) out.insert(out.begin(), ' ');
  return out;
}

// Byte texts are cut at a byte, wide ones at a unit; both stay terminated.
void copyNational(char* text, std::size_t textSize, const char* source) {
  // A wide text is recognised by its first bytes: 27 and 2, or 27, 27 and a third byte that is not
  // zero. The tests run from left to right, so none reads past the terminator of a shorter text.
  const bool wide = static_cast<unsigned char>(source[0]) == 27 &&
                    (source[1] == 2 || (source[1] == 27 && source[2] != 0));
  if (!wide) {
    copyCut(text, textSize, source);
    return;
  }
  // The last argument matches the length of the marker found above: two bytes for 27, 2 and three
  // for the other form.
  copyWideCut(text, textSize, source, Tool_NationalTextSize(source), source[1] == 2 ? 2 : 3);
}

// Handles the types whose text is built as a string first; 8, 12 and 13 are copied directly by the
// caller. The casts decide the sign: the byte 0xFE is -2 as type 4 but 254 as type 252.
std::string formatScalar(const FormattedAttribute& attr, int type, const void* value) {
  switch (type) {
    case 1:
      return attr.valueName(static_cast<int>(byteAt(value, 0)));
    case 14:
      return attr.valueName(getU16(value));
    case 2:
      return listText(attr, value, false);
    case 22:
      return listText(attr, value, true);
    case 3:
    case 11:
      return realText(attr, getF64(value));
    case 4:
      return attr.formatted({FormatArg::Integer, static_cast<std::int8_t>(byteAt(value, 0))});
    case 5:
      return attr.formatted({FormatArg::Integer, static_cast<std::int16_t>(getU16(value))});
    case 6:
      return attr.formatted({FormatArg::Integer, static_cast<std::int32_t>(getU32(value))});
    case 250:
      return attr.formatted({FormatArg::Integer, getU32(value)});
    case 251:
      return attr.formatted({FormatArg::Integer, getU16(value)});
    case 252:
      return attr.formatted({FormatArg::Integer, byteAt(value, 0)});
    case 7:
      return timeText(static_cast<std::int32_t>(getU32(value)));
    case 9:
      return dateText(getU32(value));
    case 10:
      return codeText(value);
    default:
      return DICT_EMPTY_VALUE_TEXT;
  }
}

}  // namespace

// Returns the caller's buffer in every case, so the call can be used directly as an argument. A
// null buffer or a size of 0 is returned with nothing written.
char* Dict_FormatValue(char* text, std::int16_t item, const DictHandle* handle, const void* value,
                       std::size_t textSize) {
  if (!text || textSize == 0) return text;
  const int failed = guarded({.noMemory = 1, .damaged = 1}, [&] {
    const FormattedAttribute attr{item, handle};
    const int type = attr.type();
    // The null test comes first because null markers are ordinary bit patterns: without it, 127 in
    // type 4 would be shown as a number. Unknown types count as null and also get the empty value
    // text.
    if (!value || Dict_IsNullValue(item, handle, value)) {
      copyCut(text, textSize, DICT_EMPTY_VALUE_TEXT);
    } else if (type == 8) {
      copyNational(text, textSize, static_cast<const char*>(value));
    } else if (type == 13) {
      // The text of type 13 starts after a 3-byte prefix, which is not shown.
      copyNational(text, textSize, static_cast<const char*>(value) + 3);
    } else if (type == 12) {
      // The size is in bytes and includes the terminating unit: 5 units make 12 bytes.
      copyWideCut(text, textSize, value, 2 * (wideUnits(value) + 1));
    } else {
      copyCut(text, textSize, formatScalar(attr, type, value));
    }
    return 0;
  });
  // After a failure the buffer holds an empty string, not whatever had been written before the
  // work stopped.
  if (failed) copyCut(text, textSize, "");
  return text;
}
