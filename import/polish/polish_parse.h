#pragma once
// The small parsers of Polish map text: numbers, coordinate pairs and keys
// (shared with the OpenStreetMap reader for decimal values), and the value
// syntaxes of the header and object keys: code pages, scale levels, house
// number lists, road signs and route parameters. Lines are bytes; keys are
// ASCII and compared without regard to letter case.

#include <cstdint>
#include <string_view>

inline bool PolishIsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits, a "-" anywhere among them (the value is then negative) and a
// "." that starts the fraction (a further "." changes nothing); stops at the
// first other character and at "/", and leaves cursor there. No digits give
// 0. Always 1.
int PolishParseNumber(const char*& cursor, double& value);

// "(", a number, ",", a number and ")" in that order, anything between them
// skipped: 1 and the two numbers, cursor after the ")"; 0 when one of them is
// missing (cursor unchanged).
int PolishParseCoordPair(const char*& cursor, double& first, double& second);

// The first character that is neither space nor tab, or null at the end.
const char* PolishSkipBlanks(const char* text);

// 0 when the key equals the part of the line before its "=" (case-sensitive,
// ASCII keys), else non-zero.
int PolishKeyCompare(std::u16string_view wideKey, const char* line);

// The value after the key when the line starts with it (key given with its
// "=", letter case ignored), else null.
const char* PolishKeyValue(const char* line, std::string_view keyWithEquals);
// 1 when the line starts with the text, letter case ignored.
bool PolishStartsWith(std::string_view line, std::string_view text);

// A leading decimal integer (blanks skipped, optional sign); fallback when
// there is none.
std::int32_t PolishInteger(const char* text, std::int32_t fallback = 0);

// Code page of a Codepage= value: utf8/utf-8 65001, utf7/utf-7 65000,
// vietnamese 1258, baltic 1257, arabic 1256, hebrew 1255, turkish 1254,
// greek 1253, cyrillic 1251 (names matched on their own length, any case), a
// decimal number that page; 0 for anything else.
std::uint32_t PolishCodePageOf(const char* value);

// Level0= ... Level9= of the header.
enum class PolishLevelKey { kNotLevel, kLevel, kBad };
// kLevel with the level and its bit count; kBad for a level above 9 or one
// not followed directly by "="; kNotLevel when no digit follows "Level" (or
// the line is no Level key at all, Levels= included).
PolishLevelKey PolishParseLevelKey(const char* line, int& level, std::int32_t& bits);

// Numbers1=: the index of the first point, then groups O (odd), E (even), N
// (consecutive) of a first and a last number.
struct PolishNumberGroup {
  bool present = false;
  std::int32_t first = 0;
  std::int32_t last = 0;
};
struct PolishHouseNumbers {
  std::int32_t startIndex = 0;
  PolishNumberGroup odd;
  PolishNumberGroup even;
  PolishNumberGroup consecutive;
};
// True when at least one group is complete.
bool PolishParseHouseNumbers(const char* value, PolishHouseNumbers& numbers);

// RoadSign=: six numbers (any other character separates them): flags of sign
// 1 and 2, their directions, their numbers. False (nothing written) without
// exactly six. A sign whose flag is set takes its direction and number; with
// both flags clear sign 1 takes its number alone. Unset directions stay
// -7200, unset numbers 0.
inline constexpr std::int32_t kPolishNoSignDirection = -7200;
bool PolishParseRoadSign(const char* value, std::int32_t directions[2], std::int32_t numbers[2]);

// RouteParam=: speed class, road class, then up to ten flags that become bits
// 1, 2, 4 ... 512 (the first is one-way). Missing classes stay -1.
struct PolishRouteParam {
  std::int32_t speedClass = -1;
  std::int32_t roadClass = -1;
  std::uint32_t flags = 0;
};
PolishRouteParam PolishParseRouteParam(const char* value);
