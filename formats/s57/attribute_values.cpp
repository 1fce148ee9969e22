// Value forms by dictionary type:
//   1 enumeration   at most 3 characters, no comma
//   7 date and time "%04d%02d%02dT%02d%02d%02d", stored as the dictionary's
//                   32-bit date-time value
//   8 text          UTF-16 input becomes national text first
//   9 date          4 to 8 characters completed to YYYYMMDD (a year, a year
//                   and month, or "--MM"/"--MMDD" without year; DX90
//                   dictionaries write "?" for unknown digits), stored as
//                   that number
// Everything else the dictionary library parses.

#include "formats/s57/attribute_values.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"
#include "support/tool/text_utils.h"

namespace formats::s57 {

namespace {

constexpr std::uint8_t kDeleteMark = 0x7F;
constexpr int kEnumeration = 1;
constexpr int kList = 2;
constexpr int kWideEnumeration = 14;
constexpr int kWideList = 22;
constexpr int kDateTime = 7;
constexpr int kText = 8;
constexpr int kDate = 9;
constexpr int kDx90DictionaryVersion = 2;
constexpr std::int16_t kHordatCode = 400;
constexpr std::uint8_t kHordatFromZero = 115;
constexpr std::size_t kValueBytes = 4096;
constexpr std::size_t kLongestEnumText = 3;
constexpr std::size_t kLongestNumberText = 9;

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The date completed to eight digits, or empty when it does not fit the rules.
std::string completeDate(std::string text, bool dx90) {
  if (dx90) {
    if (text.find('?') != std::string::npos) {
      if (text.size() < 6) return {};
      for (char& c : text) {
        if (c == '?') c = '0';
      }
      if (text.size() == 6) text += "00";
    }
  } else if (text.find('-') != std::string::npos) {
    if (text.size() > 6 || text.compare(0, 2, "--") != 0 || text.find('-', 2) != std::string::npos) return {};
    text.replace(0, 2, "00");
    if (!allDigits(text)) return {};
    if (text.size() == 4) text += "00";
    return text.size() == 6 ? text : std::string();
  }
  if (!allDigits(text)) return {};
  if (text.size() == 4) text += "0000";
  else if (text.size() == 6) text += "00";
  return text.size() == 8 ? text : std::string();
}

bool storeDate(const std::string& text, bool dx90, std::vector<std::uint8_t>& out) {
  const std::string digits = completeDate(text, dx90);
  if (digits.empty()) return false;
  const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(digits));
  const std::uint32_t day = number % 100;
  const std::uint32_t month = number / 100 % 100;
  const std::uint32_t year = number / 10000;
  if (number == 0 || day >= 32 || month > 12 || (year != 0 && (year < 1000 || year > 2100))) return false;
  out.assign(4, 0);
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
  return true;
}

bool storeDateTime(const std::string& text, std::vector<std::uint8_t>& out) {
  int parts[6] = {};
  char rest = 0;
  if (std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d%c", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                  &parts[5], &rest) != 6) {
    return false;
  }
  const std::int32_t seconds = Dict_DateTimeToSeconds(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  if (seconds == -1) return false;
  out.assign(4, 0);
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(seconds) >> (8 * i));
  return true;
}

// UTF-16 units as little-endian byte pairs, to national text.
std::string nationalFromWide(std::string_view bytes) {
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wide += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
  }
  std::vector<char> national(wide.size() * 3 + 8);
  Tool_WideToNational(wide.c_str(), national.data(), 0);
  return std::string(national.data(), Tool_NationalTextSize(national.data()) - 1);
}

// The most bytes a value of a text of this length can take: a wide list
// takes two bytes for each element and its count, and a part of a list makes
// at most two elements ("a/b") from one character of text at least; the
// fixed types, null values and the few bytes a text's measuring looks at
// behind its end fit in the rest.
std::size_t valueBytesAtMost(std::size_t textLength) {
  constexpr std::size_t kBesides = 16;
  return std::min(kValueBytes, 4 * textLength + kBesides);
}

