#pragma once
// Runs a built program as a user does: standard input closed, standard error
// into standard output; returns what it printed and its exit code.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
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

// A run whose peak memory and time count: what ProgramResult holds, the
// program's own peak resident size and its seconds.
struct MeasuredRun {
  int exitCode = -1;  // -1 when it did not end normally
  std::string output;
  long peakKb = 0;
  double seconds = 0;
};

// The program at a path run as runProgramAt does, its peak taken from the
// kernel's account of that one process (wait4), not of the test's.
inline MeasuredRun runProgramMeasured(const std::string& path, const std::vector<std::string>& arguments) {
  MeasuredRun run;
  char outputName[] = "/tmp/kwtest-output-XXXXXX";
  const int output = ::mkstemp(outputName);
  if (output < 0) return run;
  ::unlink(outputName);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ::lseek(output, 0, SEEK_SET);
  std::array<char, 4096> buffer;
  for (ssize_t n; (n = ::read(output, buffer.data(), buffer.size())) > 0;) run.output.append(buffer.data(), n);
  ::close(output);
  return run;
}

// The program of that name in the build's bin/ folder.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return runProgramAt(binaryDir().string() + "/bin/" + program, arguments);
}

}  // namespace kwtest
