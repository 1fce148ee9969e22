#include "script/core/format_value.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/win/c_locale.h"

namespace script::detail {
namespace {

// Widths and precisions beyond the longest result cannot show.
constexpr int kLargestField = 65534;
// The text form formats at most this many units of the value.
constexpr std::size_t kLargestTextValue = 32767;

bool isOneOf(char16_t c, const char* set) { return c < 0x80 && c != 0 && std::strchr(set, static_cast<char>(c)); }

// The first '%' followed, somewhere behind it, by a letter that selects a
// form ('l' and 'h' select the integer form and the scan goes on; flags,
// widths and any other character are passed over).
bool selectsAForm(std::u16string_view format) {
  const std::size_t percent = format.find(u'%');
  if (percent == std::u16string_view::npos) return false;
  for (std::size_t i = percent + 1; i < format.size(); ++i)
    if (isOneOf(format[i], "diuxXcfeEgGs")) return true;
  return false;
}

// One conversion as the C library reads it: "%" flags width .precision length
// letter. A '*' or an unknown letter makes it one the formatter never sees.
struct Conversion {
  std::size_t end = 0;  // behind the letter (or where reading stopped)
  bool usable = false;
  std::string flags;
  std::optional<int> width, precision;
  bool longLong = false;     // "ll", "I64": a 64-bit argument
  std::string shortLength;   // "h" or "hh", kept for the integer form
  char letter = 0;
};

int readDigits(std::u16string_view format, std::size_t& i) {
  int value = 0;
  for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i)
    value = std::min(value * 10 + (format[i] - u'0'), kLargestField);
  return value;
}

Conversion readConversion(std::u16string_view format, std::size_t percent) {
  Conversion c;
  std::size_t i = percent + 1;
  const auto at = [&](std::size_t k) { return k < format.size() ? format[k] : u'\0'; };
  for (; isOneOf(at(i), "-+ #0"); ++i) c.flags.push_back(static_cast<char>(format[i]));
  if (at(i) == u'*') {
    c.end = i + 1;
    return c;
  }
  if (at(i) >= u'0' && at(i) <= u'9') c.width = readDigits(format, i);
  if (at(i) == u'.') {
    ++i;
    if (at(i) == u'*') {
      c.end = i + 1;
      return c;
    }
    c.precision = readDigits(format, i);
  }
  const auto take = [&](std::u16string_view word) {
    if (format.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
  };
  if (take(u"hh")) c.shortLength = "hh";
  else if (take(u"h")) c.shortLength = "h";
  else if (take(u"ll") || take(u"I64") || take(u"q")) c.longLong = true;
  else
    for (const std::u16string_view ignored : {u"I32", u"l", u"L", u"I", u"w", u"j", u"z", u"t"})
      if (take(ignored)) break;  // the argument is 32 bits or a double whatever they say
  if (i >= format.size()) {
    c.end = format.size();
    return c;
  }
  c.end = i + 1;
  if (isOneOf(format[i], "diouxXcfFeEgGaAsS%")) {
    c.letter = static_cast<char>(format[i]);
    c.usable = true;
  }
  return c;
}

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Pads to the conversion's width: on the right for '-', with zeros behind a
// sign for '0' (numbers only), else with blanks on the left.
std::u16string padded(std::u16string text, const Conversion& c, bool zerosAllowed) {
  if (!c.width || text.size() >= static_cast<std::size_t>(*c.width)) return text;
  const std::size_t missing = static_cast<std::size_t>(*c.width) - text.size();
  if (c.flags.find('-') != std::string::npos) return text.append(missing, u' ');
  if (zerosAllowed && c.flags.find('0') != std::string::npos) {
    const std::size_t afterSign = !text.empty() && isOneOf(text[0], "+- ") ? 1 : 0;
    return text.insert(afterSign, missing, u'0');
  }
  return text.insert(0, missing, u' ');
}

std::string cFormatted(const std::string& pattern, auto value) {
  const int length = std::snprintf(nullptr, 0, pattern.c_str(), value);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, pattern.c_str(), value);
  return text;
}

std::string withoutFlags(const std::string& flags, const char* dropped) {
  std::string kept;
  for (const char f : flags)
    if (!std::strchr(dropped, f)) kept.push_back(f);
  return kept;
}

std::u16string formatInteger(const Conversion& c, std::int32_t value) {
  if (c.letter == 'c') return padded(std::u16string(1, static_cast<char16_t>(value & 0xFFFF)), c, false);
  std::string pattern = "%" + c.flags;
  if (c.width) pattern += std::to_string(*c.width);
  if (c.precision) pattern += "." + std::to_string(*c.precision);
  if (c.longLong) return widen(cFormatted(pattern + "ll" + c.letter, static_cast<long long>(value)));
  return widen(cFormatted(pattern + c.shortLength + c.letter, static_cast<int>(value)));
}

// The exponent printed with at least three digits (1.000000e+010), as the
// script language has always printed reals.
void widenExponent(std::string& text) {
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string::npos || e + 1 >= text.size() || (text[e + 1] != '+' && text[e + 1] != '-')) return;
  std::size_t digits = 0;
  while (e + 2 + digits < text.size() && text[e + 2 + digits] >= '0' && text[e + 2 + digits] <= '9') ++digits;
  if (digits < 3) text.insert(e + 2, 3 - digits, '0');
}

std::u16string formatReal(const Conversion& c, double value) {
  std::string pattern = "%" + withoutFlags(c.flags, "-0");
  if (c.precision) pattern += "." + std::to_string(*c.precision);
  std::string text;
  {
    const platform::win::CLocaleScope scope;
    text = cFormatted(pattern + c.letter, value);
  }
  if (isOneOf(static_cast<char16_t>(c.letter), "eEgG")) widenExponent(text);
  const bool finite = value - value == 0.0;
  return padded(widen(text), c, finite);
}

std::u16string formatText(const Conversion& c, const kwxVariant& value) {
  std::u16string text = value.ToWideString();
  if (text.size() > kLargestTextValue) text.resize(kLargestTextValue);
  if (c.precision) text.resize(std::min(text.size(), static_cast<std::size_t>(*c.precision)));
  return padded(std::move(text), c, false);
}

std::u16string formatOne(const Conversion& c, const kwxVariant& value) {
  if (isOneOf(static_cast<char16_t>(c.letter), "diouxXc")) return formatInteger(c, value.ToInt());
  if (isOneOf(static_cast<char16_t>(c.letter), "sS")) return formatText(c, value);
  return formatReal(c, value.ToDouble());
}

}  // namespace

std::u16string formatValue(std::u16string_view format, const kwxVariant& value, std::size_t maxChars) {
  if (!selectsAForm(format)) return std::u16string(format.substr(0, std::min(format.size(), maxChars)));
  std::u16string out;
  bool formatted = false;
  for (std::size_t i = 0; i < format.size() && out.size() <= maxChars;) {
    if (format[i] != u'%') {
      out.push_back(format[i++]);
      continue;
    }
    const Conversion c = readConversion(format, i);
    if (c.usable && c.letter == '%') {
      out.push_back(u'%');
    } else if (c.usable && !formatted) {
      out += formatOne(c, value);
      formatted = true;
    } else {
      out.append(format.substr(i, c.end - i));
    }
    i = c.end;
  }
  // A text of C strings ends at its first zero ("%c" of 0).
  out.resize(std::min({out.size(), out.find(u'\0'), maxChars}));
  return out;
}

}  // namespace script::detail
