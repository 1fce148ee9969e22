// Script runs of the main document on its script host.

#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "platform/ui/message_box.h"

namespace app {

int TorvaneDoc::RunScriptFile(const std::string& path, kwxVariant* result, const char* entry) {
  if (ScriptHost().CompileFile(path) != 0) {
    WriteMessageLine(ScriptHost().Message());
    return 0;
  }
  return RunCompiledScript(1, result, entry);
}

int TorvaneDoc::RunCompiledScript(int reportLevel, kwxVariant* result, const char* entry) {
  const std::string wanted = std::string(entry && *entry ? entry : "main") + "*0";
  const std::vector<std::string>& names = ScriptHost().FunctionNames();
  std::string chosen;
  std::vector<std::string> candidates;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& name = *it;
    if (name.find('|') != std::string::npos || name.size() < 2 || name.compare(name.size() - 2, 2, "*0") != 0)
      continue;
    if (name == wanted) {
      chosen = name;
      candidates.clear();
      break;
    }
    if (name.front() == '$') candidates.push_back(name.substr(1, name.size() - 3));
  }
  if (chosen.empty()) {
    if (candidates.empty()) return 0;
    if (candidates.size() == 1) {
      chosen = "$" + candidates.front() + "*0";
    } else {
      // Unattended runs have nobody to choose: the choice is cancelled.
      const auto picked = m_chooser && platform::ui::isInteractive() ? m_chooser(candidates) : std::nullopt;
      if (!picked) return 0;
      chosen = "$" + *picked + "*0";
    }
  }
  ScriptHost().PrepareRun();
  const int code = ScriptHost().RunFunction(chosen, reportLevel, result);
  ScriptHost().ResetRunState();
  UpdateAllViews(nullptr, kHintScriptChanges, nullptr);
  UpdateAllViews(nullptr, kHintActiveChartChanged, nullptr);
  return code == 0 ? 1 : 0;
}

}  // namespace app
