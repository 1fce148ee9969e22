/*
 * Reads one value from a string or a file by a scanf format with a single conversion.
 * parseScanFormat splits the format into the text before the conversion, the conversion itself and
 * the text after it, and settles the width. scanText and scanFile rebuild a C format from those
 * parts and hand it to runScan, which supplies a target of the matching type and size and wraps
 * what was read in a kwxVariant.
 */
#include "script/core/detail/scan_value.h"

#include <cstring>
#include <cwchar>
#include <type_traits>
#include <vector>

#include "platform/win/c_locale.h"
#include "script/core/ansi_text.h"

namespace script::detail {
namespace {

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Codes from 0x80 up are refused before the cast, which would turn U+0164 into 'd'; zero is
// refused because strchr would find the set's own terminator.
bool inLetters(char16_t c, const char* set) { return c < 0x80 && c != 0 && std::strchr(set, static_cast<char>(c)); }

// The C conversion of the rebuilt format: "%" [*] [width] length letter.
std::string conversionText(const ScanFormat& f, bool wide) {
  std::string text = "%";
  if (f.suppressed) text += '*';
  if (f.width != 0) text += std::to_string(f.width);
  switch (f.kind) {
    case ScanKind::Real64: text += 'l'; break;
    case ScanKind::Int16: text += 'h'; break;
    case ScanKind::Char:
    case ScanKind::Text:
      // In standard C a plain %s or %c in a wide scan stores multibyte chars; the l makes it fill
      // the wchar_t buffer of runScan.
      if (wide) text += 'l';
      break;
    // Int32 gets no length even when the script wrote %ld: its target is an int, and a long may be
    // wider.
    default: break;
  }
  text += f.letter;
  return text;
}

std::wstring toWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string fromWide(const wchar_t* text, std::size_t length) {
  std::u16string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char16_t>(text[i]));
  return out;
}

kwxVariant intValue(std::int32_t value) {
  kwxVariant v;
  v.InitInt(value);
  return v;
}

kwxVariant realValue(double value) {
  kwxVariant v;
  v.InitDouble(value);
  return v;
}

// Runs one scan with the rebuilt format: scanner(format, target) answers the
// number of assignments. The targets are sized by the format's bounds.
template <class Char, class Scanner>
std::optional<kwxVariant> runScan(const ScanFormat& f, const std::basic_string<Char>& cFormat, Scanner scanner,
                                  auto textOf) {
  const platform::win::CLocaleScope scope;  // "2.5", whatever the program's locale
  if (f.suppressed) {
    // The scan still runs, so a file moves past the matched input, but nothing is assigned and
    // there is no value to return.
    scanner(cFormat.c_str(), static_cast<void*>(nullptr));
    return std::nullopt;
  }
  switch (f.kind) {
    case ScanKind::Real32: {
      float value = 0;
      if (scanner(cFormat.c_str(), &value) != 1) return std::nullopt;
      // The float is widened, so 0.1 read with %f comes back as about 0.100000001.
      return realValue(value);
    }
    case ScanKind::Real64: {
      double value = 0;
      if (scanner(cFormat.c_str(), &value) != 1) return std::nullopt;
      return realValue(value);
    }
    case ScanKind::Int32: {
      int value = 0;
      if (scanner(cFormat.c_str(), &value) != 1) return std::nullopt;
      return intValue(value);
    }
    case ScanKind::Int16: {
      short value = 0;
      if (scanner(cFormat.c_str(), &value) != 1) return std::nullopt;
      return intValue(value);
    }
    case ScanKind::Char: {
      // %5c stores five characters and no terminator; only the first becomes the result.
      std::vector<Char> chars(f.width + 1, Char());
      if (scanner(cFormat.c_str(), chars.data()) != 1) return std::nullopt;
      using Unsigned = std::make_unsigned_t<Char>;
      // Made unsigned first, so a byte 0xE9 gives 233 and not -23 where char is signed.
      return intValue(static_cast<std::int32_t>(static_cast<Unsigned>(chars[0]) & 0xFFFFu));
    }
    case ScanKind::Text: {
      std::vector<Char> chars(f.width + 1, Char());
      if (scanner(cFormat.c_str(), chars.data()) != 1) return std::nullopt;
      kwxVariant v;
      v.InitWideText(textOf(chars.data()));
      return v;
    }
  }
  return std::nullopt;
}

}  // namespace

