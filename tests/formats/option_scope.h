#pragma once
// A numbered option of the support library set for one scope.

#include "support/tool/options.h"

namespace formats_test {

class OptionScope {
 public:
  OptionScope(int number, int value) : m_number(number), m_previous(Tool_SetOption(number, value)) {}
  ~OptionScope() { Tool_SetOption(m_number, m_previous); }
  OptionScope(const OptionScope&) = delete;
  OptionScope& operator=(const OptionScope&) = delete;

 private:
  int m_number;
  int m_previous;
};

}  // namespace formats_test
