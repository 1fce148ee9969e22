/*
 * Builds the prefix of coded messages and cuts the console off once its character count has
 * reached the limit.
 */
#include "app/console_text.h"

#include <cstdio>
#include <cstdlib>

namespace app {

std::string MessagePrefix(std::int32_t code) {
  if (code == 0) return {};
  const long long magnitude = std::llabs(static_cast<long long>(code));
  const char* letters = magnitude <= 200 ? "LG" : magnitude <= 5000 ? "GG" : "TG";
  char text[48];
  std::snprintf(text, sizeof text, code > 0 ? " ERROR %s%04lld: " : " Warning %s%04lld: ", letters, magnitude);
  return text;
}

std::string ConsoleText::Append(const std::string& line) {
  if (m_stopped) return {};
  // Tested before the line is added, so the last line accepted may run past the limit.
  if (m_length >= m_limit) {
    m_stopped = true;
    return kConsoleFullNotice;
  }
  std::string text = line + "\r\n";
  m_length += text.size();
  return text;
}

}  // namespace app
