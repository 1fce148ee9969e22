/*
 * Scans the line once with a single index: the program name comes first under a simpler quote
 * rule, then each round of the main loop gathers one argument.
 */
#include "script/win32/detail/command_line.h"

namespace script::win32::detail {
namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < line.size() && isSeparator(line[i])) ++i;
  if (i >= line.size()) return arguments;

  // The program name: quotes only delimit it.
  std::string program;
  if (line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    program.assign(line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
    // Scanning resumes right behind the closing quote, so "a b"c gives the program a b and a first
    // argument c.
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !isSeparator(line[i])) program.push_back(line[i++]);
  }
  arguments.push_back(program);

  while (true) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    if (i >= line.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !isSeparator(line[i]))) {
      if (line[i] == '\\') {
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == '\\') ++slashes, ++i;
        if (i < line.size() && line[i] == '"') {
          // Three backslashes and a quote give one backslash and a literal quote, consumed here;
          // after an even count the quote stays for the next round, which toggles grouping.
          argument.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            argument.push_back('"');
            ++i;
          }
        } else {
          argument.append(slashes, '\\');
        }
      } else if (line[i] == '"') {
        // Grouping goes on after the doubled quote. Outside quotes a pair opens and closes, so ""
        // alone yields an empty argument.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument.push_back(line[i++]);
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace script::win32::detail
