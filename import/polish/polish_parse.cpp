/*
 * Turns text of Polish map lines into numbers, flags and small structs, with no state kept between
 * calls. The number and pair parsers move a cursor owned by the caller, while the key functions
 * test the start of a line and hand back a pointer into that same line. The value parsers work on
 * that pointer and mostly lean on PolishInteger, which clamps to 32 bits and stops at the first
 * character that is no digit. Null text is accepted wherever a line or value comes in as a plain
 * pointer, except by the two cursor parsers.
 */
#include "import/polish/polish_parse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Decimal integers of a list, every other character a separator.
std::vector<std::int64_t> digitRuns(const char* text) {
  std::vector<std::int64_t> numbers;
  for (const char* c = text; *c;) {
    if (!PolishIsDigit(*c)) {
      ++c;
      continue;
    }
    std::int64_t n = 0;
    // Once n reaches 1000000000000 further digits are read but dropped, which rules out overflow
    // and still leaves n far above INT32_MAX for the caller to clamp.
    for (; PolishIsDigit(*c); ++c) n = n < 1000000000000LL ? n * 10 + (*c - '0') : n;
    numbers.push_back(n);
  }
  return numbers;
}

}  // namespace

int PolishParseNumber(const char*& cursor, double& value) {
  double whole = 0, fraction = 0, scale = 1;
  bool negative = false, inFraction = false;
  const char* c = cursor;
  for (; *c; ++c) {
    if (PolishIsDigit(*c)) {
      if (inFraction) {
        // scale is the place value of the digit: for ".25" it is 10 and adds 0.2, then 100 and
        // adds 0.05.
        scale *= 10;
        fraction += (*c - '0') / scale;
      } else {
        whole = whole * 10 + (*c - '0');
      }
    } else if (*c == '-') {
      negative = true;
    } else if (*c == '.') {
      inFraction = true;
    } else {
      break;  // "/" as well
    }
  }
  cursor = c;
  // The sign is applied last because a "-" may follow digits: "5-2.25" gives -52.25.
  value = (whole + fraction) * (negative ? -1 : 1);
  return 1;
}

int PolishParseCoordPair(const char*& cursor, double& first, double& second) {
  const char* c = std::strchr(cursor, '(');
  if (!c) return 0;
  const char* number = PolishSkipBlanks(c + 1);
  if (!number) return 0;
  double a = 0, b = 0;
  PolishParseNumber(number, a);
  // The search starts where the number ended, so trailing text is passed over: "(50.1N, 14.2E)"
  // gives 50.1 and 14.2. An empty number counts as 0.
  const char* comma = std::strchr(number, ',');
  if (!comma) return 0;
  number = PolishSkipBlanks(comma + 1);
  if (!number) return 0;
  PolishParseNumber(number, b);
  const char* close = std::strchr(number, ')');
  if (!close) return 0;
  // Results are written after the last check, so a failed parse leaves the caller's values as they
  // were.
  first = a;
  second = b;
  cursor = close + 1;
  return 1;
}

const char* PolishSkipBlanks(const char* text) {
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t') ++text;
  return *text ? text : nullptr;
}

// Non-zero means just "different" and gives no sort order. A line without "=" matches no key.
int PolishKeyCompare(std::u16string_view wideKey, const char* line) {
  if (!line) return 1;
  std::size_t i = 0;
  for (; line[i] && line[i] != '='; ++i) {
    if (i >= wideKey.size() || wideKey[i] != static_cast<unsigned char>(line[i])) return 1;
  }
  return line[i] == '=' && i == wideKey.size() ? 0 : 1;
}

bool PolishStartsWith(std::string_view line, std::string_view text) {
  // The length check comes first because the loop indexes line by the length of text. An empty
  // text matches every line.
  if (line.size() < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (foldAscii(line[i]) != foldAscii(text[i])) return false;
  }
  return true;
}

const char* PolishKeyValue(const char* line, std::string_view keyWithEquals) {
  if (!line) return nullptr;
  // Looks at no more bytes than the key has; a shorter line gives a shorter view, which
  // PolishStartsWith rejects. A key with nothing after it returns a pointer to the terminator, not
  // null.
  const std::size_t n = strnlen(line, keyWithEquals.size());
  return PolishStartsWith(std::string_view(line, n), keyWithEquals) ? line + keyWithEquals.size() : nullptr;
}

std::int32_t PolishInteger(const char* text, std::int32_t fallback) {
  if (!text) return fallback;
  while (*text == ' ' || *text == '\t') ++text;
  char* end = nullptr;
  // strtoll saturates on overflow, so even very long numbers reach the clamps below: "4294967296"
  // becomes 2147483647.
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) return fallback;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

std::uint32_t PolishCodePageOf(const char* value) {
  if (!value) return 0;
  static const struct {
    const char* name;
    std::uint32_t page;
  } kNames[] = {{"utf8", 65001},   {"utf-8", 65001},  {"utf7", 65000},  {"utf-7", 65000},
                {"vietnamese", 1258}, {"baltic", 1257}, {"arabic", 1256}, {"hebrew", 1255},
                {"turkish", 1254}, {"greek", 1253},  {"cyrillic", 1251}};
  for (const auto& entry : kNames) {
    // A prefix is enough, so text after the name does not matter.
    if (PolishStartsWith(value, entry.name)) return entry.page;
  }
  if (!PolishIsDigit(value[0])) return 0;
  const std::int32_t page = PolishInteger(value, 0);
  return page > 0 ? static_cast<std::uint32_t>(page) : 0;
}

