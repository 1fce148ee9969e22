/*
 * Reads a search criterion such as [Name] = 'Smith' into a field name, a comparison and a typed
 * value, and tests field values against it. The parser moves one index from left to right and
 * answers nothing as soon as a part does not fit or text is left over. Matching ranks the field's
 * value against the criterion's by number, bytes or text, except for LIKE, which goes to a
 * wildcard match. No state is kept between calls, so one parsed criterion can serve many records.
 */
#include "script/db/detail/find_criterion.h"

#include <algorithm>
#include <cstdio>

#include "platform/win/case_map.h"
#include "platform/win/files.h"
#include "script/core/ansi_text.h"
#include "script/core/number_text.h"
#include "script/core/ole_date.h"

namespace script::db::detail {
namespace {

bool isBlankUnit(char16_t c) { return c == u' ' || c == u'\t'; }

bool isNumberLike(const kwxVariant& v) {
  return v.IsNumber() || v.Type() == VT_DATE || v.Type() == VT_BOOL || v.Type() == VT_I8;
}

double numberOf(const kwxVariant& v) {
  switch (v.Type()) {
    case VT_DATE: return v.GetDouble();
    // True counts as -1, the automation value, so a true field matches "= -1" but not "= 1". Only
    // the low 16 bits hold the Boolean.
    case VT_BOOL: return (v.IntValue() & 0xFFFF) != 0 ? -1.0 : 0.0;
    case VT_I8: return static_cast<double>(v.Int64Value());
    default: return v.ToDouble();
  }
}

// "2023-07-01", "2023-07-01 12:30:05", "07/01/2023" and "07/01/2023 12:30".
std::optional<double> dateOfText(const std::string& text) {
  script::DateParts p;
  // %n stores the characters consumed and is not counted in the result, so 3 means the whole date
  // was read. For "07/01/2023" the first pattern stops after 7, and the second then overwrites all
  // three parts.
  int read = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d%n", &p.year, &p.month, &p.day, &read) != 3 &&
      std::sscanf(text.c_str(), "%d/%d/%d%n", &p.month, &p.day, &p.year, &read) != 3)
    return std::nullopt;
  const std::string rest = text.substr(static_cast<std::size_t>(read));
  if (rest.find_first_not_of(" ") != std::string::npos) {
    int timeRead = 0;
    const int parts = std::sscanf(rest.c_str(), " %d:%d:%d%n", &p.hour, &p.minute, &p.second, &timeRead);
    if (parts < 2) return std::nullopt;
    // With "12:30" the first scan ends before its %n and leaves timeRead at 0, so the shorter
    // pattern is run to learn where the time ends.
    if (parts == 2) std::sscanf(rest.c_str(), " %d:%d%n", &p.hour, &p.minute, &timeRead);
    if (rest.find_first_not_of(" ", static_cast<std::size_t>(timeRead)) != std::string::npos) return std::nullopt;
  }
  return script::oleDateFromParts(p);
}

// Accepts a sign, digits and one point only. "-1.5" is a number, while "1e5", "12abc" and a lone
// "-" are not and stay text for the caller.
std::optional<double> numberOfText(std::u16string_view text) {
  const std::string ascii = script::ansiFromWide(text);
  if (ascii.empty()) return std::nullopt;
  std::size_t i = 0;
  if (ascii[i] == '+' || ascii[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < ascii.size(); ++i) {
    if (ascii[i] >= '0' && ascii[i] <= '9') digits = true;
    else if (ascii[i] == '.' && !point) point = true;
    else return std::nullopt;
  }
  if (!digits) return std::nullopt;
  return script::detail::leadingReal(text);
}

// Compares unit by unit without language rules; when one text begins the other, the shorter ranks
// first, so "ab" comes before "abc".
int compareUnits(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = ignoreCase ? platform::win::lowerCaseUnit(a[i]) : a[i];
    const char16_t y = ignoreCase ? platform::win::lowerCaseUnit(b[i]) : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::optional<FindCriterion> parseFindCriterion(std::u16string_view text) {
  FindCriterion c;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && isBlankUnit(text[i])) ++i;
  };
  skipBlanks();
  std::u16string field;
  if (i < text.size() && text[i] == u'[') {
    // Brackets let a field name contain blanks or operator characters; without them the name ends
    // at the first of these, so "ID>=5" gives "ID".
    const std::size_t close = text.find(u']', i);
    if (close == std::u16string_view::npos) return std::nullopt;
    field = text.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    const std::size_t start = i;
    const std::u16string_view operatorStart = u"=<>!";
    while (i < text.size() && !isBlankUnit(text[i]) && operatorStart.find(text[i]) == std::u16string_view::npos) ++i;
    field = text.substr(start, i - start);
  }
  if (field.empty()) return std::nullopt;
  c.field = script::ansiFromWide(field);
  skipBlanks();
  const auto take = [&](std::u16string_view word) {
    if (text.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
  };
  const auto takeLike = [&] {
    if (text.size() - i < 4) return false;
    for (std::size_t k = 0; k < 4; ++k)
      if (platform::win::upperCaseUnit(text[i + k]) != u"LIKE"[k]) return false;
    // A blank, a quote or the end must follow, so that a longer word such as LIKELY is not taken
    // for the operator.
    if (i + 4 < text.size() && !isBlankUnit(text[i + 4]) && text[i + 4] != u'\'') return false;
    i += 4;
    return true;
  };
  // The two-character operators are tried first; otherwise "<=5" would be read as "<" with the
  // value "=5".
  if (take(u"<=")) c.comparison = Comparison::LessEqual;
  else if (take(u">=")) c.comparison = Comparison::GreaterEqual;
  else if (take(u"<>") || take(u"!=")) c.comparison = Comparison::NotEqual;
  else if (take(u"=")) c.comparison = Comparison::Equal;
  else if (take(u"<")) c.comparison = Comparison::Less;
  else if (take(u">")) c.comparison = Comparison::Greater;
  else if (takeLike()) c.comparison = Comparison::Like;
  else return std::nullopt;
  skipBlanks();
  if (i >= text.size()) return std::nullopt;
  if (text[i] == u'\'') {
    std::u16string value;
    for (++i;; ++i) {
      if (i >= text.size()) return std::nullopt;
      if (text[i] == u'\'') {
        // A doubled quote stands for one quote inside the text: 'O''Brien' gives O'Brien.
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
          value.push_back(u'\'');
          ++i;
          continue;
        }
        ++i;
        break;
      }
      value.push_back(text[i]);
    }
    c.value.InitWideText(value);
  } else if (text[i] == u'#') {
    const std::size_t close = text.find(u'#', i + 1);
    if (close == std::u16string_view::npos) return std::nullopt;
    const std::optional<double> date = dateOfText(script::ansiFromWide(text.substr(i + 1, close - i - 1)));
    if (!date) return std::nullopt;
    c.value.InitDate(*date);
    i = close + 1;
  } else {
    std::size_t end = text.size();
    while (end > i && isBlankUnit(text[end - 1])) --end;
    // An unquoted value runs to the end of the text, inner blanks included, and becomes a number
    // only if the whole of it reads as one.
    const std::u16string_view word = text.substr(i, end - i);
    if (const std::optional<double> number = numberOfText(word)) c.value.InitDouble(*number);
    else c.value.InitWideText(word);
    i = end;
  }
  skipBlanks();
  if (i != text.size()) return std::nullopt;
  return c;
}

int compareFieldValues(const kwxVariant& a, const kwxVariant& b, bool ignoreCase) {
  const bool aNull = a.Type() == VT_NULL || a.Type() == VT_EMPTY;
  const bool bNull = b.Type() == VT_NULL || b.Type() == VT_EMPTY;
  // Nulls and empty values equal each other and rank below everything else.
  if (aNull || bNull) return aNull == bNull ? 0 : aNull ? -1 : 1;
  if (isNumberLike(a) || isNumberLike(b)) {
    const double x = a.IsString() ? script::detail::leadingReal({a.Text(), a.TextLength()}) : numberOf(a);
    // One number is enough to compare both sides as numbers: the text "9" ranks below 10, although
    // as text it would rank above "10".
    const double y = b.IsString() ? script::detail::leadingReal({b.Text(), b.TextLength()}) : numberOf(b);
    return (x > y) - (x < y);
  }
  if (a.Array() || b.Array()) {
    const std::vector<std::uint8_t> none;
    // A value without an array counts as no bytes, so it ranks before a non-empty array.
    const std::vector<std::uint8_t>& x = a.Array() ? a.Array()->data : none;
    const std::vector<std::uint8_t>& y = b.Array() ? b.Array()->data : none;
    return x == y ? 0 : x < y ? -1 : 1;
  }
  return compareUnits(a.ToWideString(), b.ToWideString(), ignoreCase);
}

bool criterionMatches(const FindCriterion& criterion, const kwxVariant& value) {
  if (criterion.comparison == Comparison::Like) {
    if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return false;
    std::string pattern = script::ansiFromWide(criterion.value.ToWideString());
    // The matcher's sign for any run of characters is *, so 'Sm%' is passed as "Sm*". A * already
    // in the pattern works as a wildcard too.
    std::replace(pattern.begin(), pattern.end(), '%', '*');
    return platform::win::wildcardMatch(pattern, script::ansiFromWide(value.ToWideString()));
  }
  // A null field matches no comparison, not even "<>".
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return false;
  const int order = compareFieldValues(value, criterion.value, true);
  switch (criterion.comparison) {
    case Comparison::Equal: return order == 0;
    case Comparison::NotEqual: return order != 0;
    case Comparison::Less: return order < 0;
    case Comparison::Greater: return order > 0;
    case Comparison::LessEqual: return order <= 0;
    case Comparison::GreaterEqual: return order >= 0;
    default: return false;
  }
}

}  // namespace script::db::detail
