#include "app/startup.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "appcore/command_line.h"

namespace app {
namespace {

bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

std::string& runtimeFolder() {
  static std::string folder;
  return folder;
}

void removeRuntimeFolder() {
  std::error_code ignored;
  if (!runtimeFolder().empty()) std::filesystem::remove_all(runtimeFolder(), ignored);
}

// Qt's offscreen platform asks for the user's runtime folder, which a run
// outside a login session lacks: Qt then warns on standard error and makes
// /tmp/runtime-<user>, which stays behind. The run gets a private folder
// (mode 0700, as Qt wants) that goes when the program ends.
void provideRuntimeFolder() {
  if (envSet("XDG_RUNTIME_DIR")) return;
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string pattern = (temporary / "halvern-runtime-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  runtimeFolder() = pattern;
  std::atexit(removeRuntimeFolder);
  setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
}

}  // namespace

bool isUnattendedRun(const std::vector<std::string>& args) {
  const appcore::CommandLineInfo info = appcore::parseCommandLine(args);
  return info.wantsScript() || info.wantsConversion();
}

bool displayAvailable() {
  return envSet("QT_QPA_PLATFORM") || envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

void chooseQtPlatform(const std::vector<std::string>& args) {
  if (!isUnattendedRun(args)) return;
  if (!displayAvailable()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  provideRuntimeFolder();
}

const char* usageLine() { return "Usage: Halvern [-script:<script file> | -mp:<source file> [options]]"; }

}  // namespace app
