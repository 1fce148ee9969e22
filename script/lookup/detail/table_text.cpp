/*
 * Reports table faults as exceptions that carry the line number, and changes the letter case of
 * copies byte by byte.
 */
#include "script/lookup/detail/table_text.h"

#include <cctype>

#include "script/core/interpreter.h"

namespace script::lookup::detail {

void failTable(int line, std::string_view message, std::string_view text) {
  std::string report = "[" + std::to_string(line) + "] ";
  report.append(message).append(text);
  throw kwxException(std::move(report));
}

std::string upperCased(std::string_view text) {
  std::string result(text);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string lowerCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace script::lookup::detail
