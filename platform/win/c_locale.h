#pragma once
// Numbers in stored texts, sources and scripts are written with a "." whatever
// locale the host program runs in (a Qt program takes the user's), so they are
// read and printed in the "C" locale.

#include <locale.h>

namespace platform::win {

// The "C" locale, made once.
locale_t cLocale();

// Makes the calling thread use the "C" locale until the end of the scope:
// for printf-style printing, which has no *_l form.
class CLocaleScope {
 public:
  CLocaleScope() : m_previous(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(m_previous); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

// strtod in the "C" locale (errno and *end as strtod sets them).
double cStrtod(const char* text, char** end);

}  // namespace platform::win
