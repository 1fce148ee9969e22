// Dict_ParseValue: text typed by a user or read from an exchange file, to a
// stored value. Every result is built apart and written only when the whole
// text was accepted and fits the caller's buffer.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/win/c_locale.h"
#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/detail/guarded.h"
#include "support/dictionary/detail/value_bytes.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace {

using namespace dictionary::detail;

// Longest list text accepted: far beyond 255 (or 65535 short) elements of a
// few digits each would need.
constexpr std::size_t kMaxListText = 1 << 20;

using Bytes = std::vector<std::uint8_t>;

struct ParsedAttribute {
  std::int16_t item;
  const DictHandle* handle;

  int valueCount() const { return std::max(0, Dict_GetListCount(DICT_KEY_VALUES, item, handle)); }
  bool has(std::uint32_t key) const { return Dict_ItemHasKey(key, item, handle); }
  // Within "min" and "max" where the attribute has them.
  bool inLimits(double value) const {
    if (has(DICT_KEY_MIN) && value < Dict_GetAttrMin(item, handle)) return false;
    if (has(DICT_KEY_MAX) && value > Dict_GetAttrMax(item, handle)) return false;
    return true;
  }
};

// atoi: blanks, a sign, digits; saturated rather than undefined on overflow.
long long leadingNumber(const char* text) {
  const long long n = std::strtoll(text, nullptr, 10);
  return std::clamp<long long>(n, INT_MIN, INT_MAX);
}

void appendU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Types 1 and 14: a value name, or its number as shown (shift added).
bool parseEnum(const ParsedAttribute& attr, const char* text, bool wide, Bytes& out) {
  long long number = Dict_FindValueByName(text, attr.item, attr.handle);
  if (number < 0) {
    const long long shift = Dict_GetAttrShift(attr.item, attr.handle);
    number = leadingNumber(text) - shift;
    // Zero is the null value, not a choice; negative numbers cannot be stored.
    if (number < 1 || number > attr.valueCount()) return false;
  }
  if (number > (wide ? 0xFFFF : 0xFF)) return false;
  if (wide)
    appendU16(out, static_cast<std::uint16_t>(number));
  else
    out.push_back(static_cast<std::uint8_t>(number));
  return true;
}

// Types 2 and 22: a value name, or numbers separated by ";" or ",". For the
// attribute 113, "a/b" stores a and b + 70.
bool parseList(const ParsedAttribute& attr, const char* text, bool wide, Bytes& out) {
  std::vector<long long> elements;
  if (const int named = Dict_FindValueByName(text, attr.item, attr.handle); named > 0) {
    elements.push_back(named);
  } else {
    const std::string copy = text;
    if (copy.size() > kMaxListText) return false;
    if (copy.find_first_not_of("0123456789 /;,") != std::string::npos) return false;
    const bool slashPairs = Dict_GetItemCode(attr.item, attr.handle) == kSlashPairAttribute;
    const long long shift = Dict_GetAttrShift(attr.item, attr.handle);
    const long long values = attr.valueCount();
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = copy.find_first_of(";,", start);
      const std::string part = copy.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (const std::size_t slash = part.find('/'); slash != std::string::npos) {
        if (!slashPairs) return false;
        const long long first = leadingNumber(part.c_str());
        if (first > values) return false;
        const long long second = leadingNumber(part.c_str() + slash + 1) + kSlashOffset - shift;
        elements.push_back(first);
        elements.push_back(second);
      } else if (part.find_first_not_of(' ') == std::string::npos) {
        // An empty part is an empty element: the number that shows as nothing.
        elements.push_back(0);
      } else {
        const long long n = leadingNumber(part.c_str());
        if (!wide && slashPairs && n >= kSlashOffset) return false;
        if (n - shift > values || n - shift < 0) return false;
        elements.push_back(n - shift);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  const long long limit = wide ? 0xFFFF : 0xFF;
  if (static_cast<long long>(elements.size()) > limit) return false;
  if (wide)
    appendU16(out, static_cast<std::uint16_t>(elements.size()));
  else
    out.push_back(static_cast<std::uint8_t>(elements.size()));
  for (long long e : elements) {
    if (e < 0 || e > limit) return false;
    if (wide)
      appendU16(out, static_cast<std::uint16_t>(e));
    else
      out.push_back(static_cast<std::uint8_t>(e));
  }
  return true;
}

bool parseReal(const ParsedAttribute& attr, const char* text, Bytes& out) {
  char* end = nullptr;
  const double value = platform::win::cStrtod(text, &end);
  if (end == text || !attr.inLimits(value)) return false;
  out.resize(8);
  putF64(out.data(), value);
  return true;
}

bool parseSigned(const ParsedAttribute& attr, const char* text, int type, Bytes& out) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  const int bytes = type == 4 ? 1 : type == 5 ? 2 : 4;
  const long long high = (1LL << (8 * bytes - 1)) - 1;
  if (value < -high - 1 || value > high) return false;
  if (!attr.inLimits(static_cast<double>(value))) return false;
  out.resize(4);
  putU32(out.data(), static_cast<std::uint32_t>(value));
  out.resize(static_cast<std::size_t>(bytes));
  return true;
}

bool parseUnsigned(const ParsedAttribute& attr, const char* text, int type, Bytes& out) {
  const char* digits = text + std::strspn(text, " \t\n\v\f\r");
  if (*digits == '-') return false;  // "%lu" would wrap a negative number around
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(digits, &end, 10);
  if (end == digits || errno == ERANGE) return false;
  const int bytes = type == 252 ? 1 : type == 251 ? 2 : 4;
  if (value > (bytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * bytes)) - 1)) return false;
  if (!attr.inLimits(static_cast<double>(value))) return false;
  out.resize(4);
  putU32(out.data(), static_cast<std::uint32_t>(value));
  out.resize(static_cast<std::size_t>(bytes));
  return true;
}

