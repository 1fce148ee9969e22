#include "support/tool/detail/reg_names.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace tool::detail {
namespace {

// Store names are UTF-8 (file names and chart names alike). The C.UTF-8
// locale gives full simple case mapping without touching the process's
// global locale; without it only ASCII letters fold.
locale_t caseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Marks a byte that does not start a valid sequence: a lone surrogate code
// point, which no case mapping touches, so it equals only the same byte.
constexpr std::uint32_t kInvalidByteBase = 0xDC00;

// Number of continuation bytes a lead byte announces, or -1 when it cannot
// start a sequence.
int continuationCount(unsigned lead) {
  if (lead < 0x80) return 0;
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// Reads one code point and advances the text past it.
std::uint32_t nextCodePoint(const unsigned char*& text) {
  const unsigned lead = text[0];
  const int extra = continuationCount(lead);
  if (extra == 0) {
    ++text;
    return lead;
  }
  bool valid = extra > 0;
  std::uint32_t value = valid ? lead & (0x3Fu >> extra) : 0;
  // Stops at the terminator: it is no continuation byte.
  for (int i = 1; valid && i <= extra; ++i) {
    valid = (text[i] & 0xC0) == 0x80;
    value = value << 6 | (text[i] & 0x3F);
  }
  const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  valid = valid && value >= smallest[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  if (!valid) {
    ++text;
    return kInvalidByteBase + lead;
  }
  text += extra + 1;
  return value;
}

std::uint32_t fold(std::uint32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  const locale_t locale = caseLocale();
  if (!locale || (c >= 0xD800 && c <= 0xDFFF)) return c;
  return static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace

bool equalNamesIgnoringCase(const char* a, const char* b) {
  auto* p = reinterpret_cast<const unsigned char*>(a);
  auto* q = reinterpret_cast<const unsigned char*>(b);
  while (*p && *q) {
    if (fold(nextCodePoint(p)) != fold(nextCodePoint(q))) return false;
  }
  return *p == *q;
}

}  // namespace tool::detail