ScanFormat parseScanFormat(std::u16string_view format) {
  ScanFormat f;
  const std::size_t percent = format.find(u'%');
  // Exactly one '%' is taken; a format with none or with several, %% included, comes back not
  // accepted.
  if (percent == std::u16string_view::npos || format.find(u'%', percent + 1) != std::u16string_view::npos) return f;
  std::size_t at = percent + 1;
  while (at < format.size() && !isAsciiLetter(format[at])) ++at;
  if (at >= format.size()) return f;
  const std::u16string_view between = format.substr(percent + 1, at - (percent + 1));
  bool longForm = false;
  std::size_t letterAt = at;
  if (format[at] == u'l' || format[at] == u'h') {
    longForm = format[at] == u'l';
    if (at + 1 >= format.size()) return f;
    letterAt = at + 1;
  }
  const char16_t letter = format[letterAt];
  if (format[at] == u'h') {
    if (!inLetters(letter, "diouxX")) return f;
    f.kind = ScanKind::Int16;
  } else if (inLetters(letter, "eEfgG")) {
    f.kind = longForm ? ScanKind::Real64 : ScanKind::Real32;
  } else if (inLetters(letter, "diouxX")) {
    f.kind = ScanKind::Int32;
  } else if (letter == u'c') {
    f.kind = ScanKind::Char;
  } else if (letter == u's') {
    f.kind = ScanKind::Text;
  } else {
    return f;
  }
  f.accepted = true;
  f.letter = static_cast<char>(letter);
  f.prefix.assign(format.substr(0, percent));
  f.suffix.assign(format.substr(letterAt + 1));

  // What stands between '%' and the letter: an optional '*' and a width.
  std::size_t i = 0;
  if (i < between.size() && between[i] == u'*') f.suppressed = true, ++i;
  // The width is capped after each digit, so a long run of digits cannot overflow it.
  std::size_t width = 0;
  for (; i < between.size() && between[i] >= u'0' && between[i] <= u'9'; ++i)
    width = std::min<std::size_t>(width * 10 + (between[i] - u'0'), kLargestScannedText);
  // Anything left over, such as the .2 in %.2f, leaves the format accepted but bars it from
  // scanning.
  f.scannable = i == between.size();
  // A text needs a bound because runScan sizes its buffer by it, so %s and %0s both take the
  // largest. For numbers 0 stays and means that no width is written.
  if (f.kind == ScanKind::Text) f.width = width == 0 ? kLargestScannedText : width;
  else if (f.kind == ScanKind::Char) f.width = width == 0 ? 1 : width;
  else f.width = width;
  return f;
}

std::optional<kwxVariant> scanText(std::u16string_view text, const ScanFormat& f) {
  if (!f.accepted || !f.scannable) return std::nullopt;
  // The input ends at its first NUL; without one, find gives npos and min picks the whole size.
  const std::wstring input = toWide(text.substr(0, std::min(text.size(), text.find(u'\0'))));
  const std::string conversion = conversionText(f, true);
  const std::wstring cFormat =
      toWide(f.prefix) + std::wstring(conversion.begin(), conversion.end()) + toWide(f.suffix);
  const auto scanner = [&](const wchar_t* format, void* target) { return std::swscanf(input.c_str(), format, target); };
  return runScan<wchar_t>(f, cFormat, scanner, [](const wchar_t* t) { return fromWide(t, std::wcslen(t)); });
}

std::optional<kwxVariant> scanFile(std::FILE* stream, const ScanFormat& f) {
  if (!f.accepted || !f.scannable) return std::nullopt;
  // The stream is read as bytes, so prefix and suffix are converted first, and a width counts
  // bytes here instead of wide characters.
  const std::string cFormat = script::fileTextFromWide(f.prefix) + conversionText(f, false) +
                              script::fileTextFromWide(f.suffix);
  const auto scanner = [&](const char* format, void* target) { return std::fscanf(stream, format, target); };
  return runScan<char>(f, cFormat, scanner, [](const char* t) { return script::wideFromFileText(t); });
}

}  // namespace script::detail
