// Text built-ins. Texts are UTF-16 and end at their first zero unit, as the
// C routines of the original saw them; positions are 1-based. A result built
// anew is cut to kMaxResultChars; a result that is a part of an argument
// (a trimmed or spanned text, the rest of a text) is not.

#include <algorithm>
#include <string>

#include "platform/win/case_map.h"
#include "script/core/interpreter.h"

namespace {

constexpr std::u16string_view kTrimBlanks = u" \t\r\n";

std::u16string_view leadingUnits(std::u16string_view text, std::size_t count) {
  return text.substr(0, std::min(text.size(), count));
}

// -1, 0 or 1 by unsigned UTF-16 units; a proper prefix is smaller.
int compareTextUnits(std::u16string_view a, std::u16string_view b) {
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}

// The case-insensitive comparison of the C run time: the difference of the
// first pair of units that differ after lower-casing (the end counts as 0).
int compareIgnoringCase(std::u16string_view a, std::u16string_view b) {
  for (std::size_t i = 0;; ++i) {
    const int x = i < a.size() ? platform::win::lowerCaseUnit(a[i]) : 0;
    const int y = i < b.size() ? platform::win::lowerCaseUnit(b[i]) : 0;
    if (x != y || x == 0) return x - y;
  }
}

// The rest of text from a 1-based start (below 1 counts as 1); empty beyond
// the end.
std::u16string_view textRestFrom(std::u16string_view text, std::int32_t start) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  return from >= text.size() ? std::u16string_view() : text.substr(from);
}

std::u16string_view textTrimLeft(std::u16string_view text, std::u16string_view set) {
  return text.substr(std::min(text.find_first_not_of(set), text.size()));
}

std::u16string_view textTrimRight(std::u16string_view text, std::u16string_view set) {
  const std::size_t last = text.find_last_not_of(set);
  return last == std::u16string_view::npos ? std::u16string_view() : text.substr(0, last + 1);
}

}  // namespace

int kwxProc::Builtin_StrLen_1() {
  PushInt(static_cast<std::int32_t>(PopStringView().size()));
  return 0;
}

int kwxProc::Builtin_StrFind_2() {
  const std::u16string_view sub = PopStringView();
  const std::u16string_view text = PopStringView();
  const std::size_t at = text.find(sub);
  PushInt(at == std::u16string_view::npos ? 0 : static_cast<std::int32_t>(at) + 1);
  return 0;
}

int kwxProc::Builtin_StrRFind_2() {
  const std::u16string_view chars = PopStringView();
  const std::u16string_view text = PopStringView();
  if (chars.empty()) {
    PushInt(static_cast<std::int32_t>(text.size()) + 1);
    return 0;
  }
  const std::size_t at = text.rfind(chars[0]);
  PushInt(at == std::u16string_view::npos ? 0 : static_cast<std::int32_t>(at) + 1);
  return 0;
}

int kwxProc::Builtin_StrLeft_2() {
  const std::int32_t count = PopInt();
  const std::u16string_view text = PopStringView();
  PushValueOf(leadingUnits(text, static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, kMaxResultChars))));
  return 0;
}

int kwxProc::Builtin_StrRight_2() {
  const std::int32_t count = PopInt();
  const std::u16string_view text = PopStringView();
  if (count < 0) PushValueOf(u"");
  else if (static_cast<std::size_t>(count) >= text.size()) PushValueOf(text);
  else PushValueOf(text.substr(text.size() - static_cast<std::size_t>(count)));
  return 0;
}

int kwxProc::Builtin_StrMid_3() {
  const std::int32_t count = PopInt();
  const std::int32_t start = PopInt();
  const std::u16string_view rest = textRestFrom(PopStringView(), start);
  if (count <= 0) PushValueOf(rest);
  else PushValueOf(leadingUnits(rest, std::min<std::size_t>(static_cast<std::size_t>(count), kMaxResultChars)));
  return 0;
}

int kwxProc::Builtin_StrMid_2() {
  const std::int32_t start = PopInt();
  PushValueOf(textRestFrom(PopStringView(), start));
  return 0;
}

int kwxProc::Builtin_StrUpr_1() {
  std::u16string text(leadingUnits(PopStringView(), kMaxResultChars));
  std::transform(text.begin(), text.end(), text.begin(), platform::win::upperCaseUnit);
  PushValueOf(text);
  return 0;
}

int kwxProc::Builtin_StrLwr_1() {
  std::u16string text(leadingUnits(PopStringView(), kMaxResultChars));
  std::transform(text.begin(), text.end(), text.begin(), platform::win::lowerCaseUnit);
  PushValueOf(text);
  return 0;
}

int kwxProc::Builtin_StrReverse_1() {
  std::u16string text(leadingUnits(PopStringView(), kMaxResultChars));
  std::reverse(text.begin(), text.end());
  PushValueOf(text);
  return 0;
}

int kwxProc::Builtin_StrICmp_2() {
  const std::u16string_view b = PopStringView();
  const std::u16string_view a = PopStringView();
  PushInt(compareIgnoringCase(a, b));
  return 0;
}

