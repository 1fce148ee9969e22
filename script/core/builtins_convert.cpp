// Built-ins that turn values into texts and back: "str", the code-page
// conversions, "printf*2" and "StrScan*3".

#include <string>

#include "platform/win/codepage.h"
#include "script/core/ansi_text.h"
#include "script/core/format_value.h"
#include "script/core/detail/scan_value.h"
#include "script/core/interpreter.h"

namespace {

// Longest byte result of "StrWide2Char*2" (the 8-bit scratch area).
constexpr std::size_t kLargestEncodedBytes = 131068;

// Bytes read in a code page as scripts number them; the empty text for a page
// that cannot be converted.
std::u16string decodedInPage(std::string_view bytes, std::int32_t page) {
  try {
    return platform::win::decode(bytes, script::scriptCodePage(page), {.undefinedBytesAsControls = true}).text;
  } catch (const platform::win::CodePageError&) {
    return std::u16string();
  }
}

std::u16string textOfValue(const kwxVariant& value) {
  std::u16string text = value.ToWideString();
  if (text.size() > kwxProc::kMaxResultChars) text.resize(kwxProc::kMaxResultChars);
  return text;
}

}  // namespace

int kwxProc::Builtin_str_1() {
  PushValueOf(textOfValue(PopValue()));
  return 0;
}

int kwxProc::Builtin_str_2() {
  const std::int32_t page = PopInt();
  const kwxVariant& value = PopValue();
  PushValueOf(decodedInPage(script::fileTextFromWide(textOfValue(value)), page));
  return 0;
}

// "StrChar2Wide*2" and "StrCharset*2": the text's bytes in the ANSI page,
// read again in the given page (a line read from a file in another page).
int kwxProc::Builtin_StrChar2Wide_2() {
  const std::int32_t page = PopInt();
  PushValueOf(decodedInPage(script::fileTextFromWide(PopStringView()), page));
  return 0;
}

int kwxProc::Builtin_StrCharset_2() { return Builtin_StrChar2Wide_2(); }

// The text's bytes in the given page, seen as ANSI text (to be written to a
// file with "fputs*2").
int kwxProc::Builtin_StrWide2Char_2() {
  const std::int32_t page = PopInt();
  const std::u16string_view text = PopStringView();
  std::string bytes;
  try {
    bytes = platform::win::encode(text, script::scriptCodePage(page), {.undefinedBytesAsControls = true}).bytes;
  } catch (const platform::win::CodePageError&) {
    bytes.clear();
  }
  if (bytes.size() > kLargestEncodedBytes) bytes.resize(kLargestEncodedBytes);
  PushValueOf(script::wideFromFileText(bytes));
  return 0;
}

int kwxProc::Builtin_printf_2() {
  const kwxVariant& value = PopValue();
  const std::u16string_view format = PopStringView();
  PushValueOf(script::detail::formatValue(format, value, kMaxResultChars));
  return 0;
}

void kwxProc::FailScanFormat(std::u16string_view format) {
  Fail("cannot parse format string '" + script::ansiFromWide(format) + "'");
}

int kwxProc::Builtin_StrScan_3() {
  kwxVariant& variable = PopVarRef();
  const std::u16string_view format = PopStringView();
  const std::u16string_view text = PopStringView();
  const script::detail::ScanFormat parsed = script::detail::parseScanFormat(format);
  if (!parsed.accepted) FailScanFormat(format);
  std::optional<kwxVariant> value = script::detail::scanText(text, parsed);
  if (value) variable = std::move(*value);
  PushInt(value ? 1 : 0);
  return 0;
}
