#pragma once
// The command line of KWMapTool: one run performs one command, chosen by the
// value of "Type="; every other input comes from further keys "Name=value".

#include <string>

namespace maptool {

// The build number printed after "BN=" and stored in container headers.
inline constexpr int kBuildNumber = 70;

// The value after the first occurrence of the key (case-sensitive, anywhere in
// an argument from the second on, before any CR or LF of that argument), or
// null. A missing required key prints "No '<key>' keyword in command line".
const char* GetKeyValue(const char* key, int argc, char** argv, bool required);

// Everything a command needs of its run.
struct RunContext {
  int argc;
  char** argv;
  std::string programFolder;  // with its trailing separator
};

// The folder part of the first argument with its separator (the program's own
// folder when the first argument names none).
std::string programFolderOf(const char* firstArgument);

// Runs the command line; returns the exit code (0 success, 1 failure).
int runMapTool(int argc, char** argv);

// The usage pages and the banner, as printed.
std::string usageBanner();
std::string usagePageOne();
std::string usagePageTwo();

}  // namespace maptool
