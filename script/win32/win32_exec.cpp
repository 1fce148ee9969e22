// "Exec*2": another program started without a shell, optionally waited for
// while the main window stays painted.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win/process.h"
#include "script/win32/detail/command_line.h"
#include "script/win32/kwx_win32.h"
#include "script/win32/main_window.h"

namespace {

// True when the program can be started: a path with a folder names the file
// itself, a bare name is looked for along PATH.
bool programExists(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    if (::access(((folder.empty() ? std::string(".") : folder) + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace

int kwxWin32::Exec(std::string_view commandLine, int wait) {
  if (commandLine.size() > kLongestCommandLine) return -1;
  const std::vector<std::string> arguments = script::win32::detail::splitCommandLine(commandLine);
  if (arguments.empty() || !programExists(arguments.front())) return -1;
  platform::win::Process process;
  if (!process.start(arguments)) return -1;
  if (wait == 0) return 0;
  script::win32::waitKeepingWindowPainted([&](std::chrono::milliseconds step) {
    return process.wait(static_cast<std::uint32_t>(step.count()));
  });
  return process.exitCode().value_or(-1);
}
