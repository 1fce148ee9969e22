#include "platform/win/c_locale.h"

#include <stdlib.h>

namespace platform::win {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

double cStrtod(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

}  // namespace platform::win