int kwxProc::Builtin_StrCmp_2() {
  const std::u16string_view b = PopStringView();
  const std::u16string_view a = PopStringView();
  PushInt(compareTextUnits(a, b));
  return 0;
}

int kwxProc::Builtin_StrInsert_3() {
  const std::u16string_view insert = PopStringView();
  const std::int32_t position = PopInt();
  std::u16string text(leadingUnits(PopStringView(), kMaxResultChars));
  const std::size_t at = position < 1 ? 0 : std::min(static_cast<std::size_t>(position) - 1, text.size());
  text.insert(at, leadingUnits(insert, kMaxResultChars - text.size()));
  PushValueOf(text);
  return 0;
}

int kwxProc::Builtin_StrSpanEx_2() {
  const std::u16string_view set = PopStringView();
  const std::u16string_view text = PopStringView();
  PushValueOf(text.substr(0, std::min(text.find_first_of(set), text.size())));
  return 0;
}

int kwxProc::Builtin_StrSpanIn_2() {
  const std::u16string_view set = PopStringView();
  const std::u16string_view text = PopStringView();
  PushValueOf(text.substr(0, std::min(text.find_first_not_of(set), text.size())));
  return 0;
}

int kwxProc::Builtin_StrReplace_3() {
  const std::u16string_view replacement = PopStringView();
  const std::u16string_view old = PopStringView();
  const std::u16string_view text = PopStringView();
  std::size_t at = old.empty() ? std::u16string_view::npos : text.find(old);
  if (at == std::u16string_view::npos) {
    PushValueOf(text);
    return 0;
  }
  std::u16string result;
  std::size_t from = 0;
  for (; at != std::u16string_view::npos; at = text.find(old, from)) {
    result.append(text.substr(from, at - from)).append(replacement);
    from = at + old.size();
    if (result.size() > kMaxResultChars) break;
  }
  result.append(text.substr(from));
  PushValueOf(result.size() > kMaxResultChars ? std::u16string(text) : result);
  return 0;
}

int kwxProc::Builtin_StrChar_2() {
  const std::int32_t position = PopInt();
  const std::u16string_view text = PopStringView();
  const bool inside = position >= 1 && static_cast<std::size_t>(position) <= text.size();
  PushInt(inside ? text[static_cast<std::size_t>(position) - 1] : 0);
  return 0;
}

int kwxProc::Builtin_StrSet_3() {
  const std::int32_t code = PopInt();
  const std::int32_t position = std::max(PopInt(), 1);
  std::u16string text(leadingUnits(PopStringView(), kMaxResultChars));
  if (static_cast<std::size_t>(position) <= text.size()) {
    text[static_cast<std::size_t>(position) - 1] = static_cast<char16_t>(code);
    text.resize(std::min(text.size(), text.find(u'\0')));  // the text ends at a zero set into it
  }
  PushValueOf(text);
  return 0;
}

int kwxProc::Builtin_StrLTrim_2() {
  const std::u16string_view set = PopStringView();
  PushValueOf(textTrimLeft(PopStringView(), set));
  return 0;
}

int kwxProc::Builtin_StrRTrim_2() {
  const std::u16string_view set = PopStringView();
  PushValueOf(textTrimRight(PopStringView(), set));
  return 0;
}

int kwxProc::Builtin_StrLTrim_1() {
  PushValueOf(textTrimLeft(PopStringView(), kTrimBlanks));
  return 0;
}

int kwxProc::Builtin_StrRTrim_1() {
  PushValueOf(textTrimRight(PopStringView(), kTrimBlanks));
  return 0;
}

// "StrToken*4" (source variable, delimiter, start, token variable) walks the
// variable's text: the token runs from start to the next delimiter, a tail of
// the text equal to the start of the delimiter counting as one; the result is
// the position behind the delimiter, 0 when no token is left. A start below 1
// counts as 1 (the original read in front of the text).
int kwxProc::Builtin_StrToken_4() {
  kwxVariant& token = PopVarRef();
  const std::int32_t start = PopInt();
  const std::u16string_view delimiter = PopStringView();
  const kwxVariant& source = PopVarRef();
  if (!source.IsString()) throw kwxException("wrong argument type - string expected");
  const std::u16string_view text(source.Text());
  const std::size_t length = text.size();
  const std::size_t first = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  std::size_t width = delimiter.size();
  std::size_t i = first;
  for (; i < length; ++i) {
    width = std::min(width, length - i);
    if (width > 0 && text.compare(i, width, delimiter.substr(0, width)) == 0) break;
  }
  if (i >= length) i = std::max(length, first);
  if (i <= first) {
    token.InitWideText(u"");
    PushInt(0);
    return 0;
  }
  const std::u16string piece(text.substr(first, i - first));  // the token may be the source
  token.InitWideText(piece);
  PushInt(static_cast<std::int32_t>(i + width + 1));
  return 0;
}

int kwxProc::Builtin_StrIsUnicode_1() {
  const std::u16string_view text = leadingUnits(PopStringView(), kwxProc::kScratchChars);
  PushInt(std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit > 0xFF; }) ? 1 : 0);
  return 0;
}
