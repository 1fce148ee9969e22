#pragma once
// Numbers in dictionary sources, values and formats are written with a "."
// whatever locale the host program runs in (a Qt program takes the user's).

#include <locale.h>

namespace dictionary::detail {

// The "C" locale, made once.
locale_t cLocale();

// Makes the calling thread use the "C" locale until the end of the scope.
class CLocaleScope {
 public:
  CLocaleScope() : m_previous(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(m_previous); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

}  // namespace dictionary::detail
