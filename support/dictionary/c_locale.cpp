#include "support/dictionary/detail/c_locale.h"

namespace dictionary::detail {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace dictionary::detail
