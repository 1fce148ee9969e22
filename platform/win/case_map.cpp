#include "platform/win/case_map.h"

#include <locale.h>
#include <wctype.h>

namespace platform::win {
namespace {

locale_t utf8CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

bool isSurrogateUnit(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

template <class Map>
char16_t mapUnit(char16_t unit, Map map) {
  if (unit < 0x80) return unit;  // handled by the callers' ASCII fast path
  const locale_t locale = utf8CaseLocale();
  if (isSurrogateUnit(unit) || locale == static_cast<locale_t>(nullptr)) return unit;
  const wint_t mapped = map(static_cast<wint_t>(unit), locale);
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

}  // namespace

char16_t upperCaseUnit(char16_t unit) {
  if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 32);
  return mapUnit(unit, [](wint_t c, locale_t l) { return towupper_l(c, l); });
}

char16_t lowerCaseUnit(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 32);
  return mapUnit(unit, [](wint_t c, locale_t l) { return towlower_l(c, l); });
}

}  // namespace platform::win
