// Runs the KWMapTool program of the build with arguments, standard input
// closed, and collects its output and exit code.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/test_paths.h"

namespace maptooltest {

struct Result {
  int exitCode;
  std::string output;
};

inline std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline Result runMapTool(const std::vector<std::string>& arguments) {
  std::string command = quote(kwtest::binaryDir().string() + "/bin/KWMapTool");
  for (const std::string& argument : arguments) command += " " + quote(argument);
  command += " </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  Result result{-1, {}};
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) result.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace maptooltest