PolishLevelKey PolishParseLevelKey(const char* line, int& level, std::int32_t& bits) {
  // The order matters: a null line fails the prefix test, so line[5] is read only when five
  // characters are known to precede it.
  if (!PolishStartsWith(line ? line : "", "level") || !PolishIsDigit(line[5])) return PolishLevelKey::kNotLevel;
  const char* c = line + 5;
  long n = 0;
  // The cap keeps n below 10000 however many digits follow, still above 9 and therefore rejected.
  // "Level3=18" gives level 3 and 18 bits; level and bits stay untouched for other results.
  for (; PolishIsDigit(*c); ++c) n = n < 1000 ? n * 10 + (*c - '0') : n;
  if (n > 9 || *c != '=') return PolishLevelKey::kBad;
  level = static_cast<int>(n);
  bits = PolishInteger(c + 1, 0);
  return PolishLevelKey::kLevel;
}

// Walks the comma list as a small state machine: a letter selects a group, and wanted counts the
// numbers it still needs. "0,O,1,9,E,2,10" gives start index 0, odd 1 to 9 and even 2 to 10.
bool PolishParseHouseNumbers(const char* value, PolishHouseNumbers& numbers) {
  PolishHouseNumbers parsed;
  bool first = true;
  PolishNumberGroup* group = nullptr;
  int wanted = 0;
  bool any = false;
  for (const char* c = value ? value : ""; *c;) {
    const char* end = std::strchr(c, ',');
    const std::string_view item(c, end ? static_cast<std::size_t>(end - c) : std::strlen(c));
    c = end ? end + 1 : c + item.size();
    std::size_t b = 0, e = item.size();
    while (b < e && (item[b] == ' ' || item[b] == '\t')) ++b;
    while (e > b && (item[e - 1] == ' ' || item[e - 1] == '\t')) --e;
    const std::string_view token = item.substr(b, e - b);
    if (token.empty()) continue;
    if (std::isalpha(static_cast<unsigned char>(token[0]))) {
      const char letter = foldAscii(token[0]);
      PolishNumberGroup* chosen = letter == 'o' ? &parsed.odd : letter == 'e' ? &parsed.even
                                 : letter == 'n' ? &parsed.consecutive : nullptr;
      // A second group of a kind keeps the first one.
      group = chosen && !chosen->present ? chosen : nullptr;
      // With no group chosen, the numbers after an unknown or repeated letter are ignored up to
      // the next letter.
      wanted = group ? 2 : 0;
      first = false;
      continue;
    }
    // PolishInteger needs terminated text, which a view into the list is not.
    const std::string text(token);
    const std::int32_t n = PolishInteger(text.c_str(), 0);
    if (first) {
      parsed.startIndex = n;
      first = false;
    } else if (group && wanted == 2) {
      group->first = n;
      wanted = 1;
    } else if (group && wanted == 1) {
      group->last = n;
      // Set with the second number, so a group cut short stays absent and a later group of its
      // kind can still fill it.
      group->present = true;
      any = true;
      wanted = 0;
      group = nullptr;
    }
  }
  if (any) numbers = parsed;
  return any;
}

bool PolishParseRoadSign(const char* value, std::int32_t directions[2], std::int32_t numbers[2]) {
  const std::vector<std::int64_t> n = digitRuns(value ? value : "");
  if (n.size() != 6) return false;
  const auto narrow = [](std::int64_t v) { return static_cast<std::int32_t>(v > INT32_MAX ? INT32_MAX : v); };
  directions[0] = directions[1] = kPolishNoSignDirection;
  numbers[0] = numbers[1] = 0;
  // Flags sit at 0 and 1, directions at 2 and 3, numbers at 4 and 5. "1,0,90,45,7,8" gives sign 1
  // direction 90 and number 7, and leaves sign 2 unset.
  for (int sign = 0; sign < 2; ++sign) {
    if (n[static_cast<std::size_t>(sign)] == 0) continue;
    directions[sign] = narrow(n[static_cast<std::size_t>(2 + sign)]);
    numbers[sign] = narrow(n[static_cast<std::size_t>(4 + sign)]);
  }
  if (n[0] == 0 && n[1] == 0) numbers[0] = narrow(n[4]);
  return true;
}

PolishRouteParam PolishParseRouteParam(const char* value) {
  PolishRouteParam param;
  int index = 0;
  // Two classes and ten flags make twelve items, which keeps the shift below at 9 or less.
  // "3,4,1,0,1" gives classes 3 and 4 and flags 1 + 4 = 5. An empty item before a comma counts as
  // 0, not as missing.
  for (const char* c = value ? value : ""; *c && index < 12; ++index) {
    const std::int32_t n = PolishInteger(c, 0);
    if (index == 0) param.speedClass = n;
    else if (index == 1) param.roadClass = n;
    else if (n != 0) param.flags |= 1u << (index - 2);
    const char* comma = std::strchr(c, ',');
    if (!comma) break;
    c = comma + 1;
  }
  return param;
}
