#pragma once
// The criteria of DBRecordset's finds ("Name = 'abc'", "ID>=5",
// "Born < #1990-01-01#", "Name LIKE 'Ab*'") and the order of field values
// that finds and seeks compare by.

#include <optional>
#include <string>
#include <string_view>

#include "script/core/values.h"

namespace script::db::detail {

enum class Comparison { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like };

struct FindCriterion {
  std::string field;
  Comparison comparison = Comparison::Equal;
  kwxVariant value;  // a text, a real or a date
};

// One field, one comparison and one value: a 'quoted' text ('' for a quote),
// a #date# (year-month-day or month/day/year, an optional time), a number or a
// bare word. Nothing for anything else.
std::optional<FindCriterion> parseFindCriterion(std::u16string_view text);

// The order of two field values: NULL before everything; numbers, dates and
// booleans by value (a text compared with a number read as a number); texts
// by UTF-16 units, ignoring case when asked; byte arrays by their bytes.
int compareFieldValues(const kwxVariant& a, const kwxVariant& b, bool ignoreCase);

bool criterionMatches(const FindCriterion& criterion, const kwxVariant& value);

}  // namespace script::db::detail
