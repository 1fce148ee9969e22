/*
 * Turns one stored attribute value into the text an S-57 attribute field carries. The attribute
 * code is first resolved to a dictionary item, and an unknown code or a null value ends there with
 * an empty string. The stored type then picks the route: value lists go through the catalogue,
 * dates are taken apart by arithmetic, stored text passes unchanged, and the remaining types are
 * formatted by the dictionary and mostly reduced to a bare number.
 */
#include "formats/s57export/field_bytes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "formats/s57/vector_writer.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/text_utils.h"

namespace formats::s57export::detail {

namespace {

constexpr std::size_t kValueTextBytes = 4096;

}  // namespace

std::string featureValueText(const DictHandle* dictionary, std::int16_t code, std::uint8_t type, const std::uint8_t* data) {
  const std::int16_t item = Dict_AttrItemByCode(code, dictionary);
  if (item < 0 || Dict_IsNullValue(item, dictionary, data)) return {};
  // A value the catalogue does not list was kept as read and goes back as
  // its number.
  const int listed = Dict_GetListCount(DICT_KEY_VALUES, item, dictionary);
  auto enumText = [&](int value) {
    if (value > listed) return std::to_string(value + Dict_GetAttrShift(item, dictionary));
    return formats::s57::enumValueText(dictionary, item, value);
  };
  char text[kValueTextBytes];
  switch (type) {
    case 1: return enumText(data[0]);
    // The first byte is the element count and one byte per element follows, so {3, 4, 0, 6} gives
    // the texts of 4 and 6 with an empty place between two commas.
    case 2: {
      // Every element keeps its place, an empty one too: NATQUA pairs its
      // elements with NATSUR's by position.
      std::string out;
      for (int i = 0; i < data[0]; ++i) {
        const int value = data[1 + i];
        // The slash replaces the comma, and 70 is taken off before the lookup: 71 comes out as "/"
        // and the text of value 1.
        if (code == 113 && value > 70) {
          out += "/" + enumText(value - 70);
          continue;
        }
        if (i > 0) out += ",";
        if (value != 0) out += enumText(value);
      }
      return out;
    }
    case 7: {
      std::int32_t seconds = 0;
      // Copied bytewise because the data pointer need not be aligned for a 32-bit read.
      std::memcpy(&seconds, data, sizeof seconds);
      const std::time_t when = seconds;
      std::tm parts{};
      gmtime_r(&when, &parts);
      std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                    parts.tm_hour, parts.tm_min, parts.tm_sec);
      return text;
    }
    // The date is one decimal number: 20240315 splits into 2024, 3 and 15. A part that is zero
    // counts as not given.
    case 9: {
      std::uint32_t date = 0;
      std::memcpy(&date, data, sizeof date);
      const int year = static_cast<int>(date / 10000);
      const int month = static_cast<int>(date / 100 % 100);
      const int day = static_cast<int>(date % 100);
      // These two codes drop missing trailing parts: 20240300 becomes "202403". A day without a
      // month keeps "00" in the month's place.
      if (code == 151 || code == 152) {
        std::string out = std::to_string(year);
        while (out.size() < 4) out = "0" + out;
        char part[8];
        if (month != 0) {
          std::snprintf(part, sizeof part, "%02d", month);
          out += part;
          if (day != 0) {
            std::snprintf(part, sizeof part, "%02d", day);
            out += part;
          }
        } else if (day != 0) {
          std::snprintf(part, sizeof part, "00%02d", day);
          out += part;
        }
        return out;
      }
      if (year == 0 && month != 0) {
        if (day != 0) std::snprintf(text, sizeof text, "--%02i%02i", month, day);
        else std::snprintf(text, sizeof text, "--%02i", month);
        return text;
      }
      std::snprintf(text, sizeof text, "%04i%02i%02i", year, month, day);
      return text;
    }
    case 8: return reinterpret_cast<const char*>(data);
    default: break;
  }
  Dict_FormatValue(text, item, dictionary, data, sizeof text);
  if (type == 10 || type == 12 || type == 13) return text;
  Tool_TrimText(text, TOOL_TRIM_LEADING | TOOL_TRIM_TRAILING);
  // Keeps only the leading run of digits, signs and points, so "12.5 m" is cut to "12.5" before
  // normalising.
  std::size_t end = 0;
  while (text[end] && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '+' || text[end] == '-' || text[end] == '.')) ++end;
  text[end] = '\0';
  char normalised[kValueTextBytes];
  return Tool_NormalizeNumberText(text, normalised);
}

}  // namespace formats::s57export::detail
