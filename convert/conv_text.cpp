#include "convert/conv_text.h"

#include <cstdarg>
#include <string_view>

#include "platform/win/c_locale.h"
#include "platform/win/files.h"
#include "support/tool/printf_text.h"

namespace {

std::string formatMessage(const char* format, va_list args) {
  platform::win::CLocaleScope cLocale;
  std::string text = tool::vprintfText(format ? format : "", args);
  if (text.size() > kConvMessageMax) text.resize(kConvMessageMax);
  return text;
}

template <typename Char>
std::int32_t replaceAllIn(std::basic_string<Char>& s, const Char* what, const Char* with) {
  if (!what || !*what) return 0;
  const std::basic_string_view<Char> pattern(what);
  const std::basic_string_view<Char> replacement = with ? std::basic_string_view<Char>(with) : std::basic_string_view<Char>();
  // Resuming at the match start could find the pattern inside the
  // replacement itself for ever; then the search resumes after it.
  const bool selfContaining = replacement.find(pattern) != std::basic_string_view<Char>::npos;
  std::int32_t count = 0;
  for (std::size_t at = s.find(pattern); at != std::basic_string<Char>::npos;) {
    s.replace(at, pattern.size(), replacement);
    ++count;
    at = s.find(pattern, selfContaining ? at + replacement.size() : at);
  }
  return count;
}

}  // namespace

std::string ConvFormatV(const char* format, va_list args) { return formatMessage(format, args); }

std::string& FormatStdString(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  out = formatMessage(format, args);
  va_end(args);
  return out;
}

std::string ConvFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = formatMessage(format, args);
  va_end(args);
  return out;
}

std::string ConvAppFilePath(const char* name) {
  const std::string given = name ? name : "";
  if (const auto found = platform::win::findDataFile(given)) return found->string();
  if (given.find_first_of("/\\") != std::string::npos) return given;
  const auto folder = platform::win::programFolder();
  return folder.empty() ? given : (folder / given).string();
}

std::string& StdStrAppend(std::string& s, const char* text) {
  if (text) s += text;
  return s;
}

std::string StdStrLeft(const std::string& s, std::size_t n) { return s.substr(0, n); }

std::string StdStrRight(const std::string& s, std::size_t n) { return n >= s.size() ? s : s.substr(s.size() - n); }

std::int32_t StdStrReplaceAll(std::string& s, const char* what, const char* with) { return replaceAllIn(s, what, with); }

std::int32_t WStrReplaceAll(std::u16string& s, const char16_t* what, const char16_t* with) {
  return replaceAllIn(s, what, with);
}
