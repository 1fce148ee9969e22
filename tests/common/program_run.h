#pragma once
// Runs a built program as a user does: standard input closed, standard error
// into standard output; returns what it printed and its exit code.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/test_paths.h"

namespace kwtest {

struct ProgramResult {
  int exitCode = -1;
  std::string output;
};

inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The exit code of a shell command, -1 when it did not end normally.
inline int shellExitCode(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a shell command printed on standard output.
inline std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  ::pclose(pipe);
  return output;
}

// The program at a path (a copy placed beside the files it looks for), with
// variables ("NAME=value") added to its environment.
inline ProgramResult runProgramAt(const std::string& path, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment = {}) {
  std::string command;
  if (!environment.empty()) {
    command = "env";
    for (const std::string& variable : environment) command += " " + shellQuote(variable);
    command += " ";
  }
  command += shellQuote(path);
  for (const std::string& argument : arguments) command += " " + shellQuote(argument);
  command += " </dev/null 2>&1";
  ProgramResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) result.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The program of that name in the build's bin/ folder.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return runProgramAt(binaryDir().string() + "/bin/" + program, arguments);
}

}  // namespace kwtest
