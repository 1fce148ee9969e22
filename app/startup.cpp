#include "app/startup.h"

#include <cstdlib>

namespace app {
namespace {

bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool isUnattendedRun(const std::vector<std::string>& args) {
  return !args.empty() && (startsWith(args.front(), "script:") || startsWith(args.front(), "mp:"));
}

bool displayAvailable() {
  return envSet("QT_QPA_PLATFORM") || envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

void chooseQtPlatform(const std::vector<std::string>& args) {
  if (isUnattendedRun(args) && !displayAvailable()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

const char* usageLine() { return "Usage: Halvern [script:<script file> | mp:<source file> [options]]"; }

}  // namespace app
