#include "app/interactive_start.h"

namespace app {
namespace {

void StartJava(const InteractiveSteps& steps) {
  const std::string jvmPath = steps.readSetting("Settings", "JVMPath");
  if (jvmPath.empty()) return;
  if (!steps.fileExists(JavaArchivePath(steps.programPath))) return;
  // The script engine prints what goes wrong while Java starts.
  const int previousMode = steps.setScriptErrorMode(kPrintScriptErrors);
  if (steps.startJava(jvmPath)) steps.runJavaClass(kJavaContextCall);
  steps.setScriptErrorMode(previousMode);
}

}  // namespace

std::string JavaArchivePath(const std::string& programPath) { return programPath + ".jar"; }

std::string StartScriptPath(const std::string& value, const std::string& programFolder) {
  if (value.empty() || value.find(':') != std::string::npos || value.front() == '\\' || value.front() == '/')
    return value;
  return programFolder + value;
}

bool RunInteractiveStart(const InteractiveSteps& steps) {
  steps.switchProgressOff();
  steps.installHostHooks();
  steps.loadWindowSettings();
  steps.disableSplash();
  if (!steps.openDocument()) return false;
  steps.showMainWindow();
  steps.loadScriptMenus();
  StartJava(steps);
  if (const std::string script = steps.readSetting("Scripts", "StartScript"); !script.empty())
    steps.runStartScript(StartScriptPath(script, steps.programFolder));
  return true;
}

}  // namespace app
