#pragma once
// "StrScan*3" and "fscanf*3": one value read by a C scan format. The format
// is taken apart here and a scan format of our own is rebuilt from it, so the
// C scanner never sees a conversion without a bounded target ("%s" without a
// width, "%n", a second conversion).

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "script/core/values.h"

namespace script::detail {

enum class ScanKind { Real32, Real64, Int32, Int16, Char, Text };

struct ScanFormat {
  // False for a format "StrScan*3" refuses ("cannot parse format string
  // '%s'"): no '%', a second '%', no letter behind it, or a letter it does
  // not know.
  bool accepted = false;
  // False when the C scanner would reject the conversion (a flag or a
  // precision, which scan formats do not have): nothing is assigned.
  bool scannable = false;
  bool suppressed = false;  // "%*d": read, nothing assigned
  ScanKind kind = ScanKind::Int32;
  char letter = 'd';        // the C conversion letter
  std::size_t width = 0;    // bounded; 0 when none was given for a number
  std::u16string prefix, suffix;  // literal text around the conversion
};

// Texts and characters are read into at most this many units (or bytes).
inline constexpr std::size_t kLargestScannedText = 65534;

ScanFormat parseScanFormat(std::u16string_view format);

// The value the scan assigned, or nothing. scanText reads UTF-16 text;
// scanFile reads the stream's bytes, with texts and literals in the process's
// ANSI code page.
std::optional<kwxVariant> scanText(std::u16string_view text, const ScanFormat& format);
std::optional<kwxVariant> scanFile(std::FILE* stream, const ScanFormat& format);

}  // namespace script::detail