// The unsigned numbers of a text in which the characters mapped to blanks
// separate them; saturated at UINT_MAX so that a range check refuses them.
std::vector<unsigned long> numbersOf(const std::string& text) {
  std::vector<unsigned long> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    unsigned long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      n = std::min<unsigned long>(n * 10 + static_cast<unsigned long>(text[i] - '0'), UINT_MAX);
    numbers.push_back(n);
  }
  return numbers;
}

// "hh:mm", or "hh:mm dd.mm.yyyy" (any non-digits separate).
bool parseTime(const char* text, Bytes& out) {
  std::vector<unsigned long> n = numbersOf(text);
  if (n.size() > 5) n.resize(5);
  std::int64_t seconds;
  if (n.size() == 2) {
    if (n[0] > 23 || n[1] > 59) return false;
    seconds = static_cast<std::int64_t>(n[0] * 3600 + n[1] * 60);
  } else if (n.size() == 5) {
    auto part = [](unsigned long v) { return static_cast<int>(std::min<unsigned long>(v, INT_MAX)); };
    seconds = Dict_DateTimeToSeconds(part(n[4]), part(n[3]), part(n[2]), part(n[0]), part(n[1]), 0);
    if (seconds == -1) return false;
  } else {
    return false;
  }
  out.resize(4);
  putU32(out.data(), static_cast<std::uint32_t>(seconds));
  return true;
}

// "dd.mm.yyyy"; "-" and "?" stand for unknown digits, two-digit years are
// 1950 to 2049.
bool parseDate(const char* text, Bytes& out) {
  std::string copy = text;
  for (char& c : copy)
    if (c == '-' || c == '?') c = '0';
  const std::vector<unsigned long> n = numbersOf(copy);
  if (n.size() != 3) return false;
  unsigned long day = n[0], month = n[1], year = n[2];
  if (day > 31 || month > 12 || year > 9999) return false;
  if (year >= 1 && year <= 49)
    year += 2000;
  else if (year >= 50 && year <= 99)
    year += 1900;
  out.resize(4);
  putU32(out.data(), static_cast<std::uint32_t>(year * 10000 + month * 100 + day));
  return true;
}

