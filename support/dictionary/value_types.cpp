// Sizes, null values and default formats of the attribute value types.

#include <cfloat>
#include <cstring>

#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/detail/value_bytes.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace {

using namespace dictionary::detail;

int attrType(std::int16_t item, const DictHandle* handle) { return normalisedType(Dict_GetAttrType(item, handle)); }

}  // namespace

// Zero covers both types of varying length and unknown types, so a caller that must tell them
// apart has to test the type number, as Dict_CheckValue does.
std::size_t Dict_TypeSize(int type) {
  switch (normalisedType(type)) {
    case 1:
    case 4:
    case 252:
      return 1;
    case 5:
    case 10:
    case 14:
    case 251:
      return 2;
    case 6:
    case 7:
    case 9:
    case 250:
      return 4;
    case 3:
    case 11:
      return 8;
    default:
      return 0;
  }
}

// A fixed size is returned without reading the value, so a null pointer is fine there; for a type
// of varying length it gives 0. The other sizes include the count or terminator: a type 22 list of
// 3 elements takes 2 + 6 = 8 bytes.
std::size_t Dict_ValueSize(std::int16_t item, const DictHandle* handle, const void* value) {
  const int type = attrType(item, handle);
  if (const std::size_t fixed = Dict_TypeSize(type); fixed != 0 || !value) return fixed;
  const auto* bytes = static_cast<const char*>(value);
  switch (type) {
    case 2:
      return 1 + byteAt(value, 0);
    case 22:
      return 2 + 2 * static_cast<std::size_t>(getU16(value));
    case 8:
      return Tool_NationalTextSize(bytes);
    case 12:
      return 2 * (wideUnits(value) + 1);
    case 13:
      return 3 + Tool_NationalTextSize(bytes + 3);
    default:
      return 0;
  }
}

// The result is a string literal: it stays valid and must not be freed. FormattedAttribute falls
// back on it when an attribute's own format is refused.
const char* Dict_TypeFormat(int type) {
  switch (normalisedType(type)) {
    case 1:
    case 2:
    case 8:
    case 12:
    case 13:
    case 14:
    case 22:
      return "%s";
    case 3:
      return "%lf";
    case 4:
    case 5:
    case 6:
      return "%ld";
    case 7:
    case 9:
    case 250:
    case 251:
    case 252:
      return "%lu";
    case 10:
      return "%2s";
    case 11:
      return "%.1lf";
    default:
      return "unknown format";
  }
}

const char* Dict_GetValueFormat(std::int16_t item, const DictHandle* handle) {
  const char* format = Dict_GetAttrFormat(item, handle);
  return format ? format : Dict_TypeFormat(Dict_GetAttrType(item, handle));
}

// Null is a reserved value within each type's own range, so that value cannot be stored as data:
// 0x7FFF in type 5 always reads as null. A null pointer and unknown types count as null too. The
// cases must stay in step with Dict_SetNullValue.
bool Dict_IsNullValue(std::int16_t item, const DictHandle* handle, const void* value) {
  if (!value) return true;
  switch (attrType(item, handle)) {
    case 1:
    case 2:
    case 8:
    case 10:
      return byteAt(value, 0) == 0;
    case 3:
    case 11:
      // Exact comparison works here because Dict_SetNullValue stores this very constant.
      return getF64(value) == DBL_MAX;
    case 4:
      return byteAt(value, 0) == 127;
    case 5:
      return getU16(value) == 0x7FFF;
    case 6:
      return getU32(value) == 0x7FFFFFFF;
    case 7:
      // Any negative time is null, not only the -1 that Dict_SetNullValue writes.
      return static_cast<std::int32_t>(getU32(value)) < 0;
    case 9:
    case 250:
      return getU32(value) == 0xFFFFFFFF;
    case 12:
    case 14:
    case 22:
      return getU16(value) == 0;
    case 13:
      return byteAt(value, 3) == 0;
    case 251:
      return getU16(value) == 0xFFFF;
    case 252:
      return byteAt(value, 0) == 255;
    default:
      return true;
  }
}

// Writes just the bytes Dict_IsNullValue looks at and leaves the rest of the value as it was. No
// size is checked here, so the caller must provide the room: type 13 needs 4 bytes, since its mark
// lies behind the 3-byte prefix. An unknown type writes nothing.
void Dict_SetNullValue(std::int16_t item, const DictHandle* handle, void* value) {
  if (!value) return;
  switch (attrType(item, handle)) {
    case 1:
    case 2:
    case 8:
    case 10:
      putU8(value, 0);
      return;
    case 3:
    case 11:
      putF64(value, DBL_MAX);
      return;
    case 4:
      putU8(value, 127);
      return;
    case 5:
      putU16(value, 0x7FFF);
      return;
    case 6:
      putU32(value, 0x7FFFFFFF);
      return;
    case 7:
    case 9:
    case 250:
      putU32(value, 0xFFFFFFFF);
      return;
    case 12:
    case 14:
    case 22:
      putU16(value, 0);
      return;
    case 13:
      putU8(static_cast<std::uint8_t*>(value) + 3, 0);
      return;
    case 251:
      putU16(value, 0xFFFF);
      return;
    case 252:
      putU8(value, 255);
      return;
    default:
      return;
  }
}

// Returns the number as stored, counted from 1 because 0 is the null value, or -1 if nothing
// matches. The comparison is exact, including case, and the first of several equal names wins.
int Dict_FindValueByName(const char* text, std::int16_t item, const DictHandle* handle) {
  const int type = attrType(item, handle);
  if (!text || (type != 1 && type != 2 && type != 14 && type != 22)) return -1;
  // The list of names is found once: a chart's reading asks for every
  // enumerated value it meets (thousands), and each name looked up through
  // the item again cost as much as the comparison many times over.
  const DictNode* node = itemNode(handle, item);
  if (!node || node->type != DICT_DATUM) return -1;
  const DictNode* names = childOf(node, DICT_KEY_VALUES);
  const int count = countOf(names);
  for (int n = 0; n < count; ++n) {
    const char* name = textAt(names, n);
    if (name && std::strcmp(name, text) == 0) return n + 1;
  }
  return -1;
}

namespace {

// Division by 4 is enough for the years 1970 to 2030 that Dict_DateTimeToSeconds admits: 2000, the
// one century year among them, is a leap year. A range reaching 2100 would need the full rule.
bool isLeapYear(int year) { return year % 4 == 0; }

// The month must be 1 to 12, since it indexes the table; the caller checks it first.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::int32_t Dict_DateTimeToSeconds(int year, int month, int day, int hour, int minute, int second) {
  // The upper year keeps the result within 32 bits: the last second of 2030 is 1924991999, below
  // 2147483647. The month is checked before the next line uses it as an index.
  if (year < 1970 || year > 2030 || month < 1 || month > 12) return -1;
  if (day < 0 || day > daysInMonth(year, month)) return -1;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return -1;
  std::int32_t days = 0;
  for (int y = 1970; y < year; ++y) days += isLeapYear(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += daysInMonth(year, m);
  // The first of a month adds no day: 2 January 1970, 01:00 is 1 day and 1 hour, which gives
  // 90000.
  days += day - 1;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}
