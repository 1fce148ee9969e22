// Script runs of the main document on its script host.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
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

bool TorvaneDoc::RunScriptFunction(const std::string& path, const char* function, double* result) {
  if (ScriptHost().CompileFile(path) != 0) {
    WriteMessageLine(ScriptHost().Message());
    return false;
  }
  const std::string wanted = std::string(function) + "*0";
  const std::vector<std::string>& names = ScriptHost().FunctionNames();
  if (std::find(names.begin(), names.end(), wanted) == names.end()) return false;
  kwxVariant value;
  ScriptHost().PrepareRun();
  const int code = ScriptHost().RunFunction(wanted, 1, &value);
  ScriptHost().ResetRunState();
  if (code != 0) return false;
  if (result && value.IsNumber()) *result = value.ToDouble();
  return true;
}

std::string TorvaneDoc::UserEditScript(int mode) const {
  switch (mode) {
    case 594: return m_settings.userEdiObj1;
    case 595: return m_settings.userEdiObj2;
    case 596: return m_settings.userEdiObj3;
    case 598: return m_settings.userEdiBatch;
    default: return {};
  }
}

}  // namespace app

namespace app {
namespace {

// The folders beside the program, in the order of TorvaneDoc::ScriptFolder.
constexpr const char* kScriptFolderNames[] = {"Scripts.Node", "Scripts.Edge", "Scripts.Cntr", "Scripts.Area",
                                              "Scripts.Obj",  "Scripts.Objs", "Scripts.Tools", "Scripts.Loaders"};
constexpr int kFirstToolScript = 29102;
constexpr int kLastToolScript = 29399;
constexpr int kFirstLoaderScript = 32880;
constexpr int kLastLoaderScript = 32889;

// A menu of at most the commands of its range: items beyond are dropped.
void KeepIdsUpTo(std::vector<MenuEntry>& items, int lastId) {
  for (auto it = items.begin(); it != items.end();) {
    if (!it->children.empty()) KeepIdsUpTo(it->children, lastId);
    if (it->id > lastId) {
      it = items.erase(it);
    } else {
      ++it;
    }
  }
}

std::filesystem::file_time_type ModificationTime(const std::filesystem::path& path, bool& exists) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  exists = !error;
  return time;
}

}  // namespace

std::vector<ScriptShortcut> TorvaneDoc::LoadScriptMenus() {
  for (int folder = 0; folder < kScriptFolderCount; ++folder) {
    m_scriptTrees[folder] = ScriptTree();
    m_scriptTrees[folder].ScanFolder(appcore::MakeAppFilePath(kScriptFolderNames[folder]));
  }
  std::vector<ScriptShortcut> shortcuts;
  int id = kFirstToolScript;
  m_scriptTrees[kToolScripts].CollectShortcuts(appcore::GetProgramFolder(), id, shortcuts);
  return shortcuts;
}

std::vector<MenuEntry> TorvaneDoc::ToolMenuEntries() const {
  std::vector<MenuEntry> items;
  m_scriptTrees[kToolScripts].BuildMenu(kFirstToolScript, items);
  KeepIdsUpTo(items, kLastToolScript);
  return items;
}

std::vector<MenuEntry> TorvaneDoc::LoaderMenuEntries() const {
  std::vector<MenuEntry> items;
  m_scriptTrees[kLoaderScripts].BuildMenu(kFirstLoaderScript, items);
  KeepIdsUpTo(items, kLastLoaderScript);
  return items;
}

std::string TorvaneDoc::ScriptCommandFile(int id) const {
  const bool tool = id >= kFirstToolScript && id <= kLastToolScript;
  const bool loader = id >= kFirstLoaderScript && id <= kLastLoaderScript;
  if (!tool && !loader) return {};
  const ScriptTree& tree = m_scriptTrees[tool ? kToolScripts : kLoaderScripts];
  std::string name = tree.GetScriptPath(id - (tool ? kFirstToolScript : kFirstLoaderScript));
  if (name.empty()) return {};
  if (tool) name = name.substr(0, name.find('\t'));
  std::replace(name.begin(), name.end(), ' ', '_');
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::filesystem::path source =
      appcore::MakeAppFilePath(std::string(kScriptFolderNames[tool ? kToolScripts : kLoaderScripts]) + "/" + name + ".d");
  const std::filesystem::path compiled = source.string() + "a";
  bool sourceExists = false;
  bool compiledExists = false;
  const auto sourceTime = ModificationTime(source, sourceExists);
  const auto compiledTime = ModificationTime(compiled, compiledExists);
  if (compiledExists && (!sourceExists || compiledTime > sourceTime)) return compiled.string();
  return source.string();
}

int TorvaneDoc::OnToolScript(int id) {
  const std::string file = ScriptCommandFile(id);
  if (file.empty()) return 0;
  if (appcore::EndsWithNoCase(file, ".d")) {
    if (ScriptHost().CompileFile(file) != 0) {
      WriteMessageLine(ScriptHost().Message());
      return 0;
    }
  } else if (appcore::EndsWithNoCase(file, ".da")) {
    std::ifstream in(file, std::ios::binary);
    std::string code;
    if (in) code.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
      WriteMessageLine("cannot read file " + file);
      return 0;
    }
    if (ScriptHost().LoadCode(code, file) != 0) {
      WriteMessageLine(ScriptHost().Message());
      return 0;
    }
  } else {
    return 0;
  }
  return RunCompiledScript(1, nullptr, nullptr);
}

}  // namespace app