bool parseCode(const char* text, Bytes& out) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const char first = upper(text[0]);
  const char second = first ? upper(text[1]) : 0;
  out.push_back(static_cast<std::uint8_t>(first));
  out.push_back(static_cast<std::uint8_t>(second));
  return true;
}

bool bytesOf(const void* source, std::size_t count, Bytes& out) {
  const auto* p = static_cast<const std::uint8_t*>(source);
  out.assign(p, p + count);
  return true;
}

bool isEmptyMark(const char* text, int type) {
  if (std::strcmp(text, DICT_EMPTY_VALUE_TEXT) == 0) return true;
  if (type != 12) return false;
  // A wide text compares unit by unit.
  const char* mark = DICT_EMPTY_VALUE_TEXT;
  std::size_t i = 0;
  for (; mark[i]; ++i)
    if (getU16(text + 2 * i) != static_cast<unsigned char>(mark[i])) return false;
  return getU16(text + 2 * i) == 0;
}

// Bytes the null form of a type takes; 0 for unknown types, which have none.
std::size_t nullSize(int type) {
  switch (type) {
    case 2:
    case 8:
      return 1;
    case 12:
    case 22:
      return 2;
    case 13:
      return 4;
    default:
      return Dict_TypeSize(type);
  }
}

// The stored form of the text into out, which comes empty; false when the
// text is refused.
bool parseByType(const ParsedAttribute& attr, const char* text, int type, Bytes& out) {
  switch (type) {
    case 1:
      return parseEnum(attr, text, false, out);
    case 14:
      return parseEnum(attr, text, true, out);
    case 2:
      return parseList(attr, text, false, out);
    case 22:
      return parseList(attr, text, true, out);
    case 3:
    case 11:
      return parseReal(attr, text, out);
    case 4:
    case 5:
    case 6:
      return parseSigned(attr, text, type, out);
    case 250:
    case 251:
    case 252:
      return parseUnsigned(attr, text, type, out);
    case 7:
      return parseTime(text, out);
    case 8:
      return bytesOf(text, Tool_NationalTextSize(text), out);
    case 9:
      return parseDate(text, out);
    case 10:
      return parseCode(text, out);
    case 12:
      return bytesOf(text, 2 * (wideUnits(text) + 1), out);
    default:
      return false;
  }
}

}  // namespace

int Dict_ParseValue(const char* text, std::size_t textSize, std::int16_t item, const DictHandle* handle, void* value,
                    std::size_t valueSize) {
  if (!text || !value) return 1;
  const int type = normalisedType(Dict_GetAttrType(item, handle));
  return guarded({.noMemory = 1, .damaged = 1}, [&] {
    // The readers below run to a zero byte or unit: they read a copy with
    // zeros behind it, and a text whose end lies beyond its size is refused.
    // The copy and the stored form are built in buffers each thread keeps
    // from value to value: a cell's tens of thousands of values allocate
    // nothing once they have grown.
    thread_local std::string copy;
    thread_local Bytes stored;
    copy.assign(text, textSize);
    copy.append(4, '\0');
    const char* given = copy.data();
    if (isEmptyMark(given, type)) {
      const std::size_t need = nullSize(type);
      if (need == 0 || need > valueSize) return 1;
      Dict_SetNullValue(item, handle, value);
      return 0;
    }
    const ParsedAttribute attr{item, handle};
    if (type == 13) {
      // The 3-byte prefix is the caller's; only the text after it is written.
      const std::size_t size = Tool_NationalTextSize(given);
      if (size > textSize || 3 + size > valueSize) return 1;
      std::memcpy(static_cast<std::uint8_t*>(value) + 3, given, size);
      return 0;
    }
    stored.clear();
    if (!parseByType(attr, given, type, stored) || stored.size() > valueSize) return 1;
    if ((type == 8 || type == 12) && stored.size() > textSize) return 1;
    std::memcpy(value, stored.data(), stored.size());
    return 0;
  });
}

int Dict_ParseValue(const char* text, std::int16_t item, const DictHandle* handle, void* value,
                    std::size_t valueSize) {
  return Dict_ParseValue(text, Tool_NationalTextSize(text), item, handle, value, valueSize);
}
