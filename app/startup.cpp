#include "app/startup.h"

#include <cstdlib>

#include "appcore/command_line.h"

namespace app {
namespace {

bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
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
  if (isUnattendedRun(args) && !displayAvailable()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

const char* usageLine() { return "Usage: Halvern [-script:<script file> | -mp:<source file> [options]]"; }

}  // namespace app
