/*
 * Checks that number reading and printing can use a decimal point while the process runs under a
 * German locale, by switching LC_NUMERIC for one test and skipping where that locale is missing.
 */
#include "platform/win/c_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Sets the process's numeric locale for one test and puts the old one back.
class NumericLocale {
 public:
  explicit NumericLocale(const char* name) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the next setlocale call may overwrite the returned string.
    m_saved = previous ? previous : "C";
    m_set = std::setlocale(LC_NUMERIC, name) != nullptr;
  }
  ~NumericLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
  bool set() const { return m_set; }

 private:
  std::string m_saved;
  bool m_set = false;
};

std::string printed(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace

TEST(CLocale, ReadsAndPrintsWithAPointWhateverTheProcessLocale) {
  const NumericLocale german("de_DE.UTF-8");
  if (!german.set()) GTEST_SKIP() << "no German locale installed";
  const char text[] = "2.5x";
  char* end = nullptr;
  EXPECT_EQ(platform::win::cStrtod(text, &end), 2.5);
  // A comma locale's own strtod would stop at the point.
  EXPECT_EQ(end, text + 3);
  {
    const platform::win::CLocaleScope scope;
    EXPECT_EQ(printed(2.5), "2.5");
  }
  EXPECT_EQ(printed(2.5), "2,5") << "the scope gives the thread its locale back";
}