// The dictionary writes the whole value or nothing into a buffer that starts
// zeroed (a type-13 text behind a 3-byte prefix of the caller's zeros) and
// measures it by what it wrote. Only the part a value of this text can reach
// is cleared and offered: clearing 4 KB for each of a cell's tens of
// thousands of values cost more than reading them.
bool parseByDictionary(const DictHandle* dictionary, std::int16_t item, const std::string& text,
                       std::vector<std::uint8_t>& out) {
  std::array<std::uint8_t, kValueBytes> buffer;
  const std::size_t offered = valueBytesAtMost(text.size());
  std::memset(buffer.data(), 0, offered);
  if (Dict_ParseValue(text.c_str(), item, dictionary, buffer.data(), offered) != 0) return false;
  const std::size_t size = std::min(Dict_ValueSize(item, dictionary, buffer.data()), offered);
  out.assign(buffer.data(), buffer.data() + size);
  return true;
}

void putElement(std::vector<std::uint8_t>& out, long long value, bool wide) {
  out.push_back(static_cast<std::uint8_t>(value));
  if (wide) out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// An enumeration or list value the catalogue does not list (newer producers
// write values it predates: RESTRN 24, CATSPM 56): kept as read, stored the
// way the catalogue's own values are, as long as each number fits the stored
// width. Lists keep their empty elements, which pair positionally with
// another list (NATQUA with NATSUR). Anything else is refused.
bool storeAsRead(const DictHandle* dictionary, std::int16_t item, int type, const std::string& text,
                 std::vector<std::uint8_t>& out) {
  const bool list = type == kList || type == kWideList;
  const bool wide = type == kWideEnumeration || type == kWideList;
  if (!list && type != kEnumeration && type != kWideEnumeration) return false;
  if (text.find_first_not_of(list ? "0123456789 ,;" : "0123456789 ") != std::string::npos) return false;
  const long long shift = Dict_GetAttrShift(item, dictionary);
  const long long limit = wide ? 0xFFFF : 0xFF;
  std::vector<long long> elements;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(",;", start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.find_first_not_of(' ') == std::string::npos) {
      if (!list) return false;
      elements.push_back(0);
    } else {
      if (part.size() > kLongestNumberText) return false;
      const long long value = std::stoll(part) - shift;
      if (value < 1 || value > limit) return false;
      elements.push_back(value);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out.clear();
  if (list) {
    if (static_cast<long long>(elements.size()) > limit) return false;
    putElement(out, static_cast<long long>(elements.size()), wide);
  }
  for (long long element : elements) putElement(out, element, wide);
  return true;
}

}  // namespace

ValueResult S57_ParseAttrValue(const DictHandle* dictionary, std::int16_t item, const ValueText& text,
                           std::vector<std::uint8_t>& out, bool* nonSignificantZeros) {
  if (nonSignificantZeros) *nonSignificantZeros = false;
  if (text.ofUpdate && !text.bytes.empty() && static_cast<std::uint8_t>(text.bytes[0]) == kDeleteMark) {
    // The mark alone (one character: two bytes in wide text) deletes; more text after it does not convert.
    const std::size_t oneCharacter = text.wide ? 2 : 1;
    const bool alone = text.bytes.size() == oneCharacter && (!text.wide || text.bytes[1] == 0);
    return alone ? ValueResult::kDelete : ValueResult::kRefused;
  }
  const int type = Dict_GetAttrType(item, dictionary);
  const std::string plain = text.wide && type == kText ? nationalFromWide(text.bytes) : std::string(text.bytes);
  switch (type) {
    case kEnumeration:
      if (plain.size() > kLongestEnumText || plain.find(',') != std::string::npos) return ValueResult::kRefused;
      break;
    case kDateTime: return storeDateTime(plain, out) ? ValueResult::kStored : ValueResult::kRefused;
    case kText: break;
    case kDate:
      return storeDate(plain, Dict_GetVersion(dictionary) == kDx90DictionaryVersion, out) ? ValueResult::kStored
                                                                                         : ValueResult::kRefused;
    default:
      if (text.ofFeature && nonSignificantZeros) *nonSignificantZeros = Tool_CheckNumberZeros(plain.c_str()) != 0;
      break;
  }
  // The text is looked at before the item's code: a reading asks this of
  // every value, and few begin with a zero.
  if (text.ofFeature && !plain.empty() && plain[0] == '0' &&
      Dict_GetItemCode(item, dictionary) == static_cast<std::uint16_t>(kHordatCode)) {
    out.assign(1, kHordatFromZero);
    return ValueResult::kStored;
  }
  if (parseByDictionary(dictionary, item, plain, out)) return ValueResult::kStored;
  return storeAsRead(dictionary, item, type, plain, out) ? ValueResult::kStored : ValueResult::kRefused;
}

}  // namespace formats::s57
